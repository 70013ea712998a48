// Colour planes of the current grid colour model, chroma plots and their densities, the 2D
// curves planes and the hue wheels. Plane column j of width W is X = j / W × 200 − 100, row i of
// height H is Y = (1 − i / H) × 200 − 100; a plot transform puts a colour at
// (round(ox + sx × X), round(oy − sy × Y)).
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "colour/RGBLabXYZ.h"
#include "components/Histograms.h"
#include "core/DebugShowMessage.h"
#include "core/ParallelLoops.h"
#include "lut/Lib3DLUT.h"

namespace chromlet {

namespace {

// Written into byte fields through braced initialisers; that compiles only because the value is a
// constant that fits a byte.
constexpr uint32_t kBorderGrey = 96;
// The same grey as kBorderGrey in 16-bit words: 96 × 256 = 24576.
constexpr uint16_t kCentreGrey96 = 24576;  // 0x6000

bool HasPixels(const TImage32& image) { return image.Data && image.Width > 0 && image.Height > 0 && image.Size > 0; }
template <typename T>
bool HasPixelsOf(const T& image) {
  return image.Data && image.Width > 0 && image.Height > 0 && image.Size > 0;
}
bool HasData(const TSample32& s) { return s.Data && s.Length > 0; }

// Rounds a double to an integer without an undefined cast: NaN gives 0 and infinities end at ±1e9,
// which fits int32_t. In the default rounding mode halves go to the even neighbour, so 2.5 gives 2
// and 3.5 gives 4.
int32_t Nearest(double v) {
  if (!(v == v)) return 0;
  return int32_t(std::nearbyint(std::clamp(v, -1.0e9, 1.0e9)));
}

// c × scale rounded and limited to 0 … top (NaN counts as 0).
int32_t Channel(float c, double scale, int32_t top) { return std::clamp(Nearest(double(c) * scale), 0, top); }

bool InFrame(int32_t j, int32_t i, int32_t w, int32_t h, int32_t border) {
  return j < border || i < border || j >= w - border || i >= h - border;
}
// The kept columns 16 … w − 16 lie evenly about w / 2, the column where X is 0: for w = 64 they
// are 16 … 48 about 32. Planes too small for this have no centre area.
bool InCentre(int32_t j, int32_t i, int32_t w, int32_t h) { return j >= 16 && j < w - 15 && i >= 16 && i < h - 15; }

// The lightness of row i: the argument, except for HSP Itten, whose plane runs from 70 at the
// top down towards 20.
float PlaneLightness(const TColorModelRecord& model, float lightness, int32_t i, int32_t h) {
  // For h = 100 the Itten branch gives 70 at row 0, 45 at row 50 and 20.5 at row 99, so 20 itself
  // is not reached.
  return model.Model == gcmHSPItten ? 70.0f - float(i) / float(h) * 50.0f : lightness;
}

// Returns false, leaving column and row unset, when the plane has no room or the position is NaN;
// callers must test the result before indexing. Colours beyond the plane are not dropped but pile
// up on its edge: with w = 256 a column of 328 becomes 254.
bool PlotPosition(const TPlotTransform& t, float x, float y, int32_t w, int32_t h, int32_t& column, int32_t& row) {
  if (w < 2 || h < 1) return false;
  const double c = double(t.OffsetX) + double(t.ScaleX) * x, r = double(t.OffsetY) - double(t.ScaleY) * y;
  if (!(c == c) || !(r == r)) return false;
  column = std::clamp(Nearest(c), 0, w - 2);
  row = std::clamp(Nearest(r), 0, h - 1);
  return true;
}

// Stops at 255 instead of wrapping to 0, which Image32ShadeByDensity would read as a pixel nothing
// fell on.
void Saturate(uint8_t& b) {
  if (b < 255) ++b;
}

}  // namespace

// ---- Colour planes ----

void DrawModelPlane32(TImage32& image, bool withCentre, float lightness) {
  if (!HasPixels(image)) return;
  const TColorModelRecord& model = CurrentColorModel();
  const int32_t w = image.Width, h = image.Height;
  const TBGRAPixel32 grey{kBorderGrey, kBorderGrey, kBorderGrey, 0};
  for (int32_t i = 0; i < h; ++i) {
    TBGRAPixel32* row = image.Row(i);
    const float l = PlaneLightness(model, lightness, i, h);
    // Row 0 is Y = 100 and row h / 2 is Y = 0; the last row stays one step above −100 because the
    // division is by h, not h − 1.
    const float y = (1 - float(i) / float(h)) * 200 - 100;
    for (int32_t j = 0; j < w; ++j) {
      // The frame is drawn whatever withCentre says. Grey pixels skip the model conversion, the
      // costly part of the loop.
      if (InFrame(j, i, w, h, 2) || (withCentre && InCentre(j, i, w, h))) {
        row[j] = grey;
        continue;
      }
      float r, g, b;
      model.ModelToRGB(l, float(j) / float(w) * 200 - 100, y, r, g, b);
      // Clearing the lowest bit keeps every channel of the plane even, so full strength is 254,
      // not 255.
      row[j] = {uint8_t(Channel(b, 255, 255) & 0xFE), uint8_t(Channel(g, 255, 255) & 0xFE),
                uint8_t(Channel(r, 255, 255) & 0xFE), 0};
    }
  }
}

// Unlike the 32-bit plane this one has no frame, and only R, G and B are written: Count and Sum
// left in the pixels by a plot survive the drawing.
void DrawModelPlane96(TImage96& image, bool withCentre, float lightness) {
  if (!HasPixelsOf(image)) return;
  const TColorModelRecord& model = CurrentColorModel();
  const int32_t w = image.Width, h = image.Height;
  for (int32_t i = 0; i < h; ++i) {
    TPixel96* row = image.Row(i);
    const float l = PlaneLightness(model, lightness, i, h);
    const float y = (1 - float(i) / float(h)) * 200 - 100;
    for (int32_t j = 0; j < w; ++j) {
      if (withCentre && InCentre(j, i, w, h)) {
        row[j].R = row[j].G = row[j].B = kCentreGrey96;
        continue;
      }
      float r, g, b;
      model.ModelToRGB(l, float(j) / float(w) * 200 - 100, y, r, g, b);
      row[j].R = uint16_t(Channel(r, 65535, 65535));
      row[j].G = uint16_t(Channel(g, 65535, 65535));
      row[j].B = uint16_t(Channel(b, 65535, 65535));
    }
  }
}

void Image96DrawCenterAxes(TImage96& image) {
  if (!HasPixelsOf(image)) return;
  // Moves a channel a quarter of the way to white. The largest input gives 65535 × 3 / 4 + 16383 =
  // 49151 + 16383 = 65534, so the word cannot overflow.
  auto lighten = [](TPixel96& p) {
    p.R = uint16_t(p.R * 3 / 4 + 16383);
    p.G = uint16_t(p.G * 3 / 4 + 16383);
    p.B = uint16_t(p.B * 3 / 4 + 16383);
  };
  // Steps of two give dotted lines. When both w / 2 and h / 2 are even the crossing pixel lies on
  // both and is lightened twice.
  for (int32_t i = 0; i < image.Height; i += 2) lighten(image.Pixel(image.Width / 2, i));
  for (int32_t j = 0; j < image.Width; j += 2) lighten(image.Pixel(j, image.Height / 2));
}

void DrawABLDistribution(TImage32& imageAL, TImage32& imageBL, bool withCentre, float scale, float angle) {
  // One loop with one width and height writes both images, so a size mismatch has to be refused
  // before any pixel is touched.
  if (imageAL.Width != imageBL.Width) {
    ShowMessageThreadSafe("Error in DrawABLDistribution: ImgAL and ImgBL width differ");
    return;
  }
  if (imageAL.Height != imageBL.Height) {
    ShowMessageThreadSafe("Error in DrawABLDistribution: ImgAL and ImgBL Height differ");
    return;
  }
  if (!HasPixels(imageAL) || !HasPixels(imageBL)) return;
  const TColorModelRecord& model = CurrentColorModel();
  const int32_t w = imageAL.Width, h = imageAL.Height;
  const float cb = std::cos(angle) / scale, sb = std::sin(angle) / scale;
  const TBGRAPixel32 grey{kBorderGrey, kBorderGrey, kBorderGrey, 0};
  auto colour = [&](float l, float x, float y) {
    float r, g, b;
    model.ModelToRGB(l, x, y, r, g, b);
    // Compresses the channel into the upper range: 0 gives 64, 1.0 gives 128 + 64 = 192, and
    // values above 1 may go on to 190 + 64 = 254. The cap at 191 is what keeps the sum within a
    // byte.
    auto c = [](float v) { return uint8_t((Channel(v, 128, 191) & 0xFE) + 64); };
    return TBGRAPixel32{c(b), c(g), c(r), 0};
  };
  // Here j counts rows and i columns, the reverse of DrawModelPlane32.
  for (int32_t j = 0; j < h; ++j) {
    const float l = (1 - float(j) / float(h)) * 100;
    for (int32_t i = 0; i < w; ++i) {
      if (InFrame(i, j, w, h, 2) || (withCentre && InCentre(i, j, w, h))) {
        imageAL.Pixel(i, j) = imageBL.Pixel(i, j) = grey;
        continue;
      }
      const float c = float(i) / float(w) * 200 - 100;
      // c is a signed chroma, negative in the left half. The two directions, (cos, −sin) and (sin,
      // cos), are perpendicular: at angle 0 the first image runs along X and the second along Y.
      imageAL.Pixel(i, j) = colour(l, c * cb, -c * sb);
      imageBL.Pixel(i, j) = colour(l, c * sb, c * cb);
    }
  }
}

// ---- Plots ----

void PlotChromaFromColors(const TImage128& colors, TImage32& image, const TPlotTransform& t) {
  if (!colors.Data || !HasPixels(image)) return;
  for (int32_t k = 0; k < colors.Size; ++k) {
    const TBGRAPixel128& c = colors.Data[k];
    // The tests are negated comparisons so that a NaN weight or lightness is skipped as well. A
    // colour adds one count however large its weight is.
    if (!(c.A > 0) || !(c.R >= 10 && c.R <= 90)) continue;
    int32_t column, row;
    if (PlotPosition(t, c.G, c.B, image.Width, image.Height, column, row)) Saturate(image.Pixel(column, row).A);
  }
}

void PlotChromaFromColorsSplit(const TImage128& colors, TImage32& image1, TImage32& image2, float threshold,
                               const TPlotTransform& t) {
  if (!colors.Data) return;
  for (int32_t k = 0; k < colors.Size; ++k) {
    const TBGRAPixel128& c = colors.Data[k];
    // Near-neutral colours, with |X| + |Y| under 2, are left out; otherwise the greys would crowd
    // the centre. Lightness has no limits here, it only selects the image.
    if (!(c.A > 0) || !(std::fabs(c.G) + std::fabs(c.B) >= 2)) continue;
    // A lightness equal to the threshold goes to image2. The two images may differ in size, and
    // one without pixels just loses its share.
    TImage32& target = c.R > threshold ? image1 : image2;
    int32_t column, row;
    if (HasPixels(target) && PlotPosition(t, c.G, c.B, target.Width, target.Height, column, row))
      Saturate(target.Pixel(column, row).A);
  }
}

namespace {

// The minimal standard generator's state after n draws from seed 1: a^n mod m.
uint32_t MinstdStateAfter(uint64_t n) {
  // Square and multiply: n = 5 (binary 101) multiplies a^1 by a^4, so the cost grows with the bits
  // of n, not with n. Both factors stay below m < 2^31, so their product fits 64 bits. n = 0
  // returns 1, the seed itself.
  const uint64_t m = std::minstd_rand::modulus;
  uint64_t result = 1, power = std::minstd_rand::multiplier;
  for (; n > 0; n >>= 1) {
    if (n & 1) result = result * power % m;
    power = power * power % m;
  }
  return uint32_t(result);
}

}  // namespace

void PlotChromaDistribution64(const TImage32& image, TImage64& plane, const TPlotTransform& t, float lMax, float lMin) {
  if (!HasPixels(image) || !HasPixelsOf(plane)) return;
  const TColorModelRecord& model = CurrentColorModel();
  // Dither from a fixed seed, so one image always gives the same plot. The image is cut into
  // bands on the loop threads; each band starts the generator where one pass in scan order would
  // be there (three draws per opaque pixel) and counts into a plane of its own, so the summed
  // counts are the one pass's whatever the bands.
  const int64_t size = image.Size, cells = plane.Size;
  // The grain is at least 65536 pixels, gives at most 32 bands, and grows with the plane so that
  // bands × cells stays around 2^24 counters. For 12,000,000 pixels and a 256 × 256 plane the
  // terms are 65536, 375,000 and 46,875, which makes 32 bands.
  const int64_t grain = std::max({int64_t(1) << 16, (size + 31) / 32, size * cells / (int64_t(1) << 24)});
  const int64_t bands = (size + grain - 1) / grain;
  std::vector<uint64_t> opaque(size_t(bands), 0);
  ParallelFor(size, grain, [&](int64_t begin, int64_t end) {
    // One call may receive several bands, so the opaque pixels are counted band by band; every
    // band writes only its own slot, and no lock is needed.
    for (int64_t first = begin; first < end; first += grain) {
      uint64_t n = 0;
      for (int64_t i = first, last = std::min(end, first + grain); i < last; ++i) n += image.Data[i].A != 0;
      opaque[size_t(first / grain)] = n;
    }
  });
  std::vector<uint32_t> seeds(static_cast<size_t>(bands));
  // A running sum: draws holds three times the opaque pixels of all earlier bands. The step adds
  // opaque[band] before band advances, and that order must stay.
  for (uint64_t band = 0, draws = 0; band < uint64_t(bands); draws += 3 * opaque[band], ++band)
    seeds[band] = MinstdStateAfter(draws);
  std::vector<uint32_t> counts(size_t(bands * cells), 0);
  ParallelFor(size, grain, [&](int64_t begin, int64_t end) {
    // A block is a run of whole bands: its first band's seed starts it.
    std::minstd_rand random(seeds[size_t(begin / grain)]);
    // One float takes exactly one generator step, because the generator's nearly 31 bits cover a
    // float's 24. The factor 3 in the seed computation rests on this.
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // The block counts into the plane of its first band. If it spans more bands, the generator
    // simply runs on into their seeds and the later planes stay 0, so the sums are the same.
    uint32_t* own = counts.data() + begin / grain * cells;
    for (int64_t i = begin; i < end; ++i) {
      const TBGRAPixel32 p = image.Data[i];
      if (p.A == 0) continue;
      // The draws must come before any test that can skip the pixel, and must stay three per
      // opaque pixel, or the band seeds no longer match. A byte v is spread over v / 256 … (v + 1)
      // / 256.
      const float r = (unit(random) + p.R) / 256, g = (unit(random) + p.G) / 256, b = (unit(random) + p.B) / 256;
      float l, x, y;
      model.RGBToModel(r, g, b, l, x, y);
      if (!(l >= lMin && l <= lMax) || !(std::fabs(x) + std::fabs(y) >= 2)) continue;
      int32_t column, row;
      if (PlotPosition(t, x, y, plane.Width, plane.Height, column, row)) ++own[int64_t(row) * plane.Width + column];
    }
  });
  // A cell counted one by one stops at 65535; so does the sum.
  for (int64_t k = 0; k < cells; ++k) {
    // The sum starts from the count already in the plane, so repeated calls accumulate; a fresh
    // plot needs a cleared fourth word.
    uint64_t total = plane.Data[k].A;
    for (int64_t band = 0; band < bands; ++band) total += counts[size_t(band * cells + k)];
    plane.Data[k].A = uint16_t(std::min<uint64_t>(total, 65535));
  }
}

// Expects Count and Sum to be zero on entry: the pixel loop adds to what is there, and the closing
// loop replaces each Sum by its mean.
void PlotChromaDistribution96(const TImage32& image, TImage96& plane, const TModelColor* table, const TPlotTransform& t,
                              float lMax, float lMin) {
  if (!HasPixels(image) || !HasPixelsOf(plane)) return;
  const TColorModelRecord& model = CurrentColorModel();
  for (int32_t i = 0; i < image.Size; ++i) {
    const TBGRAPixel32 p = image.Data[i];
    if (p.A == 0) continue;
    float l, x, y;
    if (table) {
      // The bytes are widened before shifting and land in the table's index order: R = 1 with G =
      // B = 0 reads entry 65536. The table must hold all 16,777,216 entries.
      const TModelColor& c = table[size_t(p.B) | size_t(p.G) << 8 | size_t(p.R) << 16];
      l = c.L, x = c.X, y = c.Y;
    } else {
      model.RGBToModel(p.R / 255.0f, p.G / 255.0f, p.B / 255.0f, l, x, y);
    }
    if (!(l >= lMin && l <= lMax) || !(std::fabs(x) + std::fabs(y) >= 2)) continue;
    int32_t column, row;
    if (!PlotPosition(t, x, y, plane.Width, plane.Height, column, row)) continue;
    TPixel96& q = plane.Pixel(column, row);
    // Once the count saturates the sum stops too, so the mean stays a lightness.
    if (q.Count == 65535) continue;
    ++q.Count;
    q.Sum += Nearest(l);
  }
  for (int32_t i = 0; i < plane.Size; ++i)
    if (plane.Data[i].Count > 0) plane.Data[i].Sum /= plane.Data[i].Count;
}

// ---- Densities ----

namespace {

// Stretches the counts so that the largest comes near 65280, through an accessor that returns a
// reference to the count, which lets both pixel formats share the code.
template <typename Count>
void NormalizeDensity(int32_t size, Count count, int32_t offset, int32_t gain) {
  int64_t c = 0;
  for (int32_t i = 0; i < size; ++i) c = std::max<int64_t>(c, count(i));
  // Below 256 the divisor c / 256 would be 0; above 65279 the counts already fill the range. Both
  // cases leave the image as it is.
  if (c < 256 || c > 65279) return;
  const int64_t o = offset / 256, g = gain / 256;
  for (int32_t i = 0; i < size; ++i) {
    uint16_t& d = count(i);
    if (d == 0) continue;
    // With offset and gain 0 and a largest count of 2560 the divisor is 10: 100 becomes 2550 and
    // 2560 becomes 65280. The integer divisor can overshoot, as for 511 (divisor 1), and the clamp
    // catches that.
    d = uint16_t(std::clamp<int64_t>(int64_t(d) * (o + g + 255) / (c / 256) - o, 0, 65535));
  }
}

}  // namespace

void Image96NormalizeDensity(TImage96& image, int32_t offset, int32_t gain) {
  if (!HasPixelsOf(image)) return;
  // The explicit reference return type matters: without it the lambda would return a copy, which
  // NormalizeDensity could not write through.
  NormalizeDensity(image.Size, [&](int32_t i) -> uint16_t& { return image.Data[i].Count; }, offset, gain);
}

void Image64NormalizeDensity(TImage64& image, int32_t offset, int32_t gain) {
  if (!HasPixelsOf(image)) return;
  NormalizeDensity(image.Size, [&](int32_t i) -> uint16_t& { return image.Data[i].A; }, offset, gain);
}

void Image32ShadeByDensity(TImage32& image, int32_t base, int32_t gain, int32_t offset) {
  if (!HasPixels(image) || base <= 0) return;
  int32_t d = 0;
  for (int32_t i = 0; i < image.Size; ++i) d = std::max<int32_t>(d, image.Data[i].A);
  if (d == 0) return;
  for (int32_t i = 0; i < image.Size; ++i) {
    TBGRAPixel32& p = image.Data[i];
    const int32_t f = p.A;
    if (f == 0) continue;
    // The factor climbs from base and reaches its limit at about an eighth of the largest count,
    // so sparse colours already show. With base 96, offset 20, gain 0, d = 80 and f = 5, g is 96 +
    // 79 = 175 and a channel of 64 becomes 20 + 116 = 136. Pixels without a count keep colour and
    // alpha.
    const int32_t g = std::min(256, base + (255 - base) * f * 8 / d);
    const int32_t h = offset + gain * f / d;
    auto shade = [&](uint8_t c) { return uint8_t(std::clamp(h + g * c / base, 0, 255)); };
    p = {shade(p.B), shade(p.G), shade(p.R), 255};
  }
}

void Draw2DCurvesPlanes(TImage32& image, TImage32& plane1, TImage32& plane2, const T3DLut* lut1, const T3DLut* lut2,
                        TColor background, TImage32& plane3) {
  TImage32* planes[3] = {&plane1, &plane2, &plane3};
  for (TImage32* p : planes)
    if (HasPixels(*p)) p->FillColor(background);
  // plane2 alone sets the scale for all three planes; in a plane of another size the clamps in
  // place() keep the writes inside.
  const int32_t s = std::min(plane2.Width - 2, plane2.Height - 2);
  if (s <= 0) return;
  const int32_t half = s / 2;
  // (u, v) in 0 … S turned by 45° about the plane's centre.
  auto place = [&](const TImage32& plane, int32_t u, int32_t v, int32_t& column, int32_t& row) {
    const double du = u - half, dv = v - half;
    column = std::clamp(half + Nearest((du * 0.7071 - dv * 0.7071) * 0.7071), 0, plane.Width - 1);
    row = std::clamp(half - Nearest((du * 0.7071 + dv * 0.7071) * 0.7071), 0, plane.Height - 1);
  };
  for (int32_t p = 0; p < 256; ++p)
    for (int32_t q = 0; q < 256; ++q) {
      // The channels span only 32 … 95, a dark version of the colours that the density shading
      // brightens later. The third channel follows the smaller of the two.
      const uint8_t a = uint8_t(p / 4 + 32), b = uint8_t(q / 4 + 32), m = uint8_t(std::min(p, q) / 4 + 32);
      // B, G, R of the three planes: blue across and red up; red across, green up; blue across,
      // green up.
      const TBGRAPixel32 colours[3] = {{a, m, b, 0}, {m, b, a, 0}, {a, b, m, 0}};
      for (int k = 0; k < 3; ++k) {
        TImage32& plane = *planes[k];
        if (!HasPixels(plane)) continue;
        int32_t column, row;
        place(plane, p * s / 255, q * s / 255, column, row);
        plane.Pixel(column, row) = colours[k];
        if (column + 1 < plane.Width) plane.Pixel(column + 1, row) = colours[k];
      }
    }
  // Counts pixels as the image stands at the moment of the call. It uses the same place() and
  // scale as the painting loop, so each count lands on a pixel painted there with alpha 0.
  auto count = [&](TImage32& plane, auto across, auto up) {
    if (!HasPixels(plane)) return;
    for (int32_t i = 0; i < image.Size; ++i) {
      const TBGRAPixel32 px = image.Data[i];
      if (px.A == 0) continue;
      int32_t column, row;
      place(plane, across(px) * s / 255, up(px) * s / 255, column, row);
      Saturate(plane.Pixel(column, row).A);
    }
  };
  if (HasPixels(image)) {
    // The order is essential: plane1 needs the untouched image, plane2 the result of lut2, plane3
    // that of lut2 followed by lut1. Each LUT overwrites the image for the steps after it.
    count(plane1, [](TBGRAPixel32 px) { return int32_t(px.B); }, [](TBGRAPixel32 px) { return int32_t(px.R); });
    if (lut2) lut2->ProcessImage(image, image, false);
    count(plane2, [](TBGRAPixel32 px) { return int32_t(px.R); }, [](TBGRAPixel32 px) { return int32_t(px.G); });
    if (lut1) lut1->ProcessImage(image, image, false);
    count(plane3, [](TBGRAPixel32 px) { return int32_t(px.B); }, [](TBGRAPixel32 px) { return int32_t(px.G); });
  }
  for (TImage32* p : planes) {
    // Shading must run before SetAlpha, as it reads the counts from alpha.
    Image32ShadeByDensity(*p, 96, 0, 20);
    if (HasPixels(*p)) p->SetAlpha(255);
  }
}

// ---- Hue wheels ----

namespace {

// The hue bin of a position: round(atan2(−(row − H/2), column − W/2) / 2π × bins) wrapped.
int32_t HueBin(double column, double row, double cx, double cy, int32_t bins) {
  // The row difference is negated because rows grow downwards. With 360 bins a position to the
  // right is bin 0, one straight above is 90, and one straight below gives −90, wrapped to 270.
  int32_t k = Nearest(std::atan2(-(row - cy), column - cx) / (2 * M_PI) * bins) % bins;
  if (k < 0) k += bins;
  return k;
}

// The two passes shared by the wheels; count(i) gives a position's count and add(k, n, i) takes
// a position whose radius passed the threshold.
template <typename Count, typename Add>
double HueWheelPasses(int32_t w, int32_t h, int32_t bins, Count count, TSample32& weights, TSample32& radii,
                      std::vector<double>& binCount, Add add) {
  const double cx = w / 2.0, cy = h / 2.0, half = w / 2.0;
  double total = 0, weighted = 0;
  for (int32_t row = 0; row < h; ++row)
    for (int32_t col = 0; col < w; ++col) {
      const double n = count(col + row * w);
      if (n <= 0) continue;
      const double rho = std::hypot(col - cx, row - cy);
      if (rho <= 2) continue;
      total += n;
      weighted += rho * n;
    }
  // The threshold is a tenth of the mean radius but at least 2 pixels: a mean of 50 gives 5, a
  // mean of 15 gives 2. It needs a full first pass, hence the two loops.
  const double t = std::max(2.0, total > 0 ? 0.1 * weighted / total : 0.0);
  binCount.assign(size_t(bins), 0);
  for (int32_t row = 0; row < h; ++row)
    for (int32_t col = 0; col < w; ++col) {
      const double n = count(col + row * w);
      if (n <= 0) continue;
      // The threshold is a distance in pixels, as pass 1 measured it: density within two
      // pixels of the centre never counts.
      const double rho = std::hypot(col - cx, row - cy);
      if (rho <= t) continue;
      const double r = rho / half * 100;
      const int32_t k = HueBin(col, row, cx, cy, bins);
      // Outer positions weigh more: with w = 256 a distance of 64 is r = 50, round(50 × 8 / 128) =
      // 3, so each count weighs 4.
      weights.Data[k] += float((Nearest(r * 8 / half) + 1) * n);
      radii.Data[k] += float(r * n);
      binCount[size_t(k)] += n;
      add(k, n, col + row * w);
    }
  // The total comes from the first pass, so it also includes counts between 2 pixels and the
  // threshold.
  return total;
}

}  // namespace

void CalcHueWheel(const TImage64& density, TSample32& weights, TSample32& radii) {
  if (!HasData(weights) || !HasData(radii)) return;
  weights.Clear();
  radii.Clear();
  if (!HasPixelsOf(density)) return;
  const int32_t bins = std::min(weights.Length, radii.Length);
  std::vector<double> binCount;
  const double total = HueWheelPasses(
      density.Width, density.Height, bins, [&](int32_t i) { return double(density.Data[i].A); }, weights, radii,
      binCount, [](int32_t, double, int32_t) {});
  // Adding one percent of the total to the divisor pulls thinly populated hues towards 0: with a
  // total of 10000, a bin of 100 counts at radius 50 gets 5000 / 200 = 25, one of 9900 counts gets
  // 49.5.
  for (int32_t k = 0; k < bins; ++k)
    if (weights.Data[k] != 0) radii.Data[k] = float(radii.Data[k] / (total / 100 + binCount[size_t(k)]));
}

// Expects Sum to hold the mean lightness per position, as PlotChromaDistribution96 leaves it,
// since each is multiplied by its count again here.
void CalcHueWheelWithLightness(const TImage96& density, TSample32& weights, TSample32& radii, TSample32& lightness) {
  if (!HasData(weights) || !HasData(radii) || !HasData(lightness)) return;
  weights.Clear();
  radii.Clear();
  lightness.Clear();
  if (!HasPixelsOf(density)) return;
  const int32_t bins = std::min({weights.Length, radii.Length, lightness.Length});
  std::vector<double> binCount;
  const double total = HueWheelPasses(
      density.Width, density.Height, bins, [&](int32_t i) { return double(density.Data[i].Count); }, weights, radii,
      binCount,
      [&](int32_t k, double n, int32_t i) { lightness.Data[k] += float(double(density.Data[i].Sum) * n); });
  for (int32_t k = 0; k < bins; ++k)
    if (weights.Data[k] != 0) {
      const double divisor = total / 100 + binCount[size_t(k)];
      radii.Data[k] = float(radii.Data[k] / divisor);
      lightness.Data[k] = float(lightness.Data[k] / divisor);
    }
  // Only radii are interpolated; in empty bins weights and lightness stay 0.
  FillHueGaps(weights, radii);
}

void FillHueGaps(TSample32& weights, TSample32& radii) {
  const int32_t n = std::min(weights.Length, radii.Length);
  if (!weights.Data || !radii.Data || n <= 0) return;
  std::vector<int32_t> filled;
  for (int32_t k = 0; k < n; ++k)
    if (weights.Data[k] != 0) filled.push_back(k);
  // Interpolation needs two different ends; with a single filled bin the other radii are left as
  // they are.
  if (filled.size() < 2) return;
  for (size_t f = 0; f < filled.size(); ++f) {
    const int32_t a = filled[f], b = filled[(f + 1) % filled.size()];
    // The distance runs forward around the circle, so the gap across the end is filled too: with n
    // = 360 and filled bins 350 and 10 it is 20, and bin 0, halfway, gets the mean of both radii.
    const int32_t gap = (b - a + n) % n;
    for (int32_t s = 1; s < gap; ++s) {
      const float t = float(s) / float(gap);
      radii.Data[(a + s) % n] = radii.Data[a] * (1 - t) + radii.Data[b] * t;
    }
  }
}

void DrawHuesScale(TImage32& scale, const TSample32& weights, const TSample32& radii, const TSample32& lightness) {
  if (!scale.Data || scale.Height <= 0 || scale.Size <= 0) {
    ShowMessageThreadSafe("Error in DrawHuesScale - ScaleImg is nil");
    return;
  }
  if (!HasData(weights)) {
    ShowMessageThreadSafe("Error in DrawHuesScale - HueValues is nil");
    return;
  }
  if (!HasData(radii)) return;
  const TColorModelRecord& model = CurrentColorModel();
  TSample32 cumulative;
  cumulative.CopyFrom(weights);
  cumulative.CumulateExclusive();
  cumulative.Normalize();
  const int32_t length = cumulative.Length, h = scale.Height;
  for (int32_t y = 0; y < h; ++y) {
    // One row stands for the start of the hue circle.
    const int32_t step = h > 1 ? (length - 1) * y / (h - 1) : 0;
    double hue = cumulative.FindPosition(float(step) / float(length)) / length;
    // Hue is circular, so only the fraction counts: a position at the very end becomes hue 0.
    hue -= std::floor(hue);
    const double along = (radii.Length - 1) * hue;
    const int32_t k = std::clamp(Nearest(along), 0, radii.Length - 1);
    const float l = HasData(lightness) ? lightness.Interpolate(float(along)) : 50.0f;
    float r, g, b;
    model.ModelToRGB(l, float(std::sin(2 * M_PI * hue) * radii.Data[k] * 2), float(std::cos(2 * M_PI * hue) * radii.Data[k] * 2),
                     r, g, b);
    const TBGRAPixel32 c{uint8_t(Channel(b, 255, 255)), uint8_t(Channel(g, 255, 255)), uint8_t(Channel(r, 255, 255)), 0};
    std::fill(scale.Row(y), scale.Row(y) + scale.Width, c);
  }
}

// ---- Counting images of the grid tools ----

void ScaleCountsTo255(TImage64& counts) {
  if (!HasPixelsOf(counts)) return;
  int64_t c = 0;
  for (int32_t i = 0; i < counts.Size; ++i) c = std::max<int64_t>(c, counts.Data[i].A);
  if (c == 0) return;
  // Adding c / 2 rounds the integer division. With a largest count of 1000, 3 becomes 1 and 1
  // becomes 0, so rare positions can vanish; a largest count below 255 is scaled up.
  for (int32_t i = 0; i < counts.Size; ++i) counts.Data[i].A = uint16_t((int64_t(counts.Data[i].A) * 255 + c / 2) / c);
}

void HueHistogramFromPlot(const TImage64& counts, TSample32& hist, int32_t bins) {
  if (bins <= 0) return;
  // If the resize fails the function returns without a histogram of the requested length, and
  // nothing is reported.
  if (hist.Length != bins && !hist.Resize(bins)) return;
  // Cleared before the pixel check, so an image without pixels yields an all-zero histogram.
  hist.Clear();
  if (!HasPixelsOf(counts)) return;
  const double cx = counts.Width / 2.0, cy = counts.Height / 2.0;
  for (int32_t row = 0; row < counts.Height; ++row)
    for (int32_t col = 0; col < counts.Width; ++col) {
      const uint16_t n = counts.Pixel(col, row).A;
      // The centre has no angle.
      if (n == 0 || (col == cx && row == cy)) continue;
      // Adds plain counts, without the radius threshold and distance weighting of the hue wheels.
      hist.Data[HueBin(col, row, cx, cy, bins)] += n;
    }
}

}  // namespace chromlet
