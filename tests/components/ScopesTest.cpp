// The waveform, parade, vectorscope and curves image: the edge cases, scopes too small for
// their plot, bad zooms, and the strip workers giving one thread's bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "components/Histograms.h"
#include "components/Histograms_internal.h"
#include "components/Images_Letters.h"
#include "components/StripWorkers.h"
#include "tests/components/ScopesTestSupport.h"

namespace chromlet {
namespace {

using testing::Bgra;
using testing::TImage32Owner;

// Draws scopes from small synthetic images and checks the pixels, either at positions worked out
// by hand or against a slow reference. The thread-count tests repeat one drawing under several
// counts and demand identical packed pixels. The count is shared state: TThreads saves the current
// one, sets its own and puts the old one back on destruction, so a setting ends with the scope
// that made it. NaiveLevelScope is the single-threaded model that the waveform and the parade must
// match exactly.
struct TThreads {
  explicit TThreads(int n) : saved_(ScopeThreads()) { SetScopeThreads(n); }
  ~TThreads() { SetScopeThreads(saved_); }
  int saved_;
};

std::vector<uint32_t> Pixels(const TImage32& image) {
  std::vector<uint32_t> v(size_t(image.Size));
  for (int32_t i = 0; i < image.Size; ++i) v[size_t(i)] = PixelToPacked(image.Data[i]);
  return v;
}

// Rows follow plot × (255 − value) / 255 with plot = height − 4, so black lands on row 196 of 200.
// Scopes of 256 rows or more also mark the row below each hit: at 300 rows black fills 296 and
// 297, and white fills 0 and 1.
TEST(Scopes, WaveformWhiteAtTopBlackAtHeightLessFour) {
  TImage32Owner src(2, 1, Bgra(255, 255, 255));
  src.image.Data[1] = PackedToPixel(Bgra(0, 0, 0));
  TImage32Owner scope(3, 200);
  BuildWaveform(src.image, scope.image, false);
  // Column i × (3 − 1) / 2: white at x 0, black at x 1.
  EXPECT_NE(scope.image.Pixel(0, 0).R, 0);
  EXPECT_NE(scope.image.Pixel(1, 196).G, 0);
  EXPECT_EQ(scope.image.Pixel(1, 197).G, 0);  // 200 rows: no doubling
  TImage32Owner tall(3, 300);
  BuildWaveform(src.image, tall.image, false);
  EXPECT_NE(tall.image.Pixel(0, 1).R, 0);
  EXPECT_NE(tall.image.Pixel(1, 297).B, 0);
}

// A single hit stores 2, and the channel's largest value counts as at least 16, which keeps a
// nearly empty scope dim. The row is 96 × 127 / 255 = 47.
TEST(Scopes, WaveformScalesByAtLeastSixteen) {
  TImage32Owner src(1, 1, Bgra(128, 0, 0));
  TImage32Owner scope(2, 100);
  BuildWaveform(src.image, scope.image, false);
  // One hit: 2 × 191 / 16 + 63 = 86.
  EXPECT_EQ(scope.image.Pixel(0, 96 * 127 / 255).R, 86);
}

TEST(Scopes, WaveformWithScaleUsesColumnsFrom26) {
  TImage32Owner src(274, 1, Bgra(255, 255, 255));
  TImage32Owner scope(300, 100);
  BuildWaveform(src.image, scope.image, true);
  EXPECT_NE(scope.image.Pixel(26, 0).R, 0);
  EXPECT_NE(scope.image.Pixel(298, 0).R, 0);  // 26 + 273 × 273 / 274
  EXPECT_EQ(scope.image.Pixel(25, 0).R, 0);
  // The "1" of "100%" in the label blue, brightened by the normalisation.
  EXPECT_NE(scope.image.Pixel(2, 0).B, 0);
}

// The plot needs at least two columns after the 26 for the scale, and more than four rows. A width
// of 27 with the scale leaves one column, and a height of 4 leaves no rows. The fill is a non-zero
// pattern, so even a mere clearing of the image would fail the test.
TEST(Scopes, ScopesWithoutRoomForThePlotAreLeftAlone) {
  TImage32Owner src(16, 16);
  testing::FillRandom(src.image, 3);
  struct TCase {
    int w, h;
    bool scale;
  } cases[] = {{27, 100, true}, {20, 100, true}, {1, 100, false}, {50, 4, false}, {50, 2, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
    TImage32Owner scope(c.w, c.h, Bgra(1, 2, 3, 4));
    BuildWaveform(src.image, scope.image, c.scale);
    BuildRGBParade(src.image, scope.image, c.scale);
    for (uint32_t p : Pixels(scope.image)) ASSERT_EQ(p, Bgra(1, 2, 3, 4));
  }
  TImage32Owner curve(1, 300, Bgra(1, 2, 3, 4));
  BuildCurveImage(src.image, curve.image, true, 10, 10, 10, 200, true);
  for (uint32_t p : Pixels(curve.image)) ASSERT_EQ(p, Bgra(1, 2, 3, 4));
}

TEST(Scopes, LettersOnTinyImagesDrawNothing) {
  TImage32Owner img(4, 4);
  Image_DrawLetter('8', img.image, 0, 0, 0xFFFFFF);
  for (uint32_t p : Pixels(img.image)) EXPECT_EQ(p, 0u);
  TImage32Owner five(5, 5);
  // The position lies far outside on both axes; in a 5 × 5 image the clamp leaves (2, 2) as the
  // only centre. The M's top row is lit at its left edge and dark in the middle.
  Image_DrawLetter('M', five.image, -10, 99, 0xFFFFFF);
  EXPECT_EQ(five.image.Pixel(0, 0).B, 255);  // clamped to the centre (2, 2)
  EXPECT_EQ(five.image.Pixel(2, 0).B, 0);
}

TEST(Scopes, VectorscopeGreyAtTheCentre) {
  TImage32Owner src(4, 4, Bgra(120, 120, 120));
  histdetail::TVectorscopeCells cells;
  // With 257 cells the centre is (257 − 1) / 2 = 128 exactly, so all 16 pixels must share one
  // cell.
  histdetail::AccumulateVectorscope(src.image, 257, 257, false, false, 0, 1, cells);
  EXPECT_EQ(cells.Count[128 + 128 * 257], 16);
  histdetail::AccumulateVectorscope(src.image, 256, 256, false, false, 0, 1, cells);
  // (width − 1) / 2 = 127.5, halves to even: 128 (a grey's Cb is about 0, not exactly).
  int found = -1;
  // Keeps the last occupied cell. The counts must start afresh for the second size: a leftover at
  // 128 + 128 × 257 = 33024 would read as column 0, row 129 here and fail.
  for (int i = 0; i < 256 * 256; ++i)
    if (cells.Count[size_t(i)]) found = i;
  EXPECT_NEAR(found % 256, 127.5, 0.5);
  EXPECT_NEAR(found / 256, 127.5, 0.5);
}

TEST(Scopes, VectorscopeBadZoomOrAngleDrawsNothing) {
  TImage32Owner src(8, 8);
  testing::FillRandom(src.image, 5);
  const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
  // The bad value goes in as the zoom first and then as the angle, while the other one stays
  // finite. Both the scope and the mark must leave the image untouched, without even clearing it.
  for (float z : bad) {
    TImage32Owner scope(64, 64, Bgra(1, 2, 3, 4));
    BuildVectorscope(src.image, scope.image, false, false, 0, z);
    BuildVectorscope(src.image, scope.image, true, false, z, 1);
    VectorscopeDrawMark(scope.image, false, 10, 20, 30, 0xFF, 0, z);
    for (uint32_t p : Pixels(scope.image)) ASSERT_EQ(p, Bgra(1, 2, 3, 4));
  }
  // Zoom 0 and tiny scopes stay inside.
  for (int s : {1, 2, 5, 16}) {
    TImage32Owner scope(s, s);
    BuildVectorscope(src.image, scope.image, false, false, 0, 0);
    BuildVectorscope(src.image, scope.image, true, true, 1, 1);
    VectorscopeDrawMark(scope.image, true, 255, 0, 0, 0xFF, 1, 1);
  }
}

TEST(Scopes, VectorscopeKeepsFirst255HitsInScanOrderOnAnyThreadCount) {
  // On a 16 × 16 scope random colours give each position about a hundred hits per strip, so
  // the 255th hit falls inside a later strip.
  TImage32Owner src(300, 520);
  testing::FillRandom(src.image, 11);
  // Returns the drawn pixels followed by the raw colour sums. The sums depend on which hits were
  // kept, so they show a wrong choice even where the picture would look the same.
  auto run = [&](int threads, bool luma, int w, int h) {
    TThreads t(threads);
    TImage32Owner scope(w, h);
    BuildVectorscope(src.image, scope.image, luma, false, 0.7f, 1.5f);
    histdetail::TVectorscopeCells cells;
    histdetail::AccumulateVectorscope(src.image, w, h, luma, false, 0.7f, 1.5f, cells);
    auto out = Pixels(scope.image);
    out.insert(out.end(), cells.Sums.begin(), cells.Sums.end());
    return out;
  };
  for (bool luma : {false, true})
    for (auto [w, h] : {std::pair{16, 16}, std::pair{512, 259}}) {
      const auto one = run(1, luma, w, h);
      for (int threads : {2, 5, 8}) EXPECT_EQ(run(threads, luma, w, h), one) << threads << " " << w;
    }
}

TEST(Scopes, WaveformAndParadeOnAnyThreadCount) {
  // 301 rows divide evenly by none of 2, 3 and 8.
  TImage32Owner src(1003, 301);
  testing::FillPhotoLike(src.image);
  auto run = [&](int threads) {
    TThreads t(threads);
    TImage32Owner wave(512, 259), parade(512, 259);
    BuildWaveform(src.image, wave.image, true);
    BuildRGBParade(src.image, parade.image, true);
    auto a = Pixels(wave.image), b = Pixels(parade.image);
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const auto one = run(1);
  for (int threads : {2, 3, 8}) EXPECT_EQ(run(threads), one) << threads;
}

// Each hit stepping its cell by 2 up to 250, in scan order, then the channel's scaling: what the
// strip-counted scopes must give, over the scale's letters too.
std::vector<uint32_t> NaiveLevelScope(const TImage32& source, int32_t w, int32_t h, bool withScale, bool parade) {
  TImage32Owner scope(w, h);
  scope.image.Clear();
  // The letters go in before the counting, so hits step up from the letters' own values, and those
  // values also take part in the channel maxima below.
  if (withScale) DrawWaveformScale(scope.image);
  // For 512 × 259 with the scale: plotW 486, x0 26, plot 255 and third 162.
  const int32_t plotW = w - (withScale ? 26 : 0), x0 = w - plotW, plot = h - 4, third = plotW / 3;
  auto bump = [&](int32_t x, int32_t y, int k) {
    uint8_t* c[3] = {&scope.image.Pixel(x, y).R, &scope.image.Pixel(x, y).G, &scope.image.Pixel(x, y).B};
    // An empty cell reaches 250 after 125 hits. A letter's odd value can end at 251, still within
    // a byte.
    if (*c[k] < 250) *c[k] = uint8_t(*c[k] + 2);
  };
  for (int32_t y = 0; y < source.Height; ++y)
    for (int32_t i = 0; i < source.Width; ++i) {
      const TBGRAPixel32 p = source.Pixel(i, y);
      if (p.A <= 128) continue;
      // The product is taken in 64 bits because wide images could overflow 32. The result stays at
      // or below plotW − 2, since i is less than the width.
      const int32_t column = int32_t(int64_t(i) * (plotW - 1) / source.Width);
      const uint8_t v[3] = {p.R, p.G, p.B};
      for (int k = 0; k < 3; ++k) {
        const int32_t row = plot * (255 - v[k]) / 255;
        if (parade) {
          bump(x0 + column / 3 + k * third, row, k);
        } else {
          bump(x0 + column, row, k);
          if (h >= 256) bump(x0 + column, row + 1, k);
        }
      }
    }
  // Each channel has its own maximum, never below 16. Lit values then end between 63 and 254, and
  // zero stays zero.
  int32_t largest[3] = {16, 16, 16};
  for (int32_t i = 0; i < scope.image.Size; ++i) {
    const TBGRAPixel32 p = scope.image.Data[i];
    largest[0] = std::max<int32_t>(largest[0], p.R), largest[1] = std::max<int32_t>(largest[1], p.G);
    largest[2] = std::max<int32_t>(largest[2], p.B);
  }
  for (int32_t i = 0; i < scope.image.Size; ++i) {
    TBGRAPixel32& p = scope.image.Data[i];
    if (p.R) p.R = uint8_t(std::min(255, p.R * 191 / largest[0] + 63));
    if (p.G) p.G = uint8_t(std::min(255, p.G * 191 / largest[1] + 63));
    if (p.B) p.B = uint8_t(std::min(255, p.B * 191 / largest[2] + 63));
  }
  return Pixels(scope.image);
}

TEST(Scopes, WaveformAndParadeEqualHitByHitStepping) {
  // Flat areas saturate their cells, texture leaves them low; a masked corner counts nothing.
  TImage32Owner src(700, 300);
  testing::FillPhotoLike(src.image);
  // The initialiser runs B, G, R, A, so this band has red 90, green 200 and blue 30. Its 160 rows
  // alone give every cell it reaches at least 160 hits.
  for (int32_t y = 0; y < 160; ++y)  // over 125 hits a cell: saturated
    for (int32_t x = 0; x < 700; ++x) src.image.Pixel(x, y) = {30, 200, 90, 255};
  for (int32_t y = 250; y < 300; ++y)
    for (int32_t x = 0; x < 100; ++x) src.image.Pixel(x, y).A = 100;
  // Only the 512 × 259 waveform doubles its rows. The width of 97 does not divide by three, so the
  // parade's thirds are 32 wide with one column over.
  struct TCase {
    int32_t w, h;
    bool scale, parade;
  } cases[] = {{512, 259, true, false}, {300, 200, false, false}, {512, 259, true, true}, {97, 150, false, true}};
  for (const TCase& c : cases)
    for (int threads : {1, 8}) {
      SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + (c.parade ? " parade" : " waveform") + " on " +
                   std::to_string(threads));
      TThreads t(threads);
      TImage32Owner scope(c.w, c.h);
      if (c.parade)
        BuildRGBParade(src.image, scope.image, c.scale);
      else
        BuildWaveform(src.image, scope.image, c.scale);
      EXPECT_EQ(Pixels(scope.image), NaiveLevelScope(src.image, c.w, c.h, c.scale, c.parade));
    }
}

TEST(Scopes, CurveImageDotsTheRamp) {
  TImage32Owner samples(256, 1);
  for (int i = 0; i < 256; ++i) samples.image.Data[i] = {uint8_t(i), uint8_t(i), uint8_t(255 - i), 255};
  TImage32Owner scope(256, 259);
  // The ramp's red passes column 64 near row 65, well away from row 2, so the 176 read there comes
  // from the marker alone.
  BuildCurveImage(samples.image, scope.image, true, 64, -1, -1, 200, true);
  // x = j × 255 / 256, P = 256: sample 0 (R 255, B 0) red at row 0, blue at row 256.
  EXPECT_EQ(scope.image.Pixel(0, 0).R, 200);
  EXPECT_EQ(scope.image.Pixel(0, 256).B, 200);
  EXPECT_EQ(scope.image.Pixel(64, 2).R, 176);  // the marker column, every second row
}

}  // namespace
}  // namespace chromlet
