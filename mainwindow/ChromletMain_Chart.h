// The colour chart tool of the main window without the toolkit: the chart table and the grid
// of patch positions laid over the working image, the chart types, the placement, the sampling
// of the patch colours into colour pairs, the measurements the chart panel shows, the chart
// location through Patchgrid, the matching LUT from the pairs and the HALD capture into a 3D LUT.
// The window (mainwindow/gui/ChromletMain_Chart.cpp) owns one TChartTool and shows its texts.
//
// Colour lists are one-row TImage128 lists (B, G, R in 0..1, the fourth float a weight, 0
// excludes the colour). Grid dot (column c, row r) is patch r × columns + c; its X is the
// working image's column and its Y minus the image's row, so the grid editor, whose Y grows
// upwards, lays it over the image with the bottom row at MinY and the top row at MaxY.
#pragma once

#include <lcms2.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/Images128.h"
#include "core/Images.h"
#include "core/Images64.h"
#include "core/ColorMatrix.h"
#include "core/MiscPortable.h"
#include "grading/models/DisplacementGridDots.h"
#include "lut/Lib3DLUT.h"
#include "matching/ColorChecker.h"
#include "matching/PatchgridDetector.h"

namespace chromlet {

// Positions of ColorCheckerTypeComboBox: 0..14 the built-in tables, then these four.
inline constexpr int32_t kChartTypeItemCount = 19;
inline constexpr int32_t kChartCustom = kChartTypeItemCount - 4;
inline constexpr int32_t kChartLoad = kChartTypeItemCount - 3;
inline constexpr int32_t kChartSave = kChartTypeItemCount - 2;
inline constexpr int32_t kChartSwatches = kChartTypeItemCount - 1;
inline constexpr int32_t kChartMaxCustomSide = 50;
inline constexpr int32_t kChartDefaultMatchingMethod = 6;

// The 19 items of the chart type selector and the 8 matching methods, in English.
const std::vector<std::string>& ChartTypeItems();
const std::vector<std::string>& ChartMatchingMethodItems();
// The method's name in the undo step "Match Color Chart with method " + name.
std::string ChartMatchingUndoName(int32_t method);

// "-" for a negative index; the index in decimal in the swatch mode or without columns; else the
// column letters ("A".."Z", then two letters: 26 "AA") and the row number from 1.
std::string PatchgridPatchIndexToName(int32_t index, int32_t columns, bool swatchMode);

// The longest number at the text's start ("." separator, leading blanks skipped): "1.5 stops"
// gives 1.5. False when the text starts with no number.
bool ReadLenientNumber(const std::string& text, double& value);

// A custom grid side as typed: 1..50, else nothing.
bool ParseCustomChartSide(const std::string& text, int32_t& side);

// ((c shr 1) and $7F7F7F) + ((c shr 2) and $3F3F3F) + $3F3F3F: the label colour of a patch.
uint32_t LightenedLabelColor(uint32_t color);

// The 24 located centres (row-major, 6 x 4) onto the projective lattice fitted through them all;
// left as they are when the fit fails or a centre lies off it by over a quarter of a step.
void SnapToFittedLattice(TPatchgridPoints& points);
// Each centre onto the centroid of its patch in the full-size picture (the pixels nearer the
// patch's middle colour than its gap's); patches too like the gap, or cut by the picture's
// edge, keep theirs.
void RefineCentresOnImage(const TImage32& image, TPatchgridPoints& points);

// Texts of the chart panel after a measurement.
struct TChartMeasurement {
  bool Valid = false;  // false: "---" in both DeltaE labels, the others untouched
  std::string DeltaELabel = "---", MaxDeltaELabel = "---";
  uint32_t MaxDeltaEColor = 0;  // $00BBGGRR; 0 with label mode 1 (the DeltaE label's own colour)
  std::string SelectedDeltaELabel;
  bool SelectedVisible = false;
  uint32_t SelectedColor = 0;
  TBGRAPixel128 SelectedCurrent{}, SelectedReference{};
  std::string ContrastLabel, ExposureLabel, DeviationLabel, NeutralLabel;
  // The numbers behind them.
  float AverageDeltaE = 0, MaxDeltaE = 0, SelectedDeltaE = 0, ColorAverage = 0, GreyAverage = 0;
  int32_t MaxIndex = -1;
  std::vector<float> DeltaE;  // per pair, -1 for a skipped pair
};

// The colour pairs a sampling gives.
struct TChartPairs {
  TImage128 Source{}, Reference{};
  TBooleanArray NeutralFlags;
  TChartPairs() = default;
  ~TChartPairs();
  TChartPairs(const TChartPairs&) = delete;
  TChartPairs& operator=(const TChartPairs&) = delete;
};

// The chart Lab transforms of the window (not owned): image RGB floats (RGBA) to Lab floats, and
// Lab floats to image RGB floats (RGBA). Null: the built-in sRGB D50 conversions.
struct TChartTransforms {
  cmsHTRANSFORM ImageToLab = nullptr;
  cmsHTRANSFORM LabToImage = nullptr;
  // The display transform of a packed $00BBGGRR colour; empty: none.
  std::function<uint32_t(uint32_t)> ToDisplay;
};

class TChartTool {
 public:
  TChartTool();
  ~TChartTool();
  TChartTool(const TChartTool&) = delete;
  TChartTool& operator=(const TChartTool&) = delete;

  TPatchgridTable Table;
  // The grid: the tool's own, or the grid editor's over the image view.
  T2DEnvelopeDots& Grid() { return *grid_; }
  const T2DEnvelopeDots& Grid() const { return *grid_; }
  void UseGrid(T2DEnvelopeDots* grid) { grid_ = grid != nullptr ? grid : &ownGrid_; }
  int32_t ChartType = 0;
  int32_t MatchingMethod = kChartDefaultMatchingMethod;
  float ExposureShift = 0;  // stops
  int32_t DeltaEKind = 0;   // 0 CIE76, 1 CIE94, 2 CIEDE2000
  int32_t LabelMode = 0;    // 0 average and maximum, 1 colour and grey averages
  float BlackLevel = 0, WhiteLevel = 0;
  int32_t BlackIndex = -1, WhiteIndex = -1;
  bool AutoPreserveExposure = false;
  bool MarkBigDeltaE = false;
  bool ShowPatchTags = false;
  bool BlackWhiteInterpolation = true;  // the preference "Chart Black && White Interpolation"
  uint8_t GammaKind = 0;                // the working image's
  TChartTransforms Transforms;
  // The white point the chart's Lab values are given for; the transforms' Lab is D50, so the
  // references are adapted (Bradford) on the way.
  cmsCIExyY WhitePoint{0.3457, 0.3585, 1.0};
  // A chart Lab value as an image colour, and back.
  TBGRAPixel128 ReferenceColor(float L, float a, float b) const { return LabToImage(L, a, b); }
  std::string NoiseLabel;
  // The swatches as colour pairs (the "Color swatches" type); empty: none.
  std::function<void(TImage128& source, TImage128& reference)> CollectSwatchColors;
  // The kept pairs of the last measurement.
  TChartPairs Kept;

  bool SwatchMode() const { return ChartType == kChartSwatches; }

  // A built-in type 0..14: the table and, when it loaded, the grid. False (the table emptied,
  // reported by the table code) for a type without data.
  bool ApplyBuiltInType(int32_t type);
  // A custom table of columns × rows (1..50 each) with the default values.
  bool MakeCustom(int32_t columns, int32_t rows);
  // The chart file into the table; on success the grid follows.
  bool LoadChartFile(const std::u16string& fileName);

  // The grid's bounds from the visible image rectangle (left, top, right, bottom in image pixels);
  // 0..1000 when it is narrower than 6 pixels.
  void SetVisibleRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
  // The grid anew in the middle of the bounds, the four corners pinned.
  void PlaceGrid();
  // Image row of a grid Y and back.
  static int32_t ImageRow(int32_t gridY) { return -gridY; }
  static int32_t GridY(int32_t imageRow) { return -imageRow; }
  // Corners (image pixels) in the order of "/ChartXY:": first of the first row, first of the last row, last of
  // the first row, last of the last row; the inner dots spread between them.
  void SetGridCorners(const int32_t (&corners)[8]);
  // The grid fitted to the table and the per-dot display data.
  void InitializeGrid();
  // The chart turned a quarter on screen (direction 1 clockwise, -1 counter-clockwise): each
  // corner patch takes the place of its neighbour corner, the inner dots spread between them.
  void RotateGrid(int32_t direction);

  // The pairs under the grid over the 16-bit working image. stage0: the first stage LUT (the
  // automatic exposure), may be null. False in the swatch mode (the swatch pairs filled).
  bool SampleChartColors(const TImage64& image, const T3DLut* stage0, bool blackWhiteInterpolation,
                         TChartPairs& pairs);
  // "Sample blacks/greys/whites" (kind 0, 1, 2): sampled with the black and white interpolation,
  // the table's level list of that kind through resultLut (may be null) becomes the L*, a*, b*
  // of every patch whose L* is above 0. False, the table unchanged, when there is no level list.
  bool SampleLevelsIntoTable(int32_t kind, const TImage64& image, const T3DLut* resultLut);
  // The kept reference colours as the distribution plots mark them: each channel scaled by
  // 2^ExposureShift in linear light (the working image's gamma kind), clamped to 0..1.
  std::vector<TBGRAPixel128> ShiftedKeptReferences() const;
  // The measurement after a bake: resultLut null or showBefore measures the photo unprocessed.
  TChartMeasurement Measure(const TImage64& image, const T3DLut* stage0, const T3DLut* resultLut,
                            bool showBefore);
  // The neutral label of the current selection against the kept reference list.
  std::string NeutralLabelText() const;

  // "Reference exposure shift": the shift from a typed text (false: unchanged).
  bool SetExposureShiftFromText(const std::string& text);
  // The number after "Exposure: " in the label text; false for "-".
  static bool ExposureOfLabel(const std::string& label, double& value);

  // Patchgrid on the 8-bit working image: the found points into the grid (pinned). False, the
  // grid unchanged, when not found or the library is missing.
  bool DetectPatchgrid(const TImage32& image);

  // The HALD capture from the grid: "" and the LUT read, or the refusal's text.
  std::string CaptureHald(const TImage64& image, bool blackLevels, T3DLut& lut);

  // The patch index of the grid's current dot, -1 when none.
  int32_t SelectedIndex() const;

 private:
  T2DEnvelopeDots ownGrid_;
  T2DEnvelopeDots* grid_ = &ownGrid_;
  TBGRAPixel128 LabToImage(float L, float a, float b) const;
  void ImageToLab(const TBGRAPixel128& c, float& L, float& a, float& b) const;
  float DeltaEOf(const TBGRAPixel128& reference, const TBGRAPixel128& work) const;
  // Lab for the chart's white point to Lab for D50 (toD50) or back; nothing at D50.
  void AdaptLab(float& L, float& a, float& b, bool toD50) const;
  void SpreadBetweenCorners();
};

// The matching LUT's pair checks: the mapped sources clamped to 0..1; "" when fine, else the
// message the command stops with ("All source data is zero. Can not continue.").
std::string CheckMatchingSources(TImage128& mappedSources);
// The duplicate-colour warning of pair (i, j) as the command shows it.
std::string DuplicateColorsWarning(const TImage128& sources, const TImage128& references, int32_t i, int32_t j,
                                   const std::string& nameI, const std::string& nameJ);
// The duplicate check: each contradicting pair sets reference weight j to 0 and asks; ask returns
// false for Cancel, which ends the check with false.
bool DropContradictingPairs(const TImage128& sources, TImage128& references,
                            const std::function<bool(int32_t i, int32_t j)>& ask);
// The exposure and matrix fit of the chart matching on linear-light pairs (copies; the
// caller's lists stay). Pairs whose source R, G and B all lie below 0.005 drop out on both
// sides. Exposure: identity with the given input offsets, fitted by FitChartExposure (the random
// search with fitOffsets); the sources then go through it, and with doMatrix the colour matrix
// is fitted on the saturated references (saturation 0.001 and above). Combined is Matrix × the
// exposure's 3 × 3 with the exposure's offsets: what the channel mixer takes.
struct TChartFit {
  bool ExposureFound = false;
  TColorMatrix Exposure, Matrix, Combined;
};
TChartFit FitChartPairs(const TImage128& linearSources, const TImage128& linearReferences, const float (&offsets)[3],
                        bool fitOffsets, bool doMatrix, const std::function<void(int32_t)>& progress);

// The extrapolation limit of the preference's track bar position p: max(0, p / 10 × 2 − 1) + p / 10.
float MatchingExtrapolationLimit(int32_t position);

}  // namespace chromlet
