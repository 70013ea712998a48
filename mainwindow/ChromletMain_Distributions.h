// The pictures behind the main window's grid and curve editors: where the view picture's
// colours fall on the A/B and C/L grids, the 2D-curves planes, the curves-page histograms, the
// C/L axis plane and the A/B gradient strip. Drawn into image records with the plotting
// routines of components/Histograms; the window only hands the records to its editors.
// Recalculation is asked for through the seven flags of TChromletDistributionCalculator.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "components/ChromletDistributionCalculator.h"
#include "core/Images.h"
#include "core/Images128.h"
#include "core/ImagesVBPP.h"
#include "core/Sample32.h"

namespace chromlet {

class T3DLut;

inline constexpr TColor kPlaneGrey1 = 0x606060;
inline constexpr TColor kPlaneGrey2 = 0x404040;

// A colour already in the grid colour model's units (L 0..100, X and Y about -100..100).
struct TModelPoint {
  float L = 0, X = 0, Y = 0;
};

// What the A/B and C/L pictures read of the window, taken once per drawing.
struct TDistributionSettings {
  bool ColorPlane = true;        // "Color plane"
  bool BorderColorPlanes = false;
  bool ShowDistribution = true;  // "A/B and C/L color distribution"
  bool ChartPoints = false;      // "Color Chart points"
  bool DoubleGrid = false;       // "Double"
  float ZoomX = 2000, ZoomY = 2000;  // grid units of the grid's visible span
  float HueTwist = 0;                // the hue-twist knob (the model's contrast strength)
  int32_t Balance = 0;               // shadows/highlights balance, -100..100
  float AxisAngle = 0;               // C/L axis angle θ in radians
  float AxisScale = 1;               // C/L axis scale
  std::vector<TModelPoint> ChartPatches;    // reference colours of the measured patches
  std::vector<TModelPoint> GlobalSwatches;  // "G" swatches of the analyzer's panel
};

// The two pictures of a grid pair with their cached copies (what a plain redraw stretches).
struct TGridPairPictures {
  TImage32 First{}, Second{};
  TImage32 CachedFirst{}, CachedSecond{};
  TGridPairPictures() = default;
  ~TGridPairPictures();
  TGridPairPictures(const TGridPairPictures&) = delete;
  TGridPairPictures& operator=(const TGridPairPictures&) = delete;
};

// The lightness that splits the double A/B grid: (balance + 100) / 2.
inline float DoubleGridThreshold(int32_t balance) { return float(balance + 100) / 2.0f; }

// The view picture as float colours in the grid colour model (B = Y, G = X, R = L, A = the
// selection weight), through inputLut first when it has more than minNodes nodes per axis.
bool ViewSourceToModelColors(const TImageVBPP& viewSource, const T3DLut* inputLut, int32_t minNodes, float hueTwist,
                             TImage128& colors);

// Recalculate false only stretches the cached pictures to the sizes given. Sizes below 1 draw
// nothing and return false. flags.ABDirty / CLDirty are cleared when the distribution is drawn.
bool PlotABDistribution(bool recalculate, const TImageVBPP& viewSource, const T3DLut* inputLut,
                        const TDistributionSettings& settings, int32_t width, int32_t height,
                        TChromletDistributionCalculator& flags, TGridPairPictures& pictures);
bool PlotCLDistribution(bool recalculate, const TImageVBPP& viewSource, const T3DLut* inputLut,
                        const TDistributionSettings& settings, int32_t width, int32_t height,
                        TChromletDistributionCalculator& flags, TGridPairPictures& pictures);

// The C/L pixel position of a model colour on grid LA (second = false) or LB; false outside.
bool CLPlotPosition(const TModelPoint& c, bool second, const TDistributionSettings& settings, int32_t width,
                    int32_t height, int32_t& column, int32_t& row);
// The C/L horizontal value of grid LA or LB (before the ×10 grid units).
float CLHorizontalValue(float first, float second, bool lb, float angle, float scale);

// The three 2D-curves backgrounds (RG, RB, GB sizes as the grids have them). lut1 and lut2
// are the 2D-curves step evaluated on identity LUTs (Draw2DCurvesPlanes takes them as given).
struct T2DCurvesPictures {
  TImage32 RG{}, RB{}, GB{};
  T2DCurvesPictures() = default;
  ~T2DCurvesPictures();
  T2DCurvesPictures(const T2DCurvesPictures&) = delete;
  T2DCurvesPictures& operator=(const T2DCurvesPictures&) = delete;
};
bool Draw2DCurvesDistribution(bool recalculate, const TImageVBPP& viewSource, const T3DLut* inputLut,
                              const T3DLut* lut1, const T3DLut* lut2, int32_t width, int32_t height,
                              TChromletDistributionCalculator& flags, T2DCurvesPictures& pictures);

// The curves-page sample vectors (256 entries each).
struct TCurvesHistograms {
  TSample32 Luminance{256}, SatLuma{256}, LumaSat{256};
  TSample32 Master{256}, Red{256}, Green{256}, Blue{256};
};
void CalcSatLumHistograms(const TImageVBPP& viewSource, const T3DLut* inputLut, TChromletDistributionCalculator& flags,
                          TCurvesHistograms& h);
void CalcMasterRGBHistograms(const TImageVBPP& viewSource, const T3DLut* inputLut, int32_t masterMode,
                             TChromletDistributionCalculator& flags, TCurvesHistograms& h);
// Both editors' histograms as asked; the view picture passes the LUT once when both read the
// same stage.
void CalcCurvesHistograms(const TImageVBPP& viewSource, const T3DLut* satLumInput, const T3DLut* rgbInput,
                          int32_t masterMode, bool satLum, bool rgb, TChromletDistributionCalculator& flags,
                          TCurvesHistograms& h);
// The histogram an editor shows: the sat/lum editor by its radio item (0 luminance, 1 sat/luma,
// 2 and 3 luma/sat); the master/RGB editor by the curve (0 master, 1 red, 2 green, 3 blue).
const TSample32& SatLumHistogramFor(const TCurvesHistograms& h, int32_t satLumItem);
const TSample32& MasterRGBHistogramFor(const TCurvesHistograms& h, int32_t curveItem);

// The colour-plane background of the volume and channel-mixer grids.
void DrawVolumePlane(TImage32& image, int32_t width, int32_t height, bool border);

// The C/L axis picture: plane at 40, the cached A/B background, the two axes with "2+" and
// "1+", a red cross at the picked colour (its A and B, -100..100).
void DrawCLAxisPlane(TImage32& image, int32_t width, int32_t height, bool border, const TImage32* abBackground,
                     float angle, float pickedA, float pickedB);

// Moves a model colour (A, B in grid units, L 0..100) through grid 1 or 2 of the A/B step.
using TABDisplacer = std::function<void(int32_t grid, float l, float& a, float& b)>;
// The 22-pixel strip: the picked colour left, displaced right. displace may be empty (the
// picker's undisplaced flag); doubleGrid blends grids 1 and 2 by the balance.
void DrawABGradient(TImage32& strip, int32_t height, float pickedA, float pickedB, const TABDisplacer& displace,
                    bool doubleGrid, int32_t balance);
// The blend weight of grid 1 at lightness fraction c (0..1) for balance -100..100.
float ABGradientGrid1Weight(float c, int32_t balance);
// The row and colour of the strip's marker line at picked lightness L.
int32_t ABGradientMarkerRow(float l, int32_t height);
uint32_t ABGradientMarkerColor(float l);

// The tool pages whose pictures depend on the flags.
enum class TDistributionPage { Other, AB, CL, Curves, Curves2D, Tools, Volume };
// F5: the flags of the visible page.
void MarkPageDirty(TChromletDistributionCalculator& flags, TDistributionPage page);
// What UpdateCurrentHistogram redraws on a page.
struct TDistributionRedraws {
  bool AB = false, CL = false, SatLum = false, MasterRGB = false, Curves2D = false, Mask = false, ExtLut = false,
       HSLMask = false, VolumePlane = false;
};
struct TRedrawContext {
  bool ActiveBlockChanged = false;
  bool V1Preset = true;
  int32_t ActiveBlockType = -1;  // 9 model curves, 13 curves
  bool VolumeHasBackground = false;
};
TDistributionRedraws UpdateCurrentHistogramPlan(const TChromletDistributionCalculator& flags, TDistributionPage page,
                                                const TRedrawContext& context);

}  // namespace chromlet
