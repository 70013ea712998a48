// libFuzzer target of the colour swatch reader: any bytes as an .aco file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/Images.h"
#include "core/ShowMessageUniversal.h"
#include "matching/LibACO.h"

namespace {
void Quiet(const std::string&) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  chromlet::ShowMessageProc = &Quiet;
  chromlet::TImage32 swatches;
  swatches.Init();
  if (chromlet::LoadPaletteFromBuffer(data, size, "fuzz.aco", swatches)) {
    // A palette that was read has between 1 and 768 pixels, each of them readable.
    if (swatches.Size < 1 || swatches.Size > chromlet::kMaxPaletteColors) __builtin_trap();
    uint32_t sum = 0;
    for (int32_t i = 0; i < swatches.Size; ++i) sum += chromlet::PixelToPacked(swatches.Data[i]);
    static volatile uint32_t sink;
    sink = sum;
  }
  swatches.Dispose();
  return 0;
}
