// Colour management of the main window without the toolkit: the 13 built-in profiles of the
// Assign and Convert menus, the image profile's name, its gamma guess and its gamma kind
// measured through the image-to-Lab transform, and the monitor profile property of an X11
// screen. The window (mainwindow/gui/ChromletMain_ColorManagement.cpp) keeps the handles.
// Depends on Little CMS 2 and core.
#pragma once

#include <lcms2.h>

#include <array>
#include <cstdint>
#include <string>

#include "core/Images_FreeImage.h"

namespace chromlet {

// The items of "Assign color profile" and "Convert to profile", in menu order.
inline constexpr std::array<const char*, 13> kBuiltInProfileNames = {
    "sRGB",         "sRGB Linear", "AdobeRGB (1998)", "ProPhoto RGB",
    "ProPhoto RGB Linear", "MelissaRGB", "Rec. 709 (HDTV) (SMPTE 274M)", "Rec. 601 (SMPTE 170M)",
    "ACES Linear",  "ACEScc AP1",  "ACEScct AP1",     "DCI-P3",
    "Display P3"};
// A fresh profile of the item (the caller closes it); nullptr for another name.
cmsHPROFILE CreateBuiltInProfile(const std::string& name);
// The profile serialised into a blob; empty when Little CMS cannot write it.
TICCProfileBlob BuiltInProfileBlob(const std::string& name);

// The description + " v." + the version with two decimals.
std::string ProfileNameWithVersion(cmsHPROFILE profile);
// 2.4; 2.2 for Rec. 709 names, else 1.8 for ProPhoto names; then 1 for linear ones.
float ImageGammaOfProfileName(const std::string& name);
// The gamma kind the name says, each later rule overriding the earlier ones.
uint8_t GammaKindOfProfileName(const std::string& name);
// The gamma kind of the lightness bytes (round(L* x 2.55)) of the greys 24 and 16, or the
// name's when the byte of 24 is not in the table.
uint8_t GammaKindOfLightness(int32_t byte24, int32_t byte16, const std::string& name);
// The lightness byte of the grey R = G = B = level through an 8-bit B, G, R, A to float Lab
// transform; -1 without one.
int32_t LightnessByteOfGrey(cmsHTRANSFORM imageToLab, uint8_t level);
// The image-to-Lab transform of the gamma measurement: 8-bit B, G, R, A to float Lab (D50,
// version 2), absolute colorimetric, no flags. nullptr when Little CMS cannot make it.
cmsHTRANSFORM CreateImageToLabTransform(cmsHPROFILE imageProfile);

// The root-window property that holds the monitor profile of X11 screen n: "_ICC_PROFILE" for
// screen 0, "_ICC_PROFILE_n" for the others.
std::string IccProfileAtomName(int32_t screen);

}  // namespace chromlet
