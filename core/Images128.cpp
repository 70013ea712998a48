/*
 * Gives the float image its storage, conversions, searches and smoothing, and the 12-byte-pixel
 * image its storage and count arithmetic. Pixel buffers come from malloc, and Size has to match
 * the buffer because the loops run over a flat range of Size pixels. Conversions into the float
 * image allocate as needed, while Copy and CopyToImage64 write only into a buffer that already
 * exists. A failed allocation leaves Data null and the sizes zero, so pixel loops test Data first.
 * Searches ignore rows; smoothing, row or column removal and AddCounts depend on Width as the
 * stride.
 */
#include "core/Images128.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/ImagesVBPP.h"
#include "core/Images_internal.h"
#include "core/ShowMessageUniversal.h"

namespace chromlet {

using images_internal::PixelCount;

// Overwrites Data without freeing it, so it is meant for a record that owns no buffer yet.
void TImage128::Init() {
  Width = 0;
  Height = 0;
  Data = nullptr;
}

void TImage128::Alloc(int32_t width, int32_t height) {
  if (Data) {
    // An equal size keeps the buffer and its old pixels; callers that need zeros must call Clear.
    if (width == Width && height == Height) return;
    std::free(Data);  // released rather than leaked
    Data = nullptr;
  }
  const int32_t n = PixelCount(width, height);
  Width = width;
  Height = height;
  Size = n > 0 ? n : 0;
  if (n > 0) Data = static_cast<TBGRAPixel128*>(std::malloc(size_t(n) * sizeof(TBGRAPixel128)));
  // A negative count with both sides positive is reported like a failed malloc. An empty size
  // passes silently, with Data null and the sides stored as given.
  if (!Data && (n > 0 || (n < 0 && width > 0 && height > 0))) {
    ShowMessageProc("Exception in TImage128.Alloc");
    Width = 0;
    Height = 0;
    Size = 0;
  }
}

void TImage128::Realloc(int32_t width, int32_t height) {
  if (Data && width == Width && height == Height) return;
  if (Data) Dispose();
  Alloc(width, height);
}

void TImage128::Dispose() {
  if (Data) images_internal::DisposeImage(*this);
}

void TImage96::Init() { images_internal::InitImage(*this); }

void TImage96::Alloc(int32_t width, int32_t height) {
  if (Data) {
    if (width == Width && height == Height) return;
    std::free(Data);
    Data = nullptr;
  }
  const int32_t n = PixelCount(width, height);
  Width = width;
  Height = height;
  Size = n > 0 ? n : 0;
  // Unlike TImage128.Alloc, an empty size is reported here too; it returns with Size 0 and the
  // sides as passed.
  if (n == 0 || (n < 0 && !(width > 0 && height > 0))) {
    ShowMessage("TImage96.Alloc error: size=" + std::to_string(Size));
    return;
  }
  if (n > 0) Data = static_cast<TPixel96*>(std::malloc(size_t(n) * sizeof(TPixel96)));
  if (!Data) {
    // The product is taken in 64 bits so that the message shows the true size even where it
    // exceeds 32 bits.
    ShowMessage("Exception in TImage96.Alloc, size=" + std::to_string(int64_t(width) * height) +
                " width=" + std::to_string(width) + " height=" + std::to_string(height));
    Width = 0;
    Height = 0;
    Size = 0;
  }
}

void TImage96::Dispose() {
  if (Data) images_internal::DisposeImage(*this);
}


// The new buffer is obtained before the old one is freed, so a failed malloc leaves the image
// unchanged. A count of zero or less empties it. When growing, pixels past the old Size are
// uninitialised.
void TImage128::Resize(int32_t width, int32_t height) {
  const int32_t n = PixelCount(width, height);
  if (Data && width == Width && height == Height && Size == n) return;
  TBGRAPixel128* fresh = nullptr;
  if (n > 0) {
    fresh = static_cast<TBGRAPixel128*>(std::malloc(size_t(n) * sizeof(TBGRAPixel128)));
    if (!fresh) {
      ShowMessageProc("Exception in TImage128.Alloc");
      return;
    }
    if (Data) std::memcpy(fresh, Data, size_t(std::min(Size, n)) * sizeof(TBGRAPixel128));
  }
  std::free(Data);
  Data = fresh;
  Width = fresh ? width : 0;
  Height = fresh ? height : 0;
  Size = fresh ? n : 0;
}

void TImage128::Clear() {
  if (Data) std::memset(Data, 0, size_t(Size) * sizeof(TBGRAPixel128));
}

void TImage128::Fill(TBGRAPixel128 pixel) {
  if (Data) std::fill(Data, Data + Size, pixel);
}

void TImage128::SetAlpha(float alpha) {
  if (!Data) return;
  for (int32_t i = 0; i < Size; ++i) Data[i].A = alpha;
}

void TImage128::ClipRGB() {
  if (Size <= 0 || !Data) return;
  auto clip = [](float& c) {
    // The negated test also turns NaN into 0, which c < 0 would let through.
    if (!(c >= 0)) c = 0;
    if (c > 1) c = 1;
  };
  for (int32_t i = 0; i < Size; ++i) {
    clip(Data[i].R);
    clip(Data[i].G);
    clip(Data[i].B);
  }
}

void TImage128::Copy(const TImage128& source) {
  if (!Data) {
    ShowMessageProc("TImage128.Copy - Destination image is not allocated");
    return;
  }
  // The source must hold Self's pixels; a smaller one would be read past its end.
  if (!source.Data || source.Size < Size) {
    ShowMessageProc("TImage128.Copy - Size mismatch");
    return;
  }
  // Only Size is compared, so a source with another width is copied in linear order and its rows
  // shift. memmove allows the two buffers to overlap.
  if (source.Data != Data) std::memmove(Data, source.Data, size_t(Size) * sizeof(TBGRAPixel128));
}

void TImage128::DeleteRow(int32_t row) {
  if (!Data || row < 0 || row >= Height) return;
  // Closes the gap with the rows below; for the last row the length is 0. The allocation keeps its
  // size, only Height and Size shrink.
  std::memmove(Row(row), Row(row) + Width,
               size_t(Height - 1 - row) * size_t(Width) * sizeof(TBGRAPixel128));
  --Height;
  Size = Width * Height;
}

void TImage128::DeleteColumn(int32_t column) {
  if (!Data || column < 0 || column >= Width) return;
  // Each kept pixel moves to an index at or before its own, so a forward pass is safe.
  TBGRAPixel128* dst = Data;
  for (int32_t y = 0; y < Height; ++y) {
    const TBGRAPixel128* src = Data + ptrdiff_t(y) * Width;
    for (int32_t x = 0; x < Width; ++x)
      if (x != column) *dst++ = src[x];
  }
  // Lowered only after the loop, which needs the old stride. With Width 3, Height 2 and column 1,
  // pixels 0, 2, 3, 5 end up at 0, 1, 2, 3.
  --Width;
  Size = Width * Height;
}

void TImage128::CopyFromImage32(const TImage32& source) {
  Dispose();
  if (!source.Data) return;
  Alloc(source.Width, source.Height);
  if (!Data) return;
  for (int32_t i = 0; i < Size; ++i) {
    const TBGRAPixel32 s = source.Data[i];
    Data[i] = {s.B / 255.0f, s.G / 255.0f, s.R / 255.0f, s.A / 255.0f};
  }
}

void TImage128::CopyFromImage64(const TImage64& source, bool dither) {
  // A buffer of matching size is reused. If the source then has no data, Self keeps its pixels,
  // whereas with differing sizes it is disposed.
  if (!Data || Width != source.Width || Height != source.Height) {
    Dispose();
    if (!source.Data) return;
    Alloc(source.Width, source.Height);
  }
  if (!Data || !source.Data) return;
  if (!dither) {
    for (int32_t i = 0; i < Size; ++i) {
      const TRGBAPixel64 s = source.Data[i];
      Data[i] = {s.B / 65535.0f, s.G / 65535.0f, s.R / 65535.0f, s.A / 65535.0f};
    }
    return;
  }
  // 66047 = 65535 + 512: the dithered value never reaches 1.0. Drawn B, G, R per pixel.
  auto& random = images_internal::ThreadRandom();
  for (int32_t i = 0; i < Size; ++i) {
    const TRGBAPixel64 s = source.Data[i];
    const float b = float(s.B + random.Below(512)) / 66047.0f;
    const float g = float(s.G + random.Below(512)) / 66047.0f;
    const float r = float(s.R + random.Below(512)) / 66047.0f;
    Data[i] = {b, g, r, s.A / 65535.0f};
  }
}

// Word data takes precedence when present; dither has no effect on the byte path.
void TImage128::CopyFromImageVBPP(const TImageVBPP& source, bool dither) {
  if (source.Image64.Data)
    CopyFromImage64(source.Image64, dither);
  else
    CopyFromImage32(source.Image32);
}

void TImage128::CopyToImage64(TImage64& destination) const {
  if (!Data || !destination.Data || destination.Size != Size) return;
  auto word = [](float c) -> uint16_t {
    // NaN fails this test and becomes 0, so the cast below only sees values within the word range.
    if (!(c > 0)) return 0;
    if (c >= 1) return 65535;
    return uint16_t(std::nearbyint(c * 65535.0f));
  };
  for (int32_t i = 0; i < Size; ++i) {
    const TBGRAPixel128 s = Data[i];
    destination.Data[i] = {word(s.R), word(s.G), word(s.B), word(s.A)};
  }
}

void RawImageConvert96to128(void* buffer, int32_t count) {
  if (!buffer || count <= 0) return;
  uint8_t* base = static_cast<uint8_t*>(buffer);
  // Runs from the last pixel down because the output is wider than the input. Pixel 1 is read from
  // bytes 12–23 and written to 16–31, leaving pixel 0 at 0–11 intact; a forward pass would
  // overwrite unread pixels. The local copy is needed as a pixel's own two ranges can overlap.
  for (int32_t i = count - 1; i >= 0; --i) {
    float rgb[3];
    std::memcpy(rgb, base + size_t(i) * 12, 12);
    const TBGRAPixel128 p{rgb[2], rgb[1], rgb[0], 1.0f};
    std::memcpy(base + size_t(i) * 16, &p, 16);
  }
}

// Returns the first match, not the closest, by the sum of channel differences. The comparison is
// strict, so tolerance 0 finds nothing; entries with weight 0.1 or less are skipped.
int32_t TImage128::FindColorWithin(float r, float g, float b, float tolerance) const {
  if (!Data) return -1;
  for (int32_t i = 0; i < Size; ++i) {
    const TBGRAPixel128& p = Data[i];
    if (p.A > 0.1f &&
        std::fabs(p.R - r) + std::fabs(p.G - g) + std::fabs(p.B - b) < tolerance)
      return i;
  }
  return -1;
}

int32_t TImage128::FindNearestColor(float r, float g, float b) const {
  if (!Data) return -1;
  int32_t best = -1;
  float bestDistance = 0;
  for (int32_t i = 0; i < Size; ++i) {
    const TBGRAPixel128& p = Data[i];
    if (!(p.A > 0.5f)) continue;
    const float d = (p.R - r) * (p.R - r) + (p.G - g) * (p.G - g) + (p.B - b) * (p.B - b);
    // best < 0 accepts the first eligible entry whatever its distance; on a tie the earlier index
    // stays.
    if (best < 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

int32_t TImage128::AverageSaturationBelow(float threshold, float& meanSaturation) const {
  meanSaturation = 0;
  if (!Data) return 0;
  int32_t n = 0;
  double sum = 0;
  for (int32_t i = 0; i < Size; ++i) {
    const float s = Pixel128SaturationSoft(Data[i]);
    if (s < threshold) {
      sum += s;
      ++n;
    }
  }
  if (n > 0) meanSaturation = float(sum / n);
  return n;
}

// Alpha is ignored, negative channels count as black, and an image without data is black.
bool TImage128::IsBlack() const {
  for (int32_t i = 0; Data && i < Size; ++i)
    if (Data[i].R > 0.000001f || Data[i].G > 0.000001f || Data[i].B > 0.000001f) return false;
  return true;
}

int32_t TImage128::CountClipped() const {
  int32_t n = 0;
  // The sum is evaluated before >= 2, so each pixel adds at most 1: (1, 1, 0.2) counts, (1, 0, 0)
  // does not.
  for (int32_t i = 0; Data && i < Size; ++i)
    n += (Data[i].R > 0.999999f) + (Data[i].G > 0.999999f) + (Data[i].B > 0.999999f) >= 2;
  return n;
}

// Blends each pixel with its already smoothed neighbour, k being the neighbour's weight, in four
// in-place passes: right, left, down, up. The opposite passes offset the one-sided drag. With k =
// 0.5 a row 0, 8, 0 becomes 0, 4, 2 and then 1.5, 3, 2. Alpha is smoothed as well.
void TImage128::SmoothRecursive(float k) {
  if (!Data || Width <= 0 || Height <= 0) return;
  const float k1 = 1 - k;
  // previous is the value just written; the first pixel of every run keeps its value.
  auto step = [k, k1](TBGRAPixel128& v, const TBGRAPixel128& prev, bool limit) {
    float* c = &v.B;
    const float* p = &prev.B;
    for (int i = 0; i < 4; ++i) {
      c[i] = k * p[i] + k1 * c[i];
      if (limit && c[i] > 65535) c[i] = 65535;
    }
  };
  for (int32_t y = 0; y < Height; ++y) {
    TBGRAPixel128* row = Row(y);
    for (int32_t x = 1; x < Width; ++x) step(row[x], row[x - 1], false);
  }
  for (int32_t y = 0; y < Height; ++y) {
    TBGRAPixel128* row = Row(y);
    for (int32_t x = Width - 2; x >= 0; --x) step(row[x], row[x + 1], true);
  }
  for (int32_t y = 1; y < Height; ++y) {
    TBGRAPixel128* row = Row(y);
    const TBGRAPixel128* up = Row(y - 1);
    for (int32_t x = 0; x < Width; ++x) step(row[x], up[x], true);
  }
  for (int32_t y = Height - 2; y >= 0; --y) {
    TBGRAPixel128* row = Row(y);
    const TBGRAPixel128* down = Row(y + 1);
    for (int32_t x = 0; x < Width; ++x) step(row[x], down[x], true);
  }
}

void TImage96::Clear() { images_internal::ClearImage(*this); }

void TImage96::AddCounts(int32_t x, int32_t y, const TImage96& source) {
  if (!Data || !source.Data) return;
  // Source pixels that would fall outside Self are left out.
  const int32_t j0 = std::max(0, -y), j1 = std::min(source.Height, Height - y);
  // For x = −2, a source 5 wide and Self 10 wide, i runs from 2 to 4 and lands on columns 0 to 2.
  // Without any overlap the range is empty.
  const int32_t i0 = std::max(0, -x), i1 = std::min(source.Width, Width - x);
  for (int32_t j = j0; j < j1; ++j) {
    const TPixel96* src = source.Row(j);
    TPixel96* dst = Row(y + j) + x;
    for (int32_t i = i0; i < i1; ++i)
      dst[i].Count = uint16_t(std::min<uint32_t>(uint32_t(dst[i].Count) + src[i].Count, 65535));
  }
}

void TImage96::CountToGrey() {
  if (!Data) return;
  for (int32_t i = 0; i < Size; ++i) Data[i].R = Data[i].G = Data[i].B = Data[i].Count;
}

void TImage96::ShadeByCount(int32_t k) {
  if (!Data) return;
  for (int32_t i = 0; i < Size; ++i) {
    TPixel96& p = Data[i];
    // b is a brightness factor in 1/65536 units: k = 256 and Count 128 give 32768, so R 1000
    // becomes 500. The 64-bit product cannot overflow, and a negative k gives black. At the cap of
    // 65535, nonzero channels still lose 1.
    const int64_t b = std::clamp<int64_t>(int64_t(k) * p.Count, 0, 65535);
    p.R = uint16_t((b * p.R) >> 16);
    p.G = uint16_t((b * p.G) >> 16);
    p.B = uint16_t((b * p.B) >> 16);
  }
}

void TImage96::CountSqrt() {
  if (!Data) return;
  // Spreads low counts over the word range: 1 becomes 256, 100 becomes 2559. The largest count,
  // 65535, gives 65510, so the cast cannot wrap.
  for (int32_t i = 0; i < Size; ++i)
    Data[i].Count = uint16_t(std::nearbyint(std::sqrt(double(Data[i].Count)) * 255.9));
}

}  // namespace chromlet
