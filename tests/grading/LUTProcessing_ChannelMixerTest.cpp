// The channel mixer step: off is a copy, the start grid is the identity, strengths, tone from the
// dot values, lifts, the safeguards, and ffmpeg's colorchannelmixer giving the plain matrix path.
#include "grading/LUTProcessing_ChannelMixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "grading/models/DisplacementGridDots.h"
#include "tests/grading/models/CurveTestSupport.h"
#include "tests/grading/StepTestSupport.h"

namespace chromlet {
namespace {

using testing::MakeIdentityLut;

const TColorModelPreferences kPrefs{};

// Profile RGB, gamma 1 (ChannelMixerGamma 1/7), matrix mode: out = M in.
void PlainPath(TChannelMixerAdjustments& step) {
  step.Enabled->SetValue(1);
  step.AutoGamma->SetValue(0);
  step.ChannelMixerGamma->SetValue(1.0f / 7.0f);
}

std::array<float, 3> RunOn(TChannelMixerAdjustments& step, float r, float g, float b) {
  T3DLut src, dst;
  MakeIdentityLut(src, 2);
  MakeIdentityLut(dst, 2);
  testing::SetNode(src, 0, r, g, b);
  step.Process(&src, &dst, kPrefs);
  return testing::NodeAt(dst, 0);
}

TEST(ChannelMixer, OffCopiesAndTheStartGridIsTheIdentity) {
  TChannelMixerAdjustments step(nullptr, nullptr);
  EXPECT_FALSE(step.IsActive());
  TColorMatrix m;
  step.GetMatrix(m);
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(m.M[k], k % 4 == 0 ? 1.0 : 0.0, 1e-3) << k;
  const TDotPoint red = step.ChannelMixerGrid->Grid->Dots[0][0];
  EXPECT_EQ(red.Y, 1000);
  EXPECT_EQ(red.Color, 255);
  EXPECT_EQ(red.Pinned, 1);
  for (int n : {2, 5, 9, 33}) {
    SCOPED_TRACE(n);
    T3DLut src, dst;
    MakeIdentityLut(src, n);
    MakeIdentityLut(dst, n);
    step.Enabled->SetValue(0);
    step.Process(&src, &dst, kPrefs);
    EXPECT_EQ(testing::MaxPlaneDifference(src, dst), 0.0f);
    PlainPath(step);
    step.Process(&src, &dst, kPrefs);
    EXPECT_LE(testing::MaxPlaneDifference(src, dst), 2e-3f);
  }
}

TEST(ChannelMixer, StrengthsToneLiftsAndSafeguards) {
  TChannelMixerAdjustments step(nullptr, nullptr);
  PlainPath(step);
  TColorMatrix swap;  // red from green, green from red
  swap.M[0] = 0, swap.M[1] = 1, swap.M[3] = 1, swap.M[4] = 0;
  step.SetMatrix(swap);
  TColorMatrix got;
  step.GetMatrix(got);
  const double m01 = got.M[1];
  ASSERT_GT(m01, 0.9);
  auto c = RunOn(step, 0.2f, 0.6f, 0.4f);
  EXPECT_GT(c[0], 0.5f);
  EXPECT_LT(c[1], 0.3f);
  step.Darken->SetValue(0.0f);  // green would darken: kept
  c = RunOn(step, 0.2f, 0.6f, 0.4f);
  EXPECT_FLOAT_EQ(c[1], 0.6f);
  EXPECT_GT(c[0], 0.5f);
  step.Lighten->SetValue(0.0f);  // red would lighten: kept
  c = RunOn(step, 0.2f, 0.6f, 0.4f);
  EXPECT_FLOAT_EQ(c[0], 0.2f);
  step.Darken->SetValue(0.5f);
  step.Lighten->SetValue(0.5f);

  // Tone from the dot values on the identity mix: -100 squares, 100 is atan(4x)/atan(4).
  step.ResetGrid();
  step.LumaMode->SetValue(0);
  T2DEnvelopeDots& grid = *step.ChannelMixerGrid->Grid;
  grid.Dots[0][0].Value = -100;
  grid.Dots[1][0].Value = 100;
  step.GetMatrix(got);
  const float x = 0.5f;
  c = RunOn(step, x, x, x);
  TColorMatrix plain;
  step.LumaMode->SetValue(1);
  step.GetMatrix(plain);
  step.LumaMode->SetValue(0);
  const float mixR = static_cast<float>(got.M[0] + got.M[1] + got.M[2]) * x;
  const float mixG = static_cast<float>(got.M[3] + got.M[4] + got.M[5]) * x;
  EXPECT_NEAR(c[0], mixR * mixR, 1e-4f);
  EXPECT_NEAR(c[1], std::atan(4 * mixG) / std::atan(4.0f), 1e-4f);

  // Lifts: a value of 150 gives the offset 0.99 and scales the red mix by 0.01.
  step.LumaMode->SetValue(2);
  grid.Dots[0][0].Value = 150;
  grid.Dots[1][0].Value = 0;
  step.GetMatrix(got);
  c = RunOn(step, 0.3f, 0.3f, 0.3f);
  EXPECT_NEAR(c[0], 0.01f * static_cast<float>(got.M[0] + got.M[1] + got.M[2]) * 0.3f + 0.99f, 1e-4f);
  step.LogInput = true;  // no lifts for log input
  c = RunOn(step, 0.3f, 0.3f, 0.3f);
  EXPECT_LT(c[0], 0.5f);
}

TEST(ChannelMixer, SaturationLimitAndNegativeMasking) {
  TChannelMixerAdjustments step(nullptr, nullptr);
  PlainPath(step);
  // The identity mix passes (1, 0.2, 0.2); the limit 0.5 makes it (0.8, 0.3, 0.3).
  step.SaturationLimit->SetValue(0.5f);
  auto c = RunOn(step, 1.0f, 0.2f, 0.2f);
  EXPECT_NEAR(c[0], 0.8f, 2e-3f);
  EXPECT_NEAR(c[1], 0.3f, 2e-3f);
  step.SaturationLimit->SetValue(1.0f);

  // A mix taking blue down by 0.3: from an input minimum 0.2 to -0.1, masked back to 0.
  TColorMatrix m;
  m.M[6] = 0, m.M[7] = -0.75, m.M[8] = 1;  // blue' = b - 0.75 g
  step.SetMatrix(m);
  TColorMatrix got;
  step.GetMatrix(got);
  const float b = static_cast<float>(got.M[6] * 0.4 + got.M[7] * 0.4 + got.M[8] * 0.2);
  ASSERT_LT(b, 0.0f);
  step.NegativeMasking->SetValue(1);
  c = RunOn(step, 0.4f, 0.4f, 0.2f);
  const float w = b / (b - 0.2f);
  EXPECT_NEAR(c[2], 0.2f * w + (1 - w) * b, 1e-3f);
  EXPECT_NEAR(c[2], 0.0f, 1e-3f);
  step.NegativeMasking->SetValue(0);
  step.ClipProtect->SetValue(1);
  c = RunOn(step, 0.4f, 0.4f, 0.2f);
  EXPECT_NEAR(c[2], 0.0f, 1e-5f);
}

class ChannelMixerFfmpeg : public testing::CurveFilesTest {};

TEST_F(ChannelMixerFfmpeg, ColorChannelMixerGivesThePlainMatrixPath) {
  if (!testing::HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  TChannelMixerAdjustments step(nullptr, nullptr);
  PlainPath(step);
  TColorMatrix wanted;
  const double rows[9] = {0.8, 0.3, -0.1, 0.1, 0.7, 0.2, -0.05, 0.25, 0.8};
  std::copy(rows, rows + 9, wanted.M);
  step.SetMatrix(wanted);
  TColorMatrix m;
  step.GetMatrix(m);
  // A 16-level LUT's nodes are the 4096 colours of ffmpeg's level-4 Hald image, red fastest.
  T3DLut src, dst;
  MakeIdentityLut(src, 16);
  MakeIdentityLut(dst, 16);
  step.Process(&src, &dst, kPrefs);
  char mix[512];
  std::snprintf(mix, sizeof mix, "colorchannelmixer=rr=%.9f:rg=%.9f:rb=%.9f:gr=%.9f:gg=%.9f:gb=%.9f:br=%.9f:bg=%.9f:bb=%.9f",
                m.M[0], m.M[1], m.M[2], m.M[3], m.M[4], m.M[5], m.M[6], m.M[7], m.M[8]);
  const std::string cmd = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i haldclutsrc=level=4 -frames:v 1 -vf " +
                          std::string(mix) + " -f rawvideo -pix_fmt rgb24 '" + Path("out.rgb") + "' 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  const std::string theirs = Read("out.rgb");
  ASSERT_EQ(theirs.size(), size_t(4096) * 3);
  int worst = 0;
  for (int64_t i = 0; i < dst.NumPoints; ++i) {
    const float ours[3] = {dst.PlaneR[i], dst.PlaneG[i], dst.PlaneB[i]};
    for (int c = 0; c < 3; ++c) {
      const int level = static_cast<int>(std::nearbyint(std::clamp(ours[c], 0.0f, 1.0f) * 255));
      worst = std::max(worst, std::abs(level - int(uint8_t(theirs[size_t(i) * 3 + c]))));
    }
  }
  EXPECT_LE(worst, 1);
}

}  // namespace
}  // namespace chromlet
