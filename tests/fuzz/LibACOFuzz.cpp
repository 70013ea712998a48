// libFuzzer target of the colour swatch reader: any bytes as an .aco file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/Images.h"
#include "matching/LibACO.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {
volatile uint32_t gSink;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  chromlet::fuzz::SilenceMessages();
  chromlet::TImage32 swatches;
  swatches.Init();
  if (chromlet::LoadPaletteFromBuffer(data, size, "fuzz.aco", swatches)) {
    // A palette that was read has between 1 and 768 pixels, each of them readable.
    if (swatches.Size < 1 || swatches.Size > chromlet::kMaxPaletteColors) __builtin_trap();
    uint32_t sum = 0;
    for (int32_t i = 0; i < swatches.Size; ++i) sum += chromlet::PixelToPacked(swatches.Data[i]);
    gSink = sum;
  }
  swatches.Dispose();
  return 0;
}
