/*
 * Wraps Little CMS for RGB profiles: it reads and writes their texts, measures their primaries and
 * white, loads them from disk and builds the working spaces. Measuring does not read tags; device
 * colours are sent through a temporary transform to XYZ. The built-in constructors differ just in
 * white point, primaries and tone curve, and hand all three to one builder that consumes the curve
 * and labels the profile. Failures come back as nullptr, false or an empty text, and a caller that
 * receives a profile owns it.
 */
#include "colour/LCMS2Utils.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "colour/LCMS2Utils_internal.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"

namespace chromlet {

namespace {

// Little CMS takes wchar_t texts, 32-bit here; UTF-16 surrogate pairs become one code point.
std::wstring ToWchar(const std::u16string& text) {
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      // Each half carries ten bits above the 0x10000 base. D83D DE00 gives 0x10000 + (0x3D << 10)
      // + 0x200 = 0x1F600. A half without its partner fails the test above and is passed on as it
      // stands.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    out.push_back(static_cast<wchar_t>(c));
  }
  return out;
}

// The tag write stores its own copy of the text, so the MLU is freed here whether or not the write
// worked.
bool WriteWideTag(cmsHPROFILE profile, cmsTagSignature tag, const std::u16string& text) {
  cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
  if (!mlu) return false;
  const std::wstring wide = ToWchar(text);
  const bool ok = cmsMLUsetWide(mlu, "en", "US", wide.c_str()) && cmsWriteTag(profile, tag, mlu);
  cmsMLUfree(mlu);
  return ok;
}

// RGB doubles through the profile to XYZ doubles, each result as xyY.
bool ColoursToxyY(cmsHPROFILE profile, cmsUInt32Number intent, const cmsFloat64Number* rgb,
                  int count, cmsCIExyY* out) {
  cmsHPROFILE xyz = cmsCreateXYZProfile();
  if (!xyz) return false;
  cmsHTRANSFORM t = cmsCreateTransform(profile, TYPE_RGB_DBL, xyz, TYPE_XYZ_DBL, intent,
                                       cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE);
  // A finished transform no longer needs its profiles. Closing before the test covers the failure
  // path too; the caller's profile stays open.
  cmsCloseProfile(xyz);
  if (!t) return false;
  for (int i = 0; i < count; ++i) {
    cmsCIEXYZ v{};
    // Floating-point RGB runs 0..1, three doubles per colour, hence the step of 3 * i.
    cmsDoTransform(t, rgb + 3 * i, &v, 1);
    cmsXYZ2xyY(&out[i], &v);
  }
  cmsDeleteTransform(t);
  return true;
}

}  // namespace

std::string GetProfileDescription(cmsHPROFILE profile) {
  if (!profile) return {};
  char buffer[129] = {};
  // The buffer's 129 bytes are 128 characters and the terminator; a result of 0 means there is no
  // text to return.
  if (cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", buffer, sizeof buffer) == 0)
    return {};
  return std::string(buffer);
}

void SetProfileDescriptionASCII(cmsHPROFILE profile, const std::string& text) {
  if (!profile) return;
  cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
  if (!mlu) return;
  if (cmsMLUsetASCII(mlu, "en", "US", text.c_str()))
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, mlu);
  cmsMLUfree(mlu);
}

bool SetProfileDescription(cmsHPROFILE profile, const std::u16string& text) {
  if (!profile) return false;
  const bool description = WriteWideTag(profile, cmsSigProfileDescriptionTag, text);
  const bool copyright =
      WriteWideTag(profile, cmsSigCopyrightTag, UTF8ToWide(kBuiltInProfileCopyright));
  return description && copyright;
}

bool GetProfilePrimaries(cmsHPROFILE profile, cmsCIExyYTRIPLE& primaries, cmsUInt32Number intent) {
  if (!profile) return false;
  // Full red, full green and full blue, in the order in which the results are read back below. The
  // caller's record is assigned after success, so a failure leaves it unchanged.
  const cmsFloat64Number rgb[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  cmsCIExyY out[3];
  if (!ColoursToxyY(profile, intent, rgb, 3, out)) return false;
  primaries.Red = out[0];
  primaries.Green = out[1];
  primaries.Blue = out[2];
  return true;
}

bool GetProfileWhitePoint(cmsHPROFILE profile, cmsCIExyY& white, cmsUInt32Number intent) {
  if (!profile) return false;
  // White is all three channels at full. When no transform can be made, the caller's value is not
  // touched.
  const cmsFloat64Number rgb[3] = {1, 1, 1};
  return ColoursToxyY(profile, intent, rgb, 1, &white);
}

cmsHPROFILE OpenProfileFromFile(const std::u16string& fileName) {
  const std::string path = WideToUTF8(fileName);
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ShowMessageProc("Can not open profile - file not found: " + path);
    return nullptr;
  }
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The size has to fit the 32-bit count Little CMS takes. An empty or larger file gives nullptr
  // without a message, unlike one that can't be opened.
  if (bytes.empty() || bytes.size() > 0xFFFFFFFFu) return nullptr;
  // Little CMS copies the block when it opens it for reading, so the vector may go at return while
  // the profile lives on.
  return cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
}

std::uint32_t cmsProcessTColor(std::uint32_t color, cmsHTRANSFORM transform) {
  if (!transform) return color;
  try {
    // Swaps bits 0..7 with 16..23 and keeps the other two bytes. Pure red 0x000000FF becomes
    // 0x00FF0000, which the loop below lays out as 0, 0, FF, 0. The same swap after the transform
    // undoes it.
    std::uint32_t swapped = (color & 0xFF00FF00u) | ((color & 0xFFu) << 16) | ((color >> 16) & 0xFFu);
    // Little-endian: the packed BGRA value reads B, G, R, A in memory.
    std::uint8_t pixel[4];
    for (int i = 0; i < 4; ++i) pixel[i] = static_cast<std::uint8_t>(swapped >> (8 * i));
    cmsDoTransform(transform, pixel, pixel, 1);
    swapped = 0;
    for (int i = 0; i < 4; ++i) swapped |= static_cast<std::uint32_t>(pixel[i]) << (8 * i);
    return (swapped & 0xFF00FF00u) | ((swapped & 0xFFu) << 16) | ((swapped >> 16) & 0xFFu);
  } catch (...) {
    ShowMessageProc("Exception in cmsProcessTColor");
    return 0;
  }
}

namespace colour_internal {

cmsHPROFILE CreateBuiltInProfile(const char* description, const cmsCIExyY& white,
                                 const double primaries[6], cmsToneCurve* curve) {
  // A curve that could not be built arrives as nullptr and ends here, so the constructors pass
  // their curve straight in without a test.
  if (!curve) return nullptr;
  const cmsCIExyYTRIPLE p = {{primaries[0], primaries[1], 1.0},
                             {primaries[2], primaries[3], 1.0},
                             {primaries[4], primaries[5], 1.0}};
  // One curve serves all three channels. The profile keeps copies, so the single free below is
  // right for both success and failure; freeing per entry would release the same curve three
  // times.
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &p, curves);
  if (profile) SetProfileDescription(profile, UTF8ToWide(description));
  cmsFreeToneCurve(curve);
  return profile;
}

cmsCIExyY WhiteFromTemp(double kelvin) {
  // Zeroed first, so a temperature Little CMS rejects yields 0, 0, 0 rather than indeterminate
  // values.
  cmsCIExyY w{};
  cmsWhitePointFromTemp(&w, kelvin);
  return w;
}

cmsCIExyY WhiteXY(double x, double y) { return cmsCIExyY{x, y, 1.0}; }

cmsToneCurve* PowerCurve(double gamma) {
  // Type 5 is (a x + b)^g + e from d upwards and c x + f below, given as g, a, b, c, d, e, f. With
  // a = 1 and d = 0, inputs from 0 up follow plain x^gamma and the steep line serves negative
  // inputs.
  const cmsFloat64Number p[7] = {gamma, 1, 0, 1000000000, 0, 0, 0};
  return cmsBuildParametricToneCurve(nullptr, 5, p);
}

cmsToneCurve* SRGBCurve() {
  // Type 4 is (a x + b)^g from d upwards and c x below. The pieces meet at d: 0.04045 x 0.0774 is
  // about 0.00313, and the power part gives the same there. Changing one constant alone opens a
  // step.
  const cmsFloat64Number p[5] = {2.4, 0.9478672985781991, 0.052132701421800945,
                                 0.07739938080495357, 0.04045};
  return cmsBuildParametricToneCurve(nullptr, 4, p);
}

cmsToneCurve* Rec709Curve() {
  // Same form as the sRGB curve, with g = 1 / 0.45 and c = 1 / 4.5. At the join 0.081 / 4.5 =
  // 0.018, close to what the power part gives.
  const cmsFloat64Number p[5] = {2.2222222222222223, 0.9099181073703366, 0.09008189262966333,
                                 0.2222222222222222, 0.081};
  return cmsBuildParametricToneCurve(nullptr, 4, p);
}

cmsToneCurve* LinearCurve() { return cmsBuildGamma(nullptr, 1.0); }

}  // namespace colour_internal

// The qualification matters: the bare name would find this function and call itself without end.
cmsCIExyY WhiteFromTemp(double kelvin) { return colour_internal::WhiteFromTemp(kelvin); }

using namespace colour_internal;

namespace {
constexpr double kAdobePrimaries[6] = {0.64, 0.33, 0.21, 0.71, 0.15, 0.06};
constexpr double kProPhotoPrimaries[6] = {0.7347, 0.2653, 0.1596, 0.8404, 0.0366, 0.0001};
constexpr double kRec709Primaries[6] = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
constexpr double kRec601Primaries[6] = {0.63, 0.34, 0.31, 0.595, 0.155, 0.07};
constexpr double kP3Primaries[6] = {0.68, 0.32, 0.265, 0.69, 0.15, 0.06};
// The negative blue y is intended: this primary lies outside the visible colours, so the values
// must not be limited to 0..1.
constexpr double kACESPrimaries[6] = {0.7347, 0.2653, 0.0, 1.0, 0.0001, -0.077};
}  // namespace

cmsHPROFILE CreateAdobeRGBProfile() {
  // WhiteFromTemp is qualified because the using directive makes two functions with the same
  // parameters visible, and the bare name would be ambiguous.
  return CreateBuiltInProfile("AdobeRGB (1998)", colour_internal::WhiteFromTemp(6504), kAdobePrimaries, PowerCurve(2.2));
}
cmsHPROFILE CreateProPhotoRGBProfile() {
  return CreateBuiltInProfile("ProPhoto RGB", WhiteXY(0.3457, 0.3585), kProPhotoPrimaries, PowerCurve(1.8));
}
// Shares white and primaries with the gamma 1.8 version, so the two spaces differ in the tone
// curve alone.
cmsHPROFILE CreateProPhotoRGBLinearProfile() {
  return CreateBuiltInProfile("ProPhoto RGB Linear", WhiteXY(0.3457, 0.3585), kProPhotoPrimaries,
                              LinearCurve());
}
cmsHPROFILE CreateMelissaRGBProfile() {
  return CreateBuiltInProfile("Melissa RGB", WhiteXY(0.3457, 0.3585), kProPhotoPrimaries, SRGBCurve());
}
cmsHPROFILE CreateSRGBLinearProfile() {
  return CreateBuiltInProfile("SRGB Linear", WhiteXY(0.3127, 0.329), kRec709Primaries, LinearCurve());
}
cmsHPROFILE CreateRec709Profile() {
  return CreateBuiltInProfile("Rec 709 (HDTV)", WhiteXY(0.3127, 0.329), kRec709Primaries, Rec709Curve());
}
cmsHPROFILE CreateRec601Profile() {
  return CreateBuiltInProfile("Rec 601-5", WhiteXY(0.3127, 0.329), kRec601Primaries, LinearCurve());
}
cmsHPROFILE CreateDCIP3Profile() {
  return CreateBuiltInProfile("DCI-P3", WhiteXY(0.314, 0.351), kP3Primaries, PowerCurve(2.6));
}
cmsHPROFILE CreateDisplayP3Profile() {
  return CreateBuiltInProfile("Display P3", colour_internal::WhiteFromTemp(6000), kP3Primaries, SRGBCurve());
}
cmsHPROFILE CreateACESLinearProfile() {
  return CreateBuiltInProfile("ACES Linear", colour_internal::WhiteFromTemp(6000), kACESPrimaries, LinearCurve());
}

}  // namespace chromlet
