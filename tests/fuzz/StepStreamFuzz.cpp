// Feeds the input to the binary readers of the two steps that carry a LUT after their section
// record: the external LUT step and the mask step (its "3D Mask" selection).
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "grading/LUTProcessing_ExtLUT.h"
#include "grading/LUTProcessing_Masks.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  chromlet::fuzz::SilenceMessages();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    chromlet::TExternalLUT step(nullptr, nullptr);
    std::istringstream in(bytes);
    if (step.LoadFromStream(in)) {
      std::ostringstream out;
      step.SaveToStream(out);
    }
  }
  {
    chromlet::TMaskAdjustments step(nullptr, nullptr);
    std::istringstream in(bytes);
    if (step.LoadFromStream(in)) {
      std::ostringstream out;
      step.SaveToStream(out);
    }
  }
  return 0;
}
