/*
 * Describes a row of swatches as a band of hue and saturation per lightness level, draws such
 * bands and compares two of them. Swatches are converted to the colour model, sorted by lightness,
 * joined by straight lines and widened into lower and upper bounds; the later methods read these
 * bounds. A pair of gradients is first brought onto the same turn of the hue circle, which gives
 * the common ranges that the row methods need. So bounds come first, then ranges, then rows.
 * Levels outside a gradient's first and last level hold no swatch data.
 */
#include "matching/GradientAnalyzer.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>
#include <string>

#include "core/ImagesColorModels.h"
#include "core/ShowMessageUniversal.h"

namespace chromlet {

namespace {

constexpr float kMinRange = 0.01f;  // ranges narrower than this are taken as this
constexpr float kMinCommonHueRange = 0.2f;
constexpr float kEmptySat = 0.001f;  // a gradient whose SatMax is below this is empty

// Round to the nearest integer, halves to even; out-of-range and NaN values are limited, so a
// wild colour model cannot make an index overflow.
int32_t RoundInt(double v) {
  if (!(v == v)) return 0;
  v = std::nearbyint(v);
  // Stays well inside int32_t, so callers can still add small offsets such as + 3 to the result.
  constexpr double kLimit = 1 << 30;
  return int32_t(std::clamp(v, -kLimit, kLimit));
}

// Cuts towards zero, so the sign stays: 1.25 gives 0.25 and -0.25 remains -0.25.
float Frac(float v) { return v - std::trunc(v); }

// Takes the short way round the hue circle: 0.8 becomes -0.2. It corrects by a single turn, so
// differences beyond 1.5 turns stay outside the half-turn range.
float WrapHalf(float d) {
  if (d > 0.5f) d -= 1;
  if (d < -0.5f) d += 1;
  return d;
}

// Used as a divisor, so the result must not reach zero. A reversed pair, with max below min, gives
// the smallest range too.
float Range(float max, float min) {
  const float r = max - min;
  return r < kMinRange ? kMinRange : r;
}

float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }

void PutPixel(TImage32& image, int32_t x, int32_t y, uint32_t color) {
  if (x >= 0 && y >= 0 && x < image.Width && y < image.Height) image.Pixel(x, y) = PackedToPixel(color);
}

uint32_t ModelPixel(const TGradientAnalyzer& a, float c0, float c1, float c2) {
  float r, g, b;
  a.FromModel(c0, c1, c2, r, g, b);
  return Pixel128ToBGRAUnclamped(MakePixel128(r, g, b, 1.0f));
}

// Hue of a band wrapped into 0..1: plus 1 when negative, its fractional part above 1.
float WrapHue(float hue) {
  if (hue < 0) hue += 1;
  if (hue > 1) hue = Frac(hue);
  return hue;
}

}  // namespace

TGradientAnalyzer::TGradientAnalyzer() : ToModel(&RGBToHSL), FromModel(&HSLToRGB) {}

// Fills the upper bounds with the joined swatches, copies them to the lower ones and then pushes
// the two apart. r and q live outside the try so that the message can name the levels being worked
// on.
void TGradientAnalyzer::CalculateGradientBounds(const TImage128& colors) {
  int32_t r = 0, q = 0;
  try {
    LowerBounds.fill({});
    UpperBounds.fill({});
    HueMin = HueMax = SatMin = SatMax = 0;
    FirstLevel = LastLevel = 0;
    // A gradient needs two swatches. With fewer, all results stay zero, which CalculateRanges
    // later treats as an empty gradient.
    if (colors.Size < 2 || !colors.Data) return;

    THSLPixel128Array list(size_t(colors.Size));
    for (int32_t i = 0; i < colors.Size; ++i) {
      const TBGRAPixel128& p = colors.Data[i];
      THSLPixel128& e = list[size_t(i)];
      ToModel(p.R, p.G, p.B, e.H, e.S, e.L);
      // Values a model could not give (NaN, infinity) would defeat the sort and the levels.
      e.H = Finite(e.H);
      e.S = Finite(e.S);
      // Lightness is capped above because levels end at 255. Negative values pass here and are
      // folded into level 0 when the bounds are written.
      e.L = std::min(Finite(e.L), 1.0f);
      e.A = p.A;
    }
    SortHSLPixelsByL(list);
    UnwrapHSLPixelsHue(list);

    // Taken after the unwrapping, so these limits are on the same continuous hue scale as the
    // bounds and may lie outside 0..1.
    HueMin = HueMax = list[0].H;
    SatMin = SatMax = list[0].S;
    for (const THSLPixel128& e : list) {
      HueMin = std::min(HueMin, e.H);
      HueMax = std::max(HueMax, e.H);
      SatMin = std::min(SatMin, e.S);
      SatMax = std::max(SatMax, e.S);
    }

    for (size_t k = 0; k + 1 < list.size(); ++k) {
      r = RoundInt(double(list[k].L) * 255);
      q = std::min(RoundInt(double(list[k + 1].L) * 255), kLevels - 1);
      // Neighbours on the same level have no span to divide by. If a brighter swatch follows, the
      // next rising pair starts from the last of them and overwrites their shared level.
      if (q <= r) continue;
      const float span = float(q - r);
      // Swatches at lightness 0.2 and 0.6 fill levels 51 to 153, and level 102 gets half of each.
      // Both ends are included, so joined pairs meet without a gap.
      for (int32_t i = r; i <= q; ++i) {
        TGradientBound& u = UpperBounds[size_t(std::max(i, 0))];  // a negative level is 0
        u.C0 = (float(q - i) * list[k].H + float(i - r) * list[k + 1].H) / span;
        u.C1 = (float(q - i) * list[k].S + float(i - r) * list[k + 1].S) / span;
        u.C2 = float(i) / 255;
      }
    }
    // The band starts with no width; the widening below then moves the two copies apart.
    LowerBounds = UpperBounds;
    FirstLevel = std::clamp(RoundInt(double(list.front().L) * 255), 0, kLevels - 1);
    LastLevel = std::clamp(RoundInt(double(list.back().L) * 255), 0, kLevels - 1);

    // Every chord of the bound curves over up to 25 levels is folded into the band, in place,
    // so later windows see the widened values.
    auto widen = [&](int32_t a, int32_t b, int32_t j, float t) {
      // Levels a and b end the chord, and t from 0 to 1 tells where j lies between them. If
      // saturation is 0.2 at a, 0.6 at b and 0.3 halfway, the chord gives 0.4: the upper bound
      // rises to 0.4 and the lower stays 0.3. C2 is left alone, as it is the level's own
      // lightness.
      TGradientBound& u = UpperBounds[size_t(j)];
      TGradientBound& l = LowerBounds[size_t(j)];
      u.C0 = std::max(u.C0, (1 - t) * UpperBounds[size_t(a)].C0 + t * UpperBounds[size_t(b)].C0);
      u.C1 = std::max(u.C1, (1 - t) * UpperBounds[size_t(a)].C1 + t * UpperBounds[size_t(b)].C1);
      l.C0 = std::min(l.C0, (1 - t) * LowerBounds[size_t(a)].C0 + t * LowerBounds[size_t(b)].C0);
      l.C1 = std::min(l.C1, (1 - t) * LowerBounds[size_t(a)].C1 + t * LowerBounds[size_t(b)].C1);
    };
    // Stopping two levels early keeps e at least two above l, so the forward division is never by
    // zero.
    for (int32_t l = FirstLevel; l <= LastLevel - 2; ++l) {
      const int32_t e = std::min(l + kWindow, LastLevel);
      for (int32_t j = l; j < e; ++j) widen(l, e, j, float(j - l) / float(e - l));
      // At the first level s equals l, the backward loop does not run, and its division by l - s
      // is not reached.
      const int32_t s = std::max(l - kWindow, FirstLevel);
      for (int32_t j = l - 1; j >= s; --j) widen(s, l, j, float(j - s) / float(l - s));
    }
  } catch (const std::exception&) {
    ShowMessage("Exception in TGradientAnalyzer.CalculateGradientBounds, L1=" + std::to_string(r) +
                " L2=" + std::to_string(q));
  }
}

// The lightness returned is that of the level, not the one passed in: 0.5 rounds to level 128 and
// gives 0.502. Levels outside the gradient give their unfilled entries instead of the nearest
// swatch.
void TGradientAnalyzer::GetMidColor(float lightness, float& c0, float& c1, float& c2) const {
  const int32_t level = std::clamp(RoundInt(double(lightness) * 255), 0, kLevels - 1);
  const TGradientBound& l = LowerBounds[size_t(level)];
  const TGradientBound& u = UpperBounds[size_t(level)];
  c0 = Frac((l.C0 + u.C0) / 2);
  c1 = (l.C1 + u.C1) / 2;
  c2 = (l.C2 + u.C2) / 2;
}

// Ranges and bounds move together and so keep matching. A whole turn leaves the colours as they
// are and changes just the number that stands for the hue.
void TGradientAnalyzer::ShiftHue(float delta) {
  HueMin += delta;
  HueMax += delta;
  for (int32_t i = 0; i < kLevels; ++i) {
    LowerBounds[size_t(i)].C0 += delta;
    UpperBounds[size_t(i)].C0 += delta;
  }
}

// Maps the range onto the upper half, min at row 0: with height 100, a hue in the middle gives 48
// / 2 = 24. Hues outside the range give rows outside the half, so callers check first.
int32_t TGradientAnalyzer::HueToRow(int32_t height, float hue, float max, float min) const {
  return RoundInt((double(hue) - min) * (height / 2 - 2) / Range(max, min));
}

// Runs upside down in the lower half: with height 100 the highest saturation is at row 50 and the
// lowest at row 98.
int32_t TGradientAnalyzer::SatToRow(int32_t height, float saturation, float max, float min) const {
  const int32_t h = height / 2;
  return h + RoundInt((1 - (double(saturation) - min) / Range(max, min)) * (h - 2));
}

void TGradientAnalyzer::GetLevelHueChroma(TColorModelConversion conversion, int32_t level,
                                          float& hueA, float& hueB, float& chromaA,
                                          float& chromaB) const {
  level = std::clamp(level, 0, kLevels - 1);
  auto polar = [&](const TGradientBound& e, float& hue, float& chroma) {
    float r, g, b, p, x, y;
    FromModel(e.C0, e.C1, e.C2, r, g, b);
    conversion(r, g, b, p, x, y);
    // The second output comes first in atan2, so hue 0 lies on the axis of the third. The result
    // is in turns from -0.5 to 0.5.
    hue = float(std::atan2(double(x), double(y)) / (2 * std::numbers::pi));
    chroma = float(std::sqrt(double(x) * x + double(y) * y));
  };
  polar(LowerBounds[size_t(level)], hueA, chromaA);
  polar(UpperBounds[size_t(level)], hueB, chromaB);
  // Hues less than half a turn apart are ordered so that hueA is the upper end. The chromas are
  // not swapped with them: chromaA still belongs to the lower bound.
  if (std::fabs(hueA - hueB) < 0.5f && hueB > hueA) std::swap(hueA, hueB);
  // Reached with hueA below hueB when they lie half a turn or more apart, across the seam: -0.45
  // and 0.45 become 0.55 and 0.45, a narrow interval instead of one of 0.9.
  if (hueA < hueB) hueA += 1;
  if (hueB > 0.5f) {
    hueA -= 1;
    hueB -= 1;
  }
}

// Works in three layers: grid lines, then one column per level for both bands, then the dividing
// line. The ranges come from the caller, so two gradients can be drawn to the same scale.
void DrawGradientAnalyzer(const TGradientAnalyzer& analyzer, TImage32& image, float hueMin,
                          float satMax, float satMin, float hueMax) {
  TGradientBound current;
  try {
    if (!image.Data || image.Width <= 0 || image.Height <= 0) return;
    const int32_t h = image.Height / 2;
    const float hueRange = Range(hueMax, hueMin);
    const float satRange = Range(satMax, satMin);

    // Grid lines stand at sixths of a turn. The start is taken low on purpose, as lines before the
    // range get a negative row and are skipped: hueMin 0 starts at k = -1.
    const int32_t kFirst = RoundInt(double(hueMin) * 6 - 0.99), kLast = RoundInt(double(hueMax) * 6);
    for (int32_t k = kFirst; k <= kLast; ++k) {
      const int32_t row = RoundInt((double(k) / 6 - hueMin) * (h - 3) / hueRange);
      if (row < 0 || row > h - 2) continue;
      uint32_t color;
      // Adding 6 lets the hues just below 0 find their colour: k = -1 becomes 5, magenta.
      switch ((k + 6) % 6) {
        case 0: color = 0xFFA04040; break;  // red: A 255, R 160, G 64, B 64
        case 1: color = 0xFFA0A040; break;  // yellow
        case 5: color = 0xFFA040A0; break;  // magenta
        default: color = 0xFF808080;        // grey
      }
      image.DrawLineDotted(0, row, image.Width - 1, row, color);
    }

    const int32_t u = h - 4;
    for (int32_t x = 0; x < TGradientAnalyzer::kLevels && x < image.Width; ++x) {
      const TGradientBound& lower = analyzer.LowerBounds[size_t(x)];
      const TGradientBound& upper = analyzer.UpperBounds[size_t(x)];
      current = lower;
      // Zero lightness marks columns the gradient does not fill; level 0 is left out by the same
      // test.
      if (upper.C2 == 0) continue;

      // Rows outside the image are skipped; t still runs over the whole band.
      const int32_t top = std::max(0, RoundInt((double(lower.C0) - hueMin) * u / hueRange));
      // The extra 3 rows keep a band without width visible, as four rows.
      const int32_t bottom = RoundInt((double(upper.C0) - hueMin) * u / hueRange) + 3;
      for (int32_t y = top; y <= std::min(bottom, image.Height - 1); ++y) {
        const float t = bottom == top ? 0.0f : float(y - top) / float(bottom - top);
        const float hue = WrapHue((1 - t) * lower.C0 + t * upper.C0);
        PutPixel(image, x, y, ModelPixel(analyzer, hue, upper.C1, upper.C2));
      }

      // d counts rows upwards from the bottom of the lower half, so higher saturation is drawn
      // nearer the middle. As above, 3 more rows keep a thin band visible.
      const int32_t d0 = RoundInt((double(lower.C1) - satMin) * u / satRange);
      const int32_t d1 = RoundInt((double(upper.C1) - satMin) * u / satRange) + 3;
      const float hue = WrapHue(upper.C0);
      // Row 2h − 3 − d, capped at the last row: of the steps that land on the cap only the
      // last one stays visible, so the loop starts there; rows above 0 end it.
      const int32_t capped = 2 * h - 3 - (image.Height - 1);
      // For height 100 capped is -2, which stands for row 99. A saturation far below satMin
      // therefore does not cost a long run of steps on the same pixel.
      const int32_t dFirst = std::max(d0, std::min(d1, capped));
      const int32_t dLast = std::min(d1, 2 * h - 3);
      for (int32_t d = dFirst; d <= dLast; ++d) {
        const float t = d1 == d0 ? 0.0f : float(d - d0) / float(d1 - d0);
        const int32_t y = std::min(2 * h - 3 - d, image.Height - 1);
        const float saturation = (1 - t) * lower.C1 + t * upper.C1;
        PutPixel(image, x, y, ModelPixel(analyzer, hue, saturation, upper.C2));
      }
    }

    // Drawn last, because the extra rows of the bands can reach the dividing row and would cover
    // it.
    if (h - 2 >= 0 && h - 2 < image.Height) image.DrawLine(0, h - 2, image.Width - 1, h - 2, 0);
  } catch (const std::exception&) {
    ShowMessage("Exception in DrawGradientAnalyzer, CMin=" +
                HSLVectorToStr(current.C0, current.C1, current.C2));
  }
}

// Both gradients get the same model, since their bounds are compared number by number. Bounds
// already calculated are not converted, so this belongs before CalculateGradientBounds.
void TDoubleGradientAnalyzer::SetColorModelConversion(TColorModelConversion toModel,
                                                      TColorModelConversion fromModel) {
  Source.ToModel = Target.ToModel = toModel;
  Source.FromModel = Target.FromModel = fromModel;
}

// Needs the bounds of both gradients, and may rewrite their ranges and shift the target's hues by
// a turn before it takes the common limits.
float TDoubleGradientAnalyzer::CalculateRanges() {
  TGradientAnalyzer& s = Source;
  TGradientAnalyzer& t = Target;
  auto takeRanges = [](TGradientAnalyzer& to, const TGradientAnalyzer& from) {
    to.HueMin = from.HueMin;
    to.HueMax = from.HueMax;
    to.SatMin = from.SatMin;
    to.SatMax = from.SatMax;
  };
  // A gradient without saturation has no useful hue, so it borrows the other's ranges and does not
  // stretch the common ones. Its bounds stay as they are.
  if (t.SatMax < kEmptySat) takeRanges(t, s);
  if (s.SatMax < kEmptySat) takeRanges(s, t);
  // The sums are twice the middle hues, so a gap of 1 means half a turn. Source 0.1..0.2 and
  // target 0.9..1.0 give 0.3 and 1.9, and the target moves to -0.1..0.
  if (t.HueMin + t.HueMax - 1 > s.HueMin + s.HueMax) t.ShiftHue(-1);
  if (t.HueMin + t.HueMax + 1 < s.HueMin + s.HueMax) t.ShiftHue(1);

  HueMin = std::min(s.HueMin, t.HueMin);
  HueMax = std::max(s.HueMax, t.HueMax);
  if (HueMax - HueMin < kMinCommonHueRange) {
    // Widened evenly on both sides: 0.50..0.56 lacks 0.14 and becomes 0.43..0.63.
    const float half = (kMinCommonHueRange - (HueMax - HueMin)) / 2;
    HueMin -= half;
    HueMax += half;
  }
  SatMin = std::min(s.SatMin, t.SatMin);
  SatMax = std::max(s.SatMax, t.SatMax);

  double sum = 0;
  int32_t count = 0;
  const int32_t first = std::max(s.FirstLevel, t.FirstLevel);
  const int32_t last = std::min(s.LastLevel, t.LastLevel);
  // Each level's difference is wrapped before it is added, so pairs on either side of the seam do
  // not distort the mean. The last common level is left out, and gradients sharing no more than
  // one level give 0.
  for (int32_t i = first; i <= last - 1; ++i) {
    const float ms = (s.LowerBounds[size_t(i)].C0 + s.UpperBounds[size_t(i)].C0) / 2;
    const float mt = (t.LowerBounds[size_t(i)].C0 + t.UpperBounds[size_t(i)].C0) / 2;
    sum += WrapHalf(ms - mt);
    ++count;
  }
  MeanHueShift = count > 0 ? float(sum / count) : 0.0f;
  return MeanHueShift;
}

int32_t TDoubleGradientAnalyzer::HueRow(int32_t height, float hue) const {
  if (hue < HueMin) hue += 1;
  if (hue > HueMax) hue -= 1;
  if (hue < HueMin || hue > HueMax || (HueMin == 0 && HueMax == 0)) return -1;
  return Source.HueToRow(height, hue, HueMax, HueMin);
}

int32_t TDoubleGradientAnalyzer::SatRow(int32_t height, float saturation) const {
  if (saturation < SatMin || saturation > SatMax || (SatMin == 0 && SatMax == 0)) return -1;
  return Source.SatToRow(height, saturation, SatMax, SatMin);
}

// Walks the common levels once, summing for the two means and growing the source's ranges. Unlike
// CalculateRanges it includes the last common level, so a single shared level is enough.
void TDoubleGradientAnalyzer::CompareGradients(TColorModelConversion conversion,
                                               float& targetMeanChroma, float& meanHueDifference,
                                               float& sourceHueMin, float& sourceHueMax,
                                               float& sourceChromaMin,
                                               float& sourceChromaMax) const {
  targetMeanChroma = 0;
  meanHueDifference = 0;
  const int32_t a = std::max(Source.FirstLevel, Target.FirstLevel);
  const int32_t b = std::min(Source.LastLevel, Target.LastLevel);
  if (a > b || !conversion) return;
  double chromaSum = 0, hueSum = 0;
  float hueLow = 0, hueHigh = 0, chromaLow = 0, chromaHigh = 0;
  for (int32_t level = a; level <= b; ++level) {
    float ha, hb, ca, cb, ta, tb, tca, tcb;
    Source.GetLevelHueChroma(conversion, level, ha, hb, ca, cb);
    Target.GetLevelHueChroma(conversion, level, ta, tb, tca, tcb);
    chromaSum += (tca + tcb) / 2;
    hueSum += WrapHalf((ha + hb) / 2 - (ta + tb) / 2);
    // The chroma limits are seeded crosswise, so the min and max below take in both entries of the
    // first level whichever is larger.
    if (level == a) {
      hueLow = hb;
      hueHigh = ha;
      chromaLow = cb;
      chromaHigh = ca;
    }
    // A level whose hues lie more than half a turn off the running range is brought next to
    // it, up when below and down when above, as HueRow does.
    if (hb + 0.5f < hueLow) {
      ha += 1;
      hb += 1;
    }
    if (ha - 0.5f > hueHigh) {
      ha -= 1;
      hb -= 1;
    }
    hueLow = std::min(hueLow, hb);
    hueHigh = std::max(hueHigh, ha);
    chromaLow = std::min(chromaLow, ca);
    chromaHigh = std::max(chromaHigh, cb);
  }
  const int32_t count = b - a + 1;
  targetMeanChroma = float(chromaSum / count);
  meanHueDifference = float(hueSum / count);
  sourceHueMin = hueLow;
  sourceHueMax = hueHigh;
  sourceChromaMin = chromaLow;
  sourceChromaMax = chromaHigh;
}

}  // namespace chromlet
