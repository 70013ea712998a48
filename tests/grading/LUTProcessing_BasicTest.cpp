// The basic adjustments step: identity at the defaults, the black toe and shoulder, the
// scene-referred white level, exposure skipping and the white-balance picker.
#include "grading/LUTProcessing_Basic.h"

#include <gtest/gtest.h>

#include <cmath>

#include "lut/LUTProcessing.h"
#include "tests/grading/StepTestSupport.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::MakeIdentityLut;
using testing::MessageCapture;

const TColorModelPreferences kPrefs{};

// A LUT already in linear RGB holding the values, so the step's conversion is a copy.
void LinearLutOf(T3DLut& lut, std::initializer_list<float> values, bool displayReferred) {
  MakeIdentityLut(lut, 2);
  int i = 0;
  for (float v : values) {
    testing::SetNode(lut, i, v, v, v);
    ++i;
  }
  lut.ColorSpace = lcsLinearRGB;
  lut.GammaEncoded = displayReferred;
}

TEST(BasicAdjustments, DefaultsKeepEveryLinearValue) {
  for (int n : {2, 3, 5, 9, 33}) {
    SCOPED_TRACE(n);
    T3DLut src, dst, expected;
    MakeIdentityLut(src, n);
    MakeIdentityLut(dst, n);
    MakeIdentityLut(expected, n);
    ProcessColorModelConversion(&src, &expected, lcsLinearRGB, &kPrefs);
    TBasicAdjustments step(nullptr, nullptr);
    EXPECT_FALSE(step.IsActive());
    step.Process(&src, &dst, kPrefs);
    EXPECT_EQ(dst.ColorSpace, lcsLinearRGB);
    EXPECT_LE(testing::MaxPlaneDifference(dst, expected), 2e-7f);
  }
}

// At rest the step still sets negative values to 0 and treats scene-referred highlights; only
// display-referred RGB without a negative value passes through it unchanged. The channel
// offsets and the exposure offset (under log input) make it active.
TEST(BasicAdjustments, ActiveForInputsItChangesAtRest) {
  TBasicAdjustments step(nullptr, nullptr);
  T3DLut lut;
  MakeIdentityLut(lut, 3);
  EXPECT_FALSE(step.IsActive());
  EXPECT_FALSE(step.IsActiveFor(lut));
  lut.ColorSpace = lcsLinearRGB;
  EXPECT_FALSE(step.IsActiveFor(lut));
  lut.PlaneG[5] = -0.02f;
  EXPECT_TRUE(step.IsActiveFor(lut));
  MakeIdentityLut(lut, 3);
  lut.GammaEncoded = false;
  EXPECT_TRUE(step.IsActiveFor(lut));
  MakeIdentityLut(lut, 3);
  lut.ColorSpace = lcsCustom;
  EXPECT_TRUE(step.IsActiveFor(lut));
  step.ChannelOffsetB = 0.1f;
  EXPECT_TRUE(step.IsActive());
  step.ChannelOffsetB = 0;
  step.ExposureOffset = -1;
  step.SkipExposure = true;
  EXPECT_FALSE(step.IsActive());
  step.SkipExposure = false;
  EXPECT_TRUE(step.IsActive());
}

struct BlackCase {
  float blacks;
  bool displayReferred;
  std::initializer_list<float> in;
  std::initializer_list<float> out;
};

TEST(BasicAdjustments, BlackToeAndShoulder) {
  const BlackCase cases[] = {
      // Toe below t = 0.5504 (cosine), straight part above, scaled by 1.25 when display-referred.
      {0.0f, true, {0.0f, 0.1f, 0.25f, 0.5f, 0.6f, 1.0f}, {0.0f, 0.017717f, 0.106834f, 0.375217f, 0.5f, 1.0f}},
      {0.0f, false, {0.0f, 0.25f, 0.6f, 1.0f}, {0.0f, 0.106834f / 1.25f, 0.4f, 0.8f}},
      // Shoulder up to Bk = 0.2, then an offset; 1 + Bk maps to 1.
      {1.0f, true, {0.0f, 0.1f, 0.2f, 0.5f, 1.0f}, {0.0f, 0.201184f, 0.333333f, 0.583333f, 1.0f}},
  };
  for (const BlackCase& c : cases) {
    SCOPED_TRACE(c.blacks + 10 * c.displayReferred);
    T3DLut src, dst;
    LinearLutOf(src, c.in, c.displayReferred);
    MakeIdentityLut(dst, 2);
    TBasicAdjustments step(nullptr, nullptr);
    step.Blacks->SetValue(c.blacks);
    EXPECT_TRUE(step.IsActive());
    step.Process(&src, &dst, kPrefs);
    int i = 0;
    for (float want : c.out) {
      EXPECT_NEAR(dst.PlaneR[i], want, 2e-6f) << i;
      EXPECT_EQ(dst.PlaneR[i], dst.PlaneB[i]);
      ++i;
    }
  }
}

TEST(BasicAdjustments, SceneReferredWhiteLevels) {
  TBasicAdjustments step(nullptr, nullptr);
  T3DLut src, dst;
  // All three exactly 1: taken as 1000, so nothing is clamped or desaturated.
  LinearLutOf(src, {0.0f, 2.0f, 5.0f, 300.0f}, false);
  MakeIdentityLut(dst, 2);
  step.Process(&src, &dst, kPrefs);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(dst.PlaneR[i], src.PlaneR[i], 1e-4f * src.PlaneR[i]) << i;

  // White level 2: a red beyond it is clamped and, at the white level, fully desaturated to
  // Y = 0.299 R + 0.487 G + 0.214 B.
  LinearLutOf(src, {0.0f}, false);
  src.WhiteR = src.WhiteG = src.WhiteB = 2.0f;
  testing::SetNode(src, 1, 3.0f, 0.5f, 0.5f);
  testing::SetNode(src, 2, 0.5f, 0.4f, 0.3f);
  step.Process(&src, &dst, kPrefs);
  const float y = 0.299f * 2.0f + 0.487f * 0.5f + 0.214f * 0.5f;
  EXPECT_NEAR(dst.PlaneR[1], y, 1e-6f);
  EXPECT_NEAR(dst.PlaneG[1], y, 1e-6f);
  EXPECT_NEAR(dst.PlaneB[1], y, 1e-6f);
  EXPECT_NEAR(dst.PlaneR[2], 0.5f, 1e-6f);
  EXPECT_NEAR(dst.PlaneB[2], 0.3f, 1e-6f);
}

TEST(BasicAdjustments, ExposureAndItsSkip) {
  T3DLut src, dst;
  LinearLutOf(src, {0.0f, 0.01f, 0.1f, 1.0f}, false);
  MakeIdentityLut(dst, 2);
  TBasicAdjustments step(nullptr, nullptr);
  step.Exposure->SetValue(0.6f);  // +1 stop
  step.Process(&src, &dst, kPrefs);
  EXPECT_NEAR(dst.PlaneG[1], 0.02f, 1e-6f);
  EXPECT_NEAR(dst.PlaneG[3], 2.0f, 1e-5f);
  step.ExposureOffset = -1.0f;
  step.Process(&src, &dst, kPrefs);
  EXPECT_NEAR(dst.PlaneG[2], 0.1f, 1e-6f);
  step.ExposureOffset = 0.0f;
  step.SkipExposure = true;
  step.Exposure->SetValue(1.0f);
  step.Process(&src, &dst, kPrefs);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(dst.PlaneG[i], src.PlaneG[i], 1e-6f) << i;
}

TEST(BasicAdjustments, WhiteBalancePickerNeutralisesTheColour) {
  TBasicAdjustments step(nullptr, nullptr);
  step.SetWhiteBalanceFromColor(false, false, 0.5f, 0.6f, 0.8f, 0.0f, false);
  float gr, gg, gb;
  step.GetWhiteBalanceGains(gr, gg, gb);
  EXPECT_NEAR(0.5f * gr, 0.6f * gg, 1e-4f);
  EXPECT_NEAR(0.8f * gb, 0.6f * gg, 1e-4f);
  EXPECT_GT(step.Temperature->Value(), 0.5f);  // a blue cast is warmed

  step.SkipWhiteBalance = true;
  step.GetWhiteBalanceGains(gr, gg, gb);
  EXPECT_EQ(gr, 1.0f);
  EXPECT_EQ(gb, 1.0f);
  step.SkipWhiteBalance = false;

  // Red 0: gains back to neutral.
  step.SetWhiteBalanceFromColor(false, false, 0.0f, 0.6f, 0.8f, 0.0f, false);
  EXPECT_FLOAT_EQ(step.Temperature->Value(), 0.5f);
  EXPECT_FLOAT_EQ(step.Tint->Value(), 0.5f);

  // Inverse: the colour is taken as the gains; exposure then brings red to 0.25.
  step.SetWhiteBalanceFromColor(true, true, 1.0f, 1.0f, 1.0f, 0.25f, false);
  EXPECT_FLOAT_EQ(step.Temperature->Value(), 0.5f);
  EXPECT_NEAR(step.Exposure->Value(), 0.3f, 1e-6f);
}

TEST(BasicAdjustments, NilSourceIsReported) {
  MessageCapture capture;
  TBasicAdjustments step(nullptr, nullptr);
  T3DLut dst;
  MakeIdentityLut(dst, 2);
  step.Process(nullptr, &dst, kPrefs);
  EXPECT_EQ(MessageCapture::Texts(), std::vector<std::string>{"Error in TBasicAdjustments.ProcessBasic: Src=nil"});
  EXPECT_EQ(dst.PlaneR[1], 1.0f);
}

}  // namespace
}  // namespace chromlet
