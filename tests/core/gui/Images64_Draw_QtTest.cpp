/*
 * Draws text and one-bit bitmaps into 16-bit-per-channel images and inspects the resulting pixels.
 * Each canvas starts filled with a marker colour, so a pixel that was written can be told from one
 * left alone. Text needs a running Qt application, which App() supplies before the first drawing
 * call.
 */
#include "core/gui/Images64_Draw_Qt.h"

#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

#include "tests/core/Pixel64Compare.h"

namespace chromlet {
namespace {

// Differs from the inks and bitmap colours used below in its channels, so equality with it means
// untouched.
constexpr TRGBAPixel64 kPaper{7, 7, 7, 7};

struct Canvas {
  TImage64 image;
  Canvas(int32_t w, int32_t h) {
    image.Init();
    image.Alloc(w, h);
    for (int32_t i = 0; i < image.Size; ++i) image.Data[i] = kPaper;
  }
  ~Canvas() { image.Dispose(); }
};

// Fonts need an application object; another test may have made one already.
void App() {
  // QGuiApplication keeps references to argc and argv, so both are static and last as long as the
  // application.
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "test";
  static char* argv[] = {name, nullptr};
  static QGuiApplication app(argc, argv);
}

TEST(Images64DrawQt, TextStampsCoverageAsAlpha) {
  App();
  Canvas canvas(120, 60);
  // The ink's own alpha is 0; the alpha values found below come from glyph coverage instead.
  const TRGBAPixel64 ink{1000, 2000, 3000, 0};
  DrawText(canvas.image, 10, 30, u"Hello", 16, 0, ink, 0);
  int full = 0, clear = 0, paper = 0, minX = 1000, maxX = -1;
  bool sawFull = false;
  for (int32_t y = 0; y < canvas.image.Height; ++y)
    for (int32_t x = 0; x < canvas.image.Width; ++x) {
      const TRGBAPixel64 p = canvas.image.Pixel(x, y);
      if (p == kPaper) {
        ++paper;
        continue;
      }
      ASSERT_EQ(p.R, 1000);
      ASSERT_EQ(p.B, 3000);
      // Coverage runs from 0 to 127 in steps of 512: full is 127 * 512 = 65024, and 64 * 512 =
      // 32768 marks half.
      ASSERT_EQ(p.A % 512, 0) << "coverage steps of 512";
      ASSERT_LE(p.A, 65024);
      if (p.A >= 32768) ++full;
      if (p.A == 65024) sawFull = true;
      if (p.A == 0) ++clear;
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
    }
  EXPECT_GT(full, 60) << "glyph pixels at least half covered";
  EXPECT_TRUE(sawFull) << "a pixel under full coverage";
  EXPECT_GT(clear, full) << "the stamp's background is written too, with A = 0";
  EXPECT_EQ(minX, 10);
  EXPECT_GT(paper, 0);

  // Centred: the stamp spans the same width either side of X.
  Canvas centred(120, 60);
  DrawText(centred.image, 60, 30, u"Hello", 16, kFontBold, ink, 2);
  int left = 1000, right = -1;
  for (int32_t x = 0; x < 120; ++x)
    if (!(centred.image.Pixel(x, 30) == kPaper)) {
      left = std::min(left, x);
      right = std::max(right, x);
    }
  // right is the last pixel inside, so right + 1 is the edge. An odd width cannot split evenly: 41
  // columns from 40 to 80 give 20 and 21, hence the tolerance of 1.
  EXPECT_LE(std::abs((60 - left) - (right + 1 - 60)), 1);

  Canvas empty(10, 10);
  DrawText(empty.image, 5, 5, u"", 16, 0, ink, 0);
  for (int32_t i = 0; i < empty.image.Size; ++i) ASSERT_EQ(empty.image.Data[i], kPaper);
}

TEST(Images64DrawQt, BitmapIsCentredAndShiftedIntoTheImage) {
  App();
  QImage mono(3, 3, QImage::Format_Mono);
  mono.setColor(0, qRgb(0, 0, 0));
  mono.setColor(1, qRgb(255, 255, 255));
  mono.fill(1);
  // Only the centre pixel has index 0, so black marks where the middle of the bitmap lands.
  mono.setPixel(1, 1, 0);
  const TRGBAPixel64 black{1, 1, 1, 65535}, white{9, 9, 9, 65535}, none{5, 5, 5, 0};

  Canvas c(6, 6);
  // Centred on (3, 3), the 3 x 3 bitmap covers 2 to 4 both ways, which leaves (5, 5) as paper.
  DrawBitmap(c.image, 3, 3, mono, black, white);
  EXPECT_EQ(c.image.Pixel(3, 3), black);
  EXPECT_EQ(c.image.Pixel(2, 2), white);
  EXPECT_EQ(c.image.Pixel(4, 4), white);
  EXPECT_EQ(c.image.Pixel(5, 5), kPaper);

  Canvas shifted(6, 6);
  DrawBitmap(shifted.image, 0, 0, mono, black, none);  // corner (−1, −1) raised to (0, 0)
  // The bitmap moves as a whole and is not clipped, so its black centre lies at (1, 1) and not at
  // the requested (0, 0).
  EXPECT_EQ(shifted.image.Pixel(1, 1), black);
  EXPECT_EQ(shifted.image.Pixel(0, 0), kPaper);  // other colour has A = 0: not written
}

}  // namespace
}  // namespace chromlet
