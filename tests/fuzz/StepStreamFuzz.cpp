// Feeds the input to the binary readers of the two steps that carry a LUT after their section
// record: the external LUT step and the mask step (its "3D Mask" selection). A LUT read from the
// input is the 2-level identity or carried its 12 bytes a node in it: sizes a record declares
// without values must not become an identity of that size.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "grading/LUTProcessing_ExtLUT.h"
#include "grading/LUTProcessing_Masks.h"
#include "lut/Lib3DLUT.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

void CheckNodesCameWithValues(const chromlet::T3DLut& lut, size_t size) {
  if (lut.PlaneR != nullptr && lut.NodeCount() > 8 && lut.NodeCount() * 12 > int64_t(size)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  chromlet::fuzz::SilenceMessages();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    chromlet::TExternalLUT step(nullptr, nullptr);
    std::istringstream in(bytes);
    if (step.LoadFromStream(in)) {
      CheckNodesCameWithValues(step.ExternalLUT, size);
      std::ostringstream out;
      step.SaveToStream(out);
    }
  }
  {
    chromlet::TMaskAdjustments step(nullptr, nullptr);
    std::istringstream in(bytes);
    if (step.LoadFromStream(in)) {
      CheckNodesCameWithValues(step.Mask3D, size);
      std::ostringstream out;
      step.SaveToStream(out);
    }
  }
  return 0;
}
