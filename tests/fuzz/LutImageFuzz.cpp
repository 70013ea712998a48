// Fuzz target: LUT images through the tile and Hald readers, 16-bit and float. The input is a
// small image record: width and height as 16-bit little-endian numbers (at most 511 each), then
// R, G, B, A words little-endian, missing words 0. The float image holds the same words / 65535.
#include <cstddef>
#include <cstdint>

#include "core/Images128.h"
#include "core/Images64.h"
#include "lut/Lib3DLUT.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace chromlet;
  fuzz::SilenceMessages();
  if (size < 4) return 0;
  const int32_t width = (data[0] | data[1] << 8) & 0x1FF, height = (data[2] | data[3] << 8) & 0x1FF;
  TImage64 words;
  TImage128 floats;
  words.Init();
  floats.Init();
  if (width > 0 && height > 0) {
    words.Alloc(width, height);
    floats.Alloc(width, height);
    const auto word = [&](size_t k) -> uint16_t {
      const size_t at = 4 + 2 * k;
      return at + 1 < size ? uint16_t(data[at] | data[at + 1] << 8) : 0;
    };
    for (int32_t i = 0; i < words.Size; ++i) {
      const size_t k = size_t(i) * 4;
      words.Data[i] = {word(k), word(k + 1), word(k + 2), word(k + 3)};
      floats.Data[i] = {word(k + 2) / 65535.0f, word(k + 1) / 65535.0f, word(k) / 65535.0f, word(k + 3) / 65535.0f};
    }
  }
  const auto check = [](const T3DLut& lut, bool ok) {
    if (ok && (lut.NumLevels < 2 || lut.NumPoints != lut.NodeCount() || !lut.PlaneR)) __builtin_trap();
  };
  for (int reader = 0; reader < 4; ++reader) {
    T3DLut lut;
    const bool ok = reader == 0   ? lut.LoadFromGPUImage(words, true)
                    : reader == 1 ? lut.LoadFromHaldImage(words, true)
                    : reader == 2 ? lut.LoadFromGPUImage128(floats, true)
                                  : lut.LoadFromHaldImage128(floats, true);
    check(lut, ok);
  }
  words.Dispose();
  floats.Dispose();
  return 0;
}
