// The 2D curves step: untouched grids and the blend strength, the dot value lift, proportional
// scaling on a grey, and the GB plane's ratio limit.
#include "grading/LUTProcessing_2DCurves.h"

#include <gtest/gtest.h>

#include "grading/models/DisplacementGridDots.h"
#include "tests/grading/StepTestSupport.h"

namespace chromlet {
namespace {

using testing::MakeIdentityLut;

const TColorModelPreferences kPrefs{};

std::array<float, 3> RunOn(T2DCurvesAdjustments& step, float r, float g, float b) {
  T3DLut src, dst;
  MakeIdentityLut(src, 2);
  MakeIdentityLut(dst, 2);
  testing::SetNode(src, 1, r, g, b);
  step.Process2i(&src, nullptr, nullptr, &dst, kPrefs);
  return testing::NodeAt(dst, 1);
}

void SetAllValues(T2DEnvelopeDots& grid, int32_t value) {
  for (auto& column : grid.Dots)
    for (TDotPoint& d : column) d.Value = value;
}

TEST(Curves2D, UntouchedGridsAndBlend) {
  for (int n : {2, 5, 9, 33}) {
    SCOPED_TRACE(n);
    T2DCurvesAdjustments step(nullptr, nullptr);
    EXPECT_EQ(step.Kind, 2);
    step.SetEnabled(true);
    EXPECT_FALSE(step.IsActive());
    step.RBEnabled->SetValue(1);
    step.RGEnabled->SetValue(1);
    step.GBEnabled->SetValue(1);
    EXPECT_TRUE(step.IsActive());
    T3DLut src, dst;
    MakeIdentityLut(src, n);
    MakeIdentityLut(dst, n);
    step.Process2i(&src, nullptr, nullptr, &dst, kPrefs);
    // The 14x14 working copies hold whole-number dot positions: half a thousandth a plane.
    EXPECT_LE(testing::MaxPlaneDifference(src, dst), 1.5e-3f);
  }
  T2DCurvesAdjustments step(nullptr, nullptr);
  step.RBEnabled->SetValue(1);
  SetAllValues(*step.RB->Grid, 128);
  // Green 500 under the value 128 becomes 750.
  auto c = RunOn(step, 0.5f, 0.5f, 0.5f);
  EXPECT_NEAR(c[1], 0.75f, 1e-4f);
  EXPECT_NEAR(c[0], 0.5f, 1e-4f);
  step.Blend->SetValue(0.0f);  // only the conversion
  c = RunOn(step, 0.5f, 0.5f, 0.5f);
  EXPECT_NEAR(c[1], 0.5f, 1e-6f);
  step.Blend->SetValue(0.75f);  // k = 1.5
  c = RunOn(step, 0.5f, 0.5f, 0.5f);
  EXPECT_NEAR(c[1], 0.875f, 1e-4f);
}

TEST(Curves2D, ProportionalScalingAndItsLimit) {
  T2DCurvesAdjustments step(nullptr, nullptr);
  step.Proportional->SetValue(1);
  // Every RB dot moved up by 100 in both channels: a grey (300, 300, 300) goes to (400, ?, 400)
  // and, with no saturation, green follows the full ratio 800 / 600.
  step.RBEnabled->SetValue(1);
  for (auto& column : step.RB->Grid->Dots)
    for (TDotPoint& d : column) {
      d.X += 100;
      d.Y += 100;
      d.Pinned = 1;
    }
  step.RB->Grid->Dirty = true;
  auto c = RunOn(step, 0.3f, 0.3f, 0.3f);
  EXPECT_NEAR(c[0], 0.4f, 2e-3f);
  EXPECT_NEAR(c[2], 0.4f, 2e-3f);
  EXPECT_NEAR(c[1], 0.4f, 2e-3f);

  // GB: a ratio of 3 (100 -> 300 in both) is limited to 2 for red.
  T2DCurvesAdjustments gb(nullptr, nullptr);
  gb.Proportional->SetValue(1);
  gb.GBEnabled->SetValue(1);
  for (auto& column : gb.GB->Grid->Dots)
    for (TDotPoint& d : column) {
      d.X = d.X * 3;
      d.Y = d.Y * 3;
      d.Pinned = 1;
    }
  gb.GB->Grid->Dirty = true;
  c = RunOn(gb, 0.1f, 0.1f, 0.1f);
  EXPECT_NEAR(c[1], 0.3f, 5e-3f);
  EXPECT_NEAR(c[0], 0.2f, 5e-3f);
}

}  // namespace
}  // namespace chromlet

namespace chromlet {
namespace {

// One dot of the RB grid moved and lifted; the resampled working copy is reused only while the
// grid stays as it was, and a pinned-mode grid works like any other.
TEST(Curves2D, ResampledGridIsReusedOnlyWhileTheGridIsUnchanged) {
  auto shape = [](T2DEnvelopeDots& grid, int32_t dx) {
    TDotPoint d = grid.Dots[2][3];
    d.X += dx;
    d.Value = 40;
    d.Pinned = 1;
    grid.Dots[2][3] = d;
    grid.Dirty = true;
  };
  auto run = [](T2DCurvesAdjustments& step) {
    auto out = std::make_unique<T3DLut>();
    T3DLut src;
    MakeIdentityLut(src, 9);
    MakeIdentityLut(*out, 9);
    step.Process2i(&src, nullptr, nullptr, out.get(), kPrefs);
    return out;
  };
  auto fresh = [&](int32_t dx) {
    T2DCurvesAdjustments step(nullptr, nullptr);
    step.RBEnabled->SetValue(1);
    shape(*step.RB->Grid, dx);
    return run(step);
  };
  T2DCurvesAdjustments step(nullptr, nullptr);
  step.RBEnabled->SetValue(1);
  shape(*step.RB->Grid, 60);
  const auto first = run(step), again = run(step);
  EXPECT_EQ(testing::MaxPlaneDifference(*first, *again), 0.0f);
  EXPECT_EQ(testing::MaxPlaneDifference(*first, *fresh(60)), 0.0f);

  shape(*step.RB->Grid, 60);
  const auto moved = run(step);
  EXPECT_GT(testing::MaxPlaneDifference(*moved, *first), 1e-3f);
  EXPECT_EQ(testing::MaxPlaneDifference(*moved, *fresh(120)), 0.0f);

  // The mode alone, not the dots: the working copy is a fresh grid.
  step.RB->Grid->PinnedMode = true;
  EXPECT_EQ(testing::MaxPlaneDifference(*run(step), *moved), 0.0f);
}

}  // namespace
}  // namespace chromlet
