/*
 * Mixes the two table entries around x × 1024, after NaN and out-of-range inputs have returned.
 */
#include "lut/dng_default.h"

#include <cmath>

#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"

namespace chromlet {

float dng_tone_curve_acr3_calc(float x) {
  if (std::isnan(x)) {
    ShowMessage("Exception in dng_tone_curve_acr3_calc, V=" + FloatToStrDec8(x));
    return 0.0f;
  }
  if (x < 0.0f) return 0.0f;
  if (x > 1.0f) return 1.0f;
  const float t = x * 1024.0f;
  int i = static_cast<int>(t);
  if (i > 1024) i = 1024;
  const float f = t - static_cast<float>(i);
  // At x = 1, i is 1024 and has no right neighbour.
  const int next = i + 1 > 1024 ? 1024 : i + 1;
  return (1.0f - f) * kACR3ToneCurve[size_t(i)] + f * kACR3ToneCurve[size_t(next)];
}

}  // namespace chromlet
