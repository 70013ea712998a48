// Fuzz target: ICC profiles baked into 3D LUTs from a stream, into an sRGB working space; the
// input's size picks the Capture One encoding, so both input-class paths are reached.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include <lcms2.h>

#include "lut/Lib3DLUTIcc.h"
#include "core/LogGamma.h"
#include "lut/Lib3DLUT.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace chromlet;
  fuzz::SilenceMessages();
  static const cmsHPROFILE working = cmsCreate_sRGBProfile();
  std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
  T3DLut lut;
  if (ICCTo3DLUTFromStream(stream, u"fuzz.icc", lut, working, true, gkSRGB, (size & 1) != 0) &&
      (lut.NumLevels != 81 || !lut.PlaneR))
    __builtin_trap();
  return 0;
}
