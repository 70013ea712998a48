// Feeds the input to the version-1 preset reader, with and without the keep-mask flag, and
// writes what was read back out.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "grading/ChromletPresets.h"
#include "grading/Controller.h"
#include "tests/fuzz/FuzzQuiet.h"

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
  return 0;
}
