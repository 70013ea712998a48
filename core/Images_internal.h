// Small helpers shared by the image-buffer units: overflow-safe pixel counts, the memory figure
// named in allocation failures and the life-cycle steps the TImageHeader records share. Not part
// of the public interface.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/MiscPortable.h"

namespace chromlet::images_internal {

// Width × Height as a pixel count, or -1 when either is negative or the product leaves int32.
inline int32_t PixelCount(int32_t width, int32_t height) {
  if (width < 0 || height < 0) return -1;
  const int64_t n = int64_t(width) * int64_t(height);
  if (n > INT32_MAX) return -1;
  return int32_t(n);
}

// Life cycle of a TImageHeader record (Init, Dispose, ViewRows); Alloc differs per record.
template <class TImage>
void InitImage(TImage& image) {
  image.Width = 0;
  image.Height = 0;
  image.Size = 0;
  image.Data = nullptr;
}

template <class TImage>
void DisposeImage(TImage& image) {
  std::free(image.Data);
  image.Data = nullptr;
  image.Size = 0;
  image.Width = 0;
  image.Height = 0;
}

// Makes view share rows first … first + count − 1 of source; rows outside are cut off.
template <class TImage>
void ViewImageRows(TImage& view, const TImage& source, int32_t firstRow, int32_t rowCount) {
  view.Width = source.Width;
  if (!source.Data || firstRow < 0 || firstRow >= source.Height || rowCount <= 0) {
    view.Data = nullptr;
    view.Height = 0;
    view.Size = 0;
    return;
  }
  rowCount = std::min(rowCount, source.Height - firstRow);
  view.Data = source.Data + ptrdiff_t(firstRow) * source.Width;
  view.Height = rowCount;
  view.Size = rowCount * source.Width;
}

// Moves a freshly built record's buffer and sizes into image, freeing image's old buffer.
template <class TImage>
void TakeBuffer(TImage& image, TImage& built) {
  std::free(image.Data);
  image.Data = built.Data;
  image.Width = built.Width;
  image.Height = built.Height;
  image.Size = built.Size;
}

// A quarter turn into a fresh buffer (the record's own Alloc); unchanged when that fails.
template <bool kClockwise, class TImage>
void RotateImageQuarter(TImage& image) {
  if (!image.Data) return;
  TImage r;
  r.Init();
  if (!r.Alloc(image.Height, image.Width)) return;
  const int32_t oh = image.Height, ow = image.Width;
  for (int32_t y = 0; y < oh; ++y) {
    const auto* src = image.Row(y);
    for (int32_t x = 0; x < ow; ++x) {
      if constexpr (kClockwise)
        r.Data[ptrdiff_t(x) * oh + (oh - 1 - y)] = src[x];
      else
        r.Data[ptrdiff_t(ow - 1 - x) * oh + y] = src[x];
    }
  }
  TakeBuffer(image, r);
}

// Rows reversed top to bottom.
template <class TImage>
void FlipImageVertical(TImage& image) {
  if (!image.Data) return;
  for (int32_t y = 0; y < image.Height / 2; ++y)
    std::swap_ranges(image.Row(y), image.Row(y) + image.Width, image.Row(image.Height - 1 - y));
}

// Each row reversed.
template <class TImage>
void FlipImageHorizontal(TImage& image) {
  if (!image.Data) return;
  for (int32_t y = 0; y < image.Height; ++y)
    std::reverse(image.Row(y), image.Row(y) + image.Width);
}

// Pixels and margins := 0.
template <class TImage>
void ClearImage(TImage& image) {
  if (image.Data) std::memset(image.Data, 0, size_t(image.Size) * sizeof(*image.Data));
  image.MarginLeft = image.MarginRight = image.MarginTop = image.MarginBottom = 0;
}

template <class TImage, class TValue>
void SetImageAlpha(TImage& image, TValue alpha) {
  if (!image.Data) return;
  for (int32_t i = 0; i < image.Size; ++i) image.Data[i].A = alpha;
}

// Inclusive rectangle, cut to the image.
template <class TImage, class TValue>
void SetImageAlphaRect(TImage& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       TValue alpha) {
  if (!image.Data) return;
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, image.Width - 1);
  y2 = std::min(y2, image.Height - 1);
  for (int32_t y = y1; y <= y2; ++y) {
    auto* row = image.Row(y);
    for (int32_t x = x1; x <= x2; ++x) row[x].A = alpha;
  }
}

inline std::string MemoryUsageText() {
  return "Memory usage: " + std::to_string(ProcessMemoryUsage() / 1048576) + " Mb ";
}

// The ordinary pseudo-random source of the noise and dither routines: one per thread, so strip
// workers never share state. Sequence is not part of any contract.
class TFastRandom {
 public:
  explicit TFastRandom(uint64_t seed) : state_(seed | 1) {}
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return uint32_t(state_ >> 32);
  }
  // Uniform integer 0 … range − 1 (range ≥ 1), by multiply-shift.
  uint32_t Below(uint32_t range) { return uint32_t((uint64_t(Next()) * range) >> 32); }

 private:
  uint64_t state_;
};

inline TFastRandom& ThreadRandom() {
  thread_local TFastRandom random(0x9E3779B97F4A7C15ull ^ uint64_t(reinterpret_cast<uintptr_t>(&random)));
  return random;
}

}  // namespace chromlet::images_internal
