// One line of text for a colour, or for the difference of two colours, in one of fifteen
// notations (RGB bytes or percent, linear RGB, HSV, HSL, HSP, Lab, LCh, MAB, MXYe, SXYe, XYZ,
// xyY, YUV, CMYK). Numbers go through the core's fixed-decimal texts, "." always. A kind a
// routine does not handle leaves the caller's text as it was.
// Depends on the colour models, the transfer functions and the core number texts.
#pragma once

#include <lcms2.h>

#include <cstdint>
#include <string>

namespace chromlet {

// 0 "RGB 0..255", 1 "RGB 0..100", 2 "RGB Linear", 3 "HSV", 4 "HSL", 5 "HSP", 6 "LAB", 7 "Lch",
// 8 "MAB", 9 "MXYe", 10 "SXYe", 11 "XYZ", 12 "xyY", 13 "YUV", 14 "CMYK".
using TColorTextKind = std::uint8_t;
inline constexpr const char* kColorTextKindNames =
    "RGB 0..255;RGB 0..100;RGB Linear;HSV;HSL;HSP;LAB;Lch;MAB;MXYe;SXYe;XYZ;xyY;YUV;CMYK";

// Colours packed as BGRA (red in bits 16..23) or TColor (red in bits 0..7). The transform is for
// the Lab-based kinds (nullptr: built-in), gamma for the linear kind.
void FormatColorTextBGRA(std::uint32_t colour, TColorTextKind kind, cmsHTRANSFORM transform,
                         float gamma, std::string& text);
void FormatColorTextTColor(std::uint32_t colour, TColorTextKind kind, cmsHTRANSFORM transform,
                           float gamma, std::string& text);
// Colour1 - Colour2.
void FormatColorDeltaText(std::uint32_t colour1, std::uint32_t colour2, TColorTextKind kind,
                          cmsHTRANSFORM transform, float gamma, std::string& text);
void FormatColorDeltaTextTColor(std::uint32_t colour1, std::uint32_t colour2, TColorTextKind kind,
                                cmsHTRANSFORM transform, float gamma, std::string& text);
// Singles 0..1; kinds 0, 1, 2, 3, 5, 6, 8, 9, 10.
void FormatColorTextSingle(TColorTextKind kind, cmsHTRANSFORM transform, float R, float G, float B,
                           float gamma, std::string& text);
// Two blanks between components; kinds 0, 1, 3, 5, 6.
void FormatColorText(std::uint32_t colour, TColorTextKind kind, std::string& text);

void RGBtoCMYKSingle(float R, float G, float B, float& C, float& M, float& Y, float& K);

}  // namespace chromlet
