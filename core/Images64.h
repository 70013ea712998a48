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

// A square of side 2 × Radius + 1 about (X, Y), and what GetAverageColor makes of it.
struct TAverageSquare {
  int32_t X = 0, Y = 0, Radius = 0;
};
struct TAverageResult {
  TRGBAPixel64 Average{0, 0, 0, 0};
  int32_t Spread = -1;
};

// An inclusive or exclusive rectangle as each routine says.
struct TImageRect {
  int32_t Left, Top, Right, Bottom;
};

struct TImage64 : TImageHeader<TRGBAPixel64> {

  // Life cycle and storage.
  void Init();
  bool Alloc(int32_t width, int32_t height);
  void Realloc(int32_t width, int32_t height);
  void Dispose();
  bool IsEmpty() const { return Data == nullptr || Size <= 0; }

  void Clear();  // pixels and margins := 0
  void Fill(TRGBAPixel64 pixel);
  // Self := source (size, pixels, margins); reallocates when width or height differ.
  void Copy(const TImage64& source);

  // Alpha (mask) operations; A 65535 is opaque or selected.
  void SetAlpha(uint16_t value);
  void SetAlphaRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t value);
  void MultiplyAlpha(float factor);
  void InvertAlpha();
  void AlphaToGrey();
  void AlphaToGreen();
  void CopyAlphaFrom(const TImage64& source);
  void SetAlphaFromImage32(const TImage32& img32);  // A := green byte × 257
  void FillTransparent(TRGBAPixel64 pixel);
  void GetOpaqueBounds(TImageRect& bounds) const;  // inclusive; all −1 when none

  // Conversions. From TImage32 bytes ×257; into TImage32 words shifted right by 8.
  void CopyFromImage32(const TImage32& source);
  void CopyToImage32(TImage32& destination) const;
  void MakeThumbnail(TImage32& target, int32_t width, int32_t height, TColor background) const;
  // Raw pixel blocks of a host plug-in. blockBytes is the size of the block behind data;
  // dimensions that do not fit it are refused.
  void CopyFromRawBytes(const void* data, size_t blockBytes, int32_t width, int32_t height,
                        bool fourBytes);
  void CopyFromRawWords(const void* data, size_t blockBytes, int32_t width, int32_t height,
                        bool fourWords);
  void CopyFromRawFloat(const void* data, size_t blockBytes, int32_t width, int32_t height,
                        int32_t extraFloats);
  void CreateHaldIdentity(int32_t level);

  // Geometry.
  void RotateClockwise();
  void RotateCounterClockwise();
  void FlipVertical();
  void FlipHorizontal();
  void HalfSize();
  void CropTo(TImage64& target, TImageRect rect) const;  // Right, Bottom exclusive

  // Analysis.
  void GetAverageColor(int32_t x, int32_t y, int32_t radius, TRGBAPixel64& average,
                       int32_t& spread) const;
  // GetAverageColor of every square, the squares' rows on the loop threads.
  void GetAverageColors(const TAverageSquare* squares, int32_t count, TAverageResult* results) const;
  void AverageDarkest(int32_t count, TRGBAPixel64& pixel) const;
  int32_t CountDistinctLevels() const;

  // Per-pixel operations on R, G, B (A untouched unless said).
  void SwapRB();
  void AddNoise(int32_t amount);
  // The same noise from its own seed: repeatable whatever ran before on this thread.
  void AddNoise(int32_t amount, uint64_t seed);
  void AbsDeviationFromMid();
  void MaxChannelToGrey();
  void Threshold(int32_t level);
  void DilateGrey();
  void RemoveIsolatedSpots(int32_t radius);
  void AddScaledTo(const TImage64& second, TImage64& destination, float factor, float gain,
                   int32_t offset) const;
  void AddContrastedImg(const TImage64& second, int32_t levelA, int32_t levelB, int32_t gain);
  void MixWith(const TImage64& source, int32_t weight);  // all four words, weight 0..256

  // Neighbourhood filters, in place from the unfiltered values.
  void FilterMinAlpha();
  void FilterMaxAlpha();
  void FilterMedian();

  // A view onto rows of source, as TImage32::ViewRows; never disposed.
  void ViewRows(const TImage64& source, int32_t firstRow, int32_t rowCount);
};

inline TRGBAPixel64 MakePixel64(uint16_t r, uint16_t g, uint16_t b, uint16_t a) {
  return {r, g, b, a};
}
// A TColor (red low) with alpha in the top byte, each byte ×256.
inline TRGBAPixel64 ColorToPixel64(uint32_t color) {
  return {uint16_t((color & 0xFF) << 8), uint16_t(color & 0xFF00), uint16_t((color >> 8) & 0xFF00),
          uint16_t((color >> 16) & 0xFF00)};
}
// The packed TImage32 pixel (blue low), each word shifted right by 8.
inline uint32_t Pixel64ToBGRA(TRGBAPixel64 p) {
  return uint32_t(p.B >> 8) | (uint32_t(p.G >> 8) << 8) | (uint32_t(p.R >> 8) << 16) |
         (uint32_t(p.A >> 8) << 24);
}

// In-place expansions of raw decoder output at the start of a buffer of count × 8 bytes.
void RawImageConvert16to64(void* buffer, int32_t count);  // grey words
void RawImageConvert48to64(void* buffer, int32_t count);  // R, G, B word triples

}  // namespace chromlet
