#include "colour/LibColorDecisionList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "grading/models/EnvGraphDots.h"

namespace chromlet {
namespace {

std::string Points(const TEnvelopeDots& curve) {
  std::string text;
  for (int i = 0; i < curve.Count; ++i)
    text += "(" + std::to_string(curve.Dots[i].X) + "," + std::to_string(curve.Dots[i].Y) + ")";
  return text;
}

TEST(ColorWheels, DotOffsetsAreCosines120DegreesApart) {
  // Up red, lower left green, lower right blue; the brightness shifts all three.
  struct Case { float x, y, amount, r, g, b; };
  const Case cases[] = {
      {0, 1, 0, 1, -0.5f, -0.5f},
      {0, 0, 0.3f, 0.3f, 0.3f, 0.3f},
      {-0.8660254f, -0.5f, 0, -0.5f, 1, -0.5f},
      {0.8660254f, -0.5f, 0, -0.5f, -0.5f, 1},
      {0, -0.5f, 0.1f, 0.1f - 0.5f, 0.1f + 0.25f, 0.1f + 0.25f},
      {-1, 0, 0, 0, 0.8660254f, -0.8660254f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    float r, g, b;
    WheelDotToRGBOffsets(r, g, b, c.x, c.y, c.amount);
    EXPECT_NEAR(r, c.r, 1e-6);
    EXPECT_NEAR(g, c.g, 1e-6);
    EXPECT_NEAR(b, c.b, 1e-6);
  }
}

TEST(ColorWheels, LiftGammaGainFromThreeDots) {
  TLGGValues v;
  ColorWheelsToLGG({0, 0, 0}, {0, 0, 0}, {0, 0, 0}, v);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(v.Offset[c], 0.0f);
    EXPECT_EQ(v.Power[c], 1.0f);
    EXPECT_EQ(v.Slope[c], 1.0f);
  }
  // Lift brightness 100: offsets 0.1; gamma dot up: offsets (1, -0.5, -0.5) give powers 0.5^o;
  // gain dot up: slopes 1 + 0.25 o.
  ColorWheelsToLGG({0, 0, 100}, {0, 100, 0}, {0, 100, 0}, v);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(v.Offset[c], 0.1f, 1e-7);
  EXPECT_NEAR(v.Power[0], 0.5f, 1e-6);
  EXPECT_NEAR(v.Power[1], std::sqrt(2.0f), 1e-6);  // the gamma wheel is 0.5^o, not a square root
  EXPECT_NEAR(v.Power[2], std::sqrt(2.0f), 1e-6);
  EXPECT_NEAR(v.Slope[0], 1.25f, 1e-6);
  EXPECT_NEAR(v.Slope[1], 0.875f, 1e-6);
  EXPECT_NEAR(v.Slope[2], 0.875f, 1e-6);
}

TEST(ColorWheels, RGBOffsetsInPixelLayout) {
  TBGRAPixel128 out[3];
  for (auto& p : out) p = {9, 9, 9, 7};
  ColorWheelsToRGBOffsets({0, 100, 0}, {0, 0, 50}, {87, -50, 0}, out);
  EXPECT_NEAR(out[0].R, 1.0f, 1e-6);
  EXPECT_NEAR(out[0].G, -0.5f, 1e-6);
  EXPECT_NEAR(out[0].B, -0.5f, 1e-6);
  EXPECT_NEAR(out[1].R, 0.5f, 1e-6);
  EXPECT_NEAR(out[1].B, 0.5f, 1e-6);
  EXPECT_NEAR(out[2].B, 1.0f, 0.01);  // (0.87, -0.5) is nearly the blue corner
  for (const auto& p : out) EXPECT_EQ(p.A, 7.0f) << "the fourth single is left alone";
}

TEST(ColorWheels, SOPCurvePoints) {
  // Outputs are written on the 32768 scale; the curve model keeps its points at 32767 at most,
  // so an output of 1 ends at 32767.
  TEnvelopeDots r, g, b;
  TLGGValues v;
  SOPToCurves(v, r, g, b);
  const std::string diagonal = "(0,0)(3277,6554)(6554,13108)(9830,19660)(13107,26214)(16384,32767)";
  EXPECT_EQ(Points(r), diagonal);
  EXPECT_EQ(Points(g), diagonal);
  EXPECT_EQ(Points(b), diagonal);
  // Slope 2: the rising part ends at input 0.5. Offset -0.2 with slope 1.25: it runs from
  // 0.16 to 0.96. A slope of 0.01 or less spans the whole input.
  v.Slope[0] = 2;
  v.Offset[1] = -0.2f;
  v.Slope[1] = 1.25f;
  v.Slope[2] = 0.01f;
  v.Offset[2] = 0.5f;
  v.Power[2] = 2;
  SOPToCurves(v, r, g, b);
  EXPECT_EQ(Points(r), "(0,0)(1638,6552)(3277,13108)(4915,19660)(6554,26216)(8192,32767)");
  ASSERT_EQ(g.Count, 6);
  EXPECT_EQ(g.Dots[0].X, 2621);  // round(0.16 x 16384)
  EXPECT_EQ(g.Dots[0].Y, 0);
  EXPECT_EQ(g.Dots[5].X, 15729);  // round(0.96 x 16384)
  EXPECT_EQ(g.Dots[5].Y, 32767);
  ASSERT_EQ(b.Count, 6);
  for (int i = 0; i < 6; ++i) {
    const double x = b.Dots[i].X / 16384.0, out = std::pow(0.01 * x + 0.5, 2.0);
    EXPECT_EQ(b.Dots[i].X, std::lround(i / 5.0 * 16384)) << i;
    EXPECT_NEAR(b.Dots[i].Y, out * 32768, 0.51) << i;
  }
  // The curve model reads the points: the identity gives y = 2x on its way.
  EXPECT_NEAR(r.GetValueS(4096), 16384, 1);
}

TEST(ColorWheels, SOPCurveWithAnOffsetBeyondOneStaysInOrder) {
  TEnvelopeDots r, g, b;
  TLGGValues v;
  v.Offset[0] = 1.5f;
  SOPToCurves(v, r, g, b);
  ASSERT_EQ(r.Count, 6);
  for (int i = 1; i < 6; ++i) EXPECT_GT(r.Dots[i].X, r.Dots[i - 1].X);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(r.Dots[i].Y, 32767) << "limited to the curve's top";
}

TEST(ColorWheels, CatmullRomSpline) {
  EXPECT_EQ(CatmullRom(0, 3, 5, 7, 2), 5.0f);
  EXPECT_EQ(CatmullRom(1, 3, 5, 7, 2), 7.0f);
  EXPECT_EQ(CatmullRom(0.5f, 0, 0, 1, 1), 0.5f);
  // t = 0.5 on (0, 1, 2, 4): 0.5 (2 + 1 + (0 - 5 + 8 - 4) / 4 + (3 - 0 - 6 + 4) / 8) = 1.4375.
  EXPECT_FLOAT_EQ(CatmullRom(0.5f, 0, 1, 2, 4), 1.4375f);
  EXPECT_EQ(CatmullRomSegment(0.3f, 0.5f, 0.5f, 1, 2, 3, 4), 3.0f) << "no width gives P2";
  EXPECT_FLOAT_EQ(CatmullRomSegment(0.75f, 0.5f, 1.0f, 0, 0, 1, 1), 0.5f);

  const float x[5] = {-0.00001f, 0.25f, 0.5f, 0.75f, 1.0001f};
  const float y[5] = {0, 0.3f, -0.1f, 0.2f, 0};
  EXPECT_EQ(SMHSplineValue(-1, x, y), 0.0f);
  EXPECT_EQ(SMHSplineValue(2, x, y), 0.0f);
  EXPECT_EQ(SMHSplineValue(1.0001f, x, y), 0.0f);
  for (int k = 1; k < 4; ++k) EXPECT_FLOAT_EQ(SMHSplineValue(x[k], x, y), y[k]) << "passes its nodes";
  for (float q : {0.0f, 0.1f, 0.33f, 0.5f, 0.9f, 1.0f}) {
    const float flat[5] = {q, q, q, q, q};
    EXPECT_NEAR(SMHSplineValue(q, x, flat), q, 1e-7) << q;
  }
}

TEST(ColorWheels, SMHCurvePoints) {
  TEnvelopeDots r, g, b;
  TWheelOffsets w;
  w.Splits[0] = 0.2f;
  w.Splits[1] = 0.5f;
  w.Splits[2] = 0.8f;
  SMHWheelsToCurves(w, r, g, b);
  ASSERT_EQ(r.Count, 11);
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(r.Dots[i].X, std::lround(i / 10.0 * 16384)) << i;
    EXPECT_EQ(r.Dots[i].Y, std::min(2 * r.Dots[i].X, 32767)) << "zero offsets give the diagonal, " << i;
  }
  // Midtones red +0.5 at the split 0.5: the point at 0.5 moves by 0.2 x 0.5; the ends stay.
  w.Wheels[1].R = 0.5f;
  w.Wheels[0].B = -1.0f;
  SMHWheelsToCurves(w, r, g, b);
  EXPECT_EQ(r.Dots[5].Y, 19661);  // round(0.6 x 32768)
  EXPECT_EQ(r.Dots[0].Y, 0);
  EXPECT_EQ(r.Dots[10].Y, 32767);
  EXPECT_EQ(g.Dots[5].Y, 16384);
  EXPECT_NEAR(b.Dots[2].Y, 0, 2) << "shadows blue -1 at 0.2";
}

}  // namespace
}  // namespace chromlet
