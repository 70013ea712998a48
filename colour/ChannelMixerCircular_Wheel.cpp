// The channel-mixer wheel: a dot (x, y, brightness) to a row of mixer weights and back, a matrix
// to the three dots of the wheel grid and back, and the wheel's background picture.
// Weights are barycentric in the triangle of the primaries; values marked single in the
// mapping are stored as floats between the steps.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>

#include "colour/ChannelMixerCircular.h"
#include "core/Images.h"
#include "core/ShowMessageUniversal.h"
#include "grading/models/DisplacementGridDots.h"

namespace chromlet {

namespace {

constexpr double kPi = std::numbers::pi;
// A brightness step is a factor of 1.1 on the weights: brightness 0 leaves them as they are and 2
// multiplies them by 1.21. LogBase11 inverts this, so both directions have to use the same base.
constexpr double kBrightnessBase = 1.1;
constexpr float kMinWeightSum = 1e-5f;
constexpr int32_t kDotPositionScale = 1000;  // thousandths
constexpr int32_t kDotBrightnessScale = 25;  // 25ths of a brightness step

double& At(TColorMatrix& m, int r, int c) { return m.M[r * 3 + c]; }

// Scale from the disk onto the triangle in the direction of (x, y): theta is measured from
// (0, -1) toward +X, phi is its distance to the nearest multiple of 2 pi / 3.
float WarpFactor(float x, float y) {
  const double theta = std::atan2(double(x), -double(y));
  // k counts the whole 60 degree sectors in theta, truncated toward zero, which keeps phi between
  // -60 and 60 degrees, its cosine at 0.5 or more and the factor between 0.5 and 1. At (0, -1) phi
  // is 0 and the factor 0.5 moves the point to the middle of an edge; at (0, 1) phi is 60 degrees
  // and the factor 1 leaves it on the corner.
  const int64_t k = static_cast<int64_t>(std::trunc(3 * theta / kPi));
  const int64_t j = static_cast<int64_t>(std::trunc(double(k) / 2));
  const double phi = (double(k) / 2 - double(j)) * 2 * kPi / 3 - theta + double(k) * kPi / 3;
  return static_cast<float>(0.5 / std::cos(phi));
}

double LogBase11(double s) { return std::log(s) / std::log(kBrightnessBase); }

int32_t RoundToInt(double v) {
  // Written as a negated range test so that not-a-number fails it as well; the cast below would be
  // undefined for such values.
  if (!(v > -2147483648.0 && v < 2147483647.0)) return 0;
  return static_cast<int32_t>(std::nearbyint(v));
}

// T sets only the precision of the results and of the equal-weights fallback; the position
// arithmetic is the same for both callers.
template <class T>
void DotToWeights(T& w0, T& w1, T& w2, float x, float y, float brightness, bool noWarp, bool normalize,
                  bool softNormalize) {
  const float r = std::sqrt(x * x + y * y);
  // Outside the unit disk the radius is squared, so 1.2 becomes 1.44. RGBToCircularDot undoes this
  // last, with a square root, because here it comes before the warp.
  if (r > 1) {
    x *= r;
    y *= r;
  }
  if (!noWarp) {
    const float w = WarpFactor(x, y);
    x *= w;
    y *= w;
  }
  // Barycentric coordinates for the corners (0, 1), (-0.866, -0.5) and (0.866, -0.5). The centre
  // gives 1/3 each, a corner gives 1, 0, 0 in some order, and a point beyond an edge gets a
  // negative weight. Apart from rounding the sum is 1.
  double a = (double(y) + 0.5) * 1.5 / 2.25;
  double b = ((double(x) - 0.4330127) * -1.2990381 + (double(y) - 0.25) * -0.75) / 2.25;
  double c = ((double(x) + 0.4330127) * 1.2990381 + (double(y) - 0.25) * -0.75) / 2.25;
  float s = static_cast<float>(a + b + c);
  if (s == 0) {
    a = b = c = static_cast<T>(1.0 / 3.0);
  } else {
    // Shifts the divisor by how far a and b lie from 1/3, so it acts only together with normalize.
    // At the corner (0, 1) s goes from 1 to 1.0833 and then 1.0556, and a ends as 0.947 instead of
    // 1.
    if (softNormalize) {
      s = static_cast<float>(s + (a / s - 1.0 / 3.0) / 8);
      if (s == 0) s = 1;
      s = static_cast<float>(s + (b / s - 1.0 / 3.0) / 12);
      if (s == 0) s = 1;
    }
    if (normalize) {
      a /= s;
      b /= s;
      c /= s;
    }
  }
  const double gain = std::pow(kBrightnessBase, double(brightness));
  w0 = static_cast<T>(a * gain);
  w1 = static_cast<T>(b * gain);
  w2 = static_cast<T>(c * gain);
}

}  // namespace

void CircularDotToMixerRow(double& w0, double& w1, double& w2, float x, float y, float brightness, bool noWarp,
                           bool normalize, bool softNormalize) {
  DotToWeights(w0, w1, w2, x, y, brightness, noWarp, normalize, softNormalize);
}

void CircularDotToRGB(float& w0, float& w1, float& w2, float x, float y, float brightness, bool noWarp,
                      bool normalize, bool softNormalize) {
  DotToWeights(w0, w1, w2, x, y, brightness, noWarp, normalize, softNormalize);
}

void RGBToCircularDot(float& x, float& y, float& brightness, float c0, float c1, float c2, bool noWarp) {
  float s = c0 + c1 + c2;
  // The negated test also catches negative sums and not-a-number. The floor keeps the logarithm
  // finite, at a brightness of about -121, and the divisions below away from zero.
  if (!(s >= kMinWeightSum)) s = kMinWeightSum;
  brightness = static_cast<float>(LogBase11(s));
  const float a = c0 / s, b = c1 / s, c = c2 / s;
  x = 0.8660254f * c - 0.8660254f * b;
  y = a - 0.5f * b - 0.5f * c;
  if (!noWarp) {
    // Scaling a point does not change its direction, so the factor found from the warped point is
    // the one that DotToWeights multiplied by.
    const float w = WarpFactor(x, y);
    x /= w;
    y /= w;
  }
  const float r = std::sqrt(x * x + y * y);
  if (r > 1) {
    const float root = std::sqrt(r);
    x /= root;
    y /= root;
  }
}

void ChannelMixerToGridBox(TColorMatrix m, T2DEnvelopeDots* grid, bool noWarp, bool columnMode) {
  // The three dots must form a single row, one per column; otherwise the grid is left untouched
  // and no change is fired.
  if (grid == nullptr || grid->DotCount() < 3 || grid->Dots.size() != size_t(grid->Cols)) return;
  float brightness[3] = {};
  if (columnMode) {
    for (int k = 0; k < 3; ++k) {
      // The row sums have to be read before MatrixRowsToUnitColumns alters m. A sum of 0.01 or
      // less has no useful logarithm and gets brightness 1.
      const float s = static_cast<float>(At(m, k, 0) + At(m, k, 1) + At(m, k, 2));
      brightness[k] = s > 0.01f ? static_cast<float>(LogBase11(s)) : 1.0f;
    }
    MatrixRowsToUnitColumns(m);
  }
  for (int k = 0; k < 3; ++k) {
    float x = 0, y = 0, b = 0;
    if (columnMode)
      RGBToCircularDot(x, y, b, float(At(m, 0, k)), float(At(m, 1, k)), float(At(m, 2, k)), noWarp);
    else
      RGBToCircularDot(x, y, b, float(At(m, k, 0)), float(At(m, k, 1)), float(At(m, k, 2)), noWarp);
    TDotPoint& dot = grid->DotAt(k);
    // Dots hold integers: x = 0.5 is stored as 500, and a brightness of 1 as 25.
    // GridBoxToChannelMixer divides by the same scales.
    dot.X = RoundToInt(double(kDotPositionScale) * x);
    dot.Y = RoundToInt(double(kDotPositionScale) * y);
    dot.Value = RoundToInt(double(kDotBrightnessScale) * (columnMode ? brightness[k] : b));
  }
  grid->FireChange();
}

void GridBoxToChannelMixer(T2DEnvelopeDots* grid, TColorMatrix& m, bool useBrightness, bool noWarp,
                           bool columnMode) {
  if (grid == nullptr) {
    ShowMessage("GridBoxToChannelMixer error: gridbox=nil");
    return;
  }
  // A grid that is not a single row counts as 0 columns, so it takes the error path below, which
  // leaves m unchanged.
  const int32_t count = grid->Dots.size() == size_t(grid->Cols) ? grid->DotCount() : 0;
  if (count < 3) {
    ShowMessage(grid->Name + "GridBoxToChannelMixer error: colcount=" + std::to_string(count));
    return;
  }
  for (int k = 0; k < 3; ++k) {
    const TDotPoint& dot = grid->DotAt(k);
    const float x = static_cast<float>(dot.X) / kDotPositionScale;
    const float y = static_cast<float>(dot.Y) / kDotPositionScale;
    const float b = static_cast<float>(dot.Value) / kDotBrightnessScale;
    double w0, w1, w2;
    // In column mode dot k carries two separate things: its position describes column k of the
    // matrix, its Value the gain of row k. The brightness is therefore passed as 0 here and
    // applied to the rows afterwards.
    if (columnMode) {
      CircularDotToMixerRow(w0, w1, w2, x, y, 0, noWarp, true, false);
      At(m, 0, k) = w0;
      At(m, 1, k) = w1;
      At(m, 2, k) = w2;
    } else {
      CircularDotToMixerRow(w0, w1, w2, x, y, useBrightness ? b : 0.0f, noWarp, true, false);
      At(m, k, 0) = w0;
      At(m, k, 1) = w1;
      At(m, k, 2) = w2;
    }
  }
  if (columnMode) {
    MatrixNormalizeRows(m);
    if (useBrightness)
      for (int k = 0; k < 3; ++k) {
        // Applied after MatrixNormalizeRows, so that the gain scales the finished rows. A Value of
        // 25 multiplies the row by 1.1.
        const double gain = std::pow(kBrightnessBase, double(grid->DotAt(k).Value) / kDotBrightnessScale);
        for (int c = 0; c < 3; ++c) At(m, k, c) *= gain;
      }
  }
}

void DrawChannelMixerWheelImage(TImage32& image, int32_t width, int32_t height, bool noWarp) {
  if (width < 1 || height < 1 || !image.Alloc(width, height)) return;
  // The picture spans x from -2 to 2 and y from 2 at the top down to -2, or to -1.732 without the
  // warp.
  const double k = noWarp ? 3.732 : 4.0;
  constexpr TBGRAPixel32 kGrey{64, 64, 64, 255};
  for (int32_t i = 0; i < height; ++i) {
    TBGRAPixel32* row = image.Row(i);
    for (int32_t j = 0; j < width; ++j) {
      const float x = static_cast<float>(4.0 * j / width - 2);
      const float y = static_cast<float>(2 - k * i / height);
      double w[3];
      CircularDotToMixerRow(w[0], w[1], w[2], x, y, 0, noWarp, true, false);
      bool grey = false;
      for (double& v : w) {
        if (v > 1) v = 1;
        // A weight near zero marks the line through a triangle edge, which draws the outline in
        // grey; areas with a weight below -1 are grey too.
        if (std::fabs(v) < 0.003 || v < -1) grey = true;
      }
      if (grey) {
        row[j] = kGrey;
        continue;
      }
      uint8_t level[3];
      // Full weight gives 200, not 255, and the centre, with 1/3 each, gives 67. Negative weights
      // count as 0.
      for (int c = 0; c < 3; ++c) level[c] = static_cast<uint8_t>(std::nearbyint(200 * (w[c] < 0 ? 0 : w[c])));
      row[j] = TBGRAPixel32{level[2], level[1], level[0], 255};
    }
  }
}

}  // namespace chromlet
