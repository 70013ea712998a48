/*
 * Supplies the mask editor's type data and colour arithmetic, and fills two kinds of LUT from
 * colour rules. Colours travel as packed integers with red in the lowest byte, and ColorToLabBytes
 * packs L, a and b the same way. CalcLutKuler converts its colour pairs and then every node to
 * those bytes, so all its distances are in byte units. MaskFromSwatchGradient instead reads the
 * level bounds held by an analyzer and marks the nodes that fall within them. Both fill a LUT
 * whose planes the caller has already allocated.
 */
#include "mainwindow/ChromletMain_Mask.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "colour/RGBLabXYZ.h"
#include "core/ImagesColorModels.h"
#include "lut/Lib3DLUT.h"
#include "matching/GradientAnalyzer.h"

namespace chromlet {

namespace {

// The position is the mask type number that the layout function tests, so reordering the names
// would pair them with the wrong layouts.
constexpr std::string_view kMaskTypes[kMaskTypeCount] = {
    "Red",           "Green",           "Blue",          "CMYK Cyan",        "CMYK Magenta", "CMYK Yellow",
    "CMYK K",        "RGBW White",      "Luminance",     "Hue",              "Saturation",   "Warmth",
    "LAB AB distance", "LAB LAB distance", "HSPe AB distance", "A HSP sat", "A HSP phase",  "RGB distance",
    "Difference",    "Color difference", "HSP",          "LCH",              "3D HSL"};

// A uniform integer in [0, range); a range of 0 or below gives 0.
int32_t Below(int32_t range, std::mt19937& random) {
  // The distribution requires its upper bound not to lie below its lower one, which range - 1
  // would break for 0.
  if (range <= 0) return 0;
  return std::uniform_int_distribution<int32_t>(0, range - 1)(random);
}

}  // namespace

std::string_view MaskTypeName(int32_t type) {
  return type >= 0 && type < kMaskTypeCount ? kMaskTypes[type] : std::string_view();
}

TMaskTypeLayout MaskTypeLayoutOf(int32_t type) {
  TMaskTypeLayout l;
  l.LinearSegments = type == 9 || type == 20 || type == 21;
  l.ReferencePlate = type >= 12 && type <= 17;
  l.Show3D = type == kMask3DHSLType;
  l.ThreeCurves = type == 20 || type == 21;
  l.Curve1Height = l.ThreeCurves ? 80 : 230;
  // Types 9 and 20 share scale 23 and type 21 has 24; other known types use their own number, and
  // unknown ones use 8.
  l.Scale1 = type == 9 || type == 20 ? 23 : type == 21 ? 24 : (type >= 0 && type < kMaskTypeCount ? type : 8);
  return l;
}

TMaskRamp RandomMaskRamp(int32_t first, int32_t last, std::mt19937& random) {
  TMaskRamp ramp;
  // Picks the direction: Y runs from 0 up to 32768 or from 32768 down to 0.
  const int32_t c = std::uniform_int_distribution<int32_t>(0, 1)(random) == 0 ? 0 : 32768;
  ramp.Y1 = c;
  ramp.Y2 = 32768 - c;
  ramp.X1 = first * 64 + Below((last - first) * 64, random);
  // Starts at X1, so the ramp never runs backwards. For first 0 and last 255, X1 is at most 16319
  // and X2 at most 16383.
  ramp.X2 = ramp.X1 + Below(last * 16384 / 255 - ramp.X1, random);
  return ramp;
}

// For types other than HSP and LCH the key keeps its default values.
TMaskKey MaskKeyOfColor(int32_t type, float r, float g, float b) {
  // The same quantities MaskFromHSP and MaskFromLCH write into the mask's key planes.
  TMaskKey key;
  if (type == kMaskHSPType) {
    RGBtoHSP2pSingle(r, g, b, key.Hue, key.Saturation, key.Lightness);
    key.Lightness /= 100.0f;
  } else if (type == kMaskLCHType) {
    RGBtoLChSingle(r, g, b, key.Lightness, key.Saturation, key.Hue);
    key.Saturation /= 128.0f;
    key.Lightness /= 100.0f;
  }
  return key;
}

// Buttons 0 and 1 step the hue down and up, 2 lowers the saturation and any other value raises it.
// The lightness is passed through unchanged.
uint32_t StepMaskReferenceColor(uint32_t color, int32_t button) {
  float h = 0, s = 0, l = 0;
  RGBtoHSP2Single(float(color & 0xFF) / 255.0f, float((color >> 8) & 0xFF) / 255.0f, float((color >> 16) & 0xFF) / 255.0f,
                  h, s, l);
  switch (button) {
    case 0: h -= 0.005f; break;
    case 1: h += 0.005f; break;
    case 2: s -= 0.01f; break;
    default: s += 0.01f; break;
  }
  s = std::clamp(s, 0.0f, 1.0f);
  // Hue is a circle, so it wraps where saturation is clamped: 0.002 less 0.005 becomes 0.997.
  if (h > 1) h -= 1;
  if (h < 0) h += 1;
  float r = 0, g = 0, b = 0;
  HSP2toRGBSingle(h, s, l, r, g, b);
  auto byte = [](float v) { return uint32_t(std::clamp<long>(std::lround(double(v) * 255.0), 0, 255)); };
  return byte(r) | (byte(g) << 8) | (byte(b) << 16);
}

uint32_t ColorToLabBytes(uint32_t color) {
  float L = 0, a = 0, b = 0;
  RGBtoLABSingle(float(color & 0xFF) / 255.0f, float((color >> 8) & 0xFF) / 255.0f, float((color >> 16) & 0xFF) / 255.0f,
                 L, a, b);
  auto byte = [](double v) { return uint32_t(std::clamp<long>(std::lround(v), 0, 255)); };
  // L of 0 to 100 spreads over 0 to 255, while a and b are centred on 128: a = 0 gives 128 and a =
  // 100 gives 255. Values beyond a byte are clamped.
  return byte(L * 2.55) | (byte(a * 1.27 + 128) << 8) | (byte(b * 1.27 + 128) << 16);
}

// Ten steps of priority halve the weight: 0 gives 50, 10 gives 25 and -10 gives 100. A smaller
// weight makes a pair's colour distance count less, so it wins more nodes.
int32_t KulerChromaWeight(int32_t priority) { return int32_t(std::lround(50.0 * std::exp2(-priority / 10.0))); }

// A negative k builds the whole LUT; k from 0 to 4 shows the region of that pair alone. With Total
// each node goes to the nearest pair, otherwise the pairs are blended by weight. A LUT that is not
// an equal-sided cube, or has no planes, is left untouched.
void CalcLutKuler(T3DLut& lut, const TKulerSettings& settings, int32_t k) {
  const int32_t n = lut.NumLevelsRH;
  if (n < 2 || lut.PlaneR == nullptr || lut.NumLevelsGS != n || lut.NumLevelsBL != n) return;
  struct TPair {
    int32_t SL, Sa, Sb, TL, Ta, Tb;
    int32_t W, Rc, V, Wl, Rl;
    bool Active;
  };
  std::array<TPair, 5> p{};
  for (size_t i = 0; i < 5; ++i) {
    const TKulerPair& in = settings.Pairs[i];
    const uint32_t s = ColorToLabBytes(in.Source), t = ColorToLabBytes(in.Target);
    // Variation is a percentage, steeper upwards: 20 gives 160 and -20 gives 80. A
    // PriorityPosition of 0.5 gives a colour radius of 52. LumRange 8 gives a lightness weight of
    // 100 and a radius of 26; the added 2 keeps the divisor and the radius above zero at LumRange
    // 0.
    p[i] = {int32_t(s & 0xFF), int32_t((s >> 8) & 0xFF), int32_t((s >> 16) & 0xFF),
            int32_t(t & 0xFF), int32_t((t >> 8) & 0xFF), int32_t((t >> 16) & 0xFF),
            KulerChromaWeight(in.Priority), int32_t(std::lround(100.0 * in.PriorityPosition)) + 2,
            in.Variation > 0 ? 3 * in.Variation + 100 : in.Variation + 100, 1000 / (in.LumRange + 2),
            3 * in.LumRange + 2, in.Active};
  }
  const int32_t lim = settings.VariationLimit, pos = settings.Luminosity;
  auto output = [&](const TPair& q, int32_t L, int32_t a, int32_t b, float& r, float& g, float& bl) {
    // Luminosity fades between keeping the node's lightness at 0 and scaling it by the full target
    // to source ratio at 255. The + 1 avoids dividing by zero for a black source.
    const double factor = ((double(q.TL) + 1) / (double(q.SL) + 1) * pos + 255 - pos) / 255.0;
    // The node's offset from the source colour is carried over to the target: at V = 160 an offset
    // of 10 becomes 16, then is limited. VariationLimit must not be negative, as clamp needs
    // ordered bounds.
    const double da = std::clamp(double(a - q.Sa) * q.V / 100.0, double(-lim), double(lim));
    const double db = std::clamp(double(b - q.Sb) * q.V / 100.0, double(-lim), double(lim));
    LABtoRGBSingle(float(L * 100.0 / 255.0 * factor), float((q.Ta + da - 128) * 100.0 / 128.0),
                   float((q.Tb + db - 128) * 100.0 / 128.0), r, g, bl);
  };
  auto bell = [](double t) {
    if (std::fabs(t) >= 1) return 0.0;
    // The factor 1.3 with the cap at 1 gives a flat top around t = 0; the curve falls to 0 at t =
    // 1, so a pair's influence ends without a jump.
    return std::min(1.0, 1.3 * (0.5 + 0.5 * std::cos(2 * std::numbers::pi * std::cos(std::numbers::pi * t * t / 3))));
  };
  // Advances with the innermost loop, so red varies fastest in the planes.
  int64_t i = 0;
  for (int32_t bi = 0; bi < n; ++bi)
    for (int32_t gi = 0; gi < n; ++gi)
      for (int32_t ri = 0; ri < n; ++ri, ++i) {
        const auto level = [n](int32_t x) { return uint32_t(x * 255 / (n - 1)); };
        const uint32_t node = level(ri) | (level(gi) << 8) | (level(bi) << 16);
        const uint32_t P = ColorToLabBytes(node);
        const int32_t L = int32_t(P & 0xFF), a = int32_t((P >> 8) & 0xFF), b = int32_t((P >> 16) & 0xFF);
        const float id[3] = {float(ri) / float(n - 1), float(gi) / float(n - 1), float(bi) / float(n - 1)};
        float out[3] = {id[0], id[1], id[2]};
        if (settings.Total) {
          int32_t winner = -1;
          int64_t best = 0;
          for (int32_t j = 0; j < 5; ++j) {
            const TPair& q = p[size_t(j)];
            if (!q.Active) continue;
            const int64_t d = (int64_t(a - q.Sa) * (a - q.Sa) + int64_t(b - q.Sb) * (b - q.Sb)) * q.W +
                              int64_t(L - q.SL) * (L - q.SL) * q.Wl;
            // The strict comparison lets the earlier pair win a tie. Without any active pair the
            // winner stays -1 and the node keeps its own colour.
            if (winner < 0 || d < best) {
              winner = j;
              best = d;
            }
          }
          if (winner >= 0) output(p[size_t(winner)], L, a, b, out[0], out[1], out[2]);
          // In the view of one pair, nodes won by another pair or by none turn black.
          if (k >= 0 && winner != k) out[0] = out[1] = out[2] = 0;
        } else {
          double sum = 0, acc[3] = {0, 0, 0};
          for (int32_t j = 0; j < 5; ++j) {
            const TPair& q = p[size_t(j)];
            if (!q.Active || (k >= 0 && j != k)) continue;
            // The two bells are multiplied, so a node must lie within both the colour radius and
            // the lightness radius to be affected.
            const double w = bell(std::sqrt(double(a - q.Sa) * (a - q.Sa) + double(b - q.Sb) * (b - q.Sb)) / q.Rc) *
                             bell(double(L - q.SL) / q.Rl);
            if (w <= 0) continue;
            float o[3];
            output(q, L, a, b, o[0], o[1], o[2]);
            for (int c = 0; c < 3; ++c) acc[c] += w * o[c];
            sum += w;
          }
          // With k set, the node's own colour is dimmed by the pair's weight. Otherwise weights
          // summing above 1 are averaged, and smaller sums leave the rest to the original colour:
          // 0.4 keeps 60 percent of it.
          for (int c = 0; c < 3; ++c) {
            if (k >= 0) out[c] = float(id[c] * sum);
            else if (sum > 1) out[c] = float(acc[c] / sum);
            else if (sum <= 0.0001) out[c] = id[c];
            else out[c] = float((1 - sum) * id[c] + acc[c]);
          }
        }
        lut.PlaneR[i] = out[0];
        lut.PlaneG[i] = out[1];
        lut.PlaneB[i] = out[2];
      }
  // The view of one pair is not smoothed. Smoothing 3 means 10 passes, and values outside 0 to 4
  // use the nearest entry.
  if (k < 0) {
    static constexpr int32_t kTimes[5] = {0, 1, 5, 10, 25};
    const int32_t times = kTimes[std::clamp(settings.Smoothing, 0, 4)];
    for (int32_t t = 0; t < times; ++t) lut.Smooth(1.0f);
  }
}

bool MaskFromSwatchGradient(const TGradientAnalyzer& analyzer, T3DLut& mask) {
  // Returns before the mask is cleared, so a gradient spanning fewer than 10 levels leaves the old
  // mask intact.
  if (analyzer.LastLevel - analyzer.FirstLevel < 10) return false;
  const int32_t nH = mask.NumLevelsRH, nS = mask.NumLevelsGS, nL = mask.NumLevelsBL;
  if (mask.PlaneR == nullptr || nH < 2 || nS < 2 || nL < 2 || int64_t(nH) * nS * nL > mask.NumPoints) return false;
  mask.Clear();
  const auto index = [&](int32_t h, int32_t s, int32_t l) { return h + int64_t(nH) * (s + int64_t(nS) * l); };
  const auto select = [&](int64_t i) { mask.PlaneR[i] = mask.PlaneG[i] = mask.PlaneB[i] = 1.0f; };
  for (int32_t k = 0; k < nL; ++k)
    for (int32_t j = 0; j < nS; ++j)
      for (int32_t i = 0; i < nH; ++i) {
        float r = 0, g = 0, b = 0;
        HSLToRGB(float(i) / float(nH - 1), float(j) / float(nS - 1), float(k) / float(nL - 1), r, g, b);
        float hue = 0, chroma = 0, lightness = 0;
        analyzer.ToModel(r, g, b, hue, chroma, lightness);
        const int32_t level = int32_t(std::lround(double(lightness) * 255.0));
        // The check against 0 and 255 also keeps the level a valid index when the analyzer's own
        // range is wider.
        if (level < analyzer.FirstLevel || level > analyzer.LastLevel || level < 0 || level > 255) continue;
        const TGradientBound& lo = analyzer.LowerBounds[size_t(level)];
        const TGradientBound& hi = analyzer.UpperBounds[size_t(level)];
        // Either bound may be the larger, hence min and max: bounds of 0.3 and 0.5 accept a chroma
        // from 0.2 to 0.6.
        if (chroma < std::min(lo.C1, hi.C1) - 0.1f || chroma > std::max(lo.C1, hi.C1) + 0.1f) continue;
        if (hue < std::min(lo.C0, hi.C0) - 0.01f || hue > std::max(lo.C0, hi.C0) + 0.01f) continue;
        select(index(i, j, k));
        // The lightness neighbours are selected too, which bridges levels that fall between nodes.
        // Nodes are only ever set here, so a later rejected node does not undo this.
        if (k > 0) select(index(i, j, k - 1));
        if (k + 1 < nL) select(index(i, j, k + 1));
      }
  return true;
}

}  // namespace chromlet
