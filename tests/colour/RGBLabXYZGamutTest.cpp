#include "colour/RGBLabXYZGamut.h"

#include <gtest/gtest.h>

#include <cmath>

namespace chromlet {
namespace {

float Entry(TGamutTable t, int row, int col) {
  return GamutLimitTable(t)[static_cast<std::size_t>(row) * kGamutColumns + col];
}

// Rows of the program's own tables (every eighth of a turn). Computed tables lie at or a little
// above the exact limit; the program's lie a few per cent above it (near white, up to 1.8).
struct TellingRow {
  TGamutTable table;
  int row;
  float values[8];
};

TEST(GamutLimitTable, AgreesWithTellingRows) {
  const TellingRow rows[] = {
      {gtLab, 128, {34.25f, 52.45f, 49.25f, 82.9f, 30.3f, 18.75f, 21.9f, 47.25f}},
      {gtLab, 255, {56.05f, 88.95f, 79.0f, 113.78f, 48.59f, 30.05f, 35.1f, 76.19f}},
      {gtLab, 383, {77.3f, 45.94f, 41.55f, 55.54f, 38.95f, 41.45f, 48.4f, 105.09f}},
      {gtHSP, 383, {300, 66.25f, 70.95f, 63.4f, 69.7f, 300, 300, 300}},
      {gtHSP, 510, {3.3f, 1.05f, 1.15f, 1.05f, 1.15f, 3.85f, 3.05f, 4.6f}},
  };
  for (const auto& r : rows) {
    for (int k = 0; k < 8; ++k) {
      SCOPED_TRACE(testing::Message() << "table " << int(r.table) << " row " << r.row << " col "
                                      << k * 64);
      const float got = Entry(r.table, r.row, k * 64);
      const float want = r.values[k];
      if (want == 300) {
        EXPECT_EQ(got, 300);
      } else {
        EXPECT_LE(got, want + 0.051f);
        EXPECT_GE(got, want - std::max(1.8f, want * 0.035f));
      }
    }
  }
}
// The exact limits the tables must not fall below, rounded up to 0.05.
TEST(GamutLimitTable, LiesAtTheExactLimit) {
  EXPECT_NEAR(Entry(gtLab, 100, 0), 27.85f, 0.051f);   // exact 27.84
  EXPECT_NEAR(Entry(gtHSP, 400, 64), 58.8f, 0.051f);   // 100 x 0.588
}
}  // namespace
}  // namespace chromlet
