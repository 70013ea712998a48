// Histograms, image statistics, scopes and colour planes drawn from 8-bit images. Plain
// functions over the records of core (TImage32, TImage64, TImage96, TImage128, TSample32);
// none keeps state, each touches only the records passed to it, so the renderer thread and
// the main thread may call them at once. Calculators fill the histograms and strips the caller
// sized; drawers paint into the caller's image (a window copies it with Image32CopyTo).
//
// The alpha byte is the selection mask: histograms, averages and plane plots count a pixel whose
// alpha is not 0; the waveform, parade, vectorscope and colour sort strip one whose alpha is
// above 128. Model coordinates come from the current grid colour model (CurrentColorModel(),
// read once per call): L 0 … 100, X and Y about −100 … 100. Colours named (R, G, B) are written
// as B, G, R bytes with alpha 0 unless a routine says otherwise. "Round" halves to even.
// No toolkit here.
#pragma once

#include <cstdint>

#include "core/Images.h"
#include "core/Images128.h"
#include "core/Images64.h"
#include "core/Sample32.h"

namespace chromlet {

class T3DLut;

// ---- Histograms and statistics ----

// Modes 0 … 2: luma bin (35R + 50G + 15B) / 100, channel bins R, G, B. Modes 3, 4: m = max
// (mode 4: 255 − (m − 255)² / 255), luma bin m, channel bins 255 − 255 × (m − c) / m. Modes
// 5, 6: m = min (mode 6: m² / 255), luma bin m, channel bins c − m. The luma histogram (may be
// null) is capped at N / 16 and normalised; the channels are capped at N / 8, divided by their
// common largest value (at least 1) and bent by v := 1 − (1 − v)².
void CalcRGBHistograms(const TImage32& image, TSample32* luma, TSample32& red, TSample32& green,
                       TSample32& blue, int32_t mode);
void CalcSaturationHistogram(const TImage32& image, TSample32& hist);
// Magenta at bin 0, red 43, yellow 86, green 128, cyan 171, blue 213; greys are skipped. The
// strip (256 pixels of TImage64) gets per bin the average R, G, B of its first 255 pixels
// (8-bit values in the words) and their number in the fourth word.
void CalcHueHistogram(const TImage32& image, TImage64& strip, TSample32& hist);
void CalcLumaSaturationHistogram(const TImage32& image, TImage64& strip, TSample32& hist);
void CalcLumaHistogram(const TImage32& image, TImage64& strip, TSample32& hist);
void CalcRedChannelHistogram(const TImage32& image, TSample32& hist);

// The model coordinates of every 24-bit colour, indexed by B + 256 × G + 65536 × R (the
// pixel's B, G, R bytes as one number): 16,777,216 entries.
struct TModelColor {
  float L, X, Y;
};

// Over the lightness bins round(L / 100 × (length − 1)): count and mean chroma / 128, both
// normalised. table may be null.
void CalcLightnessChroma(const TImage32& image, TSample32& count, TSample32& chroma,
                         const TModelColor* table);
void CalcLightnessChromaHistograms(const TImage32& image, TSample32& count, TSample32& chroma,
                                   bool clip, TSample32& distribution);
// colors: converted colours (B = Y, G = X, R = L, A = weight; weights ≤ 0 skipped).
void CalcLightnessChromaFromColors(const TImage128& colors, TSample32& count, TSample32& chroma,
                                   bool clip, TSample32& distribution);
// Pixels with L outside margin … 100 − margin are skipped; not normalised.
void CalcModelChannelHistograms(const TImage32& image, TSample32& lightness, TSample32& x, bool clip,
                                float margin, TSample32& y);

// Returns the average colour; darkest and brightest by 2 × 2 blocks (luma 29:58:11) or, without
// blocks, per channel. Colours are TColor (red low).
TColor CalcAverageColor(const TImage32& image, bool useBlocks, TColor& darkest, TColor& brightest);
TColor CalcAverageNeutralColor(const TImage32& image, int32_t limit);
// The image without its margins sampled into the strip's first row, sorted by hue or
// brightness (the key left in alpha), copied into every row.
void BuildColorSortStrip(const TImage32& image, TImage32& strip, bool byHue);

// ---- Histogram drawing ----
// A marker level below 0 draws no marker.

void DrawRGBHistogram(const TSample32& red, const TSample32& green, const TSample32& blue,
                      int32_t markerRed, int32_t markerGreen, int32_t markerBlue, bool grid,
                      TImage32& image);
void DrawLHistogram(const TSample32& hist, TImage32& image, bool grid, int32_t marker);
void DrawLHistogramColored(const TSample32& hist, TImage32& image, const TImage64& strip,
                           int32_t marker, bool grid);
// Bars of grey 80 over grey 40 (kept with keepBackground).
void DrawSampleHistogram(const TSample32& hist, TImage32& image, bool keepBackground);
// The first row: black to the colour (TColor) at full strength; meant for 256 pixels.
void FillGradient(TImage32& image, TColor color);
// The first row: the colour's saturated complement to the saturated colour.
void FillGradientSaturated(TImage32& image, TColor color);

// ---- Scopes ----
// Nothing is drawn into a scope without room for its plot (fewer than 2 plot columns or no plot
// row).

// Per source column the R, G, B levels stacked vertically (white at row 0, black at height − 4);
// with the scale, 26 columns of level dots and labels on the left. A scope of 256 rows or more
// doubles every hit into the row below.
void BuildWaveform(const TImage32& source, TImage32& scope, bool withScale);
// The three channels side by side, one row per hit.
void BuildRGBParade(const TImage32& source, TImage32& scope, bool withScale);
void DrawWaveformScale(TImage32& scope);
// Colour-difference plane (zoom about the centre) or, in luma mode, luma against hue projected at
// the angle (radians); equalWeights takes luma as 0.28633 × (R + G + B).
void BuildVectorscope(const TImage32& source, TImage32& scope, bool lumaMode, bool equalWeights,
                      float angle, float zoom);
// A 5-pixel cross in the pen colour (TColor) where the colour (0 … 255 each) falls.
void VectorscopeDrawMark(TImage32& image, bool lumaMode, float r, float g, float b, TColor pen,
                         float angle, float zoom);
// samples: the LUT's output colours for an input ramp, one pixel each.
void BuildCurveImage(const TImage32& samples, TImage32& scope, bool clear, int32_t markerRed,
                     int32_t markerGreen, int32_t markerBlue, uint8_t dotValue, bool grid);

// ---- Colour planes, plots and hue wheels ----

// A plot puts a colour at column round(OffsetX + ScaleX × X), row round(OffsetY − ScaleY × Y),
// limited to 0 … width − 2 and 0 … height − 1.
struct TPlotTransform {
  float ScaleX = 1, ScaleY = 1, OffsetX = 0, OffsetY = 0;
};

// Column j maps to X = j / W × 200 − 100, row i to Y = (1 − i / H) × 200 − 100.
void DrawModelPlane32(TImage32& image, bool withCentre, float lightness);
void DrawModelPlane96(TImage96& image, bool withCentre, float lightness);
void Image96DrawCenterAxes(TImage96& image);
// Lightness against chroma along the angle (radians) and across it; scale divides the chroma.
void DrawABLDistribution(TImage32& imageAL, TImage32& imageBL, bool withCentre, float scale, float angle);

// colors: converted colours (B = Y, G = X, R = L, A = weight); counts go into alpha.
void PlotChromaFromColors(const TImage128& colors, TImage32& image, const TPlotTransform& t);
void PlotChromaFromColorsSplit(const TImage128& colors, TImage32& image1, TImage32& image2, float threshold,
                               const TPlotTransform& t);
// Counts in the fourth word; each channel dithered before the conversion.
void PlotChromaDistribution64(const TImage32& image, TImage64& plane, const TPlotTransform& t, float lMax,
                              float lMin);
// Counts in Count, the mean lightness per position in Sum; table may be null.
void PlotChromaDistribution96(const TImage32& image, TImage96& plane, const TModelColor* table,
                              const TPlotTransform& t, float lMax, float lMin);
void Image96NormalizeDensity(TImage96& image, int32_t offset, int32_t gain);
void Image64NormalizeDensity(TImage64& image, int32_t offset, int32_t gain);
// Counts in alpha turn into shading of the colours; alpha becomes 255. Nothing for base ≤ 0.
void Image32ShadeByDensity(TImage32& image, int32_t base, int32_t gain, int32_t offset);
// The three planes of the 2D curves page (blue/red, red/green after lut2, blue/green after lut1),
// each the size its caller gave, filled with the background (TColor) and shaded by where the
// image's colours fall. The image is processed in place by lut2 and then lut1 (a null LUT
// leaves it).
void Draw2DCurvesPlanes(TImage32& image, TImage32& plane1, TImage32& plane2, const T3DLut* lut1,
                        const T3DLut* lut2, TColor background, TImage32& plane3);

// Hue weights and mean radii (percent of the half width) of a density (counts in the fourth
// word) about its centre.
void CalcHueWheel(const TImage64& density, TSample32& weights, TSample32& radii);
void CalcHueWheelWithLightness(const TImage96& density, TSample32& weights, TSample32& radii,
                               TSample32& lightness);
void FillHueGaps(TSample32& weights, TSample32& radii);
// Rows of hue colours, frequent hues taking more rows. The samples are not changed.
void DrawHuesScale(TImage32& scale, const TSample32& weights, const TSample32& radii,
                   const TSample32& lightness);

// The counts in the fourth word scaled so that the largest becomes 255 (rounded).
void ScaleCountsTo255(TImage64& counts);
// The counts in the fourth word summed by angle about the centre into bins (as CalcHueWheel
// measures angles); the histogram gets that length.
void HueHistogramFromPlot(const TImage64& counts, TSample32& hist, int32_t bins);

}  // namespace chromlet
