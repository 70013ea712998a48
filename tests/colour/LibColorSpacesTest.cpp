/*
 * Checks the names given to colour space numbers and the conversion of a pixel from a colour space
 * to gamma-encoded RGB. The conversion test changes one preferences object step by step, so each
 * call depends on the gamma kind, strength and model procedures set before it. Messages are
 * captured throughout and compared once at the end, in call order.
 */
#include "colour/LibColorSpaces.h"

#include <gtest/gtest.h>

#include "core/LogGamma.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

TEST(LibColorSpaces, Names) {
  EXPECT_EQ(GetLutColorSpaceName(0), "None");
  EXPECT_EQ(GetLutColorSpaceName(1), "ProfileRGB");
  EXPECT_EQ(GetLutColorSpaceName(4), "Custom colorspace");
  EXPECT_EQ(GetLutColorSpaceName(5), "Invalid LCS: 5");
  EXPECT_EQ(GetLutColorSpaceName(255), "Invalid LCS: 255");
}

// Exchanges the first and third values, so the result shows that the procedure ran and that R, G
// and B go in as l, x and y.
void SwapModel(float l, float x, float y, float& r, float& g, float& b) {
  r = y;
  g = x;
  b = l;
}
void NoModel(float, float, float, float&, float&, float&) {}

TEST(LibColorSpaces, ConvertColorspaceToGamma) {
  testing::MessageCapture capture;
  TColorModelPreferences prefs{};
  prefs.GammaKind = 3;
  prefs.Init();
  EXPECT_EQ(prefs.GammaKind, 3);
  EXPECT_EQ(prefs.Strength, 0.0f);

  const TBGRAPixel128 in{0.1f, 0.2f, 0.3f, 0.7f};
  prefs.GammaKind = gkLinear;
  TBGRAPixel128 out = prefs.ConvertColorspaceToGamma(in, lcsLinearRGB);
  EXPECT_EQ(out.R, in.R);
  EXPECT_EQ(out.B, in.B);
  prefs.GammaKind = gkSRGB;
  out = prefs.ConvertColorspaceToGamma(in, lcsLinearRGB);
  EXPECT_EQ(out.R, LinearToGammaSRGB(0.3f));
  EXPECT_EQ(out.G, LinearToGammaSRGB(0.2f));
  EXPECT_EQ(out.A, 0.7f);

  prefs.FromModel = SwapModel;
  out = prefs.ConvertColorspaceToGamma(in, lcsCustom);
  EXPECT_EQ(out.R, in.R);  // no ToModel: unchanged
  // A non-null ToModel is enough to let FromModel run. The swapped values come out exact, so no
  // sRGB curve is applied to them.
  prefs.ToModel = reinterpret_cast<TRGBToModelProc>(NoModel);
  out = prefs.ConvertColorspaceToGamma(in, lcsCustom);
  EXPECT_EQ(out.R, in.B);
  EXPECT_EQ(out.B, in.R);
  EXPECT_TRUE(capture.Texts().empty());

  // Kind 20 still yields a converted pixel.
  prefs.GammaKind = 20;
  out = prefs.ConvertColorspaceToGamma(in, lcsLinearRGB);
  EXPECT_EQ(out.R, LinearToGammaByKind(20, 0.3f));
  prefs.GammaKind = 0;
  prefs.Strength = 2000;
  prefs.ConvertColorspaceToGamma(in, lcsLAB);
  EXPECT_EQ(capture.Texts(),
            (std::vector<std::string>{"Exception 1 in TColorModelPreferences.ConvertColorspaceToGamma",
                                      "Exception 3 in TColorModelPreferences.ConvertColorspaceToGamma",
                                      "TColorModelPreferences.ConvertColorspaceToGamma - not implemented"}));
}

}  // namespace
}  // namespace chromlet
