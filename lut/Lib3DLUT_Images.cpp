// LUT images: every node of a cubic LUT of N levels becomes one pixel whose R, G, B are the
// node's values. Node (r, g, b), pixel (x, y) from the top left:
//   tiles (GPUImage)  S × S, S = N·√N: x = (b mod √N)·N + r, y = (b div √N)·N + g
//   Hald              S × S: pixel number r + N·g + N²·b in row-major order
//   strip             N² × N: x = b·N + r, y = g (flipped: y = N - 1 - g)
// 16-bit images hold round(v·65535) limited to 0..65535 (halves to even) with alpha opaque;
// 16-bit readers divide by 65535, float readers take the components as they are.
// The Photoshop byte list is the node words in another order (red slowest, blue fastest),
// each as its high and low byte in decimal, every number followed by ", ".
#include <charconv>
#include <cmath>

#include "core/ShowMessageUniversal.h"
#include "lut/Lib3DLUT.h"
#include "lut/Lib3DLUT_internal.h"

namespace chromlet {

using namespace lutdetail;

namespace {

// round(v · 65535) limited to 0..65535, halves to even; the product is exact in double.
uint16_t ToWord(float v) {
  const double x = double(v) * 65535.0;
  if (!(x >= 0.0)) return 0;
  if (x >= 65535.0) return 65535;
  return static_cast<uint16_t>(__builtin_nearbyint(x));
}

// The side of the square tile and Hald images, or 0 when N is not a perfect square.
int32_t SquareSide(int32_t n) {
  if (n < 1) return 0;
  const auto s = static_cast<int32_t>(std::lround(std::sqrt(double(n))));
  return s * s == n ? n * s : 0;
}

template <typename Place>
void WriteImage(const T3DLut& lut, TImage64& image, int32_t width, int32_t height, Place place) {
  if (!image.Alloc(width, height)) return;
  const int32_t n = lut.NumLevels;
  int64_t i = 0;
  for (int32_t b = 0; b < n; ++b)
    for (int32_t g = 0; g < n; ++g)
      for (int32_t r = 0; r < n; ++r, ++i)
        image.Data[place(r, g, b)] = TRGBAPixel64{ToWord(lut.PlaneR[i]), ToWord(lut.PlaneG[i]),
                                                  ToWord(lut.PlaneB[i]), 65535};
}

bool IsCubicLut(const T3DLut& lut) { return lut.NumLevels >= 2 && lut.PlaneR != nullptr; }

void WriteSquare(const T3DLut& lut, TImage64& image, bool hald) {
  const int32_t n = lut.NumLevels;
  const int32_t side = IsCubicLut(lut) ? SquareSide(n) : 0;
  if (side == 0) {
    ShowMessage("Unsupported LUT Size to save to GPU Image. Supported sizes are: 9,16,25,64");
    return;
  }
  const int32_t tiles = side / n;
  if (hald) {
    WriteImage(lut, image, side, side, [&](int32_t r, int32_t g, int32_t b) {
      return int64_t(r) + int64_t(n) * (g + int64_t(n) * b);
    });
  } else {
    WriteImage(lut, image, side, side, [&](int32_t r, int32_t g, int32_t b) {
      return (int64_t(b / tiles) * n + g) * side + int64_t(b % tiles) * n + r;
    });
  }
}

// N for a pixel count that is a cube of 2..kMaxLutAxis, else 0.
int32_t CubeSide(int64_t pixels) {
  if (pixels < 8) return 0;
  const auto n = static_cast<int32_t>(std::llround(std::cbrt(double(pixels))));
  return n >= 2 && n <= kMaxLutAxis && int64_t(n) * n * n == pixels ? n : 0;
}

// Pixel accessors giving R, G, B as 0..1 (words) or as they are (floats).
struct TWords {
  const TRGBAPixel64* data;
  void Get(int64_t k, float& r, float& g, float& b) const {
    r = data[k].R / 65535.0f;
    g = data[k].G / 65535.0f;
    b = data[k].B / 65535.0f;
  }
};
struct TFloats {
  const TBGRAPixel128* data;
  void Get(int64_t k, float& r, float& g, float& b) const {
    r = data[k].R;
    g = data[k].G;
    b = data[k].B;
  }
};

template <typename Pixels>
bool ReadImage(T3DLut& lut, int32_t width, int32_t height, Pixels pixels, bool tiles, bool showErrors,
               const char* message) {
  const int32_t n = width > 0 && height > 0 && pixels.data != nullptr ? CubeSide(int64_t(width) * height) : 0;
  // Tiles must be whole: an image whose sides are not multiples of N would be read outside.
  if (n == 0 || (tiles && (width % n != 0 || height % n != 0))) {
    if (showErrors) ShowMessage(message);
    return false;
  }
  lut.SetSizeIfChanged(n);
  if (lut.PlaneR == nullptr || lut.NumLevels != n) return false;
  const int32_t perRow = width / n;
  int64_t i = 0;
  for (int32_t b = 0; b < n; ++b)
    for (int32_t g = 0; g < n; ++g)
      for (int32_t r = 0; r < n; ++r, ++i) {
        const int64_t k = tiles ? (int64_t(b / perRow) * n + g) * width + int64_t(b % perRow) * n + r : i;
        pixels.Get(k, lut.PlaneR[i], lut.PlaneG[i], lut.PlaneB[i]);
      }
  return true;
}

constexpr const char* kGPUImageSize = "T3DLut.LoadFromGPUImage: Incorrect image size";
constexpr const char* kHaldImageSize = "T3DLut.LoadFromHaldImage: Incorrect image size";

}  // namespace

void T3DLut::SaveToGPUImage(TImage64& image) const { WriteSquare(*this, image, false); }

void T3DLut::SaveToHaldImage(TImage64& image) const { WriteSquare(*this, image, true); }

void T3DLut::SaveToStripImage(TImage64& image) const {
  if (!IsCubicLut(*this)) return;
  const int32_t n = NumLevels;
  WriteImage(*this, image, n * n, n, [&](int32_t r, int32_t g, int32_t b) {
    return int64_t(g) * n * n + int64_t(b) * n + r;
  });
}

void T3DLut::SaveToStripImageFlipped(TImage64& image) const {
  if (!IsCubicLut(*this)) return;
  const int32_t n = NumLevels;
  WriteImage(*this, image, n * n, n, [&](int32_t r, int32_t g, int32_t b) {
    return int64_t(n - 1 - g) * n * n + int64_t(b) * n + r;
  });
}

bool T3DLut::LoadFromGPUImage(const TImage64& image, bool showErrors) {
  return ReadImage(*this, image.Width, image.Height, TWords{image.Data}, true, showErrors, kGPUImageSize);
}

bool T3DLut::LoadFromGPUImage128(const TImage128& image, bool showErrors) {
  return ReadImage(*this, image.Width, image.Height, TFloats{image.Data}, true, showErrors, kGPUImageSize);
}

bool T3DLut::LoadFromHaldImage(const TImage64& image, bool showErrors) {
  return ReadImage(*this, image.Width, image.Height, TWords{image.Data}, false, showErrors, kHaldImageSize);
}

bool T3DLut::LoadFromHaldImage128(const TImage128& image, bool showErrors) {
  return ReadImage(*this, image.Width, image.Height, TFloats{image.Data}, false, showErrors, kHaldImageSize);
}

void T3DLut::GetPhotoshopByteList(std::string& text) const {
  text.clear();
  if (!IsCubicLut(*this)) return;
  const int64_t n = NumLevels;
  text.reserve(size_t(n * n * n) * 6 * 5);
  char buffer[8];
  const auto append = [&](uint32_t v) {
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    text.append(buffer, end);
    text += ", ";
  };
  for (int64_t r = 0; r < n; ++r)
    for (int64_t g = 0; g < n; ++g)
      for (int64_t b = 0; b < n; ++b) {
        const int64_t i = r + n * (g + n * b);
        for (const float v : {PlaneR[i], PlaneG[i], PlaneB[i]}) {
          const uint16_t q = ToWord(v);
          append(q >> 8);
          append(q & 0xFF);
        }
      }
}

}  // namespace chromlet
