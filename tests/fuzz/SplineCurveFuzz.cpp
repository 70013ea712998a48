// RawTherapee .rtc curve text into a curve, then evaluation.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "grading/models/LibCurves_internal.h"
#include "tests/fuzz/CurveEvaluate.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  chromlet::fuzz::SilenceMessages();
  chromlet::TEnvelopeDots curve;
  // The view borrows the input bytes with no terminating zero, so only its length marks the end of
  // the text.
  chromlet::curvefiles::ParseSplineCurveText(std::string_view(reinterpret_cast<const char*>(data), size), curve);
  // Runs even when the text held no usable curve, so evaluation must cope with whatever dots
  // parsing left.
  chromlet::fuzz::EvaluateCurve(curve);
  return 0;
}
