// Separable Gaussian blur of TImage64: a vertical then a horizontal pass with one kernel.
// Each line of N pixels is read from a buffer and written back as, per word,
//   out[k] = Σ_l kernel[l] · line[clamp(k + l − half, 0, N − 1)],  half = L div 2,
// summed in single precision and rounded into the word. Where no index needs clamping the
// equal symmetric form kernel[half]·line[k] + Σ_{e<half} kernel[e]·(line[k−half+e] + line[k+half−e])
// halves the multiplications; it presumes a symmetric kernel.
#include "core/Images64_Draw.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/Sample32.h"
#include "core/ShowMessageUniversal.h"

namespace chromlet {

namespace {

// Columns per block of the vertical pass: the block's rows are read from the image one
// cache-friendly run at a time.
constexpr int32_t kColumnBlock = 16;

uint16_t ToWord(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 65535.0f) return 65535;
  return static_cast<uint16_t>(std::nearbyint(v));
}

// The four words of a pixel as one vector of singles, so that each tap is one multiply-add
// of all four (the sums stay single precision, lane by lane).
typedef float TPixelF __attribute__((vector_size(16)));

TPixelF ToFloats(const TRGBAPixel64& p) {
  return TPixelF{float(p.R), float(p.G), float(p.B), float(p.A)};
}

TRGBAPixel64 ToWords(TPixelF v) { return {ToWord(v[0]), ToWord(v[1]), ToWord(v[2]), ToWord(v[3])}; }

// One line: n pixels at line[i·inStride] into out[k·outStride].
void ConvolveLine(const TPixelF* line, std::ptrdiff_t inStride, int32_t n, TRGBAPixel64* out,
                  std::ptrdiff_t outStride, const float* kernel, int32_t taps) {
  const int32_t half = taps / 2;
  const int32_t edge = std::min(half + 1, n);
  auto at = [&](int32_t i) -> const TPixelF& { return line[i * inStride]; };
  auto clamped = [&](int32_t k) {
    TPixelF s = {0, 0, 0, 0};
    for (int32_t l = 0; l < taps; ++l) s += kernel[l] * at(std::clamp(k + l - half, 0, n - 1));
    out[k * outStride] = ToWords(s);
  };
  for (int32_t k = 0; k < edge; ++k) clamped(k);
  for (int32_t k = edge; k < n - edge; ++k) {
    TPixelF s = kernel[half] * at(k);
    for (int32_t e = 0; e < half; ++e) s += kernel[e] * (at(k - half + e) + at(k + half - e));
    out[k * outStride] = ToWords(s);
  }
  for (int32_t k = std::max(edge, n - edge); k < n; ++k) clamped(k);
}

bool Usable(const TImage64& image, const TSample32& kernel) {
  return image.Data && image.Width > 0 && image.Height > 0 && kernel.Data && kernel.Length > 0;
}

}  // namespace

void ConvoluteVerticalNormalized(TImage64& image, const TSample32& kernel) {
  if (!Usable(image, kernel)) return;
  if (kernel.Length % 2 == 0)
    ShowMessageProc("Warning! TImage64.ConvoluteVerticalNormalized is optimized for odd kernel length only!");
  try {
    const int32_t w = image.Width, h = image.Height;
    std::vector<TPixelF> block(std::size_t(h) * kColumnBlock);
    for (int32_t x0 = 0; x0 < w; x0 += kColumnBlock) {
      const int32_t cols = std::min(kColumnBlock, w - x0);
      for (int32_t y = 0; y < h; ++y) {
        const TRGBAPixel64* row = image.Row(y) + x0;
        for (int32_t c = 0; c < cols; ++c) block[std::size_t(y) * kColumnBlock + c] = ToFloats(row[c]);
      }
      for (int32_t c = 0; c < cols; ++c)
        ConvolveLine(block.data() + c, kColumnBlock, h, image.Data + x0 + c, w, kernel.Data,
                     kernel.Length);
    }
  } catch (...) {
    ShowMessageProc("Exception in TImage64.ConvoluteVerticalNormalized");
  }
}

void ConvoluteHorizontalNormalized(TImage64& image, const TSample32& kernel) {
  if (!Usable(image, kernel)) return;
  try {
    std::vector<TPixelF> line(std::size_t(image.Width));
    for (int32_t y = 0; y < image.Height; ++y) {
      const TRGBAPixel64* row = image.Row(y);
      for (int32_t x = 0; x < image.Width; ++x) line[std::size_t(x)] = ToFloats(row[x]);
      ConvolveLine(line.data(), 1, image.Width, image.Row(y), 1, kernel.Data, kernel.Length);
    }
  } catch (...) {
    // Reports nothing, as the program always has.
  }
}

void GaussianBlur(TImage64& image, float sigma) {
  if (image.Size == 0 || !image.Data) return;
  try {
    TSample32 kernel;
    Init1DGaussianBlurKernel(kernel, sigma);
    ConvoluteVerticalNormalized(image, kernel);
    ConvoluteHorizontalNormalized(image, kernel);
  } catch (...) {
    ShowMessageProc("Exception in TImage64.GaussianBlur");
  }
}

}  // namespace chromlet
