/*
 * Checks the copies from 8-bit images, 16-bit images and Qt bitmaps into a QImage, in 24-bit and
 * 32-bit kinds, with and without a colour transform. A destination usually starts as a 1 x 1
 * bitmap that only states the wanted kind, and the copy gives it the picture's size. Expected
 * colours come from the source pixel itself or from one pixel sent through Little CMS. The images
 * hold their own buffers and are released with Dispose at the end of a test.
 */
#include "colour/gui/ImagesCMS_Qt.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "colour/LCMS2Utils.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

// Allocates the image and fills it with ramps, so nearly any shift or swap of axes shows: blue
// grows downward, green grows to the right and red falls to the right. At 16 x 8, pixel (3, 2)
// gets B = 510 / 7 = 72, G = 51 and R = 204. Both sides must be at least 2, since the ramps divide
// by w - 1 and h - 1. The caller disposes of the image.
void Fill(TImage32& img, int w, int h) {
  img.Init();
  img.Alloc(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img.Pixel(x, y) = {static_cast<uint8_t>(y * 255 / (h - 1)), static_cast<uint8_t>(x * 255 / (w - 1)),
                         static_cast<uint8_t>(255 - x * 255 / (w - 1)), 128};
}

TEST(ImagesCMSQt, Image32WithoutTransformKeepsTheColours) {
  TImage32 img;
  Fill(img, 16, 8);
  img.Pixel(0, 0) = {10, 20, 30, 40};  // B, G, R, A
  QImage d32;
  Image32CMSCopyTo(img, d32, nullptr);
  // A destination without a format of its own becomes RGB32.
  ASSERT_EQ(d32.format(), QImage::Format_RGB32);
  EXPECT_EQ(d32.pixel(0, 0), qRgb(30, 20, 10));
  QImage d24(1, 1, QImage::Format_BGR888);
  Image32CMSCopyTo(img, d24, nullptr);
  ASSERT_EQ(d24.size(), QSize(16, 8));
  EXPECT_EQ(d24.pixel(0, 0), qRgb(30, 20, 10));
  EXPECT_EQ(d24.constScanLine(0)[0], 10);  // B first in memory
  img.Dispose();
}

// The display transforms (Adobe RGB image on an sRGB display) in both bitmap kinds agree with
// one pixel sent through Little CMS directly.
TEST(ImagesCMSQt, DisplayTransformsInBothKinds) {
  TCMSTransforms t;
  t.SourceProfile = CreateAdobeRGBProfile();
  cmsHPROFILE display = cmsCreate_sRGBProfile();
  CreateCMSTransforms(t, display, nullptr, 0, INTENT_RELATIVE_COLORIMETRIC);
  cmsHTRANSFORM ref = cmsCreateTransform(t.SourceProfile, TYPE_RGB_8, display, TYPE_RGB_8,
                                         INTENT_RELATIVE_COLORIMETRIC, 0);
  TImage32 img;
  Fill(img, 16, 8);
  img.Pixel(3, 2) = {40, 200, 90, 255};
  // The same colour as the pixel above, which is written B, G, R, A; here it is R, G, B, as
  // TYPE_RGB_8 expects.
  const uint8_t in[3] = {90, 200, 40};
  uint8_t want[3];
  cmsDoTransform(ref, in, want, 1);
  for (QImage::Format f : {QImage::Format_BGR888, QImage::Format_ARGB32}) {
    QImage dst(1, 1, f);
    Image32CMSCopyToDisplay(img, dst, &t, false);
    EXPECT_EQ(dst.pixel(3, 2), qRgb(want[0], want[1], want[2])) << int(f);
    EXPECT_EQ(qAlpha(dst.pixel(3, 2)), 255);
  }
  TImage64 img64;
  img64.Init();
  img64.Alloc(16, 8);
  for (int i = 0; i < img64.Size; ++i) img64.Data[i] = {0, 0, 0, 65535};
  // Multiplying by 257 maps 0..255 exactly onto 0..65535 (255 x 257 = 65535), so this is the same
  // colour in 16 bits.
  img64.Pixel(3, 2) = {90 * 257, 200 * 257, 40 * 257, 65535};
  QImage d64(1, 1, QImage::Format_BGR888);
  Image64CMSCopyToDisplay(img64, d64, &t);
  // One step of tolerance, because 16-bit input can round differently from the 8-bit reference.
  EXPECT_NEAR(qRed(d64.pixel(3, 2)), want[0], 1);
  EXPECT_NEAR(qGreen(d64.pixel(3, 2)), want[1], 1);
  QImage plain;
  Image64CMSCopyToDisplay(img64, plain, nullptr);
  EXPECT_EQ(plain.pixel(3, 2), qRgba(90, 200, 40, 255));

  QImage bitmap(4, 2, QImage::Format_BGR888);
  bitmap.fill(QColor(90, 200, 40));
  QImage out(1, 1, QImage::Format_RGB32);
  BitmapCMSCopyToDisplay(bitmap, out, &t);
  EXPECT_EQ(out.format(), QImage::Format_BGR888);  // takes the source's kind
  EXPECT_EQ(out.pixel(1, 1), qRgb(want[0], want[1], want[2]));
  QImage none;
  BitmapCMSCopyTo(bitmap, none, nullptr);  // an empty destination stays empty
  EXPECT_TRUE(none.isNull());

  // The transforms go first and the profiles afterwards. The source profile is closed separately
  // below, though it is a field of t.
  FreeCMSTransforms(t);
  cmsDeleteTransform(ref);
  cmsCloseProfile(t.SourceProfile);
  cmsCloseProfile(display);
  img.Dispose();
  img64.Dispose();
}

TEST(ImagesCMSQt, ThirtyTwoBitKindsAndUnsupportedFormats) {
  TImage64 img;
  img.Init();
  img.Alloc(2, 1);
  img.Data[0] = {0x1234, 0x5678, 0x9ABC, 0x8000};
  img.Data[1] = {0, 0, 0, 0xFFFF};
  QImage argb(1, 1, QImage::Format_ARGB32);
  Image64CMSCopyTo(img, argb, nullptr);
  EXPECT_EQ(argb.pixel(0, 0), qRgba(0x12, 0x56, 0x9A, 0x80));  // the image's alpha, high bytes
  img.Dispose();

  // A 32-bit bitmap through a 3-byte transform: expanded with alpha 255.
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHTRANSFORM identity = cmsCreateTransform(srgb, TYPE_BGR_8, srgb, TYPE_BGR_8, INTENT_PERCEPTUAL, 0);
  QImage src(3, 2, QImage::Format_ARGB32);
  // The alpha of 7 is there to be lost: both copies below must yield 255, with and without a
  // transform.
  src.fill(qRgba(200, 100, 50, 7));
  QImage dst(1, 1, QImage::Format_RGB32);
  BitmapCMSCopyTo(src, dst, identity);
  EXPECT_EQ(dst.pixel(2, 1), qRgba(200, 100, 50, 255));
  BitmapCMSCopyTo(src, dst, nullptr);
  EXPECT_EQ(dst.pixel(2, 1), qRgba(200, 100, 50, 255));
  cmsDeleteTransform(identity);
  cmsCloseProfile(srgb);

  // The capture must exist before the call, because the rejected format is reported as a message
  // and not through a return value.
  testing::MessageCapture capture;
  QImage grey(2, 2, QImage::Format_Grayscale8);
  BitmapCMSCopyTo(grey, dst, nullptr);
  EXPECT_EQ(testing::MessageCapture::Texts(),
            std::vector<std::string>{"BitmapCMSCopyTo error: unsupported pixel format"});
}

TEST(ImagesCMSQt, FitCentresThePicture) {
  TImage32 img;
  Fill(img, 200, 100);
  QImage dst;
  Image32CMSCopyToFit(img, dst, 100, 100, nullptr, false);
  EXPECT_EQ(dst.size(), QSize(100, 75));  // 100 x 50 with a top margin of 25
  // Row 10 lies in the black margin, while row 50 shows source row (50 - 25) x 2 = 50.
  EXPECT_EQ(dst.pixel(50, 10), qRgb(0, 0, 0));
  EXPECT_NE(dst.pixel(50, 50), qRgb(0, 0, 0));
  // Nearest neighbour: target (j, i) takes source (j * 200 div 100, i * 100 div 50).
  const TBGRAPixel32 s = img.Pixel(2 * 37, 2 * 13);
  // Target (37, 38) comes from source (74, 26), and the margin of 25 is added to the target row
  // only.
  EXPECT_EQ(dst.pixel(37, 25 + 13), qRgb(s.R, s.G, s.B));
  img.Dispose();
}

// A picture to look at: red, green and blue bars above a grey ramp, through both kinds.
TEST(ImagesCMSQt, WritesAPictureOfTheByteOrder) {
  TImage32 img;
  img.Init();
  img.Alloc(256, 96);
  for (int y = 0; y < 96; ++y)
    for (int x = 0; x < 256; ++x) {
      TBGRAPixel32 p{0, 0, 0, 255};
      // Whole-number division cuts the width into three bars: x 0 to 85 is red, 86 to 170 green
      // and 171 to 255 blue.
      const int bar = x * 3 / 256;
      if (y < 64) {
        // The upper 32 rows have full strength and the next 32 half strength, above the ramp that
        // starts at row 64.
        const uint8_t v = static_cast<uint8_t>(y < 32 ? 255 : 128);
        (bar == 0 ? p.R : bar == 1 ? p.G : p.B) = v;
      } else {
        p.R = p.G = p.B = static_cast<uint8_t>(x);
      }
      img.Pixel(x, y) = p;
    }
  QImage a, b(1, 1, QImage::Format_BGR888);
  Image32CMSCopyTo(img, a, nullptr);
  Image32CMSCopyTo(img, b, nullptr);
  EXPECT_EQ(a.pixel(10, 10), qRgb(255, 0, 0));
  EXPECT_EQ(b.pixel(250, 10), qRgb(0, 0, 255));
  // The picture is written only when this variable names a folder; otherwise the two pixel checks
  // above are the whole test.
  const char* dir = std::getenv("CHROMLET_PICTURE_DIR");
  if (dir) {
    QImage both(256, 192, QImage::Format_RGB32);
    for (int y = 0; y < 96; ++y)
      for (int x = 0; x < 256; ++x) {
        both.setPixel(x, y, a.pixel(x, y));
        // The 24-bit copy goes below the 32-bit one, so a wrong byte order shows as halves that
        // differ.
        both.setPixel(x, y + 96, b.pixel(x, y));
      }
    both.save(QString::fromStdString(std::string(dir) + "/byteorder.png"));
  }
  img.Dispose();
}

}  // namespace
}  // namespace chromlet

