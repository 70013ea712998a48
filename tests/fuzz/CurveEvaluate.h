// Evaluates a curve read from hostile input the ways the steps do: Akima, cyclic, natural.
#pragma once

#include "grading/models/EnvGraphDots.h"

namespace chromlet::fuzz {

inline void EvaluateCurve(TEnvelopeDots& curve) {
  volatile float sink = 0;
  for (int pass = 0; pass < 3; ++pass) {
    if (pass == 1) curve.SetCyclic(true);
    if (pass == 2) {
      curve.NaturalSpline = true;
      curve.Calculated = false;
    }
    for (int x = -512; x <= 16384 + 512; x += 257) sink = sink + curve.GetValueS(float(x));
  }
}

}  // namespace chromlet::fuzz
