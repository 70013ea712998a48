#include "grading/LibDNGColorProfile.h"

#include <algorithm>

#include "lut/dng_default.h"

namespace chromlet {

namespace {

const std::array<float, 1025>& kTable = kACR3ToneCurve;
static_assert(kDefaultToneCurveSamples == 1025);

}  // namespace

float DefaultToneCurveSample(int i) { return kTable[std::clamp(i, 0, kDefaultToneCurveSamples - 1)]; }

float EvaluateDefaultToneCurve(float x) {
  // The index was bounded from above only; a negative (or NaN) input reads entry 0.
  if (!(x > 0.0f)) return kTable[0];
  const float a = x * 1024.0f;
  // From 1 on both neighbours are the last entry: (1 - f) t + f t is t, without the rounding
  // of a huge f.
  if (a >= 1024.0f) return std::clamp(kTable[1024], 0.0f, 1.0f);
  const int i = static_cast<int>(a);
  const int j = std::min(i + 1, 1024);
  const float f = a - static_cast<float>(i);
  const float y = (1.0f - f) * kTable[i] + f * kTable[j];
  return std::clamp(y, 0.0f, 1.0f);
}

}  // namespace chromlet
