// TImage64 geometry, analysis, per-pixel operations and neighbourhood filters.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <queue>
#include <string>
#include <vector>

#include "core/DebugShowMessage.h"
#include "core/Images64.h"
#include "core/Images_internal.h"
#include "core/ParallelLoops.h"
#include "core/ShowMessageUniversal.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace chromlet {

namespace {

// The value must still be wider than a word here, since a cast to 16 bits before the comparison
// would wrap instead of saturating.
inline uint16_t ClampWord(int64_t v) { return uint16_t(v < 0 ? 0 : (v > 65535 ? 65535 : v)); }

using images_internal::TakeBuffer;

}  // namespace

void TImage64::RotateClockwise() { images_internal::RotateImageQuarter<true>(*this); }

void TImage64::RotateCounterClockwise() { images_internal::RotateImageQuarter<false>(*this); }

void TImage64::FlipVertical() { images_internal::FlipImageVertical(*this); }

void TImage64::FlipHorizontal() { images_internal::FlipImageHorizontal(*this); }

// An odd last column or row is dropped, since pairs are taken from 2x and 2x + 1 only. If either
// side is below 2 there is no result pixel and the image is emptied; if the new buffer cannot be
// allocated, the image stays as it was.
void TImage64::HalfSize() {
  if (!Data) return;
  const int32_t nw = Width / 2, nh = Height / 2;
  TImage64 h;
  h.Init();
  if (nw <= 0 || nh <= 0) {
    Dispose();
    Height = 0;
    return;
  }
  if (!h.Alloc(nw, nh)) return;
  // Two truncating steps per word: (top pair) and (bottom pair) halved, then their mean halved.
  auto avg = [](uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
    // The order of truncation shows in the result: for 1, 0, 1, 2 the pairs give 0 and 1 and the
    // outcome is 0, whereas the sum shifted by two would give 1.
    return uint16_t((((a + b) >> 1) + ((c + d) >> 1)) >> 1);
  };
  for (int32_t y = 0; y < nh; ++y) {
    const TRGBAPixel64* t = Row(2 * y);
    const TRGBAPixel64* b = Row(2 * y + 1);
    TRGBAPixel64* dst = h.Row(y);
    for (int32_t x = 0; x < nw; ++x) {
      const TRGBAPixel64 p = t[2 * x], q = t[2 * x + 1], r = b[2 * x], s = b[2 * x + 1];
      dst[x] = {avg(p.R, q.R, r.R, s.R), avg(p.G, q.G, r.G, s.G), avg(p.B, q.B, r.B, s.B),
                avg(p.A, q.A, r.A, s.A)};
    }
  }
  TakeBuffer(*this, h);
}

// The rectangle is first cut to the image, with Right and Bottom exclusive. If nothing remains, or
// there is no data or no memory, the target still loses its old pixels and ends with Size 0.
void TImage64::CropTo(TImage64& target, TImageRect rect) const {
  rect.Left = std::max(rect.Left, 0);
  rect.Top = std::max(rect.Top, 0);
  rect.Right = std::min(rect.Right, Width);
  rect.Bottom = std::min(rect.Bottom, Height);
  TImage64 c;
  c.Init();
  if (Data && rect.Right > rect.Left && rect.Bottom > rect.Top &&
      c.Alloc(rect.Right - rect.Left, rect.Bottom - rect.Top)) {
    for (int32_t y = 0; y < c.Height; ++y)
      std::memcpy(c.Row(y), Row(rect.Top + y) + rect.Left, size_t(c.Width) * sizeof(TRGBAPixel64));
  }
  // Built aside first, so the target may be Self.
  target.Dispose();
  // The target takes over the buffer allocated for c, which is why c is not disposed here.
  target.Data = c.Data;
  target.Width = c.Width;
  target.Height = c.Height;
  target.Size = c.Data ? c.Size : 0;
}

namespace {

// A square's bounds inside the image; false when nothing of it is inside.
bool SquareBounds(const TImage64& image, int32_t x, int32_t y, int32_t radius, int32_t& x0, int32_t& x1, int32_t& y0,
                  int32_t& y1) {
  // A negative radius counts as 0. A centre outside is first drawn to the border, so a distant
  // square still covers edge pixels: x = 500 with radius 3 in a width of 100 becomes columns
  // 97..99. With radius 0, x lands on 100, past the last column, and the result is false.
  radius = std::max(radius, 0);
  x = std::clamp(x, 0, image.Width);
  y = std::clamp(y, 0, image.Height);
  x0 = std::max(x - radius, 0), x1 = std::min(x + radius, image.Width - 1);
  y0 = std::max(y - radius, 0), y1 = std::min(y + radius, image.Height - 1);
  return x1 >= x0 && y1 >= y0;
}

// The sums, minima and maxima of the opaque pixels (alpha above 16384) of some rows of a square.
struct TSquareSums {
  uint64_t S[4] = {0, 0, 0, 0}, N = 0;
  // The starting values are neutral: a row without opaque pixels keeps them, and joining it to
  // others changes nothing.
  uint16_t Max[3] = {0, 0, 0}, Min[3] = {65535, 65535, 65535};

  void AddRow(const TRGBAPixel64* row, int32_t x0, int32_t x1) {
    // The condition allows at most 65535 pixels, as both ends are inclusive, and 65535 · 65535 =
    // 4294836225 still fits in 32 bits. One column more could overflow, so wider rows take the
    // loop below.
    if (x1 - x0 < 65535) {
      // Branch-free, with 32-bit row sums (a row is at most 65535 pixels wide here): a
      // transparent pixel is masked to 0 for the sums and the maximum and to 65535 for the minimum.
      uint32_t r = 0, g = 0, b = 0, a = 0, count = 0;
      uint16_t maxR = Max[0], maxG = Max[1], maxB = Max[2], minR = Min[0], minG = Min[1], minB = Min[2];
      for (int32_t xx = x0; xx <= x1; ++xx) {
        const TRGBAPixel64 p = row[xx];
        // The mask is all ones for an opaque pixel and 0 otherwise, so its lowest bit also serves
        // as the count.
        const uint16_t keep = p.A > 16384 ? 0xFFFF : 0;
        const uint16_t pr = p.R & keep, pg = p.G & keep, pb = p.B & keep;
        r += pr;
        g += pg;
        b += pb;
        a += uint16_t(p.A & keep);
        count += keep & 1;
        maxR = std::max(maxR, pr);
        maxG = std::max(maxG, pg);
        maxB = std::max(maxB, pb);
        // For an opaque pixel the inverted mask is 0 and the value stays; for a transparent one it
        // gives 65535, which cannot lower the minimum.
        minR = std::min(minR, uint16_t(pr | uint16_t(~keep)));
        minG = std::min(minG, uint16_t(pg | uint16_t(~keep)));
        minB = std::min(minB, uint16_t(pb | uint16_t(~keep)));
      }
      S[0] += r, S[1] += g, S[2] += b, S[3] += a, N += count;
      Max[0] = maxR, Max[1] = maxG, Max[2] = maxB, Min[0] = minR, Min[1] = minG, Min[2] = minB;
      return;
    }
    // The same totals for very wide rows, added straight into the 64-bit sums.
    for (int32_t xx = x0; xx <= x1; ++xx) {
      const TRGBAPixel64 p = row[xx];
      if (p.A <= 16384) continue;
      S[0] += p.R;
      S[1] += p.G;
      S[2] += p.B;
      S[3] += p.A;
      ++N;
      const uint16_t c[3] = {p.R, p.G, p.B};
      for (int k = 0; k < 3; ++k) {
        Max[k] = std::max(Max[k], c[k]);
        Min[k] = std::min(Min[k], c[k]);
      }
    }
  }

  void Add(const TSquareSums& o) {
    for (int k = 0; k < 4; ++k) S[k] += o.S[k];
    N += o.N;
    for (int k = 0; k < 3; ++k) {
      Max[k] = std::max(Max[k], o.Max[k]);
      Min[k] = std::min(Min[k], o.Min[k]);
    }
  }

  // The mean of the opaque pixels and their spread; of all pixels (spread −1) when none is.
  void Finish(const TImage64& image, int32_t x0, int32_t x1, int32_t y0, int32_t y1, TRGBAPixel64& average,
              int32_t& spread) const {
    // The bounds must hold at least one pixel, as SquareBounds returning true ensures; otherwise n
    // would still be 0 at the divisions below. The fallback sums go into copies, so the object is
    // not changed.
    uint64_t s[4] = {S[0], S[1], S[2], S[3]}, n = N;
    const bool passed = n > 0;
    if (!passed) {
      for (int32_t yy = y0; yy <= y1; ++yy) {
        const TRGBAPixel64* row = image.Row(yy);
        for (int32_t xx = x0; xx <= x1; ++xx) {
          s[0] += row[xx].R;
          s[1] += row[xx].G;
          s[2] += row[xx].B;
          s[3] += row[xx].A;
          ++n;
        }
      }
    }
    average = {uint16_t(s[0] / n), uint16_t(s[1] / n), uint16_t(s[2] / n), uint16_t(s[3] / n)};
    spread = -1;
    const int64_t sum = int64_t(average.R) + average.G + average.B;
    if (passed && sum != 0) {
      const int64_t range = int64_t(Max[0] - Min[0]) + (Max[1] - Min[1]) + (Max[2] - Min[2]);
      // The spread is the sum of the three channel ranges in thousandths of the sum of the three
      // means. Means of 20000, 10000 and 10000 with ranges of 1000, 2000 and 1000 give 4000 · 1000
      // / 40000 = 100. Opaque pixels whose means are all 0 keep −1, as there is nothing to divide
      // by.
      spread = int32_t(range * 1000 / sum);
    }
  }
};

}  // namespace

void TImage64::GetAverageColor(int32_t x, int32_t y, int32_t radius, TRGBAPixel64& average,
                               int32_t& spread) const {
  // The defaults are set first, so an image without data or a square with no pixel inside returns
  // zeros and a spread of −1.
  average = {0, 0, 0, 0};
  spread = -1;
  if (!Data) return;
  int32_t x0, x1, y0, y1;
  if (!SquareBounds(*this, x, y, radius, x0, x1, y0, y1)) return;
  TSquareSums sums;
  for (int32_t yy = y0; yy <= y1; ++yy) sums.AddRow(Row(yy), x0, x1);
  sums.Finish(*this, x0, x1, y0, y1, average, spread);
}

// The rows of all squares are numbered in one sequence, summed in parallel by that number and then
// joined per square. Splitting by rows instead of squares lets one large square be shared between
// chunks.
void TImage64::GetAverageColors(const TAverageSquare* squares, int32_t count, TAverageResult* results) const {
  if (squares == nullptr || results == nullptr || count <= 0) return;
  struct TBounds {
    int32_t X0 = 0, X1 = -1, Y0 = 0, Y1 = -1;
    int64_t FirstRow = 0;  // the square's first row among all squares' rows
  };
  std::vector<TBounds> bounds(static_cast<size_t>(count));
  int64_t rows = 0;
  for (int32_t k = 0; k < count; ++k) {
    results[k] = {{0, 0, 0, 0}, -1};
    TBounds& b = bounds[size_t(k)];
    // Squares without pixels also get a FirstRow, equal to that of the square after them. This
    // keeps the sequence in ascending order, which the binary search below needs.
    b.FirstRow = rows;
    if (Data && SquareBounds(*this, squares[k].X, squares[k].Y, squares[k].Radius, b.X0, b.X1, b.Y0, b.Y1))
      rows += b.Y1 - b.Y0 + 1;
  }
  if (rows == 0) return;
  // Every row of every square on its own, then joined per square: sums, minima and maxima join
  // in any order, so the results are GetAverageColor's.
  std::vector<TSquareSums> perRow(static_cast<size_t>(rows));
  ParallelFor(rows, 8, [&](int64_t begin, int64_t end) {
    // The search finds the first square starting after begin, so the one before it owns the row;
    // as the first FirstRow is 0, there is one. Squares of 5, 0 and 3 rows start at 0, 5 and 5,
    // and row 5 leads to the third, passing over the empty one.
    const auto from = std::upper_bound(bounds.begin(), bounds.end(), begin,
                                       [](int64_t r, const TBounds& b) { return r < b.FirstRow; });
    for (auto k = from - 1; begin < end; ++k) {
      // A square's rows end where the next one's begin. A chunk may start or stop in the middle of
      // a square, and an empty square met on the way runs the inner loop zero times.
      const int64_t last = k + 1 == bounds.end() ? rows : (k + 1)->FirstRow;
      for (; begin < std::min(end, last); ++begin)
        perRow[size_t(begin)].AddRow(Row(k->Y0 + int32_t(begin - k->FirstRow)), k->X0, k->X1);
    }
  });
  for (int32_t k = 0; k < count; ++k) {
    const TBounds& b = bounds[size_t(k)];
    // Squares with no pixel inside keep the zeros and −1 set above. Calling Finish for them would
    // divide by zero.
    if (b.X1 < b.X0 || b.Y1 < b.Y0 || !Data) continue;
    TSquareSums sums;
    for (int64_t r = b.FirstRow, n = b.Y1 - b.Y0 + 1; r < b.FirstRow + n; ++r) sums.Add(perRow[size_t(r)]);
    sums.Finish(*this, b.X0, b.X1, b.Y0, b.Y1, results[k].Average, results[k].Spread);
  }
}

void TImage64::AverageDarkest(int32_t count, TRGBAPixel64& pixel) const {
  // Alpha is never written, so the caller's value stays whatever the outcome.
  pixel.R = pixel.G = pixel.B = 0;
  if (!Data || count <= 0) return;
  // The kept list is the count smallest by (sum, index): a pixel whose sum is not below the
  // largest kept does not enter a full list, so among equal sums the earlier stays. A max-heap
  // keeps the same set without moving a sorted list for every darker pixel.
  struct Entry {
    int32_t sum;
    int32_t index;
    // The heap's top is the largest sum and, among equal sums, the latest index, so that entry is
    // the first to go. With count 2 and sums 5, 3, 5, 4, the second 5 is refused and 4 then
    // replaces the first 5.
    bool operator<(const Entry& o) const { return sum != o.sum ? sum < o.sum : index < o.index; }
  };
  std::priority_queue<Entry> kept;
  for (int32_t i = 0; i < Size; ++i) {
    const TRGBAPixel64 p = Data[i];
    if (p.A < 32768) continue;
    const int32_t sum = int32_t(p.R) + p.G + p.B;
    if (int32_t(kept.size()) < count) {
      kept.push({sum, i});
    } else if (sum < kept.top().sum) {
      kept.pop();
      kept.push({sum, i});
    }
  }
  if (kept.empty()) return;
  uint64_t r = 0, g = 0, b = 0;
  // The number is taken before the loop, which empties the heap as it adds.
  const uint64_t n = kept.size();
  while (!kept.empty()) {
    const TRGBAPixel64 p = Data[kept.top().index];
    r += p.R;
    g += p.G;
    b += p.B;
    kept.pop();
  }
  pixel.R = uint16_t(r / n);
  pixel.G = uint16_t(g / n);
  pixel.B = uint16_t(b / n);
}

// One table serves all three channels, so a level found in both red and blue counts once; alpha is
// ignored. Pixels (1, 2, 2) and (2, 3, 1) give 3. The table has an entry for every 16-bit value,
// so no index needs checking.
int32_t TImage64::CountDistinctLevels() const {
  if (!Data || Size <= 0) return 0;
  std::vector<uint8_t> seen(65536, 0);
  for (int32_t i = 0; i < Size; ++i) {
    seen[Data[i].R] = 1;
    seen[Data[i].G] = 1;
    seen[Data[i].B] = 1;
  }
  int32_t n = 0;
  for (uint8_t f : seen) n += f;
  return n;
}

void TImage64::SwapRB() {
  if (!Data) return;
  for (int32_t i = 0; i < Size; ++i) std::swap(Data[i].R, Data[i].B);
}

namespace {
void AddNoiseFrom(TImage64& image, int32_t amount, images_internal::TFastRandom& random) {
  if (!image.Data || amount <= 0) return;
  // Channels at or above the limit are left alone instead of being saturated: with amount 1000, a
  // value of 64535 or more does not change. Each channel draws its own number, so the noise is
  // coloured, and alpha stays.
  const int32_t limit = 65535 - amount;
  for (int32_t i = 0; i < image.Size; ++i) {
    for (uint16_t* c : {&image.Data[i].R, &image.Data[i].G, &image.Data[i].B})
      if (*c < limit) *c = uint16_t(*c + random.Below(uint32_t(amount)));
  }
}
}  // namespace

void TImage64::AddNoise(int32_t amount) { AddNoiseFrom(*this, amount, images_internal::ThreadRandom()); }

// The numbers come from a generator built from the seed for this call alone, not from the one the
// other overload shares across calls.
void TImage64::AddNoise(int32_t amount, uint64_t seed) {
  images_internal::TFastRandom random(seed);
  AddNoiseFrom(*this, amount, random);
}

// The middle is 32767, so 0 becomes 32767, 32767 becomes 0 and 65535 becomes 32768, the largest
// result. Alpha is kept.
void TImage64::AbsDeviationFromMid() {
  if (!Data) return;
  for (int32_t i = 0; i < Size; ++i)
    for (uint16_t* c : {&Data[i].R, &Data[i].G, &Data[i].B}) *c = uint16_t(std::abs(*c - 32767));
}

void TImage64::MaxChannelToGrey() {
  if (!Data) return;
  for (int32_t i = 0; i < Size; ++i)
    Data[i].R = Data[i].G = Data[i].B = std::max({Data[i].R, Data[i].G, Data[i].B});
}

void TImage64::Threshold(int32_t level) {
  if (!Data) return;
  // Comparing the channel sum with three times the level avoids a division that would drop the
  // remainder. The test is strict: at level 100 a sum of 300 gives black and 301 white.
  const int64_t limit = 3 * int64_t(level);
  for (int32_t i = 0; i < Size; ++i) {
    const uint16_t v = int64_t(Data[i].R) + Data[i].G + Data[i].B > limit ? 65535 : 0;
    Data[i].R = Data[i].G = Data[i].B = v;
  }
}

// Alpha serves as scratch space: the first pass stores there the largest R of the pixel and its
// four neighbours, so every read of R still sees the original. The second pass copies it to the
// colours. Inner pixels thus lose their former alpha, and the outermost rows and columns are
// unchanged.
void TImage64::DilateGrey() {
  if (!Data || Width < 3 || Height < 3) return;
  for (int32_t y = 1; y < Height - 1; ++y) {
    TRGBAPixel64* row = Row(y);
    const TRGBAPixel64* up = Row(y - 1);
    const TRGBAPixel64* down = Row(y + 1);
    for (int32_t x = 1; x < Width - 1; ++x)
      row[x].A = std::max({row[x].R, row[x - 1].R, row[x + 1].R, up[x].R, down[x].R});
  }
  for (int32_t y = 1; y < Height - 1; ++y) {
    TRGBAPixel64* row = Row(y);
    for (int32_t x = 1; x < Width - 1; ++x) row[x].R = row[x].G = row[x].B = row[x].A;
  }
}

// A bright pixel is cleared when the square ring at distance s around it is dark in R; bright
// pixels between it and the ring are not looked at. With s = 0 the ring is the pixel itself, so
// nothing is cleared. The loop bounds keep the ring inside the image.
void TImage64::RemoveIsolatedSpots(int32_t s) {
  if (!Data || s < 0) return;
  for (int32_t y = s; y <= Height - s - 1; ++y) {
    for (int32_t x = s; x <= Width - s - 1; ++x) {
      if (Pixel(x, y).R <= 32768) continue;
      bool isolated = true;
      for (int32_t k = -s; k <= s && isolated; ++k) {
        isolated = Pixel(x + k, y - s).R <= 32768 && Pixel(x + k, y + s).R <= 32768 &&
                   Pixel(x - s, y + k).R <= 32768 && Pixel(x + s, y + k).R <= 32768;
      }
      // Clearing happens in place, so pixels visited later see this one as dark; the result
      // depends on the scan order.
      if (isolated) Pixel(x, y).R = Pixel(x, y).G = Pixel(x, y).B = 0;
    }
  }
}

void TImage64::AddScaledTo(const TImage64& second, TImage64& destination, float factor,
                           float gain, int32_t offset) const {
  if (!Data || !second.Data || !destination.Data) return;
  // Only the pixel counts are compared, and pixels are paired by index.
  if (second.Size != Size || destination.Size != Size) return;
  for (int32_t i = 0; i < Size; ++i) {
    // Both inputs are copied before the write, so the destination may be either of them. Its alpha
    // is not written.
    const TRGBAPixel64 own = Data[i], sec = second.Data[i];
    auto mix = [&](uint16_t o, uint16_t s) {
      // The offset is added after rounding and before the clamp. With own 1000, second 2000,
      // factor 0.5, gain 2 and offset 100 the result is 2 · (1000 + 1000) + 100 = 4100.
      return ClampWord(offset + int64_t(std::nearbyint(gain * (factor * float(s) + float(o)))));
    };
    TRGBAPixel64& d = destination.Data[i];
    d.R = mix(own.R, sec.R);
    d.G = mix(own.G, sec.G);
    d.B = mix(own.B, sec.B);
  }
}

void TImage64::AddContrastedImg(const TImage64& second, int32_t levelA, int32_t levelB,
                                int32_t gain) {
  if (Width != second.Width || Height != second.Height) {
    ShowMessageProc("Error in TImage64.AddContrastedImg: sizes differ");
    return;
  }
  if (levelA == levelB || !Data || !second.Data) return;
  const int64_t span = int64_t(levelB) - levelA;
  for (int32_t i = 0; i < Size; ++i) {
    uint16_t* own[3] = {&Data[i].R, &Data[i].G, &Data[i].B};
    const uint16_t v[3] = {second.Data[i].R, second.Data[i].G, second.Data[i].B};
    for (int k = 0; k < 3; ++k) {
      // The range levelA..levelB is mapped to 0..gain and limited to it by the next line. With
      // 10000, 20000 and gain 5000, a value of 12000 adds 1000. If levelA is the larger, the span
      // is negative and darker values add more: from 20000 to 10000 the same value adds 4000.
      int64_t add = int64_t(gain) * (v[k] - levelA) / span;
      add = std::max<int64_t>(0, std::min<int64_t>(add, gain));
      *own[k] = uint16_t(std::min<int64_t>(*own[k] + add, 65535));
    }
  }
}

// The weight is the source's share in 256ths, limited to 0..256. At 128, a source word of 1600 and
// an own word of 800 give 1200. Alpha is mixed too, and own pixels beyond the shorter buffer stay
// unchanged.
void TImage64::MixWith(const TImage64& source, int32_t weight) {
  if (!Data || !source.Data) return;
  const uint32_t w = uint32_t(std::clamp(weight, 0, 256)), iw = 256 - w;
  const int32_t n = std::min(Size, source.Size);
  for (int32_t i = 0; i < n; ++i) {
    const TRGBAPixel64 s = source.Data[i];
    TRGBAPixel64& d = Data[i];
    d.R = uint16_t((s.R * w + d.R * iw) >> 8);
    d.G = uint16_t((s.G * w + d.G * iw) >> 8);
    d.B = uint16_t((s.B * w + d.B * iw) >> 8);
    d.A = uint16_t((s.A * w + d.A * iw) >> 8);
  }
}

namespace {

// Replaces each alpha by the largest or smallest among the pixel and its four direct neighbours;
// those beyond the border are left out. The image is overwritten as it goes, so three buffered
// rows hold the alphas from before filtering.
template <bool kMax>
void FilterAlphaCross(TImage64& img) {
  if (!img.Data || img.Width <= 0 || img.Height <= 0) return;
  const int32_t w = img.Width, h = img.Height;
  std::vector<uint16_t> buf(size_t(w) * 3);
  uint16_t* above = buf.data();
  uint16_t* cur = above + w;
  uint16_t* below = cur + w;
  auto load = [&](uint16_t* dst, int32_t y) {
    const TRGBAPixel64* row = img.Row(y);
    for (int32_t x = 0; x < w; ++x) dst[x] = row[x].A;
  };
  auto pick = [](uint16_t a, uint16_t b) { return kMax ? std::max(a, b) : std::min(a, b); };
  load(cur, 0);
  for (int32_t y = 0; y < h; ++y) {
    // The next row is copied before the loop reaches and overwrites it. After the last row below
    // holds old values, which the test of y + 1 keeps from being used.
    if (y + 1 < h) load(below, y + 1);
    TRGBAPixel64* row = img.Row(y);
    for (int32_t x = 0; x < w; ++x) {
      uint16_t v = cur[x];
      if (x > 0) v = pick(v, cur[x - 1]);
      if (x + 1 < w) v = pick(v, cur[x + 1]);
      if (y > 0) v = pick(v, above[x]);
      if (y + 1 < h) v = pick(v, below[x]);
      row[x].A = v;
    }
    // The two swaps rotate the buffers: the current row becomes above, the next one becomes
    // current, and the oldest is free to be loaded again.
    std::swap(above, cur);
    std::swap(cur, below);
  }
}

inline void Sort2(uint16_t& a, uint16_t& b) {
  // Both results are worked out before either reference is written, as the second would otherwise
  // read a changed value.
  const uint16_t lo = std::min(a, b), hi = std::max(a, b);
  a = lo;
  b = hi;
}

#if defined(__SSE2__)
// Words biased by 0x8000 compare as signed 16-bit values, which SSE2 has min and max for.
inline void Sort2(__m128i& a, __m128i& b) {
  const __m128i lo = _mm_min_epi16(a, b);
  b = _mm_max_epi16(a, b);
  a = lo;
}
#endif

// Median of nine by the classic 19-exchange network; T is a word or, with SSE2, eight biased
// words at once (each with its own Sort2).
template <class T>
inline T Median9(T p[9]) {
  Sort2(p[1], p[2]); Sort2(p[4], p[5]); Sort2(p[7], p[8]);
  Sort2(p[0], p[1]); Sort2(p[3], p[4]); Sort2(p[6], p[7]);
  Sort2(p[1], p[2]); Sort2(p[4], p[5]); Sort2(p[7], p[8]);
  Sort2(p[0], p[3]); Sort2(p[5], p[8]); Sort2(p[4], p[7]);
  Sort2(p[3], p[6]); Sort2(p[1], p[4]); Sort2(p[2], p[5]);
  Sort2(p[4], p[7]); Sort2(p[4], p[2]); Sort2(p[6], p[4]);
  Sort2(p[4], p[2]);
  // Only p[4] has a defined rank after the exchanges. The array is left reordered, so callers fill
  // it afresh for each use.
  return p[4];
}

}  // namespace

// Taking the lowest alpha shrinks opaque areas by one pixel at each side. The row buffer is
// allocated before the first write, so if that fails the image is still untouched.
void TImage64::FilterMinAlpha() {
  try {
    FilterAlphaCross<false>(*this);
  } catch (...) {
    ShowErrorAccumulated("Exception in TImage64.FilterMinAlpha");
  }
}

void TImage64::FilterMaxAlpha() {
  try {
    FilterAlphaCross<true>(*this);
  } catch (...) {
    ShowErrorAccumulated("Exception in TImage64.FilterMinAlpha");
  }
}

// Each word of a pixel, alpha included, gets the median of its own 3 × 3 neighbourhood, so a
// result may combine words from different pixels. The image is written in place while the
// unfiltered rows are kept in buffers.
void TImage64::FilterMedian() {
  if (!Data || Width <= 0 || Height <= 0) return;
  try {
    const int32_t w = Width, h = Height;
    // Three unfiltered rows, each padded by one repeated pixel at both ends.
    std::vector<TRGBAPixel64> buf(size_t(w + 2) * 3);
    TRGBAPixel64* above = buf.data();
    TRGBAPixel64* cur = above + (w + 2);
    TRGBAPixel64* below = cur + (w + 2);
    auto load = [&](TRGBAPixel64* dst, int32_t y) {
      // Image column x is stored at x + 1, so the neighbourhood of x is read from padded columns x
      // to x + 2 with no test for the border.
      std::memcpy(dst + 1, Row(y), size_t(w) * sizeof(TRGBAPixel64));
      dst[0] = dst[1];
      dst[w + 1] = dst[w];
    };
    load(cur, 0);
    // The first row stands in as its own upper neighbour, and in the loop the last row as its own
    // lower one.
    std::memcpy(above, cur, size_t(w + 2) * sizeof(TRGBAPixel64));
    for (int32_t y = 0; y < h; ++y) {
      if (y + 1 < h)
        load(below, y + 1);
      else
        std::memcpy(below, cur, size_t(w + 2) * sizeof(TRGBAPixel64));
      TRGBAPixel64* row = Row(y);
      int32_t x = 0;
#if defined(__SSE2__)
      // Two output pixels at once: 16 bytes at padded column x + c hold the neighbours in
      // column c of both, all four words of each.
      const __m128i bias = _mm_set1_epi16(int16_t(0x8000));
      const TRGBAPixel64* lines[3] = {above, cur, below};
      // The furthest read is padded column x + 3, which x + 2 ≤ w keeps within the w + 2 columns
      // of the buffer.
      for (; x + 2 <= w; x += 2) {
        __m128i p[9];
        for (int r = 0; r < 3; ++r)
          for (int c = 0; c < 3; ++c)
            p[r * 3 + c] = _mm_xor_si128(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(lines[r] + x + c)), bias);
        // The same exclusive-or that flipped the top bits restores them. Flipping keeps the order:
        // 0 becomes −32768 and 65535 becomes 32767.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), _mm_xor_si128(Median9(p), bias));
      }
#endif
      // This loop handles the last pixel of an odd width, or the whole row when SSE2 is not
      // available.
      for (; x < w; ++x) {
        const TRGBAPixel64* rows[3] = {above + x, cur + x, below + x};
        uint16_t v[4][9];
        for (int r = 0; r < 3; ++r)
          for (int c = 0; c < 3; ++c) {
            const TRGBAPixel64 p = rows[r][c];
            v[0][r * 3 + c] = p.R;
            v[1][r * 3 + c] = p.G;
            v[2][r * 3 + c] = p.B;
            v[3][r * 3 + c] = p.A;
          }
        row[x] = {Median9(v[0]), Median9(v[1]), Median9(v[2]), Median9(v[3])};
      }
      // The row just filtered becomes "above" (its unfiltered copy is cur).
      std::swap(above, cur);
      std::swap(cur, below);
    }
  } catch (...) {
    ShowErrorAccumulated("Exception in TImage32.FilterMin");
  }
}

}  // namespace chromlet
