// Helpers of the processing-step tests: identity LUTs of any size and node access by indices.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <initializer_list>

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

// A 2-level LUT in a grid model's coordinates: the listed nodes in index order, Custom space.
inline void ModelNodes(T3DLut& lut, std::initializer_list<std::array<float, 3>> nodes) {
  MakeIdentityLut(lut, 2);
  int64_t i = 0;
  for (const auto& n : nodes) SetNode(lut, i++, n[0], n[1], n[2]);
  lut.ColorSpace = lcsCustom;
}

}  // namespace chromlet::testing
