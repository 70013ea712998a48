// Per-value conversions between RGB singles (nominally 0..1) and the models the tools, scopes
// and grid models use: HSV (hue in degrees), HSL (hue 0..1), the Cartesian HSL plane HSLXY
// (L100 and a point P, Q within ±100, hue circle turned by π/4), the displacement grid's YUV
// (Y100, V160, −U225), byte HSL for painting, and two in-place helpers on HSL colour lists.
// Nothing here allocates except the list routines' caller-owned arrays.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Images.h"

namespace chromlet {

struct THSLPixel128 {
  float H;  // 0..1, one turn
  float S;
  float L;
  float A;  // carried along
};
using THSLPixel128Array = std::vector<THSLPixel128>;

// Names of the colour readout modes, index 0..14.
extern const std::array<const char*, 15> ColorReadoutModeNames;

void RGBToHSV(float r, float g, float b, float& h, float& s, float& v);
void HSVToRGB(float h, float s, float v, float& r, float& g, float& b);
TColor HSVToColor(float h, float s, float v);
TColor ColorRotateHue(TColor color, float degrees);

void RGBToHSL(float r, float g, float b, float& h, float& s, float& l);
void HSLToRGB(float h, float s, float l, float& r, float& g, float& b);
float HSLHueToChannel(float t, float m1, float m2);
float HSLHueToChannel2(float t, float m1, float m2);

void RGBToHSLXY(float r, float g, float b, float& l100, float& p, float& q);
void HSLXYToRGB(float l100, float p, float q, float& r, float& g, float& b);
void HSLToHSLXY(const THSLPixel128& hsl, float& l100, float& p, float& q, float& fourth);
void HSLXYToHSL(float l100, float p, float q, float& h, float& s, float& l);
std::string HSLVectorToStr(float h, float s, float l);

void RGBToYUV(float r, float g, float b, float& y100, float& v160, float& nu225);
void YUVToRGB(float y100, float v160, float nu225, float& r, float& g, float& b);

// Integer HSL, every argument 0..255.
TColor HSLByteToColor(int32_t hue, int32_t saturation, int32_t lightness);
uint32_t HSLByteToBGRA(int32_t hue, int32_t saturation, int32_t lightness);

void SortHSLPixelsByL(THSLPixel128Array& pixels);
void UnwrapHSLPixelsHue(THSLPixel128Array& pixels);

}  // namespace chromlet
