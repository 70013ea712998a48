/*
 * Converts LUTs from RGB to the SXYe and HSL models and back, and checks the nodes against the
 * single-colour functions. An identity LUT is the source, so each node holds its own coordinates;
 * the result goes to a second LUT that must already have the same axis sizes. The way back then
 * runs in place on that second LUT.
 */
#include "lut/Lib3DLUTConversions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "colour/RGBLabXYZ.h"
#include "core/ImagesColorModels.h"
#include "tests/lut/LutTestSupport.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::MessageCapture;

using TConversion = void (*)(const T3DLut&, T3DLut&);

TEST(Lib3DLUTConversions, ModelCoordinatesAndBack) {
  struct Case {
    const char* name;
    TConversion to, from;
    void (*model)(float, float, float, float&, float&, float&);
    double tolerance;
  };
  const Case cases[] = {
      {"SXYe", ConvertLUT_RGBtoSXY, ConvertLUT_SXYtoRGB, RGBtoSXYeSingle, 3e-4},
      {"HSL", ConvertLUT_RGBtoHSL, ConvertLUT_HSLtoRGB, RGBToHSLXY, 1e-5},
  };
  MessageCapture capture;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A non-cubic LUT: all three axis sizes are walked.
    T3DLut lut, model;
    ASSERT_TRUE(lut.SetSize3(12, 5, 7));
    lut.SetDefault();
    ASSERT_TRUE(model.SetSize3(12, 5, 7));
    c.to(lut, model);
    // A step of 13 on a first axis of 12 moves the red index by one each time, so the 33 sampled
    // nodes do not stay on one red value.
    for (int64_t i = 0; i < lut.NodeCount(); i += 13) {
      float a, b, d;
      c.model(lut.PlaneR[i], lut.PlaneG[i], lut.PlaneB[i], a, b, d);
      // The model functions return values on a scale of 100 while the LUT stores them divided by
      // 100.
      ASSERT_FLOAT_EQ(model.PlaneR[i], a / 100.0f) << i;
      ASSERT_FLOAT_EQ(model.PlaneG[i], b / 100.0f) << i;
      ASSERT_FLOAT_EQ(model.PlaneB[i], d / 100.0f) << i;
    }
    // Back in place.
    c.from(model, model);
    for (int64_t i = 0; i < lut.NodeCount(); ++i) {
      ASSERT_NEAR(model.PlaneR[i], lut.PlaneR[i], c.tolerance) << i;
      ASSERT_NEAR(model.PlaneG[i], lut.PlaneG[i], c.tolerance) << i;
      ASSERT_NEAR(model.PlaneB[i], lut.PlaneB[i], c.tolerance) << i;
    }
  }
  EXPECT_TRUE(capture.Texts().empty());
}

TEST(Lib3DLUTConversions, OtherFirstAxisChangesNothing) {
  MessageCapture capture;
  T3DLut src, dst;
  testing::MakeIdentity(src, 9);
  ASSERT_TRUE(dst.SetSize3(8, 9, 9));
  dst.SetDefault();
  const float kept = dst.PlaneG[20];
  for (TConversion f : {ConvertLUT_RGBtoSXY, ConvertLUT_SXYtoRGB, ConvertLUT_RGBtoHSL, ConvertLUT_HSLtoRGB}) f(src, dst);
  EXPECT_EQ(dst.PlaneG[20], kept);
  // The four conversions report the mismatch of 8 against 9 with the same text, so the first
  // function's name is expected four times.
  EXPECT_EQ(capture.Texts(), std::vector<std::string>(4, "Error in ConvertLUT_RGBtoSXY: Sizes differ"));
}

}  // namespace
}  // namespace chromlet
