// The 'mft2' (lut16Type) tag data of an ICC profile, built byte by byte: 3 input and 3 output
// channels, an identity matrix, n-entry input tables, a g³ CLUT (first input channel slowest,
// third fastest) and 2-entry output tables, every multi-byte number big-endian. Values are
// 16-bit words, 0..65535 for 0..1. Engine only; Little CMS takes the block as a raw tag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace chromlet {

struct ICCMFTData {
  static constexpr size_t kHeaderSize = 52;
  // Buffer of 64 + 6 n + 6 g³ bytes filled by Initialize; empty when n or g is unusable.
  static std::vector<uint8_t> Create(int32_t n, int32_t g);
  // False (after "Exception in ICCMFTData.Initialize") when n is outside 2..4096, g outside
  // 2..255 (one byte holds it) or the buffer is too small.
  static bool Initialize(std::vector<uint8_t>& block, int32_t n, int32_t g);
  // 52 + 6 × (n + m + g³) from the header; 0 when fewer than 52 bytes are given.
  static size_t Size(const uint8_t* block, size_t available);
  static bool IsValidSize(const uint8_t* block, size_t sizeInBytes);
  static uint8_t* CLUT(uint8_t* block);
  static uint8_t* OutputTables(uint8_t* block);
  static void SwapCLUT(uint8_t* block);

  static int32_t InputEntries(const uint8_t* block);
  static int32_t OutputEntries(const uint8_t* block);
  static int32_t GridPoints(const uint8_t* block);
  static size_t CLUTValues(const uint8_t* block);  // 3 g³
};

}  // namespace chromlet
