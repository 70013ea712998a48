// JSON tone-response lists into three curves (no sample file), then evaluation.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "grading/models/LibCurves_internal.h"
#include "tests/fuzz/CurveEvaluate.h"
#include "tests/fuzz/FuzzSupport.h"

// Parses the bytes as JSON curve text and evaluates all three curves whatever the parser reports.
// The result isn't looked at, so refused input too must leave curves that can be evaluated.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  chromlet::fuzz::SilenceMessages();
  chromlet::TEnvelopeDots r, g, b;
  chromlet::curvefiles::ParseJSONCurvesText(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.json",
                                            r, g, b, "");
  for (auto* curve : {&r, &g, &b}) chromlet::fuzz::EvaluateCurve(*curve);
  return 0;
}
