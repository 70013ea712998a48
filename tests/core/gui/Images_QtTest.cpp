/*
 * Copies pixels between QImage bitmaps and the program's 32-, 64- and 96-bit image types, and
 * checks channel order, scaling, resizing and the messages for unsupported formats. A text test
 * draws two lines with QPainter and measures where the dark pixels fall. The application object
 * that fonts need is created by a global test environment before the first test and destroyed
 * after the last.
 */
#include "core/gui/Images_Qt.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <memory>
#include <string>
#include <vector>

#include "tests/core/ImagesTestTools.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::MessageCapture;
using Texts = std::vector<std::string>;

// Fonts for the canvas text need an application object.
class QtApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Qt allows only one application object, so an existing one is used and left to its owner.
    if (!QGuiApplication::instance()) app_ = std::make_unique<QGuiApplication>(argc_, argv_);
  }
  void TearDown() override { app_.reset(); }

 private:
  // The application refers to these members for its whole life. app_ is declared after them and is
  // therefore destroyed first.
  int argc_ = 1;
  char name_[8] = "test";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QGuiApplication> app_;
};
// Runs during static initialisation, before the tests start. GoogleTest takes ownership of the
// environment, so nothing here deletes it.
const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

using Image32Owner = testing::TImageOwner<TImage32>;
using Image64Owner = testing::TImageOwner<TImage64>;

TEST(Image32Bitmap, EightBitIndicesBecomeGreyWithOpaqueAlpha) {
  QImage bitmap(3, 2, QImage::Format_Indexed8);
  bitmap.setColorTable({qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)});
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) bitmap.setPixel(x, y, uint(x));
  Image32Owner o;
  Image32CopyFrom(o.img, bitmap);
  ASSERT_EQ(o.img.Width, 3);
  // The colour table is ignored: index 2 becomes grey 02 02 02, although the table maps it to
  // blue.
  EXPECT_EQ(PixelToPacked(o.img.Pixel(2, 1)), 0xFF020202u);
  EXPECT_EQ(PixelToPacked(o.img.Pixel(0, 0)), 0xFF000000u);
}

TEST(Image32Bitmap, TwentyFourAndThirtyTwoBitAlpha) {
  // Five pixels take 15 bytes, but Qt pads a row to 16. Reading the second row correctly therefore
  // needs the real row stride, not width times 3.
  QImage rgb(5, 2, QImage::Format_BGR888);
  rgb.fill(QColor(10, 20, 30));
  Image32Owner o;
  Image32CopyFrom(o.img, rgb);
  EXPECT_EQ(PixelToPacked(o.img.Pixel(4, 1)), 0xFF0A141Eu);  // last pixel of the row too
  QImage argb(2, 1, QImage::Format_ARGB32);
  argb.setPixel(0, 0, qRgba(1, 2, 3, 4));
  argb.setPixel(1, 0, qRgba(5, 6, 7, 200));
  Image32CopyFrom(o.img, argb);
  // The image held 5 x 2 pixels before, so copying also resizes an image already in use.
  EXPECT_EQ(o.img.Width, 2);
  // Packed order is alpha, red, green, blue; a 32-bit source keeps its own alpha and is not made
  // opaque.
  EXPECT_EQ(PixelToPacked(o.img.Pixel(0, 0)), 0x04010203u);
  EXPECT_EQ(o.img.Pixel(1, 0).A, 200);

  MessageCapture capture;
  QImage mono(4, 4, QImage::Format_Mono);
  Image32CopyFrom(o.img, mono);
  QImage grey(2, 2, QImage::Format_Grayscale8);
  Image32CopyTo(o.img, grey);
  EXPECT_EQ(capture.Texts(), (Texts{"TImage32.CopyFrom - Unsupported bit depth",
                                    "TImage32.CopyTo - wrong PixelFormat"}));
}

TEST(Image32Bitmap, CopyToKeepsByteOrderAndSizesTheBitmap) {
  Image32Owner o;
  ASSERT_TRUE(o.img.Alloc(64, 32));
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 64; ++x)
      o.img.Pixel(x, y) = x < 21 ? TBGRAPixel32{0, 0, 255, 255}                 // red
                                 : x < 42 ? TBGRAPixel32{0, 255, 0, 255}        // green
                                          : TBGRAPixel32{255, 0, 0, 255};       // blue
  QImage bgr(1, 1, QImage::Format_BGR888);
  // The 1 x 1 bitmap is resized to fit the image while its format stays.
  Image32CopyTo(o.img, bgr);
  ASSERT_EQ(bgr.width(), 64);
  EXPECT_EQ(bgr.pixelColor(5, 5), QColor(255, 0, 0));
  EXPECT_EQ(bgr.pixelColor(60, 5), QColor(0, 0, 255));
  QImage argb(64, 32, QImage::Format_ARGB32);
  Image32CopyTo(o.img, argb);
  EXPECT_EQ(argb.pixelColor(30, 5), QColor(0, 255, 0));
  bgr.save(QString::fromStdString(::testing::TempDir() + "/image32_bgr.png"));
}

TEST(Image64Bitmap, ScalesBy256AndNamesWrongFormats) {
  QImage rgb(2, 1, QImage::Format_BGR888);
  rgb.setPixelColor(0, 0, QColor(255, 128, 0));
  rgb.setPixelColor(1, 0, QColor(1, 2, 3));
  Image64Owner o;
  Image64CopyFrom(o.img, rgb);
  ASSERT_EQ(o.img.Size, 2);
  // Eight-bit values are multiplied by 256: 255 gives 65280, not 65535, and 3 gives 768.
  EXPECT_EQ(o.img.Data[0].R, 65280);
  EXPECT_EQ(o.img.Data[0].G, 32768);
  EXPECT_EQ(o.img.Data[1].B, 768);

  o.img.SetAlpha(0x8000);
  QImage out(1, 1, QImage::Format_ARGB32);
  Image64CopyTo(o.img, out);
  EXPECT_EQ(out.width(), 2);
  // The way back divides by 256, so alpha 0x8000 becomes 0x80 and blue 768 becomes 3 again.
  EXPECT_EQ(qAlpha(out.pixel(0, 0)), 0x80);
  EXPECT_EQ(out.pixelColor(1, 0).blue(), 3);

  QImage tall(2, 3, QImage::Format_BGR888);
  tall.fill(Qt::white);
  Image64DrawOnBitmap(o.img, tall, 2);  // the row lands on bitmap row 2
  // The colour arrives in full although the image's alpha is half: drawing replaces the white and
  // does not blend with it.
  EXPECT_EQ(tall.pixelColor(0, 2), QColor(255, 128, 0));
  EXPECT_EQ(tall.pixelColor(0, 1), QColor(255, 255, 255));

  MessageCapture capture;
  QImage indexed(3, 2, QImage::Format_Indexed8);
  Image64CopyFrom(o.img, indexed);
  EXPECT_EQ(o.img.Width, 3);  // allocated, not filled
  Image64CopyTo(o.img, indexed);
  EXPECT_EQ(capture.Texts(), (Texts{"TImage64.CopyFrom - unsupported PixelFormat: 3",
                                    "TImage64.CopyTo error: Wrong pixel format"}));
}

TEST(CanvasText, LinesAreCentredInTheBox) {
  QImage canvasImage(200, 100, QImage::Format_ARGB32);
  canvasImage.fill(Qt::white);
  {
    // The painter's scope ends before the pixels are read, so drawing is finished by then.
    QPainter painter(&canvasImage);
    painter.setPen(Qt::black);
    CanvasTextOutAligned(painter, u"Hello\nWorld\tTab", 0, 0, 200, 100, 2);
  }
  int top = -1, bottom = -1;
  // Scanning from the top, the first dark pixel fixes top and the last one seen leaves bottom at
  // the lowest inked row.
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x)
      if (qGray(canvasImage.pixel(x, y)) < 128) {
        if (top < 0) top = y;
        bottom = y;
      }
  ASSERT_GE(top, 0) << "no text drawn";
  // The middle of the ink need not be the middle of the line boxes, and fonts differ, so 8 pixels
  // either way are accepted.
  EXPECT_NEAR((top + bottom) / 2.0, 50.0, 8.0);
  canvasImage.save(QString::fromStdString(::testing::TempDir() + "/canvas_text.png"));
}

}  // namespace
}  // namespace chromlet

#include "core/gui/Images128_Qt.h"

namespace chromlet {
namespace {

TEST(Image96Bitmap, WordsAndCountInTheBitmapBytes) {
  TImage96 img;
  img.Init();
  img.Alloc(2, 1);
  img.Clear();
  // Each channel has a different high byte, so swapped channels would show. Only that byte reaches
  // the bitmap: 0x8000 becomes 0x80.
  img.Data[1] = {0xFF00, 0x8000, 0x0100, 0x4000, 0};
  QImage argb(1, 1, QImage::Format_ARGB32);
  Image96CopyTo(img, argb);
  ASSERT_EQ(argb.width(), 2);
  EXPECT_EQ(argb.pixel(1, 0), qRgba(0xFF, 0x80, 0x01, 0x40));
  QImage rgb(2, 1, QImage::Format_BGR888);
  // A 24-bit bitmap has no room for alpha, so the 0x40 is dropped and the colours stay the same.
  Image96CopyTo(img, rgb);
  EXPECT_EQ(rgb.pixelColor(1, 0), QColor(0xFF, 0x80, 0x01));
  img.Dispose();
}

}  // namespace
}  // namespace chromlet
