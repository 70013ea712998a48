// Capture One .copreset text into five curves, then evaluation.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "grading/models/LibCurves_internal.h"
#include "tests/fuzz/CurveEvaluate.h"
#include "tests/fuzz/FuzzSupport.h"

// Parses the bytes in place through a view bounded by size, with no terminating zero after them,
// then evaluates all five curves in whatever state the parser left them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  chromlet::fuzz::SilenceMessages();
  chromlet::TEnvelopeDots m, r, g, b, y;
  chromlet::curvefiles::ParseCaptureOneText(std::string_view(reinterpret_cast<const char*>(data), size), m, r, g, b,
                                            &y);
  for (auto* curve : {&m, &r, &g, &b, &y}) chromlet::fuzz::EvaluateCurve(*curve);
  return 0;
}
