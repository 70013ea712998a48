// Single-precision arithmetic in the order of the formulas (this file builds without fused
// multiply-add, so the curve points do not depend on the optimisation level); angles and the
// powers are taken in double and stored as singles.
#include "colour/LibColorDecisionList.h"

#include <cmath>
#include <numbers>

#include "grading/models/EnvGraphDots.h"

namespace chromlet {

namespace {

constexpr int kSOPPoints = 6;
constexpr int kSMHPoints = 11;
// The outer nodes of the shadows/midtones/highlights spline lie just outside 0..1, so that
// inputs 0 and 1 fall inside the end segments.
constexpr float kSplineLow = -0.00001f;
constexpr float kSplineHigh = 1.0001f;
// A curve point's output on the 32768 scale, limited to the range a point can take there.
constexpr float kCurveOne = 32768.0f;

int32_t RoundToInt(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

// Output value 0..1 (or beyond) to a point's y: rounded, halves to even, limited to 0..32768
// so that no out-of-range value (or NaN) reaches the integer point.
int32_t CurveY(double v) {
  const double y = v * kCurveOne;
  if (!(y >= 0.0)) return 0;
  return y >= kCurveOne ? static_cast<int32_t>(kCurveOne) : RoundToInt(y);
}

void DotOffsets(const TCWDotPoint& dot, float& r, float& g, float& b) {
  WheelDotToRGBOffsets(r, g, b, static_cast<float>(dot.X) / 100.0f, static_cast<float>(dot.Y) / 100.0f,
                       static_cast<float>(dot.Brightness) / 100.0f);
}

float Channel(const TBGRAPixel128& p, int c) { return c == 0 ? p.R : c == 1 ? p.G : p.B; }

}  // namespace

void WheelDotToRGBOffsets(float& r, float& g, float& b, float x, float y, float amount) {
  constexpr double kThird = 2.0 * std::numbers::pi / 3.0;
  const double theta = std::atan2(static_cast<double>(-x), static_cast<double>(y));
  const float radius = std::sqrt(x * x + y * y);
  r = static_cast<float>(amount + radius * std::cos(theta));
  g = static_cast<float>(amount + radius * std::cos(theta - kThird));
  b = static_cast<float>(amount + radius * std::cos(theta - 2.0 * kThird));
}

void ColorWheelsToLGG(const TCWDotPoint& lift, const TCWDotPoint& gamma, const TCWDotPoint& gain,
                      TLGGValues& values) {
  float l[3], p[3], s[3];
  DotOffsets(lift, l[0], l[1], l[2]);
  DotOffsets(gamma, p[0], p[1], p[2]);
  DotOffsets(gain, s[0], s[1], s[2]);
  for (int c = 0; c < 3; ++c) {
    values.Offset[c] = l[c] * 0.1f;
    values.Power[c] = static_cast<float>(std::pow(0.5, static_cast<double>(p[c])));
    values.Slope[c] = s[c] * 0.25f + 1.0f;
  }
}

void ColorWheelsToRGBOffsets(const TCWDotPoint& dot1, const TCWDotPoint& dot2, const TCWDotPoint& dot3,
                             TBGRAPixel128 (&out)[3]) {
  const TCWDotPoint* dots[3] = {&dot1, &dot2, &dot3};
  for (int k = 0; k < 3; ++k) DotOffsets(*dots[k], out[k].R, out[k].G, out[k].B);
}

void SOPToCurves(const TLGGValues& values, TEnvelopeDots& curveR, TEnvelopeDots& curveG,
                 TEnvelopeDots& curveB) {
  TEnvelopeDots* curves[3] = {&curveR, &curveG, &curveB};
  for (TEnvelopeDots* curve : curves) curve->ResetDots(kSOPPoints);
  for (int c = 0; c < 3; ++c) {
    TEnvelopeDots& curve = *curves[c];
    const float slope = values.Slope[c], offset = values.Offset[c], power = values.Power[c];
    float lo = 0.0f, hi = 1.0f;
    if (slope > 0.01f) {
      lo = std::fmax(-offset / slope, 0.0f);
      hi = std::fmin((1.0f - offset) / slope, 1.0f);
      // A linear part that never rises through 0..1 inside the input range (offset of 1 or
      // more) would give points out of order: the whole input range is sampled instead.
      if (!(hi > lo)) lo = 0.0f, hi = 1.0f;
    }
    const int n = curve.Count;
    for (int i = 0; i < n; ++i) {
      const float t = static_cast<float>(i) / static_cast<float>(n - 1);
      const int32_t x = RoundToInt((lo + t * (hi - lo)) * 16384.0f);
      float v = slope * static_cast<float>(x) / 16384.0f + offset;
      if (!(v >= 0.0f)) v = 0.0f;
      curve.Dots[i].X = x;
      curve.Dots[i].Y = CurveY(std::pow(static_cast<double>(v), static_cast<double>(power)));
    }
    curve.Recalc();
  }
}

void SMHWheelsToCurves(const TWheelOffsets& wheels, TEnvelopeDots& curveR, TEnvelopeDots& curveG,
                       TEnvelopeDots& curveB) {
  TEnvelopeDots* curves[3] = {&curveR, &curveG, &curveB};
  for (TEnvelopeDots* curve : curves) curve->ResetDots(kSMHPoints);
  const float x[5] = {kSplineLow, wheels.Splits[0], wheels.Splits[1], wheels.Splits[2], kSplineHigh};
  for (int c = 0; c < 3; ++c) {
    TEnvelopeDots& curve = *curves[c];
    const int n = curve.Count;
    for (int i = 0; i < n; ++i) {
      const int32_t px = RoundToInt(static_cast<float>(i) / static_cast<float>(n - 1) * 16384.0f);
      const float q = static_cast<float>(px) / 16384.0f;
      const float y[5] = {q, q + 0.2f * Channel(wheels.Wheels[0], c), q + 0.2f * Channel(wheels.Wheels[1], c),
                          q + 0.2f * Channel(wheels.Wheels[2], c), q};
      curve.Dots[i].X = px;
      curve.Dots[i].Y = CurveY(SMHSplineValue(q, x, y));
    }
    curve.Recalc();
  }
}

float CatmullRom(float t, float p0, float p1, float p2, float p3) {
  const float t2 = t * t;
  const float t3 = t2 * t;
  return 0.5f * (2.0f * p1 + (p2 - p0) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 +
                 (3.0f * p1 - p0 - 3.0f * p2 + p3) * t3);
}

float CatmullRomSegment(float q, float xa, float xb, float p0, float p1, float p2, float p3) {
  if (xb - xa > 0.0f) return CatmullRom((q - xa) / (xb - xa), p0, p1, p2, p3);
  return p2;
}

float SMHSplineValue(float q, const float (&x)[5], const float (&y)[5]) {
  if (q < x[0]) return y[0];
  if (q >= x[4]) return y[4];
  if (q < x[1]) return CatmullRomSegment(q, x[0], x[1], y[0], y[0], y[1], y[2]);
  if (q < x[2]) return CatmullRomSegment(q, x[1], x[2], y[0], y[1], y[2], y[3]);
  if (q < x[3]) return CatmullRomSegment(q, x[2], x[3], y[1], y[2], y[3], y[4]);
  return CatmullRomSegment(q, x[3], x[4], y[2], y[3], y[4], y[4]);
}

}  // namespace chromlet
