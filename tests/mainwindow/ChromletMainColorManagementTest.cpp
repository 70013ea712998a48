// Colour management without the window: the built-in profiles of the menus, the gamma kind of
// a profile measured through its Lab transform (Little CMS's profiles and colord's ICC files),
// the name rules and the X11 property names.
#include <gtest/gtest.h>

#include <filesystem>

#include "colour/LCMS2Utils.h"
#include "mainwindow/ChromletMain_ColorManagement.h"

namespace chromlet {
namespace {

// Measures a profile the way the tests need it: one image-to-Lab transform, the lightness bytes of
// greys 24 and 16 through it, then the kind those two bytes and the name give. The transform is
// made and deleted here, behind a null check because creation can fail; the profile stays open and
// remains the caller's to close.
uint8_t KindOf(cmsHPROFILE profile, const std::string& name) {
  cmsHTRANSFORM t = CreateImageToLabTransform(profile);
  const uint8_t kind = GammaKindOfLightness(LightnessByteOfGrey(t, 24), LightnessByteOfGrey(t, 16), name);
  if (t != nullptr) cmsDeleteTransform(t);
  return kind;
}

TEST(ImageColorSpace, BuiltInProfilesByTheirLightnessByte) {
  // The byte of grey 24 is not enough on its own. ACEScct AP1 and DCI-P3 both read 5 there and
  // both run under the name "x", yet expect kinds 13 and 15, so the byte of grey 16 has to
  // separate them.
  struct Case {
    const char* profile;
    int32_t byte24;
    uint8_t kind;
  };
  // The names are hidden from the rules ("x"): the grey's lightness alone decides.
  const Case cases[] = {
      {"sRGB", 21, 0},        {"sRGB Linear", 94, 1}, {"AdobeRGB (1998)", 13, 4}, {"ProPhoto RGB", 31, 5},
      {"ProPhoto RGB Linear", 94, 1}, {"ACES Linear", 94, 1}, {"ACEScc AP1", 9, 12}, {"ACEScct AP1", 5, 13},
      {"DCI-P3", 5, 15},
  };
  for (const Case& c : cases) {
    cmsHPROFILE p = CreateBuiltInProfile(c.profile);
    ASSERT_NE(p, nullptr) << c.profile;
    cmsHTRANSFORM t = CreateImageToLabTransform(p);
    EXPECT_EQ(LightnessByteOfGrey(t, 24), c.byte24) << c.profile;
    cmsDeleteTransform(t);
    EXPECT_EQ(KindOf(p, "x"), c.kind) << c.profile;
    cmsCloseProfile(p);
  }
  for (const char* name : kBuiltInProfileNames) {
    const TICCProfileBlob blob = BuiltInProfileBlob(name);
    EXPECT_FALSE(blob.IsEmpty()) << name;
  }
  // An unlisted name gives a null profile, not a default one, and a null transform reads as -1,
  // which cannot be mistaken for a real lightness byte.
  EXPECT_EQ(CreateBuiltInProfile("Unknown"), nullptr);
  EXPECT_EQ(LightnessByteOfGrey(nullptr, 24), -1);
}

TEST(ImageColorSpace, ColordProfiles) {
  const std::filesystem::path folder = "/usr/share/color/icc/colord";
  // Only sRGB.icc is probed. If it is present but another listed file is not, the test fails at
  // the null check below instead of being skipped.
  if (!std::filesystem::exists(folder / "sRGB.icc")) GTEST_SKIP() << "colord-data is not installed";
  struct Case {
    const char* file;
    uint8_t kind;
  };
  for (const Case& c : {Case{"sRGB.icc", 0}, Case{"AdobeRGB1998.icc", 4}, Case{"ProPhotoRGB.icc", 5}, Case{"Rec709.icc", 2}}) {
    cmsHPROFILE p = cmsOpenProfileFromFile((folder / c.file).c_str(), "r");
    ASSERT_NE(p, nullptr) << c.file;
    // Unlike the built-in cases, the profile's real name is passed here, so a name rule may settle
    // a kind that the lightness leaves open.
    EXPECT_EQ(KindOf(p, ProfileNameWithVersion(p)), c.kind) << c.file << " " << ProfileNameWithVersion(p);
    cmsCloseProfile(p);
  }
}

TEST(ImageColorSpace, NameRulesAndGamma) {
  struct Case {
    const char* name;
    uint8_t kind;
    float gamma;
  };
  // Several rows match more than one rule and so fix their order: "ProPhoto RGB Linear" is linear
  // before it is ProPhoto, and "AdobeRGB ProPhoto" is ProPhoto before Adobe. A name that matches
  // nothing gets kind 0 and gamma 2.4.
  const Case cases[] = {
      {"Some display", 0, 2.4f},          {"Rec. 709 (HDTV)", 2, 2.2f},     {"ITU REC2020", 3, 2.4f},
      {"ProPhoto RGB", 5, 1.8f},          {"Adobe RGB (1998)", 4, 2.4f},    {"AdobeRGB ProPhoto", 5, 1.8f},
      {"ProStarRGB", 8, 2.4f},            {"eciRGB v2", 7, 2.4f},           {"L-Star RGB", 9, 2.4f},
      {"ProPhoto RGB Linear", 1, 1.0f},   {"Rec709 linear", 1, 1.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GammaKindOfProfileName(c.name), c.kind) << c.name;
    EXPECT_FLOAT_EQ(ImageGammaOfProfileName(c.name), c.gamma) << c.name;
  }
  // An unknown byte falls back to the name.
  EXPECT_EQ(GammaKindOfLightness(50, 0, "ProPhoto"), 5);
  // A known byte beats the name: 31, the value measured for ProPhoto RGB above, gives kind 5 even
  // for a profile called "sRGB".
  EXPECT_EQ(GammaKindOfLightness(31, 0, "sRGB"), 5);
  EXPECT_EQ(GammaKindOfLightness(24, 0, ""), 9);
  EXPECT_EQ(GammaKindOfLightness(41, 0, ""), 2);
  EXPECT_EQ(IccProfileAtomName(0), "_ICC_PROFILE");
  EXPECT_EQ(IccProfileAtomName(2), "_ICC_PROFILE_2");
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  const std::string name = ProfileNameWithVersion(srgb);  // "sRGB built-in v.4.40"
  // The sizes are unsigned, so a shorter name would wrap the subtractions below. The tail "
  // v.4.40" has seven characters: " v." starts it, and the second dot stands third from the end.
  ASSERT_GE(name.size(), 7u);
  EXPECT_EQ(name.substr(name.size() - 7, 3), " v.");
  EXPECT_EQ(name[name.size() - 3], '.');
  cmsCloseProfile(srgb);
}

}  // namespace
}  // namespace chromlet
