// Pure rules of the Basic and log panel: the white-balance pick's refusals, the log selectors'
// items and which exposure slider the input log shows. No toolkit here.
#pragma once

#include <cstdint>
#include <string>

namespace chromlet {

// A channel (8-bit) below this cannot be balanced.
inline constexpr uint32_t kWhiteBalanceDarkByte = 5;
// Empty when the packed BGRA colour can be balanced; else the message: every channel below 5
// is "too dark" with the colour's text, some below 5 "too saturated".
std::string WhiteBalanceRefusal(uint32_t colour);

}  // namespace chromlet
