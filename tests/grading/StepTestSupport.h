// Helpers of the processing-step tests: identity LUTs of any size and node access by indices.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "lut/Lib3DLUT.h"

namespace chromlet::testing {

inline void MakeIdentityLut(T3DLut& lut, int n) {
  lut.FreeArrays();
  ASSERT_TRUE(lut.SetSize(n));
  lut.SetDefault();
}

inline std::array<float, 3> NodeAt(const T3DLut& lut, int64_t i) {
  return {lut.PlaneR[i], lut.PlaneG[i], lut.PlaneB[i]};
}

inline void SetNode(T3DLut& lut, int64_t i, float r, float g, float b) {
  lut.PlaneR[i] = r;
  lut.PlaneG[i] = g;
  lut.PlaneB[i] = b;
}

// Largest absolute difference of the R, G, B planes.
inline float MaxPlaneDifference(const T3DLut& a, const T3DLut& b) {
  float worst = 0;
  for (int64_t i = 0; i < a.NumPoints; ++i) {
    worst = std::fmax(worst, std::fabs(a.PlaneR[i] - b.PlaneR[i]));
    worst = std::fmax(worst, std::fabs(a.PlaneG[i] - b.PlaneG[i]));
    worst = std::fmax(worst, std::fabs(a.PlaneB[i] - b.PlaneB[i]));
  }
  return worst;
}

}  // namespace chromlet::testing
