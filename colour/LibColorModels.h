// The grid colour model kinds, the two routine types of a grid model, and the record that ties
// a model's two conversions to its display scale. Users of "the current model" read one record
// through one pointer, so a conversion never pairs one model's forward routine with another's
// inverse or scale. Depends on nothing but the standard library.
#pragma once

#include <cstdint>

namespace chromlet {

// One byte, 0..15, in the order of the selector's caption list below.
enum TGridColorModel : std::uint8_t {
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
inline constexpr TGridColorModel kDefaultGridColorModel = gcmHSPe;

// The selector's captions, ";"-separated, in model order.
inline constexpr const char* kGridColorModelCaptions =
    "LAB;LABn;LXY;MXY;MABe;MXYe;SXYe;HSPn;HSPne;HSP;HSPe;HSP3;HSP Itten;YUV;CMYK;RGBW";

// RGB are sRGB-encoded 0..1; L is 0..100 for every model, X and Y signed plane coordinates.
using TRGBToModelProc = void (*)(float R, float G, float B, float& L, float& X, float& Y);
using TModelToRGBProc = void (*)(float L, float X, float Y, float& R, float& G, float& B);

struct TColorModelRecord {
  TGridColorModel Model;
  TRGBToModelProc RGBToModel;
  TModelToRGBProc ModelToRGB;
  float Scale;  // display scale of the grid pages
};

}  // namespace chromlet
