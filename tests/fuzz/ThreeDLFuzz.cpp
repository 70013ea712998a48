// Fuzz target: .3dl text through the stream reader, with the preset lines.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "lut/Lib3DLUT.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace chromlet;
  fuzz::SilenceMessages();
  std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
  T3DLut lut;
  std::unique_ptr<TPresetLines> preset;
  if (lut.LoadFrom3DL(stream, u"fuzz.3dl", true, true, &preset) && lut.NumPoints != lut.NodeCount())
    __builtin_trap();
  return 0;
}
