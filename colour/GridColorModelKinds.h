// The grid colour model enumeration and the two routine types of a grid model, kept apart from
// the models themselves so that LUT objects can hold a model's routines without the models.
#pragma once

#include <cstdint>

namespace chromlet {

enum TGridColorModel : uint8_t {
  gcmLAB = 0,
  gcmLABn,
  gcmLXY,
  gcmMXY,
  gcmMABe,
  gcmMXYe,
  gcmSXYe,
  gcmHSPn,
  gcmHSPne,
  gcmHSP,
  gcmHSPe,
  gcmHSP3,
  gcmHSPItten,
  gcmYUV,
  gcmCMYK,
  gcmRGBW,
};
inline constexpr int kGridColorModelCount = 16;
inline constexpr const char* kGridColorModelCaptions =
    "LAB;LABn;LXY;MXY;MABe;MXYe;SXYe;HSPn;HSPne;HSP;HSPe;HSP3;HSP Itten;YUV;CMYK;RGBW";

// RGB sRGB-encoded 0..1; L 0..100; X, Y signed plane coordinates.
using TRGBToModelProc = void (*)(float r, float g, float b, float& l, float& x, float& y);
using TModelToRGBProc = void (*)(float l, float x, float y, float& r, float& g, float& b);

}  // namespace chromlet
