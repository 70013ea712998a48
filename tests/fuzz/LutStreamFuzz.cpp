// Fuzz target: the LUT records of preset streams: "3DLB", "3DLA" and "1DLB", each reader given
// the same bytes, as a preset stream hands a record to whichever reader comes next. A 3D LUT
// beyond the 2-level identity must have carried its values in the input (12 bytes a node, 4 for
// a mask, none for an all-zero mask).
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "lut/Lib1DLUT.h"
#include "lut/Lib3DLUT.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace chromlet;
  fuzz::SilenceMessages();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  bool changed = false;
  {
    std::istringstream stream(bytes);
    T3DLut lut;
    lut.LoadFromStream(stream, changed);
    if (lut.NumPoints != lut.NodeCount()) __builtin_trap();
    if (lut.PlaneR != nullptr && lut.NodeCount() > 8 && lut.NodeCount() * 12 > int64_t(size)) __builtin_trap();
  }
  {
    std::istringstream stream(bytes);
    T3DLut lut;
    lut.LoadFromStreamSingleChannel(stream, changed);
    if (lut.PlaneR != nullptr && lut.NodeCount() > 8 && lut.NodeCount() * 4 > int64_t(size))
      for (int64_t i = 0; i < lut.NodeCount(); ++i)
        if (lut.PlaneR[i] != 0.0f) __builtin_trap();
  }
  {
    std::istringstream stream(bytes);
    T1DLut lut;
    lut.LoadFromStream(stream, changed);
  }
  return 0;
}
