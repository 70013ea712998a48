// Little CMS helpers: the twelve built-in RGB working-space profiles, a profile's description,
// primaries and white point, opening a profile file, and mapping one packed colour through a
// transform. Profile and transform handles are Little CMS's own; nullptr means none.
// Depends on Little CMS 2 and the message procedure.
#pragma once

#include <lcms2.h>

#include <cstdint>
#include <memory>
#include <string>

namespace chromlet {

inline constexpr const char* kBuiltInProfileCopyright = "No copyright, use freely";

// Owners that close a profile or delete a transform on every path out.
struct TProfileCloser {
  void operator()(void* profile) const { cmsCloseProfile(profile); }
};
struct TTransformDeleter {
  void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using TProfileHandle = std::unique_ptr<void, TProfileCloser>;
using TTransformHandle = std::unique_ptr<void, TTransformDeleter>;

// ASCII form ("en"/"US") of the description tag, at most 128 characters; empty when none.
std::string GetProfileDescription(cmsHPROFILE profile);
void SetProfileDescriptionASCII(cmsHPROFILE profile, const std::string& text);
// Description and the copyright text, both wide "en"/"US"; true only when all four steps worked.
bool SetProfileDescription(cmsHPROFILE profile, const std::u16string& text);
// R, G, B primaries (and white) as xyY through a transform to XYZ with the given intent.
bool GetProfilePrimaries(cmsHPROFILE profile, cmsCIExyYTRIPLE& primaries, cmsUInt32Number intent);
bool GetProfileWhitePoint(cmsHPROFILE profile, cmsCIExyY& white, cmsUInt32Number intent);
// The daylight white point of a correlated colour temperature (Little CMS), Y = 1.
cmsCIExyY WhiteFromTemp(double kelvin);
cmsHPROFILE OpenProfileFromFile(const std::u16string& fileName);
// A TColor (red in the low byte) through a transform whose input and output are 8-bit B, G, R
// (the colour sits in memory as B, G, R, A during the call); unchanged without a transform.
std::uint32_t cmsProcessTColor(std::uint32_t color, cmsHTRANSFORM transform);

// Built-in working spaces; the caller closes the profile.
cmsHPROFILE CreateAdobeRGBProfile();
cmsHPROFILE CreateProPhotoRGBProfile();
cmsHPROFILE CreateProPhotoRGBLinearProfile();
cmsHPROFILE CreateMelissaRGBProfile();
cmsHPROFILE CreateSRGBLinearProfile();
cmsHPROFILE CreateRec709Profile();
cmsHPROFILE CreateRec601Profile();
cmsHPROFILE CreateDCIP3Profile();
cmsHPROFILE CreateDisplayP3Profile();
cmsHPROFILE CreateACESLinearProfile();
cmsHPROFILE CreateACESccAP1Profile();
cmsHPROFILE CreateACEScctAP1Profile();

}  // namespace chromlet
