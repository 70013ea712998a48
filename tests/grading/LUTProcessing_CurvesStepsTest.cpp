// The model curves and RGB curves steps: neutral curves change nothing, the lightness shaping
// from chroma, greys under the saturation curve, the lightness band, and the RGB curve modes,
// strength and order.
#include <gtest/gtest.h>

#include <cmath>

#include "colour/RGBLabXYZ.h"
#include "grading/models/EnvGraphDots.h"
#include "grading/LUTProcessing_ModelCurves.h"
#include "grading/LUTProcessing_RGBCurves.h"
#include "lut/LUTProcessing.h"
#include "tests/grading/models/CurveTestSupport.h"
#include "tests/grading/StepTestSupport.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::MakeIdentityLut;
using testing::SetPoints;

const TColorModelPreferences kPrefs{};

TEST(ModelCurves, NeutralCurvesOnlyConvert) {
  SelectColorModel(6);
  for (int n : {2, 4, 9, 33}) {
    SCOPED_TRACE(n);
    TModelCurvesAdjustments step(nullptr, nullptr);
    T3DLut src, dst, model;
    MakeIdentityLut(src, n);
    MakeIdentityLut(dst, n);
    MakeIdentityLut(model, n);
    step.Process(&src, &dst, kPrefs);  // off: a copy
    EXPECT_EQ(dst.ColorSpace, lcsProfileRGB);
    EXPECT_EQ(testing::MaxPlaneDifference(src, dst), 0.0f);
    step.SetEnabled(true);
    EXPECT_TRUE(step.IsActive());
    ProcessColorModelConversion(&src, &model, lcsCustom, &kPrefs);
    step.Process(&src, &dst, kPrefs);
    EXPECT_EQ(dst.ColorSpace, lcsCustom);
    EXPECT_EQ(testing::MaxPlaneDifference(model, dst), 0.0f);
    // Every curve on at its initial shape: still (nearly) nothing.
    for (auto* on : {step.LuminanceCurveEnabled, step.LumaSatCurveEnabled, step.SatLumaCurveEnabled,
                     step.SaturationCurveEnabled})
      on->SetValue(1);
    step.Process(&src, &dst, kPrefs);
    EXPECT_LE(testing::MaxPlaneDifference(model, dst), 0.01f);
  }
}

TEST(ModelCurves, LumaSatGreysAndTheBand) {
  TModelCurvesAdjustments step(nullptr, nullptr);
  step.SetEnabled(true);
  EXPECT_NEAR(step.GetLuminanceCurveValue(0.5f), 0.5f, 1e-4f);
  T3DLut src, dst;
  testing::ModelNodes(src, {{50, 10, 0}, {50, 0, 0}, {40, 3, 4}, {45, 3, 4}, {50, 3, 4}, {60, 3, 4}});
  MakeIdentityLut(dst, 2);

  SetPoints(*step.LumaSat->Curve, {{0, 32767}, {16384, 32767}});
  step.LumaSatCurveEnabled->SetValue(1);
  step.Process(&src, &dst, kPrefs);
  EXPECT_NEAR(dst.PlaneR[0], 83.51f, 0.005f);
  step.LumaSatCurveEnabled->SetValue(0);

  // A saturation curve that raises chroma everywhere leaves a grey grey.
  SetPoints(*step.Saturation->Curve, {{0, 16384}, {16384, 32767}});
  step.SaturationCurveEnabled->SetValue(1);
  step.Process(&src, &dst, kPrefs);
  EXPECT_EQ(dst.PlaneG[1], 0.0f);
  EXPECT_EQ(dst.PlaneB[1], 0.0f);
  EXPECT_GT(dst.PlaneG[0], 10.0f);
  step.SaturationCurveEnabled->SetValue(0);

  step.ShowLumaBand = true;
  step.LumaBandCentre = 40;
  step.Process(&src, &dst, kPrefs);
  EXPECT_FLOAT_EQ(dst.PlaneR[2], 100.0f);
  EXPECT_FLOAT_EQ(dst.PlaneR[3], 50.0f);
  EXPECT_FLOAT_EQ(dst.PlaneR[4], 0.0f);
  EXPECT_FLOAT_EQ(dst.PlaneR[5], 0.0f);
  EXPECT_FLOAT_EQ(dst.PlaneG[5], 3.0f);
}

class RGBCurves : public ::testing::Test {
 protected:
  void SetUp() override {
    step.Enabled->SetValue(1);
    step.RGBEnabled->SetValue(1);
    step.MasterEnabled->SetValue(1);
  }
  std::array<float, 3> RunOn(float r, float g, float b) {
    T3DLut src, dst;
    MakeIdentityLut(src, 2);
    MakeIdentityLut(dst, 2);
    testing::SetNode(src, 0, r, g, b);
    step.Process(&src, &dst, kPrefs);
    return testing::NodeAt(dst, 0);
  }
  TRGBCurvesAdjustments step{nullptr, nullptr};
};

TEST_F(RGBCurves, DiagonalCurvesKeepTheLutInModesZeroToSix) {
  for (int n : {2, 5, 9, 33}) {
    for (int mode = 0; mode <= 6; ++mode) {
      SCOPED_TRACE(n * 10 + mode);
      step.CurveMode->SetValue(mode);
      T3DLut src, dst;
      MakeIdentityLut(src, n);
      for (int i = 0; i < src.NumPoints; ++i) src.PlaneG[i] = 0.2f + 0.6f * src.PlaneG[i];
      MakeIdentityLut(dst, n);
      step.Process(&src, &dst, kPrefs);
      // Uniform mode re-saturates threefold what the diagonal's 32767/32768 leaves.
      EXPECT_LE(testing::MaxPlaneDifference(src, dst), mode == 1 ? 1e-3f : 2e-4f);
    }
  }
}

TEST_F(RGBCurves, DepthOrderAndModes) {
  // Red crushed below 0.5 (straight segments), master lifting the shadows.
  step.Red->Curve->Spline = 0;
  SetPoints(*step.Red->Curve, {{0, 0}, {8192, 0}, {16384, 32767}});
  step.Master->Curve->Spline = 0;
  SetPoints(*step.Master->Curve, {{0, 8192}, {16384, 32767}});
  auto c = RunOn(0, 0, 0);  // master first, then red
  EXPECT_NEAR(c[0], 0.0f, 1e-4f);
  EXPECT_NEAR(c[1], 0.25f, 1e-4f);
  step.MasterBefore->SetValue(1);  // red first
  c = RunOn(0, 0, 0);
  EXPECT_NEAR(c[0], 0.25f, 1e-4f);
  step.MasterBefore->SetValue(0);

  step.RGBDepth->SetValue(0.0f);  // the red curve has no effect
  c = RunOn(0.4f, 0.4f, 0.4f);
  EXPECT_NEAR(c[0], c[1], 1e-4f);
  step.RGBDepth->SetValue(0.5f);

  // CMYK: the curves see (1, 0.5, 0), the master the largest channel 0.5.
  step.CurveMode->SetValue(3);
  SetPoints(*step.Red->Curve, {{0, 16384}, {16384, 16384}});
  SetPoints(*step.Master->Curve, {{0, 0}, {16384, 16384}});
  c = RunOn(0.5f, 0.25f, 0.0f);
  EXPECT_NEAR(c[0], 0.5f * 0.25f, 1e-4f);
  EXPECT_NEAR(c[1], 0.5f * 0.25f, 1e-4f);
  EXPECT_NEAR(c[2], 0.0f, 1e-4f);

  // 3-Way without the R/G/B part: only the master acts.
  step.CurveMode->SetValue(7);
  step.RGBEnabled->SetValue(0);
  TCWDotPoint lift;
  lift.X = 50;
  lift.Brightness = 60;
  step.Offset->Point = lift;
  c = RunOn(0.6f, 0.6f, 0.6f);
  EXPECT_NEAR(c[0], 0.3f, 1e-4f);
  EXPECT_NEAR(c[2], 0.3f, 1e-4f);
  step.RGBEnabled->SetValue(1);
  c = RunOn(0.6f, 0.6f, 0.6f);
  EXPECT_GT(std::fabs(c[0] - 0.3f), 1e-3f);
}

TEST_F(RGBCurves, HueRotationAndGamutExtensionWrapTheCurves) {
  // Diagonal curves: the rotation and its inverse cancel on colours that stay in range.
  step.HueRotation->SetValue(0.75f);
  for (auto colour : {std::array<float, 3>{0.5f, 0.5f, 0.5f}, {0.5f, 0.45f, 0.4f}, {0.3f, 0.35f, 0.4f}}) {
    const auto c = RunOn(colour[0], colour[1], colour[2]);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(c[k], colour[k], 2e-3f) << k;
  }
  step.HueRotation->SetValue(0.5f);
  // A red curve that lifts red 0.4 by 0.15. With the gamut extension 8 the curve acts at 1/8
  // strength on the grey pulled in by 8, and the way out scales the change's colour part
  // (2/3, -1/3, -1/3) by 8 while its grey part d/3 stays: red +17/3 d, green -7/3 d, d = 0.15/8.
  step.MasterEnabled->SetValue(0);
  step.Red->Curve->Spline = 0;
  SetPoints(*step.Red->Curve, {{0, 8192}, {16384, 32767}});
  EXPECT_NEAR(RunOn(0.4f, 0.4f, 0.4f)[0], 0.55f, 1e-4f);
  step.RGBGamutExtension->SetValue(1.0f);
  const auto c = RunOn(0.4f, 0.4f, 0.4f);
  const float d = 0.15f / 8;
  EXPECT_NEAR(c[0], 0.4f + 17.0f / 3 * d, 2e-4f);
  EXPECT_NEAR(c[1], 0.4f - 7.0f / 3 * d, 2e-4f);
  EXPECT_NEAR(c[2], c[1], 1e-5f);
}

TEST_F(RGBCurves, SizesMustAgree) {
  T3DLut src, dst;
  MakeIdentityLut(src, 3);
  MakeIdentityLut(dst, 2);
  testing::MessageCapture capture;
  step.Process(&src, &dst, kPrefs);
  EXPECT_EQ(testing::MessageCapture::Texts(), std::vector<std::string>{"Error in ProcessCurves: sizes differ"});
}

}  // namespace
}  // namespace chromlet
