// Fuzz target: the LUT records of preset streams: "3DLB", "3DLA" and "1DLB", each reader given
// the same bytes, as a preset stream hands a record to whichever reader comes next.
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
  }
  {
    std::istringstream stream(bytes);
    T3DLut lut;
    lut.LoadFromStreamSingleChannel(stream, changed);
  }
  {
    std::istringstream stream(bytes);
    T1DLut lut;
    lut.LoadFromStream(stream, changed);
  }
  return 0;
}
