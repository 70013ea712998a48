// The ACR3 default tone curve that raw converters apply to a camera profile without a curve of
// its own: 1025 values, entry i for the input i / 1024, from the text in lut/data (generated
// into a table when the build is configured). The one table serves every user of that curve.
#pragma once

#include <array>

namespace chromlet {

extern const std::array<float, 1025> kACR3ToneCurve;

// x < 0 gives 0, x > 1 gives 1, otherwise the table interpolated linearly; NaN gives 0 after
// "Exception in dng_tone_curve_acr3_calc, V=" in the message box.
float dng_tone_curve_acr3_calc(float x);

}  // namespace chromlet
