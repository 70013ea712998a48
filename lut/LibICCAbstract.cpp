// 'mft2' blocks: header fields at fixed offsets (8 input channels, 9 output channels, 10 grid
// points, 12 matrix, 48 input entries n, 50 output entries m), then the tables.
#include "lut/LibICCAbstract.h"

#include <cstring>

#include "core/Motorola.h"
#include "core/ShowMessageUniversal.h"

namespace chromlet {

namespace {

constexpr int32_t kMaxInputEntries = 4096;
constexpr int32_t kMaxGridPoints = 255;  // one byte in the header

uint16_t GetBE16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
void PutBE16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

size_t Cube(size_t g) { return g * g * g; }

}  // namespace

// The 64 is the 52-byte header plus three 2-entry output tables of 2 bytes a value (12 bytes), so
// the block has exactly the length Size derives from its header: n = 2 and g = 2 give 64 + 12 + 48
// = 124.
std::vector<uint8_t> ICCMFTData::Create(int32_t n, int32_t g) {
  std::vector<uint8_t> block;
  if (n < 2 || n > kMaxInputEntries || g < 2 || g > kMaxGridPoints) {
    ShowMessageProc("Exception in ICCMFTData.Initialize");
    return block;
  }
  block.assign(64 + 6 * size_t(n) + 6 * Cube(size_t(g)), 0);
  if (!Initialize(block, n, g)) block.clear();
  return block;
}

bool ICCMFTData::Initialize(std::vector<uint8_t>& block, int32_t n, int32_t g) {
  // Tested again because callers may pass their own buffer. A longer one is accepted and its tail
  // zeroed, but IsValidSize then fails for the full buffer length.
  if (n < 2 || n > kMaxInputEntries || g < 2 || g > kMaxGridPoints ||
      block.size() < kHeaderSize + 6 * (size_t(n) + 2 + Cube(size_t(g)))) {
    ShowMessageProc("Exception in ICCMFTData.Initialize");
    return false;
  }
  uint8_t* p = block.data();
  std::memset(p, 0, block.size());
  std::memcpy(p, "mft2", 4);
  p[8] = 3;
  p[9] = 3;
  p[10] = static_cast<uint8_t>(g);
  // Diagonal elements 0, 4 and 8 of the matrix start at 12, 28 and 44; the low byte of each
  // integer part is set.
  for (int i = 0; i < 3; ++i) p[12 + 4 * (4 * i) + 1] = 1;  // s15Fixed16 1.0 = 00 01 00 00
  PutBE16(p + 48, uint32_t(n));
  PutBE16(p + 50, 2);
  uint8_t* q = p + kHeaderSize;
  // A linear ramp that ends exactly at 65535: n = 3 gives 0, 32767, 65535. The largest product,
  // 4095 × 65535, fits 32 bits.
  for (int c = 0; c < 3; ++c)
    for (int32_t i = 0; i < n; ++i, q += 2) PutBE16(q, uint32_t(i) * 65535u / uint32_t(n - 1));
  for (int32_t c1 = 0; c1 < g; ++c1)
    for (int32_t c2 = 0; c2 < g; ++c2)
      for (int32_t c3 = 0; c3 < g; ++c3, q += 6) {
        PutBE16(q, uint32_t(c1) * 65535u / uint32_t(g - 1));
        PutBE16(q + 2, uint32_t(c2) * 65535u / uint32_t(g - 1));
        PutBE16(q + 4, uint32_t(c3) * 65535u / uint32_t(g - 1));
      }
  // The first entry of each pair is still 0 from the memset, which makes the output tables
  // identities.
  for (int c = 0; c < 3; ++c, q += 4) PutBE16(q + 2, 65535);
  return true;
}

int32_t ICCMFTData::InputEntries(const uint8_t* block) { return GetBE16(block + 48); }
int32_t ICCMFTData::OutputEntries(const uint8_t* block) { return GetBE16(block + 50); }
int32_t ICCMFTData::GridPoints(const uint8_t* block) { return block[10]; }
size_t ICCMFTData::CLUTValues(const uint8_t* block) { return 3 * Cube(size_t(GridPoints(block))); }

size_t ICCMFTData::Size(const uint8_t* block, size_t available) {
  if (!block || available < kHeaderSize) return 0;
  return kHeaderSize +
         6 * (size_t(InputEntries(block)) + size_t(OutputEntries(block)) + Cube(size_t(GridPoints(block))));
}

// Without the length test a zero length would equal the 0 that Size returns for a short block.
bool ICCMFTData::IsValidSize(const uint8_t* block, size_t sizeInBytes) {
  return sizeInBytes >= kHeaderSize && Size(block, sizeInBytes) == sizeInBytes;
}

uint8_t* ICCMFTData::CLUT(uint8_t* block) { return block + kHeaderSize + 6 * size_t(InputEntries(block)); }

uint8_t* ICCMFTData::OutputTables(uint8_t* block) { return CLUT(block) + 2 * CLUTValues(block); }

// Works in place and leaves the header counts big-endian, so CLUT and the other accessors still
// work afterwards. Copying through memcpy makes no demand on the alignment of the block.
void ICCMFTData::SwapCLUT(uint8_t* block) {
  uint8_t* q = CLUT(block);
  const size_t count = CLUTValues(block);
  for (size_t i = 0; i < count; ++i, q += 2) {
    uint16_t v;
    std::memcpy(&v, q, 2);
    v = Swap16(v);
    std::memcpy(q, &v, 2);
  }
}

}  // namespace chromlet
