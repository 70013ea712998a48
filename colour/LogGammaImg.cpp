/*
 * Applies a transfer curve, chosen by its kind number, to the colour channels of whole images in
 * 8-bit, 16-bit or float form. The public routines pair a direction with a pixel format and pass
 * the curve as a function pointer to one shared loop per format. Alpha is left alone in those
 * loops; the single-pixel routine at the end copies it.
 */
#include "colour/LogGammaImg.h"

#include <algorithm>

#include "core/LogGamma.h"
#include "colour/RGBLabXYZ_internal.h"
#include "core/ShowMessageUniversal.h"

namespace chromlet {

using colour_internal::RoundToByte;
using colour_internal::RoundToWord;

namespace {

using TCurve = float (*)(std::uint8_t, float);

// The pixels both images hold; a difference is reported. 0 when either has no pixels.
template <typename Image>
int32_t CommonCount(const Image& src, const Image& dst, const char* text) {
  if (!src.Data || !dst.Data || src.Size <= 0 || dst.Size <= 0) return 0;
  // A mismatch does not stop the work: with 100 and 80 pixels the message appears and the first 80
  // are converted.
  if (src.Size != dst.Size) ShowMessageProc(text);
  return std::min(src.Size, dst.Size);
}

void Convert32(const TImage32& src, TImage32& dst, std::uint8_t kind, TCurve curve, const char* text) {
  const int32_t n = CommonCount(src, dst, text);
  if (n == 0) return;
  // Every byte through the formula once: the same values as per pixel, 256 evaluations.
  std::uint8_t table[256];
  // Byte v enters the curve as v / 255, so 255 is exactly 1, and the result is scaled back and
  // rounded.
  for (int v = 0; v < 256; ++v) table[v] = RoundToByte(curve(kind, v / 255.0f) * 255.0);
  for (int32_t i = 0; i < n; ++i) {
    // The source pixel is copied before the target is written, so both images may share the same
    // pixels.
    const TBGRAPixel32 s = src.Data[i];
    TBGRAPixel32& d = dst.Data[i];
    d.B = table[s.B];
    d.G = table[s.G];
    d.R = table[s.R];
  }
}

void Convert128(const TImage128& src, TImage128& dst, std::uint8_t kind, TCurve curve, const char* text) {
  const int32_t n = CommonCount(src, dst, text);
  for (int32_t i = 0; i < n; ++i) {
    const TBGRAPixel128 s = src.Data[i];
    TBGRAPixel128& d = dst.Data[i];
    // Floats go to the curve and back without limits here, so values outside 0..1 get whatever the
    // curve returns for them.
    d.B = curve(kind, s.B);
    d.G = curve(kind, s.G);
    d.R = curve(kind, s.R);
  }
}

void Convert64(TImage64& image, std::uint8_t kind, TCurve curve) {
  if (!image.Data || image.Size <= 0) return;
  // Works in place and evaluates the curve per sample; a table like the 8-bit one would need 65536
  // entries.
  auto f = [&](std::uint16_t v) { return RoundToWord(curve(kind, v / 65535.0f) * 65535.0); };
  for (int32_t i = 0; i < image.Size; ++i) {
    TRGBAPixel64& p = image.Data[i];
    p.R = f(p.R);
    p.G = f(p.G);
    p.B = f(p.B);
  }
}

}  // namespace

void Image32ProfileGammaToLinear(const TImage32& src, TImage32& dst, std::uint8_t kind) {
  Convert32(src, dst, kind, GammaToLinearByKind, "Error in Image32ProfileGammaToLinear - sizes differs!");
}

void Image32ProfileLinearToGamma(const TImage32& src, TImage32& dst, std::uint8_t kind) {
  Convert32(src, dst, kind, LinearToGammaByKind, "Error in Image32ProfileLinearToGamma - sizes differs!");
}

void Image128ProfileGammaToLinear(const TImage128& src, TImage128& dst, std::uint8_t kind) {
  Convert128(src, dst, kind, GammaToLinearByKind, "Error in Image32ProfileGammaToLinear - sizes differs!");
}

void Image128ProfileLinearToGamma(const TImage128& src, TImage128& dst, std::uint8_t kind) {
  Convert128(src, dst, kind, LinearToGammaByKind, "Error in Image128ProfileLinearToGamma - sizes differs!");
}

void Image64ProfileGammaToLinear(TImage64& image, std::uint8_t kind) {
  Convert64(image, kind, GammaToLinearByKind);
}

void Image64ProfileLinearToGamma(TImage64& image, std::uint8_t kind) {
  Convert64(image, kind, LinearToGammaByKind);
}

void GammaScaleLinearPixel(const TBGRAPixel128& src, std::uint8_t kind, TBGRAPixel128& dst,
                           float factor) {
  // Results are capped at 1 but have no lower limit here, so a negative result is stored as it is.
  auto f = [&](float v) { return std::min(GammaScaleLinear(kind, v, factor), 1.0f); };
  dst.B = f(src.B);
  dst.G = f(src.G);
  dst.R = f(src.R);
  dst.A = src.A;
}

}  // namespace chromlet
