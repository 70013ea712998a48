// The scopes' 5 × 5 glyphs: the digits 0, 1, 2, 4, 5, 6, 8, the letters R, G, B, C, M, Y, L,
// X and "%", stamped into a TImage32. No toolkit here.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/Images.h"

namespace chromlet {

// Sets the character's pixels in columns x − 2 … x + 2 and rows y − 2 … y + 2 to the packed
// BGRA colour (written as it is), x first limited to 2 … width − 3 and y to 2 … height − 3.
// An image narrower or lower than 5 pixels gets nothing; a character outside the set draws
// nothing.
void Image_DrawLetter(char letter, TImage32& image, int32_t x, int32_t y, uint32_t color);

// Each character of text at x, x + step, x + 2 × step … on row y.
void Image_DrawLetters(std::string_view text, TImage32& image, int32_t x, int32_t y, int32_t step,
                       uint32_t color);

// The packed BGRA pixel of (r, g, b) with alpha 0, as the scopes write their colours.
constexpr uint32_t ScopeColor(uint32_t r, uint32_t g, uint32_t b) { return (r << 16) | (g << 8) | b; }

}  // namespace chromlet
