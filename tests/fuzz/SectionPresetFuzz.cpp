// Feeds the input to a section tree's "^Sec" reader and to its tag-text reader.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "grading/ControlledParameter.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

// Floats, an integer, a sub-section and two sections of one name, as a preset holds them.
struct TTree {
  chromlet::TSectionPreset top{nullptr, nullptr, "ChromletPreset", ""};
  TTree() {
    using namespace chromlet;
    auto* list = top.ParameterList.get();
    new TControlledParameterSingle(&top, list, "HueTwist", 0.0f);
    new TControlledParameterInteger(&top, list, "ColorModel", 10);
    auto* chain = new TSectionPreset(&top, list, "LUTEffectChain", "");
    for (int i = 0; i < 2; ++i) {
      auto* step = new TSectionPreset(chain, chain->ParameterList.get(), "Volume", "Volume");
      new TControlledParameterSingle(step, step->ParameterList.get(), "Gamma", 0.5f);
      new TControlledParameterInteger(step, step->ParameterList.get(), "Enabled", 0);
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  chromlet::fuzz::SilenceMessages();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    TTree tree;
    std::istringstream in(bytes);
    tree.top.LoadFromStream(in);
    std::ostringstream out;
    tree.top.SaveToStream(out);
  }
  {
    TTree tree;
    tree.top.SetFromXML(bytes);
  }
  return 0;
}
