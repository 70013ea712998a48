// The log decoder, log encoder and clipping steps: white levels from the brightest colour, the
// run-time display-referred flag, copies when off, and a decode/encode round trip.
#include <gtest/gtest.h>

#include <cmath>

#include "core/LogGamma.h"
#include "grading/LUTProcessing_Basic.h"
#include "grading/LUTProcessing_Clipping.h"
#include "grading/LUTProcessing_LogDecoder.h"
#include "grading/LUTProcessing_LogEncoder.h"
#include "tests/grading/StepTestSupport.h"

namespace chromlet {
namespace {

using testing::MakeIdentityLut;

const TColorModelPreferences kPrefs{};

TEST(LogDecoder, WhiteLevelsFromTheBrightestColour) {
  for (int kind : {0, int(lkLogC), int(lkSLog3), int(lkCanonLog)}) {
    SCOPED_TRACE(kind);
    TLogDecoderAdjustments step(nullptr, nullptr);
    step.InputLog->SetValue(kind);
    EXPECT_EQ(step.IsActive(), kind != 0);
    T3DLut src, dst;
    MakeIdentityLut(src, 3);
    MakeIdentityLut(dst, 3);
    step.Process(&src, &dst, kPrefs);
    EXPECT_EQ(dst.WhiteR, 1000.0f);
    EXPECT_EQ(dst.WhiteB, 1000.0f);
    step.MaxColor->SetValue(8421504);  // 128 in every byte
    step.Process(&src, &dst, kPrefs);
    const float want = kind == 0 ? 128.0f / 255.0f : LogKindToLinear(uint8_t(kind), 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(dst.WhiteR, want);
    EXPECT_FLOAT_EQ(dst.WhiteG, want);
    EXPECT_FLOAT_EQ(dst.WhiteB, want);
    step.MaxColor->SetValue(0x0000FF);  // red only: red's level is white's decoded value
    step.Process(&src, &dst, kPrefs);
    EXPECT_FLOAT_EQ(dst.WhiteR, kind == 0 ? 1.0f : LogKindToLinear(uint8_t(kind), 1.0f));
    EXPECT_FLOAT_EQ(dst.WhiteG, kind == 0 ? 0.0f : LogKindToLinear(uint8_t(kind), 0.0f));
  }
}

TEST(LogDecoder, OffTouchesNoNodeAndTakesTheColourSpace) {
  TLogDecoderAdjustments step(nullptr, nullptr);
  T3DLut src, dst;
  MakeIdentityLut(src, 4);
  src.ColorSpace = lcsLinearRGB;
  MakeIdentityLut(dst, 4);
  for (int i = 0; i < dst.NumPoints; ++i) testing::SetNode(dst, i, 0.25f, 0.5f, 0.75f);
  step.Process(&src, &dst, kPrefs);
  EXPECT_EQ(dst.ColorSpace, lcsLinearRGB);
  EXPECT_TRUE(dst.GammaEncoded);
  for (int i = 0; i < dst.NumPoints; ++i) ASSERT_EQ(dst.PlaneG[i], 0.5f);
}

TEST(LogSteps, DecodeThenEncodeIsTheIdentityAndTogglesDisplayReferred) {
  for (int n : {2, 5, 9, 33}) {
    for (int kind : {int(lkLogC), int(lkSLog3), int(lkACEScct)}) {
      SCOPED_TRACE(n * 100 + kind);
      TLogDecoderAdjustments decoder(nullptr, nullptr);
      TLogEncoderAdjustments encoder(nullptr, nullptr);
      decoder.InputLog->SetValue(kind);
      encoder.OutputLog->SetValue(kind);
      T3DLut src, linear, out;
      MakeIdentityLut(src, n);
      MakeIdentityLut(linear, n);
      MakeIdentityLut(out, n);
      decoder.Process(&src, &linear, kPrefs);
      EXPECT_FALSE(linear.GammaEncoded);
      EXPECT_EQ(linear.ColorSpace, lcsLinearRGB);
      const int64_t last = linear.NumPoints - 1;
      EXPECT_FLOAT_EQ(linear.PlaneR[last], LogKindToLinear(uint8_t(kind), 1.0f));
      encoder.Process(&linear, &out, kPrefs);
      EXPECT_TRUE(out.GammaEncoded);
      EXPECT_EQ(out.ColorSpace, lcsProfileRGB);
      EXPECT_LE(testing::MaxPlaneDifference(out, src), 2e-4f);
      // No white levels set: decoding 0 in the output kind.
      EXPECT_FLOAT_EQ(out.WhiteR, LogKindToLinear(uint8_t(kind), 0.0f));
    }
  }
}

TEST(LogSteps, TheDecodedFlagChangesTheBasicStepsHighlights) {
  TLogDecoderAdjustments decoder(nullptr, nullptr);
  decoder.InputLog->SetValue(lkLinear);
  TBasicAdjustments basic(nullptr, nullptr);
  basic.Exposure->SetValue(0.6f);
  T3DLut src, linear, display, scene;
  MakeIdentityLut(src, 3);
  MakeIdentityLut(linear, 3);
  MakeIdentityLut(display, 3);
  MakeIdentityLut(scene, 3);
  basic.Process(&src, &display, kPrefs);
  decoder.Process(&src, &linear, kPrefs);
  basic.Process(&linear, &scene, kPrefs);
  const int64_t white = src.NumPoints - 1;
  EXPECT_NEAR(display.PlaneR[white], 1.0f, 1e-6f);  // display-referred: 1 keeps its value
  EXPECT_NEAR(scene.PlaneR[white], 2.0f * LogKindToLinear(lkLinear, 1.0f), 1e-5f);  // a full stop
}

TEST(LogEncoder, OffIsAnExactCopy) {
  TLogEncoderAdjustments step(nullptr, nullptr);
  EXPECT_FALSE(step.IsActive());
  T3DLut src, dst;
  MakeIdentityLut(src, 5);
  for (int i = 0; i < src.NumPoints; ++i) src.PlaneG[i] = 1.5f * src.PlaneG[i] - 0.1f;
  src.ColorSpace = lcsLinearRGB;
  src.WhiteR = 3.0f;
  src.GammaEncoded = false;
  MakeIdentityLut(dst, 5);
  step.Process(&src, &dst, kPrefs);
  EXPECT_EQ(testing::MaxPlaneDifference(src, dst), 0.0f);
  EXPECT_EQ(dst.ColorSpace, lcsLinearRGB);
  EXPECT_EQ(dst.WhiteR, 3.0f);
  EXPECT_FALSE(dst.GammaEncoded);
}

// At rest the step reports inactive, yet running it limits values to 0..1: an input with a value
// outside keeps it active for the effect chain.
TEST(Clipping, DefaultsLimitToOneAndStayActiveForValuesOutside) {
  TClippingAdjustments step(nullptr, nullptr);
  EXPECT_FALSE(step.IsActive());
  T3DLut src, dst;
  MakeIdentityLut(src, 3);
  EXPECT_FALSE(step.IsActiveFor(src));
  src.PlaneB[4] = -0.01f;
  EXPECT_TRUE(step.IsActiveFor(src));
  src.PlaneB[4] = 0.5f;
  for (int i = 0; i < src.NumPoints; ++i) src.PlaneR[i] *= 1.6f;
  EXPECT_TRUE(step.IsActiveFor(src));
  MakeIdentityLut(dst, 3);
  step.Process(&src, &dst, kPrefs);
  EXPECT_EQ(dst.PlaneR[src.NumPoints - 1], 1.0f);
  EXPECT_FLOAT_EQ(dst.PlaneR[1], 0.8f);
  step.ColorRecovery->SetValue(0.5f);
  EXPECT_TRUE(step.IsActive());
  step.ColorRecovery->SetValue(0.0f);
  step.HighlightRecovery->SetValue(0.5f);
  EXPECT_TRUE(step.IsActive());
  step.Process(&src, &dst, kPrefs);
  EXPECT_EQ(dst.ColorSpace, lcsLinearRGB);
}

// With the brightest colour given, the white level is that colour's place in the source (as the
// calculator gives stage 0), whatever white level the source carries; the source keeps its own.
TEST(Clipping, WhiteLevelOfTheBrightestColourInTheSource) {
  T3DLut src, viaColour, viaLevel;
  MakeIdentityLut(src, 9);
  MakeIdentityLut(viaColour, 9);
  MakeIdentityLut(viaLevel, 9);
  for (int i = 0; i < src.NumPoints; ++i) src.PlaneG[i] *= 1.8f;
  src.WhiteR = src.WhiteG = src.WhiteB = 1.0f;
  TClippingAdjustments step(nullptr, nullptr);
  step.HighlightRecovery->SetValue(0.4f);
  step.ColorRecovery->SetValue(0.3f);
  for (const int32_t colour : {0x8090A0, 0xFFFFFF}) {
    SCOPED_TRACE(colour);
    step.WhiteColor = colour;
    step.Process(&src, &viaColour, kPrefs);
    EXPECT_EQ(src.WhiteR, 1.0f);
    EXPECT_EQ(src.WhiteG, 1.0f);
    T3DLut given;
    given.CopyFrom(&src);
    WhiteLevelOfColour(src, colour, given.WhiteR, given.WhiteG, given.WhiteB);
    EXPECT_EQ(given.WhiteR, colour == 0xFFFFFF ? 1000.0f : float(0xA0) / 255);
    step.WhiteColor.reset();
    step.Process(&given, &viaLevel, kPrefs);
    EXPECT_EQ(testing::MaxPlaneDifference(viaColour, viaLevel), 0.0f);
  }
  step.WhiteColor = 0x8090A0;
  step.Process(&src, &viaColour, kPrefs);
  step.WhiteColor.reset();
  step.Process(&src, &viaLevel, kPrefs);
  EXPECT_GT(testing::MaxPlaneDifference(viaColour, viaLevel), 0.05f);
}

}  // namespace
}  // namespace chromlet
