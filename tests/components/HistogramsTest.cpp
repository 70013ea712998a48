// Histograms, averages, the colour sort strip and histogram drawing: the edge cases, the
// faults of small images, and the strip workers giving one thread's bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "colour/RGBLabXYZ.h"
#include "components/Histograms.h"
#include "components/Histograms_internal.h"
#include "components/StripWorkers.h"
#include "core/ParallelLoops.h"
#include "tests/components/ScopesTestSupport.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::Bgra;
using testing::TImage32Owner;
using testing::TImage64Owner;

// Holds a strip worker count for one scope. The member initialiser reads the old count before the
// body sets the new one, and the destructor puts it back, so a test that leaves early still hands
// later tests the count they expect.
struct TThreads {
  explicit TThreads(int n) : saved_(ScopeThreads()) { SetScopeThreads(n); }
  ~TThreads() { SetScopeThreads(saved_); }
  int saved_;
};

// The colour has three unequal channels and a real hue, so a single counted pixel would show in
// the luma, red and hue bins. Alpha 0 alone has to keep all 200 pixels out.
TEST(Histograms, TransparentImageGivesZeroHistograms) {
  TImage32Owner img(20, 10, Bgra(200, 100, 50, 0));
  TSample32 luma(256), r(256), g(256), b(256), hue(256);
  // One strip pixel stands for each of the 256 hue bins, hence the width.
  TImage64Owner strip(256, 1);
  CalcRGBHistograms(img.image, &luma, r, g, b, 0);
  CalcHueHistogram(img.image, strip.image, hue);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(luma[i], 0);
    EXPECT_EQ(hue[i], 0);
    // 1 − (1 − 0)² = 0.
    EXPECT_EQ(r[i], 0);
  }
}

// All 40 × 25 = 1000 pixels fall in one bin per channel, so the cap of one eighth, 125, is what
// the result is divided by. Without the cap the same bin would still end at 1, but one dominant
// colour would flatten the other bins of a mixed picture.
TEST(Histograms, SingleColourRedBinCapsAtOneEighthAndEndsAtOne) {
  TImage32Owner img(40, 25, Bgra(200, 100, 50));
  histdetail::TRGBCounts counts;
  histdetail::CountRGB(img.image, 0, counts);
  EXPECT_EQ(counts.Red[200], 1000);
  TSample32 r(256), g(256), b(256);
  // Luma goes in by pointer because a caller may leave it out; the three channel histograms are
  // still filled.
  CalcRGBHistograms(img.image, nullptr, r, g, b, 0);
  EXPECT_FLOAT_EQ(r[200], 1.0f);  // capped at 125, divided by 125
  EXPECT_FLOAT_EQ(g[100], 1.0f);
  EXPECT_EQ(r[199], 0);
}

// The brightest channel picks the branch, and ties go to red first, then green. Yellow takes the
// red branch: (255 − 0) × 43 / 255 + 43 = 86, where the green one would give 85. Cyan takes the
// green branch: 255 × 43 / 255 + 128 = 171, where the blue one would give 170. Grey has no hue and
// gets −1.
TEST(Histograms, HueBinsOfPrimariesAndSecondaries) {
  struct TCase {
    uint32_t r, g, b;
    int bin;
  } cases[] = {{255, 255, 0, 86}, {255, 0, 255, 0}, {255, 0, 0, 43}, {0, 255, 0, 128}, {0, 255, 255, 171},
               {0, 0, 255, 213}, {128, 128, 128, -1}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.bin);
    EXPECT_EQ(histdetail::HueIndex(int32_t(c.r), int32_t(c.g), int32_t(c.b)), c.bin);
  }
  // The −1 of a grey must be dropped before it is used as a bin number, so 64 opaque pixels still
  // leave the total at 0.
  TImage32Owner grey(8, 8, Bgra(90, 90, 90));
  histdetail::THueCounts counts;
  histdetail::CountHue(grey.image, counts);
  EXPECT_EQ(counts.N, 0);
}

TEST(Histograms, HueIndexMatchesIntegerDivisionEverywhere) {
  // The reciprocal division against the plain one over every colour with a step.
  for (int r = 0; r < 256; r += 3)
    for (int g = 0; g < 256; g += 5)
      for (int b = 0; b < 256; b += 7) {
        const int mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
        // A grey has no spread to divide by.
        if (d == 0) continue;
        // C++ division cuts towards zero, and HueIndex must do the same for negative differences.
        // For (255, 0, 252), −252 × 43 / 255 = −42.49 becomes −42 and the bin is 1; rounding down
        // would give 0. The branches cover 0 to 86, 86 to 171 and 171 to 255.
        int h = r == mx ? (g - b) * 43 / d + 43 : g == mx ? (b - r) * 43 / d + 128 : (r - g) * 43 / d + 213;
        if (h >= 256) h -= 256;
        if (h < 0) h += 256;
        ASSERT_EQ(histdetail::HueIndex(r, g, b), std::min(h, 255)) << r << " " << g << " " << b;
      }
}

TEST(Histograms, StripBinAveragesOnlyItsFirst255Pixels) {
  // 300 pixels of one hue bin: the first 255 are (250, 10, 10), the rest (240, 0, 0) (both 43).
  TImage32Owner img(300, 1, Bgra(250, 10, 10));
  // The last 45 pixels share bin 43 but not the colour. Were they averaged in, red would come to
  // 248.5 and green to 8.5, so the exact 250 and 10 below show that they were left out.
  for (int i = 255; i < 300; ++i) img.image.Data[i] = PackedToPixel(Bgra(240, 0, 0));
  TImage64Owner strip(256, 1);
  TSample32 hue(256);
  CalcHueHistogram(img.image, strip.image, hue);
  const TRGBAPixel64 s = strip.image.Data[43];
  EXPECT_EQ(s.R, 250);
  EXPECT_EQ(s.G, 10);
  EXPECT_EQ(s.A, 255);
}

// The strip average depends on which 255 pixels of a bin come first in scan order, so joining the
// workers' results must keep that order. The 389 rows divide evenly by none of 2, 3 and 8, which
// gives strips of unequal height.
TEST(Histograms, StripWorkersGiveOneThreadsBytes) {
  TImage32Owner img(517, 389);
  testing::FillRandom(img.image, 7, true);
  // Repeated colours so that strip bins overflow 255 across several strips.
  for (int32_t i = 0; i < img.image.Size; i += 3) img.image.Data[i] = PackedToPixel(Bgra(200, 40, uint32_t(i % 7), 255));
  // Each run starts with fresh samples and a fresh strip and returns everything as one vector, so
  // a single comparison covers all five histograms and the strip. The thread count is back to its
  // old value when the lambda returns.
  auto run = [&](int threads) {
    TThreads t(threads);
    TSample32 luma(256), r(256), g(256), b(256), hue(256);
    TImage64Owner strip(256, 1);
    CalcRGBHistograms(img.image, &luma, r, g, b, 0);
    CalcHueHistogram(img.image, strip.image, hue);
    std::vector<float> out(luma.Data, luma.Data + 256);
    for (TSample32* s : {&r, &g, &b, &hue}) out.insert(out.end(), s->Data, s->Data + 256);
    // Reading the strip as 16-bit words takes in all four channels of each pixel. A float holds
    // each value up to 65535 exactly, so nothing is lost in the vector.
    const auto* words = reinterpret_cast<const uint16_t*>(strip.image.Data);
    for (int i = 0; i < 256 * 4; ++i) out.push_back(float(words[i]));
    return out;
  };
  // The one-thread result is the reference. The comparison is exact, with no tolerance, because
  // the counts may not depend on how the rows were shared out.
  const std::vector<float> one = run(1);
  for (int threads : {2, 3, 8}) {
    SCOPED_TRACE(threads);
    EXPECT_EQ(run(threads), one);
  }
}

// In mode 3 the pixel (200, 100, 50) puts its maximum, 200, in luma, and each channel gives 255 −
// 255 × (max − channel) / max: 255 for red, 255 − 127 = 128 for green, 255 − 191 = 64 for blue.
TEST(Histograms, ModesMaxAndMinBins) {
  TImage32Owner img(1, 1, Bgra(200, 100, 50));
  histdetail::TRGBCounts c;
  histdetail::CountRGB(img.image, 3, c);
  EXPECT_EQ(c.Luma[200], 1);
  EXPECT_EQ(c.Red[255], 1);
  EXPECT_EQ(c.Green[255 - 255 * 100 / 200], 1);
  EXPECT_EQ(c.Blue[255 - 255 * 150 / 200], 1);
  // Mode 6 works from the minimum: 50 × 50 / 255 = 9 goes to luma and is taken off red, giving
  // 191. The first call filled neither of these bins, so a leftover count cannot pass for a new
  // one.
  histdetail::CountRGB(img.image, 6, c);
  EXPECT_EQ(c.Luma[50 * 50 / 255], 1);
  EXPECT_EQ(c.Red[200 - 9], 1);
}

TEST(Histograms, AverageColourSkipsTheLastRowAndThePixelAboveIt) {
  // 3 × 3: only pixels 0 … 9 − 3 − 2 = 4 count. Mark the others with a colour that would show.
  TImage32Owner img(3, 3, Bgra(10, 20, 30));
  for (int i = 5; i < 9; ++i) img.image.Data[i] = PackedToPixel(Bgra(250, 250, 250));
  TColor dark, bright;
  const TColor avg = CalcAverageColor(img.image, false, dark, bright);
  // A TColor keeps red in the low byte, then green, then blue, the reverse of how a hex RGB colour
  // is usually written.
  EXPECT_EQ(avg, 10u | 20u << 8 | 30u << 16);
  EXPECT_EQ(bright, avg);
  // One pixel gives 1 − 1 − 2, a negative last index, so nothing is counted; the result is 0
  // instead of a division by no pixels.
  TImage32Owner tiny(1, 1, Bgra(1, 2, 3));
  EXPECT_EQ(CalcAverageColor(tiny.image, true, dark, bright), 0u);
  EXPECT_EQ(CalcAverageNeutralColor(tiny.image, 255), 0u);
}

// With the flag set, darkest and brightest come from averages of 2 × 2 blocks and not from single
// pixels. The black and the white pixel lie in different blocks, so each is mixed with three
// greys. 555 / 4 = 138.75 is cut to 138.
TEST(Histograms, AverageColourBlocksFindDarkestAndBrightest) {
  TImage32Owner img(4, 4, Bgra(100, 100, 100));
  img.image.Pixel(1, 1) = PackedToPixel(Bgra(0, 0, 0));
  img.image.Pixel(2, 0) = PackedToPixel(Bgra(255, 255, 255));
  TColor dark, bright;
  CalcAverageColor(img.image, true, dark, bright);
  EXPECT_EQ(dark & 0xFF, 75u);     // (100 × 3 + 0) / 4
  EXPECT_EQ(bright & 0xFF, 138u);  // (100 × 3 + 255) / 4
}

TEST(Histograms, ColourSortStripSortsByHue) {
  // Column i samples pixel i × (5 − 1) / 4 = i: blue, red, green, grey.
  TImage32Owner img(5, 1, Bgra(128, 128, 128));
  const uint32_t colours[3] = {Bgra(0, 0, 255), Bgra(255, 0, 0), Bgra(0, 255, 0)};
  for (int i = 0; i < 3; ++i) img.image.Data[i] = PackedToPixel(colours[i]);
  TImage32Owner strip(4, 2);
  BuildColorSortStrip(img.image, strip.image, true);
  // Keys red 0, grey 0 (after red, as in the source), green 85, blue 171, kept in alpha.
  EXPECT_EQ(strip.image.Data[0].R, 255);
  EXPECT_EQ(strip.image.Data[1].R, 128);
  EXPECT_EQ(strip.image.Data[2].G, 255);
  EXPECT_EQ(strip.image.Data[3].A, 171);
  EXPECT_EQ(strip.image.Data[3].B, 255);
  // The strip is 4 wide, so index 3 + 4 is the last column of the second row.
  EXPECT_EQ(strip.image.Data[3 + 4].B, 255);  // copied into row 2
  // Margins eating the whole width: an empty area, the strip cleared.
  img.image.MarginLeft = 3;
  // 3 + 2 equals the width of 5, which leaves no column to sample. The strip still holds the
  // sorted colours from the call above, so the zeros prove that it was cleared.
  img.image.MarginRight = 2;
  BuildColorSortStrip(img.image, strip.image, true);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(PixelToPacked(strip.image.Data[i]), 0u);
}

TEST(Histograms, DrawersDrawNothingWithoutRoom) {
  TSample32 h(256);
  // Half-height values everywhere mean there would be bars to see if the drawers found room for
  // them.
  for (int i = 0; i < 256; ++i) h[i] = 0.5f;
  TImage64Owner strip(256, 1);
  for (int w : {1, 2, 3}) {
    SCOPED_TRACE(w);
    // The odd start colour shows that each drawer clears the image before it gives up.
    // DrawSampleHistogram leaves its own grey background where the others leave zeros.
    TImage32Owner img(w, 5, Bgra(1, 2, 3, 4));
    DrawRGBHistogram(h, h, h, 10, 20, 30, true, img.image);
    DrawLHistogram(h, img.image, true, 5);
    DrawLHistogramColored(h, img.image, strip.image, 5, true);
    for (int i = 0; i < img.image.Size; ++i) EXPECT_EQ(PixelToPacked(img.image.Data[i]), 0u);
    DrawSampleHistogram(h, img.image, false);
    for (int i = 0; i < img.image.Size; ++i) EXPECT_EQ(PixelToPacked(img.image.Data[i]), Bgra(40, 40, 40, 0));
  }
  testing::MessageCapture capture;
  // A gradient over one pixel has no length to ramp along. It must report this and leave the pixel
  // as it was.
  TImage32Owner one(1, 1, Bgra(9, 9, 9, 9));
  FillGradient(one.image, 0xFF);
  EXPECT_EQ(PixelToPacked(one.image.Data[0]), Bgra(9, 9, 9, 9));
  EXPECT_TRUE(capture.Contains("FillGradient size error"));
}

TEST(Histograms, RGBHistogramBarsFadeDownwards) {
  TSample32 r(256), g(256), b(256);
  r.Clear();
  g.Clear();
  b.Clear();
  for (int i = 0; i < 256; ++i) r[i] = 1;
  // 259 is the 256 bins and three more columns. Column 0 stays dark, so the bars are looked for
  // from column 1.
  TImage32Owner img(259, 10);
  DrawRGBHistogram(r, g, b, -1, -1, -1, false, img.image);
  // Column 1: red from row 0, 192, then 192 × 4 / 5 + 16 = 169.
  EXPECT_EQ(img.image.Pixel(1, 0).R, 192);
  EXPECT_EQ(img.image.Pixel(1, 1).R, 169);
  EXPECT_EQ(img.image.Pixel(0, 0).R, 0);
  EXPECT_EQ(img.image.Pixel(1, 0).G, 0);
}

TEST(Histograms, FillGradientRampsToTheSaturatedColour) {
  TImage32Owner img(256, 1);
  // The colour gives the direction of the ramp and not its end: red 128 is raised until its
  // largest channel is 255, while the zero channels stay 0.
  FillGradient(img.image, 0x000080);  // TColor red 128
  EXPECT_EQ(img.image.Data[255].R, 255);
  EXPECT_EQ(img.image.Data[255].G, 0);
  EXPECT_EQ(img.image.Data[0].R, 0);
  EXPECT_EQ(img.image.Data[0].A, 255);
}

TEST(Histograms, ModelChannelHistogramsCountInsideTheMargin) {
  TImage32Owner img(4, 4, Bgra(128, 128, 128));
  img.image.Data[0] = PackedToPixel(Bgra(0, 0, 0));  // lightness 0, outside a margin of 10
  TSample32 l(256), x(256), y(256);
  CalcModelChannelHistograms(img.image, l, x, false, 10, y);
  // The sum is 15, the number of pixels within lightness 10 to 90, so these histograms are raw
  // counts and not scaled to a peak.
  float total = 0;
  for (int i = 0; i < 256; ++i) total += l[i];
  EXPECT_EQ(total, 15);
  // A grey sits at X = 0, half way along: bin 127 or 128 as the model's rounding falls.
  EXPECT_EQ(x[127] + x[128], 15);
}


// The same guard as TThreads for a separate setting, the thread count of the parallel loops.
struct TLoopThreads {
  explicit TLoopThreads(int32_t n) : saved_(ParallelLoopThreads()) { SetParallelLoopThreads(n); }
  ~TLoopThreads() { SetParallelLoopThreads(saved_); }
  int32_t saved_;
};

// The whole-image counts run in bands on the loop threads; these are the one-pass loops they
// replaced, in scan order, a float bin and a saturating cell counted one by one.
void OnePassChannelHistograms(const TImage32& image, float margin, std::vector<float>& out) {
  const TColorModelRecord& model = CurrentColorModel();
  out.assign(3 * 256, 0);
  // nearbyint rounds halves to the even number in the default rounding mode, so 127.5 goes to bin
  // 128. Rounding another way would move counts between neighbouring bins.
  const auto bin = [](double v) { return std::clamp(int32_t(std::nearbyint(v)), 0, 255); };
  for (int32_t i = 0; i < image.Size; ++i) {
    const TBGRAPixel32 p = image.Data[i];
    if (p.A == 0) continue;
    float l, x, y;
    model.RGBToModel(p.R / 255.0f, p.G / 255.0f, p.B / 255.0f, l, x, y);
    // Written as a negated range so that a NaN lightness is skipped too; it would fail both
    // comparisons.
    if (!(l >= margin && l <= 100 - margin)) continue;
    out[size_t(bin(double(l) / 100.0 * 255))] += 1;
    // x == x is false only for NaN, which must not reach the conversion to an integer. The pixel
    // still counts in lightness.
    if (x == x) out[size_t(256 + bin((double(x) / 200.0 + 0.5) * 255))] += 1;
    if (y == y) out[size_t(512 + bin((double(y) / 200.0 + 0.5) * 255))] += 1;
  }
}

void OnePassChromaPlot(const TImage32& image, const TPlotTransform& t, int32_t w, int32_t h, std::vector<uint16_t>& out) {
  const TColorModelRecord& model = CurrentColorModel();
  out.assign(size_t(w) * h, 0);
  // One generator with a fixed seed serves the whole image. Each opaque pixel takes three numbers,
  // so a band that starts in the middle must know how many opaque pixels came before it to draw
  // the same ones.
  std::minstd_rand random(1);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int32_t i = 0; i < image.Size; ++i) {
    const TBGRAPixel32 p = image.Data[i];
    if (p.A == 0) continue;
    // The three initialisers run in order, so red takes the first number, green the second and
    // blue the third. The dither spreads each 8-bit value over its own step of 1/256.
    const float r = (unit(random) + p.R) / 256, g = (unit(random) + p.G) / 256, b = (unit(random) + p.B) / 256;
    float l, x, y;
    model.RGBToModel(r, g, b, l, x, y);
    if (!(l >= 5 && l <= 95) || !(std::fabs(x) + std::fabs(y) >= 2)) continue;
    // Image rows grow downwards, so Y is subtracted. With the transform used below, x = 105 gives
    // 64 + 64 = 128, which the clamp brings to column 126; the last column is never counted into.
    const double c = double(t.OffsetX) + double(t.ScaleX) * x, q = double(t.OffsetY) - double(t.ScaleY) * y;
    uint16_t& cell = out[size_t(std::clamp(int32_t(std::nearbyint(q)), 0, h - 1) * w +
                                std::clamp(int32_t(std::nearbyint(c)), 0, w - 2))];
    // Stops at the top value, where a plain increment would wrap to 0.
    if (cell < 65535) ++cell;
  }
}

TEST(Histograms, ModelHistogramsAndChromaPlotInBandsGiveTheOnePassCounts) {
  // Several bands of 65,536 pixels, a third of them transparent (they draw no dither), and a
  // flat block big enough to saturate its plot cell.
  TImage32Owner img(700, 480);
  testing::FillRandom(img.image, 11, true);
  // The block runs over several bands, so adding the bands' cells together has to stop at 65535 as
  // well.
  for (int32_t i = 0; i < 110000; ++i) img.image.Data[180000 + i] = {40, 90, 200, 255};
  std::vector<float> wantHist;
  OnePassChannelHistograms(img.image, 10, wantHist);
  const TPlotTransform t{64.0f / 105, 64.0f / 105, 64, 64};
  std::vector<uint16_t> wantPlot;
  OnePassChromaPlot(img.image, t, 128, 128, wantPlot);
  // Checks the test's own input: without a full cell the saturating merge would go untried.
  EXPECT_EQ(*std::max_element(wantPlot.begin(), wantPlot.end()), 65535);
  for (int32_t threads : {1, 3, 8}) {
    SCOPED_TRACE(threads);
    TLoopThreads scope(threads);
    TSample32 l(256), x(256), y(256);
    CalcModelChannelHistograms(img.image, l, x, false, 10, y);
    std::vector<float> hist(l.Data, l.Data + 256);
    hist.insert(hist.end(), x.Data, x.Data + 256);
    hist.insert(hist.end(), y.Data, y.Data + 256);
    EXPECT_EQ(hist, wantHist);
    TImage64Owner plot(128, 128);
    plot.image.Clear();
    // The limits 95 and 5 match the lightness range in the one-pass loop; both have to change
    // together.
    PlotChromaDistribution64(img.image, plot.image, t, 95, 5);
    std::vector<uint16_t> cells;
    for (int32_t k = 0; k < plot.image.Size; ++k) cells.push_back(plot.image.Data[k].A);
    EXPECT_EQ(cells, wantPlot);
  }
}

}  // namespace
}  // namespace chromlet
