// The float image TImage128 (singles B, G, R, A, nominally 0..1; also a plain colour list whose
// fourth component is a weight), the float pixel types with their vector operations, and the
// distribution image TImage96 (TImage32 header, 12-byte pixels: R, G, B, Count words and a
// 32-bit Sum). Plain records like TImage32; no toolkit here (see core/gui/Images128_Qt.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace chromlet {

struct TBGRAPixel128 {
  float B, G, R, A;
};
static_assert(sizeof(TBGRAPixel128) == 16);

struct TBGRAPixel256 {
  double B, G, R, A;
};
static_assert(sizeof(TBGRAPixel256) == 32);

struct TImage128 {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Size = 0;  // Width × Height; no margins
  TBGRAPixel128* Data = nullptr;

  void Init();
  void Alloc(int32_t width, int32_t height);
  void Realloc(int32_t width, int32_t height);
  void Dispose();

  TBGRAPixel128* Row(int32_t y) { return Data + ptrdiff_t(y) * Width; }
  const TBGRAPixel128* Row(int32_t y) const { return Data + ptrdiff_t(y) * Width; }
  TBGRAPixel128& Pixel(int32_t x, int32_t y) { return Data[ptrdiff_t(y) * Width + x]; }
  const TBGRAPixel128& Pixel(int32_t x, int32_t y) const { return Data[ptrdiff_t(y) * Width + x]; }
};

// One position of a colour distribution.
struct TPixel96 {
  uint16_t R, G, B;
  uint16_t Count;  // hits, saturating at 65535
  int32_t Sum;     // kept by the caller with the pixel
};
static_assert(sizeof(TPixel96) == 12);

struct TImage96 {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Size = 0;
  int32_t MarginLeft = 0;
  int32_t MarginRight = 0;
  int32_t MarginTop = 0;
  int32_t MarginBottom = 0;
  TPixel96* Data = nullptr;

  void Init();
  void Alloc(int32_t width, int32_t height);
  void Dispose();

  TPixel96* Row(int32_t y) { return Data + ptrdiff_t(y) * Width; }
  const TPixel96* Row(int32_t y) const { return Data + ptrdiff_t(y) * Width; }
  TPixel96& Pixel(int32_t x, int32_t y) { return Data[ptrdiff_t(y) * Width + x]; }
  const TPixel96& Pixel(int32_t x, int32_t y) const { return Data[ptrdiff_t(y) * Width + x]; }
};

}  // namespace chromlet
