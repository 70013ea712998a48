// The film curve step and the default tone curve table: published values, the joins of the
// linear parts, unclamped curves 2 and 3, and a negative input read safely.
#include "grading/LUTProcessing_FilmCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "grading/LibDNGColorProfile.h"
#include "lut/LUTProcessing.h"
#include "tests/grading/StepTestSupport.h"

namespace chromlet {
namespace {

const TColorModelPreferences kPrefs{};

TEST(DefaultToneCurve, TableAndLookup) {
  EXPECT_EQ(DefaultToneCurveSample(0), 0.0f);
  EXPECT_FLOAT_EQ(DefaultToneCurveSample(1), 0.00078f);
  EXPECT_FLOAT_EQ(DefaultToneCurveSample(4), 0.00314f);
  EXPECT_EQ(DefaultToneCurveSample(1024), 1.0f);
  for (int i = 1; i < kDefaultToneCurveSamples; ++i) ASSERT_GE(DefaultToneCurveSample(i), DefaultToneCurveSample(i - 1));
  EXPECT_NEAR(EvaluateDefaultToneCurve(0.5f), 0.80486f, 5e-6f);
  // Half way between two samples.
  EXPECT_FLOAT_EQ(EvaluateDefaultToneCurve(1.5f / 1024), (0.00078f + 0.00160f) / 2);
  for (float x : {1.0f, 1.0001f, 2.0f, 1e30f, std::numeric_limits<float>::infinity()})
    EXPECT_EQ(EvaluateDefaultToneCurve(x), 1.0f) << x;
  for (float x : {0.0f, -1e-7f, -0.5f, -1e30f, -std::numeric_limits<float>::infinity(),
                  std::numeric_limits<float>::quiet_NaN()})
    EXPECT_EQ(EvaluateDefaultToneCurve(x), 0.0f) << x;
}

struct FilmCase {
  int curve;
  float x, y;
};

TEST(FilmCurve, CurvesOnLinearNodes) {
  const FilmCase cases[] = {
      {1, 0.5f, 0.80486f}, {1, 1.0f, 1.0f},     {1, 3.0f, 1.0f},     {1, -0.2f, 0.0f},
      {2, 0.1f, 0.2f},     {2, 0.25f, 0.5f},    {2, 1.0f, 1.0f},     {2, 2.0f, 2.8203f},
      {3, 0.1f, 0.4f},     {3, 0.1249f, 0.4996f}, {3, 0.125f, 0.4991f}, {3, 1.0f, 1.0013f},
      {3, 2.0f, 1.0285f},  {7, 2.0f, 1.0285f},
  };
  for (int n : {2, 4, 9}) {
    for (const FilmCase& c : cases) {
      SCOPED_TRACE(c.curve * 100 + c.x);
      T3DLut src, dst;
      testing::MakeIdentityLut(src, n);
      testing::MakeIdentityLut(dst, n);
      for (int i = 0; i < src.NumPoints; ++i) testing::SetNode(src, i, c.x, c.x, c.x);
      src.ColorSpace = lcsLinearRGB;
      TFilmCurveAdjustments step(nullptr, nullptr);
      step.FilmCurve->SetValue(c.curve);
      step.Process(&src, &dst, kPrefs);
      EXPECT_EQ(dst.ColorSpace, lcsLinearRGB);
      for (int i = 0; i < src.NumPoints; ++i) {
        ASSERT_NEAR(dst.PlaneR[i], c.y, 5e-5f) << i;
        ASSERT_EQ(dst.PlaneB[i], dst.PlaneR[i]);
      }
    }
  }
}

TEST(FilmCurve, OffIsACopyAndCompensations) {
  TFilmCurveAdjustments step(nullptr, nullptr);
  EXPECT_FALSE(step.IsActive());
  T3DLut src, dst;
  testing::MakeIdentityLut(src, 33);
  testing::MakeIdentityLut(dst, 33);
  for (int i = 0; i < src.NumPoints; ++i) src.PlaneG[i] = 2.0f;
  step.Process(&src, &dst, kPrefs);
  EXPECT_EQ(testing::MaxPlaneDifference(src, dst), 0.0f);
  EXPECT_EQ(dst.ColorSpace, lcsProfileRGB);
  const float want[] = {0, -1, -1, -2, -2};
  for (int c = 0; c <= 4; ++c) {
    step.FilmCurve->SetValue(c);
    EXPECT_EQ(step.GetExposureCompensation(), want[c]) << c;
  }
  // The 33-level case converts to linear first and maps every node.
  step.FilmCurve->SetValue(2);
  step.Process(&src, &dst, kPrefs);
  EXPECT_EQ(dst.ColorSpace, lcsLinearRGB);
  T3DLut linear;
  testing::MakeIdentityLut(linear, 33);
  ProcessColorModelConversion(&src, &linear, lcsLinearRGB, &kPrefs);
  for (int i = 0; i < src.NumPoints; ++i) {
    ASSERT_EQ(dst.PlaneR[i], FilmCurveCubic(linear.PlaneR[i])) << i;
    ASSERT_EQ(dst.PlaneG[i], FilmCurveCubic(linear.PlaneG[i])) << i;
  }
}

}  // namespace
}  // namespace chromlet
