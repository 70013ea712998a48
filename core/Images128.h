// The float image TImage128 (singles B, G, R, A, nominally 0..1; also a plain colour list whose
// fourth component is a weight), the float pixel types with their vector operations, and the
// distribution image TImage96 (TImage32 header, 12-byte pixels: R, G, B, Count words and a
// 32-bit Sum). Plain records like TImage32; no toolkit here (see core/gui/Images128_Qt.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/Images.h"
#include "core/Images64.h"

namespace chromlet {

struct TBGRAPixel128 {
  float B, G, R, A;
};
static_assert(sizeof(TBGRAPixel128) == 16);

struct TBGRAPixel256 {
  double B, G, R, A;
};
static_assert(sizeof(TBGRAPixel256) == 32);

class TImageVBPP;

struct TImage128 {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Size = 0;  // Width × Height; no margins
  TBGRAPixel128* Data = nullptr;

  void Init();
  void Alloc(int32_t width, int32_t height);
  void Realloc(int32_t width, int32_t height);
  void Dispose();
  // Keeps the first pixels in linear order (rows are not re-aligned).
  void Resize(int32_t width, int32_t height);
  void Clear();
  void Fill(TBGRAPixel128 pixel);
  void SetAlpha(float alpha);
  void ClipRGB();
  // Self's Size pixels from source, which must hold at least as many.
  void Copy(const TImage128& source);
  void DeleteRow(int32_t row);
  void DeleteColumn(int32_t column);

  // Conversions: bytes ÷ 255, words ÷ 65535 (dither: (word + 0…511) ÷ 66047 for R, G, B).
  void CopyFromImage32(const TImage32& source);
  void CopyFromImage64(const TImage64& source, bool dither);
  void CopyFromImageVBPP(const TImageVBPP& source, bool dither);
  void CopyToImage64(TImage64& destination) const;  // same Size; round(c × 65535) clamped

  // Searches over the image as a colour list.
  int32_t FindColorWithin(float r, float g, float b, float tolerance) const;
  int32_t FindNearestColor(float r, float g, float b) const;
  int32_t AverageSaturationBelow(float threshold, float& meanSaturation) const;
  bool IsBlack() const;
  int32_t CountClipped() const;
  void SmoothRecursive(float k);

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

struct TImage96 : TImageHeader<TPixel96> {

  void Init();
  void Alloc(int32_t width, int32_t height);
  void Dispose();
  void Clear();  // all 12 bytes of every pixel and the margins
  void AddCounts(int32_t x, int32_t y, const TImage96& source);
  void CountToGrey();
  void ShadeByCount(int32_t k);
  void CountSqrt();
};

// Expands n pixels of three singles R, G, B in place into TBGRAPixel128 with A 1.0; the
// buffer has room for 16 × n bytes.
void RawImageConvert96to128(void* buffer, int32_t count);

// Float pixel operations.
inline TBGRAPixel128 MakePixel128(float r, float g, float b, float a) { return {b, g, r, a}; }
void Pixel128Clear(TBGRAPixel128& p);
TBGRAPixel128 Pixel128WithAlpha(const TBGRAPixel128& p, float a);
TBGRAPixel128 Pixel128Add(const TBGRAPixel128& a, const TBGRAPixel128& b);
TBGRAPixel128 Pixel128Sub(const TBGRAPixel128& a, const TBGRAPixel128& b);
TBGRAPixel128 Pixel128Mul(const TBGRAPixel128& p, float k);
TBGRAPixel128 Pixel128MulDouble(const TBGRAPixel128& p, double k);
TBGRAPixel128 Pixel128MulRGB(const TBGRAPixel128& p, float k);
void Pixel128AddValue(TBGRAPixel128& p, float v);
void Pixel128Clip(TBGRAPixel128& p);
TBGRAPixel128 Pixel128Saturate(const TBGRAPixel128& p, float k);
float Pixel128Dot(const TBGRAPixel128& a, const TBGRAPixel128& b);
TBGRAPixel128 Pixel128Cross(const TBGRAPixel128& a, const TBGRAPixel128& b);
float Pixel128Length(const TBGRAPixel128& p);
float Pixel128Distance(const TBGRAPixel128& a, const TBGRAPixel128& b);
float Pixel128MinRGB(const TBGRAPixel128& p);
float Pixel128MaxRGB(const TBGRAPixel128& p);
float Pixel128Brightness(const TBGRAPixel128& p);  // 0.3 R + 0.5 G + 0.2 B
float Pixel128Saturation(const TBGRAPixel128& p);
float Pixel128SaturationSoft(const TBGRAPixel128& p);
void SetLuminanceDiamond(const TBGRAPixel128& source, TBGRAPixel128& result, float l);
void Pixel128RotateHue(TBGRAPixel128& p, float angle);
void Pixel128RotateHueTo(const TBGRAPixel128& source, TBGRAPixel128& result, float angle);
TColor Pixel128ToColor(const TBGRAPixel128& p);
TColor BGRAPixel128ToColor(const TBGRAPixel128& p);
uint32_t Pixel128ToBGRA(const TBGRAPixel128& p);
uint32_t Pixel128ToBGRAUnclamped(const TBGRAPixel128& p);
TBGRAPixel128 BGRAToPixel128(uint32_t packed);
std::string Pixel128ToStr(const TBGRAPixel128& p);
std::string Pixel128ToStrDec2(const TBGRAPixel128& p);
std::string Pixel128ToStrRGB(const TBGRAPixel128& p);
void Vec3Normalize(float& x, float& y, float& z);
void Vec3NormalizeMax(float& x, float& y, float& z);

struct TFloatPoint {
  float X, Y;
};
void BarycentricCoordinates(TFloatPoint p, TFloatPoint a, TFloatPoint b, TFloatPoint c,
                            float& wA, float& wB, float& wC);

TBGRAPixel256 Pixel128ToPixel256(const TBGRAPixel128& p);
void Pixel256Add(TBGRAPixel256& p, const TBGRAPixel256& other);
void Pixel256Sub(TBGRAPixel256& p, const TBGRAPixel256& other);
TBGRAPixel256 Pixel128SubToPixel256(const TBGRAPixel128& a, const TBGRAPixel128& b);
TBGRAPixel256 Pixel256SubPixel128(const TBGRAPixel256& a, const TBGRAPixel128& b);
TBGRAPixel256 Pixel256MulRGB(const TBGRAPixel256& p, double k);
double Pixel256Dot(const TBGRAPixel256& a, const TBGRAPixel256& b);
TBGRAPixel256 Pixel256Cross(const TBGRAPixel256& a, const TBGRAPixel256& b);
void Pixel256CrossInPlace(TBGRAPixel256& p, const TBGRAPixel256& other);
void Vec3DNormalize(double& x, double& y, double& z);

}  // namespace chromlet
