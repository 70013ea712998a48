#include "grading/models/LuminanceShiftAmount.h"

#include <cmath>

namespace chromlet {

namespace {
constexpr double kMinGain = 0.000001;  // below this the shift cannot move luminance: 0
}

float LuminanceShiftAmount(float from, float to) {
  const double f = from;
  // Raising: the room above `from` under the cubic, 100 - f - (100 - f)^3 / 10000; lowering or
  // equal: the room below, f - f^3 / 10000.
  const double g = from < to ? 100 - f + (f - 100) * (f - 100) * (f - 100) / 10000 : f - f * f * f / 10000;
  if (std::fabs(g) <= kMinGain) return 0;
  return static_cast<float>((double(to) - f) / g);
}

}  // namespace chromlet
