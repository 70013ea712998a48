// The C/L grid step: untouched grids keep the nodes (lightness limited to 100), the axes and
// their rotation, a dot value acting along the other axis, and the weight view when off.
#include "grading/LUTProcessing_CLGrid.h"

#include <gtest/gtest.h>

#include "colour/RGBLabXYZ.h"
#include "grading/models/DisplacementGridDots.h"
#include "lut/LUTProcessing.h"
#include "tests/grading/StepTestSupport.h"

namespace chromlet {
namespace {

using testing::MakeIdentityLut;

const TColorModelPreferences kPrefs{};

using testing::ModelNodes;

// Moves the AL grid's dots of the column at x = 0 sideways by dx (grid units).
void ShiftCentreColumn(TCLGridAdjustments& step, int32_t dx, int32_t value) {
  T2DEnvelopeDots& grid = *step.AL->Grid;
  for (int32_t r = 0; r < grid.Rows; ++r) {
    TDotPoint& d = grid.Dots[4][size_t(r)];
    d.X += dx;
    d.Value = value;
    d.Pinned = 1;
  }
  grid.Dirty = true;
}

TEST(CLGrid, UntouchedGridsKeepTheNodes) {
  SelectColorModel(6);
  for (int n : {2, 4, 9, 33}) {
    SCOPED_TRACE(n);
    TCLGridAdjustments step(nullptr, nullptr);
    step.SetEnabled(true);
    T3DLut src, dst, model;
    MakeIdentityLut(src, n);
    MakeIdentityLut(dst, n);
    MakeIdentityLut(model, n);
    ProcessColorModelConversion(&src, &model, lcsCustom, &kPrefs);
    step.Process(&src, &dst, kPrefs);
    EXPECT_LE(testing::MaxPlaneDifference(model, dst), 1e-3f);
  }
  TCLGridAdjustments step(nullptr, nullptr);
  step.SetEnabled(true);
  T3DLut src, dst;
  ModelNodes(src, {{120, 5, -5}});
  MakeIdentityLut(dst, 2);
  step.Process(&src, &dst, kPrefs);
  EXPECT_NEAR(dst.PlaneR[0], 100.0f, 1e-3f);
  EXPECT_NEAR(dst.PlaneG[0], 5.0f, 1e-3f);
}

TEST(CLGrid, AxesRotationAndDotValues) {
  TCLGridAdjustments step(nullptr, nullptr);
  step.SetEnabled(true);
  ShiftCentreColumn(step, 50, 0);  // +5 on the first axis
  T3DLut src, dst;
  ModelNodes(src, {{50, 0, 0}});
  MakeIdentityLut(dst, 2);
  step.Process(&src, &dst, kPrefs);
  EXPECT_NEAR(dst.PlaneG[0], 5.0f, 1e-3f);
  EXPECT_NEAR(dst.PlaneB[0], 0.0f, 1e-3f);
  step.GridRotation->SetValue(1.0f);  // the axes turned by 90 degrees
  step.Process(&src, &dst, kPrefs);
  EXPECT_NEAR(dst.PlaneG[0], 0.0f, 1e-3f);
  EXPECT_NEAR(std::fabs(dst.PlaneB[0]), 5.0f, 1e-3f);
  step.GridRotation->SetValue(0.5f);

  ShiftCentreColumn(step, -50, 128);  // back in place, value 128: along the BL axis
  step.Process(&src, &dst, kPrefs);
  EXPECT_NEAR(dst.PlaneG[0], 0.0f, 1e-3f);
  EXPECT_NEAR(dst.PlaneB[0], 128 * 5 / 1.28f / 10, 1e-2f);
  EXPECT_NEAR(dst.PlaneR[0], 50.0f, 1e-3f);
}

TEST(CLGrid, OffCopiesButTheWeightViewRuns) {
  TCLGridAdjustments step(nullptr, nullptr);
  T3DLut src, dst;
  MakeIdentityLut(src, 3);
  MakeIdentityLut(dst, 3);
  step.Process(&src, &dst, kPrefs);
  EXPECT_EQ(dst.ColorSpace, lcsProfileRGB);
  EXPECT_EQ(testing::MaxPlaneDifference(src, dst), 0.0f);
  step.ViewMode = 3;  // nothing selected: every weight 0
  step.Process(&src, &dst, kPrefs);
  EXPECT_EQ(dst.ColorSpace, lcsCustom);
  for (int i = 0; i < dst.NumPoints; ++i) ASSERT_EQ(dst.PlaneR[i], dst.PlaneR[0]);
}

}  // namespace
}  // namespace chromlet
