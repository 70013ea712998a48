/*
 * Computes a reflected CRC-64 byte by byte through a 256-entry table built at compile time. The
 * one-shot call seeds the value with all ones and hands over to the incremental call, so a
 * checksum fed in pieces from the same seed gives the same result.
 */
#include "core/CRC64.h"

#include <array>

namespace chromlet {

namespace {
constexpr uint64_t kPolynomialReflected = 0xC96C5795D7870F42ULL;

constexpr std::array<uint64_t, 256> MakeTable() {
  std::array<uint64_t, 256> table{};
  for (uint64_t i = 0; i < 256; ++i) {
    uint64_t value = i;
    // Eight shifts fold in one whole byte, low bit first.
    for (int step = 0; step < 8; ++step) value = (value & 1) ? (value >> 1) ^ kPolynomialReflected : value >> 1;
    table[i] = value;
  }
  return table;
}

constexpr std::array<uint64_t, 256> kTable = MakeTable();
}  // namespace

const uint64_t* CRC64Table() { return kTable.data(); }

void CRC64Update(const void* buffer, size_t length, uint64_t& crc) {
  if (buffer == nullptr) {
    crc = 0;
    return;
  }
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  uint64_t value = crc;
  for (size_t i = 0; i < length; ++i) value = kTable[(value ^ bytes[i]) & 0xFF] ^ (value >> 8);
  crc = value;
}

uint64_t CalcCRC64(const void* buffer, size_t length) {
  if (buffer == nullptr) return 0;
  uint64_t crc = ~uint64_t{0};
  CRC64Update(buffer, length, crc);
  return crc;
}

}  // namespace chromlet
