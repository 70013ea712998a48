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

// The header TImage32, TImage64 and TImage96 share: sizes, margins and the pixel buffer, with
// row access. No bounds checks (hot loops).
template <class TPixel>
struct TImageHeader {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Size = 0;  // Width × Height
  int32_t MarginLeft = 0;
  int32_t MarginRight = 0;
  int32_t MarginTop = 0;
  int32_t MarginBottom = 0;
  TPixel* Data = nullptr;  // Size pixels, owned (except by a row view)

  TPixel* Row(int32_t y) { return Data + ptrdiff_t(y) * Width; }
  const TPixel* Row(int32_t y) const { return Data + ptrdiff_t(y) * Width; }
  TPixel& Pixel(int32_t x, int32_t y) { return Data[ptrdiff_t(y) * Width + x]; }
  const TPixel& Pixel(int32_t x, int32_t y) const { return Data[ptrdiff_t(y) * Width + x]; }
};

struct TImage32 : TImageHeader<TBGRAPixel32> {

  // Life cycle and storage.
  void Init();
  bool Alloc(int32_t width, int32_t height);
  void Realloc(int32_t width, int32_t height);
  void Dispose();

  // Makes Self a view onto rows first … first + count − 1 of source; shares the buffer and
  // owns nothing, so it is never disposed. Rows outside the source are cut off.
  void ViewRows(const TImage32& source, int32_t firstRow, int32_t rowCount);

  void Clear();  // pixels and margins := 0
  void FillColor(TColor color);  // colour's R, G, B into the pixel, its top byte as alpha
  void SetAlpha(uint8_t alpha);
  void SetAlphaRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t alpha);
  // Copies the pixels (not the margins). Width and height must match; with allocateFirst the
  // destination is first allocated at the source's size.
  void Copy(const TImage32& source, bool allocateFirst);
  bool IsEqual(const TImage32& other) const;
  uint32_t GetPixelClamped(int32_t x, int32_t y) const;  // packed BGRA, 0 without data
  void Show();

  // Geometry and resampling.
  void ResizeFrom(const TImage32& source, int32_t width, int32_t height);
  void ResampleNearestFrom(const TImage32& source, int32_t width, int32_t height);
  void ResampleBoxFrom(const TImage32& source, int32_t width, int32_t height);
  void DrawStretched(const TImage32& source, int32_t left, int32_t top, int32_t right,
                     int32_t bottom);
  void RotateClockwise();
  void RotateCounterClockwise();
  void FlipVertical();
  void FlipHorizontal();
  void HalfSize();

  // Filters and pixel operations.
  void FilterMax();
  void FilterMin();
  void AdjustContrast(int32_t factor, int32_t pivot);
  void AddNoise(int32_t amount);
  uint32_t AverageColorAround(int32_t x, int32_t y, int32_t radius) const;

  // Drawing; colours are packed BGRA written as they are.
  void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color);
  void DrawLineBlend(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color);
  void DrawLineDotted(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color);
  void DrawRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color);
  void DrawCrossMarker(int32_t x, int32_t y);
  void DrawHorizontalGradient(uint8_t alpha);
  void DrawVerticalGradient(int32_t levelA, int32_t levelB, int32_t alpha);
  // The wheels and the hue gradient store the TColor value (red low) with top byte 255.
  void DrawHueValueGradient();
  void DrawHSVWheel();
  void DrawHSLWheel(int32_t lightness);
};

void RotatePointInt(int32_t& x, int32_t& y, float angle);

// Destination B, G, R := the source's colour with its saturation scaled by k / 255.
void Image32SaturationEqual(const TImage32& source, TImage32& destination, int32_t k);

// Exchange bytes 0 and 2 and clear the top byte.
uint32_t BGRAToColor(uint32_t color);
uint32_t ColorToBGRA(uint32_t color);
uint32_t MaximizeColorSaturation(uint32_t color);
uint32_t ComplementColor(uint32_t color);
void ClipRGBSpreadExcess(float& r, float& g, float& b);
void FitRGBIntoGamut(float& r, float& g, float& b);

}  // namespace chromlet
