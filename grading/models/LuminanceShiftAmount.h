// The amount k by which the A/B grid's cubic luminance shift moves luminance `from` to `to`
// (both 0..100); callers store Round(100 k) as a dot's value. Depends on nothing.
#pragma once

namespace chromlet {

float LuminanceShiftAmount(float from, float to);

}  // namespace chromlet
