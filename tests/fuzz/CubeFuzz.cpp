// Fuzz target: 3D .cube text through the stream reader, with the preset lines, and through the
// size-and-preset check that needs no LUT.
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
  const std::string text(reinterpret_cast<const char*>(data), size);
  {
    std::istringstream stream(text);
    T3DLut lut;
    std::unique_ptr<TPresetLines> preset;
    if (lut.LoadFromCube(stream, u"fuzz.cube", true, true, &preset) &&
        (lut.NumPoints != lut.NodeCount() || !lut.PlaneR))
      __builtin_trap();
  }
  {
    std::istringstream stream(text);
    std::unique_ptr<TPresetLines> preset;
    T3DLut::LoadFromCube(nullptr, stream, u"fuzz.cube", false, true, &preset);
  }
  return 0;
}
