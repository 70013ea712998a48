/*
 * Checks the grid colour models through two doors: the table of records, read with
 * ColorModelRecordOf, and the selected record, which SelectColorModel sets and CurrentColorModel
 * and the polar and contrast wrappers read. The round-trip and grey tests walk the whole table and
 * never touch the selection. The selection is shared by the whole process, so a test that changes
 * it puts kDefaultGridColorModel back as its last step. Other tests call single conversions
 * directly for hues, whites, limits and fault reports.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <thread>

#include "colour/RGBLabXYZ.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(GridColorModels, SelectColorModelSwitchesTheWholeRecord) {
  SelectColorModel(gcmHSPe);
  EXPECT_EQ(CurrentColorModel().Model, gcmHSPe);
  EXPECT_EQ(ColorModelScale(), 1.0f);
  // Ids that name no model leave the selection as it was: 16 and 200 (200 - 128 = 72) both keep
  // gcmHSPe in force.
  SelectColorModel(16);
  SelectColorModel(200);  // low seven bits: 72
  EXPECT_EQ(CurrentColorModel().Model, gcmHSPe);
  // Bit 7 is dropped before the lookup, so 128 counts as 0 and selects gcmLAB instead of being
  // ignored like 16.
  SelectColorModel(128);
  EXPECT_EQ(CurrentColorModel().Model, gcmLAB);
  EXPECT_EQ(ColorModelScale(), 1.24f);
  SelectColorModel(2);
  EXPECT_EQ(ColorModelScale(), 1.05f);
  SelectColorModel(14);
  EXPECT_EQ(ColorModelScale(), 0.92f);
  EXPECT_EQ(CurrentColorModel().ModelToRGB, &CMYKXYtoRGBSingle);
  SelectColorModel(kDefaultGridColorModel);
}

// A reader never sees one model's routine with another's scale while the main thread switches.
TEST(GridColorModels, ReadersNeverPairTwoModels) {
  std::atomic<bool> stop{false};
  std::atomic<int> mismatches{0};
  std::thread reader([&] {
    while (!stop.load()) {
      // The record is fetched once per pass and its fields are read through that one reference. A
      // second call to CurrentColorModel could land after a switch and report a mismatch that no
      // reader of a single record would see.
      const TColorModelRecord& r = CurrentColorModel();
      const TColorModelRecord* want = ColorModelRecordOf(r.Model);
      if (r.RGBToModel != want->RGBToModel || r.Scale != want->Scale) ++mismatches;
    }
  });
  for (int i = 0; i < 20000; ++i) SelectColorModel(i % 2 ? gcmLXY : gcmCMYK);
  // The reader loops until it sees this flag, so the flag must be set before the join or the join
  // would not return.
  stop = true;
  reader.join();
  EXPECT_EQ(mismatches.load(), 0);
  SelectColorModel(kDefaultGridColorModel);
}

TEST(GridColorModels, InverseOfForwardReturnsTheColour) {
  const float colours[][3] = {{0.8f, 0.3f, 0.2f}, {0.2f, 0.5f, 0.7f}, {0.1f, 0.9f, 0.3f},
                              {0.6f, 0.6f, 0.1f}, {0.35f, 0.3f, 0.45f}, {0.9f, 0.85f, 0.8f},
                              {0.05f, 0.1f, 0.08f}, {0.5f, 0.5f, 0.5f}};
  for (int m = 0; m < kGridColorModelCount; ++m) {
    const TColorModelRecord* rec = ColorModelRecordOf(static_cast<TGridColorModel>(m));
    ASSERT_NE(rec, nullptr);
    for (const auto& c : colours) {
      float L, X, Y, R, G, B;
      rec->RGBToModel(c[0], c[1], c[2], L, X, Y);
      rec->ModelToRGB(L, X, Y, R, G, B);
      SCOPED_TRACE(::testing::Message() << "model " << m << " colour " << c[0] << "," << c[1] << "," << c[2]);
      // The tolerance of 4e-3 is about one step of an 8-bit channel (1 / 255 = 0.0039).
      EXPECT_NEAR(R, c[0], 4e-3);
      EXPECT_NEAR(G, c[1], 4e-3);
      EXPECT_NEAR(B, c[2], 4e-3);
    }
  }
}

TEST(GridColorModels, GreyLiesOnTheAxisAndBlackHasNoLightness) {
  for (int m = 0; m < kGridColorModelCount; ++m) {
    const TColorModelRecord* rec = ColorModelRecordOf(static_cast<TGridColorModel>(m));
    float L, X, Y;
    rec->RGBToModel(0.5f, 0.5f, 0.5f, L, X, Y);
    // The LABn warp raises a* and b* to the power 2/3, which magnifies rounding near zero: an a*
    // of 0.001 becomes 100 x 0.00001^(2/3) = 0.046. Hence the wider limit for that model alone.
    const double tol = m == gcmLABn ? 0.1 : 0.01;
    EXPECT_NEAR(X, 0, tol) << m;
    EXPECT_NEAR(Y, 0, tol) << m;
    rec->RGBToModel(0, 0, 0, L, X, Y);
    EXPECT_NEAR(L, 0, 1e-6) << m;
  }
}

TEST(GridColorModels, HSPeWhiteAndNegativeLightness) {
  float L, X, Y, R, G, B;
  RGBtoHSPeXYSingle(1, 1, 1, L, X, Y);
  EXPECT_EQ(X, 0);
  EXPECT_EQ(Y, 0);
  EXPECT_NEAR(L, 100, 1e-3);
  HSPeXYtoRGBSingle(100, 0, 0, R, G, B);
  EXPECT_NEAR(R, 1, 1e-5);
  EXPECT_NEAR(G, 1, 1e-5);
  EXPECT_NEAR(B, 1, 1e-5);
  // Negative L: linear values whose luma is 1 - luma(50); a grey here.
  HSPeXYtoRGBSingle(-50, 0, 0, R, G, B);
  // L* 50 gives a luma of (66 / 116)^3 = 0.184, so the grey expected for -50 is about 0.816 in
  // each channel.
  const double luma50 = std::pow((50 + 16) / 116.0, 3);
  EXPECT_NEAR(0.2126 * R + 0.7152 * G + 0.0722 * B, 1 - luma50, 1e-5);
  EXPECT_NEAR(R, 1 - luma50, 1e-5);
}

// Above white in every channel (a step before the grid left values over 1): white, as in HSPne.
TEST(GridColorModels, HSPeBeyondWhiteInEveryChannelIsWhite) {
  // The first element's type fixes the type of the list, which is why the second can be bare
  // braces. It also covers channels lying exactly at 1.
  for (const auto& [r, g, b] : {std::array<float, 3>{1.2f, 1.1f, 1.3f}, {1.0f, 1.5f, 1.0f}}) {
    float L, X, Y;
    RGBtoHSPeXYSingle(r, g, b, L, X, Y);
    EXPECT_EQ(X, 0) << r << " " << g << " " << b;
    EXPECT_EQ(Y, 0);
    // Lightness is not cut at 100 here; only X and Y collapse to the axis.
    EXPECT_GT(L, 100);
    RGBtoHSPneXYSingle(r, g, b, L, X, Y);
    EXPECT_EQ(X, 0);
    EXPECT_EQ(Y, 0);
  }
}

TEST(GridColorModels, HSP3AndIttenHues) {
  float H, S2, L;
  RGBtoHSP3Single(1, 1, 0, H, S2, L);
  EXPECT_NEAR(H, 1.0 / 6, 1e-6);
  RGBtoHSP3Single(0, 0, 1, H, S2, L);
  EXPECT_NEAR(H, 2.0 / 3, 1e-6);
  auto ittenHue = [](float r, float g, float b) {
    float l, x, y;
    RGBtoHSPIttenXYSingle(r, g, b, l, x, y);
    // Turns the angle of the plotted point back into a hue fraction, with hue 0 lying 30 degrees
    // below the X axis. Yellow at 1/3 therefore points straight up: (pi/2 + pi/6) / (2 pi) = 1/3.
    // Since atan2 goes negative below the axis, blue comes out as -1/3 and is wrapped to 2/3.
    double h = (std::atan2(y, x) + kPi / 6) / (2 * kPi);
    return h < 0 ? h + 1 : h;
  };
  EXPECT_NEAR(ittenHue(1, 1, 0), 1.0 / 3, 1e-5);
  EXPECT_NEAR(ittenHue(0, 0, 1), 2.0 / 3, 1e-5);
  EXPECT_NEAR(ittenHue(0, 1, 0), 0.5, 1e-5);
  EXPECT_NEAR(ittenHue(1, 0, 1), 5.0 / 6, 1e-5);
  // The readout pair inverts itself.
  float R, G, B;
  RGBtoHSP3Single(0.7f, 0.4f, 0.2f, H, S2, L);
  HSP3toRGBSingle(H, S2, L, R, G, B);
  EXPECT_NEAR(R, 0.7f, 3e-3);
  EXPECT_NEAR(G, 0.4f, 3e-3);
  EXPECT_NEAR(B, 0.2f, 3e-3);
  RGBtoHSP2Single(0.2f, 0.6f, 0.5f, H, S2, L);
  HSP2toRGBSingle(H, S2, L, R, G, B);
  EXPECT_NEAR(R, 0.2f, 3e-3);
  EXPECT_NEAR(G, 0.6f, 3e-3);
  EXPECT_NEAR(B, 0.5f, 3e-3);
  // Pure red: hue 1 in HSP (B >= G), 0 in HSPe, and 1/6 in the shifted readout.
  float S;
  RGBtoHSP2Single(1, 0, 0, H, S2, L);
  EXPECT_EQ(H, 1);
  // A little blue turns red toward magenta, so the shifted hue falls below red's 1/6 without
  // passing 0.
  RGBtoHSP2pSingle(1, 0, 0.2f, H, S, L);
  EXPECT_LT(H, 1.0 / 6);
  EXPECT_GT(H, 0);
}

TEST(GridColorModels, LABnWarpAndCMYKBound) {
  float L, X, Y;
  float La, a, b;
  RGBtoLABSingle(0.2f, 0.6f, 0.55f, La, a, b);  // a* < 0, b* < 0 (a cyan)
  // The expected values below raise -a to a fractional power, which would be NaN for a positive
  // a*, so the test stops here in that case.
  ASSERT_LT(a, 0);
  RGBtoLABnSingle(0.2f, 0.6f, 0.55f, L, X, Y);
  const double ap = -100 * std::pow(-a / 100.0, 2.0 / 3) / 0.95;
  const double bp = b < 0 ? -100 * std::pow(-b / 100.0, 2.0 / 3) / 1.1 : 100 * std::pow(b / 100.0, 2.0 / 3);
  EXPECT_NEAR(Y, bp, 1e-3);
  // A negative warped b also shifts X by half its size. For a* = b* = -12.5 the warp gives ap =
  // -25 / 0.95 = -26.3 and bp = -25 / 1.1 = -22.7, hence X = -37.7.
  EXPECT_NEAR(X, bp < 0 ? ap + bp / 2 : ap, 1e-3);

  for (float x = -100; x <= 100; x += 25)
    for (float y = -100; y <= 100; y += 25) {
      float R, G, B;
      CMYKXYtoRGBSingle(60, x, y, R, G, B);
      // Lightness 60 caps the brightest channel at 0.6 wherever the point lies, even in the
      // corners of the square.
      EXPECT_LE(std::max({R, G, B}), 0.6f + 1e-6f);
      EXPECT_GE(std::min({R, G, B}), 0);
    }
}

TEST(GridColorModels, PolarAndContrastWrappersOfTheCurrentModel) {
  SelectColorModel(gcmHSPn);
  float h, c, l, R, G, B;
  RGBtoModelPolar(0.7f, 0.3f, 0.2f, h, c, l);
  EXPECT_GE(h, 0);
  EXPECT_LE(h, 1);
  EXPECT_LE(c, 1);
  ModelPolartoRGB(h, c, l, R, G, B);
  EXPECT_NEAR(R, 0.7f, 3e-3);
  EXPECT_NEAR(G, 0.3f, 3e-3);
  EXPECT_NEAR(B, 0.2f, 3e-3);
  float L, X, Y;
  // Both directions need the same contrast, 0.4, and the same selected model to undo each other.
  RGBtoModelWithContrast(0.7f, 0.3f, 0.2f, 0.4f, L, X, Y);
  ModelToRGBWithContrast(L, X, Y, 0.4f, R, G, B);
  EXPECT_NEAR(R, 0.7f, 5e-3);
  EXPECT_NEAR(G, 0.3f, 5e-3);
  EXPECT_NEAR(B, 0.2f, 5e-3);
  SelectColorModel(kDefaultGridColorModel);
}

// The HSP forwards run per LUT node on the calculator thread: one report, not one per node.
TEST(GridColorModels, HSPForwardFaultIsReportedOnceThroughTheThreadSafeChannel) {
  testing::MessageCapture capture;
  float L, X, Y;
  for (int i = 0; i < 1000; ++i) RGBtoHSPeXYSingle(INFINITY, 0.2f, 0.1f, L, X, Y);
  const auto texts = testing::MessageCapture::Texts();
  ASSERT_EQ(texts.size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(texts[0].rfind("Exception in RGBtoHSPeXYSingle: R=", 0), 0u) << texts[0];
  EXPECT_EQ(texts[0], "Exception in RGBtoHSPeXYSingle: R=INF G=0.0331 B=0.0100");  // decoded values
}

}  // namespace
}  // namespace chromlet
