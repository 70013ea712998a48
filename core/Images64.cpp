/*
 * Manages the buffer of an image with four 16-bit words per pixel, edits its alpha, and converts
 * it from and to 8-bit images and from raw blocks of bytes, words or floats. Data, Width, Height
 * and Size are the shared state, with Size counting pixels rather than bytes. Routines that fill
 * the image from outside get their buffer through Realloc or Alloc and then test Data again,
 * because a failed allocation shows there as null. Raw blocks are measured against their stated
 * size before the image is touched. Bytes widen by 257 and words narrow by a shift of 8, so a byte
 * survives the round trip: 200 becomes 51400 and returns as 200.
 */
#include "core/Images64.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/DebugShowMessage.h"
#include "core/Images_internal.h"
#include "core/ParallelLoops.h"
#include "core/ShowMessageUniversal.h"

namespace chromlet {

using images_internal::PixelCount;

void TImage64::Init() { images_internal::InitImage(*this); }

// The buffer comes from malloc, so its pixels are undefined until the caller writes them. A zero
// or negative side allocates nothing and ends in the error messages with false.
bool TImage64::Alloc(int32_t width, int32_t height) {
  if (Data) {
    ShowMessageProc("TImage64.Alloc on not nil object, w=" + std::to_string(width) +
                    " h=" + std::to_string(height));
    // A buffer that already matches is kept, old pixels included.
    if (width == Width && height == Height && Size == width * height) return true;
    std::free(Data);  // released rather than leaked
    Data = nullptr;
  }
  Width = width;
  Height = height;
  // The 64-bit product lets the failure message show the true pixel count even when it does not
  // fit n.
  const int64_t wanted = int64_t(width) * int64_t(height);
  const int32_t n = PixelCount(width, height);
  // A negative side counts as an empty image; a count beyond int32 as a failed allocation.
  Size = (width < 0 || height < 0) ? 0 : (n < 0 ? 0 : n);
  if (width > 0 && height > 0) {
    if (n > 0) Data = static_cast<TRGBAPixel64*>(std::malloc(size_t(n) * sizeof(TRGBAPixel64)));
    if (!Data) {
      ShowMessageThreadSafe("Exception in TImage64.Alloc, pixels=" + std::to_string(wanted) +
                            " size=" + std::to_string(wanted * 8 / 1024) + "kb width=" +
                            std::to_string(width) + " height=" + std::to_string(height) + "\n" +
                            images_internal::MemoryUsageText());
      // The sizes go back to zero so that loops over rows or Size do nothing while Data is null.
      Width = 0;
      Height = 0;
      Size = 0;
      return false;
    }
    return true;
  }
  ShowMessageThreadSafe("TImage64.Alloc error: size=" + std::to_string(Size));
  ShowMessageThreadSafe("Error in TImage64.Alloc: not enough memory. Size=" + std::to_string(Size));
  return false;
}

// With matching dimensions the old pixels stay, so callers must overwrite them all. Otherwise
// Dispose comes first, because Alloc reports an object that still holds a buffer. The result of
// Alloc is dropped, so success shows only in Data.
void TImage64::Realloc(int32_t width, int32_t height) {
  if (Data && width == Width && height == Height) return;
  if (Data) Dispose();
  Alloc(width, height);
}

void TImage64::Dispose() { images_internal::DisposeImage(*this); }

void TImage64::ViewRows(const TImage64& source, int32_t firstRow, int32_t rowCount) {
  images_internal::ViewImageRows(*this, source, firstRow, rowCount);
}


namespace {

inline uint16_t ClampWord(int64_t v) { return uint16_t(v < 0 ? 0 : (v > 65535 ? 65535 : v)); }

// rounded(v × 65535) for a float channel: NaN and negatives 0, values above 1 limited to 65535
// (the host may send up to 10.0, which no word holds).
inline uint16_t FloatToWord(float v) {
  if (!(v > 0)) return 0;
  // Limiting comes before the cast, since converting a float beyond the range of uint16_t is
  // undefined.
  if (v >= 1) return 65535;
  return uint16_t(std::nearbyint(v * 65535.0f));
}

}  // namespace

void TImage64::Clear() { images_internal::ClearImage(*this); }

void TImage64::Fill(TRGBAPixel64 pixel) {
  if (Data) std::fill(Data, Data + Size, pixel);
}

void TImage64::Copy(const TImage64& source) {
  // Copying an image onto itself ends here, before Dispose could free the pixels about to be read.
  if (Data == source.Data) return;
  if (!source.Data || source.Size <= 0) {
    Dispose();
  } else {
    // Disposing on a size mismatch leaves Data null, which triggers the allocation below; an equal
    // size reuses the buffer.
    if (Width != source.Width || Height != source.Height) Dispose();
    if (!Data) Alloc(source.Width, source.Height);
    if (!Data) return;
    std::memmove(Data, source.Data, size_t(Size) * sizeof(TRGBAPixel64));
  }
  MarginLeft = source.MarginLeft;
  MarginRight = source.MarginRight;
  MarginTop = source.MarginTop;
  MarginBottom = source.MarginBottom;
}

void TImage64::SetAlpha(uint16_t value) { images_internal::SetImageAlpha(*this, value); }

void TImage64::SetAlphaRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t value) {
  images_internal::SetImageAlphaRect(*this, x1, y1, x2, y2, value);
}

// The product is rounded and then limited to a word: alpha 50000 times 1.5 is 75000 and becomes
// 65535, and a negative factor gives 0.
void TImage64::MultiplyAlpha(float factor) {
  if (!Data) return;
  for (int32_t i = 0; i < Size; ++i)
    Data[i].A = ClampWord(int64_t(std::nearbyint(float(Data[i].A) * factor)));
}

void TImage64::InvertAlpha() {
  if (!Data) return;
  for (int32_t i = 0; i < Size; ++i) Data[i].A = uint16_t(65535 - Data[i].A);
}

void TImage64::AlphaToGrey() {
  if (!Data) return;
  for (int32_t i = 0; i < Size; ++i) Data[i].R = Data[i].G = Data[i].B = Data[i].A;
}

void TImage64::AlphaToGreen() {
  if (!Data) return;
  for (int32_t i = 0; i < Size; ++i) Data[i].G = Data[i].A;
}

void TImage64::CopyAlphaFrom(const TImage64& source) {
  if (Width != source.Width || Height != source.Height) {
    ShowMessageProc("Error in TImage64.CopyAlphaFrom: sizes differ");
    return;
  }
  if (!Data || !source.Data) return;
  for (int32_t i = 0; i < Size; ++i) Data[i].A = source.Data[i].A;
}

void TImage64::SetAlphaFromImage32(const TImage32& img32) {
  if (!Data) {
    ShowMessageProc("Error in TImage64.SetAlphaFromImage32 - Self data=nil");
    return;
  }
  if (!img32.Data) {
    ShowMessageProc("Error in TImage64.SetAlphaFromImage32 - img32=nil");
    return;
  }
  // Images of different size are accepted, unlike in CopyAlphaFrom; alpha outside the common area
  // starting at row 0, column 0 keeps its value.
  const int32_t w = std::min(Width, img32.Width), h = std::min(Height, img32.Height);
  for (int32_t y = 0; y < h; ++y) {
    TRGBAPixel64* dst = Row(y);
    const TBGRAPixel32* src = img32.Row(y);
    for (int32_t x = 0; x < w; ++x) dst[x].A = uint16_t(src[x].G * 257);
  }
}

void TImage64::FillTransparent(TRGBAPixel64 pixel) {
  if (!Data) return;
  for (int32_t i = 0; i < Size; ++i) {
    // Alpha below half, up to 32767, takes the new colour; 32768 and above keeps its own. Alpha
    // itself is not changed.
    if (Data[i].A < 32768) {
      Data[i].R = pixel.R;
      Data[i].G = pixel.G;
      Data[i].B = pixel.B;
    }
  }
}

// Counts a pixel with any alpha above 0, even 1. Each row yields its first and last such column,
// and the rows are merged: pixels at (3, 1) and (7, 4) give 3, 1, 7, 4.
void TImage64::GetOpaqueBounds(TImageRect& bounds) const {
  bounds = {-1, -1, -1, -1};
  if (!Data) return;
  // left starts beyond the last column and right before the first, so the first row with a hit
  // sets both.
  int32_t left = Width, right = -1, top = -1, bottom = -1;
  for (int32_t y = 0; y < Height; ++y) {
    const TRGBAPixel64* row = Row(y);
    int32_t first = -1, last = -1;
    for (int32_t x = 0; x < Width; ++x) {
      if (row[x].A != 0) {
        if (first < 0) first = x;
        last = x;
      }
    }
    // An empty row must be skipped, or its first of -1 would become the left edge.
    if (first < 0) continue;
    if (top < 0) top = y;
    bottom = y;
    left = std::min(left, first);
    right = std::max(right, last);
  }
  if (top >= 0) bounds = {left, top, right, bottom};
}

void TImage64::CopyFromImage32(const TImage32& source) {
  MarginLeft = source.MarginLeft;
  MarginRight = source.MarginRight;
  MarginTop = source.MarginTop;
  MarginBottom = source.MarginBottom;
  if (!source.Data || source.Size <= 0) {
    Dispose();
    return;
  }
  // A buffer of the same size is kept rather than freed and fetched again for every frame.
  Realloc(source.Width, source.Height);
  if (!Data) return;
  const TBGRAPixel32* src = source.Data;
  TRGBAPixel64* dst = Data;
  int32_t i = 0;
#if defined(__SSE2__)
  // Byte b unpacked with itself is the word b × 257; the word order B, G, R, A is turned into
  // R, G, B, A by a shuffle of each 4-word half.
  for (; i + 4 <= Size; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    // lo receives pixels 0 and 1 and hi pixels 2 and 3; a byte 0x80 becomes the word 0x8080.
    __m128i lo = _mm_unpacklo_epi8(v, v);
    __m128i hi = _mm_unpackhi_epi8(v, v);
    // The shuffle swaps words 0 and 2 and leaves 1 and 3, in the low half for the first pixel and
    // in the high half for the second.
    lo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(lo, _MM_SHUFFLE(3, 0, 1, 2)), _MM_SHUFFLE(3, 0, 1, 2));
    hi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(hi, _MM_SHUFFLE(3, 0, 1, 2)), _MM_SHUFFLE(3, 0, 1, 2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 2), hi);
  }
#endif
  // Finishes the up to three pixels left by the vector loop, or converts the whole image without
  // SSE2, with the same results.
  for (; i < Size; ++i) {
    const TBGRAPixel32 s = src[i];
    dst[i] = {uint16_t(s.R * 257), uint16_t(s.G * 257), uint16_t(s.B * 257), uint16_t(s.A * 257)};
  }
}

namespace {

// Words shifted right by 8 into B, G, R, A bytes.
void Convert64To32(const TRGBAPixel64* src, TBGRAPixel32* dst, int32_t count) {
  int32_t i = 0;
#if defined(__SSE2__)
  for (; i + 4 <= count; i += 4) {
    // After the shift each word is at most 255, so the saturating pack below never alters a value.
    __m128i a = _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)), 8);
    __m128i b = _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 2)), 8);
    a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, _MM_SHUFFLE(3, 0, 1, 2)), _MM_SHUFFLE(3, 0, 1, 2));
    b = _mm_shufflehi_epi16(_mm_shufflelo_epi16(b, _MM_SHUFFLE(3, 0, 1, 2)), _MM_SHUFFLE(3, 0, 1, 2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(a, b));
  }
#endif
  for (; i < count; ++i) {
    const TRGBAPixel64 s = src[i];
    dst[i] = {uint8_t(s.B >> 8), uint8_t(s.G >> 8), uint8_t(s.R >> 8), uint8_t(s.A >> 8)};
  }
}

}  // namespace

void TImage64::CopyToImage32(TImage32& destination) const {
  if (destination.Width != Width || destination.Height != Height || !destination.Data)
    destination.Realloc(Width, Height);
  destination.MarginLeft = MarginLeft;
  destination.MarginRight = MarginRight;
  destination.MarginTop = MarginTop;
  destination.MarginBottom = MarginBottom;
  // The runs are cut from this image's Size alone, so the destination must hold exactly as many
  // pixels or a run would write past its end.
  if (!Data || !destination.Data || destination.Size != Size) return;
  // Each pixel on its own: in runs on the loop threads, the same bytes.
  ParallelFor(Size, 1 << 16, [&](int64_t begin, int64_t end) {
    Convert64To32(Data + begin, destination.Data + begin, int32_t(end - begin));
  });
}

// Fits the picture into tw × th with its proportions kept, centres it on the background and
// averages a block of d × e source pixels for each target pixel. A 4000 × 2000 picture in 100 ×
// 100 gives m = 100, l = 50, blocks of 40 × 40 and 25 background rows above and below.
void TImage64::MakeThumbnail(TImage32& target, int32_t tw, int32_t th, TColor background) const {
  if (Size <= 0 || !Data || tw <= 1 || th <= 1 || Width <= 1 || Height <= 1) {
    target.Clear();
    return;
  }
  target.Realloc(tw, th);
  if (!target.Data) return;
  target.FillColor(background);
  int32_t m, l;
  const double ratio = double(Width) / Height, targetRatio = double(tw) / th;
  if (ratio < targetRatio) {
    l = th;
    m = int32_t(std::nearbyint(double(th) / Height * Width));
  } else if (ratio > targetRatio) {
    m = tw;
    l = int32_t(std::nearbyint(double(tw) / Width * Height));
  } else {
    m = tw;
    l = th;
  }
  // A very narrow picture still gets one column (and row), so the block sizes never divide by 0.
  l = std::clamp(l, 1, th);
  m = std::clamp(m, 1, tw);
  // Block sides are rounded down and are at least 1, so an enlarged picture repeats source pixels.
  // With Width 250 and m = 100, d is 2 while the block starts run 0, 2, 5, 7, so some columns are
  // not sampled.
  const int32_t d = std::max(Width / m, 1), e = std::max(Height / l, 1);
  const int32_t ox = (tw - m) / 2, oy = (th - l) / 2;
  const int64_t last = int64_t(Size) - 1;
  // One division does both the averaging and the step from words to bytes: a white block sums to
  // 65535 × d × e and gives 255.
  const int64_t divisor = int64_t(d) * e * 256;
  for (int32_t r = 0; r < l; ++r) {
    // Multiplying in 64 bits before dividing avoids overflow and spreads the rounding evenly over
    // the rows.
    const int64_t row0 = int64_t(r) * Height / l;
    TBGRAPixel32* dst = target.Row(oy + r) + ox;
    for (int32_t u = 0; u < m; ++u) {
      const int64_t col0 = int64_t(u) * Width / m;
      int64_t sr = 0, sg = 0, sb = 0;
      int64_t index = 0;
      for (int32_t k2 = 0; k2 < e; ++k2) {
        for (int32_t k1 = 0; k1 < d; ++k1) {
          index = std::min((row0 + k2) * Width + col0 + k1, last);
          const TRGBAPixel64& p = Data[index];
          sr += p.R;
          sg += p.G;
          sb += p.B;
        }
      }
      // Alpha is not averaged; index still points at the last pixel of the block, and that pixel
      // supplies it.
      dst[u] = {uint8_t(sb / divisor), uint8_t(sg / divisor), uint8_t(sr / divisor),
                uint8_t(Data[index].A >> 8)};
    }
  }
  target.MarginLeft = target.MarginRight = (tw - m) / 2;
  target.MarginTop = target.MarginBottom = (th - l) / 2;
}

namespace {

// Whether a block of blockBytes holds width × height pixels of pixelBytes; reports otherwise.
bool RawBlockFits(size_t blockBytes, int32_t width, int32_t height, size_t pixelBytes,
                  const std::string& failure) {
  const int32_t n = PixelCount(width, height);
  // Dividing the block size, rather than multiplying n, cannot overflow. A block of 100 bytes at 3
  // per pixel holds 33 pixels; the odd byte is ignored.
  if (n > 0 && pixelBytes > 0 && size_t(n) <= blockBytes / pixelBytes) return true;
  ShowMessageProc(failure);
  return false;
}

std::string RawBlockTooSmallText(const char* routine, size_t blockBytes, int32_t width,
                                 int32_t height) {
  return std::string("Exception in TImage64.") + routine + " block of " +
         std::to_string(blockBytes) + " bytes too small, Width=" + std::to_string(width) +
         " Height=" + std::to_string(height) + " I=0";
}

// Three words R, G, B at src (any alignment) as an opaque pixel.
inline TRGBAPixel64 LoadRGBWords(const uint8_t* src) {
  // The local array avoids a misaligned read, and it takes in all three words before
  // RawImageConvert48to64 writes over them.
  uint16_t w[3];
  std::memcpy(w, src, sizeof w);
  return {w[0], w[1], w[2], 65535};
}

}  // namespace

// Reads R, G, B in that order; a fourth byte is stepped over and alpha is set to opaque. A refused
// block leaves the image as it was.
void TImage64::CopyFromRawBytes(const void* data, size_t blockBytes, int32_t width,
                                int32_t height, bool fourBytes) {
  const size_t stride = fourBytes ? 4 : 3;
  if (!data || !RawBlockFits(blockBytes, width, height, stride,
                             RawBlockTooSmallText("CopyFromRawBytes", blockBytes, width, height)))
    return;
  Realloc(width, height);
  if (!Data) return;
  const uint8_t* src = static_cast<const uint8_t*>(data);
  for (int32_t i = 0; i < Size; ++i, src += stride)
    Data[i] = {uint16_t(src[0] * 257), uint16_t(src[1] * 257), uint16_t(src[2] * 257), 65535};
}

void TImage64::CopyFromRawWords(const void* data, size_t blockBytes, int32_t width,
                                int32_t height, bool fourWords) {
  const size_t stride = fourWords ? 4 : 3;
  // stride counts words here, so it is doubled wherever bytes are needed.
  if (!data || !RawBlockFits(blockBytes, width, height, stride * 2,
                             RawBlockTooSmallText("CopyFromRawWords", blockBytes, width, height)))
    return;
  Realloc(width, height);
  if (!Data) return;
  const uint8_t* src = static_cast<const uint8_t*>(data);
  for (int32_t i = 0; i < Size; ++i, src += stride * 2) Data[i] = LoadRGBWords(src);
}

void TImage64::CopyFromRawFloat(const void* data, size_t blockBytes, int32_t width,
                                int32_t height, int32_t extraFloats) {
  const int64_t k = 3 + int64_t(extraFloats);
  const std::string failure = "Exception in TImage64.CopyFromRawFloat, Width=" +
                              std::to_string(width) + " Height=" + std::to_string(height) +
                              " x=0 y=0 K=" + std::to_string(k);
  // The upper limit on extraFloats keeps the product of pixel count and k below about 2^51, so the
  // size test that follows fits a 64-bit size_t.
  if (!data || extraFloats < 0 || extraFloats > 1 << 20) {
    ShowMessageProc(failure);
    return;
  }
  // The last pixel needs only its three channels, not the extra floats after them.
  const int32_t n = PixelCount(width, height);
  // For 100 pixels with one extra float, k is 4 and the block needs 99 × 4 + 3 = 399 floats, not
  // 400.
  if (n <= 0 || blockBytes / sizeof(float) < size_t(n - 1) * size_t(k) + 3) {
    ShowMessageProc(failure);
    return;
  }
  Realloc(width, height);
  if (!Data) return;
  const uint8_t* src = static_cast<const uint8_t*>(data);
  for (int32_t i = 0; i < Size; ++i, src += k * sizeof(float)) {
    float v[3];
    std::memcpy(v, src, sizeof v);
    Data[i] = {FloatToWord(v[0]), FloatToWord(v[1]), FloatToWord(v[2]), 65535};
  }
}

// Going forwards, output 0 would cover bytes 0 to 7 and destroy the grey words of pixels 1 to 3
// before they were read.
void RawImageConvert16to64(void* buffer, int32_t count) {
  if (!buffer || count <= 0) return;
  uint8_t* base = static_cast<uint8_t*>(buffer);
  // From the last pixel backwards: each output lies at or after its input.
  for (int32_t i = count - 1; i >= 0; --i) {
    uint16_t v;
    std::memcpy(&v, base + size_t(i) * 2, 2);
    const TRGBAPixel64 p{v, v, v, 65535};
    std::memcpy(base + size_t(i) * 8, &p, 8);
  }
}

void RawImageConvert48to64(void* buffer, int32_t count) {
  if (!buffer || count <= 0) return;
  uint8_t* base = static_cast<uint8_t*>(buffer);
  // Backwards here too: pixel 1 is read from bytes 6 to 11 and written to bytes 8 to 15, beyond
  // the input of pixel 0.
  for (int32_t i = count - 1; i >= 0; --i) {
    const TRGBAPixel64 p = LoadRGBWords(base + size_t(i) * 6);
    std::memcpy(base + size_t(i) * 8, &p, 8);
  }
}

// Builds a colour cube with n = level² nodes per axis, laid out in a square of side level³, so its
// area is exactly n³ pixels. Level 2 gives n = 4, side 8 and 64 pixels.
void TImage64::CreateHaldIdentity(int32_t level) {
  if (level < 1) {
    Dispose();
    return;
  }
  const int32_t n = level * level;
  const int32_t side = n * level;
  Realloc(side, side);
  if (!Data) return;
  // Red fastest, then green, then blue; level 1 (one node per axis) gives 0 rather than
  // dividing by n − 1 = 0.
  const int32_t span = std::max(n - 1, 1);
  // The pointer runs straight through the buffer, as a row holds several red runs: two of 4 pixels
  // at level 2.
  TRGBAPixel64* p = Data;
  for (int32_t b = 0; b < n; ++b) {
    // Dividing by span puts the last node exactly on 65535: for n = 4 the values are 0, 21845,
    // 43690 and 65535. The product needs 64 bits, since it can exceed int32 at larger levels.
    const uint16_t bv = uint16_t(int64_t(b) * 65535 / span);
    for (int32_t g = 0; g < n; ++g) {
      const uint16_t gv = uint16_t(int64_t(g) * 65535 / span);
      for (int32_t r = 0; r < n; ++r) *p++ = {uint16_t(int64_t(r) * 65535 / span), gv, bv, 65535};
    }
  }
}

}  // namespace chromlet
