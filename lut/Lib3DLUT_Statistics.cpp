// What a cubic 3D LUT does to colours: the statistics record and its report, the twelve tag
// levels with their words, the readers that find the levels again in a text, and one roughness
// figure. Node (r, g, b) is entry r + N × (g + N × b) (red fastest); its input is its grid
// colour (indices / (N - 1)), its output the node value, not limited to 0..1. Per-node figures
// are singles; sums over nodes are doubles. Reads the LUT only, except the tag bytes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "core/ImagesColorModels.h"
#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "core/TextParsing.h"
#include "lut/Lib3DLUT.h"
#include "lut/Lib3DLUT_internal.h"
#include "platform/Translation.h"

namespace chromlet {


namespace {

// The index of a word in each table is the tag level it stands for, so the order must match the
// levels that Calctags assigns. TagFromText searches for the same spellings: after a word is
// changed, a text holding the old one falls back to the default level.
constexpr const char* kSaturationWords[] = {"Grayscale", "Low-Saturation", "Normal-Saturation",
                                            "High-Saturation"};
// "SkinTonePreserve" is the beginning of "SkinTonePreserveL" in the next table, so the two can be
// told apart in a text only by whole-word search, as ContainsWord does it.
constexpr const char* kSkinSaturationWords[] = {"SkinTonePreserve", "SkinToneWarmer", "SkinToneCooler"};
constexpr const char* kSkinLuminanceWords[] = {"SkinTonePreserveL", "SkinToneLighter", "SkinToneDarker"};
constexpr const char* kCastWords[] = {"Neutral", "Warm", "Cool", "Other"};
constexpr const char* kContrastWords[] = {"Limited-range", "Low-Contrast", "Normal-Contrast",
                                          "High-Contrast"};
constexpr const char* kHueChangeWords[] = {"NoHueChanges", "SlightHueChanges", "MediumHueChanges",
                                           "ExtremeHueChanges"};
// These four levels are joined with a hue name by a hyphen, as in "Usual-Red", both when the tags
// are written and when they are searched for.
constexpr const char* kHueLevelWords[] = {"No", "Little", "Usual", "Much"};
// The order is that of the band numbers returned by HueBand and of the reference shares. Name k
// belongs to the tag at kFirstHueTag + k.
constexpr const char* kHueNames[] = {"Red", "Yellow", "Green", "Cyan", "Blue", "Purple"};

// Tag bytes 5..10, as indices into Tags.
constexpr int kSaturationTag = 4, kSkinSaturationTag = 5, kSkinLuminanceTag = 6, kCastTag = 7,
              kContrastTag = 8, kHueChangeTag = 9, kFirstHueTag = 10;

struct TNode {
  float R, G, B;
};

// The nodes of a cubic LUT by indices, with their inputs.
struct TCube {
  // Held by reference, while N is copied once: the LUT must outlive the cube and must not be
  // resized while the cube is in use.
  const T3DLut& Lut;
  int N;

  explicit TCube(const T3DLut& lut) : Lut(lut), N(lut.NumLevels) {}
  // The products are formed in 64 bits because N is widened before each multiplication.
  int64_t Index(int r, int g, int b) const { return r + int64_t(N) * (g + int64_t(N) * b); }
  TNode Out(int64_t i) const { return {Lut.PlaneR[i], Lut.PlaneG[i], Lut.PlaneB[i]}; }
  TNode Out(int r, int g, int b) const { return Out(Index(r, g, b)); }
  float In(int i) const { return lutdetail::GridCoordinate(i, N); }
  TNode In(int r, int g, int b) const { return {In(r), In(g), In(b)}; }
  int64_t Count() const { return int64_t(N) * N * N; }

  // Calls visit(r, g, b, i) with red in the innermost loop, so that the running i equals Index(r,
  // g, b) without being computed for each node. A change to the nesting would break that match.
  template <typename Visit>
  void ForEach(Visit visit) const {
    int64_t i = 0;
    for (int b = 0; b < N; ++b)
      for (int g = 0; g < N; ++g)
        for (int r = 0; r < N; ++r, ++i) visit(r, g, b, i);
  }
};

float Max3(const TNode& c) { return std::max({c.R, c.G, c.B}); }
float Min3(const TNode& c) { return std::min({c.R, c.G, c.B}); }
// The luma weights of the statistics: 0.3 R + 0.5 G + 0.2 B.
float Luma(const TNode& c) { return 0.3f * c.R + 0.5f * c.G + 0.2f * c.B; }
// Each channel is squared before it is weighted, so a grey of 0.5 gives 0.25. Amplification uses
// it to decide whether a node became lighter or darker.
float SquaredLuma(const TNode& c) { return 0.3f * c.R * c.R + 0.5f * c.G * c.G + 0.2f * c.B * c.B; }

// Walks the cells of the grid and compares the two ends of each cell's black-to-white diagonal, in
// the output and in the input. Below two levels there is no cell: the four starting values stay,
// and Darkened and Lightened are not written.
void Amplification(TLutStatistics& s, const TCube& cube) {
  s.AmplificationMax = 0;
  s.LAmplificationMax = 0;
  s.AmplificationMin = 100000;
  s.LAmplificationAvg = 0;
  const int n = cube.N;
  if (n < 2) return;
  float largest = 0, smallest = 0;
  bool first = true;
  double sum = 0;
  int64_t counted = 0;
  for (int b = 0; b + 1 < n; ++b)
    for (int g = 0; g + 1 < n; ++g)
      for (int r = 0; r + 1 < n; ++r) {
        const TNode a = cube.Out(r, g, b), c = cube.Out(r + 1, g + 1, b + 1);
        const float dr = c.R - a.R, dg = c.G - a.G, db = c.B - a.B;
        // Squared length of the output step. The root is taken once after the loops, since the
        // largest and smallest squares belong to the largest and smallest lengths.
        const float step = dr * dr + dg * dg + db * db;
        if (first || step > largest) largest = step;
        if (first || step < smallest) smallest = step;
        first = false;
        // Luma slope along the diagonal. The weights add up to 1, so the input difference is one
        // grid step, 1 / (n - 1), and an identity LUT gives a ratio of about 1. The ratio is
        // negative where the LUT reverses the order of lightness.
        const float ratio =
            (Luma(c) - Luma(a)) / (Luma(cube.In(r + 1, g + 1, b + 1)) - Luma(cube.In(r, g, b)));
        // The average takes only cells whose output stays clear of both ends of the range, so
        // cells flattened at black or white do not pull it down. The maximum below takes all
        // cells, by absolute value.
        if (a.R > 0.03f && a.G > 0.03f && a.B > 0.03f && c.R < 0.97f && c.G < 0.97f && c.B < 0.97f) {
          sum += ratio;
          ++counted;
        }
        if (std::fabs(ratio) > s.LAmplificationMax) {
          s.LAmplificationMax = std::fabs(ratio);
          // Packs the input colour of the steepest cell's lower corner with red in the lowest
          // byte. With 33 levels, index 16 gives 255 × 16 / 32 = 127.5, stored as 128.
          auto byte = [n](int i) { return static_cast<uint32_t>(std::nearbyint(255.0 * i / (n - 1))); };
          s.LAmplificationMaxAt = byte(r) + 256 * byte(g) + 65536 * byte(b);
        }
      }
  int64_t darker = 0, lighter = 0;
  cube.ForEach([&](int r, int g, int b, int64_t i) {
    // A difference within ±0.001 counts as unchanged, so rounding alone does not mark a node.
    // Input grey 0.5 gives 0.25, and output grey 0.51 gives 0.2601, which counts as lighter.
    const float d = SquaredLuma(cube.Out(i)) - SquaredLuma(cube.In(r, g, b));
    if (d > 0.001f) ++lighter;
    if (d < -0.001f) ++darker;
  });
  // The squared diagonal step of an identity LUT is 3 / (n - 1)². The same cube root is applied to
  // it and to the measured squares, so identity gives 1, and steps twice as long give the cube
  // root of 4, about 1.59.
  const float identityStep = std::cbrt(3.0f / static_cast<float>((n - 1) * (n - 1)));
  s.AmplificationMax = std::cbrt(largest) / identityStep;
  s.AmplificationMin = std::cbrt(smallest) / identityStep;
  s.Darkened = static_cast<float>(double(darker) / double(cube.Count()));
  s.Lightened = static_cast<float>(double(lighter) / double(cube.Count()));
  if (counted > 0) s.LAmplificationAvg = static_cast<float>(sum / double(counted));
}

void Clipping(TLutStatistics& s, const TCube& cube) {
  s.ClippedBlack = s.ClippedWhite = s.ClippedSaturation = 0;
  const int n = cube.N;
  if (n < 2) return;
  int64_t black = 0, white = 0, saturation = 0;
  const int64_t last = cube.Count() - 1;
  cube.ForEach([&](int r, int g, int b, int64_t i) {
    const TNode o = cube.Out(i);
    // Node 0 is black input and the last node is white input. Black and white are their expected
    // outputs, so they are left out here and the divisor below is one less than the node count.
    if (i != 0 && o.R < 0.005f && o.G < 0.005f && o.B < 0.005f) ++black;
    if (i != last && o.R > 0.999f && o.G > 0.999f && o.B > 0.999f) ++white;
    // Nodes with a zero index already have a channel at 0 in the input, so a zero there is no
    // loss. The sum test leaves out fully black outputs, which have no saturation to clip.
    if (r >= 1 && g >= 1 && b >= 1 && Min3(o) < 0.0001f &&
        std::fabs(o.R) + std::fabs(o.G) + std::fabs(o.B) > 0.0001f)
      ++saturation;
  });
  const double n3 = double(cube.Count());
  s.ClippedBlack = static_cast<float>(black / (n3 - 1));
  s.ClippedWhite = static_cast<float>(white / (n3 - 1));
  s.ClippedSaturation = static_cast<float>(saturation / (n3 - 3.0 * n * n + 3.0 * n));
}

// Distance between output and input colour for each node. Below two levels it returns without
// writing ChangeMax or ChangeAvg.
void Change(TLutStatistics& s, const TCube& cube) {
  if (cube.N < 2) return;
  float largest = 0;
  double sum = 0;
  cube.ForEach([&](int r, int g, int b, int64_t i) {
    const TNode o = cube.Out(i), c = cube.In(r, g, b);
    const float dr = o.R - c.R, dg = o.G - c.G, db = o.B - c.B;
    const float e = std::sqrt(dr * dr + dg * dg + db * db);
    if (e > largest) largest = e;
    sum += e;
  });
  // The root of 3 is the distance from black to white, so a node moved across the whole cube
  // counts as 1. Outputs outside 0..1 can give more.
  const double root3 = std::numbers::sqrt3;
  s.ChangeMax = static_cast<float>(largest / root3);
  s.ChangeAvg = static_cast<float>(sum / root3 / double(cube.Count()));
}

// Averages the output over the N nodes with equal indices, the neutral inputs. The spread of the
// channels gives NeutralsSaturation and their means give Cast, whose fields are filled in the
// order blue, green, red.
void GreyAxis(TLutStatistics& s, const TCube& cube) {
  s.NeutralsSaturation = 0;
  s.Cast = TBGRAPixel128{0, 0, 0, 0};
  if (cube.N <= 0) return;
  double chroma = 0, r = 0, g = 0, b = 0;
  for (int i = 0; i < cube.N; ++i) {
    const TNode o = cube.Out(i, i, i);
    chroma += Max3(o) - Min3(o);
    r += o.R, g += o.G, b += o.B;
  }
  s.NeutralsSaturation = static_cast<float>(chroma / cube.N);
  s.Cast = TBGRAPixel128{static_cast<float>(b / cube.N), static_cast<float>(g / cube.N),
                         static_cast<float>(r / cube.N), 0};
}

void OverallSaturation(TLutStatistics& s, const TCube& cube) {
  s.OverallSaturation = 0;
  const int n = cube.N;
  if (n < 1) return;
  double chroma = 0, ratios = 0;
  int64_t counted = 0;
  cube.ForEach([&](int r, int g, int b, int64_t i) {
    const TNode in = cube.In(r, g, b), o = cube.Out(i);
    // The added 0.01 keeps the division defined for black. Inputs with hardly any saturation are
    // left out of the ratio mean, since dividing by si would blow up small errors.
    const float si = (Max3(in) - Min3(in)) / (Max3(in) + 0.01f);
    const float c = Max3(o) - Min3(o), m = Max3(o);
    chroma += c;
    if (si > 0.01f) {
      ratios += (c / (m + 0.01f)) / si;
      ++counted;
    }
  });
  // One level has no coloured input to compare with: the ratio part counts as unchanged.
  const double ratioMean = counted > 0 ? ratios / double(counted) : 1.0;
  // In an identity LUT the chroma over all nodes adds up to n² (n + 1) / 2, so the first term
  // becomes 1. With n = 2, six of the eight nodes have chroma 1, and 2 × 6 / (2 × 2 × 3) = 1. Both
  // parts are then 1, and so is the result.
  s.OverallSaturation = static_cast<float>(0.3 * (2 * chroma / (double(n) * n * (n + 1))) + 0.7 * ratioMean);
}

// Chroma, closeness to the skin line and lightness of a colour with R > G > B.
struct TSkin {
  float C, D, M;
};
// D is 1 on the line G = 0.1 R + 0.9 B and falls with the distance from it. For (0.6, 0.33, 0.3)
// the line gives 0.33, so D = 1, C = 0.3 / 0.7 = 0.43 and M = 0.408.
TSkin SkinFigures(const TNode& c) {
  const float mx = Max3(c);
  return {std::max(0.0f, (c.R - c.B) / (mx + 0.1f)),
          1 - std::fabs(0.1f * c.R + 0.9f * c.B - c.G) / (mx + 0.01f), 0.3f * c.R + 0.6f * c.G + 0.1f * c.B};
}

// Selects nodes by their input colour and compares the output figures with the input figures,
// weighted by how typical the input is. The selection does not depend on what the LUT does to the
// colour.
void Skin(TLutStatistics& s, const TCube& cube) {
  s.SkinSaturation = s.SkinLuminance = 0;
  if (cube.N < 1) return;
  double weights = 0, lightness = 0, saturation = 0;
  cube.ForEach([&](int r, int g, int b, int64_t i) {
    const TNode in = cube.In(r, g, b);
    if (!(in.R > in.G && in.G > in.B)) return;
    const TSkin a = SkinFigures(in);
    if (!(a.M > 0.1f && a.M < 0.7f && a.C > 0.2f && a.D > 0.8f)) return;
    // C counts up to 0.5 only, so strongly coloured inputs do not outweigh moderate ones. The
    // example at SkinFigures gets 1 × 0.43 × 0.408, about 0.17.
    const float q = a.D * std::min(a.C, 0.5f) * a.M;
    if (!(q > 0)) return;
    const TSkin o = SkinFigures(cube.Out(i));
    weights += q;
    lightness += q * ((o.M + 0.01f) / (a.M + 0.01f));
    saturation += q * (o.C / a.C) * (o.D / a.D);
  });
  // The divisor is at least 1, so with no selected node both figures are 0 instead of a division
  // by zero.
  s.SkinLuminance = static_cast<float>(lightness / std::max(1.0, weights));
  s.SkinSaturation = static_cast<float>(saturation / std::max(1.0, weights));
}

// Mean slope of the grey axis, weighted towards the midtones. The output greys are clamped first,
// since the weight is meant for values in 0..1.
void Contrast(TLutStatistics& s, const TCube& cube) {
  s.Contrast = 1;
  const int n = cube.N;
  if (n < 2) return;
  auto grey = [&](int i) {
    const TNode o = cube.Out(i, i, i);
    return std::clamp((o.R + o.G + o.B) / 3.0f, 0.0f, 1.0f);
  };
  // 0 at black and white, 1 at 0.5. The product of both ends' weights lets a step count only if
  // neither end lies at black or white.
  auto bell = [](float y) { return 0.5 - 0.5 * std::cos(2 * std::numbers::pi * y); };
  double slopes = 0, weights = 0;
  for (int i = 0; i + 1 < n; ++i) {
    const float y1 = grey(i), y2 = grey(i + 1);
    const double w = bell(y2) * bell(y1);
    // Multiplying by n - 1 turns the difference between neighbours into a slope, which is 1 for an
    // unchanged grey axis at any grid size.
    slopes += w * (y2 - y1) * (n - 1);
    weights += w;
  }
  // Avoids dividing by a weight close to zero when the greys lie almost entirely at the two ends.
  s.Contrast = static_cast<float>(weights <= 0.00001 ? slopes : slopes / weights);
}

// Band of a hue (0..1) and its weight; the later band wins where two overlap. -1 for none.
int HueBand(float h, float& weight) {
  // The tests run one after another without else, and a later match overwrites an earlier one. Hue
  // 0.97 first gets band 0 with weight 0.46, then band 5 with weight 0.18, which is returned. Hues
  // between bands, such as 0.2, keep -1 and leave weight as the caller set it.
  int band = -1;
  if (h >= 0 && h < 1.0f / 18) band = 0, weight = 1 - 18 * h;
  if (h > 17.0f / 18 && h <= 1) band = 0, weight = 1 - 18 * (1 - h);
  if (h > 7.0f / 90 && h < 17.0f / 90) band = 1, weight = 1 - 18 * std::fabs(h - 2.0f / 15);
  if (h > 13.0f / 60 && h < 5.0f / 12) band = 2, weight = 1 - 10 * std::fabs(h - 19.0f / 60);
  if (h > 5.0f / 12 && h < 7.0f / 12) band = 3, weight = 1 - 12 * std::fabs(h - 0.5f);
  if (h > 17.0f / 30 && h < 11.0f / 15) band = 4, weight = 1 - 12 * std::fabs(h - 0.65f);
  if (h > 2.0f / 3 && h < 1) band = 5, weight = 1 - 6 * std::fabs(h - 5.0f / 6);
  return band;
}

// Measures how far the LUT turns hues, then writes the six hue tags straight into lut. The change
// is weighted by input and output saturation, while the hue shares are counted by output hue.
void CalcHueChangeStatistics(TLutStatistics& s, const TCube& cube, T3DLUTWithStatistics& lut) {
  if (cube.N <= 0) return;
  s.HueChangeMax = 0;
  double changes = 0, changeWeights = 0, presence = 0;
  double bands[6] = {0, 0, 0, 0, 0, 0};
  cube.ForEach([&](int r, int g, int b, int64_t i) {
    const TNode in = cube.In(r, g, b), o = cube.Out(i);
    float hi, si, li, ho, so, lo;
    RGBToHSL(in.R, in.G, in.B, hi, si, li);
    RGBToHSL(o.R, o.G, o.B, ho, so, lo);
    float dh = hi - ho;
    // Hue is a circle, so the difference is brought to the shorter way round. From 0.95 to 0.05
    // the raw 0.9 becomes -0.1, and h is 0.2, where 1 stands for opposite hues.
    if (dh < -0.5f) dh += 1;
    if (dh > 0.5f) dh -= 1;
    const float h = 2 * std::fabs(dh);
    // Hue means little in nearly grey colours, so both ends need some saturation before they can
    // set the maximum.
    if (si > 0.2f && so > 0.2f) s.HueChangeMax = std::max(s.HueChangeMax, h);
    changes += double(h) * si * so;
    changeWeights += double(si) * so;
    // How visibly coloured the output is, from 0 to 1: ramps up with lightness from 0.05 to 0.1
    // and with saturation from 0.1 to 0.3. An output of lightness 0.2 and saturation 0.2 counts as
    // 0.5.
    float v = lo < 0.05f ? 0.0f : (lo < 0.1f ? (lo - 0.05f) / 0.05f : 1.0f);
    if (so < 0.1f)
      v = 0;
    else if (so < 0.3f)
      v = v * (so - 0.1f) / 0.2f;
    // Counted even where the hue falls between bands or near the edge of one, so the six shares
    // need not add up to 1.
    presence += v;
    float weight = 0;
    const int band = HueBand(ho, weight);
    if (band >= 0 && weight * v > 0) bands[band] += weight * v;
  });
  s.HueChangeAvg = changeWeights > 0 ? static_cast<float>(changes / changeWeights) : 0.0f;
  // Share of each hue among the present colours, against the share an identity LUT has.
  constexpr double kReferenceShares[6] = {0.035, 0.055, 0.1, 0.083, 0.054, 0.165};
  for (int k = 0; k < 6; ++k) {
    const double share = presence > 0 ? bands[k] / presence : bands[k];
    const double ratio = share / kReferenceShares[k];
    // A red share of 0.035 gives ratio 1 and level 2, "Usual"; 0.07 gives ratio 2 and level 3,
    // "Much". Without any coloured output all shares are 0 and all six levels are "No".
    lut.Tags[kFirstHueTag + k] = ratio <= 0.2 ? 0 : ratio <= 0.7 ? 1 : ratio <= 1.6 ? 2 : 3;
  }
}

// Whole-word search: word occurs in text with a separator or the text's end on both sides.
bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Goes on after a match inside a longer word, starting one character further. "SkinTonePreserve"
// is thus not found in "SkinTonePreserveL", but is found if it also stands alone later.
bool ContainsWord(std::string_view text, std::string_view word) {
  for (size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    const size_t end = at + word.size();
    if ((at == 0 || IsSeparator(text[at - 1])) && (end == text.size() || IsSeparator(text[end]))) return true;
  }
  return false;
}

// The order of the table decides, not that of the text: with both "Warm" and "Neutral" present the
// result is 0, for "Neutral".
template <size_t Count>
int TagFromText(std::string_view text, const char* const (&words)[Count], int fallback) {
  for (size_t k = 0; k < Count; ++k)
    if (ContainsWord(text, words[k])) return static_cast<int>(k);
  return fallback;
}

std::string Percent(float x) { return FloatToStrDec1(x * 100); }
// Clipped shares can be tiny, so they are shown per ten thousand and marked "%%": 0.0012 becomes
// 12.
std::string PerTenThousand(float x) { return FloatToStrDec1(x * 10000); }
// Pads on the left to ten bytes; longer texts are returned whole.
std::string Pad10(const std::string& t) { return t.size() >= 10 ? t : std::string(10 - t.size(), ' ') + t; }

}  // namespace

// Fills the record figure by figure. The last step also writes the hue tags of lut, so even a
// caller interested only in the figures changes them. With a missing plane neither the record nor
// the tags are touched.
void CalcLutStatistics(TLutStatistics& stats, T3DLUTWithStatistics& lut) {
  if (lut.PlaneR == nullptr || lut.PlaneG == nullptr || lut.PlaneB == nullptr) return;
  const TCube cube(lut);
  Amplification(stats, cube);
  Clipping(stats, cube);
  Change(stats, cube);
  GreyAxis(stats, cube);
  OverallSaturation(stats, cube);
  Skin(stats, cube);
  Contrast(stats, cube);
  CalcHueChangeStatistics(stats, cube, lut);
}

std::string TLutStatistics::AsString() const {
  try {
    std::string t;
    t += _("L amplification - Avg: ") + Percent(LAmplificationAvg) + "%" + _("  Max: ") +
         Percent(LAmplificationMax) + "%\n";
    t += _("Amplification - Max: ") + Percent(AmplificationMax) + "%" + _("  Min: ") +
         Percent(AmplificationMin) + "%\n";
    t += _("Clipped - Black: ") + PerTenThousand(ClippedBlack) + "%%" + _("  White: ") +
         PerTenThousand(ClippedWhite) + "%%\n";
    t += _("Clipped saturation: ") + Percent(ClippedSaturation) + "%\n";
    t += _("Change Max: ") + Pad10(Percent(ChangeMax) + "%") + "\t" + _("  Avg: ") + Percent(ChangeAvg) +
         "%\n";
    t += _("Lightened:  ") + Pad10(Percent(Lightened) + "%") + "\t" + _("Darkened: ") + Percent(Darkened) +
         "%\n";
    t += _("Neutrals Sat: ") + Percent(NeutralsSaturation) + "%" + _("  Cast: ") + Pixel128ToStrDec2(Cast) +
         "\n";
    t += _("Overall saturation: ") + Percent(OverallSaturation) + "%" + _("  Skin sat.: ") +
         Percent(SkinSaturation) + "%\n";
    t += _("Contrast: ") + Percent(Contrast) + "%" + _("  Skin lum.: ") + Percent(SkinLuminance) + "%\n";
    t += _("Hue change - Avg: ") + Percent(HueChangeAvg) + "%" + "\t" + _("Max: ") + Percent(HueChangeMax) +
         "%";
    return t;
  } catch (...) {
    ShowMessage("Exception in TLutStatistics.AsString");
    return {};
  }
}

// Sets the twelve levels: the six hue tags come from CalcLutStatistics, the other six are derived
// here from its figures. With a missing plane or fewer than two levels the old tags stay.
void T3DLUTWithStatistics::Calctags() {
  if (PlaneR == nullptr || PlaneG == nullptr || PlaneB == nullptr || NumLevels <= 1) return;
  TLutStatistics s;
  try {
    CalcLutStatistics(s, *this);
  } catch (...) {
    ShowMessage("Exception in 3DLUT.Calctags");
    return;
  }
  // Within about 3 % of 1 the skin counts as preserved, level 0. Level 1 means raised and 2
  // lowered, as in both skin tables: 1.1 gives 1 and 0.9 gives 2.
  auto ratioLevel = [](float v) -> uint8_t { return v < 0.97f ? 2 : (v < 1.03f ? 0 : 1); };
  Tags[kSaturationTag] = s.OverallSaturation < 0.02f   ? 0
                         : s.OverallSaturation < 0.7f  ? 1
                         : s.OverallSaturation < 1.03f ? 2
                                                       : 3;
  Tags[kSkinSaturationTag] = ratioLevel(s.SkinSaturation);
  Tags[kSkinLuminanceTag] = ratioLevel(s.SkinLuminance);
  const TBGRAPixel128& c = s.Cast;
  // The cast is named only if the greys have a noticeable spread. Means falling from red to blue
  // are warm, and red below both others is cool; (0.5, 0.6, 0.4) fits neither and becomes "Other".
  Tags[kCastTag] = s.NeutralsSaturation < 0.01f ? 0
                   : (c.R > c.G && c.G > c.B)   ? 1
                   : (c.R < c.B && c.R < c.G)   ? 2
                                                : 3;
  const int64_t last = NodeCount() - 1;
  const bool fullRange =
      PlaneR[0] + PlaneG[0] + PlaneB[0] <= 0.03f && PlaneR[last] + PlaneG[last] + PlaneB[last] >= 2.8f;
  // A LUT whose first node is not near black or whose last is not near white is "Limited-range",
  // whatever its contrast figure.
  Tags[kContrastTag] = !fullRange ? 0 : s.Contrast < 0.98f ? 1 : s.Contrast <= 1.1f ? 2 : 3;
  Tags[kHueChangeTag] = s.HueChangeAvg <= 0.02f   ? 0
                        : s.HueChangeAvg <= 0.08f ? 1
                        : s.HueChangeAvg <= 0.2f  ? 2
                                                  : 3;
}

std::string T3DLUTWithStatistics::TagsAsString() const {
  // A level beyond its table (set by a caller) spells as the last word rather than reading
  // outside the table.
  auto word = [this](const auto& words, int tag) {
    const size_t count = std::size(words);
    return std::string(words[std::min<size_t>(Tags[size_t(tag)], count - 1)]);
  };
  std::string t;
  t += " " + word(kSaturationWords, kSaturationTag);
  t += " " + word(kSkinSaturationWords, kSkinSaturationTag);
  t += " " + word(kSkinLuminanceWords, kSkinLuminanceTag);
  t += " " + word(kCastWords, kCastTag);
  t += " " + word(kContrastWords, kContrastTag);
  t += " " + word(kHueChangeWords, kHueChangeTag);
  // Each hue entry is one word without spaces, such as "Much-Blue", which HueLevelTagFromText can
  // find again as a whole.
  for (int k = 0; k < 6; ++k) t += " " + word(kHueLevelWords, kFirstHueTag + k) + "-" + kHueNames[k];
  if (t.size() > 1) t.erase(0, 1);
  return t;
}

// The last argument in these readers is the level returned when the text holds no word of the
// table: the normal, unchanged or "Other" level.
int SaturationTagFromText(std::string_view text) { return TagFromText(text, kSaturationWords, 2); }
int SkinSaturationTagFromText(std::string_view text) { return TagFromText(text, kSkinSaturationWords, 0); }
int SkinLuminanceTagFromText(std::string_view text) { return TagFromText(text, kSkinLuminanceWords, 0); }
int CastTagFromText(std::string_view text) { return TagFromText(text, kCastWords, 3); }
int ContrastTagFromText(std::string_view text) { return TagFromText(text, kContrastWords, 2); }
int HueChangeTagFromText(std::string_view text) { return TagFromText(text, kHueChangeWords, 0); }

int HueLevelTagFromText(std::string_view text, int hue) {
  // A hue index outside the name table gets the same answer as a text without the word: 2,
  // "Usual".
  if (hue < 0 || hue > 5) return 2;
  for (int k = 0; k < 4; ++k)
    if (ContainsWord(text, std::string(kHueLevelWords[k]) + "-" + kHueNames[hue])) return k;
  return 2;
}

std::string InputCurveFromText(std::string_view text) { return GetLineAfter(text, "Input curve: "); }

// Takes the largest step between adjacent nodes for each channel separately, then the mean of the
// three. An identity LUT with 33 levels gives about 1 / 32. The axes may differ in length, and
// missing planes give 0.
float MaxNeighbourStep(const T3DLut& lut) {
  if (lut.PlaneR == nullptr || lut.PlaneG == nullptr || lut.PlaneB == nullptr) return 0;
  const int nR = lut.NumLevelsRH, nG = lut.NumLevelsGS, nB = lut.NumLevelsBL;
  const int64_t dG = nR, dB = int64_t(nR) * nG;
  float result = 0;
  for (const float* plane : {lut.PlaneR, lut.PlaneG, lut.PlaneB}) {
    float largest = 0;
    int64_t i = 0;
    for (int b = 0; b < nB; ++b)
      for (int g = 0; g < nG; ++g)
        for (int r = 0; r < nR; ++r, ++i) {
          // The bounds tests keep the last node of a row, column or layer from being compared with
          // an entry that is not its neighbour or lies past the plane.
          if (r + 1 < nR) largest = std::max(largest, std::fabs(plane[i + 1] - plane[i]));
          if (g + 1 < nG) largest = std::max(largest, std::fabs(plane[i + dG] - plane[i]));
          if (b + 1 < nB) largest = std::max(largest, std::fabs(plane[i + dB] - plane[i]));
        }
    result += largest;
  }
  return result / 3;
}

}  // namespace chromlet
