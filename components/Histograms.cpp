// Histograms and image statistics of 8-bit images; the scopes are in Histograms_Scopes.cpp and
// the colour planes in Histograms_Planes.cpp. The hue and RGB counts, the two that run on every
// render, count on the strip workers: integer counts add up in any order, and the hue strip's
// first 255 pixels per bin are taken from the strips in scan order, so any number of strips
// gives the bytes one thread gives.
#include "components/Histograms.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "colour/RGBLabXYZ.h"
#include "components/Histograms_internal.h"
#include "components/StripWorkers.h"
#include "core/DebugShowMessage.h"
#include "core/ParallelLoops.h"
#include "core/ShowMessageUniversal.h"

namespace chromlet {

namespace {

constexpr int32_t kStripRows = 64;  // the fewest rows worth a worker
constexpr int32_t kStripFirst = 255;  // pixels a colour-strip bin averages
// Whole-image counts on the loop threads: bands of at least this many pixels, at most so many.
constexpr int64_t kBandPixels = 1 << 16;
constexpr int64_t kMostBands = 64;

bool HasPixels(const TImage32& image) { return image.Data && image.Width > 0 && image.Height > 0 && image.Size > 0; }
bool HasData(const TSample32& s) { return s.Data && s.Length > 0; }

void Zero(TSample32* s) {
  if (s && HasData(*s)) s->Clear();
}

// Cuts tall bins down to the limit, so that one spike does not flatten all the other bins when the
// histogram is later scaled to its largest value.
void Cap(TSample32& s, double limit) {
  if (!HasData(s)) return;
  const float l = float(limit);
  for (int32_t i = 0; i < s.Length; ++i)
    if (s.Data[i] > l) s.Data[i] = l;
}

// Copies counts without scaling them. A sample longer than N keeps zeros in its tail, and a
// shorter one takes just the first bins.
template <size_t N>
void Store(const std::array<int64_t, N>& counts, TSample32& s) {
  if (!HasData(s)) return;
  s.Clear();
  for (int32_t i = 0; i < s.Length && size_t(i) < N; ++i) s.Data[i] = float(counts[size_t(i)]);
}

// x / d truncated for 0 ≤ x < 2^14 and 1 ≤ d ≤ 255, by a reciprocal: the error of
// ceil(2^32 / d) stays below 1/d there, so the quotient is exact.
struct TReciprocals {
  uint64_t Of[256];
  // Of[0] stays 0, so a divisor of 0 would give 0; HueIndex returns before dividing in that case.
  // For d = 3 the entry is 1431655766, and 10 times that shifted right by 32 gives 3.
  constexpr TReciprocals() : Of() {
    for (uint64_t d = 1; d < 256; ++d) Of[d] = ((uint64_t(1) << 32) + d - 1) / d;
  }
};
constexpr TReciprocals kReciprocal;

// Truncates toward zero like the built-in division, without a branch: XOR with the sign and
// subtracting it negates a negative number. For −7 / 2 the magnitude 7 gives 3, which is turned
// back into −3.
inline int32_t DivideSmall(int32_t x, int32_t d) {
  const int32_t sign = x >> 31;  // 0 or −1
  const uint32_t a = uint32_t((x ^ sign) - sign);
  const int32_t q = int32_t((uint64_t(a) * kReciprocal.Of[d]) >> 32);
  return (q ^ sign) - sign;
}

int32_t NearestInt(double v) {
  if (!(v == v)) return 0;
  return int32_t(std::nearbyint(std::clamp(v, -1.0e9, 1.0e9)));
}

TColor ToColor(int64_t r, int64_t g, int64_t b) {
  auto c = [](int64_t v) { return uint32_t(std::clamp<int64_t>(v, 0, 255)); };
  return c(r) | c(g) << 8 | c(b) << 16;
}

// The lightness bin round(L / 100 × (length − 1)), kept inside the histogram; false for NaN.
bool LightnessBin(float l, int32_t length, int32_t& bin) {
  if (!(l == l) || length <= 0) return false;
  // With 256 bins L = 20 lands in bin 51. Values below 0 or above 100 go to the end bins instead
  // of being dropped.
  bin = std::clamp(NearestInt(double(l) / 100.0 * double(length - 1)), 0, length - 1);
  return true;
}

// Colour strips: the first 255 pixels of each bin in the strip image's words.
struct TStripSums {
  std::array<std::array<uint32_t, 3>, 256> Sums{};
  std::array<uint32_t, 256> Count{};
  void Add(int32_t bin, TBGRAPixel32 p) {
    uint32_t& n = Count[size_t(bin)];
    // Once a bin has its 255 pixels later ones are ignored, so the strip shows the earliest
    // colours in scan order and the count still fits the 16-bit word WriteStrip stores it in.
    if (n >= uint32_t(kStripFirst)) return;
    Sums[size_t(bin)][0] += p.R;
    Sums[size_t(bin)][1] += p.G;
    Sums[size_t(bin)][2] += p.B;
    ++n;
  }
  bool Full(int32_t bin) const { return Count[size_t(bin)] >= uint32_t(kStripFirst); }
};

// Averages into the strip's first 256 pixels; lift raises an average whose R + G + B is below
// it by the difference in each channel.
void WriteStrip(const std::array<std::array<uint32_t, 3>, 256>& sums, const std::array<uint32_t, 256>& count,
                TImage64& strip, int32_t lift) {
  if (!strip.Data || strip.Size <= 0) return;
  strip.Clear();
  const int32_t n = std::min<int32_t>(strip.Size, 256);
  for (int32_t b = 0; b < n; ++b) {
    const uint32_t c = count[size_t(b)];
    // An empty bin keeps the cleared value; this test also prevents a division by zero.
    if (c == 0) continue;
    int32_t r = int32_t(sums[size_t(b)][0] / c), g = int32_t(sums[size_t(b)][1] / c), bl = int32_t(sums[size_t(b)][2] / c);
    // The shortfall is added to each channel, not shared among them: an average of (10, 10, 10)
    // with lift 60 becomes (40, 40, 40). With the lifts of 50 and 60 used here a raised channel
    // stays below 120.
    if (r + g + bl < lift) {
      const int32_t add = lift - (r + g + bl);
      r += add;
      g += add;
      bl += add;
    }
    // The 16-bit words hold plain 0..255 channel values, not the full 16-bit range, and the fourth
    // word holds how many pixels were averaged. DrawLHistogramColored relies on that scale when it
    // copies the words into 8-bit pixels.
    strip.Data[b] = {uint16_t(r), uint16_t(g), uint16_t(bl), uint16_t(c)};
  }
}

// cap N / 16, circular 3-tap mean, normalise.
void FinishSmoothed(TSample32& hist, int64_t n) {
  // The cap must precede the smoothing, or a spike would spread into its neighbours at full
  // height. Normalising comes last because both earlier steps change the largest value.
  Cap(hist, double(n) / 16);
  FilterBoxWindow3Loop(hist);
  hist.Normalize();
}

template <typename F>
void ForCounted(const TImage32& image, F f) {
  for (int32_t i = 0; i < image.Size; ++i)
    if (image.Data[i].A != 0) f(image.Data[i]);
}

}  // namespace

namespace histdetail {

// The hue circle has 43 units to a sixth, with pure red at 43, green at 128 and blue at 213; a
// grey has no hue and gives −1. For (200, 100, 50) the red branch gives 100 − 50 = 50, then 50 ×
// 43 / 150 = 14, plus 43 makes 57. The product is at most 255 × 43 = 10965, within the range
// DivideSmall is exact for.
int32_t HueIndex(int32_t r, int32_t g, int32_t b) {
  const int32_t mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
  if (d == 0) return -1;
  // Selections rather than branches: which channel is largest is as good as random in a
  // textured photo.
  const bool rMax = r == mx, gMax = !rMax && g == mx;
  const int32_t n = rMax ? g - b : gMax ? b - r : r - g;
  const int32_t offset = rMax ? 43 : gMax ? 128 : 213;
  int32_t h = DivideSmall(n * 43, d) + offset;
  h -= h >= 256 ? 256 : 0;
  h += h < 0 ? 256 : 0;
  return std::min(h, 255);
}

void CountRGB(const TImage32& image, int32_t mode, TRGBCounts& counts) {
  counts = TRGBCounts();
  if (!HasPixels(image)) return;
  const int bands = RowStripCount(image.Height, kStripRows);
  std::vector<TRGBCounts> local(static_cast<size_t>(bands));
  // Each strip writes to its own element of local, so the workers need no lock, and the sums are
  // merged after all strips are done.
  RunRowStrips(bands, image.Height, [&](int k, int32_t first, int32_t rows) {
    // Counts on the stack, where the compiler knows no store can touch them.
    uint32_t luma[256] = {}, red[256] = {}, green[256] = {}, blue[256] = {};
    uint32_t n = 0;
    for (int32_t y = first; y < first + rows; ++y) {
      const TBGRAPixel32* p = image.Row(y);
      for (int32_t x = 0; x < image.Width; ++x) {
        const TBGRAPixel32 px = p[x];
        if (px.A == 0) continue;
        const int32_t r = px.R, g = px.G, b = px.B;
        ++n;
        // Mode 3 bins each channel relative to the pixel's largest: (200, 100, 50) counts luma
        // 200, red 255, green 128 and blue 64. A black pixel counts as 255 in all three channels,
        // which avoids dividing by zero.
        if (mode >= 3 && mode <= 4) {
          int32_t m = std::max({r, g, b});
          // Raises the maximum along a curve, 200 becoming 244. The result is not below the true
          // maximum, so m − v in the bins stays at 0 or more.
          if (mode == 4) m = 255 - (m - 255) * (m - 255) / 255;
          ++luma[m];
          auto bin = [m](int32_t v) { return m == 0 ? 255 : std::clamp(255 - 255 * (m - v) / m, 0, 255); };
          ++red[bin(r)];
          ++green[bin(g)];
          ++blue[bin(b)];
        } else if (mode >= 5 && mode <= 6) {
          int32_t m = std::min({r, g, b});
          // Squaring can only lower the minimum, 100 becoming 39, so r − m, g − m and b − m remain
          // valid indices of 0 or more.
          if (mode == 6) m = m * m / 255;
          ++luma[m];
          ++red[r - m];
          ++green[g - m];
          ++blue[b - m];
        } else {
          // The weights add up to 100, so white lands in bin 255 and the index cannot leave the
          // array.
          ++luma[(35 * r + 50 * g + 15 * b) / 100];
          ++red[r];
          ++green[g];
          ++blue[b];
        }
      }
    }
    TRGBCounts& c = local[size_t(k)];
    c.N = n;
    for (size_t i = 0; i < 256; ++i) {
      c.Luma[i] = luma[i];
      c.Red[i] = red[i];
      c.Green[i] = green[i];
      c.Blue[i] = blue[i];
    }
  });
  for (const TRGBCounts& c : local) {
    counts.N += c.N;
    for (size_t i = 0; i < 256; ++i) {
      counts.Luma[i] += c.Luma[i];
      counts.Red[i] += c.Red[i];
      counts.Green[i] += c.Green[i];
      counts.Blue[i] += c.Blue[i];
    }
  }
}

void CountHue(const TImage32& image, THueCounts& counts) {
  counts = THueCounts();
  if (!HasPixels(image)) return;
  // Each strip keeps its own first 255 colours per bin; the strips then hand them over in
  // scan order until a bin has its 255.
  struct TLocal {
    std::array<int64_t, 256> Bins{};
    std::array<uint8_t, 256> Listed{};
    std::array<std::array<uint8_t, 3 * kStripFirst>, 256> Colours;
    int64_t N = 0;
  };
  const int bands = RowStripCount(image.Height, kStripRows);
  // Each record holds 256 × 765 = 195840 bytes of colours, so the records live on the heap, one
  // per strip.
  std::vector<std::unique_ptr<TLocal>> local(static_cast<size_t>(bands));
  for (auto& l : local) l = std::make_unique<TLocal>();
  RunRowStrips(bands, image.Height, [&](int k, int32_t first, int32_t rows) {
    TLocal& c = *local[size_t(k)];
    uint32_t bins[256] = {};
    uint8_t listed[256] = {};
    for (int32_t y = first; y < first + rows; ++y) {
      const TBGRAPixel32* p = image.Row(y);
      for (int32_t x = 0; x < image.Width; ++x) {
        const TBGRAPixel32 px = p[x];
        if (px.A == 0) continue;
        const int32_t h = HueIndex(px.R, px.G, px.B);
        if (h < 0) continue;
        ++bins[h];
        // The limit of 255 is also the largest value a uint8_t holds, so listed cannot wrap. The
        // bins go on counting after the colour list is full.
        if (listed[h] < kStripFirst) {
          uint8_t* to = &c.Colours[size_t(h)][size_t(listed[h]) * 3];
          to[0] = px.R;
          to[1] = px.G;
          to[2] = px.B;
          ++listed[h];
        }
      }
    }
    for (size_t b = 0; b < 256; ++b) {
      c.Bins[b] = bins[b];
      c.Listed[b] = listed[b];
      c.N += bins[b];
    }
  });
  // The strips must be visited in index order, top to bottom. If a bin has 200 colours in the
  // first strip and 100 in the second, all 200 are taken and then the first 55, the same 255 a
  // single scan would choose.
  for (const auto& l : local) {
    counts.N += l->N;
    for (size_t b = 0; b < 256; ++b) {
      counts.Bins[b] += l->Bins[b];
      for (int j = 0; j < l->Listed[b] && counts.StripCount[b] < uint32_t(kStripFirst); ++j) {
        const uint8_t* c = &l->Colours[b][size_t(j) * 3];
        counts.Sums[b][0] += c[0];
        counts.Sums[b][1] += c[1];
        counts.Sums[b][2] += c[2];
        ++counts.StripCount[b];
      }
    }
  }
}

}  // namespace histdetail

// ---- Histogram calculators ----

void CalcRGBHistograms(const TImage32& image, TSample32* luma, TSample32& red, TSample32& green, TSample32& blue,
                       int32_t mode) {
  // Without pixels or a usable red sample, all outputs keep what they held. The other samples are
  // checked one by one further down.
  if (!HasPixels(image) || !HasData(red)) return;
  histdetail::TRGBCounts counts;
  histdetail::CountRGB(image, mode, counts);
  if (luma) Store(counts.Luma, *luma);
  Store(counts.Red, red);
  Store(counts.Green, green);
  Store(counts.Blue, blue);
  const double n = double(counts.N);
  if (luma && HasData(*luma)) {
    Cap(*luma, n / 16);
    luma->Normalize();
  }
  TSample32* channels[] = {&red, &green, &blue};
  for (TSample32* c : channels) Cap(*c, n / 8);
  // The three channels share one divisor, so their heights stay comparable with each other. The
  // floor of 1 prevents a division by zero when no pixel was counted.
  const float largest = std::max({red.MaxValue(), green.MaxAbs(), blue.MaxValue(), 1.0f});
  for (TSample32* c : channels) {
    if (!HasData(*c)) continue;
    for (int32_t i = 0; i < c->Length; ++i) {
      const float v = c->Data[i] / largest;
      // Lifts low bars while keeping 0 and 1 fixed: 0.25 becomes 1 − 0.75² = 0.4375.
      c->Data[i] = 1 - (1 - v) * (1 - v);
    }
  }
}

void CalcSaturationHistogram(const TImage32& image, TSample32& hist) {
  if (!HasData(hist)) return;
  std::array<int64_t, 256> bins{};
  int64_t n = 0;
  if (HasPixels(image))
    ForCounted(image, [&](TBGRAPixel32 p) {
      // Saturation is taken here as the largest channel minus the smallest, so greys count in bin
      // 0. Unlike the hue count, they are part of n and so raise the cap.
      ++bins[size_t(std::max({p.R, p.G, p.B}) - std::min({p.R, p.G, p.B}))];
      ++n;
    });
  Store(bins, hist);
  Cap(hist, double(n) / 16);
  hist.Normalize();
}

void CalcHueHistogram(const TImage32& image, TImage64& strip, TSample32& hist) {
  histdetail::THueCounts counts;
  histdetail::CountHue(image, counts);
  Store(counts.Bins, hist);
  WriteStrip(counts.Sums, counts.StripCount, strip, 0);
  // counts.N leaves out greys and transparent pixels, so the cap follows the number of coloured
  // pixels rather than the image size.
  if (HasData(hist)) FinishSmoothed(hist, counts.N);
}

void CalcLumaSaturationHistogram(const TImage32& image, TImage64& strip, TSample32& hist) {
  TStripSums sums;
  std::array<double, 256> saturation{};
  int64_t n = 0;
  if (HasPixels(image))
    ForCounted(image, [&](TBGRAPixel32 p) {
      const int32_t s = std::max({p.R, p.G, p.B}) - std::min({p.R, p.G, p.B});
      if (s <= 0) return;
      // n counts each coloured pixel, including those a full bin turns away below.
      ++n;
      const int32_t bin = (4 * p.R + 10 * p.G + 2 * p.B) >> 4;
      // Leaving before both additions keeps saturation and sums.Count in step; the mean below
      // divides one by the other. It is therefore the mean of the first 255 coloured pixels of
      // that luma.
      if (sums.Full(bin)) return;
      saturation[size_t(bin)] += s / 255.0;
      sums.Add(bin, p);
    });
  if (HasData(hist)) {
    hist.Clear();
    // The bin holds a mean saturation from 0 to 1, not a pixel count. The test on Count leaves
    // empty bins at 0 instead of dividing by zero.
    for (int32_t b = 0; b < std::min<int32_t>(hist.Length, 256); ++b)
      if (sums.Count[size_t(b)] > 0) hist.Data[b] = float(saturation[size_t(b)] / sums.Count[size_t(b)]);
  }
  WriteStrip(sums.Sums, sums.Count, strip, 50);
  if (HasData(hist)) FinishSmoothed(hist, n);
}

void CalcLumaHistogram(const TImage32& image, TImage64& strip, TSample32& hist) {
  TStripSums sums;
  std::array<int64_t, 256> bins{};
  int64_t n = 0;
  if (HasPixels(image))
    ForCounted(image, [&](TBGRAPixel32 p) {
      const int32_t bin = (4 * p.R + 10 * p.G + 2 * p.B) >> 4;
      ++bins[size_t(bin)];
      ++n;
      // Add stops taking colours at 255 per bin, while the histogram bins above count on without
      // that limit.
      sums.Add(bin, p);
    });
  Store(bins, hist);
  WriteStrip(sums.Sums, sums.Count, strip, 60);
  if (HasData(hist)) FinishSmoothed(hist, n);
}

void CalcRedChannelHistogram(const TImage32& image, TSample32& hist) {
  if (!HasData(hist)) return;
  std::array<int64_t, 256> bins{};
  int64_t n = 0;
  if (HasPixels(image))
    ForCounted(image, [&](TBGRAPixel32 p) {
      ++bins[p.R];
      ++n;
    });
  Store(bins, hist);
  Cap(hist, double(n) / 16);
  hist.Normalize();
}

// ---- Lightness and chroma ----

namespace {

struct TModelConverter {
  const TColorModelRecord& Model = CurrentColorModel();
  const TModelColor* Table = nullptr;
  void operator()(TBGRAPixel32 p, float& l, float& x, float& y) const {
    if (Table) {
      // The table needs an entry for each of the 256³ = 16777216 colours, with blue varying
      // fastest: R 1, G 2, B 3 is entry 65536 + 512 + 3 = 66051.
      const TModelColor& c = Table[size_t(p.B) | size_t(p.G) << 8 | size_t(p.R) << 16];
      l = c.L;
      x = c.X;
      y = c.Y;
    } else {
      Model.RGBToModel(p.R / 255.0f, p.G / 255.0f, p.B / 255.0f, l, x, y);
    }
  }
};

// Shared by the three lightness–chroma profiles: count and chroma sums per lightness bin, the
// chroma distribution when asked; then the mean chroma / 128, the optional cap, normalisation.
struct TLightnessChroma {
  TSample32& Count;
  TSample32& Chroma;
  TSample32* Distribution;
  int64_t N = 0;

  // Has to run before the first Add, which adds to whatever the samples hold. Distribution may be
  // null.
  void Begin() {
    Zero(&Count);
    Zero(&Chroma);
    Zero(Distribution);
  }
  void Add(float l, float x, float y) {
    int32_t bin;
    if (!LightnessBin(l, Count.Length, bin)) return;
    const float chroma = std::sqrt(x * x + y * y);
    ++N;
    Count.Data[bin] += 1;
    // The bin was limited by the length of Count alone, so a shorter Chroma needs its own check.
    if (bin < Chroma.Length) Chroma.Data[bin] += chroma;
    if (Distribution && HasData(*Distribution)) {
      const int32_t last = std::min<int32_t>(255, Distribution->Length - 1);
      // Chroma 130 is the top of the scale: with 256 bins, chroma 26 lands in bin 51. Larger
      // values go to the last usable bin, which is 255 at most.
      const int32_t d = std::clamp(NearestInt(double(chroma) / 130.0 * double(Distribution->Length - 1)), 0, last);
      Distribution->Data[d] += 1;
    }
  }
  void End(bool clip) {
    const int32_t n = std::min(Count.Length, Chroma.Length);
    // The + 1 avoids dividing by zero in empty bins and pulls down thinly filled ones: one pixel
    // of chroma 64 gives 64 / 2 / 128 = 0.25, while 99 such pixels give 0.495. Count must still
    // hold raw counts here, so its cap and normalisation follow.
    for (int32_t b = 0; b < n; ++b) Chroma.Data[b] = Chroma.Data[b] / (Count.Data[b] + 1) / 128;
    if (clip) {
      Cap(Count, double(N) / 64);
      Cap(Chroma, double(N) / 64);
    }
    Count.Normalize();
    Chroma.Normalize();
    if (Distribution && HasData(*Distribution)) Distribution->Normalize();
  }
};

}  // namespace

void CalcLightnessChroma(const TImage32& image, TSample32& count, TSample32& chroma, const TModelColor* table) {
  if (!HasData(count) || !HasData(chroma)) return;
  TLightnessChroma profile{count, chroma, nullptr};
  profile.Begin();
  TModelConverter convert;
  // With a null table the converter works out each pixel through the colour model instead.
  convert.Table = table;
  if (HasPixels(image))
    ForCounted(image, [&](TBGRAPixel32 p) {
      float l, x, y;
      convert(p, l, x, y);
      profile.Add(l, x, y);
    });
  profile.End(false);
}

void CalcLightnessChromaHistograms(const TImage32& image, TSample32& count, TSample32& chroma, bool clip,
                                   TSample32& distribution) {
  if (!HasData(count) || !HasData(chroma)) return;
  TLightnessChroma profile{count, chroma, &distribution};
  profile.Begin();
  TModelConverter convert;
  if (HasPixels(image))
    ForCounted(image, [&](TBGRAPixel32 p) {
      float l, x, y;
      convert(p, l, x, y);
      profile.Add(l, x, y);
    });
  profile.End(clip);
}

void CalcLightnessChromaFromColors(const TImage128& colors, TSample32& count, TSample32& chroma, bool clip,
                                   TSample32& distribution) {
  if (!HasData(count) || !HasData(chroma)) return;
  TLightnessChroma profile{count, chroma, &distribution};
  profile.Begin();
  if (colors.Data)
    for (int32_t i = 0; i < colors.Size; ++i) {
      const TBGRAPixel128& c = colors.Data[i];
      // Written as a negation so that a NaN alpha is skipped too.
      if (!(c.A > 0)) continue;
      // The image's R, G and B already carry lightness and the two chroma coordinates, so no
      // conversion is made.
      profile.Add(c.R, c.G, c.B);
    }
  profile.End(clip);
}

void CalcModelChannelHistograms(const TImage32& image, TSample32& lightness, TSample32& x, bool clip, float margin,
                                TSample32& y) {
  // Clearing comes before the pixel check, so an empty image leaves zeros rather than the previous
  // histogram.
  Zero(&lightness);
  Zero(&x);
  Zero(&y);
  if (!HasPixels(image)) return;
  const TModelConverter convert;
  // Integer counts per band of rows on the loop threads, summed afterwards: the same counts in
  // any order, and exact where a float bin would stop counting at 2^24.
  const int32_t lengths[3] = {HasData(lightness) ? lightness.Length : 0, HasData(x) ? x.Length : 0,
                              HasData(y) ? y.Length : 0};
  const int32_t stride = lengths[0] + lengths[1] + lengths[2];
  const int64_t size = image.Size;
  // An image of 1000000 pixels gets bands of 65536 and so 16 of them; one of 24000000 gets bands
  // of 375000 and so 64. This bounds the memory for the counters.
  const int64_t grain = std::max<int64_t>(kBandPixels, (size + kMostBands - 1) / kMostBands);
  const int64_t bands = (size + grain - 1) / grain;
  // Each band owns one slice: the lightness bins, the x bins, the y bins, and one last slot for
  // its number of kept pixels.
  std::vector<int64_t> counts(size_t(bands * (stride + 1)), 0);
  auto plane = [](float v, int32_t length, int64_t* bins) {
    if (length <= 0 || !(v == v)) return;
    // Maps −100..100 onto the whole histogram, with 0 in the middle: with 256 bins, 50 gives 0.75
    // × 255 = 191.25, so bin 191. Values beyond that range go to the end bins.
    ++bins[std::clamp(NearestInt((double(v) / 200.0 + 0.5) * double(length - 1)), 0, length - 1)];
  };
  ParallelFor(size, grain, [&](int64_t begin, int64_t end) {
    // The band's slice is found from begin, which relies on each range starting at a multiple of
    // grain. Two ranges starting within the same band would write to the same counters.
    int64_t* own = counts.data() + begin / grain * (stride + 1);
    int64_t* bx = own + lengths[0];
    int64_t* by = bx + lengths[1];
    int64_t n = 0;
    for (int64_t i = begin; i < end; ++i) {
      const TBGRAPixel32 p = image.Data[i];
      if (p.A == 0) continue;
      float l, cx, cy;
      convert(p, l, cx, cy);
      // A pixel outside the margins is left out of all three histograms, not just lightness. The
      // negated form also drops a NaN lightness.
      if (!(l >= margin && l <= 100 - margin)) continue;
      ++n;
      int32_t bin;
      if (lengths[0] > 0 && LightnessBin(l, lengths[0], bin)) ++own[bin];
      plane(cx, lengths[1], bx);
      plane(cy, lengths[2], by);
    }
    own[stride] = n;
  });
  int64_t n = 0;
  TSample32* samples[3] = {&lightness, &x, &y};
  for (int64_t band = 0; band < bands; ++band) {
    const int64_t* own = counts.data() + band * (stride + 1);
    n += own[stride];
    // The first band's slice serves as the running total, so adding it to itself would double its
    // counts. Its pixel number has already been added to n above.
    if (band == 0) continue;
    int64_t* sum = counts.data();
    for (int32_t k = 0; k < stride; ++k) sum[k] += own[k];
  }
  // offset steps through the slice in the order in which it was laid out, and a sample without
  // data has length 0 and is passed over. The samples receive counts, not values scaled to 1.
  for (int32_t s = 0, offset = 0; s < 3; offset += lengths[s], ++s)
    for (int32_t k = 0; k < lengths[s]; ++k) samples[s]->Data[k] = float(counts[size_t(offset + k)]);
  if (clip) {
    Cap(lightness, double(n) / 64);
    Cap(x, double(n) / 64);
    Cap(y, double(n) / 64);
  }
}

// ---- Averages ----

namespace {

// The pixels the averages take: 0 … Size − Width − 2, each with alpha and with alpha at its
// diagonal neighbour (so the last row and the last pixel above it never count).
template <typename F>
void ForAveraged(const TImage32& image, F f) {
  if (!HasPixels(image)) return;
  // For 4 × 3 pixels this is 12 − 4 − 2 = 6, whose diagonal neighbour 6 + 4 + 1 = 11 is the last
  // pixel, so no read passes the end. Images too small for this give a negative value and the loop
  // does not run.
  const int64_t last = int64_t(image.Size) - image.Width - 2;
  for (int64_t i = 0; i <= last; ++i)
    if (image.Data[i].A != 0 && image.Data[i + image.Width + 1].A != 0) f(i, i == last);
}

}  // namespace

TColor CalcAverageColor(const TImage32& image, bool useBlocks, TColor& darkest, TColor& brightest) {
  // These are also the results when no pixel qualifies: darkest white, brightest black, and an
  // average of 0.
  darkest = ToColor(255, 255, 255);
  brightest = 0;
  try {
    int64_t sum[3] = {0, 0, 0}, n = 0;
    int32_t dark[3] = {255, 255, 255}, bright[3] = {0, 0, 0};
    int32_t darkKey = 65535, brightKey = 0;
    const int32_t w = image.Width;
    ForAveraged(image, [&](int64_t i, bool last) {
      const TBGRAPixel32 p = image.Data[i];
      sum[0] += p.R;
      sum[1] += p.G;
      sum[2] += p.B;
      ++n;
      if (useBlocks && !last) {
        const TBGRAPixel32 q[4] = {p, image.Data[i + 1], image.Data[i + w], image.Data[i + w + 1]};
        const int32_t r = (q[0].R + q[1].R + q[2].R + q[3].R) / 4;
        const int32_t g = (q[0].G + q[1].G + q[2].G + q[3].G) / 4;
        const int32_t b = (q[0].B + q[1].B + q[2].B + q[3].B) / 4;
        // The key is at most 98 × 255 = 24990, below the starting darkKey, so the first block
        // taken sets the darkest colour. Strict comparisons keep the earlier block on a tie.
        const int32_t key = 29 * r + 58 * g + 11 * b;
        if (key < darkKey) {
          darkKey = key;
          dark[0] = r, dark[1] = g, dark[2] = b;
        }
        if (key > brightKey) {
          brightKey = key;
          bright[0] = r, bright[1] = g, bright[2] = b;
        }
      } else {
        // The extremes are taken per channel, so the result may be a colour no pixel has: (10,
        // 200, 0) and (200, 10, 50) give the darkest (10, 10, 0).
        const int32_t c[3] = {p.R, p.G, p.B};
        for (int k = 0; k < 3; ++k) {
          dark[k] = std::min(dark[k], c[k]);
          bright[k] = std::max(bright[k], c[k]);
        }
      }
    });
    darkest = ToColor(dark[0], dark[1], dark[2]);
    brightest = ToColor(bright[0], bright[1], bright[2]);
    if (n == 0) return 0;
    return ToColor(sum[0] / n, sum[1] / n, sum[2] / n);
  } catch (...) {
    ShowMessageThreadSafe("Exception in CalcAverageColor, ImgSize=" + std::to_string(image.Size));
    return 0;
  }
}

TColor CalcAverageNeutralColor(const TImage32& image, int32_t limit) {
  int64_t sum[3] = {0, 0, 0}, n = 0;
  ForAveraged(image, [&](int64_t i, bool) {
    const TBGRAPixel32 p = image.Data[i];
    const int32_t total = p.R + p.G + p.B;
    if (total < 128 || total > 512) return;
    const int32_t mx = std::max({p.R, p.G, p.B}), mn = std::min({p.R, p.G, p.B});
    // Rejects a pixel when (mx − mn) / mx exceeds limit / 255, multiplied out to avoid the
    // division. With limit 51 and mx 200, a minimum of 150 is rejected (10200 < 12750) and 160 is
    // kept (10200 on both sides). A limit of 255 or more turns the test off.
    if (limit < 255 && int64_t(limit) * mx < int64_t(mx - mn) * 255) return;
    sum[0] += p.R;
    sum[1] += p.G;
    sum[2] += p.B;
    ++n;
  });
  if (n == 0) return 0;
  return ToColor(sum[0] / n, sum[1] / n, sum[2] / n);
}

void BuildColorSortStrip(const TImage32& image, TImage32& strip, bool byHue) {
  if (!HasPixels(strip)) return;
  const int32_t w = image.Width - image.MarginLeft - image.MarginRight;
  const int32_t h = image.Height - image.MarginTop - image.MarginBottom;
  if (!HasPixels(image) || image.Width <= 1 || w <= 0 || h <= 0 || image.MarginLeft < 0 || image.MarginTop < 0) {
    strip.Clear();
    return;
  }
  const int64_t n = int64_t(w) * h;
  TBGRAPixel32* row = strip.Row(0);
  for (int32_t i = 0; i < strip.Width; ++i) {
    // Spreads the samples evenly over the area inside the margins in scan order: 101 pixels into a
    // strip 4 wide takes pixels 0, 25, 50 and 75. The 64-bit product keeps large images from
    // overflowing.
    const int64_t k = int64_t(i) * (n - 1) / strip.Width;
    TBGRAPixel32 p = image.Pixel(image.MarginLeft + int32_t(k % w), image.MarginTop + int32_t(k / w));
    // Pixels that are mostly transparent become black, get key 0 and so sort to the front.
    if (p.A < 129) p = {0, 0, 0, 0};
    int32_t key;
    if (byHue) {
      const int32_t mx = std::max({p.R, p.G, p.B}), mn = std::min({p.R, p.G, p.B}), d = mx - mn;
      if (d == 0) {
        key = 0;
      } else {
        double v;
        if (p.R == mx)
          v = double(p.G - p.B) * 43 / d;
        else if (p.G == mx)
          v = double(p.B - p.R) * 43 / d + 85;
        else
          v = double(p.R - p.G) * 43 / d + 171;
        // Here red is at 0, green at 85 and blue at 171, unlike the scale of HueIndex. Reds
        // leaning to blue come out negative and wrap to the top: (200, 0, 50) gives −10.75,
        // rounded to −11, then 244.
        key = NearestInt(v);
        if (key < 0) key += 255;
      }
    } else {
      key = (3 * p.R + 6 * p.G + 2 * p.B) / 11;
    }
    // Alpha carries the sort key from here on, also in the finished strip, so it does not describe
    // opacity there.
    p.A = uint8_t(std::clamp(key, 0, 255));
    row[i] = p;
  }
  // A stable sort keeps pixels of equal key in the order they were sampled, so the same image
  // gives the same strip.
  std::stable_sort(row, row + strip.Width, [](TBGRAPixel32 a, TBGRAPixel32 b) { return a.A < b.A; });
  // Row 0 is complete by now, and the other rows are copies of it.
  for (int32_t y = 1; y < strip.Height; ++y) std::copy(row, row + strip.Width, strip.Row(y));
}

// ---- Histogram drawing ----

namespace {

// The bar of column i: value at bin i × (length − 1) / (width − 3), top row round((1 − v) × H)
// limited to 0 … H.
int32_t BarTop(const TSample32& hist, int32_t i, int32_t width, int32_t height, int32_t* bin = nullptr) {
  // The width must exceed 3, or the divisor is zero or negative; the drawing functions return
  // early in that case. The last column, i = width − 3, reads the last bin exactly.
  const int32_t b = int32_t(int64_t(i) * (hist.Length - 1) / (width - 3));
  if (bin) *bin = b;
  const float v = hist.Data[b];
  // A value of 0.25 in a height of 100 gives row 75, and 0 gives the height itself, so no row is
  // drawn. Values outside 0..1 are held to the picture.
  return std::clamp(NearestInt((1.0 - double(v)) * height), 0, height);
}

// g starts at 192 and becomes g × 4 / 5 + 16 for every further row.
template <typename Set>
void DrawFadingBar(TImage32& image, int32_t column, int32_t top, Set set) {
  // The rows run 192, 169, 151 and so on down to 80, where 80 × 4 / 5 + 16 is 80 again, so long
  // bars end in an even tone and not in black.
  int32_t g = 192;
  for (int32_t y = top; y < image.Height; ++y) {
    set(image.Pixel(column, y), uint8_t(g));
    g = g * 4 / 5 + 16;
  }
}

void DrawGrid(TImage32& image, int32_t lines) {
  for (int32_t k = 0; k < lines; ++k) {
    // lines must be at least 2 for this division. A width of 257 with 5 lines gives columns 0, 64,
    // 128, 192 and 256, both edges included.
    const int32_t x = k * (image.Width - 1) / (lines - 1);
    for (int32_t j = 0; j < image.Height / 3; ++j) {
      TBGRAPixel32& p = image.Pixel(x, 3 * j);
      // XOR changes the pixel whatever lies beneath, so the dots show on bars and on background
      // alike. Drawing the same grid a second time would erase it.
      p.R ^= 0x3F;
      p.G ^= 0x3F;
      p.B ^= 0x3F;
    }
  }
}

template <typename Set>
void DrawMarker(TImage32& image, int32_t level, int32_t rows, Set set) {
  // A negative level means no marker. Level 255 falls on the last column, and higher levels stay
  // there.
  if (level < 0) return;
  const int32_t x = int32_t(std::min<int64_t>(image.Width - 1, int64_t(level) * (image.Width - 1) / 255));
  for (int32_t j = 0; j < rows && 2 * j < image.Height; ++j) set(image.Pixel(x, 2 * j));
}

}  // namespace

void DrawRGBHistogram(const TSample32& red, const TSample32& green, const TSample32& blue, int32_t markerRed,
                      int32_t markerGreen, int32_t markerBlue, bool grid, TImage32& image) {
  if (!HasPixels(image)) return;
  try {
    image.Clear();
    // Guards the division in BarTop; a picture this narrow stays cleared, without grid or markers.
    if (image.Width - 3 <= 0) return;
    const TSample32* hists[] = {&red, &green, &blue};
    for (int c = 0; c < 3; ++c) {
      if (!HasData(*hists[c])) continue;
      // The bars fill columns 1 to Width − 2, leaving the outermost columns free. Each channel
      // writes its own byte alone, so overlapping bars mix: red over green shows yellow.
      for (int32_t i = 0; i <= image.Width - 3; ++i)
        DrawFadingBar(image, i + 1, BarTop(*hists[c], i, image.Width, image.Height), [c](TBGRAPixel32& p, uint8_t g) {
          (c == 0 ? p.R : c == 1 ? p.G : p.B) = g;
        });
    }
    // The grid must follow the bars because it inverts what is already drawn, and the markers come
    // last so that their 255 is not altered by it.
    if (grid) DrawGrid(image, 5);
    DrawMarker(image, markerRed, (image.Height - 1) / 2, [](TBGRAPixel32& p) { p.R = 255; });
    DrawMarker(image, markerGreen, (image.Height - 1) / 2, [](TBGRAPixel32& p) { p.G = 255; });
    DrawMarker(image, markerBlue, image.Height / 2, [](TBGRAPixel32& p) { p.B = 255; });
  } catch (...) {
    ShowMessageThreadSafe("Exception in DrawRGBHistogram: Y=" + std::to_string(image.Height));
  }
}

void DrawLHistogram(const TSample32& hist, TImage32& image, bool grid, int32_t marker) {
  if (!HasPixels(image)) return;
  image.Clear();
  if (image.Width - 3 <= 0) return;
  if (HasData(hist))
    for (int32_t i = 0; i <= image.Width - 3; ++i)
      DrawFadingBar(image, i + 1, BarTop(hist, i, image.Width, image.Height),
                    [](TBGRAPixel32& p, uint8_t g) { p.R = p.G = p.B = g; });
  if (grid) DrawGrid(image, 5);
  DrawMarker(image, marker, (image.Height - 1) / 2, [](TBGRAPixel32& p) { p.R = p.G = p.B = 255; });
}

void DrawLHistogramColored(const TSample32& hist, TImage32& image, const TImage64& strip, int32_t marker, bool grid) {
  if (!HasPixels(image)) return;
  image.Clear();
  if (image.Width - 3 <= 0) return;
  if (HasData(hist))
    for (int32_t i = 0; i <= image.Width - 3; ++i) {
      int32_t bin;
      const int32_t top = BarTop(hist, i, image.Width, image.Height, &bin);
      TBGRAPixel32 colour{0, 0, 0, 0};
      if (strip.Data && strip.Size > 0) {
        // The index is held to the 256 colours WriteStrip fills and to the strip's own size, so a
        // longer histogram repeats the last colour.
        const TRGBAPixel64 s = strip.Data[std::min({bin, 255, strip.Size - 1})];
        colour = {uint8_t(std::min<int>(s.B, 255)), uint8_t(std::min<int>(s.G, 255)), uint8_t(std::min<int>(s.R, 255)), 0};
      }
      for (int32_t y = top; y < image.Height; ++y) image.Pixel(i + 1, y) = colour;
    }
  if (grid) DrawGrid(image, 7);
  DrawMarker(image, marker, (image.Height - 1) / 2, [](TBGRAPixel32& p) { p.R = p.G = p.B = 255; });
}

void DrawSampleHistogram(const TSample32& hist, TImage32& image, bool keepBackground) {
  if (!HasPixels(image)) return;
  // With keepBackground set the bars go over whatever the picture already shows; otherwise it is
  // first filled with dark grey.
  if (!keepBackground)
    for (int32_t i = 0; i < image.Size; ++i) image.Data[i] = {40, 40, 40, 0};
  if (image.Width - 3 <= 0 || !HasData(hist)) return;
  // A pen line from the bottom edge up to the bar's top, the end point not drawn.
  for (int32_t a = 0; a <= image.Width - 3; ++a) {
    const int32_t top = BarTop(hist, a, image.Width, image.Height);
    // Starting at top + 1 leaves the top row of the bar undrawn, so a bar one row high does not
    // appear.
    for (int32_t y = std::max(top + 1, 0); y < image.Height; ++y) image.Pixel(a + 1, y) = {80, 80, 80, 0};
  }
}

namespace {

// Writes the first row of a gradient: pixel e gets f(e) as a TColor, alpha 255.
template <typename F>
void FillFirstRow(TImage32& image, F f) {
  // Another width is reported but still filled, as long as it is more than 1; the gradients divide
  // by Width − 1.
  if (image.Width != 256) ShowMessage("FillGradient size error");
  if (!HasPixels(image) || image.Width - 1 <= 0) return;
  for (int32_t e = 0; e < image.Width; ++e) {
    const TColor c = f(e, image.Width - 1);
    // The pixel takes blue first, while a TColor has red in its low byte, hence the shifts in
    // descending order.
    image.Data[e] = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 255};
  }
}

}  // namespace

void FillGradient(TImage32& image, TColor color) {
  int32_t c[3] = {int32_t(color & 0xFF), int32_t((color >> 8) & 0xFF), int32_t((color >> 16) & 0xFF)};
  const int32_t mx = std::max({c[0], c[1], c[2]});
  // Scales the colour so that its largest channel reaches 255: (100, 50, 0) becomes (255, 127, 0).
  // Black has no hue to keep and becomes white. The row then runs from black at the left to this
  // colour at the right.
  for (int32_t& v : c) v = mx == 0 ? 255 : v * 255 / mx;
  FillFirstRow(image, [&](int32_t f, int32_t last) { return ToColor(c[0] * f / last, c[1] * f / last, c[2] * f / last); });
}

void FillGradientSaturated(TImage32& image, TColor color) {
  const uint32_t s = MaximizeColorSaturation(color), c = ComplementColor(s);
  auto ch = [](uint32_t v, int k) { return int32_t((v >> (8 * k)) & 0xFF); };
  FillFirstRow(image, [&](int32_t e, int32_t last) {
    // At e = 0 the weight lies wholly on the complement and at e = last on the saturated colour,
    // so both ends are exact.
    auto mix = [&](int k) { return ((last - e) * ch(c, k) + e * ch(s, k)) / last; };
    return ToColor(mix(0), mix(1), mix(2));
  });
}

}  // namespace chromlet
