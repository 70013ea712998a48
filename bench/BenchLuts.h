// LUTs of the benchmarks: a smooth grade every channel of which depends on more than one input,
// with an optional ripple on green so that no two neighbouring nodes move alike.
#pragma once

#include <cmath>

#include "lut/Lib3DLUT.h"

namespace chromlet::bench {

inline void MakeGradedLut(T3DLut& lut, int n, float ripple = 0.0f) {
  lut.FreeArrays();
  lut.SetSize(n);
  lut.SetDefault();
  for (int i = 0; i < lut.NumPoints; ++i) {
    const float r = lut.PlaneR[i], g = lut.PlaneG[i], b = lut.PlaneB[i];
    lut.PlaneR[i] = std::pow(r, 0.8f) * 0.95f + 0.03f * b;
    lut.PlaneG[i] = g * 0.9f + 0.05f * r + ripple * std::sin(float(i));
    lut.PlaneB[i] = std::pow(b, 1.2f);
  }
}

}  // namespace chromlet::bench
