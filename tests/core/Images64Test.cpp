/*
 * Checks the 16-bit RGBA image from allocation through copying, conversion, raw import, geometry,
 * analysis and filters. Expected values are worked out by hand, taken from a second route through
 * the same class, or produced by ImageMagick from the same input when its convert tool is
 * installed. Image64Owner holds most 16-bit images, while TImage32 objects need Init before use
 * and Dispose at the end. Pixels here are listed R, G, B, A, but those of TImage32 are B, G, R, A,
 * so many checks also cover the swap of red and blue.
 */
#include "core/Images64.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/ImagesVBPP.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::MessageCapture;
using Texts = std::vector<std::string>;

TEST(Image64Life, AllocOfZeroWidthReportsBothTexts) {
  MessageCapture capture;
  TImage64 img;
  img.Init();
  EXPECT_FALSE(img.Alloc(0, 5));
  EXPECT_EQ(capture.Texts(), (Texts{"TImage64.Alloc error: size=0",
                                    "Error in TImage64.Alloc: not enough memory. Size=0"}));
  // A refused size is still recorded in Width and Height. Only Size and Data tell that there is no
  // buffer.
  EXPECT_EQ(img.Width, 0);
  EXPECT_EQ(img.Height, 5);
  EXPECT_EQ(img.Size, 0);
  EXPECT_EQ(img.Data, nullptr);
}

TEST(Image64Life, ReallocKeepsABufferOfTheSameSize) {
  MessageCapture capture;
  TImage64 img;
  img.Init();
  ASSERT_TRUE(img.Alloc(4, 3));
  auto* before = img.Data;
  // What counts is the number of pixels, not the shape: 4 x 3 and 3 x 4 both need 12, so the
  // second call changes the dimensions without an error.
  img.Realloc(4, 3);
  EXPECT_EQ(img.Data, before);
  img.Realloc(3, 4);
  EXPECT_EQ(img.Size, 12);
  EXPECT_EQ(img.Width, 3);
  EXPECT_TRUE(capture.Texts().empty());
  img.Dispose();
  EXPECT_TRUE(img.IsEmpty());
}

}  // namespace
}  // namespace chromlet

#include "tests/core/ImagesTestTools.h"

namespace chromlet {
namespace {

using chromlet::testing::TPpm;

using Image64Owner = testing::TImageOwner<TImage64>;

// Repeatable noise: the odd multiplier spreads the index over 64 bits, which are cut into four
// words. The seed has 32 bits and therefore alters only R and G.
void FillPattern(TImage64& img, uint32_t seed) {
  for (int32_t i = 0; i < img.Size; ++i) {
    const uint64_t v = (uint64_t(i) + 1) * 0x9E3779B97F4A7C15ull ^ seed;
    img.Data[i] = {uint16_t(v), uint16_t(v >> 16), uint16_t(v >> 32), uint16_t(v >> 48)};
  }
}

// A PPM has no alpha, so comparisons made through this say nothing about that channel.
TPpm ToPpm(const TImage64& img) {
  TPpm p;
  p.Width = img.Width;
  p.Height = img.Height;
  p.MaxVal = 65535;
  for (int32_t i = 0; i < img.Size; ++i) {
    p.Samples.push_back(img.Data[i].R);
    p.Samples.push_back(img.Data[i].G);
    p.Samples.push_back(img.Data[i].B);
  }
  return p;
}

TEST(Image64Copy, TakesTheSourceShapeAndMargins) {
  // Both images have 6 pixels but different shapes, so a copy that compared sizes alone would keep
  // the wrong width.
  Image64Owner src(2, 3), dst(3, 2);
  FillPattern(src.img, 5);
  src.img.MarginTop = 4;
  dst.img.Copy(src.img);
  EXPECT_EQ(dst.img.Width, 2);
  EXPECT_EQ(dst.img.Height, 3);
  EXPECT_EQ(dst.img.MarginTop, 4);
  EXPECT_EQ(std::memcmp(dst.img.Data, src.img.Data, 6 * 8), 0);

  TImage32 small;
  small.Init();
  small.Alloc(3, 2);
  src.img.CopyToImage32(small);
  EXPECT_EQ(small.Width, 2);
  EXPECT_EQ(small.Height, 3);
  EXPECT_EQ(small.MarginTop, 4);
  // Going down to 8 bits keeps the high byte, without rounding.
  EXPECT_EQ(small.Pixel(1, 2).R, src.img.Pixel(1, 2).R >> 8);
  small.Dispose();
}

TEST(Image64Convert, ScalesBetweenEightAndSixteenBits) {
  // 7 pixels: the vector body and the scalar tail both run.
  TImage32 img32;
  img32.Init();
  ASSERT_TRUE(img32.Alloc(7, 1));
  const uint8_t bytes[7] = {255, 128, 0, 1, 254, 17, 200};
  // Each channel takes its byte from a different position, so mixed-up channels or pixels show as
  // wrong values.
  for (int i = 0; i < 7; ++i) img32.Data[i] = {bytes[i], bytes[(i + 1) % 7], bytes[(i + 2) % 7], bytes[(i + 3) % 7]};
  Image64Owner o(1, 1);
  o.img.CopyFromImage32(img32);
  ASSERT_EQ(o.img.Size, 7);
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    // Blue is the first byte in the source but the third word in the target. The factor 257
    // repeats the byte in both halves: 255 gives 65535 and 128 gives 32896.
    EXPECT_EQ(o.img.Data[i].B, bytes[i] * 257);
    EXPECT_EQ(o.img.Data[i].G, bytes[(i + 1) % 7] * 257);
    EXPECT_EQ(o.img.Data[i].R, bytes[(i + 2) % 7] * 257);
    EXPECT_EQ(o.img.Data[i].A, bytes[(i + 3) % 7] * 257);
  }
  EXPECT_EQ(o.img.Data[0].B, 65535);
  EXPECT_EQ(o.img.Data[1].B, 32896);

  const uint16_t words[7] = {65535, 257, 256, 255, 0, 32768, 65280};
  for (int i = 0; i < 7; ++i) o.img.Data[i] = {words[i], words[(i + 1) % 7], words[(i + 2) % 7], words[(i + 3) % 7]};
  TImage32 back;
  back.Init();
  o.img.CopyToImage32(back);
  // High bytes of the words above: 257 and 256 both give 1, 255 gives 0 and 65280 gives 255. A
  // byte that was multiplied by 257 comes back unchanged.
  const uint8_t expect[7] = {255, 1, 1, 0, 0, 128, 255};
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(back.Data[i].R, expect[i]);
    EXPECT_EQ(back.Data[i].G, expect[(i + 1) % 7]);
    EXPECT_EQ(back.Data[i].B, expect[(i + 2) % 7]);
    EXPECT_EQ(back.Data[i].A, expect[(i + 3) % 7]);
  }
  // A packed colour is shifted by 8 bits, not multiplied by 257: red 0x02 becomes 0x0200, and 0xFF
  // becomes 0xFF00 instead of 65535.
  EXPECT_EQ(ColorToPixel64(0x80FF0102).R, 0x0200);
  EXPECT_EQ(ColorToPixel64(0x80FF0102).B, 0xFF00);
  EXPECT_EQ(ColorToPixel64(0x80FF0102).A, 0x8000);
  EXPECT_EQ(Pixel64ToBGRA({0x1234, 0x5678, 0x9ABC, 0xFFFF}), 0xFF12569Au);
  img32.Dispose();
  back.Dispose();
}

TEST(Image64Raw, FloatImportRoundsAndLimits) {
  const float block[] = {-0.5f, 0.5f, 1.0f, 9.0f /*extra*/, 10.0f, NAN, 0.25f};
  Image64Owner o(1, 1);
  // Skips one extra float after each pixel, though the last pixel need not have one: 1 * 4 + 3 = 7
  // floats are enough. NaN becomes 0, and alpha is set to opaque.
  o.img.CopyFromRawFloat(block, sizeof block, 2, 1, 1);
  ASSERT_EQ(o.img.Size, 2);
  EXPECT_EQ(o.img.Data[0].R, 0);
  EXPECT_EQ(o.img.Data[0].G, 32768);  // 32767.5 to even
  EXPECT_EQ(o.img.Data[0].B, 65535);
  EXPECT_EQ(o.img.Data[1].R, 65535);  // 10.0 limited, not wrapped
  EXPECT_EQ(o.img.Data[1].G, 0);
  EXPECT_EQ(o.img.Data[1].B, 16384);
  EXPECT_EQ(o.img.Data[1].A, 65535);

  MessageCapture capture;
  o.img.CopyFromRawFloat(block, sizeof block, 3, 1, 1);  // needs 11 floats, block has 7
  EXPECT_EQ(capture.Texts(),
            (Texts{"Exception in TImage64.CopyFromRawFloat, Width=3 Height=1 x=0 y=0 K=4"}));
  EXPECT_EQ(o.img.Size, 2);  // untouched

  const uint8_t bytes[] = {0, 128, 255, 9, 1, 2, 3, 9};
  capture.Clear();
  // With true each pixel takes four bytes and the fourth is skipped, so the second pixel starts at
  // index 4.
  o.img.CopyFromRawBytes(bytes, sizeof bytes, 2, 1, true);
  EXPECT_EQ(o.img.Data[0].G, 32896);
  EXPECT_EQ(o.img.Data[1].B, 3 * 257);
  o.img.CopyFromRawBytes(bytes, sizeof bytes, 3, 1, false);  // 9 bytes wanted
  // The product of -2 and -1 is a positive 2, and 6 bytes would fit in the block. The signs have
  // to be checked on their own.
  o.img.CopyFromRawBytes(bytes, sizeof bytes, -2, -1, false);
  EXPECT_EQ(capture.Texts().size(), 2u);
  EXPECT_EQ(capture.Texts()[0],
            "Exception in TImage64.CopyFromRawBytes block of 8 bytes too small, Width=3 Height=1 I=0");
  const uint16_t words[] = {1, 2, 3, 4, 5, 6};
  o.img.CopyFromRawWords(words, sizeof words, 2, 1, false);
  EXPECT_EQ(o.img.Data[1].R, 4);
  capture.Clear();
  // Four words for each of two pixels make 16 bytes, but the block has 12.
  o.img.CopyFromRawWords(words, sizeof words, 2, 1, true);
  EXPECT_EQ(capture.Texts().size(), 1u);

  uint16_t buffer[12] = {10, 20, 30, 40, 50, 60};
  // Widens in place, so the buffer needs room for the result. Going forward, the alpha of pixel 0
  // would overwrite the 40 at index 3 before it was read.
  RawImageConvert48to64(buffer, 2);
  EXPECT_EQ((std::vector<uint16_t>(buffer, buffer + 8)),
            (std::vector<uint16_t>{10, 20, 30, 65535, 40, 50, 60, 65535}));
  uint16_t grey[8] = {7, 9};
  RawImageConvert16to64(grey, 2);
  EXPECT_EQ((std::vector<uint16_t>(grey, grey + 8)),
            (std::vector<uint16_t>{7, 7, 7, 65535, 9, 9, 9, 65535}));
}

TEST(Image64Hald, IdentityMatchesImageMagick) {
  Image64Owner o(1, 1);
  // Level 2 has 2 * 2 = 4 nodes per axis, so 64 colours on 8 x 8 pixels. Neighbouring nodes are
  // 65535 / 3 = 21845 apart. Red changes fastest, and green takes its first step at index 4.
  o.img.CreateHaldIdentity(2);
  ASSERT_EQ(o.img.Width, 8);
  ASSERT_EQ(o.img.Height, 8);
  auto px = [&](int i) { return std::vector<int>{o.img.Data[i].R, o.img.Data[i].G, o.img.Data[i].B, o.img.Data[i].A}; };
  EXPECT_EQ(px(0), (std::vector<int>{0, 0, 0, 65535}));
  EXPECT_EQ(px(1), (std::vector<int>{21845, 0, 0, 65535}));
  EXPECT_EQ(px(4), (std::vector<int>{0, 21845, 0, 65535}));
  EXPECT_EQ(px(63), (std::vector<int>{65535, 65535, 65535, 65535}));

  if (!testing::ConvertTool().empty()) {
    const std::string out = testing::TempPath("hald2.ppm");
    ASSERT_EQ(std::system((testing::ConvertTool() + " hald:2 -depth 16 " + out).c_str()), 0);
    TPpm ref;
    ASSERT_TRUE(testing::ReadPpm(out, ref));
    const TPpm ours = ToPpm(o.img);
    EXPECT_EQ(ref.Width, ours.Width);
    EXPECT_EQ(ref.Samples, ours.Samples);
  }

  o.img.CreateHaldIdentity(1);  // one node per axis: no division by zero
  ASSERT_EQ(o.img.Size, 1);
  EXPECT_EQ(px(0), (std::vector<int>{0, 0, 0, 65535}));
  o.img.CreateHaldIdentity(0);
  EXPECT_TRUE(o.img.IsEmpty());
}

TEST(Image64Geometry, AgreesWithImageMagick) {
  struct Case { const char* ops; void (*run)(TImage64&); };
  const Case cases[] = {
      {"-rotate 90", [](TImage64& i) { i.RotateClockwise(); }},
      {"-rotate -90", [](TImage64& i) { i.RotateCounterClockwise(); }},
      {"-flip", [](TImage64& i) { i.FlipVertical(); }},
      {"-flop", [](TImage64& i) { i.FlipHorizontal(); }},
      {"-virtual-pixel edge -statistic Median 3x3", [](TImage64& i) { i.FilterMedian(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ops);
    // Unequal sides make a rotation that forgets to swap width and height fail.
    Image64Owner o(9, 6);
    FillPattern(o.img, 3);
    TPpm ref;
    // The reference is made from the pattern before the image is changed.
    if (!testing::RunConvert(ToPpm(o.img), c.ops + std::string(" -depth 16"), ref, "img64"))
      GTEST_SKIP() << "no convert";
    c.run(o.img);
    EXPECT_EQ(ToPpm(o.img).Samples, ref.Samples);
    EXPECT_EQ(o.img.Width, ref.Width);
  }
}

TEST(Image64Analysis, BoundsAverageDarkest) {
  Image64Owner o(10, 10);
  o.img.Fill({100, 200, 300, 0});
  TImageRect r;
  o.img.GetOpaqueBounds(r);
  EXPECT_EQ((std::vector<int>{r.Left, r.Top, r.Right, r.Bottom}), (std::vector<int>{-1, -1, -1, -1}));
  // An alpha of 1 already counts as opaque here. Right and Bottom are inclusive, so a single pixel
  // gives equal edges.
  o.img.Pixel(4, 7).A = 1;
  o.img.GetOpaqueBounds(r);
  EXPECT_EQ((std::vector<int>{r.Left, r.Top, r.Right, r.Bottom}), (std::vector<int>{4, 7, 4, 7}));

  TRGBAPixel64 avg;
  int32_t spread = 0;
  // Column 10 is just outside and radius 0 reaches nothing inside, so the colour is all zero and
  // the spread is -1.
  o.img.GetAverageColor(10, 3, 0, avg, spread);
  EXPECT_EQ(avg.R + avg.G + avg.B + avg.A, 0);
  EXPECT_EQ(spread, -1);
  o.img.GetAverageColor(5, 5, 1, avg, spread);  // nothing passes alpha: plain mean
  EXPECT_EQ(avg.G, 200);
  EXPECT_EQ(spread, -1);
  o.img.Pixel(5, 5) = {1000, 1000, 1000, 65535};
  o.img.Pixel(6, 5) = {2000, 1000, 1000, 65535};
  // Of the 3 x 3 square only the two opaque pixels count: red is (1000 + 2000) / 2 = 1500. The
  // expected spread is 285, where 3500 is the sum of the averages 1500, 1000 and 1000.
  o.img.GetAverageColor(5, 5, 1, avg, spread);
  EXPECT_EQ(avg.R, 1500);
  EXPECT_EQ(spread, 1000 * 1000 / 3500);

  o.img.Pixel(0, 0) = {10, 10, 10, 40000};
  o.img.Pixel(1, 0) = {30, 30, 30, 40000};
  o.img.Pixel(2, 0) = {5, 5, 5, 20000};  // transparent: not ranked
  TRGBAPixel64 dark{0, 0, 0, 77};
  // Ranks only pixels that are opaque enough, here 10 and 30, whose mean is 20. The alpha of the
  // result is left as the caller set it.
  o.img.AverageDarkest(2, dark);
  EXPECT_EQ(dark.R, 20);
  EXPECT_EQ(dark.A, 77);
  o.img.AverageDarkest(1, dark);
  EXPECT_EQ(dark.R, 10);
  EXPECT_EQ(o.img.CountDistinctLevels(), 8);  // 5, 10, 30, 100, 200, 300, 1000, 2000
}

TEST(Image64Analysis, AverageColorsOfManySquaresAreEachSquaresAverage) {
  // Random words and alphas about the 16384 limit; one corner fully transparent.
  Image64Owner o(300, 200);
  uint32_t state = 12345;
  // The comma steps the state first and then returns 16 of its bits. Braced lists are evaluated
  // left to right, so the words are the same on every run.
  const auto next = [&] { return state = state * 1103515245u + 12345u, uint16_t(state >> 12); };
  // Setting these two bits keeps alpha at 12288 or more. It stays below 16384 only where the top
  // two bits are both 0, about a quarter of the pixels.
  for (int32_t k = 0; k < o.img.Size; ++k) o.img.Data[k] = {next(), next(), next(), uint16_t(next() | 0x3000)};
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 20; ++x) o.img.Pixel(x, y).A = 100;
  const std::vector<TAverageSquare> squares = {
      {150, 100, 30}, {5, 5, 4},   // inside; all transparent
      {-50, 50, 10},  {299, 199, 7},  // left of the image (moved onto its edge); the far corner
      {0, 0, 0},      {10, 190, 25},  // one pixel; clipped at the bottom
      {300, 50, 3},   {42, 17, 1}};   // on the edge; small
  std::vector<TAverageResult> many(squares.size());
  o.img.GetAverageColors(squares.data(), int32_t(squares.size()), many.data());
  for (size_t k = 0; k < squares.size(); ++k) {
    SCOPED_TRACE(k);
    // Starts from values unlike the expected ones, so an output that was never written is noticed.
    TRGBAPixel64 one{1, 1, 1, 1};
    int32_t spread = 7;
    o.img.GetAverageColor(squares[k].X, squares[k].Y, squares[k].Radius, one, spread);
    EXPECT_EQ((std::vector<int>{many[k].Average.R, many[k].Average.G, many[k].Average.B, many[k].Average.A,
                                many[k].Spread}),
              (std::vector<int>{one.R, one.G, one.B, one.A, spread}));
  }
  EXPECT_EQ(many[1].Spread, -1);
}

TEST(Image64Thumbnail, FitsAWidePictureCentred) {
  Image64Owner o(400, 100);
  o.img.Fill({65535, 0, 0, 65535});
  TImage32 t;
  t.Init();
  // The picture shrinks to 100 x 25. The 75 free rows give margins of 75 / 2 = 37, so it fills
  // rows 37 to 61 and the odd row falls below it.
  o.img.MakeThumbnail(t, 100, 100, 0x00FFFFFF);
  ASSERT_EQ(t.Width, 100);
  EXPECT_EQ(t.MarginTop, 37);
  EXPECT_EQ(t.MarginBottom, 37);
  EXPECT_EQ(t.MarginLeft, 0);
  for (int32_t y = 0; y < 100; ++y) {
    const bool picture = y >= 37 && y <= 61;
    EXPECT_EQ(PixelToPacked(t.Pixel(50, y)), picture ? 0xFFFF0000u : 0x00FFFFFFu) << y;
  }
  Image64Owner narrow(2, 10000);  // would round to zero columns
  narrow.img.Fill({0, 0, 65535, 65535});
  narrow.img.MakeThumbnail(t, 100, 100, 0);
  // The width is kept at one column, which leaves (100 - 1) / 2 = 49 on the left.
  EXPECT_EQ(t.MarginLeft, 49);
  t.Dispose();
}

TEST(Image64Filters, AlphaCrossAndContrastRamp) {
  Image64Owner one(1, 1);
  one.img.Data[0].A = 1234;
  one.img.FilterMinAlpha();
  EXPECT_EQ(one.img.Data[0].A, 1234);
  Image64Owner o(3, 3);
  o.img.Fill({1, 2, 3, 65535});
  o.img.Pixel(1, 1).A = 0;
  // Each pixel takes the smallest alpha among itself and its four direct neighbours. The centre's
  // 0 thus forms a cross, and the corners, which touch it only diagonally, stay opaque.
  o.img.FilterMinAlpha();
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 3; ++x)
      EXPECT_EQ(o.img.Pixel(x, y).A, (x == 1 || y == 1) ? 0 : 65535) << x << y;
  o.img.FilterMaxAlpha();
  // This also shows that the filter reads the old values: neighbours already raised in the same
  // pass would have lifted the centre.
  EXPECT_EQ(o.img.Pixel(1, 1).A, 0);  // its neighbours are all 0 now
  EXPECT_EQ(o.img.Pixel(0, 1).A, 65535);

  Image64Owner sec(3, 1), own(3, 1);
  sec.img.Data[0] = {0, 0, 0, 0};
  sec.img.Data[1] = {4000, 4000, 4000, 0};
  sec.img.Data[2] = {8000, 9000, 65535, 0};
  own.img.Fill({100, 100, 65000, 7});
  // Adds less the brighter the second image is: 1000 at 0, 500 at 4000 and nothing from 8000 on.
  // Sums stop at 65535, as for blue with 65000 + 1000.
  own.img.AddContrastedImg(sec.img, 8000, 0, 1000);
  EXPECT_EQ(own.img.Data[0].R, 1100);
  EXPECT_EQ(own.img.Data[0].B, 65535);
  EXPECT_EQ(own.img.Data[1].G, 600);
  EXPECT_EQ(own.img.Data[2].R, 100);
  EXPECT_EQ(own.img.Data[2].G, 100);
  MessageCapture capture;
  own.img.AddContrastedImg(o.img, 1, 2, 3);
  EXPECT_EQ(capture.Texts(), (Texts{"Error in TImage64.AddContrastedImg: sizes differ"}));
}

}  // namespace
}  // namespace chromlet
