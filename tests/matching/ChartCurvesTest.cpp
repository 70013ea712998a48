// Curves from chart colour pairs: linearisation points from the greys, their averaging and
// the refusal without neutrals; the hue curves' points and skips; the debug window hook.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "matching/ColorChecker.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::MessageCapture;

// 24 pairs: 18 saturated colours, then six greys (white to black); sources are a camera-like
// response of the references.
struct Pairs {
  TImage128 src, dst;
  // Parallel to the pairs: true marks a grey, which holds for indices 18 to 23.
  TBooleanArray flags = TBooleanArray(24, false);
  Pairs() {
    src.Alloc(24, 1);
    dst.Alloc(24, 1);
    const float greys[6] = {0.9f, 0.6f, 0.4f, 0.25f, 0.12f, 0.04f};
    for (int i = 0; i < 24; ++i) {
      float r, g, b;
      if (i < 18) {
        // Red exceeds blue by at least 0.15 here, so none of these colours comes near a grey;
        // swapping the two on odd indices alternates which one leads.
        r = 0.2f + 0.04f * float(i), g = 0.1f + 0.02f * float(i % 5), b = 0.05f + 0.03f * float(i % 7);
        if (i % 2) std::swap(r, b);
      } else {
        r = g = b = greys[i - 18];
        flags[size_t(i)] = true;
      }
      dst.Data[i] = MakePixel128(r, g, b, 1);
      // Each channel has its own exponent, so the three curves differ and a mix-up of channels
      // would show.
      src.Data[i] = MakePixel128(std::pow(r, 1.2f), 0.9f * std::pow(g, 1.1f), std::pow(b, 1.3f), 1);
    }
  }
  ~Pairs() {
    src.Dispose();
    dst.Dispose();
  }
};

// Whole-number pairs can be compared exactly, so std::find can look for one expected point
// whatever its place in the curve.
std::vector<std::pair<int, int>> Points(const TEnvelopeDots& c) {
  std::vector<std::pair<int, int>> out;
  for (int i = 0; i < c.Count; ++i) out.emplace_back(int(c.Dots[i].X), int(c.Dots[i].Y));
  return out;
}

TEST(ChartCurves, LinearisationPointsFromTheGreys) {
  Pairs p;
  TEnvelopeDots r, g, b;
  ASSERT_TRUE(ColorCheckerMakeLinearizeCurves(p.src, p.dst, p.flags, false, false, r, g, b));
  ASSERT_EQ(r.Count, 6);
  ASSERT_EQ(b.Count, 6);
  const auto points = Points(g);
  // Grey 0.4: source 0.9 × 0.4^1.1 gives x = round(0.32605 × 16384), y = round(0.4 × 32768).
  const std::pair<int, int> want{int(std::nearbyint(0.9 * std::pow(0.4f, 1.1f) * 16384)), int(std::nearbyint(0.4f * 32768.0))};
  EXPECT_NE(std::find(points.begin(), points.end(), want), points.end());
  // The curve must come back with no update lock held, after success here as after the refusal in
  // the next test.
  EXPECT_EQ(r.UpdateLock, 0);

  // Two greys within 0.01 of each other become one averaged point.
  Pairs q;
  // Index 19 was the grey 0.6; at 0.905 it lies 0.005 from the 0.9 of index 18. Their sources,
  // about 0.8812 and 0.95, average to x = 15001, and the references to y = 29573, so five points
  // remain of six.
  q.dst.Data[19] = MakePixel128(0.905f, 0.905f, 0.905f, 1);
  q.src.Data[19] = MakePixel128(0.95f, 0.95f, 0.95f, 1);
  const float averagedX = (q.src.Data[18].R + 0.95f) / 2;
  ASSERT_TRUE(ColorCheckerMakeLinearizeCurves(q.src, q.dst, q.flags, false, false, r, g, b));
  EXPECT_EQ(r.Count, 5);
  const auto rp = Points(r);
  EXPECT_NE(std::find(rp.begin(), rp.end(), std::pair<int, int>{int(std::nearbyint(averagedX * 16384)),
                                                                  int(std::nearbyint((0.9f + 0.905f) / 2 * 32768))}),
            rp.end());
}

TEST(ChartCurves, NoNeutralsRefusedAndCurvesUntouched) {
  Pairs p;
  // The former greys become reds with a wide gap between the channels, so neither the values nor
  // the cleared flags offer a neutral.
  for (int i = 18; i < 24; ++i) p.dst.Data[i] = MakePixel128(0.9f, 0.2f, 0.1f + 0.01f * float(i), 1);
  p.flags.assign(24, false);
  TEnvelopeDots r, g, b;
  // A dot already in the curve makes it visible whether a refused call clears or extends it.
  r.AddDot(8000, 9000, 10);
  const int before = r.Count;
  MessageCapture capture;
  EXPECT_FALSE(ColorCheckerMakeLinearizeCurves(p.src, p.dst, p.flags, false, false, r, g, b));
  EXPECT_EQ(capture.Texts(),
            std::vector<std::string>{"Error: less than 3 neutral colors were found! Please check your reference values"});
  EXPECT_EQ(r.Count, before);
  EXPECT_EQ(r.UpdateLock, 0);
}

TEST(ChartCurves, HuePointsSkipDarkSourcesAndBrightReferences) {
  TImage128 src, dst;
  src.Alloc(3, 1);
  dst.Alloc(3, 1);
  src.Data[0] = MakePixel128(0.8f, 0.3f, 0.2f, 1);
  dst.Data[0] = MakePixel128(0.85f, 0.35f, 0.15f, 1);
  src.Data[1] = MakePixel128(0.02f, 0.005f, 0.004f, 1);  // lightness 8 or less
  dst.Data[1] = MakePixel128(0.05f, 0.01f, 0.01f, 1);
  src.Data[2] = MakePixel128(0.3f, 0.5f, 0.8f, 1);
  dst.Data[2] = MakePixel128(0.98f, 0.99f, 1.0f, 0);  // weight 0
  TBooleanArray flags(3, false);
  TEnvelopeDots hue, sat, light;
  // Static so that the lambda below can count without a capture; reset to 0 because the value
  // would survive into a repeated run of the test.
  static int shown = 0;
  shown = 0;
  const TCurveDebugViewProc saved = CurveDebugViewProc;
  CurveDebugViewProc = [](const TEnvelopeDots& c, const std::string&) {
    if (c.Cyclic) ++shown;
  };
  MakeHueCurvesFromPairs(src, dst, flags, true, hue, sat, light);
  CurveDebugViewProc = saved;
  EXPECT_EQ(shown, 2);
  EXPECT_TRUE(hue.Cyclic && sat.Cyclic && light.Cyclic);
  EXPECT_TRUE(hue.Bipolar && light.Bipolar && !sat.Bipolar);
  // Of the three pairs one is left: the second drops out for its dark source, the third for the 0
  // in the reference's fourth channel.
  ASSERT_EQ(sat.Count, 1);
  ASSERT_EQ(light.Count, 1);
  EXPECT_GT(sat.Dots[0].Y, 0);
  // No saturated pair at all: no points.
  TEnvelopeDots h2, s2, l2;
  // The flags were all false above; now they mark all three pairs as neutral, so even the first,
  // which gave a point before, is skipped.
  MakeHueCurvesFromPairs(src, dst, TBooleanArray(3, true), false, h2, s2, l2);
  EXPECT_EQ(s2.Count, 0);
  EXPECT_EQ(l2.Count, 0);
  src.Dispose();
  dst.Dispose();
}

}  // namespace
}  // namespace chromlet
