// Feeds the input to the binary and tag-text readers of the compound parameters: each kind on
// its own, and a section holding all five.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "grading/ControlledParameter.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

// Builds one section with five parameters of different kinds and runs the same bytes through each
// parameter alone, then through the section's own readers. Nothing is reset in between, so each
// reader starts from the state the earlier ones left.
struct TStep {
  chromlet::TSectionPreset section{nullptr, nullptr, "RGBCurves", ""};
  chromlet::TControlledParameter* kinds[5];
  TStep() {
    using namespace chromlet;
    auto* list = section.ParameterList.get();
    kinds[0] = new TControlledParameterSwitchesArray(&section, list, "TabSwitches", 7, false);
    kinds[1] = new TControlledParameterIntegerArray(&section, list, "Ranges", 3, 2);
    kinds[2] = new TControlledParameterGrid(&section, list, "RB", 7, 7, -1000, 1000, -1000, 1000);
    kinds[3] = new TControlledParameterColorWheel(&section, list, "Gain");
    kinds[4] = new TControlledParameterCurve(&section, list, "Master", 0);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  chromlet::fuzz::SilenceMessages();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  TStep step;
  for (chromlet::TControlledParameter* p : step.kinds) {
    // A new stream per kind starts again at byte 0, so what one reader consumes does not shift the
    // next.
    std::istringstream in(bytes);
    p->LoadFromStream(in);
    p->SetFromXML(bytes);
    std::ostringstream out;
    p->SaveToStream(out);
    (void)p->GetXML();
  }
  // The section needs its own stream too, and loads over parameters the loop has already changed.
  std::istringstream in(bytes);
  step.section.LoadFromStream(in);
  step.section.SetFromXML(bytes);
  return 0;
}
