// Fixtures shared by the LUT tests.
#pragma once

#include <gtest/gtest.h>

#include "lut/Lib3DLUT.h"

namespace chromlet::testing {

// An identity LUT of n levels an axis, whatever lut held before.
inline void MakeIdentity(T3DLut& lut, int n) {
  lut.FreeArrays();
  ASSERT_TRUE(lut.SetSize(n));
  lut.SetDefault();
}

}  // namespace chromlet::testing
