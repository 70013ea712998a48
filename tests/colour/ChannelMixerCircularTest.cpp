/*
 * Checks the 3x3 colour-matrix routines by building a matrix from nine numbers, running a routine
 * on it, and comparing either the entries of M or the colours the matrix produces. M is row-major:
 * the row picks the output channel and the column the input channel, both in R, G, B order. The
 * edits overwrite the matrix passed to them, so tests keep a copy of the start values where they
 * compare before with after. Refusals are tested by filling the outputs with known values first
 * and expecting those values back.
 */
#include "colour/ChannelMixerCircular.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The copy runs for as long as the list does, so a caller must pass no more than the nine values M
// holds. Offsets are not set here; a test that needs one assigns it afterwards.
TColorMatrix Make(std::initializer_list<double> v) {
  TColorMatrix m;
  std::copy(v.begin(), v.end(), m.M);
  return m;
}

// The pixel's fields start with blue, so the arguments go in reversed and callers can write
// colours in R, G, B order.
TBGRAPixel128 Rgb(float r, float g, float b) { return TBGRAPixel128{b, g, r, 1}; }

// MatrixApplyRGB overwrites the three floats it is given, so the input is copied out of the pixel
// first. Alpha takes no part in the comparison.
void ExpectApplies(const TColorMatrix& m, TBGRAPixel128 in, TBGRAPixel128 want, double tol) {
  float r = in.R, g = in.G, b = in.B;
  MatrixApplyRGB(m, r, g, b);
  EXPECT_NEAR(r, want.R, tol);
  EXPECT_NEAR(g, want.G, tol);
  EXPECT_NEAR(b, want.B, tol);
}

TEST(ColorMatrix, InverseRefusesNearSingularAndCopiesSourceWhole) {
  TColorMatrix src = Make({5e-7, 0, 0, 0, 1, 0, 0, 0, 1});  // determinant 5e-7
  src.Offsets[1] = 0.25f;
  // The target starts as a doubling matrix so that a copied source can be told from a target left
  // alone.
  TColorMatrix dst = Make({2, 0, 0, 0, 2, 0, 0, 0, 2});
  MatrixInverse(src, dst);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(dst.M[i], src.M[i]);
  EXPECT_EQ(dst.Offsets[1], 0.25f);

  TColorMatrix inPlace = src;
  MatrixInverseInPlace(inPlace);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(inPlace.M[i], src.M[i]);

  // The determinant is 2 * (1 - 0) - 1 * (0 - 3) = 5, well away from the refusal above, so a real
  // inverse is expected and the product must be the identity.
  const TColorMatrix a = Make({2, 1, 0, 0, 1, 3, 1, 0, 1});
  TColorMatrix inv;
  MatrixInverse(a, inv);
  TColorMatrix product = a;
  MatrixMultiply(product, inv);  // inv x a
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(product.M[r * 3 + c], r == c ? 1 : 0, 1e-12);
}

TEST(ColorMatrix, MultiplyAppliesTheSecondAfterTheFirst) {
  TColorMatrix m = Make({0, 1, 0, 0, 0, 1, 1, 0, 0});  // R' = G, G' = B, B' = R
  const TColorMatrix n = Make({2, 0, 0, 0, 1, 0, 0, 0, 1});  // doubles R
  MatrixMultiply(m, n);
  // The permutation alone gives (0.2, 0.3, 0.1), then doubling R gives (0.4, 0.3, 0.1). In the
  // opposite order the result would be (0.2, 0.3, 0.2), so the colour proves which matrix acts
  // first.
  ExpectApplies(m, Rgb(0.1f, 0.2f, 0.3f), Rgb(0.4f, 0.3f, 0.1f), 1e-6);
}

TEST(ColorMatrix, CreateRGBtoXYZFromSRGBPrimaries) {
  TColorMatrix m;
  CreateRGBtoXYZ(m, 0.64f, 0.33f, 0.30f, 0.60f, 0.15f, 0.06f, 0.9505f, 1.0f, 1.089f);
  // Row 1 yields Y, and its sum is the Y of RGB white, which must equal the white point's 1.0.
  EXPECT_NEAR(m.M[3] + m.M[4] + m.M[5], 1.0, 1e-5);
  // The published sRGB to XYZ (D65) matrix.
  const double want[9] = {0.4124, 0.3576, 0.1805, 0.2126, 0.7152, 0.0722, 0.0193, 0.1192, 0.9505};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(m.M[i], want[i], 2e-3) << i;

  // A green primary with y = 0 cannot be scaled to a luminance. The matrix still holds the sRGB
  // result from above, so finding the identity shows that it was overwritten and not left alone.
  CreateRGBtoXYZ(m, 0.64f, 0.33f, 0.30f, 0.0f, 0.15f, 0.06f, 0.9505f, 1.0f, 1.089f);
  EXPECT_TRUE(MatrixIsIdentity(m));
}

TEST(ColorMatrix, HueRotationTurnsAboutGrey) {
  TColorMatrix m;
  // A turn of 120 degrees about the grey axis moves red exactly onto green, and equal channels lie
  // on that axis and stay put.
  MatrixRotateHue(m, 2 * kPi / 3);
  ExpectApplies(m, Rgb(1, 0, 0), Rgb(0, 1, 0), 1e-6);
  ExpectApplies(m, Rgb(0.4f, 0.4f, 0.4f), Rgb(0.4f, 0.4f, 0.4f), 1e-6);

  // Output and input rotation differ once the matrix is not itself a rotation.
  TColorMatrix a = Make({1, 0, 0, 0, 0, 0, 0, 0, 0}), b = a;
  // The start matrix passes red alone. Rotating its output spreads red into the G row, where M[3]
  // becomes (1 - cos 90) / 3 + sin 90 / sqrt(3), about 0.911. Rotating the input mixes columns
  // within a row, so the empty G row stays 0.
  MatrixRotateHue(a, kPi / 2);
  MatrixRotateHueInput(b, kPi / 2);
  EXPECT_NE(a.M[3], b.M[3]);
  EXPECT_EQ(b.M[3], 0);
}

TEST(ColorMatrix, SaturationAndRowEdits) {
  // Each row sums to 1, which the check at saturation 0 relies on: desaturating the input turns a
  // row into its sum times the Rec. 709 weights. Desaturating the output would give 0.2126 * 1.2 +
  // 0.7152 * 0.05 - 0.0722 * 0.2, about 0.276, as the first entry.
  TColorMatrix m = Make({1.2, -0.1, -0.1, 0.05, 0.9, 0.05, -0.2, 0.1, 1.1});
  const TColorMatrix keep = m;
  MatrixSaturationRec709(m, 1);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(m.M[i], keep.M[i], 1e-12);
  MatrixSaturationRec709(m, 0);
  for (int r = 0; r < 3; ++r) {
    EXPECT_NEAR(m.M[r * 3], 0.2126, 1e-12);
    EXPECT_NEAR(m.M[r * 3 + 1], 0.7152, 1e-12);
    EXPECT_NEAR(m.M[r * 3 + 2], 0.0722, 1e-12);
  }

  // Row 0 sums to 0 and cannot be divided by its sum, so it becomes (1, 0, 0). Row 1 sums to 2 and
  // is halved; row 2 sums to 4, which turns its last entry 2 into 0.5.
  TColorMatrix z = Make({0, 0, 0, 0.5, 1, 0.5, 1, 1, 2});
  MatrixNormalizeRows(z);
  EXPECT_NEAR(z.M[0], 1, 1e-6);
  EXPECT_EQ(z.M[1], 0);
  EXPECT_EQ(z.M[2], 0);
  EXPECT_NEAR(z.M[3] + z.M[4] + z.M[5], 1, 1e-6);
  EXPECT_NEAR(z.M[8], 0.5, 1e-6);

  // The column sums start at 1.05, 0.9 and 1.25, so all three columns have to change to reach 1.
  TColorMatrix u = Make({1.2, -0.1, 0.1, 0.05, 0.9, 0.05, -0.2, 0.1, 1.1});
  MatrixRowsToUnitColumns(u);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(u.M[c] + u.M[3 + c] + u.M[6 + c], 1, 1e-6) << c;
}

// Unit rows in the new matrix mean that the old one maps (1/g0, 1/g1, 1/g2) to (1, 1, 1). That
// system fixes the gains, and multiplying the new columns by them restores the old matrix.
TEST(ColorMatrix, ExtractWhiteBalanceSplitsIntoUnitRowsAndGains) {
  const TColorMatrix old = Make({1.5, 0.2, -0.1, 0.1, 1.1, 0.0, 0.0, 0.3, 0.8});
  TColorMatrix m = old;
  float g[3] = {-1, -1, -1};
  ASSERT_TRUE(MatrixExtractWhiteBalance(m, g[0], g[1], g[2]));
  for (int r = 0; r < 3; ++r) EXPECT_NEAR(m.M[r * 3] + m.M[r * 3 + 1] + m.M[r * 3 + 2], 1, 1e-9);
  // Old M equals the new one after the input gains.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(m.M[r * 3 + c] * g[c], old.M[r * 3 + c], 1e-6);
}

// The value 7 marks the gains as unwritten. In the last case the solution of the system is (1, 1,
// 0), so 1/g2 would have to be 0 and no finite g2 exists, although the matrix itself can be
// inverted.
TEST(ColorMatrix, ExtractWhiteBalanceLeavesDegenerateMatricesAlone) {
  const TColorMatrix cases[] = {
      Make({1, 1, 1, 1, 1, 1, 1, 1, 1}),        // singular
      Make({1, 2, 3, 2, 4, 6, 0, 1, 0}),        // singular, mean row sum well above 0.01
      Make({0, 0, 0, 0, 0, 0, 0, 0, 0.01}),     // mean row sum below 0.01
      Make({1, 0, 0, 0, 1, 0, 1, 0, 1}),        // maps (1, 1, 0) to white: a zero gain
  };
  for (const auto& c : cases) {
    TColorMatrix m = c;
    float g0 = 7, g1 = 7, g2 = 7;
    EXPECT_FALSE(MatrixExtractWhiteBalance(m, g0, g1, g2));
    for (int i = 0; i < 9; ++i) EXPECT_EQ(m.M[i], c.M[i]);
    EXPECT_EQ(g0, 7);
    EXPECT_EQ(g2, 7);
  }
}

TEST(ColorMatrix, ChannelMixerRulesKeepRowSumsAndThePickedColour) {
  const TColorMatrix start = Make({0.9, 0.2, -0.1, 0.1, 0.8, 0.1, 0.05, 0.15, 0.8});
  const float c[3] = {0.5f, 0.3f, 0.2f};
  TColorMatrix m = start;
  // Two conditions hold for rows 0 and 2: the changes sum to 0, and weighted by the picked colour
  // they also sum to 0. With +0.01 on m[0,0] the other two must be -0.03 and +0.02, since 0.5 *
  // 0.01 - 0.3 * 0.03 + 0.2 * 0.02 = 0. Row 2 follows from -0.01 on m[2,2] in the same way.
  ChannelMixerApplyRules(m, 1, 0, 6, c[0], c[1], c[2], 0.01f);
  for (int r : {0, 2}) {
    const double* a = &start.M[r * 3];
    const double* b = &m.M[r * 3];
    EXPECT_NEAR(a[0] + a[1] + a[2], b[0] + b[1] + b[2], 1e-6) << r;
    EXPECT_NEAR(a[0] * c[0] + a[1] * c[1] + a[2] * c[2], b[0] * c[0] + b[1] * c[1] + b[2] * c[2],
                1e-6) << r;
  }
  EXPECT_NEAR(m.M[0], start.M[0] + 0.01, 1e-9);
  EXPECT_NEAR(m.M[8], start.M[8] - 0.01, 1e-9);
  for (int i = 3; i < 6; ++i) EXPECT_EQ(m.M[i], start.M[i]);

  // C1 = C2: row 0 cannot be solved for m[0,1]; only m[0,0] and m[0,2] change.
  TColorMatrix e = start;
  // The other two changes must sum to -0.01, which weighted by 0.3 gives -0.003, while the picked
  // colour needs -0.005. Both conditions cannot hold, so the row sum is what gets checked here.
  ChannelMixerApplyRules(e, 1, 0, 0, 0.5f, 0.3f, 0.3f, 0.01f);
  EXPECT_EQ(e.M[1], start.M[1]);
  EXPECT_NEAR(e.M[0] + e.M[1] + e.M[2], start.M[0] + start.M[1] + start.M[2], 1e-9);

  // Hue mode keeps the picked colour's output and turns the others.
  TColorMatrix h = start;
  ChannelMixerApplyRules(h, 0, 0, 0, c[0], c[1], c[2], 0.01f);
  // The second set is copied before the first call overwrites r0, g0 and b0, so both matrices
  // receive the same picked colour.
  float r0 = c[0], g0 = c[1], b0 = c[2], r1 = r0, g1 = g0, b1 = b0;
  MatrixApplyRGB(start, r0, g0, b0);
  MatrixApplyRGB(h, r1, g1, b1);
  EXPECT_NEAR(r1, r0, 1e-5);
  EXPECT_NEAR(g1, g0, 1e-5);
  EXPECT_NEAR(b1, b0, 1e-5);
  EXPECT_NE(h.M[1], start.M[1]);
}

// The result is random, so the checks cover what must hold for any draw. Keeping the row sum and
// the picked colour leaves one degree of freedom per row, along (0.1, -0.4, 0.3): lowering the
// middle entry by 0.4 raises the others by 0.1 and 0.3.
TEST(ColorMatrix, RandomVariationKeepsRowSumsAndColour) {
  const TColorMatrix start = Make({0.9, 0.2, -0.1, 0.1, 0.8, 0.1, 0.05, 0.15, 0.8});
  TColorMatrix m = start;
  MatrixRandomizeKeepingColor(m, 0.6f, 0.3f, 0.2f);
  for (int r = 0; r < 3; ++r) {
    const double* a = &start.M[r * 3];
    const double* b = &m.M[r * 3];
    EXPECT_NEAR(a[0] + a[1] + a[2], b[0] + b[1] + b[2], 1e-6);
    EXPECT_NEAR(a[0] * 0.6 + a[1] * 0.3 + a[2] * 0.2, b[0] * 0.6 + b[1] * 0.3 + b[2] * 0.2, 1e-5);
    EXPECT_GE(b[1], -1);
    EXPECT_LT(b[1], 2);
  }
  TColorMatrix same = start;
  // With a zero red channel the matrix must come back exactly as it was, hence the exact
  // comparison.
  MatrixRandomizeKeepingColor(same, 0, 0.3f, 0.2f);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(same.M[i], start.M[i]);
}

TEST(ColorMatrix, FitsFromColourPairs) {
  const TBGRAPixel128 a = Rgb(0.8f, 0.3f, 0.2f), b = Rgb(0.2f, 0.5f, 0.7f);
  const TBGRAPixel128 ta = Rgb(0.7f, 0.35f, 0.25f), tb = Rgb(0.25f, 0.45f, 0.8f);
  TColorMatrix m;
  // Two colour pairs plus white kept as white make nine equations for the nine entries. A positive
  // return means that the matrix was written, 0 that it was left as it was.
  EXPECT_GT(MatrixFitTwoColors(m, a, b, ta, tb, 1e-4), 0);
  ExpectApplies(m, a, ta, 1e-5);
  ExpectApplies(m, b, tb, 1e-5);
  ExpectApplies(m, Rgb(1, 1, 1), Rgb(1, 1, 1), 1e-6);

  TColorMatrix untouched = Make({3, 0, 0, 0, 3, 0, 0, 0, 3});
  // Equal sources, or two greys that lie on one line with white, leave too few independent
  // equations.
  EXPECT_EQ(MatrixFitTwoColors(untouched, a, a, ta, tb, 1e-4), 0);
  EXPECT_EQ(MatrixFitTwoColors(untouched, Rgb(0.5f, 0.5f, 0.5f), Rgb(0.2f, 0.2f, 0.2f), ta, tb, 1e-4), 0);
  EXPECT_EQ(untouched.M[0], 3);

  const TBGRAPixel128 s3 = Rgb(0.1f, 0.9f, 0.3f), t3 = Rgb(0.15f, 0.8f, 0.35f);
  TColorMatrix k;
  // Here the third pair takes the place of the fixed white. The sources have determinant -0.355,
  // yet the return must still be positive.
  EXPECT_GT(MatrixSolveThreeColors(k, a, b, s3, ta, tb, t3, 1e-6), 0.1f);
  ExpectApplies(k, a, ta, 1e-5);
  ExpectApplies(k, b, tb, 1e-5);
  ExpectApplies(k, s3, t3, 1e-5);
  EXPECT_EQ(MatrixSolveThreeColors(untouched, a, a, s3, ta, tb, t3, 1e-6), 0);
  EXPECT_EQ(untouched.M[0], 3);
}

TEST(ColorMatrix, ImageApplicationAddsOffsetsFirstAndKeepsAlpha) {
  TImage128 img;
  img.Init();
  img.Alloc(2, 1);
  img.Data[0] = TBGRAPixel128{0.1f, 0.2f, 0.3f, 0.7f};
  img.Data[1] = TBGRAPixel128{0, 0, 0, 0.2f};
  TColorMatrix m = Make({2, 0, 0, 0, 1, 0, 0, 0, 1});
  m.Offsets[0] = 0.1f;
  MatrixApplyImage128(m, img);
  // The offset goes in before the multiplication: (0.3 + 0.1) * 2 = 0.8, where the other order
  // would give 0.7. The black pixel likewise becomes (0 + 0.1) * 2 = 0.2.
  EXPECT_NEAR(img.Data[0].R, 0.8f, 1e-6);
  EXPECT_NEAR(img.Data[0].G, 0.2f, 1e-6);
  EXPECT_EQ(img.Data[0].A, 0.7f);
  EXPECT_NEAR(img.Data[1].R, 0.2f, 1e-6);
  img.Dispose();
}

}  // namespace
}  // namespace chromlet
