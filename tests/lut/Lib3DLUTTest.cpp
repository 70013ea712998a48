/*
 * Checks how the lookup tables are sized, copied, combined and read, on small grids whose results
 * can be worked out by hand. Nodes lie in flat planes with the first axis running fastest, so node
 * (r, g, b) of an n-level table is r + n * (g + n * b). Many tests start from an identity table,
 * where a lookup must return its input, and then distort it so that a wrong node, axis or plane
 * shows. Lookups overwrite their arguments, so a test keeps the input when it needs it later. A
 * MessageCapture stands ahead of the calls expected to report something.
 */
#include "lut/Lib3DLUT.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "core/LogGamma.h"
#include "lut/Lib1DLUT.h"
#include "tests/lut/LutTestSupport.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::MakeIdentity;
using testing::MessageCapture;

TEST(T3DLutObject, SizingAndIdentity) {
  T3DLut lut;
  EXPECT_EQ(lut.ColorSpace, lcsProfileRGB);
  ASSERT_TRUE(lut.SetSize(33));
  EXPECT_EQ(lut.NumPoints, 35937);
  EXPECT_FALSE(lut.WrapHue);
  EXPECT_FALSE(lut.Valid);
  for (int i = 0; i < lut.NumPoints; ++i)
    ASSERT_TRUE(lut.PlaneR[i] == 0 && lut.PlaneG[i] == 0 && lut.PlaneB[i] == 0 && lut.PlaneWeight[i] == 0);
  lut.PlaneR[5] = 0.25f;
  // The same size must keep both the allocation and its contents: callers may hold plane pointers,
  // and a fresh allocation would lose the 0.25.
  float* before = lut.PlaneR;
  lut.SetSizeIfChanged(33);
  EXPECT_EQ(lut.PlaneR, before);
  EXPECT_EQ(lut.PlaneR[5], 0.25f);

  MakeIdentity(lut, 17);
  // Name and colour space are set to other values first, so the checks below show that SetDefault
  // resets them.
  lut.Name.assign(1, u'x');
  lut.ColorSpace = lcsLinearRGB;
  lut.SetDefault();
  // Index 2328 is node r 16, g 0, b 8. With 16 steps per axis this is 16/16 = 1, 0 and 8/16 = 0.5.
  const int i = 16 + 17 * (0 + 17 * 8);
  EXPECT_EQ(lut.PlaneR[i], 1.0f);
  EXPECT_EQ(lut.PlaneG[i], 0.0f);
  EXPECT_EQ(lut.PlaneB[i], 0.5f);
  EXPECT_EQ(lut.ColorSpace, lcsProfileRGB);
  EXPECT_TRUE(lut.Name.empty());
  EXPECT_TRUE(lut.GammaEncoded);
  EXPECT_EQ(lut.WhiteG, 1.0f);
  EXPECT_EQ(lut.GetVal(lut.PlaneR, 8, 0, 99), 1.0f);  // indices limited to the grid

  MessageCapture capture;
  T3DLut empty;
  // Without a size there is no grid to fill, and each of the three axes reports its own zero level
  // count.
  empty.SetDefault();
  EXPECT_EQ(capture.Texts(), (std::vector<std::string>{"Error in T3DLut.SetDefault - NLBL=0",
                                                       "Error in T3DLut.SetDefault - NLGS=0",
                                                       "Error in T3DLut.SetDefault - NLRH=0"}));
  capture.Clear();
  TLut::SetNil(nullptr);
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{"TLUT.SetNil Error! T3DLut not created!"});
}

TEST(T3DLutObject, CopyFromFiresOnlyOnChange) {
  T3DLut a, b;
  MakeIdentity(a, 9);
  MakeIdentity(b, 9);
  int fired = 0;
  b.OnChange = [&](TLut*) { ++fired; };
  b.CopyFrom(&a);
  EXPECT_EQ(fired, 0);
  // Node 100 is r 1, g 2, b 1, so its blue was 1/8. One differing value in one plane is enough to
  // count as a change.
  a.PlaneB[100] = 0.3f;
  b.CopyFrom(&a);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(b.PlaneB[100], 0.3f);
  T3DLut c;
  MakeIdentity(c, 5);
  // A copy between different sizes also resizes the target, counts as one change and brings the
  // text of the preset stream along.
  c.PresetStream = std::make_unique<std::stringstream>("abc");
  b.CopyFrom(&c);
  EXPECT_EQ(fired, 2);
  EXPECT_EQ(b.NumLevels, 5);
  ASSERT_TRUE(b.PresetStream);
  EXPECT_EQ(b.PresetStream->str(), "abc");

  T3DLut one;
  // A one-level source has no cell to interpolate in; copying it leaves the target without planes.
  one.SetSize(1);
  b.CopyFrom(&one);
  EXPECT_EQ(b.PlaneR, nullptr);
  EXPECT_EQ(b.NumLevels, 0);

  MessageCapture capture;
  b.CopyFrom(nullptr);
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{"Error in T3DLut.CopyFrom - src=nil"});
}

TEST(T3DLutObject, MaskedCopyExtrapolationAndArithmetic) {
  T3DLut self, src;
  MakeIdentity(self, 4);
  MakeIdentity(src, 4);
  src.ScaleChannels(0.5f, 0.25f, 2.0f);
  // The weight of the target decides: 1 keeps the target's own node, 0 takes the source's. Node 63
  // is the last of 4 * 4 * 4, white, so its red is 1 in the target and 0.5 in the source.
  for (int i = 0; i < self.NumPoints; ++i) self.PlaneWeight[i] = 1.0f;
  self.CopyMaskedFrom(src);
  EXPECT_EQ(self.PlaneR[63], 1.0f);
  for (int i = 0; i < self.NumPoints; ++i) self.PlaneWeight[i] = 0.0f;
  self.CopyMaskedFrom(src);
  EXPECT_EQ(self.PlaneR[63], 0.5f);
  EXPECT_EQ(self.PlaneB[63], 2.0f);

  T3DLut grid;
  ASSERT_TRUE(grid.SetSize3(6, 3, 3));
  // Red is the square of the first index, 0 1 4 9 16 25 along a row, so the slope differs at the
  // two ends and shows which pair of nodes was extended.
  for (int i = 0; i < grid.NumPoints; ++i) grid.PlaneR[i] = float(i % 6) * float(i % 6);
  // Below the first node the line is extended even while the upper end wraps: 0 - (1 - 0) = -1.
  EXPECT_EQ(grid.GetValExtrapolated(grid.PlaneR, 1, 1, -1), 0.0f - (1.0f - 0.0f));
  EXPECT_EQ(grid.GetValExtrapolated(grid.PlaneR, 1, 1, 6), 0.0f);  // wraps to node 0
  grid.WrapHue = false;
  // Index 9 lies four nodes past the last one, yet the result is a single step beyond it: 25 + 9 =
  // 34.
  EXPECT_EQ(grid.GetValExtrapolated(grid.PlaneR, 1, 1, 9), 25.0f - (16.0f - 25.0f));

  // Green runs from -1 down to -54; the maximum of such a plane is given as 0, not -1.
  for (int i = 0; i < grid.NumPoints; ++i) grid.PlaneG[i] = -1.0f - float(i);
  EXPECT_EQ(grid.PlaneMax(grid.PlaneG), 0.0f);
  EXPECT_EQ(grid.MaxValue(), 25.0f);
  // The scale comes before the offset: 25 * 2 + 1 = 51, where the other order would give 52.
  grid.ScaleAndOffset(2.0f, 1.0f);
  EXPECT_EQ(grid.PlaneR[5], 51.0f);
  T3DLut grey;
  MakeIdentity(grey, 3);
  // Node 2 of a three-level grid is pure red, and full desaturation spreads it as the plain mean
  // (1 + 0 + 0) / 3.
  grey.Desaturate(0.0f);
  EXPECT_FLOAT_EQ(grey.PlaneR[2], 1.0f / 3.0f);
  EXPECT_EQ(grey.PlaneR[2], grey.PlaneB[2]);
}

TEST(T3DLutLookup, TetrahedralOnIdentity) {
  for (int n : {2, 5, 17, 33}) {
    T3DLut lut;
    MakeIdentity(lut, n);
    // Seeding with the level count keeps the colours the same from run to run, so a failure can be
    // repeated.
    std::mt19937 rng(n);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (int k = 0; k < 2000; ++k) {
      float r = u(rng), g = u(rng), b = u(rng);
      const float r0 = r, g0 = g, b0 = b;
      lut.ProcessColorTetrahedralSingle(r, g, b);
      ASSERT_NEAR(r, r0, 2e-6f);
      ASSERT_NEAR(g, g0, 2e-6f);
      ASSERT_NEAR(b, b0, 2e-6f);
    }
    // Inputs outside 0..1 are limited before the lookup, and NaN counts as 0.
    float r = -0.2f, g = 1.3f, b = std::nanf("");
    lut.ProcessColorTetrahedralSingle(r, g, b);
    EXPECT_EQ(r, 0.0f);
    EXPECT_EQ(g, 1.0f);
    EXPECT_EQ(b, 0.0f);
  }
}

// A LUT of distinct values per node shows which nodes and weights a lookup takes.
TEST(T3DLutLookup, TetrahedralCornersTiesAndNonCubic) {
  T3DLut lut;
  ASSERT_TRUE(lut.SetSize(3));
  for (int i = 0; i < lut.NumPoints; ++i) {
    // Green equals the node index r + 3g + 9b, so a result tells directly which nodes were mixed.
    lut.PlaneR[i] = float(i * i % 11);
    lut.PlaneG[i] = float(i);
    lut.PlaneB[i] = -float(i);
  }
  float r = 1, g = 1, b = 1;
  lut.ProcessColorTetrahedralSingle(r, g, b);
  EXPECT_EQ(r, lut.PlaneR[26]);
  EXPECT_EQ(g, 26.0f);
  EXPECT_EQ(b, -26.0f);  // outputs are not limited
  // Equal fractions: every tetrahedron degenerates to the diagonal.
  r = g = b = 0.25f;
  // 0.25 * 2 levels is 0.5, halfway from node 0 to node 1 + 3 + 9 = 13, so green is 6.5.
  lut.ProcessColorTetrahedralSingle(r, g, b);
  EXPECT_EQ(g, 0.5f * 0 + 0.5f * 13);
  // Just off the tie on either side gives nearly the same value.
  float r1 = 0.2501f, g1 = 0.25f, b1 = 0.25f;
  lut.ProcessColorTetrahedralSingle(r1, g1, b1);
  EXPECT_NEAR(g1, g, 1e-3);

  T3DLut hue;
  ASSERT_TRUE(hue.SetSize3(37, 5, 5));
  hue.SetDefault();
  EXPECT_TRUE(hue.WrapHue);
  // Each axis must be scaled by its own level count: 0.51 * 36 = 18.36, 0.3 * 4 = 1.2 and 0.9 * 4
  // = 3.6.
  float h = 0.51f, s = 0.3f, l = 0.9f;
  hue.ProcessColorTetrahedralSingle(h, s, l);
  EXPECT_NEAR(h, 0.51f, 1e-6);
  EXPECT_NEAR(s, 0.3f, 1e-6);
  EXPECT_NEAR(l, 0.9f, 1e-6);
}

TEST(T3DLutLookup, GridCoordinateLookupsStayInsideThePlanes) {
  T3DLut lut;
  MakeIdentity(lut, 9);
  // These lookups take grid coordinates 0..8 instead of 0..1. Doubling red puts 2.0 at its last
  // node, which shows that the result is limited to 1.
  for (int i = 0; i < lut.NumPoints; ++i) lut.PlaneR[i] *= 2.0f;
  EXPECT_EQ(lut.TetrahedralInterpolation(lut.PlaneR, 8, 8, 8), 1.0f);  // 2.0 limited
  EXPECT_EQ(lut.TetrahedralInterpolation(lut.PlaneB, 8, 8, 8), 1.0f);
  // The first coordinate belongs to blue, the slowest axis, so 2.5 lies between blue nodes 2 and
  // 3.
  EXPECT_FLOAT_EQ(lut.TetrahedralInterpolation(lut.PlaneB, 2.5f, 1, 0), 2.5f / 8);
  // Beyond the last node and NaN: the lower corner is limited too (ASan checks the reads).
  for (float c : {8.5f, 100.0f, 1e30f, std::nanf(""), -5.0f}) {
    // 1e30 and NaN have no int value, so the coordinate must be limited before it is turned into a
    // node index.
    const float v = lut.TetrahedralInterpolation(lut.PlaneG, c, c, c);
    EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << c;
  }
  EXPECT_FLOAT_EQ(lut.TrilinearInterpolation(lut.PlaneG, 3, 2.25f, 1), 2.25f / 8);
  EXPECT_FLOAT_EQ(lut.TrilinearInterpolation(lut.PlaneG, 3, 12.0f, 1), 1.0f);  // border continues
}

TEST(T3DLutLookup, Tricubic) {
  T3DLut lut;
  MakeIdentity(lut, 9);
  float r = 0.3f, g = 0.55f, b = 0.7f;
  // The three colours fall into cells 2, 4 and 5, whose outer neighbours all exist, so the cubic
  // follows the straight line.
  lut.ProcessColorTricubicSingle(r, g, b);
  EXPECT_NEAR(r, 0.3f, 1e-6);
  EXPECT_NEAR(g, 0.55f, 1e-6);
  EXPECT_NEAR(b, 0.7f, 1e-6);
  // First cell: the repeated border node bends the line, half a cell gives 0.4375 of it.
  r = 0.5f / 8;
  g = 0.5f;
  b = 0.5f;
  lut.ProcessColorTricubicSingle(r, g, b);
  // With the border node repeated the samples are 0, 0, 1, 2, and the midpoint is (9 * 0 + 9 * 1 -
  // 0 - 2) / 16 = 0.4375.
  EXPECT_FLOAT_EQ(r, 0.4375f / 8);
  EXPECT_EQ(CatmullRomValue(1, 2, 3, 4, 0), 2.0f);
  EXPECT_EQ(CatmullRomValue(1, 2, 3, 4, 1), 3.0f);
  EXPECT_GT(CatmullRomValue(0, 0, 1, 1, 0.9f), CatmullRomValue(0, 0, 1, 1, 0.8f));
  // Here the midpoint is (9 + 9 - 0 - 1) / 16 = 1.0625.
  EXPECT_GT(CatmullRomValue(0, 1, 1, 1, 0.5f), 1.0f);  // overshoot near a sharp change
}

// The lookup finds its neighbourhood once; each plane must give CubicInterp3D's bits, at the
// borders (clamped neighbours), at the last node and inside.
TEST(T3DLutLookup, TricubicGivesTheSampleBySampleValue) {
  for (const int n : {2, 3, 17}) {
    SCOPED_TRACE(n);
    T3DLut lut;
    MakeIdentity(lut, n);
    for (int i = 0; i < lut.NumPoints; ++i) {
      // The planes are bent and mixed with one another, so reading the wrong plane or neighbour
      // changes the bits.
      lut.PlaneR[i] = std::pow(lut.PlaneR[i], 0.7f) + 0.1f * lut.PlaneB[i];
      lut.PlaneG[i] = std::sin(3.0f * lut.PlaneG[i] + lut.PlaneR[i]);
      lut.PlaneB[i] = lut.PlaneB[i] * lut.PlaneG[i] - 0.2f;
    }
    std::mt19937 random(n);
    std::uniform_real_distribution<float> unit(-0.1f, 1.1f);
    for (int k = 0; k < 2000; ++k) {
      float in[3] = {unit(random), unit(random), unit(random)};
      // The first eight samples are greys from 0 to exactly 1, which random numbers would hardly
      // hit.
      if (k < 8) in[0] = in[1] = in[2] = float(k) / 7;
      float r = in[0], g = in[1], b = in[2];
      lut.ProcessColorTricubicSingle(r, g, b);
      int cell[3];
      float f[3];
      for (int c = 0; c < 3; ++c) {
        const float x = std::clamp(in[c], 0.0f, 1.0f) * float(n - 1);
        // Input 1 belongs to the last cell with fraction 1, so an upper node exists: for 17 levels
        // x = 16 gives cell 15.
        cell[c] = std::min(int(x), n - 2);
        f[c] = x - float(cell[c]);
      }
      const float* planes[3] = {lut.PlaneR, lut.PlaneG, lut.PlaneB};
      const float got[3] = {r, g, b};
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(got[c], CubicInterp3D(planes[c], n, cell[2], cell[1], cell[0], f[0], f[1], f[2]))
            << in[0] << " " << in[1] << " " << in[2] << " plane " << c;
    }
  }
}

TEST(T3DLutLookup, PackedColours) {
  T3DLut lut;
  MakeIdentity(lut, 17);
  EXPECT_EQ(lut.ProcessColor(0x00FFFFFF), 0x00FFFFFFu);
  // ProcessColor clears the top byte, while the BGRA32 calls below keep it as alpha.
  EXPECT_EQ(lut.ProcessColor(0xAB102030), 0x00102030u);
  EXPECT_EQ(lut.ProcessColorBGRA32Unchecked(0x80112233), 0x80112233u);
  EXPECT_EQ(lut.ProcessColorBGRA32InGammaProfile(0xFF112233) & 0xFFFFFF, 0x112233u);
  lut.ColorSpace = lcsLinearRGB;
  lut.ColorModelPreferences.GammaKind = gkLinear;
  MessageCapture capture;
  // A table outside ProfileRGB brings a caution only; the colour is still processed and returned.
  EXPECT_EQ(lut.ProcessColorBGRA32(0x01020304), 0x01020304u);
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{
                                 "T3DLut.ProcessColorBGRA32 caution: LUT Colorspace = LinearRGB LUT Name: "});
  capture.Clear();
  T3DLut empty;
  // On an unsized table the two calls fail differently: one returns black, the other hands back
  // its input.
  EXPECT_EQ(empty.ProcessColor(0x123456), 0u);
  EXPECT_EQ(empty.ProcessColorBGRA32Unchecked(0x123456), 0x123456u);
  EXPECT_EQ(capture.Texts(),
            (std::vector<std::string>{"T3DLUT.ProcessColor: LUT not initialized! Processing canceled!",
                                      "T3DLUT.ProcessColorBGRA32: LUT not initialized! Processing canceled!"}));
}

TEST(T3DLutLookup, Composition) {
  T3DLut src, dest, proc;
  MakeIdentity(src, 9);
  MakeIdentity(dest, 9);
  MakeIdentity(proc, 5);
  for (int i = 0; i < proc.NumPoints; ++i) proc.PlaneR[i] = 1.0f - proc.PlaneR[i];
  src.ScaleChannels(0.5f, 0.5f, 0.5f);
  ProcessLutByLut(src, dest, proc, 0.0f);
  EXPECT_EQ(dest.PlaneR[8], 0.5f);
  ProcessLutByLut(src, dest, proc, 1.0f);
  EXPECT_FLOAT_EQ(dest.PlaneR[8], 0.5f);  // 1 - 0.5
  // Node 8 gives 0.5 at either strength, since 1 - 0.5 is 0.5 again. Node 4 has red 0.25 and so
  // proves that the inversion ran.
  EXPECT_FLOAT_EQ(dest.PlaneR[4], 0.75f);
  ProcessLutByLut(src, src, proc, 1.0f);  // in place
  EXPECT_FLOAT_EQ(src.PlaneR[4], 0.75f);

  MessageCapture capture;
  T3DLut small;
  MakeIdentity(small, 3);
  // Source and target must have equal sizes; the processor may differ, as its 5 levels against 9
  // did above.
  ProcessLutByLut(small, dest, proc, 1.0f);
  proc.ColorSpace = lcsLinearRGB;
  T3DLut cubicDest;
  MakeIdentity(cubicDest, 9);
  dest.ProcessLutByLutCubic(cubicDest, proc, 1.0f);
  EXPECT_EQ(capture.Texts(), (std::vector<std::string>{
                                 "ProcessLutByLut Error: LUT Sizes are different!",
                                 "Error in ProcessLutByLutCubic: Processor colorspace is not ProfileRGB"}));
}

// The cubic composition reads the processor's planes packed together: each node must be the
// single lookup's, blended by the strength.
TEST(T3DLutLookup, CubicCompositionGivesTheSingleLookups) {
  for (const int n : {2, 5, 17}) {
    SCOPED_TRACE(n);
    T3DLut proc, src, dest;
    MakeIdentity(proc, n);
    for (int i = 0; i < proc.NumPoints; ++i) {
      proc.PlaneR[i] = std::pow(proc.PlaneR[i], 0.6f) - 0.05f * proc.PlaneG[i];
      proc.PlaneG[i] = std::cos(2.0f * proc.PlaneB[i]) * proc.PlaneG[i];
      proc.PlaneB[i] = 1.1f * proc.PlaneB[i] - 0.05f;
    }
    MakeIdentity(src, 33);
    MakeIdentity(dest, 33);
    for (int i = 0; i < src.NumPoints; ++i) src.PlaneG[i] = 1.2f * src.PlaneG[i] - 0.1f;  // beyond 0..1 too
    const float strength = 0.7f;
    src.ProcessLutByLutCubic(dest, proc, strength);
    for (int i = 0; i < src.NumPoints; ++i) {
      float r = src.PlaneR[i], g = src.PlaneG[i], b = src.PlaneB[i];
      proc.ProcessColorTricubicSingle(r, g, b);
      // The comparison is exact, so the blend has to keep this form: source + strength * (r -
      // source) may round differently. The source part is taken unlimited, although the lookup
      // limits its input.
      ASSERT_EQ(dest.PlaneR[i], strength * r + (1 - strength) * src.PlaneR[i]) << i;
      ASSERT_EQ(dest.PlaneG[i], strength * g + (1 - strength) * src.PlaneG[i]) << i;
      ASSERT_EQ(dest.PlaneB[i], strength * b + (1 - strength) * src.PlaneB[i]) << i;
    }
  }
}

TEST(T3DLutLookup, CompositionThroughAnHSLMask) {
  T3DLut src, dest, mask;
  MakeIdentity(src, 5);
  MakeIdentity(dest, 5);
  ASSERT_TRUE(mask.SetSize3(37, 5, 5));
  // Selection = saturation: greys give 0, pure colours 1.
  for (int i = 0; i < mask.NumPoints; ++i) mask.PlaneR[i] = float((i / 37) % 5) / 4;
  ProcessLutByLutHSL(src, dest, mask);
  // Node 4 is pure red and node 62 the middle grey. Blue is 0 at node 4 of the identity, so
  // finding it equal to red shows that the selection itself is written.
  const int red = 4, grey = 2 + 5 * (2 + 5 * 2);
  EXPECT_NEAR(dest.PlaneR[red], 1.0f, 1e-6);
  EXPECT_EQ(dest.PlaneB[red], dest.PlaneR[red]);
  EXPECT_NEAR(dest.PlaneG[grey], 0.0f, 1e-6);
}

TEST(T1DLutObject, IdentityAndLookup) {
  T1DLut lut;
  ASSERT_TRUE(lut.SetSize(1024));
  lut.SetDefault();
  EXPECT_EQ(lut.PlaneR[1023], 1.0f);
  EXPECT_EQ(lut.PlaneG[512], 512.0f / 1023.0f);
  // One input at the top node, one between nodes 306 and 307 (0.3 * 1023 = 306.9) and one below
  // the range.
  float r = 1.0f, g = 0.3f, b = -2.0f;
  lut.ProcessColor1DSingle(r, g, b);
  EXPECT_EQ(r, 1.0f);
  EXPECT_NEAR(g, 0.3f, 1e-6);
  EXPECT_EQ(b, 0.0f);
}

}  // namespace
}  // namespace chromlet
