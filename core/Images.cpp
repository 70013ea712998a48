/*
 * Carries out the pixel work of a 32-bit image record: allocation, copying, resampling, neighbour
 * filters, line drawing and test patterns, with some free colour helpers at the end. The pixels
 * sit in one malloc'ed block, and Data, Width, Height and Size have to change together. Resampling
 * first brings the target to the wanted size through Realloc and then looks at Data, because an
 * empty size or a failed allocation leaves it null. The drawing and filter methods do nothing
 * without pixels. Parts of the record's work are passed on to shared helpers in images_internal.
 */
#include "core/Images.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/DebugShowMessage.h"
#include "core/ImagesColorModels.h"
#include "core/Images_internal.h"
#include "core/ParallelLoops.h"
#include "core/Images_internal.h"
#include "core/ShowMessageUniversal.h"

namespace chromlet {

using images_internal::PixelCount;

void TImage32::Init() { images_internal::InitImage(*this); }

// Data is read before it is set, so it must be null or a malloc'ed block on entry. A live buffer
// of the same size is kept with its pixels; a new one comes uninitialised. A side of zero or less
// returns false without a message and keeps the given sides, so Alloc(0, 5) leaves Height 5 with
// no Data.
bool TImage32::Alloc(int32_t width, int32_t height) {
  if (Data) {
    ShowMessageProc("TImage32.Alloc on not nil object, w=" + std::to_string(width) +
                    " h=" + std::to_string(height));
    if (width == Width && height == Height) {
      ShowMessageProc("Reusing TImage32!");
      return true;
    }
    // The earlier buffer of another size is released rather than leaked.
    std::free(Data);
    Data = nullptr;
  }
  Width = width;
  Height = height;
  Size = 0;
  Data = nullptr;
  if (width <= 0 || height <= 0) return false;  // a negative side counts as an empty image
  const int32_t n = PixelCount(width, height);
  if (n > 0) {
    Size = n;
    Data = static_cast<TBGRAPixel32*>(std::malloc(size_t(n) * sizeof(TBGRAPixel32)));
  }
  if (!Data) {
    // Reached when malloc fails and also when PixelCount gives no positive count. The size in the
    // text is multiplied in 64 bits, so it does not overflow for huge sides.
    ShowMessageThreadSafe("Exception in TImage32.Alloc, size=" +
                          std::to_string(int64_t(width) * height) + " width=" +
                          std::to_string(width) + " height=" + std::to_string(height) + "\n" +
                          images_internal::MemoryUsageText());
    Width = 0;
    Height = 0;
    Size = 0;
  }
  return Data != nullptr;
}

// Keeps the pixels when the size already fits. Otherwise the old buffer goes first, since Alloc
// reports a live one, and the old pixels are lost. Callers must test Data afterwards.
void TImage32::Realloc(int32_t width, int32_t height) {
  if (Data && width == Width && height == Height) return;
  if (Data) Dispose();
  if (width > 0 && height > 0) Alloc(width, height);
}

void TImage32::Dispose() { images_internal::DisposeImage(*this); }

void TImage32::ViewRows(const TImage32& source, int32_t firstRow, int32_t rowCount) {
  images_internal::ViewImageRows(*this, source, firstRow, rowCount);
}


namespace {

inline uint8_t ToByteClamped(int32_t v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

}  // namespace

void TImage32::Clear() { images_internal::ClearImage(*this); }

void TImage32::FillColor(TColor color) {
  if (!Data) return;
  // TColor holds red in its low byte and blue in the third, unlike the pixel's B, G, R, A order:
  // 0x000000FF fills with R = 255 and alpha 0.
  const TBGRAPixel32 p{uint8_t(color >> 16), uint8_t(color >> 8), uint8_t(color),
                       uint8_t(color >> 24)};
  std::fill(Data, Data + Size, p);
}

void TImage32::SetAlpha(uint8_t alpha) { images_internal::SetImageAlpha(*this, alpha); }

void TImage32::SetAlphaRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t alpha) {
  images_internal::SetImageAlphaRect(*this, x1, y1, x2, y2, alpha);
}

void TImage32::Copy(const TImage32& source, bool allocateFirst) {
  // An empty source leaves the destination as it is, without a message.
  if (!source.Data) return;
  if (&source == this) return;
  if (allocateFirst) Alloc(source.Width, source.Height);
  if (!Data) {
    ShowMessageThreadSafe("TImage32.Copy - Destination is nil");
    return;
  }
  // Width and height both, not only the pixel count: a 20 × 10 buffer must not take a 10 × 20
  // image with its rows scrambled.
  if (Size != source.Size || Width != source.Width || Height != source.Height) {
    ShowMessageThreadSafe("TImage32.Copy - Size mismatch");
    return;
  }
  std::memcpy(Data, source.Data, size_t(Size) * sizeof(TBGRAPixel32));
}

// Compares alpha along with the colours. An image without pixels equals nothing, not even itself.
bool TImage32::IsEqual(const TImage32& other) const {
  if (Size != other.Size || !other.Data || !Data) return false;
  return std::memcmp(Data, other.Data, size_t(Size) * sizeof(TBGRAPixel32)) == 0;
}

uint32_t TImage32::GetPixelClamped(int32_t x, int32_t y) const {
  if (!Data || Width <= 0 || Height <= 0) return 0;
  // Points outside take the nearest border pixel, so x = -5 reads column 0.
  x = std::clamp(x, 0, Width - 1);
  y = std::clamp(y, 0, Height - 1);
  return PixelToPacked(Pixel(x, y));
}

void TImage32::Show() { ShowErrorAccumulated("Function TImage32.Show is temporary disabled"); }

// Averages only when both sides shrink; 100 x 100 to 50 x 200 takes the nearest pixel. The choice
// shows in alpha too: the box version sets it to 255, the nearest version does not write it.
void TImage32::ResizeFrom(const TImage32& source, int32_t width, int32_t height) {
  if (width < source.Width && height < source.Height)
    ResampleBoxFrom(source, width, height);
  else
    ResampleNearestFrom(source, width, height);
}

namespace {

// Resampling onto itself: works from a copy of the record's pixels.
void ResampleFromOwnCopy(TImage32& image,
                         void (TImage32::*resample)(const TImage32&, int32_t, int32_t),
                         int32_t width, int32_t height) {
  // The copy is needed because Realloc inside the resampler drops the image's own pixels before
  // they are read. Called with the copy, the resampler sees another object as its source and does
  // not come back here. If the copy cannot be allocated, the image stays unchanged.
  TImage32 copy;
  copy.Init();
  if (!copy.Alloc(image.Width, image.Height)) return;
  copy.Copy(image, false);
  (image.*resample)(copy, width, height);
  copy.Dispose();
}

}  // namespace

void TImage32::ResampleNearestFrom(const TImage32& source, int32_t width, int32_t height) {
  if (&source == this) {
    ResampleFromOwnCopy(*this, &TImage32::ResampleNearestFrom, width, height);
    return;
  }
  Realloc(width, height);
  if (!Data || !source.Data) return;
  const int64_t sw = source.Width, sh = source.Height;
  for (int32_t y = 0; y < Height; ++y) {
    const TBGRAPixel32* src = source.Row(int32_t(y * sh / Height));
    TBGRAPixel32* dst = Row(y);
    for (int32_t x = 0; x < Width; ++x) {
      // Rounds down in 64 bits: from 10 columns to 4, the source columns are 0, 2, 5 and 7.
      const TBGRAPixel32& s = src[x * sw / Width];
      dst[x].B = s.B;
      dst[x].G = s.G;
      dst[x].R = s.R;
    }
  }
}

void TImage32::ResampleBoxFrom(const TImage32& source, int32_t width, int32_t height) {
  if (&source == this) {
    ResampleFromOwnCopy(*this, &TImage32::ResampleBoxFrom, width, height);
    return;
  }
  Realloc(width, height);
  if (!Data || !source.Data) return;
  // The box ends one before the next box's start; the source's last column and row never
  // contribute (the scale divides by width − 1).
  const int64_t sw1 = source.Width - 1, sh1 = source.Height - 1;
  for (int32_t y = 0; y < Height; ++y) {
    const int32_t y0 = int32_t(y * sh1 / Height), y1 = int32_t((y + 1) * sh1 / Height) - 1;
    TBGRAPixel32* dst = Row(y);
    for (int32_t x = 0; x < Width; ++x) {
      // For 9 source columns and 4 target columns sw1 is 8, so the boxes are 0-1, 2-3, 4-5 and
      // 6-7.
      const int32_t x0 = int32_t(x * sw1 / Width), x1 = int32_t((x + 1) * sw1 / Width) - 1;
      uint64_t sb = 0, sg = 0, sr = 0, n = 0;
      for (int32_t yy = y0; yy <= y1; ++yy) {
        const TBGRAPixel32* src = source.Row(yy);
        for (int32_t xx = x0; xx <= x1; ++xx) {
          sb += src[xx].B;
          sg += src[xx].G;
          sr += src[xx].R;
        }
        n += uint64_t(std::max(0, x1 - x0 + 1));
      }
      // A direct call that enlarges can meet an empty box, which becomes opaque black instead of a
      // division by zero. Calls through ResizeFrom have at least one pixel in each box, since both
      // sides are smaller than the source's.
      if (n == 0) n = 1;
      dst[x] = {uint8_t(sb / n), uint8_t(sg / n), uint8_t(sr / n), 255};
    }
  }
}

// Copies pixels, alpha included, without blending. Right and bottom are exclusive, and the source
// must not be empty.
void TImage32::DrawStretched(const TImage32& source, int32_t left, int32_t top, int32_t right,
                             int32_t bottom) {
  if (!source.Data || !Data) return;
  // Taken in 64 bits, as the difference of two int32_t coordinates may not fit in 32.
  const int64_t rw = int64_t(right) - left, rh = int64_t(bottom) - top;
  if (rw <= 0 || rh <= 0) return;
  const int32_t y0 = std::max(top, 0), y1 = std::min(bottom, Height);
  const int32_t x0 = std::max(left, 0), x1 = std::min(right, Width);
  for (int32_t y = y0; y < y1; ++y) {
    const TBGRAPixel32* src = source.Row(int32_t(source.Height * (y - int64_t(top)) / rh));
    TBGRAPixel32* dst = Row(y);
    // The position counts from the unclipped left edge, so a partly hidden picture keeps its
    // scale: with 10 source columns drawn from -5 to 15, target column 0 shows source column 10 *
    // 5 / 20 = 2.
    for (int32_t x = x0; x < x1; ++x) dst[x] = src[source.Width * (x - int64_t(left)) / rw];
  }
}

void TImage32::RotateClockwise() { images_internal::RotateImageQuarter<true>(*this); }

void TImage32::RotateCounterClockwise() { images_internal::RotateImageQuarter<false>(*this); }

void TImage32::FlipVertical() { images_internal::FlipImageVertical(*this); }

void TImage32::FlipHorizontal() { images_internal::FlipImageHorizontal(*this); }

// Averages blocks of 2 x 2 pixels, rounding down: 10, 11, 11 and 11 give 43 >> 2 = 10. An odd last
// column or row is dropped, so 5 x 5 becomes 2 x 2. A side of 1 leaves an image without pixels; a
// failed allocation leaves the old image untouched.
void TImage32::HalfSize() {
  if (!Data) return;
  TImage32 h;
  h.Init();
  const int32_t nw = Width / 2, nh = Height / 2;
  if (nw > 0 && nh > 0 && !h.Alloc(nw, nh)) return;
  // Each row of the half from its own two rows: on the loop threads, the same bytes. The loop
  // runs over the half's pixels in whole rows.
  const auto rows = [&](int32_t first, int32_t last) {
    for (int32_t y = first; y < last; ++y) {
      const TBGRAPixel32* a = Row(2 * y);
      const TBGRAPixel32* b = Row(2 * y + 1);
      TBGRAPixel32* dst = h.Row(y);
      for (int32_t x = 0; x < nw; ++x) {
        const TBGRAPixel32 p = a[2 * x], q = a[2 * x + 1], r = b[2 * x], s = b[2 * x + 1];
        dst[x] = {uint8_t((p.B + q.B + r.B + s.B) >> 2), uint8_t((p.G + q.G + r.G + s.G) >> 2),
                  uint8_t((p.R + q.R + r.R + s.R) >> 2), uint8_t((p.A + q.A + r.A + s.A) >> 2)};
      }
    }
  };
  if (nw > 0 && nh > 0)
    ParallelFor(int64_t(nw) * nh, int64_t(nw) * 16,
                [&](int64_t begin, int64_t end) { rows(int32_t(begin / nw), int32_t((end + nw - 1) / nw)); });
  // The old buffer can go only now, after the loop has read it. The record takes over h's buffer,
  // so h must not be disposed of.
  std::free(Data);
  Data = h.Data;
  Width = nw;
  Height = nh;
  Size = h.Data ? h.Size : 0;
}

namespace {

template <bool kMax>
uint8_t PickByte(uint8_t a, uint8_t b) {
  return kMax ? std::max(a, b) : std::min(a, b);
}

// One row: the bytes with both side neighbours sixteen at a time, the first and the last pixel
// apart.
template <bool kMax>
void FilterCrossRow(uint8_t* __restrict dst, const uint8_t* __restrict cur, const uint8_t* __restrict up,
                    const uint8_t* __restrict down, size_t n) {
  // Bytes four apart are the same channel of neighbouring pixels. The tests drop the left
  // neighbour of the first pixel and the right neighbour of the last.
  auto edge = [&](size_t i) {
    uint8_t v = PickByte<kMax>(PickByte<kMax>(cur[i], up[i]), down[i]);
    if (i >= 4) v = PickByte<kMax>(v, cur[i - 4]);
    if (i + 4 < n) v = PickByte<kMax>(v, cur[i + 4]);
    return v;
  };
  // For a row of one or two pixels hi equals lo, so the edge code does it all; three pixels, n =
  // 12, leave bytes 4 to 7 for the middle.
  const size_t lo = std::min<size_t>(4, n), hi = n >= 8 ? n - 4 : lo;
  for (size_t k = 0; k < lo; ++k) dst[k] = edge(k);
  size_t i = lo;
#if defined(__SSE2__)
  auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  auto pick = [](__m128i a, __m128i b) { return kMax ? _mm_max_epu8(a, b) : _mm_min_epu8(a, b); };
  // As hi is n - 4 here, the load at i + 4 ends at i + 20 <= n, inside the row. Bytes left over go
  // to the scalar loop.
  for (; i + 16 <= hi; i += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                     pick(pick(pick(pick(load(cur + i), load(cur + i - 4)), load(cur + i + 4)), load(up + i)),
                          load(down + i)));
#endif
  for (; i < hi; ++i)
    dst[i] = PickByte<kMax>(PickByte<kMax>(PickByte<kMax>(PickByte<kMax>(cur[i], cur[i - 4]), cur[i + 4]), up[i]),
                            down[i]);
  for (size_t k = hi; k < n; ++k) dst[k] = edge(k);
}

// Four-neighbour min or max per byte, from three unfiltered rows kept aside.
template <bool kMax>
void FilterCross(TImage32& img) {
  if (!img.Data || img.Width <= 0 || img.Height <= 0) return;
  const int32_t w = img.Width, h = img.Height;
  std::vector<uint8_t> buf(size_t(w) * 4 * 3);
  uint8_t* above = buf.data();
  uint8_t* cur = above + size_t(w) * 4;
  uint8_t* below = cur + size_t(w) * 4;
  std::memcpy(cur, img.Row(0), size_t(w) * 4);
  for (int32_t y = 0; y < h; ++y) {
    // Row y + 1 is still unfiltered in the image at this point, since only rows above y have been
    // written. Saving it now keeps filtered values from feeding the next row.
    if (y + 1 < h) std::memcpy(below, img.Row(y + 1), size_t(w) * 4);
    // The first and the last row are their own neighbour above or below: no change from it.
    FilterCrossRow<kMax>(reinterpret_cast<uint8_t*>(img.Row(y)), cur, y > 0 ? above : cur, y + 1 < h ? below : cur,
                         size_t(w) * 4);
    // After both swaps below points at the oldest row, which the next pass may overwrite.
    std::swap(above, cur);  // rotate: current becomes above, below becomes current
    std::swap(cur, below);
  }
}

}  // namespace

void TImage32::FilterMax() { FilterCross<true>(*this); }

void TImage32::FilterMin() {
  // The row buffer may fail to allocate. That happens before the first pixel is written, so the
  // image is then unchanged.
  try {
    FilterCross<false>(*this);
  } catch (...) {
    ShowErrorAccumulated("Exception in TImage32.FilterMin");
  }
}

void TImage32::AdjustContrast(int32_t factor, int32_t pivot) {
  if (!Data) return;
  uint8_t table[256];
  // A factor of 256 changes nothing. With pivot 128 and factor 512, 100 becomes 128 - 56 = 72, and
  // 200 becomes 272, clamped to 255. The table is applied to all four bytes, alpha included.
  for (int32_t v = 0; v < 256; ++v)
    table[v] = ToByteClamped(int32_t(pivot + (int64_t(v - pivot) * factor) / 256));
  uint8_t* p = reinterpret_cast<uint8_t*>(Data);
  const size_t n = size_t(Size) * 4;
  for (size_t i = 0; i < n; ++i) p[i] = table[p[i]];
}

void TImage32::AddNoise(int32_t amount) {
  // A negative amount must stop here: -1 would make the range below 0.
  if (!Data || amount < 0) return;
  auto& random = images_internal::ThreadRandom();
  const uint32_t range = uint32_t(amount) + 1;
  for (int32_t i = 0; i < Size; ++i) {
    TBGRAPixel32& p = Data[i];
    // Noise is only added, never subtracted, with a separate draw for each colour byte. The sum is
    // capped at 255 rather than wrapping, and alpha stays.
    p.R = uint8_t(std::min<uint32_t>(p.R + random.Below(range), 255));
    p.G = uint8_t(std::min<uint32_t>(p.G + random.Below(range), 255));
    p.B = uint8_t(std::min<uint32_t>(p.B + random.Below(range), 255));
  }
}

uint32_t TImage32::AverageColorAround(int32_t x, int32_t y, int32_t radius) const {
  if (!Data) return 0;
  radius = std::max(radius, 0);
  // The square is cut at the borders: radius 1 covers nine pixels inside the image and four at a
  // corner. A centre far outside leaves an empty range and gives 0.
  const int32_t x0 = std::max(x - radius, 0), x1 = std::min(x + radius, Width - 1);
  const int32_t y0 = std::max(y - radius, 0), y1 = std::min(y + radius, Height - 1);
  uint64_t sb = 0, sg = 0, sr = 0, sa = 0, n = 0;
  for (int32_t yy = y0; yy <= y1; ++yy) {
    const TBGRAPixel32* row = Row(yy);
    for (int32_t xx = x0; xx <= x1; ++xx) {
      // Pixels at most about half opaque count neither in the sums nor in n.
      if (row[xx].A <= 128) continue;
      sb += row[xx].B;
      sg += row[xx].G;
      sr += row[xx].R;
      sa += row[xx].A;
      ++n;
    }
  }
  if (n == 0) return 0;
  return PixelToPacked({uint8_t(sb / n), uint8_t(sg / n), uint8_t(sr / n), uint8_t(sa / n)});
}

namespace {

// The points of a clamped line: for g = 0 … n (step `stride`), x1 + g·dx div n, y1 + g·dy div n.
template <class Plot>
void LinePoints(const TImage32& img, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                int32_t stride, Plot plot) {
  if (!img.Data || img.Width <= 0 || img.Height <= 0) return;
  // Each end is clamped by itself, so a line that leaves the image gets another slope instead of
  // being cut at the border.
  x1 = std::clamp(x1, 0, img.Width - 1);
  x2 = std::clamp(x2, 0, img.Width - 1);
  y1 = std::clamp(y1, 0, img.Height - 1);
  y2 = std::clamp(y2, 0, img.Height - 1);
  const int32_t dx = x2 - x1, dy = y2 - y1;
  // One step per pixel of the longer side: from (0, 0) to (4, 2) n is 4, and y runs 0, 0, 1, 1, 2.
  // The floor of 1 avoids dividing by zero when both ends coincide.
  const int32_t n = std::max({std::abs(dx), std::abs(dy), 1});
  const int32_t last = stride == 1 ? n : 2 * (n / 2);
  for (int32_t g = 0; g <= last; g += stride)
    plot(img.Data[ptrdiff_t(y1 + int64_t(g) * dy / n) * img.Width + (x1 + int64_t(g) * dx / n)]);
}

}  // namespace

void TImage32::DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color) {
  const TBGRAPixel32 c = PackedToPixel(color);
  LinePoints(*this, x1, y1, x2, y2, 1, [c](TBGRAPixel32& p) { p = c; });
}

void TImage32::DrawLineBlend(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color) {
  // ¾ pixel + ¼ colour per byte, each quarter truncated; the alpha byte becomes 0.
  const uint32_t quarter = (color >> 2) & 0x3F3F3F;
  // The mask removes the bits that the shift brings in from the next byte. A byte of 200 with a
  // colour byte of 100 gives 50 * 3 + 25 = 175; the largest result, 63 * 4 = 252, cannot carry
  // into its neighbour.
  LinePoints(*this, x1, y1, x2, y2, 1, [quarter](TBGRAPixel32& p) {
    p = PackedToPixel(((PixelToPacked(p) >> 2) & 0x3F3F3F) * 3 + quarter);
  });
}

void TImage32::DrawLineDotted(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color) {
  const TBGRAPixel32 c = PackedToPixel(color);
  // Stride 2 sets every second point, beginning at the first end; the pixels between keep their
  // colour.
  LinePoints(*this, x1, y1, x2, y2, 2, [c](TBGRAPixel32& p) { p = c; });
}

void TImage32::DrawRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color) {
  if (!Data || Width <= 0 || Height <= 0) return;
  const TBGRAPixel32 c = PackedToPixel(color);
  const int32_t xa = std::max(0, x1), xb = std::min(Width - 1, x2);
  for (int32_t y : {y1, y2}) {
    // A side outside the image is left out, not moved to the border.
    if (y < 0 || y >= Height) continue;
    for (int32_t x = xa; x <= xb; ++x) Pixel(x, y) = c;
  }
  const int32_t ya = std::max(0, y1) + 1, yb = std::min(Height - 1, y2) - 1;
  for (int32_t x : {x1, x2}) {
    if (x < 0 || x >= Width) continue;
    for (int32_t y = ya; y <= yb; ++y) Pixel(x, y) = c;
  }
}

void TImage32::DrawCrossMarker(int32_t x, int32_t y) {
  if (!Data) return;
  // Moves the centre inwards so that the arms of three pixels fit: for a height of 10, y ends
  // between 3 and 6. Below 7 pixels the lower bound wins, and put drops what falls outside.
  y = std::max(std::min(y, Height - 4), 3);
  x = std::max(std::min(x, Width - 4), 3);
  auto put = [this](int32_t px, int32_t py) {
    if (px >= 0 && px < Width && py >= 0 && py < Height) Pixel(px, py) = {0, 0, 0, 0};
  };
  put(x, y);
  for (int32_t k = 1; k <= 3; ++k) {
    put(x - k, y);
    put(x + k, y);
    put(x, y - k);
    put(x, y + k);
  }
}

void TImage32::DrawHorizontalGradient(uint8_t alpha) {
  if (!Data || Width <= 0) return;
  for (int32_t y = 0; y < Height; ++y) {
    TBGRAPixel32* row = Row(y);
    for (int32_t x = 0; x < Width; ++x) {
      // Divides by Width, so white is never quite reached: four columns give 0, 63, 127 and 191.
      const uint8_t g = uint8_t(int64_t(x) * 255 / Width);
      row[x] = {g, g, g, alpha};
    }
  }
}

void TImage32::DrawVerticalGradient(int32_t levelA, int32_t levelB, int32_t alpha) {
  if (!Data || Height <= 0) return;
  // One row takes level A rather than dividing by Height − 1 = 0.
  const int32_t span = std::max(Height - 1, 1);
  for (int32_t y = 0; y < Height; ++y) {
    // Both levels are reached: from 0 to 100 over five rows gives 0, 25, 50, 75 and 100. The
    // result is cut to a byte, so the levels should lie within 0 to 255.
    const uint8_t g = uint8_t(levelA + int64_t(levelB - levelA) * y / span);
    std::fill(Row(y), Row(y) + Width, TBGRAPixel32{g, g, g, uint8_t(alpha)});
  }
}

void TImage32::DrawHueValueGradient() {
  if (!Data || Width <= 0 || Height <= 0) return;
  // One column has hue 0 and one row full value, rather than dividing by zero.
  const int32_t wspan = std::max(Width - 1, 1), hspan = std::max(Height - 1, 1);
  for (int32_t y = 0; y < Height; ++y) {
    // One factor serves as saturation and value, so the top row has full colours and the bottom
    // row is black.
    const float sv = 1 - float(y) / float(hspan);
    TBGRAPixel32* row = Row(y);
    for (int32_t x = 0; x < Width; ++x)
      row[x] = PackedToPixel(HSVToColor(float(int64_t(x) * 360 / wspan), sv, sv) | 0xFF000000u);
  }
}

void TImage32::DrawHSVWheel() {
  if (!Data) return;
  const int32_t cx = Width / 2, cy = Height / 2;
  const double unit = std::max(std::min(Width, Height) / 2, 1);  // a 1-pixel image has no 0 radius
  for (int32_t y = 0; y < Height; ++y) {
    TBGRAPixel32* row = Row(y);
    for (int32_t x = 0; x < Width; ++x) {
      // Hue 0 points straight down from the centre, 90 left, 180 up and 270 right; atan2 gives the
      // right half as negative angles, which the next line lifts by 360.
      double hue = std::nearbyint(std::atan2(double(cx - x), double(y - cy)) * 180 / std::numbers::pi);
      if (hue < 0) hue += 360;
      const double dx = x - cx, dy = y - cy;
      const double r = std::sqrt(dx * dx + dy * dy) / unit / 1.03;
      // Saturation rises up to r = 0.5, and from there value falls to 0 at r = 1. The centre is
      // white, the ring halfway out has the full colours, and the corners are black; r = 0.75
      // gives saturation 1 and value 0.5.
      const float s = float(std::min(2 * r, 1.0));
      const float v = float(std::clamp(2 * (1 - r), 0.0, 1.0));
      row[x] = PackedToPixel(HSVToColor(float(hue), s, v) | 0xFF000000u);
    }
  }
}

void TImage32::DrawHSLWheel(int32_t lightness) {
  if (!Data) return;
  const int32_t cx = Width / 2, cy = Height / 2;
  const double unit = std::max(std::min(Width, Height) / 2, 1);
  // Brings 0 to 255 down to a scale of 240: 128 becomes 120 and 255 becomes 239.
  const int32_t l = (lightness * 240) >> 8;
  for (int32_t y = 0; y < Height; ++y) {
    TBGRAPixel32* row = Row(y);
    for (int32_t x = 0; x < Width; ++x) {
      // The full circle is 256 steps here, so the right side comes out as -64 and becomes 192.
      int32_t hue = int32_t(std::nearbyint(std::atan2(double(cx - x), double(y - cy)) * 128 / std::numbers::pi));
      if (hue < 0) hue += 256;
      const double dx = x - cx, dy = y - cy;
      const double q = (dx * dx + dy * dy) / (unit * unit);
      // Averages the distance and its square, so saturation grows slowly near the centre: half the
      // radius gives 255 * 0.75 / 2, rounded to 96, and the full radius 255. The corners are
      // capped.
      const int32_t sat = int32_t(std::min(std::nearbyint(255 * (q + std::sqrt(q)) / 2), 255.0));
      row[x] = PackedToPixel(HSLByteToColor(hue, sat, l) | 0xFF000000u);
    }
  }
}

void RotatePointInt(int32_t& x, int32_t& y, float angle) {
  const double c = std::cos(double(angle)), s = std::sin(double(angle));
  // Turns about the origin by an angle in radians: a quarter turn takes (10, 0) to (0, -10). Both
  // results are computed before x is overwritten, as each needs the old pair.
  const double nx = x * c + y * s, ny = -x * s + y * c;
  x = int32_t(std::nearbyint(nx));
  y = int32_t(std::nearbyint(ny));
}

void Image32SaturationEqual(const TImage32& source, TImage32& destination, int32_t k) {
  if (source.Width != destination.Width || source.Height != destination.Height ||
      source.Size != destination.Size) {
    ShowMessageThreadSafe("Image32SaturationEqual sizes differ");
    return;
  }
  if (!source.Data || !destination.Data) return;
  for (int32_t i = 0; i < source.Size; ++i) {
    // Working from a copy of the pixel lets source and destination be the same image. Alpha in the
    // destination is not written.
    const TBGRAPixel32 s = source.Data[i];
    // Mixes the mean with the colour for k from 0, grey, to 255, unchanged. Bytes 30, 60 and 90
    // with k = 102 give grey 36 and results 48, 60 and 72.
    const int32_t grey = ((s.B + s.G + s.R) * (255 - k)) / 765;
    TBGRAPixel32& d = destination.Data[i];
    d.B = uint8_t(grey + (s.B * k) / 255);
    d.G = uint8_t(grey + (s.G * k) / 255);
    d.R = uint8_t(grey + (s.R * k) / 255);
  }
}

// Swaps the first and third bytes and clears the top one: 0xFF112233 becomes 0x00332211. The same
// swap serves both directions.
uint32_t BGRAToColor(uint32_t color) {
  return ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
}

uint32_t ColorToBGRA(uint32_t color) {
  return ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
}

uint32_t MaximizeColorSaturation(uint32_t color) {
  const int32_t c[3] = {int32_t(color & 0xFF), int32_t((color >> 8) & 0xFF),
                        int32_t((color >> 16) & 0xFF)};
  const int32_t m = (c[0] + c[1] + c[2]) / 3;
  const int32_t hi = std::max({c[0], c[1], c[2]}), lo = std::min({c[0], c[1], c[2]});
  // Greys have nothing to stretch, and the mean rounds down, so 10, 10, 11 has lo == m and would
  // divide by zero below.
  if (hi == lo || m == 0 || lo == m || hi == m) return color;
  // k1 is the largest stretch, with 255 as factor 1, that keeps the lowest byte at 0 or above; k2
  // does the same for the highest and 255. For 100, 120, 140 they are 1530 and 1721, and the
  // smaller gives 0, 120, 240.
  const int32_t k1 = (m * 255) / (m - lo);
  const int32_t k2 = std::max(((255 - m) * 255) / (hi - m), 0);
  const int32_t k = std::min(k1, k2);
  uint32_t out = 0;
  for (int i = 0; i < 3; ++i) out |= uint32_t(uint8_t(m + ((c[i] - m) * k) / 255)) << (8 * i);
  return out;
}

uint32_t ComplementColor(uint32_t color) {
  const int32_t b0 = color & 0xFF, b1 = (color >> 8) & 0xFF, b2 = (color >> 16) & 0xFF;
  const int32_t m = (b0 + b1 + b2) / 3;
  // Mirrors each byte about the mean and keeps the top byte: 200, 100, 60 with mean 120 become 40,
  // 140, 180.
  return (color & 0xFF000000u) | ToByteClamped(2 * m - b0) | (uint32_t(ToByteClamped(2 * m - b1)) << 8) |
         (uint32_t(ToByteClamped(2 * m - b2)) << 16);
}

void ClipRGBSpreadExcess(float& r, float& g, float& b) {
  float excess = 0;
  for (float* c : {&r, &g, &b}) {
    if (*c > 1) {
      excess += *c - 1;
      *c = 1;
    }
  }
  // Half the excess goes to every channel, and those already at 1 are cut back again: 1.4, 0.5,
  // 0.2 become 1, 0.7, 0.4.
  for (float* c : {&r, &g, &b}) {
    *c += excess / 2;
    // Written as a negated test so that NaN also becomes 0.
    if (!(*c >= 0)) *c = 0;
    if (*c > 1) *c = 1;
  }
}

void FitRGBIntoGamut(float& r, float& g, float& b) {
  const float lo = std::min({r, g, b}), hi = std::max({r, g, b});
  const float m = (r + g + b) / 3;
  if (lo < 0 && m - lo != 0) {
    // Shrinks the distances from the mean until the lowest channel is 0, leaving the mean as it
    // was: -0.2, 0.5, 0.6 with mean 0.3 become 0, 0.42, 0.48.
    for (float* c : {&r, &g, &b}) *c = m + m * (*c - m) / (m - lo);
  }
  if (hi > 1 && m != hi) {
    for (float* c : {&r, &g, &b}) *c = m + (*c - m) * (1 - m) / (hi - m);
  }
}

}  // namespace chromlet
