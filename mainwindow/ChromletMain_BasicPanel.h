// Pure rules of the Basic and log panel: the white-balance pick's refusals, the log selectors'
// items and which exposure slider the input log shows. No toolkit here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace chromlet {

// A channel (8-bit) below this cannot be balanced.
inline constexpr uint32_t kWhiteBalanceDarkByte = 5;
// Empty when the packed BGRA colour can be balanced; else the message: every channel below 5
// is "too dark" with the colour's text, some below 5 "too saturated".
std::string WhiteBalanceRefusal(uint32_t colour);

// The colour dialog's custom colours from the "G" swatches, in swatch order: "Color" + a letter
// from "A" + "=" + the TColor as six hexadecimal digits; the dialog holds 16.
inline constexpr size_t kCustomColourCount = 16;
std::vector<std::string> GlobalSwatchCustomColors(const std::vector<uint32_t>& globalColours);

// The Basic panel's height: two slider columns of four rows, the log row and two raw rows.
inline constexpr int32_t kBasicPanelHeight = 184;

}  // namespace chromlet
