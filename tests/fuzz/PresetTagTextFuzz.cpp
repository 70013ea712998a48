// Feeds the input as a tag-text file to a whole preset (LoadPresetXMLFromFile on the tree the
// program builds), writes what was read back out and bakes the graph it wired at two levels in
// the effect-chain engine, as the main window would next.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "core/UnicodeText.h"
#include "grading/ChromletPresets.h"
#include "grading/Controller.h"
#include "lut/Lib3DLUT.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/support/PresetBake.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace chromlet;
  fuzz::SilenceMessages();
  const std::string path = fuzz::WriteInputFile(data, size, ".xml");
  if (path.empty()) return 0;
  TControllersArray array;
  TChromletPreset preset(&array);
  preset.LoadPresetXMLFromFile(UTF8ToWide(path));
  std::ostringstream out;
  preset.SaveV2PresetToStream(out);
  const std::string again = preset.GetXML();
  {
    testing::EngineSwitch engine(true);
    TChromletPresetCalculator calc;
    calc.Preset = &preset;
    T3DLut result;
    testing::BakePreset(calc, result, 2);
  }
  TControllersArray otherArray;
  TChromletPreset other(&otherArray);
  other.SetFromXML(again);
  return 0;
}
