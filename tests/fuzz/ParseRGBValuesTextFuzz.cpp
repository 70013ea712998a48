// Fuzz target: colour values pasted into the wheel pages' numeric entry (any bytes, labels and
// fields in any mix).
#include <cstddef>
#include <cstdint>
#include <string>

#include "colour/ChannelMixerCircular.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace chromlet;
  fuzz::SilenceMessages();
  const std::string text(reinterpret_cast<const char*>(data), size);
  float r = 0, g = 0, b = 0;
  ParseRGBValuesText(text, r, g, b);
  return 0;
}
