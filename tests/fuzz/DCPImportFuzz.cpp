// Fuzz target: a DNG camera profile (.dcp) baked into a 3D LUT (T3DLut::LoadFromDCPStream) in an
// sRGB working space; the input's size decides whether HueSatMap1 is applied. An accepted
// profile gives a cubic LUT of at most 128 nodes a side.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include <lcms2.h>

#include "lut/Lib3DLUT.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace chromlet;
  fuzz::SilenceMessages();
  static const cmsHPROFILE working = cmsCreate_sRGBProfile();
  std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
  T3DLut lut;
  double forward[9] = {};
  if (lut.LoadFromDCPStream(stream, u"fuzz.dcp", forward, working, (size & 1) != 0) &&
      (lut.NumLevels < 2 || lut.NumLevels > 128 || lut.NumLevelsRH != lut.NumLevels || !lut.PlaneR))
    __builtin_trap();
  return 0;
}
