// ICC profiles into 3D LUTs, the style file and the LUT profile conversion. Fixtures are built
// here with Little CMS: BCHSW abstract profiles and an RGB profile set to the input class; the
// input-class nodes are checked against Little CMS's transicc, the style file against xmllint.
#include <gtest/gtest.h>

#include <lcms2.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "colour/LCMS2Utils.h"
#include "core/LogGamma.h"
#include "core/MiscPortable.h"
#include "core/UnicodeText.h"
#include "lut/Lib3DLUT.h"
#include "lut/Lib3DLUTIcc.h"
#include "lut/LibLutConversion.h"
#include "tests/core/TempFolder.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::HaveTool;
using testing::RunTool;

using testing::MessageCapture;

// A matrix-shaper RGB profile: Adobe RGB primaries, gamma 2.2.
cmsHPROFILE MakeAdobeProfile() {
  cmsCIExyY white;
  cmsWhitePointFromTemp(&white, 6504);
  const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
  cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
  // The three array entries point to one curve, so it is freed once. The profile keeps its own
  // copy and stays valid.
  cmsFreeToneCurve(curve);
  return p;
}

// The same profile of the input class.
cmsHPROFILE MakeInputProfile() {
  cmsHPROFILE p = MakeAdobeProfile();
  // Only the class in the header changes; primaries and curves stay. ICCTo3DLUT refuses a
  // display-class RGB profile, so without this line the fixture would not get as far as a
  // transform.
  cmsSetDeviceClass(p, cmsSigInputClass);
  return p;
}

class IccToLut : public ::testing::Test {
 protected:
  // A failed save is reported with EXPECT, since ASSERT cannot be used in a function that returns
  // a value. The path is returned in either case, and a test then fails again where it loads the
  // file.
  std::string Save(cmsHPROFILE profile, const std::string& name) {
    const std::string path = folder_.File(name);
    EXPECT_TRUE(cmsSaveProfileToFile(profile, path.c_str()));
    return path;
  }
  testing::TempFolder folder_;
  TProfileHandle srgb_{cmsCreate_sRGBProfile()};
};

TEST(InputProfileToneCurve, ShapeOfTheCurve) {
  // At 0 the product vanishes and the added constant alone is left, so black does not map to
  // exactly 0.
  EXPECT_EQ(InputProfileToneCurve(0.0f), 9.825138857849394e-6f);
  // The curve ends above 1: 1.0134926 * (1 - 0.9824 * exp(-9.2534)) is about 1.013397, and the
  // constant brings it to 1.013407. Whoever turns the result into a 16-bit word has to limit it.
  EXPECT_NEAR(InputProfileToneCurve(1.0f), 1.013407, 1e-6);
  // The slope at 0 is 1.0134926 * (1 - 0.9823981), about 0.01784, so the curve starts almost flat.
  EXPECT_NEAR((InputProfileToneCurve(1e-6f) - InputProfileToneCurve(0.0f)) / 1e-6, 0.01784, 1e-4);
  // Computed in double and rounded to single once.
  const double x = 0.3f;
  const double exact = x * 1.0134926319497795 * (1 - 0.9823980822781633 * std::exp(-9.253395395571978 * x)) +
                       9.825138857849394e-6;
  EXPECT_EQ(InputProfileToneCurve(0.3f), static_cast<float>(exact));
}

TEST_F(IccToLut, NeutralAbstractProfileGivesTheIdentity) {
  TProfileHandle abstract(cmsCreateBCHSWabstractProfile(17, 0, 1, 0, 0, 0, 0));
  const std::string path = Save(abstract.get(), "neutral.icc");
  T3DLut lut;
  MessageCapture capture;
  ASSERT_TRUE(ICCTo3DLUT(UTF8ToWide(path), lut, srgb_.get(), true, gkSRGB, true));
  EXPECT_TRUE(capture.Texts().empty());
  ASSERT_EQ(lut.NumLevels, 81);
  EXPECT_EQ(lut.Name, UTF8ToWide(path));
  double worst = 0;
  // The counter i runs along with the loops, red fastest and blue slowest, so it equals r + 81 *
  // (g + 81 * b). Swapped channels or axes would show up as a large error.
  for (int b = 0, i = 0; b < 81; ++b)
    for (int g = 0; g < 81; ++g)
      for (int r = 0; r < 81; ++r, ++i)
        worst = std::max({worst, std::abs(lut.PlaneR[i] - r / 80.0), std::abs(lut.PlaneG[i] - g / 80.0),
                          std::abs(lut.PlaneB[i] - b / 80.0)});
  EXPECT_LT(worst, 3e-3);  // the 16-bit Lab round trip
}

// A grading abstract profile: the nodes follow Little CMS's own float transform through the
// same profiles (working → abstract → working, absolute colorimetric).
TEST_F(IccToLut, AbstractProfileFollowsLittleCMS) {
  TProfileHandle abstract(cmsCreateBCHSWabstractProfile(33, 6, 1.15, 10, 25, 0, 0));
  // Binary mode keeps the profile bytes unchanged. The stream carries no file name, so the LUT's
  // name comes from the argument, as checked below.
  std::ifstream in(Save(abstract.get(), "grade.icc"), std::ios::binary);
  T3DLut lut;
  ASSERT_TRUE(ICCTo3DLUTFromStream(in, u"grade", lut, srgb_.get(), true, gkSRGB, false));
  EXPECT_EQ(lut.Name, u"grade");
  cmsHPROFILE chain[3] = {srgb_.get(), abstract.get(), srgb_.get()};
  // NOOPTIMIZE keeps Little CMS from replacing the chain with a precomputed approximation, which
  // would blur the reference values.
  cmsHTRANSFORM t = cmsCreateMultiprofileTransform(chain, 3, TYPE_RGB_DBL, TYPE_RGB_DBL,
                                                   INTENT_ABSOLUTE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
  ASSERT_NE(t, nullptr);
  double worst = 0;
  int compared = 0;
  // The 81^3 = 531441 nodes are sampled at 1606 places. 331 and 81 share no factor, so red does
  // not stick to a few indices.
  for (int i = 0; i < lut.NumPoints; i += 331) {
    const int r = i % 81, g = (i / 81) % 81, b = i / 6561;
    // The integer division comes first and cuts each node to a whole word, as the reference has to
    // start from the same input: index 40 gives 2621400 / 80 = 32767, not 32767.5.
    const double in3[3] = {(r * 65535 / 80) / 65535.0, (g * 65535 / 80) / 65535.0, (b * 65535 / 80) / 65535.0};
    double out[3];
    cmsDoTransform(t, in3, out, 1);
    // Outside the working gamut the 16-bit Lab of the bake limits L to 100 where the float chain
    // does not: only colours that stay inside are compared.
    if (*std::min_element(out, out + 3) <= 0.0 || *std::max_element(out, out + 3) >= 1.0) continue;
    ++compared;
    worst = std::max({worst, std::abs(lut.PlaneR[i] - out[0]), std::abs(lut.PlaneG[i] - out[1]),
                      std::abs(lut.PlaneB[i] - out[2])});
  }
  // If the gamut test skipped nearly everything, worst would stay 0 and the check below would
  // prove nothing.
  EXPECT_GT(compared, 200);
  cmsDeleteTransform(t);
  EXPECT_LT(worst, 4e-3);
  // Node 80 is full red, (80, 0, 0), which an ungraded LUT would leave at R = 1, G = 0.
  EXPECT_GT(std::abs(lut.PlaneR[80] - 1.0f) + std::abs(lut.PlaneG[80] - 0.0f), 0.01);  // it did grade
}

// Input profiles: transicc takes the same pre-curved words (decoded by the gamma kind, with
// Capture One's 1.8 encoding, through InputProfileToneCurve) to the working profile.
TEST_F(IccToLut, InputProfileNodesAgreeWithTransicc) {
  if (!HaveTool("transicc")) GTEST_SKIP() << "transicc missing";
  TProfileHandle input(MakeInputProfile());
  const std::string inputPath = Save(input.get(), "input.icc");
  const std::string workingPath = Save(srgb_.get(), "working.icc");
  struct Case {
    const char* name;
    uint8_t kind;
    bool forCaptureOne;
  };
  // Repeats InputProfileToneCurve on words: the input is narrowed to float as in the real
  // function, the rest is done in double. The clamp matters at the top, where 65535 would become
  // about 66414.
  const auto toneWord = [](double word) {
    const double x = static_cast<float>(word / 65535.0);
    const double f = x * 1.0134926319497795 * (1 - 0.9823980822781633 * std::exp(-9.253395395571978 * x)) +
                     9.825138857849394e-6;
    return std::clamp(std::nearbyint(f * 65535.0), 0.0, 65535.0);
  };
  // Each step of the image conversion rounds to words.
  const auto preCurve = [&](int step, const Case& c) {
    // The product and quotient are integers, so the fraction is dropped before the conversion to
    // double: step 1 gives 819, not 819.19.
    double word = step * 65535 / 80;
    if (c.kind == gkSRGB) {
      const double v = word / 65535;
      word = std::nearbyint((v < 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4)) * 65535);
    }
    // The order counts: the words are made linear first, then encoded with 1/1.8, and the tone
    // curve comes last. Linear 32767 is near 0.5 and leaves this line near 0.68 of full scale.
    if (c.forCaptureOne) word = std::nearbyint(std::pow(word / 65535, 1 / 1.8) * 65535);
    return toneWord(word);
  };
  // Node indices of red, green and blue: black, white, the middle grey, and three mixed colours
  // that would reveal swapped channels.
  const int steps[][3] = {{0, 0, 0}, {80, 80, 80}, {40, 40, 40}, {12, 50, 70}, {80, 5, 33}, {27, 64, 9}};
  for (const Case& c : {Case{"linear", gkLinear, false}, Case{"linear, Capture One", gkLinear, true},
                        Case{"sRGB, Capture One", gkSRGB, true}}) {
    SCOPED_TRACE(c.name);
    T3DLut lut;
    ASSERT_TRUE(ICCTo3DLUT(UTF8ToWide(inputPath), lut, srgb_.get(), true, c.kind, c.forCaptureOne));
    ASSERT_EQ(lut.NumLevels, 81);
    // transicc's RGB values are 0..255 with decimals: the words divided by 257.
    std::string values;
    // One line per node, so a single transicc run covers the whole case. White is 65535 / 257 =
    // 255, and a step of one word is about 0.0039, which the six decimals of to_string keep.
    for (const auto& s : steps)
      values += std::to_string(preCurve(s[0], c) / 257) + " " + std::to_string(preCurve(s[1], c) / 257) + " " +
                std::to_string(preCurve(s[2], c) / 257) + "\n";
    std::ofstream(folder_.File("values.txt")) << values;
    // The option -n gives bare numbers that can be read with >>, and -t0 asks for the perceptual
    // intent. Error output is dropped so that it cannot mix with the values.
    std::istringstream out(RunTool("transicc -n -t0 -i'" + inputPath + "' -o'" + workingPath + "' < '" +
                                   folder_.File("values.txt") + "' 2>/dev/null"));
    for (const auto& s : steps) {
      double R, G, B;
      // If the tool fails or prints too little, extraction fails and the test stops here instead
      // of comparing numbers that were never read.
      ASSERT_TRUE(out >> R >> G >> B);
      const int i = s[0] + 81 * (s[1] + 81 * s[2]);
      // transicc may return values outside 0..255, while the LUT nodes are expected within 0..1,
      // so the reference is limited before comparing.
      EXPECT_NEAR(lut.PlaneR[i], std::clamp(R / 255, 0.0, 1.0), 1e-3) << i;
      EXPECT_NEAR(lut.PlaneG[i], std::clamp(G / 255, 0.0, 1.0), 1e-3) << i;
      EXPECT_NEAR(lut.PlaneB[i], std::clamp(B / 255, 0.0, 1.0), 1e-3) << i;
    }
  }
}

TEST_F(IccToLut, RefusedProfilesLeaveTheLut) {
  TProfileHandle display(cmsCreate_sRGBProfile());
  TProfileHandle output(cmsCreate_sRGBProfile());
  // An sRGB profile relabelled as output class: the contents are sound, so the refusal can only
  // come from the class.
  cmsSetDeviceClass(output.get(), cmsSigOutputClass);
  cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
  TProfileHandle grey(cmsCreateGrayProfile(cmsD50_xyY(), linear));
  cmsFreeToneCurve(linear);
  // With the input class the grey profile passes the class check and fails later, when the
  // transform is made for RGB data. That is why its message differs from the two class errors.
  cmsSetDeviceClass(grey.get(), cmsSigInputClass);
  const std::string displayPath = Save(display.get(), "display.icc");
  const std::string outputPath = Save(output.get(), "output.icc");
  const std::string greyPath = Save(grey.get(), "grey.icc");
  SaveStringToFile(folder_.File("corrupt.icc"), "acsp but nothing else");
  // A folder is reported as "File not found", although something exists under that name.
  std::filesystem::create_directory(folder_.File("folder.icc"));
  struct Case {
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {displayPath, "Can't load profile from " + displayPath + ": not Abstract or Input class!"},
      {outputPath, "Can't load profile from " + outputPath + ": not Abstract or Input class!"},
      {greyPath, "Can't create transform from profile " + greyPath + ": Wrong profile type?"},
      {folder_.File("corrupt.icc"), "Can't load profile from " + folder_.File("corrupt.icc") + ": File corrupt?"},
      {folder_.File("missing.icc"), "Can't load profile from " + folder_.File("missing.icc") + ": File not found"},
      {folder_.File("folder.icc"), "Can't load profile from " + folder_.File("folder.icc") + ": File not found"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    for (const bool show : {true, false}) {
      T3DLut lut;
      // The LUT starts with a size and name that no successful conversion here would give, so any
      // change made before the refusal would be seen.
      lut.SetSize(2);
      lut.SetDefault();
      lut.Name = u"kept";
      MessageCapture capture;
      EXPECT_FALSE(ICCTo3DLUT(UTF8ToWide(c.path), lut, srgb_.get(), show, gkSRGB, true));
      // The empty path is refused without a message even when show is true; the other cases report
      // exactly one message when show is true and none otherwise.
      const std::vector<std::string> expected =
          show && !c.message.empty() ? std::vector<std::string>{c.message} : std::vector<std::string>{};
      EXPECT_EQ(capture.Texts(), expected);
      EXPECT_EQ(lut.NumLevels, 2);
      EXPECT_EQ(lut.Name, u"kept");
    }
  }
  // No working profile: the first transform cannot be made.
  TProfileHandle abstract(cmsCreateBCHSWabstractProfile(9, 0, 1, 0, 0, 0, 0));
  const std::string abstractPath = Save(abstract.get(), "abstract.icc");
  T3DLut lut;
  MessageCapture capture;
  EXPECT_FALSE(ICCTo3DLUT(UTF8ToWide(abstractPath), lut, nullptr, true, gkSRGB, true));
  EXPECT_EQ(capture.Texts(),
            std::vector<std::string>{"Can't create transform from profile " + abstractPath + ": Wrong profile type?"});
}

TEST_F(IccToLut, StreamIsReadFromItsPosition) {
  TProfileHandle abstract(cmsCreateBCHSWabstractProfile(9, 0, 1, 0, 0, 0, 0));
  cmsUInt32Number size = 0;
  // The first call, with a null buffer, only finds the size; the second fills a buffer of that
  // size.
  ASSERT_TRUE(cmsSaveProfileToMem(abstract.get(), nullptr, &size));
  std::string bytes(size, '\0');
  ASSERT_TRUE(cmsSaveProfileToMem(abstract.get(), bytes.data(), &size));
  std::istringstream in("PRESET-HEAD" + bytes);
  // The prefix is 11 characters long, so the profile starts at offset 11. A reader that went back
  // to the start would meet the prefix instead of a profile header.
  in.seekg(11);
  T3DLut lut;
  ASSERT_TRUE(ICCTo3DLUTFromStream(in, u"embedded", lut, srgb_.get(), false, gkSRGB, true));
  EXPECT_EQ(lut.NumLevels, 81);
}

class CostyleFile : public ::testing::Test {
 protected:
  testing::TempFolder folder_;
};

TEST_F(CostyleFile, SevenLinesWithABracedGuid) {
  const std::string path = folder_.File("a.costyle");
  ASSERT_TRUE(SaveCostyleFile(UTF8ToWide(path), u"Look.icc", u"Look"));
  std::string text;
  ASSERT_TRUE(LoadFileToString(path, text));
  // regex_match has to cover the whole text, so extra lines, other line ends or a missing last
  // newline fail too. The 4 and the [89AB] fix the version and variant digits of a random GUID,
  // written in capitals.
  const std::regex expected(
      "<\\?xml version=\"1\\.0\"\\?>\n<SL Engine=\"1100\">\n<E K=\"ICCProfile\" V=\"Look\\.icc\" />\n"
      "<E K=\"Name\" V=\"Look\" />\n<E K=\"StyleSource\" V=\"Styles\" />\n"
      "<E K=\"UUID\" V=\"\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}\" />\n</SL>\n");
  EXPECT_TRUE(std::regex_match(text, expected)) << text;
  std::string again;
  ASSERT_TRUE(SaveCostyleFile(UTF8ToWide(path), u"Look.icc", u"Look"));
  ASSERT_TRUE(LoadFileToString(path, again));
  EXPECT_NE(again, text);  // a new GUID every time

  MessageCapture capture;
  // The parent folders do not exist and are not created. The function has no switch for messages,
  // so this failure is reported.
  const std::string missing = folder_.File("no/such/a.costyle");
  EXPECT_FALSE(SaveCostyleFile(UTF8ToWide(missing), u"a", u"b"));
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{"Failed to create file " + missing});
}

TEST_F(CostyleFile, XmllintReadsNamesWithMarkupCharacters) {
  if (!HaveTool("xmllint")) GTEST_SKIP() << "xmllint missing";
  // The names hold the characters that need escaping in an attribute: a raw quote would end the
  // value, and a raw & or < would make the file malformed. The ü checks the UTF-8 output.
  const std::u16string profile = u"Teal & \"Orange\" <v2>.icc";
  const std::u16string style = u"Grün's \"look\" & <more>";
  const std::string path = folder_.File("names.costyle");
  ASSERT_TRUE(SaveCostyleFile(UTF8ToWide(path), profile, style));
  // The exit code is 0 only if the file parses, which checks that it is well formed before values
  // are read from it.
  EXPECT_EQ(std::system(("xmllint --noout '" + path + "'").c_str()), 0);
  // Reads back one V attribute by its K. XPath's string() returns the text with entities resolved,
  // so it compares directly with the original name; the newline that xmllint adds is removed.
  const auto attribute = [&](const char* key) {
    std::string value = RunTool("xmllint --xpath 'string(/SL/E[@K=\"" + std::string(key) + "\"]/@V)' '" + path + "'");
    if (value.ends_with('\n')) value.pop_back();
    return value;
  };
  EXPECT_EQ(attribute("ICCProfile"), WideToUTF8(profile));
  EXPECT_EQ(attribute("Name"), WideToUTF8(style));
  EXPECT_EQ(attribute("StyleSource"), "Styles");
}

// A LUT whose outputs are affine in its inputs: its tetrahedral lookup is exact, so the converted
// nodes can be checked against Little CMS's transforms alone.
TEST(ConvertLUTProfile, IsTheOldLutBetweenTheTwoTransforms) {
  TProfileHandle srgb(cmsCreate_sRGBProfile());
  TProfileHandle adobe(MakeAdobeProfile());

  T3DLut lut;
  ASSERT_TRUE(lut.SetSize(9));
  lut.SetDefault();
  for (int i = 0; i < lut.NumPoints; ++i) {
    // The results stay within 0.1..0.9 for red, 0.2..0.9 for green and 0.05..0.95 for blue.
    // Nothing is clipped, which would bend the map and make the interpolation inexact.
    lut.PlaneR[i] = 0.8f * lut.PlaneR[i] + 0.1f;
    lut.PlaneG[i] = 0.7f * lut.PlaneG[i] + 0.2f;
    lut.PlaneB[i] = 0.9f * lut.PlaneB[i] + 0.05f;
  }
  lut.Name = u"graded";
  // The old profile comes first, the new one second: afterwards both nodes and outputs are in the
  // Adobe space.
  ConvertLUTProfile(lut, srgb.get(), adobe.get());
  EXPECT_TRUE(lut.Name.empty());
  cmsHTRANSFORM toSrgb = cmsCreateTransform(adobe.get(), TYPE_RGB_DBL, srgb.get(), TYPE_RGB_DBL,
                                            INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
  cmsHTRANSFORM toAdobe = cmsCreateTransform(srgb.get(), TYPE_RGB_DBL, adobe.get(), TYPE_RGB_DBL,
                                             INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
  double worst = 0;
  // 105 of the 729 nodes are checked. 7 and 9 share no factor, so red goes through its nine
  // indices.
  for (int i = 0; i < lut.NumPoints; i += 7) {
    const double node[3] = {(i % 9) / 8.0, ((i / 9) % 9) / 8.0, (i / 81) / 8.0};
    double c[3], out[3];
    cmsDoTransform(toSrgb, node, c, 1);
    // Adobe colours such as full green lie outside sRGB and come out below 0 or above 1. The LUT
    // has no nodes there, so the lookup input is limited to its range.
    for (double& v : c) v = std::clamp(v, 0.0, 1.0);
    const double graded[3] = {0.8 * c[0] + 0.1, 0.7 * c[1] + 0.2, 0.9 * c[2] + 0.05};
    cmsDoTransform(toAdobe, graded, out, 1);
    worst = std::max({worst, std::abs(lut.PlaneR[i] - std::clamp(out[0], 0.0, 1.0)),
                      std::abs(lut.PlaneG[i] - std::clamp(out[1], 0.0, 1.0)),
                      std::abs(lut.PlaneB[i] - std::clamp(out[2], 0.0, 1.0))});
  }
  cmsDeleteTransform(toSrgb);
  cmsDeleteTransform(toAdobe);
  EXPECT_LT(worst, 1e-4);
}

TEST(ConvertLUTProfile, SameProfileKeepsTheIdentityAndLimitsValues) {
  TProfileHandle srgb(cmsCreate_sRGBProfile());
  T3DLut lut;
  ASSERT_TRUE(lut.SetSize(17));
  lut.SetDefault();
  lut.Name = u"id";
  ConvertLUTProfile(lut, srgb.get(), srgb.get());
  EXPECT_TRUE(lut.Name.empty());
  // Green's index is (i / 17) % 17 over 16 intervals, so index 8 should stay at 0.5 after going
  // through the profile and back.
  for (int i = 0; i < lut.NumPoints; ++i) ASSERT_NEAR(lut.PlaneG[i], ((i / 17) % 17) / 16.0, 1e-5) << i;
  // Without transforms nothing is converted, but the values are still limited.
  lut.PlaneR[5] = 1.5f;
  lut.PlaneB[6] = -0.5f;
  ConvertLUTProfile(lut, nullptr, srgb.get());
  EXPECT_EQ(lut.PlaneR[5], 1.0f);
  EXPECT_EQ(lut.PlaneB[6], 0.0f);
}

}  // namespace
}  // namespace chromlet
