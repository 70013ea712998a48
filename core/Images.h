// The 8-bit working image TImage32 (B, G, R, A bytes, rows from the top, no row padding) and
// helpers on packed 32-bit colours. A plain record: the owner calls Init once, then Alloc or
// Realloc, then Dispose; Alloc never clears. Its header (sizes, margins, data) is shared by
// TImage64 and TImage96. No toolkit here: bitmap and canvas exchange is in core/gui/Images_Qt.h.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace chromlet {

// The toolkit's colour packing: red in the low byte ($00BBGGRR), the other way round from
// packed BGRA.
using TColor = uint32_t;

// One pixel in memory order B, G, R, A. Read as a little-endian uint32 it is the packed BGRA
// value A << 24 | R << 16 | G << 8 | B.
struct TBGRAPixel32 {
  uint8_t B, G, R, A;
};
static_assert(sizeof(TBGRAPixel32) == 4);

inline uint32_t PixelToPacked(TBGRAPixel32 p) { return std::bit_cast<uint32_t>(p); }
inline TBGRAPixel32 PackedToPixel(uint32_t c) { return std::bit_cast<TBGRAPixel32>(c); }

struct TImage32 {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Size = 0;  // Width × Height
  int32_t MarginLeft = 0;
  int32_t MarginRight = 0;
  int32_t MarginTop = 0;
  int32_t MarginBottom = 0;
  TBGRAPixel32* Data = nullptr;  // Size pixels, owned (except by a row view)

  // Life cycle and storage.
  void Init();
  bool Alloc(int32_t width, int32_t height);
  void Realloc(int32_t width, int32_t height);
  void Dispose();

  // Makes Self a view onto rows first … first + count − 1 of source; shares the buffer and
  // owns nothing, so it is never disposed. Rows outside the source are cut off.
  void ViewRows(const TImage32& source, int32_t firstRow, int32_t rowCount);

  // Row access; no bounds checks (hot loops).
  TBGRAPixel32* Row(int32_t y) { return Data + ptrdiff_t(y) * Width; }
  const TBGRAPixel32* Row(int32_t y) const { return Data + ptrdiff_t(y) * Width; }
  TBGRAPixel32& Pixel(int32_t x, int32_t y) { return Data[ptrdiff_t(y) * Width + x]; }
  const TBGRAPixel32& Pixel(int32_t x, int32_t y) const { return Data[ptrdiff_t(y) * Width + x]; }
};

}  // namespace chromlet
