// Byte-order swaps for big-endian file formats (ICC profiles, colour swatch files).
#pragma once

#include <cstdint>

namespace chromlet {

constexpr uint32_t Swap32(uint32_t value) {
  return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}
constexpr uint16_t Swap16(uint16_t value) { return static_cast<uint16_t>((value >> 8) | (value << 8)); }
constexpr int16_t SwapSigned16(int16_t value) {
  return static_cast<int16_t>(Swap16(static_cast<uint16_t>(value)));
}

}  // namespace chromlet
