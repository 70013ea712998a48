/*
 * Turns a knob's value into line coordinates, and fractions or vertical drags back into values,
 * keeping no state between calls. A drag takes three steps: KnobDragAnchor at the press,
 * KnobDragFraction at each move, whose result may leave 0..1, and KnobValueFromFraction, which
 * limits it and rounds to a value.
 */
#include "components/Knob.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace chromlet {

namespace {

int32_t RoundHalfEven(double v) {
  // The limit comes before the cast, because converting a double outside int32_t's range is
  // undefined.
  return static_cast<int32_t>(std::clamp(std::nearbyint(v), double(INT32_MIN), double(INT32_MAX)));
}

TKnobLine Across(int32_t x0, int32_t y0, int32_t u, int32_t v) { return {x0 - u, y0 - v, x0 + u, y0 + v}; }

}  // namespace

TKnobDrawing KnobDrawing(int32_t width, int32_t height, int32_t value, int32_t min, int32_t max, int32_t rangeAngle) {
  TKnobDrawing d;
  if (max == min) return d;
  d.HasPointer = true;
  const double pi = std::numbers::pi;
  const double a = double(rangeAngle) * pi / 180.0;
  // With rangeAngle 270, Min gives −45°, the middle 90° and Max 225°. The pointer subtracts cos
  // and sin and y grows downwards, so 90° points straight up.
  const double f = (double(value) - min) / (double(max) - min) * a - (a / 2.0 - pi / 2.0);
  const int32_t cx = width / 2, cy = height / 2;
  const int32_t r = static_cast<int32_t>(int64_t(width) * 20 / 64);
  const int32_t bigR = static_cast<int32_t>(int64_t(width) * 190 / 64);
  const int32_t rc = RoundHalfEven(r * std::cos(f)), rs = RoundHalfEven(r * std::sin(f));
  const int32_t qc = RoundHalfEven(bigR * std::cos(f - pi / 2.0)), qs = RoundHalfEven(bigR * std::sin(f - pi / 2.0));
  d.Pointer = {cx - 6 * rc / 5, cy - 6 * rs / 5, cx - 2 * rc / 5, cy - 2 * rs / 5};
  d.Marks[0] = Across(cx, cy, qc / 10, qs / 10);
  d.Marks[1] = Across(cx + 2 * rc / 5, cy + 2 * rs / 5, qc / 11, qs / 11);
  d.Marks[2] = Across(cx + 4 * rc / 5, cy + 4 * rs / 5, qc / 20, qs / 20);
  d.Marks[3] = Across(cx + rc / 5, cy + rs / 5, qc / 10, qs / 10);
  d.Marks[4] = Across(cx + 3 * rc / 5, cy + 3 * rs / 5, qc / 15, qs / 15);
  return d;
}

float KnobFraction(int32_t value, int32_t min, int32_t max) {
  if (max == min) return 0.0f;
  return static_cast<float>((double(value) - min) / (double(max) - min));
}

int32_t KnobValueFromFraction(int32_t min, int32_t max, float x) {
  const double f = std::isnan(x) ? 0.0 : std::clamp(double(x), 0.0, 1.0);
  return RoundHalfEven(double(min) + std::nearbyint((double(max) - min) * f));
}

int64_t KnobDragAnchor(int32_t y, float fraction) {
  // A press at y = 100 with fraction 0.5 gives −100 − 200 = −300; moving to y = 60 then gives (300
  // − 60) / 400 = 0.6.
  return -int64_t(y) - static_cast<int64_t>(std::nearbyint(double(fraction) * kKnobDragPixels));
}

float KnobDragFraction(int64_t anchor, int32_t y) {
  return static_cast<float>(double(-anchor - int64_t(y)) / kKnobDragPixels);
}

}  // namespace chromlet
