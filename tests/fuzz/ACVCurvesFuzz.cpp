// Photoshop .acv bytes into four curves, then evaluation.
#include <cstddef>
#include <cstdint>

#include "grading/models/LibCurves_internal.h"
#include "tests/fuzz/CurveEvaluate.h"
#include "tests/fuzz/FuzzSupport.h"

// Evaluates all four curves without checking any result of the read, so curves that a cut or
// malformed input leaves empty or partly filled must withstand evaluation too.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  chromlet::fuzz::SilenceMessages();
  chromlet::TEnvelopeDots curves[4];
  chromlet::curvefiles::ReadACVBytes(data, size, "fuzz.acv", &curves[0], &curves[1], &curves[2], &curves[3]);
  for (auto& curve : curves) chromlet::fuzz::EvaluateCurve(curve);
  return 0;
}
