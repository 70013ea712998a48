#include <malloc.h>

#include <gtest/gtest.h>

#include "lut/Lib1DLUT.h"
#include "lut/Lib3DLUT.h"

namespace chromlet {
namespace {

size_t BytesInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;  // heap chunks and mapped ones
}

// A LUT given a new size many times keeps only the planes of the last one.
TEST(LutResize, ANewSizeGivesTheOldPlanesBack) {
  T3DLut lut;
  ASSERT_TRUE(lut.SetSize(33));
  lut.SetDefault();
  const size_t before = BytesInUse();
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(lut.SetSize(i % 2 == 0 ? 17 : 33));
  }
  lut.SetDefault();
  // 50 leaked 33-level planes would be about 14 MB; the allocator's slack is far below 1 MB.
  EXPECT_LT(BytesInUse(), before + (1u << 20));
  EXPECT_EQ(lut.NumPoints, 33 * 33 * 33);
  EXPECT_FLOAT_EQ(lut.PlaneR[lut.NumPoints - 1], 1.0f);
}

TEST(LutResize, OneDimensionalLutToo) {
  T1DLut lut;
  ASSERT_TRUE(lut.SetSize(65536));
  const size_t before = BytesInUse();
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(lut.SetSize(65536));
  EXPECT_LT(BytesInUse(), before + (1u << 20));
}

}  // namespace
}  // namespace chromlet
