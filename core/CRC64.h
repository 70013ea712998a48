// CRC-64 over byte blocks, as the LUT stream records carry it over their float planes:
// the ECMA-182 polynomial in reflected form (0xC96C5795D7870F42), started from all ones and
// not complemented at the end (so the result is the complement of the CRC-64/XZ check value).
#pragma once

#include <cstddef>
#include <cstdint>

namespace chromlet {

// Continues crc over the bytes; a missing buffer sets crc to 0.
void CRC64Update(const void* buffer, size_t length, uint64_t& crc);

// From 0xFFFFFFFFFFFFFFFF, no final complement; a missing buffer gives 0.
uint64_t CalcCRC64(const void* buffer, size_t length);

// The 256-entry table (filled once, before first use).
const uint64_t* CRC64Table();

}  // namespace chromlet
