// A/B grids fitted to a LUT: the identity keeps every dot, a brightening LUT gives positive
// values, out-of-gamut dots take the middle of the band, zero weights move nothing.
#include "grading/FitGridsToLut.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "colour/RGBLabXYZ.h"
#include "grading/models/DisplacementGridDots.h"
#include "tests/grading/StepTestSupport.h"

namespace chromlet {
namespace {

T2DEnvelopeDots Grid(int32_t cols, int32_t rows, int32_t bound) {
  T2DEnvelopeDots g;
  // Bounds symmetric around 0 put the middle dot of an odd-sized grid at the origin, which the
  // tests use as the neutral point.
  g.SetBounds(-bound, -bound, bound, bound);
  g.SetNumberOfDotsRow(rows);
  g.SetNumberOfDotsCol(cols);
  g.InitializeRectangular(true);
  return g;
}

void WeightedIdentity(T3DLut& lut, int n) {
  testing::MakeIdentityLut(lut, n);
  // The identity helper leaves the weights at 0, and nodes of weight 0 have no say in the fit, so
  // a LUT that is meant to count needs this step.
  lut.ResetWeights();
}

TEST(FitGridsToLut, IdentityKeepsEveryDotAndPinsIt) {
  // The colour model is selected outside the LUT and the grid, so each test selects it before
  // fitting and doesn't depend on which test ran earlier.
  SelectColorModel(6);
  for (int n : {3, 9, 33}) {
    SCOPED_TRACE(n);
    T3DLut lut;
    WeightedIdentity(lut, n);
    T2DEnvelopeDots grid = Grid(5, 5, 300);
    FitGridsToLut(lut, &grid, nullptr, 1, 0.5f, 0.0f);
    for (int32_t c = 0; c < grid.Cols; ++c)
      for (int32_t r = 0; r < grid.Rows; ++r) {
        const TDotPoint d = grid.Dots[size_t(c)][size_t(r)];
        const TDotPoint s = grid.StartDots[size_t(c)][size_t(r)];
        // Positions pass through colour conversions and are rounded to integers, hence the
        // tolerance of 2; the neutral centre has to come back exactly.
        EXPECT_LE(std::abs(d.X - s.X), 2) << c << "," << r;
        EXPECT_LE(std::abs(d.Y - s.Y), 2) << c << "," << r;
        EXPECT_EQ(d.Value, 0) << c << "," << r;
        EXPECT_EQ(d.Pinned, 1);
      }
    const TDotPoint centre = grid.Dots[2][2];
    EXPECT_EQ(centre.X, 0);
    EXPECT_EQ(centre.Y, 0);
  }
}

TEST(FitGridsToLut, TwoGridsAndTheLightnessShift) {
  SelectColorModel(6);
  T3DLut lut;
  WeightedIdentity(lut, 9);
  for (int i = 0; i < lut.NumPoints; ++i) {
    // Black rises from 0 to 0.2, the middle from 0.5 to 0.6, and white stays at 1, so the lift
    // shrinks towards the bright end.
    lut.PlaneR[i] = 0.2f + 0.8f * lut.PlaneR[i];
    lut.PlaneG[i] = 0.2f + 0.8f * lut.PlaneG[i];
    lut.PlaneB[i] = 0.2f + 0.8f * lut.PlaneB[i];
  }
  T2DEnvelopeDots bright = Grid(3, 3, 200), dark = Grid(3, 3, 200);
  FitGridsToLut(lut, &bright, &dark, 2, 0.5f, 0.0f);
  const TDotPoint b = bright.Dots[1][1], d = dark.Dots[1][1];
  EXPECT_EQ(b.Pinned, 1);
  EXPECT_EQ(d.Pinned, 1);
  // Lifting the blacks raises the dark band more than the bright one.
  EXPECT_GT(d.Value, 0);
  EXPECT_GT(d.Value, b.Value);

  T2DEnvelopeDots untouched = Grid(3, 3, 200);
  // With a grid count of 1 the second grid must not be touched even though it is passed; with a
  // count of 0 neither may be.
  FitGridsToLut(lut, &bright, &untouched, 1, 0.5f, 0.0f);
  EXPECT_EQ(untouched.Dots[1][1].Pinned, 0);
  FitGridsToLut(lut, &untouched, &untouched, 0, 0.5f, 0.0f);
  EXPECT_EQ(untouched.Dots[1][1].Pinned, 0);
}

TEST(FitGridsToLut, OutOfGamutDotsTakeTheMiddleOfTheBand) {
  SelectColorModel(6);
  T3DLut lut;
  WeightedIdentity(lut, 5);
  T2DEnvelopeDots grid = Grid(2, 2, 20000);  // plane positions of 2000 units: no colour
  FitGridsToLut(lut, &grid, nullptr, 1, 0.5f, 0.0f);
  for (int32_t c = 0; c < 2; ++c)
    for (int32_t r = 0; r < 2; ++r) {
      const TDotPoint d = grid.Dots[size_t(c)][size_t(r)];
      // With two columns and two rows every dot starts on a bound, at a distance of exactly 20000,
      // so strictly less proves that it was moved inwards.
      EXPECT_LT(std::abs(d.X), 20000);
      EXPECT_LT(std::abs(d.Y), 20000);
      EXPECT_EQ(d.Pinned, 1);
    }
}

TEST(FitGridsToLut, ZeroWeightsMoveNothing) {
  SelectColorModel(6);
  T3DLut lut;
  testing::MakeIdentityLut(lut, 5);  // weight plane all 0
  // Makes the LUT differ from the identity; if the zero weights were ignored, the dots would move.
  for (int i = 0; i < lut.NumPoints; ++i) lut.PlaneR[i] = 0.5f;
  T2DEnvelopeDots grid = Grid(3, 3, 300);
  FitGridsToLut(lut, &grid, nullptr, 1, 0.5f, 0.0f);
  for (int32_t c = 0; c < 3; ++c)
    for (int32_t r = 0; r < 3; ++r) {
      const TDotPoint d = grid.Dots[size_t(c)][size_t(r)];
      const TDotPoint s = grid.StartDots[size_t(c)][size_t(r)];
      EXPECT_EQ(d.X, s.X);
      EXPECT_EQ(d.Value, 0);
      // The dots are pinned even though nothing contributed to them, so the pin alone doesn't show
      // that a shift was found.
      EXPECT_EQ(d.Pinned, 1);
    }
}

}  // namespace
}  // namespace chromlet
