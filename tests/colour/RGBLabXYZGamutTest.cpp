#include "colour/RGBLabXYZGamut.h"

#include "colour/RGBLabXYZ.h"

#include <gtest/gtest.h>

#include <algorithm>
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
TEST(GamutLimitTable, HSPFamilyIsUnlimitedBelowMidLightness) {
  for (TGamutTable t : {gtHSP, gtHSP3, gtHSPItten}) {
    for (int r = 0; r <= 165; r += 5)
      for (int c = 0; c < 512; c += 7) ASSERT_EQ(Entry(t, r, c), 300) << int(t) << " " << r;
    float least = 300;  // blue is the first to leave the cube
    for (int c = 0; c < 512; ++c) least = std::min(least, Entry(t, 170, c));
    EXPECT_LT(least, 300);
  }
}

TEST(GamutLimitTable, EveryTableIsFilledWithinItsRange) {
  const float high[] = {110, 117, 108, 110, 134.5f, 300, 300, 300};
  for (int t = 0; t < kGamutTableCount; ++t) {
    const float* d = GamutLimitTable(static_cast<TGamutTable>(t));
    float lo = 1e9f, hi = 0;
    for (int i = 0; i < kGamutRows * kGamutColumns; ++i) {
      lo = std::min(lo, d[i]);
      hi = std::max(hi, d[i]);
    }
    EXPECT_GE(lo, 0.05f) << t;
    EXPECT_LE(hi, high[t]) << t;
    for (int r = 0; r < kGamutRows; r += 51) EXPECT_EQ(d[r * kGamutColumns + 512], d[r * kGamutColumns]);
  }
}

TEST(GamutLimitLookup, TakesTheLargestNeighbourAndClampsRowsAndColumns) {
  const float* t = GamutLimitTable(gtLab);
  auto at = [t](int r, int c) { return t[r * kGamutColumns + c]; };
  // L 50 is row 255; hue 0 is column 0, which takes no left neighbour.
  const float want = std::max({at(255, 0), at(255, 1), at(256, 0), at(256, 1), at(254, 0), at(254, 1)});
  EXPECT_EQ(GamutLimitLookup(50, 0, gtLab), want);
  // Below 0: row 0 without a row above; 100 and more: row 510 with 511.
  EXPECT_EQ(GamutLimitLookup(-5, 0.25f, gtLab),
            std::max({at(0, 128), at(0, 129), at(1, 128), at(1, 129), at(0, 127)}));
  EXPECT_EQ(GamutLimitLookup(140, 0.25f, gtLab),
            std::max({at(510, 128), at(510, 129), at(511, 128), at(511, 129), at(509, 128),
                      at(509, 129), at(510, 127)}));
  // Column 511 wraps to column 0 on its right; a negative hue is a turn short.
  EXPECT_EQ(GamutLimitLookup(50, 511.5f / 512, gtLab),
            std::max({at(255, 511), at(255, 0), at(256, 511), at(256, 0), at(254, 511), at(254, 0),
                      at(255, 510)}));
  EXPECT_EQ(GamutLimitLookup(50, -0.5f / 512, gtLab), GamutLimitLookup(50, 511.5f / 512, gtLab));
}

TEST(GamutLimitXY, ShortensOnlyBeyondTheLimitAndKeepsTheHue) {
  float x = 0, y = 0;
  GamutLimitXY(50, x, y, gtLab);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  x = 3;
  y = -2;
  GamutLimitXY(50, x, y, gtLab);
  EXPECT_EQ(x, 3);
  EXPECT_EQ(y, -2);

  // X = 0, Y > 0 is hue 0; X > 0, Y = 0 a quarter turn; X = 0, Y < 0 half a turn.
  struct Dir { float x, y, hue; } dirs[] = {{0, 500, 0}, {500, 0, 0.25f}, {0, -500, 0.5f}};
  for (const auto& d : dirs) {
    float px = d.x, py = d.y;
    GamutLimitXY(50, px, py, gtLab);
    EXPECT_NEAR(std::sqrt(px * px + py * py), GamutLimitLookup(50, d.hue, gtLab), 1e-3);
    EXPECT_NEAR(std::atan2(px, py), std::atan2(d.x, d.y), 1e-6);
  }

  float hue = 0.25f, chroma = 500;
  GamutLimitPolar(hue, chroma, 50, gtHSP3);
  EXPECT_EQ(chroma, GamutLimitLookup(50, 0.25f, gtHSP3));
  EXPECT_EQ(hue, 0.25f);
}
// The Lab table is sampled at its rows and columns; the gamut's chroma peaks between them on
// the cube's edges (yellow sharpest: it came back as (1, 1, 0.70)). A colour inside the cube,
// on its faces, edges and corners too, comes back from Lab as it went in.
TEST(GamutLimitTable, LabLeavesColoursInsideTheCube) {
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f;
  };
  float worst = 0;
  float worstColour[3] = {0, 0, 0};
  for (int k = 0; k < 300000; ++k) {
    float c[3] = {next(), next(), next()};
    if (k % 2 == 1) c[k % 3] = (k / 3) % 2 == 1 ? 1.0f : 0.0f;  // on a face
    if (k % 5 == 0) c[(k + 1) % 3] = 1.0f;                      // on an edge
    if (k < 8) c[0] = float(k & 1), c[1] = float((k >> 1) & 1), c[2] = float((k >> 2) & 1);
    float L, a, b, back[3];
    RGBtoLABSingle(c[0], c[1], c[2], L, a, b);
    LABtoRGBSingle(L, a, b, back[0], back[1], back[2]);
    const float e = std::max({std::fabs(back[0] - c[0]), std::fabs(back[1] - c[1]), std::fabs(back[2] - c[2])});
    if (e > worst) {
      worst = e;
      std::copy(c, c + 3, worstColour);
    }
  }
  EXPECT_LE(worst, 1e-3f) << worstColour[0] << " " << worstColour[1] << " " << worstColour[2];
}

}  // namespace
}  // namespace chromlet
