// The external LUT step: the blend amount, the LUT's change event and the LUT carried after the
// section's record.
#include "grading/LUTProcessing_ExtLUT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "tests/grading/StepTestSupport.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::MakeIdentityLut;

const TColorModelPreferences kPrefs{};

void InvertingLut(T3DLut& lut, int n) {
  MakeIdentityLut(lut, n);
  for (int i = 0; i < lut.NumPoints; ++i) lut.PlaneR[i] = 1.0f - lut.PlaneR[i];
}

TEST(ExternalLUT, BlendAmounts) {
  for (int n : {2, 5, 9, 33}) {
    SCOPED_TRACE(n);
    TExternalLUT step(nullptr, nullptr);
    EXPECT_FALSE(step.IsActive());
    step.SetEnabled(true);
    EXPECT_TRUE(step.IsActive());
    InvertingLut(step.ExternalLUT, 9);
    T3DLut src, dst;
    MakeIdentityLut(src, n);
    MakeIdentityLut(dst, n);
    step.Process(&src, &dst, kPrefs);  // amount 1: the external LUT itself
    // Nodes of a 2..9-level LUT fall on the 9-level LUT's nodes; others are tricubic lookups.
    const float tol = n == 33 ? 1e-2f : 1e-5f;
    for (int i = 0; i < src.NumPoints; ++i) {
      ASSERT_NEAR(dst.PlaneR[i], 1.0f - src.PlaneR[i], tol) << i;
      ASSERT_NEAR(dst.PlaneG[i], src.PlaneG[i], tol) << i;
    }
    step.Blend->SetValue(0.5f);  // amount 0
    step.Process(&src, &dst, kPrefs);
    EXPECT_LE(testing::MaxPlaneDifference(src, dst), 1e-6f);
    step.Blend->SetValue(0.625f);  // amount 0.5: red halfway to its inverse
    step.Process(&src, &dst, kPrefs);
    for (int i = 0; i < src.NumPoints; ++i) ASSERT_NEAR(dst.PlaneR[i], 0.5f, tol) << i;
  }
}

TEST(ExternalLUT, ConvertsToProfileRGBFirst) {
  TExternalLUT step(nullptr, nullptr);
  step.Blend->SetValue(0.5f);
  MakeIdentityLut(step.ExternalLUT, 5);
  T3DLut src, dst, want;
  MakeIdentityLut(src, 5);
  src.ColorSpace = lcsLinearRGB;
  MakeIdentityLut(dst, 5);
  MakeIdentityLut(want, 5);
  want.ColorSpace = lcsLinearRGB;
  step.Process(&src, &dst, kPrefs);
  EXPECT_EQ(dst.ColorSpace, lcsProfileRGB);
  EXPECT_GT(testing::MaxPlaneDifference(src, dst), 0.05f);  // linear 0.25 is not profile 0.25
}

TEST(ExternalLUT, ChangesOfTheLutFireTheStepsEvent) {
  TExternalLUT step(nullptr, nullptr);
  int fired = 0;
  step.OnChange = [&](TControlledParameter* sender) {
    EXPECT_EQ(sender, &step);
    ++fired;
  };
  T3DLut other;
  InvertingLut(other, 4);
  step.ExternalLUT.CopyFrom(&other);
  EXPECT_EQ(fired, 1);
}

TEST(ExternalLUT, StreamCarriesTheLutAfterTheSection) {
  TExternalLUT saved(nullptr, nullptr);
  saved.Blend->SetValue(0.3f);
  saved.ExtLUTSwitch->SetValue(1);
  InvertingLut(saved.ExternalLUT, 7);
  saved.ExternalLUT.PlaneB[11] = 0.123f;
  std::stringstream stream;
  const int32_t written = saved.SaveToStream(stream);
  EXPECT_EQ(written, static_cast<int32_t>(stream.str().size()));

  TExternalLUT loaded(nullptr, nullptr);
  stream.seekg(0);
  ASSERT_TRUE(loaded.LoadFromStream(stream));
  EXPECT_FLOAT_EQ(loaded.Blend->Value(), 0.3f);
  EXPECT_TRUE(loaded.IsActive());
  ASSERT_EQ(loaded.ExternalLUT.NumLevels, 7);
  EXPECT_EQ(testing::MaxPlaneDifference(saved.ExternalLUT, loaded.ExternalLUT), 0.0f);

  // A broken section record: the LUT record after it is not read.
  testing::MessageCapture capture;
  std::string bytes = stream.str();
  bytes[0] = 'X';
  std::stringstream broken(bytes);
  TExternalLUT untouched(nullptr, nullptr);
  EXPECT_FALSE(untouched.LoadFromStream(broken));
  EXPECT_EQ(untouched.ExternalLUT.NumLevels, 0);
}

}  // namespace
}  // namespace chromlet
