// The 16-bit working image TImage64: the TImage32 header with TRGBAPixel64 pixels (words R, G,
// B, A in this memory order, A 65535 opaque). Scales: 8-bit values enter ×256 from toolkit
// bitmaps and packed colours, ×257 from TImage32 pixels and raw byte blocks, and leave as the
// word shifted right by 8. A plain record like TImage32; no toolkit here (see core/gui/Images_Qt.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/Images.h"

namespace chromlet {

struct TRGBAPixel64 {
  uint16_t R, G, B, A;
};
static_assert(sizeof(TRGBAPixel64) == 8);

struct TImage64 {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Size = 0;  // Width × Height
  int32_t MarginLeft = 0;
  int32_t MarginRight = 0;
  int32_t MarginTop = 0;
  int32_t MarginBottom = 0;
  TRGBAPixel64* Data = nullptr;

  // Life cycle and storage.
  void Init();
  bool Alloc(int32_t width, int32_t height);
  void Realloc(int32_t width, int32_t height);
  void Dispose();
  bool IsEmpty() const { return Data == nullptr || Size <= 0; }

  // A view onto rows of source, as TImage32::ViewRows; never disposed.
  void ViewRows(const TImage64& source, int32_t firstRow, int32_t rowCount);

  TRGBAPixel64* Row(int32_t y) { return Data + ptrdiff_t(y) * Width; }
  const TRGBAPixel64* Row(int32_t y) const { return Data + ptrdiff_t(y) * Width; }
  TRGBAPixel64& Pixel(int32_t x, int32_t y) { return Data[ptrdiff_t(y) * Width + x]; }
  const TRGBAPixel64& Pixel(int32_t x, int32_t y) const { return Data[ptrdiff_t(y) * Width + x]; }
};

}  // namespace chromlet
