/*
 * Checks the 32-bit image buffer: its lifetime, copying, geometry, filters, drawing and
 * resampling, and the packed-colour helpers. The first tests call Init, Alloc and Dispose by hand,
 * while later ones leave that order to an owner object. Expected pixels come from hand-worked
 * numbers, from a plain reference loop or from ImageMagick working on the same picture.
 * FillPattern ties these together, because the same size and seed give the same picture each time.
 */
#include "core/Images.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::MessageCapture;
using Texts = std::vector<std::string>;

TEST(Image32Life, AllocOfEmptySideGivesNoBufferAndNoMessage) {
  MessageCapture capture;
  TImage32 img;
  img.Init();
  EXPECT_FALSE(img.Alloc(0, 100));
  EXPECT_EQ(img.Data, nullptr);
  EXPECT_EQ(img.Size, 0);
  EXPECT_FALSE(img.Alloc(-3, -4));  // both negative must not pass as 12 pixels
  EXPECT_EQ(img.Size, 0);
  EXPECT_TRUE(capture.Texts().empty());
}

TEST(Image32Life, AllocOnSameSizeReusesAndReports) {
  MessageCapture capture;
  TImage32 img;
  img.Init();
  ASSERT_TRUE(img.Alloc(3, 2));
  // Marks the last of the six pixels, to show later that the contents survived. The order is B, G,
  // R, A, so R is 3.
  img.Data[5] = {1, 2, 3, 4};
  TBGRAPixel32* before = img.Data;
  EXPECT_TRUE(img.Alloc(3, 2));
  EXPECT_EQ(capture.Texts(), (Texts{"TImage32.Alloc on not nil object, w=3 h=2", "Reusing TImage32!"}));
  EXPECT_EQ(img.Data, before);
  EXPECT_EQ(img.Data[5].R, 3);

  capture.Clear();
  // Realloc to the size already held keeps the buffer as Alloc does, but without a message.
  img.Realloc(3, 2);
  EXPECT_TRUE(capture.Texts().empty());
  EXPECT_EQ(img.Data, before);

  // An empty side frees the buffer and clears the width as well, so no stale size is left beside a
  // null pointer.
  img.Realloc(0, 10);
  EXPECT_EQ(img.Data, nullptr);
  EXPECT_EQ(img.Size, 0);
  EXPECT_EQ(img.Width, 0);
  img.Dispose();
}

TEST(Image32Life, InitAndDisposeLeaveMargins) {
  TImage32 img;
  // Set before Init, so that the check at the end covers both Init and Dispose.
  img.MarginLeft = 7;
  img.Init();
  ASSERT_TRUE(img.Alloc(2, 2));
  img.Dispose();
  EXPECT_EQ(img.MarginLeft, 7);
  EXPECT_EQ(img.Width, 0);
}

TEST(Image32Life, ViewRowsSharesTheBand) {
  TImage32 img;
  img.Init();
  ASSERT_TRUE(img.Alloc(100, 50));
  img.Pixel(0, 10) = {9, 8, 7, 6};
  TImage32 view;
  // The view's row 0 is the source's row 10, in the same memory. Only the source is disposed at
  // the end, since the view owns no pixels.
  view.ViewRows(img, 10, 5);
  EXPECT_EQ(view.Width, 100);
  EXPECT_EQ(view.Height, 5);
  EXPECT_EQ(view.Size, 500);
  EXPECT_EQ(view.Pixel(0, 0).B, 9);
  view.ViewRows(img, 48, 5);  // cut at the source's last row
  EXPECT_EQ(view.Height, 2);
  // Row 50 is one past the last row, so no rows remain and the view has no data.
  view.ViewRows(img, 50, 1);
  EXPECT_EQ(view.Data, nullptr);
  img.Dispose();
}

}  // namespace
}  // namespace chromlet

#include "tests/core/ImagesTestTools.h"

namespace chromlet {
namespace {

using testing::TPpm;

// A small picture with distinct pixels, stored into an allocated image.
void FillPattern(TImage32& img, uint32_t seed) {
  for (int32_t i = 0; i < img.Size; ++i) {
    // The product wraps modulo 2^32. An odd multiplier keeps the low 24 bits distinct for every
    // index below 2^24, so no two pixels share a colour and a misplaced one shows up.
    const uint32_t v = (uint32_t(i) + 1) * 2654435761u ^ seed;
    img.Data[i] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), 255};
  }
}

// Reorders B, G, R, A into the R, G, B samples of a PPM and drops alpha, which the format cannot
// hold.
TPpm ToPpm(const TImage32& img) {
  TPpm p;
  p.Width = img.Width;
  p.Height = img.Height;
  for (int32_t i = 0; i < img.Size; ++i) {
    p.Samples.push_back(img.Data[i].R);
    p.Samples.push_back(img.Data[i].G);
    p.Samples.push_back(img.Data[i].B);
  }
  return p;
}

// The sizes are asserted first because the loop indexes ref.Samples by the image's own pixel
// count. A failed ASSERT leaves this helper only, not the test that called it.
void ExpectSameRgb(const TImage32& img, const TPpm& ref) {
  ASSERT_EQ(img.Width, ref.Width);
  ASSERT_EQ(img.Height, ref.Height);
  for (int32_t i = 0; i < img.Size; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(img.Data[i].R, ref.Samples[3 * i]);
    ASSERT_EQ(img.Data[i].G, ref.Samples[3 * i + 1]);
    ASSERT_EQ(img.Data[i].B, ref.Samples[3 * i + 2]);
  }
}

using Image32Owner = testing::TImageOwner<TImage32>;

TEST(Image32Copy, RequiresEqualWidthAndHeight) {
  MessageCapture capture;
  // 10 × 20 and 20 × 10 both hold 200 pixels, so a check on the pixel count alone would let this
  // copy through.
  Image32Owner src(10, 20), dst(20, 10), other(5, 5);
  FillPattern(src.img, 1);
  FillPattern(dst.img, 2);
  // Snapshot of the destination, to show that the refused copy wrote nothing.
  const std::vector<TBGRAPixel32> before(dst.img.Data, dst.img.Data + dst.img.Size);
  dst.img.Copy(src.img, false);
  other.img.Copy(src.img, false);
  EXPECT_EQ(capture.Texts(), (Texts{"TImage32.Copy - Size mismatch", "TImage32.Copy - Size mismatch"}));
  EXPECT_EQ(std::memcmp(before.data(), dst.img.Data, before.size() * 4), 0);

  capture.Clear();
  dst.img.Copy(src.img, true);  // allocate first: takes the source's shape
  EXPECT_EQ(dst.img.Width, 10);
  EXPECT_TRUE(dst.img.IsEqual(src.img));
  EXPECT_EQ(capture.Texts(), (Texts{"TImage32.Alloc on not nil object, w=10 h=20"}));

  TImage32 empty;
  capture.Clear();
  empty.Copy(src.img, false);
  EXPECT_EQ(capture.Texts(), (Texts{"TImage32.Copy - Destination is nil"}));
  TImage32 e2;
  // Two images without data do not count as equal.
  EXPECT_FALSE(empty.IsEqual(e2));
}

TEST(Image32Geometry, AgreesWithImageMagick) {
  // Pairs convert's options with the method that should give the same picture. The lambdas capture
  // nothing, so they convert to plain function pointers. Repeating the edge pixel outside the
  // picture has the same effect on a minimum or maximum as leaving that neighbour out.
  struct Case { const char* ops; void (*run)(TImage32&); };
  const Case cases[] = {
      {"-rotate 90", [](TImage32& i) { i.RotateClockwise(); }},
      {"-rotate -90", [](TImage32& i) { i.RotateCounterClockwise(); }},
      {"-flip", [](TImage32& i) { i.FlipVertical(); }},
      {"-flop", [](TImage32& i) { i.FlipHorizontal(); }},
      {"-virtual-pixel edge -morphology Erode Diamond:1", [](TImage32& i) { i.FilterMin(); }},
      {"-virtual-pixel edge -morphology Dilate Diamond:1", [](TImage32& i) { i.FilterMax(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ops);
    // Unequal sides, so that a rotation that mixes up width and height fails the size check.
    Image32Owner o(7, 5);
    FillPattern(o.img, 77);
    TPpm ref;
    // The reference is made first, because run changes the image in place.
    if (!testing::RunConvert(ToPpm(o.img), c.ops, ref, "img32")) GTEST_SKIP() << "no convert";
    c.run(o.img);
    ExpectSameRgb(o.img, ref);
  }
}

TEST(Image32Filters, SingleDarkPixelSpreadsToItsCross) {
  Image32Owner o(11, 11);
  o.img.FillColor(0xFF808080);
  o.img.Pixel(5, 5) = {10, 200, 10, 255};
  o.img.FilterMin();
  for (int32_t y = 0; y < 11; ++y)
    for (int32_t x = 0; x < 11; ++x) {
      // A distance of at most 1 in steps along x and y gives the pixel and its four direct
      // neighbours.
      const bool cross = (std::abs(x - 5) + std::abs(y - 5)) <= 1;
      const TBGRAPixel32 p = o.img.Pixel(x, y);
      // Each channel is filtered on its own: blue spreads its 10, while the centre's green falls
      // from 200 to its neighbours' 0x80.
      EXPECT_EQ(p.B, cross ? 10 : 0x80) << x << "," << y;
      EXPECT_EQ(p.G, 0x80);  // 200 is not smaller
    }
}

// Every size from a pixel up, against the four-neighbour rule read byte by byte.
TEST(Image32Filters, CrossFilterAgreesWithThePlainRuleAtEverySize) {
  for (int32_t w = 1; w <= 11; ++w)
    for (int32_t h = 1; h <= 4; ++h)
      for (const bool max : {false, true}) {
        Image32Owner o(w, h);
        FillPattern(o.img, uint8_t(w * 7 + h));
        Image32Owner want(w, h);
        // The same size and seed give the same start picture. Each byte of it is then overwritten
        // with a value worked out from o, which must stay unfiltered until the loops are done.
        FillPattern(want.img, uint8_t(w * 7 + h));
        for (int32_t y = 0; y < h; ++y)
          for (int32_t x = 0; x < w; ++x)
            for (int k = 0; k < 4; ++k) {
              auto byte = [&](int32_t xx, int32_t yy) { return reinterpret_cast<const uint8_t*>(&o.img.Pixel(xx, yy))[k]; };
              uint8_t v = byte(x, y);
              for (auto [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}})
                if (x + dx >= 0 && x + dx < w && y + dy >= 0 && y + dy < h)
                  v = max ? std::max(v, byte(x + dx, y + dy)) : std::min(v, byte(x + dx, y + dy));
              // All four bytes follow the rule, alpha included.
              reinterpret_cast<uint8_t*>(&want.img.Pixel(x, y))[k] = v;
            }
        max ? o.img.FilterMax() : o.img.FilterMin();
        EXPECT_TRUE(o.img.IsEqual(want.img)) << w << "x" << h << (max ? " max" : " min");
      }
}

TEST(Image32Drawing, GradientsOfOneRowOrColumnDoNotDivideByZero) {
  Image32Owner row(5, 1), col(1, 5);
  row.img.DrawVerticalGradient(40, 200, 255);
  EXPECT_EQ(row.img.Pixel(3, 0).G, 40);
  row.img.DrawHueValueGradient();
  EXPECT_EQ(PixelToPacked(row.img.Pixel(0, 0)), 0xFF0000FFu);  // hue 0, full value, TColor order
  col.img.DrawHueValueGradient();
  // Value falls to 0 in the last row, so the pixel is black with full alpha.
  EXPECT_EQ(PixelToPacked(col.img.Pixel(0, 4)), 0xFF000000u);
  col.img.DrawVerticalGradient(0, 255, 7);
  EXPECT_EQ(col.img.Pixel(0, 4).R, 255);
  EXPECT_EQ(col.img.Pixel(0, 4).A, 7);
  Image32Owner one(1, 1);
  // A single pixel has no radius to divide by; the wheels only have to get through it.
  one.img.DrawHSVWheel();
  one.img.DrawHSLWheel(128);
}

TEST(Image32Drawing, MarkerLinesAndRectangle) {
  Image32Owner o(10, 10);
  o.img.FillColor(0xFFFFFFFF);
  o.img.DrawCrossMarker(0, 0);
  int black = 0;
  for (int32_t i = 0; i < o.img.Size; ++i) black += PixelToPacked(o.img.Data[i]) == 0;
  // The marker asked for at the corner is moved to centre (3,3), so it fits whole: a row and a
  // column of 7 that share one pixel, 7 + 7 - 1 = 13.
  EXPECT_EQ(black, 13);
  EXPECT_EQ(PixelToPacked(o.img.Pixel(3, 3)), 0u);
  EXPECT_EQ(PixelToPacked(o.img.Pixel(0, 3)), 0u);
  EXPECT_EQ(PixelToPacked(o.img.Pixel(3, 6)), 0u);

  o.img.FillColor(0);
  o.img.DrawLine(-5, 0, 20, 9, 0xFF112233);  // clamped to (0,0)-(9,9): the diagonal
  for (int32_t k = 0; k < 10; ++k) EXPECT_EQ(PixelToPacked(o.img.Pixel(k, k)), 0xFF112233u);
  o.img.FillColor(0);
  // Every second pixel is drawn, starting with the first: even columns are lit, odd ones are not.
  o.img.DrawLineDotted(0, 0, 9, 0, 0xFFFFFFFF);
  EXPECT_EQ(o.img.Pixel(0, 0).R, 255);
  EXPECT_EQ(o.img.Pixel(1, 0).R, 0);
  EXPECT_EQ(o.img.Pixel(8, 0).R, 255);
  EXPECT_EQ(o.img.Pixel(9, 0).R, 0);
  o.img.FillColor(0xFF808080);
  o.img.DrawLineBlend(0, 5, 9, 5, 0xFFFFFFFF);
  // Three quarters of the old 128 plus a quarter of 255. The alpha byte comes out 0, although both
  // colours had 255.
  EXPECT_EQ(PixelToPacked(o.img.Pixel(4, 5)), 0x009F9F9Fu);  // 32×3 + 63 = 159

  o.img.FillColor(0);
  o.img.DrawRectangle(2, 2, 5, 4, 0xFFFFFFFF);
  int lit = 0;
  for (int32_t i = 0; i < o.img.Size; ++i) lit += o.img.Data[i].R == 255;
  // Both corners belong to the outline: columns 2 to 5 at the top and bottom, and one pixel on
  // each side in row 3. The inside stays empty.
  EXPECT_EQ(lit, 4 + 4 + 1 + 1);
}

TEST(Image32Drawing, WheelsKeepTheColorPackingAndOrientation) {
  // An odd side gives the wheel an exact centre pixel, (50,50).
  Image32Owner o(101, 101);
  o.img.DrawHSVWheel();
  // Below the centre hue 0: red, stored as a TColor, so it sits in the first byte.
  const TBGRAPixel32 below = o.img.Pixel(50, 90);
  EXPECT_GT(below.B, 100);
  EXPECT_EQ(below.G, 0);
  EXPECT_EQ(below.R, 0);
  EXPECT_EQ(below.A, 255);
  const TBGRAPixel32 left = o.img.Pixel(10, 50);  // hue 90
  EXPECT_GT(left.G, left.B);
  EXPECT_GT(left.B, 0);
  EXPECT_EQ(left.R, 0);
  o.img.DrawHSLWheel(255);
  EXPECT_EQ(o.img.Pixel(50, 50).A, 255);
  EXPECT_EQ(o.img.Pixel(50, 50).B, o.img.Pixel(50, 50).R);  // centre: no saturation
}

TEST(Image32Resample, BoxAndNearest) {
  Image32Owner src(5, 5);
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 5; ++x) src.img.Pixel(x, y) = {uint8_t(x * 10), uint8_t(y * 10), 0, 9};
  Image32Owner dst(1, 1);
  dst.img.ResizeFrom(src.img, 2, 2);  // box: columns 0..1 and 2..3; the last never counts
  // (0 + 10) / 2 = 5, and for the next column (20 + 30) / 2 = 25.
  EXPECT_EQ(dst.img.Pixel(0, 0).B, 5);
  EXPECT_EQ(dst.img.Pixel(1, 0).B, 25);
  EXPECT_EQ(dst.img.Pixel(1, 1).G, 25);
  // The result is opaque; the source's alpha of 9 is not averaged in.
  EXPECT_EQ(dst.img.Pixel(1, 1).A, 255);
  dst.img.ResizeFrom(src.img, 10, 2);  // larger in one direction: nearest
  // Column 9 × 5 / 10 gives source column 4, and row 1 × 5 / 2 gives source row 2.
  EXPECT_EQ(dst.img.Pixel(9, 0).B, 40);
  EXPECT_EQ(dst.img.Pixel(0, 1).G, 20);
  dst.img.HalfSize();
  EXPECT_EQ(dst.img.Width, 5);
  EXPECT_EQ(dst.img.Height, 1);
}

TEST(Image32Pixels, ContrastSaturationAverage) {
  Image32Owner o(3, 1);
  o.img.Data[0] = {0, 100, 200, 255};
  o.img.Data[1] = {128, 129, 127, 100};
  o.img.Data[2] = {255, 1, 60, 129};
  // The two remaining pixels are averaged with division rounding down: (0 + 255) / 2 = 127, (100 +
  // 1) / 2 = 50.
  EXPECT_EQ(o.img.AverageColorAround(1, 0, 5),
            PixelToPacked({127, 50, 130, 192}));  // the alpha-100 pixel is left out
  EXPECT_EQ(o.img.AverageColorAround(1, 0, -3), 0u);
  Image32Owner grey(3, 1);
  Image32SaturationEqual(o.img, grey.img, 0);
  // At saturation 0 every channel becomes the mean, (0 + 100 + 200) / 3.
  EXPECT_EQ(grey.img.Data[0].B, 100);
  EXPECT_EQ(grey.img.Data[0].R, 100);
  o.img.AdjustContrast(512, 128);
  EXPECT_EQ(o.img.Data[0].G, 72);  // 128 + (−28 × 512) div 256
  EXPECT_EQ(o.img.Data[1].R, 126);  // 128 + (−1 × 2): truncation toward zero
  // 128 + 127 × 2 = 382 is limited to 255.
  EXPECT_EQ(o.img.Data[2].B, 255);
  MessageCapture capture;
  Image32Owner small(2, 1);
  Image32SaturationEqual(o.img, small.img, 5);
  EXPECT_EQ(capture.Texts(), (Texts{"Image32SaturationEqual sizes differ"}));
}

TEST(PackedColors, Helpers) {
  // The mean of 150 stays, while the distance of 50 on either side grows to 104.
  EXPECT_EQ(MaximizeColorSaturation(0x006496C8), 0x002E96FEu);  // R 100 G 150 B 200 → 46, 150, 254
  EXPECT_EQ(MaximizeColorSaturation(0xAA808080), 0xAA808080u);
  EXPECT_EQ(BGRAToColor(0xFF123456), 0x00563412u);
  EXPECT_EQ(ColorToBGRA(0x00563412), 0x00123456u);
  // Each channel becomes 2m minus itself: 170 - 0 = 0xAA for the other two. The top byte is kept.
  EXPECT_EQ(ComplementColor(0x7F0000FF), 0x7FAAAA00u);  // m 85: 2m − 255 clamps to 0
  float r = 1.4f, g = 0.5f, b = -0.1f;
  // The 0.4 above 1 is shared equally by the other two channels, which keeps the sum at 1.8.
  ClipRGBSpreadExcess(r, g, b);
  EXPECT_FLOAT_EQ(r, 1);
  EXPECT_FLOAT_EQ(g, 0.7f);
  EXPECT_FLOAT_EQ(b, 0.1f);
  r = -0.2f, g = 0.5f, b = 0.9f;
  // The lowest channel rises to 0 while the mean stays at 1.2 / 3 = 0.4.
  FitRGBIntoGamut(r, g, b);
  EXPECT_NEAR(r, 0, 1e-6);
  EXPECT_NEAR((r + g + b) / 3, 0.4f, 1e-6);
  int32_t x = 10, y = 0;
  RotatePointInt(x, y, float(std::numbers::pi / 2));
  // With y pointing down, a positive angle turns the point counter-clockwise on the screen.
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, -10);
}

}  // namespace
}  // namespace chromlet
