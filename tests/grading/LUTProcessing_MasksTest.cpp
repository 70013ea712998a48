// The mask step: full and inverted default masks, the direct output, the cached quantity, the
// colour picker's windows and the 3D selection carried after the section.
#include "grading/LUTProcessing_Masks.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/MiscPortable.h"
#include "grading/models/EnvGraphDots.h"
#include "tests/grading/StepTestSupport.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::MakeIdentityLut;

const TColorModelPreferences kPrefs{};

void Graded(T3DLut& lut, int n) {
  MakeIdentityLut(lut, n);
  for (int i = 0; i < lut.NumPoints; ++i) lut.PlaneR[i] = 0.2f + 0.6f * lut.PlaneG[i];
}

TEST(MaskStep, DefaultMaskTakesTheProcessedLutInvertedTheOriginal) {
  for (int n : {2, 5, 9, 33}) {
    SCOPED_TRACE(n);
    TMaskAdjustments step(nullptr, nullptr);
    EXPECT_EQ(step.Kind, 4);
    EXPECT_EQ(step.GetInputCount(), 3);
    T3DLut processed, original, source, mask, dst;
    Graded(processed, n);
    MakeIdentityLut(original, n);
    MakeIdentityLut(source, n);
    MakeIdentityLut(mask, n);
    MakeIdentityLut(dst, n);
    step.ProcessMask(&processed, &original, &source, &mask, &dst, kPrefs);
    EXPECT_LE(testing::MaxPlaneDifference(processed, dst), 1e-4f);
    step.Invert->SetValue(1);
    step.ProcessMask(&processed, &original, &source, &mask, &dst, kPrefs);
    EXPECT_LE(testing::MaxPlaneDifference(original, dst), 1e-4f);
    step.DirectOut->SetValue(1);
    EXPECT_EQ(step.GetInputCount(), 1);
    step.ProcessMask(&processed, &original, &source, &mask, &dst, kPrefs);
    EXPECT_EQ(testing::MaxPlaneDifference(mask, dst), 0.0f);
  }
}

TEST(MaskStep, ACachedQuantityIsOnlyReshaped) {
  TMaskAdjustments step(nullptr, nullptr);
  step.Curve1->Curve->SetKind(0);  // diagonal: the mask is the quantity
  T3DLut source, work, mask;
  MakeIdentityLut(source, 5);
  MakeIdentityLut(work, 5);
  MakeIdentityLut(mask, 5);
  work.Valid = false;
  step.MaskType->SetValue(0);  // red
  step.ProcessMask1(&source, &work, &mask, nullptr, nullptr, kPrefs);
  EXPECT_TRUE(work.Valid);
  const int64_t redOnly = 4;  // node (1, 0, 0)
  EXPECT_NEAR(mask.PlaneG[redOnly], 1.0f, 1e-3f);
  step.MaskType->SetValue(1);  // green, but the cache holds red
  step.ProcessMask1(&source, &work, &mask, nullptr, nullptr, kPrefs);
  EXPECT_NEAR(mask.PlaneG[redOnly], 1.0f, 1e-3f);
  step.Invert->SetValue(1);
  step.ProcessMask1(&source, &work, &mask, nullptr, nullptr, kPrefs);
  EXPECT_NEAR(mask.PlaneG[redOnly], 0.0f, 1e-3f);
  work.Valid = false;
  step.ProcessMask1(&source, &work, &mask, nullptr, nullptr, kPrefs);
  EXPECT_NEAR(mask.PlaneG[redOnly], 1.0f, 1e-3f);  // green 0, inverted
}

TEST(MaskStep, PickerWindows) {
  TMaskAdjustments step(nullptr, nullptr);
  step.KeyRangesFromColor(0, 0.5f, 0.02f, 0.3f);
  EXPECT_EQ(step.HueFrom, 0.0f);
  EXPECT_EQ(step.HueTo, 1.0f);
  step.KeyRangesFromColor(0, 0.5f, 0.5f, 0.3f);
  EXPECT_NEAR(step.HueFrom, 0.298f, 1e-6f);
  EXPECT_NEAR(step.SaturationTo, 0.55f, 1e-6f);
  step.KeyRangesFromColor(1, 0.7f, 0.6f, 0.35f);  // add: the windows take the colour in
  EXPECT_NEAR(step.HueTo, 0.35f, 1e-6f);
  EXPECT_NEAR(step.SaturationTo, 0.65f, 1e-6f);
  EXPECT_NEAR(step.LightnessTo, 0.7f, 1e-6f);
  EXPECT_NEAR(step.HueFrom, 0.298f, 1e-6f);
  // Subtract: the hue window's nearer end comes to the colour, saturation narrows from
  // 0.45..0.55 to 0.52..0.55 and then turns inside out.
  step.KeyRangesFromColor(2, 0.5f, 0.6f, 0.34f);
  EXPECT_NEAR(step.HueTo, 0.34f, 1e-6f);
  step.KeyRangesFromColor(0, 0.5f, 0.5f, 0.3f);
  step.KeyRangesFromColor(2, 0.5f, 0.47f, 0.3f);
  EXPECT_NEAR(step.SaturationFrom, 0.52f, 1e-6f);
  step.KeyRangesFromColor(2, 0.5f, 0.56f, 0.3f);
  EXPECT_EQ(step.SaturationFrom, 2.0f);
  EXPECT_EQ(step.SaturationTo, -1.0f);
  // The hue curve is the window: full inside, low far outside.
  EXPECT_GT(step.Curve1->Curve->GetValueS(0.3f * 16384), 30000.0f);
  EXPECT_LT(step.Curve1->Curve->GetValueS(0.8f * 16384), 100.0f);
}

// Each row starts from the windows hue 0.9..0.95, saturation 0.4..0.6, lightness 0.3..0.5.
TEST(MaskStep, KeyRangesFromColorTable) {
  struct Row {
    const char* What;
    uint8_t Bits;
    float L, S, H;
    float HueFrom, HueTo, SatFrom, SatTo, LightFrom, LightTo;
  } rows[] = {
      {"plain", 0, 0.7f, 0.3f, 0.5f, 0.498f, 0.502f, 0.25f, 0.35f, 0.65f, 0.75f},
      {"plain, grey: every hue", 0, 0.7f, 0.04f, 0.5f, 0.0f, 1.0f, -0.01f, 0.09f, 0.65f, 0.75f},
      {"Shift past 1: the high end wraps on", 1, 0.4f, 0.5f, 0.02f, 0.9f, 1.02f, 0.4f, 0.6f, 0.3f, 0.5f},
      {"Shift below: the low end", 1, 0.8f, 0.7f, 0.85f, 0.85f, 0.95f, 0.4f, 0.75f, 0.3f, 0.8f},
      {"Shift inside: nothing moves", 1, 0.4f, 0.5f, 0.92f, 0.9f, 0.95f, 0.4f, 0.6f, 0.3f, 0.5f},
      {"Shift to a grey: every hue", 1, 0.4f, 0.02f, 0.5f, 0.0f, 1.0f, -0.03f, 0.6f, 0.3f, 0.5f},
      {"Alt outside the hue: it stays", 2, 0.2f, 0.9f, 0.5f, 0.9f, 0.95f, 0.4f, 0.6f, 0.3f, 0.5f},
      {"Alt near the high ends", 2, 0.45f, 0.58f, 0.94f, 0.9f, 0.94f, 0.4f, 0.53f, 0.3f, 0.4f},
      {"Alt near the low ends", 2, 0.32f, 0.41f, 0.91f, 0.91f, 0.95f, 0.46f, 0.6f, 0.37f, 0.5f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.What);
    TMaskAdjustments step(nullptr, nullptr);
    step.HueFrom = 0.9f, step.HueTo = 0.95f, step.SaturationFrom = 0.4f, step.SaturationTo = 0.6f;
    step.LightnessFrom = 0.3f, step.LightnessTo = 0.5f;
    step.KeyRangesFromColor(row.Bits, row.L, row.S, row.H);
    EXPECT_NEAR(step.HueFrom, row.HueFrom, 1e-6f);
    EXPECT_NEAR(step.HueTo, row.HueTo, 1e-6f);
    EXPECT_NEAR(step.SaturationFrom, row.SatFrom, 1e-6f);
    EXPECT_NEAR(step.SaturationTo, row.SatTo, 1e-6f);
    EXPECT_NEAR(step.LightnessFrom, row.LightFrom, 1e-6f);
    EXPECT_NEAR(step.LightnessTo, row.LightTo, 1e-6f);
  }
}

TEST(MaskStep, StreamCarriesTheSelection) {
  TMaskAdjustments saved(nullptr, nullptr);
  saved.MaskType->SetValue(22);
  ASSERT_NE(saved.Mask3D.PlaneR, nullptr);
  saved.Mask3D.PlaneR[7] = 0.625f;
  std::stringstream stream;
  const int32_t written = saved.SaveToStream(stream);
  EXPECT_EQ(written, static_cast<int32_t>(stream.str().size()));
  TMaskAdjustments loaded(nullptr, nullptr);
  stream.seekg(0);
  ASSERT_TRUE(loaded.LoadFromStream(stream));
  EXPECT_EQ(loaded.MaskType->Value(), 22);
  EXPECT_EQ(loaded.Mask3D.PlaneR[7], 0.625f);
  loaded.SetMaskIsolated(true);
  EXPECT_TRUE(loaded.MaskType->Isolate);
  EXPECT_TRUE(loaded.Mask3D.KeepContents);
}

// Found by fuzzing: a step record whose selection "3DLB" declares 256³ nodes in 32 bytes and
// carries none. It loads as the 2-level identity, so the next save stays small (a 256³
// identity would be 201 MB in every preset and undo step after it).
TEST(MaskStep, SelectionDeclaringNodesItDoesNotCarry) {
  std::string bytes;
  ASSERT_TRUE(LoadFileToString(std::string(CHROMLET_TEST_DATA) + "/grading/stepstream-3dlb-256-empty.bin", bytes));
  std::istringstream in(bytes);
  TMaskAdjustments step(nullptr, nullptr);
  testing::MessageCapture capture;
  ASSERT_TRUE(step.LoadFromStream(in));
  EXPECT_EQ(step.Mask3D.NodeCount(), 8);
  EXPECT_EQ(step.Mask3D.PlaneR[1], 1.0f);
  // The fuzzed section misses two items of its own; the LUT record reports once.
  ASSERT_FALSE(capture.Texts().empty());
  EXPECT_EQ(capture.Texts().back(), "Exception in T3DLut.LoadFromStream 2");
  std::ostringstream out;
  EXPECT_LT(step.SaveToStream(out), 1024);
}

}  // namespace
}  // namespace chromlet
