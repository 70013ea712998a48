/*
 * Pins the exact pixel results of the 64-bit drawing routines: blends, shapes, lines, gradients,
 * image copies, fitted scaling, outlines and hex glyphs. Most tests draw into a small TestImage
 * and compare single pixels, or the whole picture as rows of text through Map. Fitted scaling is
 * also compared with a plain reference average, and the rounded rectangle is drawn inside a
 * guarded buffer to catch writes outside the image. Expected values include the truncation of the
 * integer arithmetic, so a change in rounding shows up as a failure.
 */
#include "core/Images64_Draw.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/core/Pixel64Compare.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

// Alpha is 0 here as well, so this is a fully transparent black.
constexpr TRGBAPixel64 kBlack{0, 0, 0, 0};
constexpr TRGBAPixel64 kInk{1000, 2000, 3000, 65535};

struct TestImage {
  TImage64 image;
  TestImage(int32_t w, int32_t h, TRGBAPixel64 fill = kBlack) {
    image.Init();
    image.Alloc(w, h);
    for (int32_t i = 0; i < image.Size; ++i) image.Data[i] = fill;
  }
  ~TestImage() { image.Dispose(); }
  TRGBAPixel64& At(int32_t x, int32_t y) { return image.Pixel(x, y); }
  // The inked pixels as a picture, one text row per image row.
  std::vector<std::string> Map(TRGBAPixel64 ink = kInk) {
    std::vector<std::string> rows;
    for (int32_t y = 0; y < image.Height; ++y) {
      std::string r;
      for (int32_t x = 0; x < image.Width; ++x) r += At(x, y) == ink ? '#' : '.';
      rows.push_back(r);
    }
    return rows;
  }
};

TEST(Images64Draw, PixelBlends) {
  const TRGBAPixel64 p{0, 65535, 1000, 0}, q{65535, 0, 3000, 65535};
  EXPECT_EQ(BlendPixel64(p, q, 0), p);
  // The weight runs from 0 to 256, which makes both ends exact. At 128 the red channel is (65535 ×
  // 128) >> 8 = 32767, and blue is halfway between 1000 and 3000.
  EXPECT_EQ(BlendPixel64(p, q, 128), (TRGBAPixel64{32767, 32767, 2000, 32767}));
  EXPECT_EQ(BlendPixel64(p, q, 256), q);

  const TRGBAPixel64 d{40000, 20000, 0, 65535};
  // An opaque source replaces all but the last bit: (S × 65535) >> 16.
  EXPECT_EQ(BlendPixel64Over(d, TRGBAPixel64{65535, 0, 32768, 65535}),
            (TRGBAPixel64{65534, 0, 32767, 65534}));
  // A source with alpha 0 still costs the destination its last fraction: (40000 × 65535) >> 16 =
  // 39999. Callers that need untouched pixels have to skip the blend.
  EXPECT_EQ(BlendPixel64Over(d, TRGBAPixel64{65535, 0, 32768, 0}),
            (TRGBAPixel64{39999, 19999, 0, 65534}));
  // Multiply by white at full alpha keeps the destination (less rounding), by black darkens.
  EXPECT_EQ(BlendPixel64Multiply(d, TRGBAPixel64{0, 0, 0, 65535}), (TRGBAPixel64{0, 0, 0, 65533}));
  const TRGBAPixel64 m = BlendPixel64Multiply(d, TRGBAPixel64{32768, 65535, 0, 32768});
  // R: (40000 × 32767 + 32768 × ((40000 × 32768) >> 16)) >> 16 = 29999
  EXPECT_EQ(m.R, 29999);
  EXPECT_EQ(m.B, 0);
}

TEST(Images64Draw, CirclesAndRectangles) {
  {
    TestImage t(7, 7);
    // The three circles go onto the same image, in growing size, so each picture also contains the
    // earlier ones.
    FillCircle(t.image, 3, 3, 0, kInk);
    EXPECT_EQ(t.Map(), std::vector<std::string>(7, "......."));
    FillCircle(t.image, 3, 3, 1, kInk);
    EXPECT_EQ(t.Map()[3], "...#...");
    FillCircle(t.image, 3, 3, 2, kInk);
    // Radius 2 gives a 3 × 3 block: the corners lie √2 from the centre and are inside, while
    // pixels exactly 2 away are not.
    EXPECT_EQ(t.Map(), (std::vector<std::string>{".......", ".......", "..###..", "..###..",
                                                 "..###..", ".......", "......."}));
  }
  {
    TestImage t(6, 5);
    // Both corner coordinates are inclusive, so 1..4 by 1..3 fills 4 × 3 pixels; radius 0 leaves
    // the corners square.
    DrawRectangleRounded(t.image, 1, 1, 4, 3, 0, kInk);
    EXPECT_EQ(t.Map(), (std::vector<std::string>{"......", ".####.", ".####.", ".####.",
                                                 "......"}));
  }
  {
    TestImage t(5, 4);
    FillRect(t.image, -3, 2, 99, 1, kInk);  // Y2 < Y1: nothing
    EXPECT_EQ(t.Map()[1], ".....");
    // X from -3 to 99 is clipped to columns 0..4, and both Y rows are filled.
    FillRect(t.image, -3, 1, 99, 2, kInk);
    EXPECT_EQ(t.Map(), (std::vector<std::string>{".....", "#####", "#####", "....."}));
  }
  {
    TestImage t(5, 4);
    DrawRectangle(t.image, 0, 0, 4, 3, kInk);
    EXPECT_EQ(t.Map(), (std::vector<std::string>{"#####", "#...#", "#...#", "#####"}));
  }
}

TEST(Images64Draw, RoundedRectangleStaysInsideTheImage) {
  // A rectangle lower than its radius: the cap rows Y1 + r − k run below the last row and
  // Y2 − r + k above the first. The image sits inside a larger buffer so that a stray write
  // shows in the guard rows around it.
  const int32_t w = 20, h = 20, guard = 40;
  std::vector<TRGBAPixel64> buffer(std::size_t(w) * (h + 2 * guard), kBlack);
  // The view borrows the vector's memory, so it is filled in by hand and must not be disposed.
  TImage64 view;
  view.Width = w;
  view.Height = h;
  view.Size = w * h;
  view.Data = buffer.data() + std::size_t(guard) * w;
  // With radius 10, Y1 + r reaches row 28, nine rows below the last one. The second call mirrors
  // this at the top, where Y2 - r is row -9. Forty guard rows cover both.
  DrawRectangleRounded(view, 2, 18, 17, 19, 10, kInk);
  DrawRectangleRounded(view, 2, 0, 17, 1, 10, kInk);
  // Walks the guard rows from both ends of the buffer at once, 800 pixels on each side.
  for (int32_t i = 0; i < guard * w; ++i) {
    ASSERT_EQ(buffer[std::size_t(i)], kBlack) << "above, index " << i;
    ASSERT_EQ(buffer[buffer.size() - 1 - std::size_t(i)], kBlack) << "below, index " << i;
  }
  // Without these two checks, a routine that drew nothing at all would pass.
  EXPECT_EQ(view.Pixel(10, 19), kInk);
  EXPECT_EQ(view.Pixel(10, 0), kInk);
}

TEST(Images64Draw, Lines) {
  TestImage t(8, 8, TRGBAPixel64{65000, 64000, 100, 7});
  // A line whose ends coincide still draws its one pixel; the same case outside the image, below,
  // must draw nothing.
  DrawLine(t.image, 5, 5, 5, 5, kInk);
  EXPECT_EQ(t.At(5, 5), kInk);
  TestImage u(8, 8);
  DrawLine(u.image, -3, 0, -3, 0, kInk);
  EXPECT_EQ(u.Map(), std::vector<std::string>(8, "........"));
  DrawLine(u.image, -2, -2, 9, 9, kInk);  // the diagonal, clipped
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(u.At(i, i), kInk);

  // The sum saturates: 65000 + 1000 becomes 65535 instead of wrapping to 464.
  DrawLineAdd(t.image, 0, 0, 3, 0, TRGBAPixel64{1000, 1000, 1000, 0});
  EXPECT_EQ(t.At(2, 0), (TRGBAPixel64{65535, 65000, 1100, 7}));

  TestImage g(5, 1);
  const TRGBAPixel64 s{0, 0, 0, 65535}, e{65535, 256, 0, 65535};
  DrawGradientLine(g.image, 0, 0, 4, 0, s, e);
  EXPECT_EQ(g.At(0, 0), s);
  EXPECT_EQ(g.At(2, 0).R, 32767);  // weight 128
  EXPECT_EQ(g.At(4, 0), e);
}

TEST(Images64Draw, Gradients) {
  const TRGBAPixel64 a{0, 0, 0, 0}, b{65535, 65535, 65535, 65535};
  TestImage t(3, 4);
  // The gradient ends at y = 4, one row below the image, so the last visible row has weight 192
  // rather than 256. Reading column 1 shows that the colour also spreads sideways from the axis at
  // x = 0.
  DrawGradient(t.image, 0, 0, 0, 4, a, b);
  const uint16_t expected[4] = {0, 16383, 32767, 49151};  // weights 0, 64, 128, 192
  for (int32_t y = 0; y < 4; ++y) EXPECT_EQ(t.At(1, y).R, expected[y]) << "row " << y;

  TestImage r(9, 9);
  // The radii are 4 across and 2 down, so (6, 4) lies halfway: 2 / 4 = 0.5.
  DrawGradientRadial(r.image, 4, 4, 4, 2, a, b);
  EXPECT_EQ(r.At(4, 4), a);
  EXPECT_EQ(r.At(8, 4), b);
  EXPECT_EQ(r.At(4, 0), b);  // beyond the ry radius, limited to 1
  EXPECT_EQ(r.At(6, 4).R, 32767);

  TestImage border(9, 9);
  // The first colour belongs to the interior and the second to the outer edge. The weight follows
  // the square root of distance over width, not the plain ratio.
  DrawGradientBorder(border.image, 4, b, a);
  EXPECT_EQ(border.At(0, 3), a);
  EXPECT_EQ(border.At(4, 4), b);
  EXPECT_EQ(border.At(1, 4).R, 32767);  // √(1/4) = 0.5

  testing::MessageCapture capture;
  TestImage n(2, 2, kInk);
  // Degenerate sizes: coinciding end points, a zero x radius and a zero border width. Each call
  // must report one message, in this order, and leave the image as it was.
  DrawGradient(n.image, 1, 1, 1, 1, a, b);
  DrawGradientRadial(n.image, 1, 1, 0, 3, a, b);
  DrawGradientBorder(n.image, 0, a, b);
  EXPECT_EQ(capture.Texts(), (std::vector<std::string>{"Exception in TImage64.DrawGradient",
                                                       "Exception in TImage64.DrawGradientRadial",
                                                       "Exception in TImage64.DrawGradientBorder"}));
  EXPECT_EQ(n.Map(), std::vector<std::string>(2, "##"));
}

TEST(Images64Draw, ImagesOntoImages) {
  TestImage dest(4, 5, TRGBAPixel64{100, 100, 100, 65535});
  TestImage src(2, 3, kInk);
  src.At(1, 0).A = 0;  // transparent pixels are skipped
  // Source rows 0 and 1 land on rows 3 and 4; row 2 falls below the image and is clipped.
  DrawImageBlended(dest.image, 0, 3, src.image);
  EXPECT_EQ(dest.At(0, 3), BlendPixel64Over(TRGBAPixel64{100, 100, 100, 65535}, kInk));
  // Exactly 100 proves the skip, because blending with alpha 0 would have given (100 × 65535) >>
  // 16 = 99.
  EXPECT_EQ(dest.At(1, 3).R, 100);
  EXPECT_EQ(dest.At(0, 2).R, 100);
  EXPECT_EQ(dest.At(0, 4).R, BlendPixel64Over(TRGBAPixel64{100, 100, 100, 65535}, kInk).R);

  DrawImageMultiplied(dest.image, -1, -2, src.image);  // only source (1, 2) lands, at (0, 0)
  EXPECT_EQ(dest.At(0, 0), BlendPixel64Multiply(TRGBAPixel64{100, 100, 100, 65535}, kInk));
  EXPECT_EQ(dest.At(1, 0).R, 100);

  TestImage sum(2, 2, TRGBAPixel64{65000, 10, 0, 5});
  TestImage add(3, 1, TRGBAPixel64{1000, 20, 0, 9});
  // Only the overlap is added: the third source column is dropped and the second row keeps its
  // values. Destination alpha stays 5 although the source has 9.
  AddImage(sum.image, add.image);
  EXPECT_EQ(sum.At(1, 0), (TRGBAPixel64{65535, 30, 0, 5}));
  EXPECT_EQ(sum.At(1, 1), (TRGBAPixel64{65000, 10, 0, 5}));
}

TEST(Images64Draw, FittedDrawingAveragesBlocks) {
  TestImage src(4, 4);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x)
      src.At(x, y) = {uint16_t(x * 1000), uint16_t(y * 1000), 7, uint16_t(x * 100)};
  TestImage dest(6, 4, kInk);
  const TRGBAPixel64 background{1, 2, 3, 4};
  // Right and Bottom are exclusive for drawing but count in the divisor, so columns 1..3 are drawn
  // with divisor 4 and source column 3 is not reached.
  DrawImageFitted(dest.image, TDrawRect{1, 0, 4, 3}, src.image, background);
  // Divisors 4 (width 3 + 1) and 4: one source pixel per destination pixel.
  EXPECT_EQ(dest.At(0, 0), background);
  EXPECT_EQ(dest.At(4, 1), background);
  EXPECT_EQ(dest.At(2, 3), background);
  EXPECT_EQ(dest.At(1, 0), (TRGBAPixel64{0, 0, 7, 0}));
  EXPECT_EQ(dest.At(3, 2), (TRGBAPixel64{2000, 2000, 7, 200}));
  // The margins count the background on each side: 6 - 4 = 2 columns on the right and 4 - 3 = 1
  // row at the bottom.
  EXPECT_EQ(dest.image.MarginLeft, 1);
  EXPECT_EQ(dest.image.MarginRight, 2);
  EXPECT_EQ(dest.image.MarginTop, 0);
  EXPECT_EQ(dest.image.MarginBottom, 1);

  TestImage half(3, 3, kInk);
  DrawImageFittedOpaque(half.image, TDrawRect{0, 0, 1, 1}, src.image, background);
  // dw = dh = 2: destination (0, 0) averages source columns and rows 0..1.
  EXPECT_EQ(half.At(0, 0), (TRGBAPixel64{500, 500, 7, 65535}));
}

// Block averages by plain integer division, the way every fitted pixel is defined.
TRGBAPixel64 FittedReference(const TImage64& source, const TDrawRect& rect, int32_t x, int32_t y, bool opaque) {
  const int64_t a = source.Width, b = source.Height;
  const int64_t dw = int64_t(rect.Right) - rect.Left + 1, dh = int64_t(rect.Bottom) - rect.Top + 1;
  // A block ends just before the next one starts. When enlarging, that end can fall before the
  // start, and max keeps one pixel: with a = 10, dw = 51 and an offset of 6, c0 = 60 / 51 = 1
  // while 70 / 51 - 1 = 0. This also keeps the divisor n above zero.
  const int64_t c0 = a * (x - rect.Left) / dw, c1 = std::max(c0, a * (x - rect.Left + 1) / dw - 1);
  const int64_t r0 = b * (y - rect.Top) / dh, r1 = std::max(r0, b * (y - rect.Top + 1) / dh - 1);
  uint64_t sum[4] = {0, 0, 0, 0};
  for (int64_t sy = r0; sy <= r1; ++sy)
    for (int64_t sx = c0; sx <= c1; ++sx) {
      const TRGBAPixel64& p = source.Data[sy * a + sx];
      sum[0] += p.R, sum[1] += p.G, sum[2] += p.B, sum[3] += p.A;
    }
  const uint64_t n = uint64_t(r1 - r0 + 1) * uint64_t(c1 - c0 + 1);
  return {uint16_t(sum[0] / n), uint16_t(sum[1] / n), uint16_t(sum[2] / n), opaque ? uint16_t(65535) : uint16_t(sum[3] / n)};
}

TEST(Images64Draw, FittedDrawingMatchesIntegerAveragesAtEveryScale) {
  // Shrinks with small and large blocks (past 4096 pixels a block), one to one, enlargements, and
  // rectangles partly off the target.
  struct Case {
    int32_t sw, sh, tw, th;
    TDrawRect rect;
  };
  // The second case averages 100 × 100 = 10000 pixels per block, and the third has divisors 64 and
  // 48, equal to its source. The fifth enlarges across (9 to 15) but shrinks down (9 to 6), so the
  // two axes must be handled independently.
  const Case cases[] = {{37, 23, 12, 9, {1, 1, 11, 8}},  {400, 300, 5, 3, {0, 0, 3, 2}},
                        {64, 48, 66, 50, {1, 1, 64, 48}}, {10, 7, 40, 30, {-5, -3, 45, 33}},
                        {9, 9, 20, 20, {3, 4, 17, 9}},     {200, 90, 40, 30, {-20, 2, 30, 25}}};
  uint32_t seed = 12345;
  for (const Case& c : cases) {
    TestImage src(c.sw, c.sh);
    for (int32_t i = 0; i < src.image.Size; ++i) {
      // Takes the upper half of the 32-bit state, as the low bits of such a generator repeat
      // quickly. The fixed seed makes every run use the same pixels, and braces evaluate the four
      // calls in order.
      auto next = [&] { return uint16_t((seed = seed * 1664525u + 1013904223u) >> 16); };
      src.image.Data[i] = {next(), next(), next(), next()};
    }
    src.image.Data[0] = {65535, 65535, 65535, 65535};
    for (bool opaque : {false, true}) {
      TestImage dest(c.tw, c.th, kInk);
      const TRGBAPixel64 background{1, 2, 3, 4};
      if (opaque)
        DrawImageFittedOpaque(dest.image, c.rect, src.image, background);
      else
        DrawImageFitted(dest.image, c.rect, src.image, background);
      for (int32_t y = 0; y < c.th; ++y)
        for (int32_t x = 0; x < c.tw; ++x) {
          // Left and Top are inclusive, Right and Bottom exclusive; everything outside must become
          // background, not keep the old ink.
          const bool inside = x >= c.rect.Left && x < c.rect.Right && y >= c.rect.Top && y < c.rect.Bottom;
          ASSERT_EQ(dest.At(x, y), inside ? FittedReference(src.image, c.rect, x, y, opaque) : background)
              << c.sw << "x" << c.sh << " into " << c.tw << "x" << c.th << " at " << x << "," << y;
        }
    }
  }
}

TEST(Images64Draw, OutlineAndHexGlyphs) {
  TestImage t(5, 3);
  t.At(2, 1) = {9, 0, 0, 65535};
  t.At(3, 1) = {0, 5, 0, 65535};  // not black, not lit: untouched
  DrawOutline(t.image, kInk);
  // The lit pixel at (2, 1) inks its black neighbours above, below and to the left. Its own '.' is
  // the kept colour, and freshly inked pixels do not grow an outline themselves.
  EXPECT_EQ(t.Map(), (std::vector<std::string>{"..#..", ".#...", "..#.."}));

  TestImage g(8, 3);
  // Each hex digit holds two pixels of two bits. C0 is 11 00 00 00, so only the first of four
  // pixels is lit, and centring on x = 4 puts it at 4 - 4 / 2 = 2.
  DrawGlyphFromHex(g.image, 4, 1, 4, "#C0", kInk, 1);
  EXPECT_EQ(g.Map(), (std::vector<std::string>{"........", "..#.....", "........"}));

  TestImage m(8, 3, TRGBAPixel64{300, 300, 300, 11});
  // "##" and blanks are removed; rows of 8 pixels = 4 digits: 1B E4 then 00 40.
  DrawGlyphFromHex(m.image, 4, 0, 8, "## 1BE4 0040", TRGBAPixel64{3000, 0, 0, 0}, 0);
  // 1B E4 decodes to levels 0 1 2 3 3 2 1 0, and each level moves red a third of the way from 300
  // to 3000, which is 900 a step.
  const uint16_t row0[8] = {300, 1200, 2100, 3000, 3000, 2100, 1200, 300};
  for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(m.At(x, 0).R, row0[x]) << "x " << x;
  EXPECT_EQ(m.At(5, 0).A, 11);
  EXPECT_EQ(m.At(4, 1).R, 1200);
  EXPECT_EQ(m.At(5, 1).R, 300);

  TestImage a(8, 1);
  DrawGlyphFromHex(a.image, 4, 0, 8, "1B", kInk, 1);
  // With 1 as the last argument the level goes into alpha: 65535 / 3 = 21845 for level 1 and twice
  // that for level 2. With 0, above, alpha kept its old value.
  EXPECT_EQ(a.At(1, 0).A, 21845);
  EXPECT_EQ(a.At(2, 0).A, 43690);
  EXPECT_EQ(a.At(3, 0).A, 65535);
  EXPECT_EQ(a.At(0, 0), kBlack);
}

}  // namespace
}  // namespace chromlet
