// Fuzz target: compact .chs LUT files through the stream reader. A file it accepts must give a
// LUT whose planes hold every node it declares.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "lut/Lib3DLUT.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace chromlet;
  fuzz::SilenceMessages();
  std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
  T3DLut lut;
  if (lut.LoadFromCompactStream(stream)) {
    if (!lut.PlaneR || lut.NumPoints != lut.NodeCount() || lut.WrapHue) __builtin_trap();
    if (lut.NumLevels != 0 && lut.NumLevels != lut.NumLevelsRH) __builtin_trap();
    float r = 0.3f, g = 0.6f, b = 0.9f;
    if (lut.NumLevels >= 2) lut.ProcessColorTetrahedralSingle(r, g, b);
  }
  return 0;
}
