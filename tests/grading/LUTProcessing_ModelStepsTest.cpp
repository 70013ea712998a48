// The model saturation and RGB contrast steps.
#include <gtest/gtest.h>

#include <cmath>

#include "colour/RGBLabXYZ.h"
#include "grading/LUTProcessing_ModelSaturation.h"
#include "grading/LUTProcessing_RGBContrast.h"
#include "lut/LUTProcessing.h"
#include "tests/grading/StepTestSupport.h"

namespace chromlet {
namespace {

using testing::MakeIdentityLut;

// Both the steps and the reference conversions take these same preferences, so a difference in the
// planes can only come from the step's own arithmetic.
const TColorModelPreferences kPrefs{};

TEST(ModelSaturation, ScalesTheColourPlane) {
  SelectColorModel(6);
  struct Case {
    float saturation, factor;
  };
  for (int n : {2, 3, 7, 33}) {
    for (Case c : {Case{0.0f, 0.0f}, Case{0.25f, 0.5f}, Case{0.5f, 1.0f}, Case{1.0f, 2.0f}}) {
      SCOPED_TRACE(n * 10 + c.saturation);
      TModelSaturationAdjustments step(nullptr, nullptr);
      EXPECT_EQ(step.ColorModel, lcsCustom);
      step.Saturation->SetValue(c.saturation);
      // At 0.5 the step counts as inactive, yet Process is still called and must deliver the LUT
      // in the custom model.
      EXPECT_EQ(step.IsActive(), c.saturation != 0.5f);
      T3DLut src, dst, model;
      MakeIdentityLut(src, n);
      MakeIdentityLut(dst, n);
      MakeIdentityLut(model, n);
      ProcessColorModelConversion(&src, &model, lcsCustom, &kPrefs);
      step.Process(&src, &dst, kPrefs);
      EXPECT_EQ(dst.ColorSpace, lcsCustom);
      for (int i = 0; i < src.NumPoints; ++i) {
        // Exact equality is fair here because multiplying by 0, 0.5, 1 or 2 adds no rounding.
        ASSERT_EQ(dst.PlaneR[i], model.PlaneR[i]) << i;
        ASSERT_EQ(dst.PlaneG[i], c.factor * model.PlaneG[i]) << i;
        ASSERT_EQ(dst.PlaneB[i], c.factor * model.PlaneB[i]) << i;
      }
      if (c.factor == 0.0f) {
        // Back in RGB every colour is a grey.
        ProcessColorModelConversion(&dst, &dst, lcsProfileRGB, &kPrefs);
        for (int i = 0; i < src.NumPoints; ++i) {
          ASSERT_NEAR(dst.PlaneR[i], dst.PlaneG[i], 2e-3f) << i;
          ASSERT_NEAR(dst.PlaneB[i], dst.PlaneG[i], 2e-3f) << i;
        }
      }
    }
  }
}

TEST(RGBContrast, AmountsAndTheStep) {
  // The slider's two halves differ in reach: 0 gives -0.75 while 1 gives +1, with 0.5 neutral.
  EXPECT_EQ(TRGBContrastAdjustments::ContrastAmount(0.5f), 0.0f);
  EXPECT_EQ(TRGBContrastAdjustments::ContrastAmount(0.0f), -0.75f);
  EXPECT_EQ(TRGBContrastAdjustments::ContrastAmount(1.0f), 1.0f);
  EXPECT_FLOAT_EQ(TRGBContrastAdjustments::ContrastAmount(0.75f), 0.5f);
  for (int n : {2, 5, 9, 33}) {
    SCOPED_TRACE(n);
    TRGBContrastAdjustments step(nullptr, nullptr);
    EXPECT_FALSE(step.IsActive());
    T3DLut src, dst, want;
    MakeIdentityLut(src, n);
    MakeIdentityLut(dst, n);
    MakeIdentityLut(want, n);
    step.Process(&src, &dst, kPrefs);
    EXPECT_EQ(testing::MaxPlaneDifference(src, dst), 0.0f);
    step.Contrast->SetValue(1.0f);
    step.Pivot->SetValue(0.3f);
    EXPECT_TRUE(step.IsActive());
    step.Process(&src, &dst, kPrefs);
    // Slider 1.0 means amount 1.0, so the reference call takes that amount directly and the pivot
    // unchanged.
    ProcessRGBContrast(src, want, 1.0f, 0.3f);
    EXPECT_EQ(testing::MaxPlaneDifference(want, dst), 0.0f);
  }
}

}  // namespace
}  // namespace chromlet
