// Colour management of the main window without the toolkit.
#include "mainwindow/ChromletMain_ColorManagement.h"

#include <cmath>

#include "colour/LCMS2Utils.h"
#include "core/MiscPortable.h"

namespace chromlet {

namespace {

// Turns profile names into Little CMS profiles and works out which gamma an image profile uses,
// either from words in its name or from measured lightness. For a measurement,
// CreateImageToLabTransform supplies the transform, LightnessByteOfGrey runs one grey at a time
// through it, and GammaKindOfLightness looks the bytes up, falling back to GammaKindOfProfileName.
// The name rules search for substrings in an upper-cased name, so the words passed here must be
// upper case. No state is kept: returned profiles and transforms belong to the caller.
bool Contains(const std::string& upper, std::initializer_list<const char*> words) {
  for (const char* w : words)
    if (upper.find(w) != std::string::npos) return true;
  return false;
}

}  // namespace

cmsHPROFILE CreateBuiltInProfile(const std::string& name) {
  if (name == "sRGB") return cmsCreate_sRGBProfile();
  if (name == "sRGB Linear") return CreateSRGBLinearProfile();
  if (name == "AdobeRGB (1998)") return CreateAdobeRGBProfile();
  if (name == "ProPhoto RGB") return CreateProPhotoRGBProfile();
  if (name == "ProPhoto RGB Linear") return CreateProPhotoRGBLinearProfile();
  if (name == "MelissaRGB") return CreateMelissaRGBProfile();
  if (name == "Rec. 709 (HDTV) (SMPTE 274M)") return CreateRec709Profile();
  if (name == "Rec. 601 (SMPTE 170M)") return CreateRec601Profile();
  if (name == "ACES Linear") return CreateACESLinearProfile();
  if (name == "ACEScc AP1") return CreateACESccAP1Profile();
  if (name == "ACEScct AP1") return CreateACEScctAP1Profile();
  if (name == "DCI-P3") return CreateDCIP3Profile();
  if (name == "Display P3") return CreateDisplayP3Profile();
  return nullptr;
}

TICCProfileBlob BuiltInProfileBlob(const std::string& name) {
  TICCProfileBlob blob;
  // An unknown name yields no profile and leaves the blob empty; otherwise the profile lives only
  // until it is serialised.
  if (cmsHPROFILE profile = CreateBuiltInProfile(name)) {
    SaveProfileToBlob(profile, blob);
    cmsCloseProfile(profile);
  }
  return blob;
}

std::string ProfileNameWithVersion(cmsHPROFILE profile) {
  return GetProfileDescription(profile) + " v." + FloatToStrDec2(static_cast<float>(cmsGetProfileVersion(profile)));
}

float ImageGammaOfProfileName(const std::string& name) {
  const std::string upper = UpperCase(name);
  float gamma = 2.4f;
  if (Contains(upper, {"REC.709", "REC. 709", "REC 709", "REC709"}))
    gamma = 2.2f;
  else if (Contains(upper, {"PROPHOTO", "PRO PHOTO"}))
    gamma = 1.8f;
  // Kept outside the chain above so that it overrides it: "ProPhoto RGB Linear" first gets 1.8 and
  // ends at 1.0.
  if (Contains(upper, {"LINEAR"})) gamma = 1.0f;
  return gamma;
}

uint8_t GammaKindOfProfileName(const std::string& name) {
  const std::string upper = UpperCase(name);
  uint8_t kind = 0;
  if (Contains(upper, {"REC.709", "REC. 709", "REC 709", "REC709"})) kind = 2;
  if (Contains(upper, {"REC.2020", "REC 2020", "REC2020"})) kind = 3;
  if (Contains(upper, {"PROPHOTO", "PRO PHOTO"}))
    kind = 5;
  else if (Contains(upper, {"ADOBE RGB", "ADOBERGB"}))
    kind = 4;
  if (Contains(upper, {"PROSTARRGB", "PRO STARRGB"})) kind = 8;
  if (Contains(upper, {"ECIRGB", "ECI RGB"})) kind = 7;
  if (Contains(upper, {"LSTAR", "L-STAR"})) kind = 9;
  if (Contains(upper, {"LINEAR"})) kind = 1;
  return kind;
}

uint8_t GammaKindOfLightness(int32_t byte24, int32_t byte16, const std::string& name) {
  switch (byte24) {
    // Two kinds share byte 5 for grey 24, so only here does the byte of grey 16 decide.
    case 5: return byte16 == 2 ? 15 : 13;
    case 9: return 12;
    case 13: return 4;
    case 21: return 0;
    case 24: return 9;
    case 31: return 5;
    case 41: return 2;
    case 94: return 1;
    // The -1 of a failed measurement also lands here.
    default: return GammaKindOfProfileName(name);
  }
}

int32_t LightnessByteOfGrey(cmsHTRANSFORM imageToLab, uint8_t level) {
  if (imageToLab == nullptr) return -1;
  const uint8_t bgra[4] = {level, level, level, 255};
  float lab[3] = {0, 0, 0};
  cmsDoTransform(imageToLab, bgra, lab, 1);
  // Rounding a NaN or infinity to an integer has no defined result, so it is reported like a
  // missing transform.
  if (!std::isfinite(lab[0])) return -1;
  // A lightness of 36.8 gives 93.84, rounded to 94, which GammaKindOfLightness maps to kind 1.
  return static_cast<int32_t>(std::lround(lab[0] * 2.55f));
}

cmsHTRANSFORM CreateImageToLabTransform(cmsHPROFILE imageProfile) {
  if (imageProfile == nullptr) return nullptr;
  cmsHPROFILE lab = cmsCreateLab2Profile(cmsD50_xyY());
  if (lab == nullptr) return nullptr;
  cmsHTRANSFORM t = cmsCreateTransform(imageProfile, TYPE_BGRA_8, lab, TYPE_Lab_FLT, INTENT_ABSOLUTE_COLORIMETRIC, 0);
  // The finished transform no longer needs the Lab profile; imageProfile stays open for its owner.
  cmsCloseProfile(lab);
  return t;
}

std::string IccProfileAtomName(int32_t screen) {
  return screen <= 0 ? std::string("_ICC_PROFILE") : "_ICC_PROFILE_" + std::to_string(screen);
}

}  // namespace chromlet
