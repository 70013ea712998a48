// Smoothing, weight-plane operations and resampling of 3D LUTs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "lut/Lib3DLUT.h"
#include "tests/lut/LutTestSupport.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::MakeIdentity;
using testing::MessageCapture;

int64_t Index(const T3DLut& lut, int r, int g, int b) {
  return r + int64_t(lut.NumLevelsRH) * (g + int64_t(lut.NumLevelsGS) * b);
}

// Largest difference of the R, G and B planes from the identity, over nodes whose indices all
// lie in first..last (every node by default).
float IdentityError(const T3DLut& lut, int first = 0, int last = 1 << 30) {
  const int n = lut.NumLevels;
  float worst = 0;
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r) {
        if (std::min({r, g, b}) < first || std::max({r, g, b}) > last) continue;
        const int64_t i = Index(lut, r, g, b);
        worst = std::max({worst, std::fabs(lut.PlaneR[i] - r / float(n - 1)),
                          std::fabs(lut.PlaneG[i] - g / float(n - 1)),
                          std::fabs(lut.PlaneB[i] - b / float(n - 1))});
      }
  return worst;
}

// A plane zero but for one node of value 1.
void Impulse(T3DLut& lut, float* plane, int r, int g, int b) {
  std::fill(plane, plane + lut.NodeCount(), 0.0f);
  plane[Index(lut, r, g, b)] = 1.0f;
}

TEST(T3DLutSmoothing, SmoothPlaneKeepsIdentityBordersIncluded) {
  for (int n : {2, 3, 4, 5, 7, 9, 33}) {
    for (float strength : {0.0f, 0.5f, 1.0f, 1.7f}) {
      SCOPED_TRACE(::testing::Message() << "N=" << n << " strength=" << strength);
      T3DLut lut;
      MakeIdentity(lut, n);
      lut.Smooth(strength);
      // The extrapolated neighbours continue the ramp; only the last bits of the sums differ.
      EXPECT_LE(IdentityError(lut), 2e-7f);
    }
  }
}

TEST(T3DLutSmoothing, SmoothPlaneWeightsFacesEdgesAndCentre) {
  struct Case {
    float strength, centre;
  };
  // Centre weight a = 10 (1 - strength), at least -10, over a + 30.
  for (const Case& c :
       {Case{1.0f, 0.0f}, Case{0.0f, 10.0f / 40}, Case{0.5f, 5.0f / 35}, Case{3.0f, -10.0f / 20}}) {
    SCOPED_TRACE(c.strength);
    T3DLut lut;
    ASSERT_TRUE(lut.SetSize(7));
    Impulse(lut, lut.PlaneG, 3, 3, 3);
    lut.SmoothPlane(lut.PlaneG, c.strength);
    const float divisor = std::max(10 * (1 - c.strength), -10.0f) + 30;
    EXPECT_FLOAT_EQ(lut.PlaneG[Index(lut, 3, 3, 3)], c.centre);
    EXPECT_FLOAT_EQ(lut.PlaneG[Index(lut, 4, 3, 3)], 1 / divisor);  // face
    EXPECT_FLOAT_EQ(lut.PlaneG[Index(lut, 3, 2, 3)], 1 / divisor);
    EXPECT_FLOAT_EQ(lut.PlaneG[Index(lut, 4, 3, 2)], 2 / divisor);  // edge
    EXPECT_FLOAT_EQ(lut.PlaneG[Index(lut, 3, 4, 4)], 2 / divisor);
    EXPECT_EQ(lut.PlaneG[Index(lut, 4, 4, 4)], 0.0f);  // corner
    EXPECT_EQ(lut.PlaneG[Index(lut, 5, 3, 3)], 0.0f);
    EXPECT_EQ(lut.PlaneR[Index(lut, 4, 3, 3)], 0.0f);  // other planes untouched
  }
}

TEST(T3DLutSmoothing, SmoothPlaneExtrapolatesBelowAndWrapsAboveOnAHueAxis) {
  T3DLut lut;
  ASSERT_TRUE(lut.SetSize3(6, 5, 5));
  Impulse(lut, lut.PlaneR, 0, 2, 2);
  lut.SmoothPlane(lut.PlaneR, 1.0f);
  // Hue index 6 wraps to 0, so the last column sees the impulse as a face neighbour.
  EXPECT_FLOAT_EQ(lut.PlaneR[Index(lut, 5, 2, 2)], 1.0f / 30);
  // Index -1 is extrapolated, not wrapped: v(0) - (v(1) - v(0)) = 2.
  EXPECT_FLOAT_EQ(lut.PlaneR[Index(lut, 0, 2, 2)], 2.0f / 30);
  EXPECT_FLOAT_EQ(lut.PlaneR[Index(lut, 1, 2, 2)], 1.0f / 30);
}

TEST(T3DLutSmoothing, SmoothLeavesTheWeightPlane) {
  T3DLut lut;
  ASSERT_TRUE(lut.SetSize(5));
  for (float* p : {lut.PlaneR, lut.PlaneG, lut.PlaneB, lut.PlaneWeight}) Impulse(lut, p, 2, 2, 2);
  lut.Smooth(1.0f);
  for (float* p : {lut.PlaneR, lut.PlaneG, lut.PlaneB}) EXPECT_FLOAT_EQ(p[Index(lut, 1, 2, 2)], 1.0f / 30);
  EXPECT_EQ(lut.PlaneWeight[Index(lut, 2, 2, 2)], 1.0f);
  EXPECT_EQ(lut.PlaneWeight[Index(lut, 1, 2, 2)], 0.0f);
}

// A LUT with a bend, a cast and values outside 0..1.
void MakeGraded(T3DLut& lut, int n) {
  MakeIdentity(lut, n);
  for (int i = 0; i < lut.NumPoints; ++i) {
    lut.PlaneR[i] = 1.3f * std::pow(lut.PlaneR[i], 0.7f) - 0.1f;
    lut.PlaneG[i] = 0.8f * lut.PlaneG[i] + 0.3f * lut.PlaneB[i];
    lut.PlaneB[i] = lut.PlaneB[i] * lut.PlaneB[i] + 0.05f * std::sin(float(i));
  }
}

TEST(T3DLutSmoothing, LookupRebuildsLimitTheirStrengthAndKeepGreys) {
  struct Case {
    const char* name;
    void (*run)(T3DLut&, float);
  };
  const Case cases[] = {
      {"SmoothSaturationExtrapolate", [](T3DLut& l, float s) { l.SmoothSaturationExtrapolate(s); }},
      {"SmoothOffsetPair", [](T3DLut& l, float s) { l.SmoothOffsetPair(s, 123.0f); }},
  };
  for (const Case& c : cases) {
    for (int n : {2, 3, 5, 9}) {
      SCOPED_TRACE(::testing::Message() << c.name << " N=" << n);
      T3DLut a, b;
      MakeGraded(a, n);
      MakeGraded(b, n);
      c.run(a, 0.5f);
      c.run(b, 0.3f);
      for (int i = 0; i < a.NumPoints; ++i) {
        ASSERT_EQ(a.PlaneR[i], b.PlaneR[i]);
        ASSERT_EQ(a.PlaneB[i], b.PlaneB[i]);
        for (const float v : {a.PlaneR[i], a.PlaneG[i], a.PlaneB[i]})
          ASSERT_TRUE(v >= 0.0f && v <= 1.0f) << v;
      }
      // On the identity the three lookups of a grey node all land on the node itself, and the
      // offset pair lies symmetric about it.
      T3DLut id;
      MakeIdentity(id, n);
      c.run(id, 0.3f);
      for (int k = 0; k < n; ++k) {
        const int64_t i = Index(id, k, k, k);
        EXPECT_NEAR(id.PlaneG[i], k / float(n - 1), 1e-6f);
      }
    }
  }
  T3DLut id;
  MakeIdentity(id, 9);
  id.SmoothOffsetPair(0.3f);
  EXPECT_LE(IdentityError(id), 1e-6f);
  // Saturated corners of the identity are rebuilt from lookups clamped at the cube's faces.
  T3DLut corner;
  MakeIdentity(corner, 5);
  corner.SmoothSaturationExtrapolate(0.3f);
  EXPECT_LT(corner.PlaneR[Index(corner, 4, 0, 0)], 1.0f);
}

TEST(T3DLutSmoothing, RebuildFiresTheChangeEventOnlyOnChange) {
  T3DLut lut;
  MakeIdentity(lut, 5);
  int fired = 0;
  lut.OnChange = [&](TLut*) { ++fired; };
  lut.SmoothSaturationExtrapolate(0.0f);  // strength 0 keeps every node
  EXPECT_EQ(fired, 0);
  lut.SmoothSaturationExtrapolate(0.3f);
  EXPECT_EQ(fired, 1);
}

TEST(T3DLutSmoothing, ScaleDifferencesMovesByShareOfLargestDistance) {
  T3DLut self, other;
  ASSERT_TRUE(self.SetSize(2));
  ASSERT_TRUE(other.SetSize(2));
  other.PlaneR[0] = 0.5f;    // the largest distance
  other.PlaneR[1] = 0.25f;   // exactly half of it
  other.PlaneG[2] = 0.375f;  // three quarters: weight 0.5
  other.PlaneB[3] = 0.125f;  // a quarter: weight 0 below the middle
  self.ScaleDifferences(other, 0, 0, 1);
  EXPECT_EQ(self.PlaneR[0], 0.5f);
  EXPECT_EQ(self.PlaneR[1], 0.0f);
  EXPECT_EQ(self.PlaneG[2], 0.1875f);
  EXPECT_EQ(self.PlaneB[3], 0.0f);

  MessageCapture capture;
  T3DLut bigger, empty;
  MakeIdentity(bigger, 3);
  self.ScaleDifferences(bigger, 1, 1, 1);
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{"Error in T3DLut.ScaleDifferences"});
  EXPECT_EQ(self.PlaneR[0], 0.5f);
  capture.Clear();
  self.ScaleDifferences(empty, 1, 1, 1);
  EXPECT_TRUE(capture.Texts().empty());
  EXPECT_EQ(self.PlaneR[0], 0.5f);
}

// An identity with one node pushed away.
void MakeSpiked(T3DLut& lut, int n, int r, int g, int b) {
  MakeIdentity(lut, n);
  lut.PlaneR[Index(lut, r, g, b)] += 0.5f;
}

TEST(T3DLutSmoothing, SelectiveSmoothingTouchesOnlyItsNodes) {
  // Tensions: the spike moved most and takes the smoothed value; nodes the smoothing moved less
  // than half as far stay as they were.
  T3DLut lut, smoothed;
  MakeSpiked(lut, 7, 3, 3, 3);
  smoothed.CopyFrom(&lut);
  smoothed.Smooth(0.5f);
  lut.SmoothTensions(0.5f);
  EXPECT_EQ(lut.PlaneR[Index(lut, 3, 3, 3)], smoothed.PlaneR[Index(lut, 3, 3, 3)]);
  EXPECT_EQ(lut.PlaneR[Index(lut, 4, 3, 3)], 4.0f / 6);
  EXPECT_EQ(lut.PlaneR[Index(lut, 0, 0, 0)], 0.0f);

  // Noise: the tense spike takes the smoothed value, calm nodes two steps away keep theirs.
  MakeSpiked(lut, 7, 3, 3, 3);
  lut.SmoothNoise(0.5f);
  EXPECT_EQ(lut.PlaneR[Index(lut, 3, 3, 3)], smoothed.PlaneR[Index(lut, 3, 3, 3)]);
  EXPECT_EQ(lut.PlaneR[Index(lut, 1, 1, 1)], 1.0f / 6);
  EXPECT_EQ(lut.PlaneR[Index(lut, 6, 6, 6)], 1.0f);

  // Midtones: a spike that keeps the mid-grey luma is smoothed, the black corner is kept.
  MakeIdentity(lut, 7);
  lut.PlaneR[Index(lut, 3, 3, 3)] += 0.2f;
  lut.PlaneB[Index(lut, 3, 3, 3)] -= 0.3f;
  lut.PlaneR[0] = 0.2f;
  smoothed.CopyFrom(&lut);
  smoothed.Smooth(0.5f);
  lut.SmoothMidtones(0.5f);
  EXPECT_EQ(lut.PlaneR[Index(lut, 3, 3, 3)], smoothed.PlaneR[Index(lut, 3, 3, 3)]);
  EXPECT_EQ(lut.PlaneR[0], 0.2f);

  // A LUT without a cubic size is left alone instead of being blended with an empty copy.
  T3DLut hsl;
  ASSERT_TRUE(hsl.SetSize3(6, 3, 3));
  hsl.PlaneR[4] = 0.7f;
  hsl.SmoothNoise(1.0f);
  hsl.SmoothMidtones(1.0f);
  hsl.SmoothTensions(1.0f);
  ASSERT_NE(hsl.PlaneR, nullptr);
  EXPECT_EQ(hsl.PlaneR[4], 0.7f);
}

TEST(T3DLutSmoothing, SmoothLuminanceKeepsColourRatios) {
  T3DLut lut;
  ASSERT_TRUE(lut.SetSize(5));
  for (int i = 0; i < lut.NumPoints; ++i) {
    const float t = 0.1f + 0.02f * float(i % 7);
    lut.PlaneR[i] = 0.8f * t;
    lut.PlaneG[i] = 0.5f * t;
    lut.PlaneB[i] = 0.2f * t;
    lut.PlaneWeight[i] = 0.75f;
  }
  lut.PlaneR[0] = lut.PlaneG[0] = lut.PlaneB[0] = 0.0f;  // no luma: stays
  const int64_t spike = Index(lut, 2, 2, 2);
  lut.PlaneR[spike] *= 3, lut.PlaneG[spike] *= 3, lut.PlaneB[spike] *= 3;
  const float before = lut.PlaneG[spike];
  lut.SmoothLuminance(1.0f);
  for (int i = 0; i < lut.NumPoints; ++i) {
    if (i == 0) continue;
    ASSERT_NEAR(lut.PlaneR[i] / lut.PlaneG[i], 1.6f, 1e-5f);
    ASSERT_NEAR(lut.PlaneB[i] / lut.PlaneG[i], 0.4f, 1e-5f);
    ASSERT_EQ(lut.PlaneWeight[i], 0.75f);
  }
  EXPECT_EQ(lut.PlaneG[0], 0.0f);
  EXPECT_LT(lut.PlaneG[spike], before * 0.5f);
}

TEST(T3DLutSmoothing, RescaleToWeightLumaLimitsAtOneAndSkipsBlack) {
  T3DLut lut, other;
  ASSERT_TRUE(lut.SetSize(2));
  ASSERT_TRUE(other.SetSize(2));
  const float node0[3] = {0.5f, 0.5f, 0.5f}, node1[3] = {0.4f, 0.2f, 0.2f}, node2[3] = {-0.1f, 0, 0};
  const float* nodes[3] = {node0, node1, node2};
  for (int i = 0; i < 3; ++i)
    lut.PlaneR[i] = nodes[i][0], lut.PlaneG[i] = nodes[i][1], lut.PlaneB[i] = nodes[i][2];
  other.PlaneWeight[0] = 0.25f;  // halves the grey
  other.PlaneWeight[1] = 0.52f;  // luma 0.26 doubled: red would be 0.8
  other.PlaneWeight[2] = 0.9f;   // luma below 0: stays
  other.PlaneWeight[3] = 0.9f;   // black: stays
  lut.RescaleToWeightLuma(other);
  EXPECT_FLOAT_EQ(lut.PlaneR[0], 0.25f);
  EXPECT_FLOAT_EQ(lut.PlaneR[1], 0.8f);
  EXPECT_FLOAT_EQ(lut.PlaneG[1], 0.4f);
  EXPECT_EQ(lut.PlaneR[2], -0.1f);
  EXPECT_EQ(lut.PlaneR[3], 0.0f);
  other.PlaneWeight[0] = 2.0f;
  lut.RescaleToWeightLuma(other);
  EXPECT_EQ(lut.PlaneR[0], 1.0f);  // 0.25 × 8
}

TEST(T3DLutSmoothing, LightnessSmoothingInSXYAndHSL) {
  for (bool hsl : {false, true}) {
    SCOPED_TRACE(hsl ? "HSL" : "SXY");
    auto run = [&](T3DLut& l, float s) { hsl ? l.SmoothLuminanceHSL(s) : l.SmoothLuminanceSXY(s); };
    // Greys of the identity stay near the identity: the two lookups lie symmetric in
    // lightness. (Saturated nodes move: lighter and darker twins of a gamut-edge colour fall
    // outside the gamut and come back less saturated.)
    T3DLut id;
    MakeIdentity(id, 9);
    run(id, 1.0f);
    for (int k = 0; k < 9; ++k) {
      const int64_t i = Index(id, k, k, k);
      for (const float v : {id.PlaneR[i], id.PlaneG[i], id.PlaneB[i]}) EXPECT_NEAR(v, k / 8.0f, 6e-3f) << k;
    }
    const int64_t pastel = Index(id, 4, 3, 3);
    EXPECT_NEAR(id.PlaneR[pastel], 0.5f, 0.02f);
    EXPECT_NEAR(id.PlaneG[pastel], 0.375f, 0.02f);

    // A lightness checkerboard is flattened; the black node (lightness 0.1 or less) keeps its
    // value up to the model's round trip; strength 0 only round-trips.
    T3DLut board, keep;
    MakeIdentity(board, 9);
    for (int i = 0; i < board.NumPoints; ++i) {
      const float f = (i % 2 == 0) ? 0.9f : 1.0f;
      board.PlaneR[i] *= f, board.PlaneG[i] *= f, board.PlaneB[i] *= f;
    }
    board.PlaneR[0] = 0.1f, board.PlaneG[0] = 0.2f, board.PlaneB[0] = 0.3f;
    keep.CopyFrom(&board);
    run(keep, 0.0f);
    for (int i = 0; i < board.NumPoints; ++i) {
      ASSERT_NEAR(keep.PlaneR[i], board.PlaneR[i], 2e-4f) << i;
      ASSERT_NEAR(keep.PlaneB[i], board.PlaneB[i], 2e-4f) << i;
    }
    auto roughness = [](const T3DLut& l) {
      double sum = 0;
      for (int i = 1; i < l.NumPoints; ++i) sum += std::fabs(l.PlaneG[i] - l.PlaneG[i - 1]);
      return sum;
    };
    const double before = roughness(board);
    T3DLut smoothed;
    smoothed.CopyFrom(&board);
    run(smoothed, 1.0f);
    EXPECT_LT(roughness(smoothed), 0.8 * before);
    EXPECT_NEAR(smoothed.PlaneR[0], 0.1f, 2e-4f);
    EXPECT_NEAR(smoothed.PlaneB[0], 0.3f, 2e-4f);
    // Strengths above 1 act as 1.
    T3DLut over;
    over.CopyFrom(&board);
    run(over, 4.0f);
    EXPECT_EQ(over.PlaneG[100], smoothed.PlaneG[100]);
  }
}

TEST(T3DLutWeights, NodeAndWeightOperations) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  T3DLut lut;
  ASSERT_TRUE(lut.SetSize(2));
  auto weights = [&](std::vector<float> w) { std::copy(w.begin(), w.end(), lut.PlaneWeight); };
  auto expectWeights = [&](std::vector<float> w) {
    for (size_t i = 0; i < w.size(); ++i) EXPECT_NEAR(lut.PlaneWeight[i], w[i], 1e-6f) << "node " << i;
  };
  weights({0.1f, 0.3f, 0.5f, 0.7f, 0.9f, 0.2f, 0.8f, nan});
  lut.BandWeights(0.2f, 0.4f, 0.6f, 0.8f);
  expectWeights({0, 0.5f, 1, 0.5f, 0, 0, 0, 0});
  weights({nan, 0.5f, 0.1f, 0.9f, 0.3f, 0.7f, -1, 2});
  lut.RampWeights(0.3f, 0.7f);
  expectWeights({0, 0.5f, 0, 1, 0, 1, 0, 1});
  weights({nan, -1, 0.5f, 2, 1, 0, 0.25f, 1.5f});
  lut.ClampWeights();
  expectWeights({0, 0, 0.5f, 1, 1, 0, 0.25f, 1});
  lut.ScaleWeights(2);
  lut.OffsetWeights(-0.5f);
  lut.InvertWeights();
  expectWeights({1.5f, 1.5f, 0.5f, -0.5f, -0.5f, 1.5f, 1, -0.5f});
  lut.NormalizePlane(lut.PlaneWeight);
  expectWeights({1, 1, 1 / 3.0f, -1 / 3.0f, -1 / 3.0f, 1, 2 / 3.0f, -1 / 3.0f});
  weights({-1, -2, 0, 0, 0, 0, -3, 0});
  lut.NormalizePlane(lut.PlaneWeight);  // nothing above 0
  expectWeights({-1, -2, 0, 0, 0, 0, -3, 0});
  lut.ResetWeights();
  expectWeights({1, 1, 1, 1, 1, 1, 1, 1});

  // Node outputs: black, red, grey, dark grey, quarter grey, NaN and out-of-range values.
  const float r[8] = {0, 1, 0.5f, 0.1f, 0.25f, nan, 2, -1};
  const float g[8] = {0, 0, 0.5f, 0.1f, 0.25f, 0.5f, 0.5f, 0.5f};
  const float b[8] = {0, 0, 0.5f, 0.1f, 0.25f, 0.5f, 0.5f, 0.5f};
  auto nodes = [&] {
    std::copy(r, r + 8, lut.PlaneR), std::copy(g, g + 8, lut.PlaneG), std::copy(b, b + 8, lut.PlaneB);
  };
  nodes();
  lut.LumaToWeights();
  EXPECT_FLOAT_EQ(lut.PlaneWeight[1], 0.3f);
  EXPECT_FLOAT_EQ(lut.PlaneWeight[2], 0.5f);
  lut.ChromaToWeights();
  EXPECT_NEAR(lut.PlaneWeight[0], 0.0f, 1e-7f);
  EXPECT_NEAR(lut.PlaneWeight[2], 0.0f, 2e-5f);  // grey: next to no chroma
  EXPECT_FLOAT_EQ(lut.PlaneWeight[1], 1.3150425f);
  lut.ResetWeights();
  lut.FadeWeightsInShadows();
  EXPECT_EQ(lut.PlaneWeight[0], 0.0f);           // black: faded out
  EXPECT_NEAR(lut.PlaneWeight[4], 0.5f, 1e-6f);  // l = 0.25: half
  EXPECT_EQ(lut.PlaneWeight[2], 1.0f);           // l = 0.5: kept
  EXPECT_NEAR(lut.PlaneWeight[3], 0.5f - 0.5f * std::cos(0.2f * 3.14159265f), 1e-6f);
  lut.PlaneWeight[1] = 0.625f;
  lut.WeightsToRGB();
  EXPECT_EQ(lut.PlaneR[1], 0.625f);
  EXPECT_EQ(lut.PlaneG[1], 0.625f);
  EXPECT_EQ(lut.PlaneB[1], 0.625f);
  nodes();
  lut.Clamp01();
  const float clamped[8] = {0, 1, 0.5f, 0.1f, 0.25f, 0, 1, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(lut.PlaneR[i], clamped[i]) << i;
}

TEST(T3DLutWeights, TensionAndDilationOnCubicGrids) {
  T3DLut two;
  ASSERT_TRUE(two.SetSize(2));
  std::fill(two.PlaneWeight, two.PlaneWeight + 8, 5.0f);
  two.PlaneR[3] = 1;
  two.TensionToWeights();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(two.PlaneWeight[i], 0.0f);
  two.PlaneWeight[3] = 1;
  two.DilateWeights();
  EXPECT_EQ(two.PlaneWeight[3], 1.0f);
  EXPECT_EQ(two.PlaneWeight[2], 0.0f);

  T3DLut lut;
  ASSERT_TRUE(lut.SetSize(5));
  Impulse(lut, lut.PlaneB, 2, 2, 2);
  lut.TensionToWeights();
  EXPECT_EQ(lut.PlaneWeight[Index(lut, 2, 2, 2)], 6.0f);  // |0 - 2 + 0| along each axis
  EXPECT_EQ(lut.PlaneWeight[Index(lut, 1, 2, 2)], 1.0f);  // |0 - 0 + 1| along red only
  EXPECT_EQ(lut.PlaneWeight[Index(lut, 1, 1, 2)], 0.0f);
  EXPECT_EQ(lut.PlaneWeight[Index(lut, 0, 2, 2)], 0.0f);  // border

  Impulse(lut, lut.PlaneWeight, 2, 2, 1);
  lut.PlaneWeight[Index(lut, 0, 0, 0)] = 0.5f;
  lut.DilateWeights();
  EXPECT_EQ(lut.PlaneWeight[Index(lut, 2, 2, 1)], 1.0f);
  EXPECT_EQ(lut.PlaneWeight[Index(lut, 3, 3, 2)], 0.5f);  // a corner neighbour
  EXPECT_EQ(lut.PlaneWeight[Index(lut, 1, 1, 1)], 0.5f);
  EXPECT_EQ(lut.PlaneWeight[Index(lut, 2, 2, 0)], 0.0f);  // border: stays
  EXPECT_EQ(lut.PlaneWeight[Index(lut, 0, 0, 0)], 0.5f);
  EXPECT_EQ(lut.PlaneWeight[Index(lut, 1, 1, 3)], 0.0f);  // two layers away
}

TEST(T3DLutResample, HalvingAndDoublingKeepTheMapping) {
  struct Case {
    int from, to;
    bool up;
  };
  for (const Case& c : {Case{65, 32, false}, Case{33, 16, false}, Case{9, 4, false}, Case{5, 2, false},
                        Case{17, 33, true}, Case{5, 9, true}, Case{2, 3, true}}) {
    SCOPED_TRACE(::testing::Message() << c.from << " -> " << c.to);
    T3DLut src, lut;
    MakeIdentity(src, c.from);
    if (c.up) {
      lut.UpSample2xCubic(src);
    } else {
      lut.CopyFrom(&src);
      lut.DownSample2xCubic();
    }
    ASSERT_EQ(lut.NumLevels, c.to);
    ASSERT_EQ(lut.NumPoints, c.to * c.to * c.to);
    if (!c.up) {
      // Halving samples only inner cells and the two end nodes: the identity comes back.
      EXPECT_LE(IdentityError(lut), 1e-6f);
    } else {
      // Doubling samples the border cells, where the repeated end node bends the curve; the
      // three smoothing passes carry the bend a few nodes inwards.
      EXPECT_LE(IdentityError(lut), 0.02f);
      if (c.to >= 33) {
        EXPECT_LE(IdentityError(lut, 5, c.to - 6), 1e-5f);
      }
    }
  }
  // A mapping, not just a grid: the doubled graded LUT agrees with the source at shared nodes.
  T3DLut graded, doubled;
  MakeGraded(graded, 17);
  doubled.UpSample2xCubic(graded);
  EXPECT_NEAR(doubled.PlaneG[Index(doubled, 16, 16, 16)], graded.PlaneG[Index(graded, 8, 8, 8)], 1e-5f);
  EXPECT_NEAR(doubled.PlaneR[Index(doubled, 20, 8, 12)], graded.PlaneR[Index(graded, 10, 4, 6)], 2e-2f);

  MessageCapture capture;
  doubled.UpSample2xCubic(doubled);
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{"Error in UpSample2xCubic - src=dest"});
  EXPECT_EQ(doubled.NumLevels, 33);
}

}  // namespace
}  // namespace chromlet
