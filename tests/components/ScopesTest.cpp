// The waveform, parade, vectorscope and curves image: the Part's edge cases, scopes too small for
// their plot, bad zooms, and the strip workers giving one thread's bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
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
  Image_DrawLetter('M', five.image, -10, 99, 0xFFFFFF);
  EXPECT_EQ(five.image.Pixel(0, 0).B, 255);  // clamped to the centre (2, 2)
  EXPECT_EQ(five.image.Pixel(2, 0).B, 0);
}

TEST(Scopes, VectorscopeGreyAtTheCentre) {
  TImage32Owner src(4, 4, Bgra(120, 120, 120));
  histdetail::TVectorscopeCells cells;
  histdetail::AccumulateVectorscope(src.image, 257, 257, false, false, 0, 1, cells);
  EXPECT_EQ(cells.Count[128 + 128 * 257], 16);
  histdetail::AccumulateVectorscope(src.image, 256, 256, false, false, 0, 1, cells);
  // (width − 1) / 2 = 127.5, halves to even: 128 (a grey's Cb is about 0, not exactly).
  int found = -1;
  for (int i = 0; i < 256 * 256; ++i)
    if (cells.Count[size_t(i)]) found = i;
  EXPECT_NEAR(found % 256, 127.5, 0.5);
  EXPECT_NEAR(found / 256, 127.5, 0.5);
}

TEST(Scopes, VectorscopeBadZoomOrAngleDrawsNothing) {
  TImage32Owner src(8, 8);
  testing::FillRandom(src.image, 5);
  const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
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

TEST(Scopes, CurveImageDotsTheRamp) {
  TImage32Owner samples(256, 1);
  for (int i = 0; i < 256; ++i) samples.image.Data[i] = {uint8_t(i), uint8_t(i), uint8_t(255 - i), 255};
  TImage32Owner scope(256, 259);
  BuildCurveImage(samples.image, scope.image, true, 64, -1, -1, 200, true);
  // x = j × 255 / 256, P = 256: sample 0 (R 255, B 0) red at row 0, blue at row 256.
  EXPECT_EQ(scope.image.Pixel(0, 0).R, 200);
  EXPECT_EQ(scope.image.Pixel(0, 256).B, 200);
  EXPECT_EQ(scope.image.Pixel(64, 2).R, 176);  // the marker column, every second row
}

}  // namespace
}  // namespace chromlet
