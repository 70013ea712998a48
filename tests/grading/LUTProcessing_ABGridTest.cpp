// The A/B grid step: untouched grids keep the nodes, the tonal weight, the brightness offset in
// both lightness modes, a moved dot, and the tonal split view.
#include "grading/LUTProcessing_ABGrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "colour/RGBLabXYZ.h"
#include "grading/models/DisplacementGridDots.h"
#include "lut/LUTProcessing.h"
#include "tests/grading/StepTestSupport.h"

namespace chromlet {
namespace {

using testing::MakeIdentityLut;

const TColorModelPreferences kPrefs{};

using testing::ModelNodes;

// The reference is the source converted to lcsCustom, not the source itself, because the step
// converts profile RGB input and leaves its result in that space. Both conversions take the same
// kPrefs and the model set by SelectColorModel, so the difference measured is only what the grids
// add.
TEST(ABGrid, UntouchedGridsKeepEveryNode) {
  SelectColorModel(6);
  for (int n : {2, 5, 9, 33}) {
    SCOPED_TRACE(n);
    TABGridAdjustments step(nullptr, nullptr);
    EXPECT_FALSE(step.IsActive());
    step.SetEnabled(true);
    step.NoLogInput = true;
    T3DLut src, dst, model;
    MakeIdentityLut(src, n);
    MakeIdentityLut(dst, n);
    MakeIdentityLut(model, n);
    ProcessColorModelConversion(&src, &model, lcsCustom, &kPrefs);
    step.Process(&src, &dst, kPrefs);
    EXPECT_EQ(dst.ColorSpace, lcsCustom);
    EXPECT_LE(testing::MaxPlaneDifference(model, dst), 1e-3f);
  }
}

// The expected weights agree with L / 100 raised to the second argument and then put twice through
// (1 - cos(pi x)) / 2. For L = 75 and 4 that is 0.75^4 = 0.316, then 0.227, then 0.122. With 1 the
// curve is symmetric about L = 50, so the weights at 25 and 75 add up to 1.
TEST(ABGrid, TonalWeight) {
  EXPECT_NEAR(TABGridAdjustments::TonalWeight(25, 1), 0.052f, 5e-4f);
  EXPECT_NEAR(TABGridAdjustments::TonalWeight(50, 1), 0.5f, 5e-4f);
  EXPECT_NEAR(TABGridAdjustments::TonalWeight(75, 1), 0.948f, 5e-4f);
  EXPECT_NEAR(TABGridAdjustments::TonalWeight(50, 4), 0.0002f, 5e-5f);
  EXPECT_NEAR(TABGridAdjustments::TonalWeight(75, 4), 0.122f, 5e-4f);
  EXPECT_NEAR(TABGridAdjustments::TonalWeight(0, 1), 0.0f, 1e-6f);
  EXPECT_NEAR(TABGridAdjustments::TonalWeight(100, 1), 1.0f, 1e-6f);
}

TEST(ABGrid, BrightnessOffsetWithoutTheGrids) {
  TABGridAdjustments step(nullptr, nullptr);
  step.AffectShadows->SetValue(0);
  step.AffectHighlights->SetValue(0);
  step.Highlights->Grid->Dots[4][4].X = 300;  // never consulted
  T3DLut src, dst;
  ModelNodes(src, {{50, 20, -10}});
  MakeIdentityLut(dst, 2);
  struct Case {
    float brightness;
    bool noLog;
    int lumaMode;
    float l;
  };
  // From L = 50, brightness 1 and 0 shift the lightness by 37.5 up and down in mode 0. The other
  // modes expect 50 + 20, 50 * 2^(1/1.5) = 79.37 and 50 / 2. With noLog false the lightness stays
  // 50, yet IsActive still has to be true.
  for (Case c : {Case{1.0f, true, 0, 87.5f}, Case{0.0f, true, 0, 12.5f}, Case{1.0f, false, 0, 50.0f},
                 Case{1.0f, true, 2, 70.0f}, Case{1.0f, true, 1, 50.0f * std::exp2(1 / 1.5f)},
                 Case{0.0f, true, 3, 25.0f}}) {
    // Mode 2 at brightness 1 prints 21; noLog is not in the number, so the first and third cases
    // both print 1.
    SCOPED_TRACE(c.lumaMode * 10 + c.brightness);
    step.Brightness->SetValue(c.brightness);
    step.NoLogInput = c.noLog;
    step.LumaMode->SetValue(c.lumaMode);
    EXPECT_TRUE(step.IsActive());
    step.Process(&src, &dst, kPrefs);
    EXPECT_NEAR(dst.PlaneR[0], c.l, 1e-3f);
    EXPECT_FLOAT_EQ(dst.PlaneG[0], 20.0f);
    EXPECT_FLOAT_EQ(dst.PlaneB[0], -10.0f);
  }
}

// The neutral colour a = b = 0 falls exactly on dot [4][4] and takes its whole displacement. Ten
// grid units make one unit of a, so X = 100 gives 10.
TEST(ABGrid, AMovedDotMovesColoursAndItsValueLightens) {
  TABGridAdjustments step(nullptr, nullptr);
  step.SetEnabled(true);
  TDotPoint& centre = step.Highlights->Grid->Dots[4][4];
  centre.X = 100;
  centre.Value = 127;
  centre.Pinned = 1;
  // The dot was written directly, past the grid's methods, so the change has to be flagged by
  // hand.
  step.Highlights->Grid->Dirty = true;
  T3DLut src, dst;
  ModelNodes(src, {{50, 0, 0}});
  MakeIdentityLut(dst, 2);
  step.Process(&src, &dst, kPrefs);
  EXPECT_NEAR(dst.PlaneG[0], 10.0f, 1e-3f);
  EXPECT_NEAR(dst.PlaneB[0], 0.0f, 1e-3f);
  EXPECT_NEAR(dst.PlaneR[0], 87.5f, 1e-3f);  // U = 1
}

// ViewMode alone brings up the view; the step is never enabled here. Red carries the tonal weight
// and blue its complement, so L = 100 gives (1, 0.5, 0) and L = 0 swaps red and blue.
TEST(ABGrid, TonalSplitView) {
  TABGridAdjustments step(nullptr, nullptr);
  step.ViewMode = 14;
  T3DLut src, dst;
  ModelNodes(src, {{100, 5, 5}, {0, 5, 5}});
  MakeIdentityLut(dst, 2);
  step.Process(&src, &dst, kPrefs);
  EXPECT_EQ(dst.ColorSpace, lcsProfileRGB);
  EXPECT_NEAR(dst.PlaneR[0], 1.0f, 1e-6f);
  EXPECT_EQ(dst.PlaneG[0], 0.5f);
  EXPECT_NEAR(dst.PlaneB[0], 0.0f, 1e-6f);
  EXPECT_NEAR(dst.PlaneR[1], 0.0f, 1e-6f);
  EXPECT_NEAR(dst.PlaneB[1], 1.0f, 1e-6f);
}

}  // namespace
}  // namespace chromlet

namespace chromlet {
namespace {

// Both counts are set before InitializeCircular lays out the dots, which are then indexed
// [spoke][ring]. The returned reference is to the step's own grid and must not outlive the step.
T2DEnvelopeDots& CircularHighlights(TABGridAdjustments& step, int32_t spokes, int32_t rings) {
  T2DEnvelopeDots& g = *step.Highlights->Grid;
  g.SetNumberOfDotsRow(rings);
  g.SetNumberOfDotsCol(spokes);
  g.InitializeCircular(true);
  return g;
}

TEST(ABGridHelpers, MapRotateAndScale) {
  TABGridAdjustments step(nullptr, nullptr);
  THSLPixel128 in{0.3f, 0.4f, 0.5f, 0.7f}, out{};
  step.MapColorThroughHighlights(in, out);  // untouched grid: the same colour
  EXPECT_NEAR(out.H, 0.3f, 1e-3f);
  EXPECT_NEAR(out.S, 0.4f, 1e-3f);
  EXPECT_EQ(out.A, 0.7f);

  T2DEnvelopeDots& g = CircularHighlights(step, 12, 4);
  const TDotPoint before = g.Dots[3][3];
  // Twelve spokes stand 30 degrees apart, so hue 90 is spoke 3.
  step.RotateHueRange(90, 90, 0.0f, 30);  // spoke 3 only, turned by 30 degrees
  const TDotPoint after = g.Dots[3][3];
  const double a0 = std::atan2(double(before.Y), double(before.X)), a1 = std::atan2(double(after.Y), double(after.X));
  // The remainder folds the difference into -pi to pi, so a turn across the jump of atan2 at 180
  // degrees still reads as 30 degrees. The tolerances leave room for dots held in whole numbers.
  EXPECT_NEAR(std::remainder(a1 - a0, 2 * std::numbers::pi), std::numbers::pi / 6, 0.01);
  EXPECT_NEAR(std::hypot(after.X, after.Y), std::hypot(before.X, before.Y), 2.0);
  EXPECT_TRUE(g.Dirty);

  const TDotPoint outer = g.Dots[6][3];
  step.ScaleHueRange(1.0f, 0.5f, 100, 30, 180, 180);  // rings 3 and 1 of spoke 6
  const TDotPoint mid = g.Dots[6][1];
  // Ring 1 is expected at half of ring 3's position, not at half of its own.
  EXPECT_EQ(mid.X, static_cast<int32_t>(std::nearbyint(0.5 * outer.X)));
  EXPECT_EQ(mid.Y, static_cast<int32_t>(std::nearbyint(0.5 * outer.Y)));
  EXPECT_EQ(mid.Pinned, 1);
}

}  // namespace
}  // namespace chromlet
