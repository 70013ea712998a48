// The volume step: the centre dot changes nothing, black stays black, the darkening limit, the
// two-dot modes without a second dot, invalid modes and the mode-weight view.
#include "grading/LUTProcessing_Volume.h"

#include <gtest/gtest.h>

#include "grading/models/DisplacementGridDots.h"
#include "tests/grading/StepTestSupport.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::MakeIdentityLut;

const TColorModelPreferences kPrefs{};

std::array<float, 3> RunOn(TVolumeAdjustments& step, float r, float g, float b) {
  T3DLut src, dst;
  MakeIdentityLut(src, 2);
  MakeIdentityLut(dst, 2);
  testing::SetNode(src, 1, r, g, b);
  step.Process(&src, &dst, kPrefs);
  return testing::NodeAt(dst, 1);
}

TEST(Volume, CentreDotKeepsTheLut) {
  for (int n : {2, 3, 6, 9, 33}) {
    SCOPED_TRACE(n);
    TVolumeAdjustments step(nullptr, nullptr);
    EXPECT_FALSE(step.IsActive());
    T3DLut src, dst;
    MakeIdentityLut(src, n);
    MakeIdentityLut(dst, n);
    step.Process(&src, &dst, kPrefs);
    // The wheel's centre weights are equal to about 1e-3.
    EXPECT_LE(testing::MaxPlaneDifference(src, dst), 3e-3f);
    EXPECT_EQ(dst.PlaneR[0], 0.0f);
  }
}

TEST(Volume, LimitHalvesDarkeningBeyondIt) {
  TVolumeAdjustments step(nullptr, nullptr);
  step.Gamma->SetValue(1.0f / 7.0f);  // G = 1: profile values are the linear ones
  step.LumaMode->SetValue(1);
  step.VolumeGrid->Grid->Dots[0][0].Value = -100;  // tone L^2: (1, 0, 0) is scaled by 1/3
  auto c = RunOn(step, 1.0f, 0.0f, 0.0f);
  EXPECT_NEAR(c[0], 1.0f / 3, 1e-4f);
  step.Limit->SetValue(0.2f);
  c = RunOn(step, 1.0f, 0.0f, 0.0f);
  EXPECT_NEAR(c[0], 1.0f - ((0.2f - 2.0f / 3) / 2 + -0.2f) * -1, 1e-4f);
  step.Darken->SetValue(0.0f);
  c = RunOn(step, 1.0f, 0.0f, 0.0f);
  EXPECT_NEAR(c[0], 1.0f, 1e-5f);
}

TEST(Volume, DarkerOfTwoWithoutASecondDotUsesTheAverage) {
  TVolumeAdjustments step(nullptr, nullptr);
  step.VolumeGrid->Grid->Dots[0][0].Y = 1000;  // a red filter
  const auto brighter = RunOn(step, 0.8f, 0.2f, 0.2f);
  EXPECT_GT(brighter[1], 0.21f);
  step.Mode->SetValue(2);
  const auto kept = RunOn(step, 0.8f, 0.2f, 0.2f);
  EXPECT_NEAR(kept[0], 0.8f, 1e-4f);
  EXPECT_NEAR(kept[1], 0.2f, 1e-4f);
}

TEST(Volume, InvalidModesStopTheRunAndTheWeightView) {
  testing::MessageCapture capture;
  TVolumeAdjustments step(nullptr, nullptr);
  step.Mode->SetValue(4);
  T3DLut src, dst;
  MakeIdentityLut(src, 3);
  MakeIdentityLut(dst, 3);
  for (int i = 0; i < dst.NumPoints; ++i) dst.PlaneG[i] = 0.77f;
  step.Process(&src, &dst, kPrefs);
  step.Mode->SetValue(0);
  step.LumaMode->SetValue(3);
  step.Process(&src, &dst, kPrefs);
  EXPECT_EQ(testing::MessageCapture::Texts(),
            (std::vector<std::string>{"Invalid Volume mode: 4", "Invalid Volume Luma mode: 3"}));
  EXPECT_EQ(testing::MaxPlaneDifference(src, dst), 0.0f);  // as converted
  step.LumaMode->SetValue(2);
  step.ShowModeWeight = true;
  step.Process(&src, &dst, kPrefs);
  for (int i = 0; i < dst.NumPoints; ++i) {
    ASSERT_EQ(dst.PlaneR[i], 0.0f);
    ASSERT_EQ(dst.PlaneB[i], 1.0f);
  }
}

}  // namespace
}  // namespace chromlet
