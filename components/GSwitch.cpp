/*
 * Turns a controller fraction into a selector position; with 5 modes, 0.6 gives trunc(4 × 0.6 +
 * 0.5) = 2.
 */
#include "components/GSwitch.h"

#include <algorithm>
#include <cmath>

namespace chromlet {

int32_t SelectorPositionFromFraction(int32_t modesCount, float x) {
  const double f = std::isnan(x) ? 0.0 : std::clamp(double(x), 0.0, 1.0);
  const double span = std::max<double>(double(modesCount) - 1.0, 0.0);
  return static_cast<int32_t>(std::trunc(span * f + 0.5));
}

}  // namespace chromlet
