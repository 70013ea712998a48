// Feeds the input to the effect chain's "Chai" reader and its tag-text reader, then saves and
// evaluates what was read, over a chain that already holds steps.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "grading/LUTProcessing_EffectChain.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

void Fill(chromlet::TLUTEffectChain& chain) {
  chain.InsertEffect(0, 0);
  chain.InsertEffect(11, 999);
  chain.InsertEffect(7, 999);
}

void Exercise(chromlet::TLUTEffectChain& chain) {
  std::ostringstream out;
  chain.SaveToStream(out);
  chain.SetLUTSize(2);
  chromlet::T3DLut result;
  chain.Process(&result, {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  chromlet::fuzz::SilenceMessages();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    chromlet::TLUTEffectChain chain(nullptr);
    Fill(chain);
    std::istringstream in(bytes);
    chain.LoadFromStream(in);
    Exercise(chain);
  }
  {
    chromlet::TLUTEffectChain chain(nullptr);
    Fill(chain);
    chain.SetFromXML(bytes);
    Exercise(chain);
  }
  return 0;
}
