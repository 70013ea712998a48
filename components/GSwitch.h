// The glyph switch's toolkit-free part: its kinds, which the skin's pictures follow, and the
// mapping of a controller fraction to a selector position. The control is
// components/gui/GSwitch.h.
#pragma once

#include <cstdint>

namespace chromlet {

enum class TSwitchKind {
  skTumbler,               // toggles State; button background
  skButton,                // push button: State returns to false, click and change fire
  skSelector,              // advances SelectorPosition, wrapping; one picture per position
  skIndicator,             // no state change; click and change fire
  skTumblerWithoutButton,  // toggles State; the switch's Color behind the text
};

// Trunc((count − 1) · x + 0.5), the fraction limited to 0..1 first (a NaN counts as 0).
int32_t SelectorPositionFromFraction(int32_t modesCount, float x);

}  // namespace chromlet
