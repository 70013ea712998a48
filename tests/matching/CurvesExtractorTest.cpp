// Curves from images: the refusals, the ends of the bin range, images without usable pixels,
// each method on a grey ramp, an ImageMagick gamma ramp read back by the green key, the curves
// applied against ImageMagick's -clut, histogram equalisation and the master curve.
#include "matching/CurvesExtractor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/FolderTest.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::MessageCapture;

struct TImage32Holder {
  TImage32 Image;
  TImage32Holder(int32_t w, int32_t h) {
    Image.Init();
    Image.Alloc(w, h);
  }
  ~TImage32Holder() { Image.Dispose(); }
};

// Rows of one grey level each, level = row × 255 / (height − 1).
void FillGreyRamp(TImage32& image) {
  for (int32_t y = 0; y < image.Height; ++y)
    for (int32_t x = 0; x < image.Width; ++x) {
      const uint8_t v = uint8_t(y * 255 / (image.Height - 1));
      image.Pixel(x, y) = {v, v, v, 255};
    }
}

float CurveAt(TEnvelopeDots& c, double x01) { return c.GetValueS(float(x01 * 16384)) / 32767.0f; }

bool IsDiagonalPair(const TEnvelopeDots& c) {
  return c.Count == 2 && c.Dots[0].X == 0 && c.Dots[0].Y == 0 && c.Dots[1].X == 16384 && c.Dots[1].Y == 32767;
}

TEST(CurvesExtractorTest, RefusesMissingCurvesEmptyImagesAndBinsOutsideTheRange) {
  MessageCapture capture;
  TImage32Holder image(8, 8);
  FillGreyRamp(image.Image);
  TEnvelopeDots r, g, b;
  struct TCase {
    TEnvelopeDots *cr, *cg, *cb;
    int32_t bins;
    const char* message;
  };
  const TCase cases[] = {
      {nullptr, &g, &b, 16, "Error in ExtractCurvesFromImage: CR=nil"},
      {&r, nullptr, &b, 16, "Error in ExtractCurvesFromImage: CG=nil"},
      {&r, &g, nullptr, 16, "Error in ExtractCurvesFromImage: CB=nil"},
      {&r, &g, &b, 1, "Error in ExtractCurvesFromImage: Bins=1"},
      {&r, &g, &b, 131, "Error in ExtractCurvesFromImage: Bins=131"},
      {&r, &g, &b, 0, "Error in ExtractCurvesFromImage: Bins=0"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.message);
    MessageCapture::Clear();
    EXPECT_FALSE(ExtractCurvesFromImage(image.Image, c.cr, c.cg, c.cb, 5, false, c.bins));
    EXPECT_EQ(MessageCapture::Texts(), std::vector<std::string>{c.message});
  }
  MessageCapture::Clear();
  EXPECT_FALSE(ExtractCurvesFromImage(image.Image, &r, &g, &b, 9, false, 16));
  EXPECT_EQ(MessageCapture::Texts(), std::vector<std::string>{"Error in ExtractCurvesFromImage: Method=9"});

  TImage32 empty;
  empty.Init();
  MessageCapture::Clear();
  EXPECT_FALSE(ExtractCurvesFromImage(empty, &r, &g, &b, 0, false, 16));
  EXPECT_EQ(MessageCapture::Texts(), std::vector<std::string>{"ExtractCurvesFromImage: image is empty"});

  // Both ends of the accepted range: one point per bin at most, 130 fits the curve.
  TImage32Holder ramp(64, 256);
  for (int32_t bins : {2, 130}) {
    SCOPED_TRACE(bins);
    FillGreyRamp(ramp.Image);
    EXPECT_TRUE(ExtractCurvesFromImage(ramp.Image, &r, &g, &b, 5, false, bins));
    EXPECT_EQ(r.Count, bins);
    // Bin 0 is unscaled: two bins give the lower half's mean, 64, at x = 0.
    EXPECT_NEAR(CurveAt(r, bins == 2 ? 0.0 : 0.5), bins == 2 ? 64 / 255.0 : 0.5, 0.01);
  }
}

TEST(CurvesExtractorTest, ImagesWithoutUsablePixelsGiveTheDiagonalAndFlatOnesARange) {
  MessageCapture capture;
  TEnvelopeDots r, g, b;
  for (int method = 0; method <= 8; ++method) {
    SCOPED_TRACE(method);
    TImage32Holder hidden(16, 16);
    FillGreyRamp(hidden.Image);
    hidden.Image.SetAlpha(128);
    r.Bipolar = true;
    EXPECT_TRUE(ExtractCurvesFromImage(hidden.Image, &r, &g, &b, method, false, 32));
    EXPECT_FALSE(r.Bipolar);
    if (method < 8) {
      EXPECT_TRUE(IsDiagonalPair(r)) << r.DotsText();
      EXPECT_TRUE(IsDiagonalPair(b)) << b.DotsText();
    } else {  // an empty histogram leaves the reset diagonal of Bins points
      EXPECT_EQ(r.Count, 32);
      for (double x = 0; x <= 1; x += 0.125) EXPECT_NEAR(CurveAt(b, x), x, 1e-4);
    }
  }
  // One colour: every filtered method still finds a range (max raised by 1) and a valid curve.
  for (int method : {0, 1, 2, 3, 4, 8}) {
    SCOPED_TRACE(method);
    TImage32Holder flat(16, 16);
    flat.Image.FillColor(0xFF406080);  // R 0x80, G 0x60, B 0x40
    EXPECT_TRUE(ExtractCurvesFromImage(flat.Image, &r, &g, &b, method, false, 16));
    ASSERT_GE(r.Count, 2);
    for (int i = 0; i < r.Count; ++i) EXPECT_TRUE(r.Dots[i].Y >= 0 && r.Dots[i].Y <= 32767);
    EXPECT_TRUE(std::isfinite(r.GetValueS(8192)));
  }
  EXPECT_TRUE(MessageCapture::Texts().empty());
}

TEST(CurvesExtractorTest, EachMethodReadsAGreyRampAsTheDiagonal) {
  MessageCapture capture;
  // Methods 0..2 scale by (Bins + 1) / Bins; the range sets the first and last points.
  struct TCase {
    int method;
    double tolerance;
  };
  const TCase cases[] = {{0, 0.04}, {1, 0.04}, {2, 0.04}, {3, 0.02}, {4, 0.02}, {5, 0.01}, {6, 0.01}, {7, 0.01}, {8, 0.03}};
  for (const TCase& c : cases) {
    for (bool inverse : {false, true}) {
      SCOPED_TRACE(std::to_string(c.method) + (inverse ? " inverse" : ""));
      TImage32Holder ramp(64, 256);
      FillGreyRamp(ramp.Image);
      TEnvelopeDots r, g, b;
      ASSERT_TRUE(ExtractCurvesFromImage(ramp.Image, &r, &g, &b, c.method, inverse, 32));
      for (double x = 0.05; x < 0.96; x += 0.05) {
        EXPECT_NEAR(CurveAt(r, x), x, c.tolerance) << x;
        EXPECT_NEAR(CurveAt(b, x), x, c.tolerance) << x;
      }
    }
  }
  EXPECT_TRUE(MessageCapture::Texts().empty());
}

TEST(CurvesExtractorTest, MeanBinsNeedMoreThanFivePixels) {
  // Method 5 keys by red: a level with 5 pixels gives no point, one with 6 does.
  TImage32Holder image(1, 200);
  for (int32_t y = 0; y < 200; ++y) image.Image.Data[y] = {0, 0, 255, 255};
  for (int32_t y = 0; y < 5; ++y) image.Image.Data[y] = {40, 40, 0, 255};     // bin 0
  for (int32_t y = 5; y < 11; ++y) image.Image.Data[y] = {90, 90, 128, 255};  // bin 1 of 3
  TEnvelopeDots r, g, b;
  ASSERT_TRUE(ExtractCurvesFromImage(image.Image, &r, &g, &b, 5, false, 3));
  // Bin 0 has 5 pixels: the fixed (0, 0); bin 1 the mean green 90 scaled by (0.5 / (128 / 255)).
  ASSERT_EQ(g.Count, 3);
  EXPECT_EQ(g.Dots[0].X, 0);
  EXPECT_EQ(g.Dots[0].Y, 0);
  EXPECT_EQ(g.Dots[1].X, 8192);
  EXPECT_EQ(g.Dots[1].Y, std::lround(90 * (0.5 / (128 / 255.0)) / 255 * 32767));
  EXPECT_EQ(g.Dots[2].X, 16384);
}

TEST(CurvesExtractorTest, EqualisationOfAFlatHistogramAndOfAnEmptyOne) {
  TSample32 h(4);
  for (int i = 0; i < 4; ++i) h[i] = 1;
  TEnvelopeDots c;
  EqualizeHistogramByCurve(h, c, 0, 255, false);
  // Exclusive sums 0, 1, 2, 3 of 4 at levels 0, 85, 170, 255; the last bin is read at
  // 3 − 1e-4, as the sample's interpolation clamps, so 2.9999 / 4.
  ASSERT_EQ(c.Count, 4);
  const int expected[4][2] = {{0, 0}, {5461, 8192}, {10923, 16384}, {16384, 24574}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(c.Dots[i].X, expected[i][0]) << i;
    EXPECT_EQ(c.Dots[i].Y, expected[i][1]) << i;
  }
  EXPECT_EQ(h[3], 3.0f);  // the histogram was cumulated in place

  for (int i = 0; i < 4; ++i) h[i] = 1;
  EqualizeHistogramByCurve(h, c, 0, 255, true);
  EXPECT_EQ(c.Dots[1].X, 4096);
  EXPECT_EQ(c.Dots[1].Y, 10922);

  TSample32 zero(256);
  zero.Clear();
  EqualizeHistogramByCurve(zero, c, -1, -1, false);
  EXPECT_EQ(c.Count, 130);
  for (int i = 0; i < c.Count; ++i) EXPECT_EQ(c.Dots[i].Y, i * 32767 / 129) << i;

  MessageCapture capture;
  TEnvelopeDots g, b;
  TImage32Holder image(4, 4);
  FillGreyRamp(image.Image);
  EXPECT_FALSE(EqualizeHistogramByCurves(image.Image, c, g, b, 10, 0, 0, 10, 255, 255, 16, false));
  EXPECT_EQ(MessageCapture::Texts(), std::vector<std::string>{"Exception in EqualizeHistogramByCurves, MinR=10 MaxR=10"});
}

TEST(CurvesExtractorTest, AutomaticEqualisationKeepsTheOccupiedLevels) {
  // Levels 100..199 occupied: points outside First = 98 .. Last = 200 are deleted.
  TSample32 h(256);
  h.Clear();
  for (int i = 100; i < 200; ++i) h[i] = 1;
  TEnvelopeDots c;
  EqualizeHistogramByCurve(h, c, -1, -1, false);
  ASSERT_GE(c.Count, 2);
  EXPECT_GE(c.Dots[0].X, 98 * 16384 / 255);
  EXPECT_LE(c.Dots[c.Count - 1].X, 200 * 16384 / 255 + 1);
  EXPECT_LT(c.Dots[0].Y, 1000);
  EXPECT_GT(c.Dots[c.Count - 1].Y, 31000);
}

TEST(CurvesExtractorTest, MasterCurveOfEqualChannelsLeavesThemDiagonal) {
  for (bool onInput : {false, true}) {
    SCOPED_TRACE(onInput);
    TEnvelopeDots r, g, b, master;
    for (TEnvelopeDots* c : {&r, &g, &b}) {
      c->Clear();
      for (int i = 0; i <= 8; ++i) c->AddDot(i * 2048, int32_t(std::lround(std::pow(i / 8.0, 0.6) * 32767)), 100);
      c->Recalc();
    }
    ExtractMasterCurveFromRGB(r, g, b, onInput, master);
    for (double x = 0.1; x < 0.95; x += 0.1) {
      EXPECT_NEAR(CurveAt(master, x), std::pow(x, 0.6), 0.01) << x;
      EXPECT_NEAR(CurveAt(g, x), x, 0.02) << x;
    }
  }
}

// --- ImageMagick ---

void WritePPM(const std::string& file, int w, int h, int maxval, const std::function<int(int, int, int)>& value) {
  std::ofstream out(file, std::ios::binary);
  out << "P6\n" << w << " " << h << "\n" << maxval << "\n";
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) {
        const int v = value(x, y, c);
        if (maxval > 255) out.put(char(v >> 8));
        out.put(char(v & 255));
      }
}

// An 8-bit binary PPM into a TImage32 (alpha 255); false on anything else.
bool ReadPPM(const std::string& file, TImage32& image) {
  std::ifstream in(file, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, maxval = 0;
  in >> magic >> w >> h >> maxval;
  in.get();
  if (magic != "P6" || maxval != 255 || w <= 0 || h <= 0 || w > 10000 || h > 10000) return false;
  image.Realloc(w, h);
  for (int32_t i = 0; i < image.Size; ++i) {
    char rgb[3];
    if (!in.read(rgb, 3)) return false;
    image.Data[i] = {uint8_t(rgb[2]), uint8_t(rgb[1]), uint8_t(rgb[0]), 255};
  }
  return true;
}

class CurvesExtractorMagickTest : public testing::FolderTest {};

TEST_F(CurvesExtractorMagickTest, AppliedCurvesMatchImageMagickClut) {
  if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick is missing";
  TEnvelopeDots curves[3];
  const int shapes[3][5] = {{0, 5000, 20000, 29000, 32767}, {3000, 6000, 15000, 30000, 31000}, {32767, 24000, 16000, 9000, 0}};
  for (int c = 0; c < 3; ++c) {
    curves[c].Clear();
    for (int i = 0; i < 5; ++i) curves[c].AddDot(i * 4096, shapes[c][i], 100);
    curves[c].Recalc();
  }
  // The CLUT at 16 bits per channel, entry v = curve(v × 16384 / 255) on 0..65535.
  WritePPM(Path("clut.ppm"), 256, 1, 65535, [&](int x, int, int c) {
    return int(std::lround(std::clamp(curves[c].GetValueS(float(x * 16384.0 / 255)) / 32767.0, 0.0, 1.0) * 65535));
  });
  // Every level in each channel, the channels in different orders.
  WritePPM(Path("ramp.ppm"), 256, 3, 255, [](int x, int y, int c) { return (x + 85 * ((y + c) % 3)) % 256; });
  ASSERT_EQ(std::system(("cd '" + dir_ + "' && convert ramp.ppm ramp.png && convert clut.ppm -depth 16 clut.png && " +
                         "convert ramp.png clut.png -clut -depth 8 out.ppm")
                            .c_str()),
            0);
  TImage32Holder magick(0, 0), ours(256, 3);
  ASSERT_TRUE(ReadPPM(Path("out.ppm"), magick.Image));
  ASSERT_TRUE(ReadPPM(Path("ramp.ppm"), ours.Image));
  ApplyCurvesToImage32(ours.Image, curves[0], curves[1], curves[2], 1.0f);
  ASSERT_EQ(magick.Image.Size, ours.Image.Size);
  int worst = 0;
  for (int32_t i = 0; i < ours.Image.Size; ++i) {
    const TBGRAPixel32 a = ours.Image.Data[i], m = magick.Image.Data[i];
    worst = std::max({worst, std::abs(a.R - m.R), std::abs(a.G - m.G), std::abs(a.B - m.B)});
  }
  EXPECT_LE(worst, 1);

  // Amount 0 leaves the image; amount 0.5 lies halfway.
  TImage32Holder half(256, 3);
  ASSERT_TRUE(ReadPPM(Path("ramp.ppm"), half.Image));
  ApplyCurvesToImage32(half.Image, curves[0], curves[1], curves[2], 0.5f);
  TImage32Holder source(256, 3);
  ASSERT_TRUE(ReadPPM(Path("ramp.ppm"), source.Image));
  for (int32_t i = 0; i < half.Image.Size; ++i)
    EXPECT_LE(std::abs(2 * half.Image.Data[i].G - source.Image.Data[i].G - ours.Image.Data[i].G), 2) << i;
  ApplyCurvesToImage32(source.Image, curves[0], curves[1], curves[2], 0.0f);
  TImage32Holder again(256, 3);
  ASSERT_TRUE(ReadPPM(Path("ramp.ppm"), again.Image));
  EXPECT_TRUE(source.Image.IsEqual(again.Image));
}

TEST_F(CurvesExtractorMagickTest, GreenKeyReadsImageMagickGammaOnRed) {
  if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick is missing";
  // -gamma 0.8 on red gives red = grey^1.25; green and blue stay the grey.
  ASSERT_EQ(std::system(("cd '" + dir_ + "' && convert -size 64x256 gradient: -channel R -gamma 0.8 +channel " +
                         "-depth 8 ramp.ppm")
                            .c_str()),
            0);
  TImage32Holder image(0, 0);
  ASSERT_TRUE(ReadPPM(Path("ramp.ppm"), image.Image));
  TEnvelopeDots r, g, b;
  MessageCapture capture;
  ASSERT_TRUE(ExtractCurvesFromImage(image.Image, &r, &g, &b, 6, false, 64));
  EXPECT_TRUE(MessageCapture::Texts().empty());
  for (int level = 0; level <= 255; ++level) {
    const double x = level / 255.0;
    EXPECT_NEAR(CurveAt(r, x), std::pow(x, 1.25), 2 / 255.0) << level;
    EXPECT_NEAR(CurveAt(g, x), x, 2 / 255.0) << level;
  }
}

}  // namespace
}  // namespace chromlet
