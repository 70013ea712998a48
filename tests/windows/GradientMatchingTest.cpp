// Gradient matching: the swatch check's four texts, the Luminance curve, the R, G, B points of
// clipped levels, and the guard's release on the asynchronous path.
#include "windows/ChromletGradientMatchingDialog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "colour/RGBLabXYZ.h"
#include "grading/ChromletPresets.h"
#include "grading/Controller.h"
#include "grading/ControlledParameter.h"
#include "grading/LUTProcessing_ModelCurves.h"
#include "grading/LUTProcessing_RGBCurves.h"

namespace chromlet {
namespace {

// Checks how gradient matching turns two rows of swatches into curves of a preset. Swatches builds
// a row of one hue at evenly spaced lightness, the analyzer is prepared from a source and a
// reference row, and ApplyGradientMatching writes its curves into the preset of this stub host.
// The host does no image work: it counts locks, blocks and requests, so a test can tell whether a
// run left them balanced. The analyzer has to be prepared before a check or a match.
class Host : public TColorMatchHost {
 public:
  Host() : preset(&controllers) {}
  // Declared before preset because the preset is constructed with a pointer to it; members are
  // built in declaration order.
  TControllersArray controllers;
  TChromletPreset preset;
  int lock = 0, blocks = 0, unblocks = 0, requests = 0;
  TChromletPreset* MatchPreset() override { return &preset; }
  void RaiseUpdateLock() override { ++lock; }
  void LowerUpdateLock() override { --lock; }
  bool BlockCalculator() override { ++blocks; return true; }
  void UnblockCalculator() override { ++unblocks; }
  void InvalidateStages(int32_t) override {}
  bool MapThroughStage(int32_t, TImage32&) override { return true; }
  void UpdateImageSync() override {}
  void RequestImage() override { ++requests; }
};

// Swatches of one hue and chroma at lightness levels first..last (0..255), count of them.
TImage128 Swatches(int32_t first, int32_t last, int32_t count, float hue, float chroma) {
  TImage128 img{};
  // The "no source swatches" case asks for zero swatches and gets an image without pixels.
  if (count <= 0) return img;
  img.Alloc(count, 1);
  for (int32_t i = 0; i < count; ++i) {
    // Levels are spaced evenly with both ends included: 40..220 with 10 swatches gives steps of
    // 20. A single swatch takes the first level, which avoids dividing by count - 1 = 0.
    const float level = count == 1 ? float(first) : float(first) + float(last - first) * float(i) / float(count - 1);
    float r, g, b;
    GradientPolarToRGB(hue, chroma, level / 255.0f, r, g, b);
    // Pixels are stored blue first, so red is the third component.
    img.Data[i] = {b, g, r, 1};
  }
  return img;
}

struct Gradient : ::testing::Test {
  void SetUp() override { SelectColorModel(10); }
  void Prepare(int32_t s0, int32_t s1, int32_t sn, int32_t r0, int32_t r1, int32_t rn, float chroma = 0.2f) {
    // The chroma argument reaches the source row only; the reference keeps hue 0.1 and chroma
    // 0.25.
    TImage128 local = Swatches(s0, s1, sn, 0.05f, chroma), global = Swatches(r0, r1, rn, 0.1f, 0.25f);
    PrepareGradientAnalyzers(analyzer, local, global, nullptr);
    // Both images go away here, while the tests use the analyzer afterwards, so it must not depend
    // on their pixels.
    local.Dispose();
    global.Dispose();
  }
  Host host;
  TDoubleGradientAnalyzer analyzer;
  TGradientMatchSettings settings;
};

TEST_F(Gradient, CheckTexts) {
  struct Case { int32_t s0, s1, sn, r0, r1, rn; const char* text; } cases[] = {
      {0, 0, 0, 60, 200, 6, "No source swatches found. Please add color swatches to use gradient matching."},
      {100, 110, 4, 60, 200, 6,
       "Source swatches have too narrow luminance range. Please add more darker or lighter swatches to the palette."},
      {60, 200, 6, 100, 110, 4,
       "Reference swatches have too narrow luminance range. Please add more darker or lighter swatches to the "
       "palette."},
      {100, 150, 5, 160, 220, 5,
       "Source and reference gradients have too narrow luminance overlapping. Please add more darker or lighter "
       "swatches to the palette."},
      {60, 200, 8, 70, 210, 8, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The same analyzer is prepared again for each case, so nothing of the previous case may
    // survive into the next text.
    Prepare(c.s0, c.s1, c.sn, c.r0, c.r1, c.rn);
    EXPECT_EQ(CheckGradientSwatches(analyzer), c.text);
  }
  // A failed check leaves the preset alone.
  Prepare(100, 150, 5, 160, 220, 5);
  // Five dots serve as a marker: the count still being 5 after the refusal shows that the curve
  // was not rewritten. Zero blocks shows that the check comes before the calculator is blocked.
  host.preset.Curves->Red->Curve->ResetDots(5);
  EXPECT_FALSE(ApplyGradientMatching(host, analyzer, settings));
  EXPECT_EQ(host.preset.Curves->Red->Curve->Count, 5);
  EXPECT_EQ(host.blocks, 0);
}

TEST_F(Gradient, LuminanceZeroKeepsTheCurveStraightAndItsSwitch) {
  Prepare(40, 220, 10, 60, 200, 10);
  settings.Values[gcLuminance] = 0;
  TModelCurvesAdjustments& mc = *host.preset.ModelCurves;
  // Switched off beforehand, so that the match turning it on would be noticed.
  mc.LuminanceCurveEnabled->SetBoolean(false);
  ASSERT_TRUE(ApplyGradientMatching(host, analyzer, settings));
  EXPECT_EQ(mc.Luminance->Curve->Count, 2);
  // X runs to 16384 and Y to 32767, so the middle 8192 giving 16384 is the straight line.
  EXPECT_EQ(mc.Luminance->Curve->GetValue(8192), 16384);
  EXPECT_FALSE(mc.LuminanceCurveEnabled->GetBoolean());
  EXPECT_TRUE(mc.SatLumaCurveEnabled->GetBoolean());
  EXPECT_GT(mc.SatLuma->Curve->Count, 2);
  EXPECT_EQ(host.lock, 0);
  EXPECT_EQ(host.blocks, host.unblocks);
  EXPECT_EQ(host.requests, 1);

  settings.Values[gcLuminance] = 100;
  ASSERT_TRUE(ApplyGradientMatching(host, analyzer, settings));
  EXPECT_EQ(mc.Luminance->Curve->Count, 4);
  EXPECT_TRUE(mc.LuminanceCurveEnabled->GetBoolean());
  // The source's first level 40 maps onto the reference's 60.
  EXPECT_EQ(int32_t(mc.Luminance->Curve->Dots[1].X), 40 * 16384 / 255);
  EXPECT_EQ(int32_t(mc.Luminance->Curve->Dots[1].Y), int32_t(std::lround(60 * 32767.0 / 255)));
}

TEST_F(Gradient, ClippedLevelsAddNoRGBPoints) {
  // Red at 1 on every swatch.
  TImage128 local{}, global = Swatches(40, 230, 10, 0.1f, 0.2f);
  local.Alloc(10, 1);
  for (int32_t i = 0; i < 10; ++i) {
    const float t = float(i) / 9;
    // Blue climbs from 0.1 to 0.7 and green from 0.2 to 0.8, but red stays at 1.0, above the 0.98
    // limit.
    local.Data[i] = {0.1f + 0.6f * t, 0.2f + 0.6f * t, 1.0f, 1};
  }
  PrepareGradientAnalyzers(analyzer, local, global, nullptr);
  settings.ToZero();  // grid untouched, chroma unscaled: the source colours come back as they were
  settings.Values[gcSaturation] = 50;
  ASSERT_TRUE(ApplyGradientMatching(host, analyzer, settings));
  // Only levels whose source channels all lie within 0.04..0.98 give points.
  const TEnvelopeDots& clipped = *host.preset.Curves->Red->Curve;
  // The first and last dots are skipped, as they are the curve's ends; with two dots the loop has
  // nothing to check. The limits come to 655 and 16056.
  for (int32_t i = 1; i + 1 < clipped.Count; ++i) {
    EXPECT_GT(int32_t(clipped.Dots[i].X), int32_t(0.04 * 16384));
    EXPECT_LT(int32_t(clipped.Dots[i].X), int32_t(0.98 * 16384));
  }
  EXPECT_LT(clipped.Count, 2 + 20);
  EXPECT_GT(host.preset.ModelCurves->SatLuma->Curve->Count, clipped.Count);  // the levels still count there
  local.Dispose();
  global.Dispose();

  // Moderate colours do give points, rising in every channel.
  Prepare(60, 200, 10, 70, 210, 10, 0.1f);
  // Back to the defaults, since the zeroed settings above would carry over into this match.
  settings = TGradientMatchSettings();
  ASSERT_TRUE(ApplyGradientMatching(host, analyzer, settings));
  const TEnvelopeDots& red = *host.preset.Curves->Red->Curve;
  EXPECT_GT(red.Count, 4);
  for (int32_t i = 1; i < red.Count; ++i) EXPECT_GT(int32_t(red.Dots[i].X), int32_t(red.Dots[i - 1].X));
}

TEST(GradientSettings, ResetAndZero) {
  TGradientMatchSettings s;
  EXPECT_EQ(s.Values[gcRGBCurves], 100);
  s.Values[gcVariability] = 10;
  s.Reset();
  EXPECT_EQ(s.Values[gcVariability], 100);
  EXPECT_EQ(s.Values[gcSaturation], 100);
  s.ToZero();
  // ToZero does not clear everything: hue variability stays at 100 while the RGB curves go to 0.
  EXPECT_EQ(s.Values[gcHueVariability], 100);
  EXPECT_EQ(s.Values[gcRGBCurves], 0);
  EXPECT_FLOAT_EQ(s.Position(gcVariability), 0.5f);
}

}  // namespace
}  // namespace chromlet
