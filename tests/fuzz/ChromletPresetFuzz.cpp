// Feeds the input to the version-1 preset reader, with and without the keep-mask flag, and to
// the version-2 reader, and writes what was read back out.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "grading/ChromletPresets.h"
#include "grading/Controller.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  chromlet::fuzz::SilenceMessages();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  chromlet::TControllersArray array;
  chromlet::TChromletPreset preset(&array);
  for (const bool keepMask : {false, true}) {
    std::istringstream in(bytes);
    int32_t version = 0;
    preset.LoadPresetFromStream(in, u"fuzz.chp", keepMask, version);
  }
  std::ostringstream out;
  preset.SavePresetToStream(out, true);
  std::istringstream v2(bytes);
  int32_t version = 0;
  preset.LoadV2PresetFromStream(v2, u"fuzz.chp", false, version);
  preset.SaveV2PresetToStream(out);
  return 0;
}
