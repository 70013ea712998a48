/*
 * Fits one or two displacement grids to what a 3D LUT does to colours. FitGridsToLut picks a
 * lightness band for each grid; FitGrid then sends each dot's start colour through the LUT at the
 * levels of that band and stores the weighted mean of the results. The start positions are the
 * input and Dots the output, so repeating a fit does not build on the previous one.
 */
#include "grading/FitGridsToLut.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "colour/RGBLabXYZ.h"
#include "grading/models/DisplacementGridDots.h"
#include "grading/models/DisplacementGridDots_internal.h"
#include "grading/models/LuminanceShiftAmount.h"
#include "lut/Lib3DLUT.h"

namespace chromlet {

namespace {

using griddetail::RoundI;

// A colour counts as inside the gamut when the round trip moves it by at most this much
// (|dx| + |dy| + |dL| in model units).
constexpr float kGamutRoundTrip = 2.0f;

void FitGrid(const T3DLut& lut, T2DEnvelopeDots& grid, int lo, int hi, float twist) {
  // The band must span two levels: 85..85 becomes 84..85.
  if (lo >= hi) lo = hi - 1;
  for (int32_t col = 0; col < grid.Cols; ++col)
    for (int32_t row = 0; row < grid.Rows; ++row) {
      const TDotPoint start = grid.StartDots[size_t(col)][size_t(row)];
      const float x0 = static_cast<float>(start.X) / 10.0f;
      const float y0 = static_cast<float>(start.Y) / 10.0f;
      double sx = 0, sy = 0, sv = 0, sw = 0;
      int samples = 0;
      // The pass at hi + 1 is the fallback for a band that gave no sample; for 15..61 it uses
      // level 38.
      for (int level = lo; level <= hi + 1; ++level) {
        float l = static_cast<float>(level);
        float r, g, b;
        float w = 1.0f;
        if (level <= hi) {
          ModelToRGBWithContrast(l, x0, y0, twist, r, g, b);
          float lb, xb, yb;
          RGBtoModelWithContrast(r, g, b, twist, lb, xb, yb);
          // The negated test also skips a level whose round trip gives NaN.
          if (!(std::fabs(xb - x0) + std::fabs(yb - y0) + std::fabs(lb - l) <= kGamutRoundTrip)) continue;
          // The weight belongs to the input colour, so it is read before the LUT call below
          // replaces r, g and b.
          w = WeightAtColor(lut, r, g, b);
        } else {
          // Outside the gamut all through the band: the middle of the band, weight 1.
          if (samples > 0) break;
          l = static_cast<float>((lo + hi) / 2);
          ModelToRGBWithContrast(l, x0, y0, twist, r, g, b);
        }
        lut.ProcessColorTetrahedralSingle(r, g, b);
        float l2, x2, y2;
        RGBtoModelWithContrast(r, g, b, twist, l2, x2, y2);
        sx += 10.0 * x2 * w;
        sy += 10.0 * y2 * w;
        sv += 100.0 * LuminanceShiftAmount(l, l2) * w;
        sw += w;
        ++samples;
      }
      TDotPoint& dot = grid.Dots[size_t(col)][size_t(row)];
      // Samples of weight 0 alone give no position (0/0): the dot stays where it is.
      if (samples > 0 && sw > 0 && std::isfinite(sx / sw) && std::isfinite(sy / sw) && std::isfinite(sv / sw)) {
        dot.X = RoundI(sx / sw);
        dot.Y = RoundI(sy / sw);
        dot.Value = RoundI(sv / sw);
      }
      dot.Pinned = 1;
    }
}

}  // namespace

void FitGridsToLut(const T3DLut& lut, T2DEnvelopeDots* grid1, T2DEnvelopeDots* grid2, int count, float balance,
                   float hueTwist) {
  if (count < 1 || lut.PlaneR == nullptr || lut.NumLevels < 2) return;
  if (count == 1) {
    if (grid1 != nullptr) FitGrid(lut, *grid1, 10, 90, hueTwist);
    return;
  }
  // A balance of 0.6 gives m = 66, so grid2 covers 15..61 and grid1 71..85. The limits matter at
  // the ends: balance 0 would otherwise stop grid2 at 10, below its start.
  const float m = 85.0f * balance + 15.0f;
  if (grid2 != nullptr) FitGrid(lut, *grid2, 15, std::max(15, RoundI(m) - 5), hueTwist);
  if (grid1 != nullptr) FitGrid(lut, *grid1, std::min(85, RoundI(m + 5.0f)), 85, hueTwist);
}

}  // namespace chromlet
