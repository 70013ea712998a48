// The "EnvG" curve block, then evaluation of what was read.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "grading/models/EnvGraphDots.h"
#include "tests/fuzz/CurveEvaluate.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  chromlet::fuzz::SilenceMessages();
  chromlet::TEnvelopeDots curve;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  if (curve.LoadFromStream(in)) chromlet::fuzz::EvaluateCurve(curve);
  return 0;
}
