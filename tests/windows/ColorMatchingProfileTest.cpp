// The colour match analysis and matching on small synthetic images and a real preset, with a
// host that records what the matching held and released.
#include "windows/ColorMatchingProfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "colour/RGBLabXYZ.h"
#include "core/LogGamma.h"
#include "core/ShowMessageUniversal.h"
#include "grading/ChromletPresets.h"
#include "grading/Controller.h"
#include "grading/ControlledParameter.h"
#include "grading/LUTProcessing_ABGrid.h"
#include "grading/LUTProcessing_Basic.h"
#include "grading/LUTProcessing_ModelCurves.h"
#include "grading/models/DisplacementGridDots.h"

namespace chromlet {
namespace {

class FakeHost : public TColorMatchHost {
 public:
  FakeHost() : preset(&controllers) {}
  TControllersArray controllers;
  TChromletPreset preset;
  int lock = 0, blocks = 0, unblocks = 0, syncUpdates = 0, requests = 0, maps = 0;
  bool throwOnUpdate = false;
  TChromletPreset* MatchPreset() override { return &preset; }
  void RaiseUpdateLock() override { ++lock; }
  void LowerUpdateLock() override { --lock; }
  bool BlockCalculator() override { ++blocks; return true; }
  void UnblockCalculator() override { ++unblocks; }
  void InvalidateStages(int32_t) override {}
  bool MapThroughStage(int32_t, TImage32&) override { ++maps; return true; }
  void UpdateImageSync() override {
    if (throwOnUpdate) throw std::runtime_error("update");
    ++syncUpdates;
  }
  void RequestImage() override { ++requests; }
};

// Hue wheel pixels: colour i of n around the circle at the given lightness, with counts
// weighted by `weight(i)`.
TImage32 HueImage(int32_t width, int32_t height, float hueShift, float chroma) {
  TImage32 img{};
  img.Alloc(width, height);
  const TColorModelRecord& m = CurrentColorModel();
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      // Three clusters of hue so the profiles have peaks.
      const int32_t cluster = (x * 3) / width;
      const float a = float(cluster) / 3.0f * 6.2831853f + hueShift + 0.02f * float(y % 5);
      float r, g, b;
      m.ModelToRGB(50.0f + float(y % 7), chroma * std::sin(a), chroma * std::cos(a), r, g, b);
      auto c = [](float v) { return uint8_t(std::clamp(std::lround(v * 255), 0L, 255L)); };
      img.Pixel(x, y) = {c(b), c(g), c(r), 255};
    }
  return img;
}

TImage32 Flat(int32_t w, int32_t h, uint8_t v) {
  TImage32 img{};
  img.Alloc(w, h);
  for (int32_t i = 0; i < img.Size; ++i) img.Data[i] = {v, v, v, 255};
  return img;
}

struct Fixture : ::testing::Test {
  void SetUp() override { SelectColorModel(kDefaultGridColorModel); }
  FakeHost host;
  TColorMatchAnalysis analysis;
  TColorMatchSettings settings;
};

TEST(ColorMatchSettings, OpeningAndResetValuesDiffer) {
  TColorMatchSettings s;
  EXPECT_EQ(s.Values[mcArea], 70);
  EXPECT_EQ(s.Values[mcLockedRange], 10);
  s.Double = true;
  s.Reset();
  EXPECT_EQ(s.Values[mcArea], 90);
  EXPECT_EQ(s.Values[mcLockedRange], 3);
  EXPECT_EQ(s.Values[mcCurvesGrading], 30);
  EXPECT_FALSE(s.Double);
  EXPECT_FLOAT_EQ(s.Position(mcLumRange), 0.8f);  // (90 - 50) / 50
  EXPECT_FLOAT_EQ(s.LowerBound(), 5);
  EXPECT_FLOAT_EQ(s.UpperBound(), 95);
  s.ToZero();
  EXPECT_EQ(s.Values[mcHue], 0);
  EXPECT_EQ(s.Values[mcArea], 90);
}

TEST(ColorMatchImages, HalvedAtMostTwice) {
  struct Case { int32_t w, h, ew, eh; } cases[] = {
      {800, 600, 800, 600},    // exactly at the limit: kept
      {801, 600, 400, 300},    // one pixel row more: halved
      {2000, 1000, 500, 250},  // two halvings
      {3000, 3000, 750, 750},  // still above the limit after two: no third
      {1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    TImage32 img = Flat(c.w, c.h, 100);
    TImage32 r = ReduceImageForMatching(img);
    EXPECT_EQ(r.Width, c.ew);
    EXPECT_EQ(r.Height, c.eh);
    img.Dispose();
    r.Dispose();
  }
}

TEST(ColorMatchImages, DitherSaturatesAndRepeats) {
  TImage32 white = Flat(64, 64, 255);
  std::mt19937 gen(kMatchDitherSeed);
  AddMatchDither(white, gen);
  for (int32_t i = 0; i < white.Size; ++i) ASSERT_EQ(white.Data[i].R, 255) << i;  // no wrap to 0

  TImage32 a = Flat(32, 32, 100), b = Flat(32, 32, 100);
  std::mt19937 g1(kMatchDitherSeed), g2(kMatchDitherSeed);
  AddMatchDither(a, g1);
  AddMatchDither(b, g2);
  EXPECT_TRUE(a.IsEqual(b));
  int32_t ones = 0;
  for (int32_t i = 0; i < a.Size; ++i) ones += a.Data[i].G - 100;
  EXPECT_GT(ones, a.Size / 3);
  EXPECT_LT(ones, 2 * a.Size / 3);
  white.Dispose();
  a.Dispose();
  b.Dispose();
}

TEST(ColorMatchWhiteBalance, Cases) {
  float gains[3];
  const float black[3] = {0, 0, 0}, grey[3] = {0.2f, 0.2f, 0.2f}, warm[3] = {0.4f, 0.2f, 0.1f}, one[3] = {1, 1, 1};
  EXPECT_FALSE(MatchWhiteBalance(black, grey, 2, gains));
  EXPECT_FLOAT_EQ(gains[0], 1);
  EXPECT_TRUE(MatchWhiteBalance(grey, warm, 1, gains));
  EXPECT_NEAR(gains[0], 2, 1e-6);
  EXPECT_NEAR(gains[2], 0.5, 1e-6);
  EXPECT_TRUE(MatchWhiteBalance(grey, warm, 0, gains));
  EXPECT_FLOAT_EQ(gains[0], 1);
  EXPECT_TRUE(MatchWhiteBalance(warm, one, 2, gains));  // "Similar images": from the source alone
  EXPECT_NEAR(gains[0], 1 / (0.4f * 0.4f), 1e-4);
  EXPECT_NEAR(gains[2], 100, 1e-3);
}

TEST_F(Fixture, GuardReleasesOnEveryPath) {
  {
    TMatchingUpdateGuard g(host);
    EXPECT_EQ(host.lock, 1);
  }
  EXPECT_EQ(host.lock, 0);
  EXPECT_EQ(host.unblocks, 1);
  EXPECT_EQ(host.requests, 1);  // a matching that failed midway asks for its image again
  {
    TMatchingUpdateGuard g(host);
    g.FinishWithUpdate();
  }
  EXPECT_EQ(host.lock, 0);
  EXPECT_EQ(host.unblocks, 1);  // the update let the calculator go: not released twice
  EXPECT_EQ(host.syncUpdates, 1);
  EXPECT_EQ(host.requests, 1);

  // DoMatching whose image update fails: reported, lock and block released.
  TImage32 src = HueImage(60, 40, 0, 30), ref = HueImage(60, 40, 0.5f, 30);
  ASSERT_TRUE(analysis.PrepareSourceImages(src, ref));
  ASSERT_TRUE(analysis.StartMatching(host, settings));
  host.throwOnUpdate = true;
  TReportCollector capture;
  EXPECT_FALSE(analysis.DoMatching(host, settings));
  EXPECT_EQ(host.lock, 0);
  EXPECT_EQ(host.blocks, host.unblocks + host.syncUpdates);
  ASSERT_EQ(capture.Texts().size(), 1u);
  EXPECT_EQ(capture.Texts()[0], "Exception in DoMatching, I=-1, MHV=32");
  src.Dispose();
  ref.Dispose();
}

TEST_F(Fixture, BlackSourceGivesNeutralWhiteBalance) {
  TImage32 src = Flat(40, 40, 0), ref = HueImage(40, 40, 0, 20);
  host.preset.Basic->Temperature->SetValue(0.9f);
  ASSERT_TRUE(analysis.PrepareSourceImages(src, ref));
  ASSERT_TRUE(analysis.StartMatching(host, settings));
  EXPECT_TRUE(analysis.NeutralWhiteBalance);
  EXPECT_FLOAT_EQ(host.preset.Basic->Temperature->Value(), 0.5f);
  EXPECT_FLOAT_EQ(host.preset.Basic->Tint->Value(), 0.5f);
  src.Dispose();
  ref.Dispose();
}

TEST_F(Fixture, SimilarImagesTakesTheReferenceAsWhite) {
  TImage32 src = Flat(40, 40, 150), ref = Flat(40, 40, 90);
  // A warm mid-grey source.
  for (int32_t i = 0; i < src.Size; ++i) src.Data[i] = {120, 128, 140, 255};
  settings.SimilarImages = true;
  ASSERT_TRUE(analysis.PrepareSourceImages(src, ref));
  ASSERT_TRUE(analysis.StartMatching(host, settings));
  const float w = settings.Position(mcWhiteBalance) * 2;
  EXPECT_NEAR(analysis.GainR, std::pow(1 / GammaSRGBToLinear(140 / 255.0f), w), 1e-3);
  EXPECT_NEAR(analysis.GainB, std::pow(1 / GammaSRGBToLinear(120 / 255.0f), w), 1e-3);
  src.Dispose();
  ref.Dispose();
}

TEST_F(Fixture, LockedRangeZeroAddsNoBump) {
  TImage32 src = HueImage(90, 40, 0, 30), ref = HueImage(90, 40, 1.0f, 30);
  settings.Smoothing = false;
  settings.HueMethod = 1;  // keeps the vectors as amounts, so the bump is visible
  ASSERT_TRUE(analysis.PrepareSourceImages(src, ref));
  ASSERT_TRUE(analysis.StartMatching(host, settings));
  settings.Values[mcLockedRange] = 0;
  analysis.PrepareHueVectors(settings, 0, 0.25f, 0);
  std::vector<float> without(analysis.SourceHue.Data, analysis.SourceHue.Data + kMatchHueBins);
  analysis.PrepareHueVectors(settings, 0, 0.25f, 0.1f);
  float added = 0;
  for (int32_t i = 0; i < kMatchHueBins; ++i) added += analysis.SourceHue.Data[i] - without[size_t(i)];
  EXPECT_GT(added, 1.0f);  // with a width there is a bump: t = round(31 × 0.1 × 4) = 12 bins
  EXPECT_NEAR(analysis.SourceHue.Data[32] - without[32], 0.4f, 1e-5);  // its peak at bin 128 × 0.25
  src.Dispose();
  ref.Dispose();
}

// Angles of the rim dots of a circular grid.
std::vector<float> RimAngles(const T2DEnvelopeDots& g) {
  std::vector<float> a;
  for (int32_t p = 0; p < g.Cols; ++p) a.push_back(g.Dots[size_t(p)][size_t(g.Rows - 1)].Angle());
  return a;
}

TEST_F(Fixture, HueZeroKeepsHuesAndDoubleFillsGridTwo) {
  TImage32 src = HueImage(90, 60, 0, 35), ref = HueImage(90, 60, 0.8f, 15);
  ASSERT_TRUE(analysis.PrepareSourceImages(src, ref));
  T2DEnvelopeDots circular;
  circular.CopyFrom(*host.preset.ABGrid->Highlights->Grid);
  circular.SetSize(32, circular.Rows);
  circular.InitializeCircular(true);
  const std::vector<float> start = RimAngles(circular);

  settings.Values[mcHue] = 0;
  ASSERT_TRUE(analysis.StartMatching(host, settings));
  ASSERT_TRUE(analysis.DoMatching(host, settings));
  T2DEnvelopeDots& g1 = *host.preset.ABGrid->Highlights->Grid;
  ASSERT_EQ(g1.Cols, 32);
  const std::vector<float> kept = RimAngles(g1);
  for (size_t i = 0; i < kept.size(); ++i) EXPECT_NEAR(kept[i], start[i], 0.01) << i;
  EXPECT_EQ(host.lock, 0);
  EXPECT_EQ(host.syncUpdates, 1);
  EXPECT_TRUE(host.preset.ABGrid->Enabled->GetBoolean());
  EXPECT_TRUE(host.preset.ModelCurves->LuminanceCurveEnabled->GetBoolean());

  settings.Values[mcHue] = 100;
  ASSERT_TRUE(analysis.DoMatching(host, settings));
  const std::vector<float> turned = RimAngles(g1);
  float moved = 0;
  for (size_t i = 0; i < turned.size(); ++i) moved = std::max(moved, std::fabs(turned[i] - start[i]));
  EXPECT_GT(moved, 0.05f);
  T2DEnvelopeDots& g2 = *host.preset.ABGrid->Shadows->Grid;
  const std::vector<float> shadowsBefore = RimAngles(g2);
  for (size_t i = 0; i < shadowsBefore.size(); ++i) EXPECT_NEAR(shadowsBefore[i], start[i], 0.01);

  settings.Double = true;
  ASSERT_TRUE(analysis.StartMatching(host, settings));
  ASSERT_TRUE(analysis.DoMatching(host, settings));
  EXPECT_TRUE(host.preset.ABGrid->Double->GetBoolean());
  const std::vector<float> shadows = RimAngles(g2);
  float movedShadows = 0;
  for (size_t i = 0; i < shadows.size(); ++i) movedShadows = std::max(movedShadows, std::fabs(shadows[i] - start[i]));
  EXPECT_GT(movedShadows, 0.05f);
  src.Dispose();
  ref.Dispose();
}

TEST(ColorMatchHue, ShiftTakesTheShortWayRound) {
  EXPECT_NEAR(WrapHueShift(-0.894f), 0.106f, 1e-6);
  EXPECT_NEAR(WrapHueShift(0.6f), -0.4f, 1e-6);
  EXPECT_NEAR(WrapHueShift(0.1f), 0.1f, 1e-6);
  EXPECT_LE(std::fabs(WrapHueShift(0.5f)), 0.5f);
}

// Change of hue in turns between two rim angles. A dot's angle runs clockwise from +Y, hue
// counter-clockwise from +X, so the hue changes by minus the angle.
float HueChange(float fromAngle, float toAngle) { return WrapHueShift((fromAngle - toAngle) / 6.2831853f); }

// One band of hues, `spread` turns wide around `centre` (turns counter-clockwise from +X).
TImage32 HueBand(int32_t width, int32_t height, float centre, float spread) {
  TImage32 img{};
  img.Alloc(width, height);
  const TColorModelRecord& m = CurrentColorModel();
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const float t = (centre + spread * (float(x) / float(width - 1) - 0.5f)) * 6.2831853f;
      float r, g, b;
      m.ModelToRGB(50.0f + float(y % 7), 30 * std::cos(t), 30 * std::sin(t), r, g, b);
      auto c = [](float v) { return uint8_t(std::clamp(std::lround(v * 255), 0L, 255L)); };
      img.Pixel(x, y) = {c(b), c(g), c(r), 255};
    }
  return img;
}

// A band of hues across the start of the hue circle, turned a tenth of a turn, with a locked range
// just beside it: the spokes in the band turn the short way, towards the reference, not most of
// a turn the other way.
TEST_F(Fixture, HueMatchTurnsTheShortWayAcrossTheStartOfTheCircle) {
  TImage32 src = HueBand(96, 60, 0.98f, 0.1f), ref = HueBand(96, 60, 0.08f, 0.1f);
  ASSERT_TRUE(analysis.PrepareSourceImages(src, ref));
  T2DEnvelopeDots circular;
  circular.CopyFrom(*host.preset.ABGrid->Highlights->Grid);
  circular.SetSize(32, circular.Rows);
  circular.InitializeCircular(true);
  const std::vector<float> start = RimAngles(circular);
  for (const int method : {0, 1}) {
    settings.HueMethod = method;
    settings.Values[mcHue] = 100;
    settings.Values[mcLockedRange] = 10;
    settings.Values[mcLockedHue] = 200;  // locks hues near 0.056, just beside the band's middle
    ASSERT_TRUE(analysis.StartMatching(host, settings));
    ASSERT_TRUE(analysis.DoMatching(host, settings));
    const std::vector<float> turned = RimAngles(*host.preset.ABGrid->Highlights->Grid);
    ASSERT_EQ(turned.size(), start.size());
    int checked = 0;
    for (size_t i = 0; i < turned.size(); ++i) {
      // Spoke i of a circular grid lies at hue 0.25 − i / spokes.
      const float hue = 0.25f - float(i) / float(turned.size());
      if (std::fabs(WrapHueShift(hue - 0.98f)) > 0.035f) continue;  // outside the band's middle
      ++checked;
      const float t = HueChange(start[i], turned[i]);
      EXPECT_GT(t, 0.015f) << "method " << method << " spoke " << i;
      EXPECT_LT(t, 0.2f) << "method " << method << " spoke " << i;
    }
    EXPECT_GE(checked, 2);
  }
  src.Dispose();
  ref.Dispose();
}

TEST_F(Fixture, LuminanceCurveFollowsTheReferenceAndStaysStraightAtZero) {
  TImage32 src = Flat(40, 40, 60), ref = Flat(40, 40, 160);
  for (int32_t i = 0; i < src.Size; ++i) {
    const uint8_t v = uint8_t(40 + (i % 40) * 2);
    src.Data[i] = {v, v, v, 255};
    const uint8_t w = uint8_t(110 + (i % 40) * 2);
    ref.Data[i] = {w, w, w, 255};
  }
  ASSERT_TRUE(analysis.PrepareSourceImages(src, ref));
  ASSERT_TRUE(analysis.StartMatching(host, settings));
  TEnvelopeDots curve;
  analysis.MatchLuminanceCurve(0, curve);
  for (int32_t x = 1000; x < 16000; x += 1500) EXPECT_NEAR(curve.GetValue(x), x * 2, 400) << x;
  analysis.MatchLuminanceCurve(1, curve);
  EXPECT_GT(curve.GetValue(6000), 12000 + 4000);  // a darker source is lifted
  src.Dispose();
  ref.Dispose();
}

}  // namespace
}  // namespace chromlet
