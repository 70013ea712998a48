/*
 * Checks the built-in ICC profiles and the profile helpers against Little CMS and two command line
 * tools, transicc and exiftool. One table of creators drives the first two tests: each profile is
 * made, then queried in memory or saved to a temporary folder for the tools to read. The Lab test
 * sends the same seven sRGB colours through transicc and through an in-process transform and
 * compares them in step. The last two tests cover primaries, white point, description edits,
 * opening by path and TColor conversion. Tests that need a tool skip without it.
 */
#include "colour/LCMS2Utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <sstream>
#include <string>
#include <vector>

#include "colour/RGBLabXYZ.h"
#include "core/UnicodeText.h"
#include "tests/core/TempFolder.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::HaveTool;
using testing::RunTool;

namespace fs = std::filesystem;

using testing::TempFolder;

// Pairs a creator with the description its profile must report. The caller has to close the handle
// that create returns.
struct BuiltIn {
  const char* description;
  cmsHPROFILE (*create)();
};

// Both tests that loop over this table pick up a new row. The description must match exactly,
// since exiftool's output is compared as one whole string.
const BuiltIn kBuiltIns[] = {
    {"AdobeRGB (1998)", CreateAdobeRGBProfile},
    {"ProPhoto RGB", CreateProPhotoRGBProfile},
    {"ProPhoto RGB Linear", CreateProPhotoRGBLinearProfile},
    {"Melissa RGB", CreateMelissaRGBProfile},
    {"SRGB Linear", CreateSRGBLinearProfile},
    {"Rec 709 (HDTV)", CreateRec709Profile},
    {"Rec 601-5", CreateRec601Profile},
    {"DCI-P3", CreateDCIP3Profile},
    {"Display P3", CreateDisplayP3Profile},
    {"ACES Linear", CreateACESLinearProfile},
    {"ACEScc AP1", CreateACESccAP1Profile},
    {"ACEScct AP1", CreateACEScctAP1Profile},
};

TEST(BuiltInProfiles, CarryTheirDescriptionAndCopyright) {
  for (const auto& b : kBuiltIns) {
    cmsHPROFILE p = b.create();
    ASSERT_NE(p, nullptr) << b.description;
    EXPECT_EQ(GetProfileDescription(p), b.description);
    // Zero-filled, so a read that writes nothing compares as an empty string instead of stray
    // memory.
    char copyright[128] = {};
    cmsGetProfileInfoASCII(p, cmsInfoCopyright, "en", "US", copyright, sizeof copyright);
    EXPECT_STREQ(copyright, kBuiltInProfileCopyright);
    EXPECT_EQ(cmsGetColorSpace(p), cmsSigRgbData);
    cmsCloseProfile(p);
  }
}

// The profiles saved as files are read by Little CMS's own transicc and by exiftool.
TEST(BuiltInProfiles, SavedFilesAreReadByTransiccAndExiftool) {
  const bool transicc = HaveTool("transicc"), exiftool = HaveTool("exiftool");
  if (!transicc && !exiftool) GTEST_SKIP() << "neither transicc nor exiftool installed";
  TempFolder dir;
  int n = 0;
  for (const auto& b : kBuiltIns) {
    SCOPED_TRACE(b.description);
    cmsHPROFILE p = b.create();
    // Numbered names keep the profiles apart and keep the spaces and brackets of the descriptions
    // out of the shell command.
    const std::string file = dir.File("builtin" + std::to_string(n++) + ".icc");
    ASSERT_TRUE(cmsSaveProfileToFile(p, file.c_str()));
    cmsCloseProfile(p);
    if (exiftool) {
      const std::string out =
          RunTool("exiftool -s3 -ProfileDescription -ProfileCopyright -ProfileClass '" + file + "'");
      // With -s3 exiftool prints bare values, one per line, in the order the tags are asked for.
      EXPECT_EQ(out, std::string(b.description) + "\n" + kBuiltInProfileCopyright +
                         "\nDisplay Device Profile\n");
    }
    if (transicc) {
      int status = -1;
      const std::string out =
          RunTool("echo '255 255 255' | transicc -n -t1 -i '" + file + "' -o '*Lab' 2>/dev/null", &status);
      EXPECT_EQ(status, 0);
      std::istringstream in(out);
      // Start values that fail the checks below: empty output leaves them as they are, and 0, 9, 9
      // is far from 100, 0, 0.
      double L = 0, a = 9, bb = 9;
      in >> L >> a >> bb;
      EXPECT_NEAR(L, 100, 0.05) << out;  // white maps to the PCS white
      EXPECT_NEAR(a, 0, 0.05);
      EXPECT_NEAR(bb, 0, 0.05);
    }
  }
}

// sRGB to Lab through a transform on our packed colours agrees with transicc's *sRGB to *Lab.
TEST(BuiltInProfiles, SRGBToLabAgreesWithTransicc) {
  if (!HaveTool("transicc")) GTEST_SKIP() << "transicc not installed";
  // Only the last colour has equal channels, so it alone reaches the grey check at the end of the
  // loop.
  const int colours[][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {128, 64, 200}, {10, 20, 30}, {250, 240, 200}, {128, 128, 128}};
  std::string input;
  for (const auto& c : colours)
    input += std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]) + "\n";
  const std::string out = RunTool("printf '" + input + "' | transicc -n -t1 -i '*sRGB' -o '*Lab' 2>/dev/null");
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  // The intent must stay the same as transicc's -t1, relative colorimetric, or the two sides drift
  // apart. TYPE_BGRA_8 fits the packed colour because a little-endian machine stores its lowest
  // byte, blue, first.
  cmsHTRANSFORM t = cmsCreateTransform(srgb, TYPE_BGRA_8, lab, TYPE_Lab_FLT, INTENT_RELATIVE_COLORIMETRIC, 0);
  ASSERT_NE(t, nullptr);
  std::istringstream in(out);
  for (const auto& c : colours) {
    double L, a, b;
    ASSERT_TRUE(in >> L >> a >> b) << out;
    float l, x, y;
    const std::uint32_t bgra = 0xFF000000u | (c[0] << 16) | (c[1] << 8) | c[2];
    ColorToLABCMS(bgra, t, l, x, y);
    EXPECT_NEAR(l, L, 0.05);
    EXPECT_NEAR(x, a, 0.05);
    EXPECT_NEAR(y, b, 0.05);
    // The built-in path is D65-relative without adaptation: only greys agree with D50 Lab.
    if (c[0] == c[1] && c[1] == c[2]) {
      float bl, ba, bb;
      ColorToLABCMS(bgra, nullptr, bl, ba, bb);
      EXPECT_NEAR(bl, L, 0.05);
      EXPECT_NEAR(ba, a, 0.05);
      EXPECT_NEAR(bb, b, 0.05);
    }
  }
  cmsDeleteTransform(t);
  cmsCloseProfile(lab);
  cmsCloseProfile(srgb);
}

TEST(ProfileOperations, PrimariesWhitePointAndDescriptions) {
  cmsHPROFILE p = CreateAdobeRGBProfile();
  cmsCIExyYTRIPLE prim;
  // Through the D50 connection space: the Bradford-adapted Adobe RGB primaries.
  ASSERT_TRUE(GetProfilePrimaries(p, prim, INTENT_RELATIVE_COLORIMETRIC));
  EXPECT_NEAR(prim.Red.x, 0.6485, 0.002);
  EXPECT_NEAR(prim.Red.y, 0.3309, 0.002);
  EXPECT_NEAR(prim.Green.x, 0.2306, 0.002);
  EXPECT_NEAR(prim.Green.y, 0.7016, 0.002);
  EXPECT_NEAR(prim.Blue.x, 0.1559, 0.002);
  EXPECT_NEAR(prim.Blue.y, 0.0660, 0.002);
  cmsCIExyY white;
  ASSERT_TRUE(GetProfileWhitePoint(p, white, INTENT_RELATIVE_COLORIMETRIC));
  // This is D50, the white of the connection space; an unadapted D65 white would give about
  // 0.3127, 0.3290.
  EXPECT_NEAR(white.x, 0.3457, 0.001);
  EXPECT_NEAR(white.y, 0.3585, 0.001);

  EXPECT_TRUE(SetProfileDescription(p, u"Grade \u00e9t\u00e9 \U0001F600"));
  // Only the six ASCII characters before the accents are compared; how the rest reads back is left
  // open.
  EXPECT_EQ(GetProfileDescription(p).substr(0, 6), "Grade ");
  SetProfileDescriptionASCII(p, std::string(200, 'x'));
  EXPECT_EQ(GetProfileDescription(p), std::string(128, 'x'));
  cmsCloseProfile(p);
  EXPECT_EQ(GetProfileDescription(nullptr), "");
  EXPECT_FALSE(SetProfileDescription(nullptr, u"x"));
}

TEST(ProfileOperations, OpenFromFileAndProcessTColor) {
  TempFolder dir;
  const std::string file = dir.File("p3.icc");
  cmsHPROFILE p = CreateDisplayP3Profile();
  ASSERT_TRUE(cmsSaveProfileToFile(p, file.c_str()));
  cmsCloseProfile(p);
  cmsHPROFILE q = OpenProfileFromFile(UTF8ToWide(file));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(GetProfileDescription(q), "Display P3");

  // Red in a TColor through P3 -> sRGB stays red-dominant; without a transform nothing changes.
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  // The transform runs from sRGB into q, the P3 profile, so out holds P3 values.
  cmsHTRANSFORM t = cmsCreateTransform(srgb, TYPE_BGR_8, q, TYPE_BGR_8, INTENT_RELATIVE_COLORIMETRIC, 0);
  ASSERT_NE(t, nullptr);
  const std::uint32_t red = 0x000000FF;  // TColor: red low
  const std::uint32_t out = cmsProcessTColor(red, t);
  EXPECT_GT(out & 0xFF, 200u);            // red stays in the low byte
  EXPECT_LT((out >> 16) & 0xFF, 80u);     // little blue
  // This also shows that the channels were swapped for TYPE_BGR_8: taken as blue, the low byte
  // 0xFF would leave green near 0 in P3.
  EXPECT_GT((out >> 8) & 0xFF, 20u);      // sRGB red is inside P3: some green appears
  EXPECT_EQ(cmsProcessTColor(0x00123456, nullptr), 0x00123456u);
  cmsDeleteTransform(t);
  cmsCloseProfile(srgb);
  cmsCloseProfile(q);

  testing::MessageCapture capture;
  EXPECT_EQ(OpenProfileFromFile(UTF8ToWide(dir.File("missing.icc"))), nullptr);
  ASSERT_EQ(testing::MessageCapture::Texts().size(), 1u);
  EXPECT_EQ(testing::MessageCapture::Texts()[0],
            "Can not open profile - file not found: " + dir.File("missing.icc"));
}

}  // namespace
}  // namespace chromlet
