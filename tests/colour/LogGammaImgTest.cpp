/*
 * Checks the conversion of whole images between gamma-encoded and linear values at 8 bits, 16 bits
 * and float, and the scaling of one pixel in linear light. The 8-bit and float calls read a source
 * and write a destination, while the 16-bit calls work in place. The tests pin rounding, limiting
 * to the channel's range, untouched alpha, and the report made when pixel counts differ.
 */
#include "colour/LogGammaImg.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/LogGamma.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

TEST(LogGammaImg, EightBitSRGBDecodesAndEncodesByTheFormula) {
  TImage32 src, dst;
  src.Init();
  dst.Init();
  src.Alloc(3, 1);
  dst.Alloc(3, 1);
  // The order is B, G, R, A: here blue is 128, green 1 and red 55.
  src.Data[0] = {128, 1, 55, 9};
  src.Data[1] = {0, 255, 200, 10};
  src.Data[2] = {7, 7, 7, 11};
  // These alphas differ from the source's 9 to 11, so a copied alpha would show.
  for (int i = 0; i < 3; ++i) dst.Data[i].A = static_cast<uint8_t>(200 + i);
  Image32ProfileGammaToLinear(src, dst, gkSRGB);
  EXPECT_EQ(dst.Data[0].B, 55);  // Round(0.21586 x 255)
  EXPECT_EQ(dst.Data[0].G, 0);   // 0.0774 before rounding
  EXPECT_EQ(dst.Data[1].G, 255);
  EXPECT_EQ(dst.Data[0].A, 200);  // the destination keeps its alpha
  Image32ProfileLinearToGamma(src, dst, gkSRGB);
  EXPECT_EQ(dst.Data[0].R, 128);  // 55 encodes back to Round(127.95)
  Image32ProfileGammaToLinear(src, dst, gkLinear);
  EXPECT_EQ(dst.Data[1].R, 200);
  EXPECT_EQ(dst.Data[2].B, 7);
  src.Dispose();
  dst.Dispose();
}

// A smaller source is never read past: only the pixels both images hold change.
TEST(LogGammaImg, DifferentPixelCountsAreReportedAndStopAtTheSmallerImage) {
  testing::MessageCapture capture;
  TImage32 src, dst;
  src.Init();
  dst.Init();
  src.Alloc(2, 1);
  dst.Alloc(4, 1);
  src.Data[0] = src.Data[1] = {128, 128, 128, 0};
  for (int i = 0; i < 4; ++i) dst.Data[i] = {1, 2, 3, 4};
  Image32ProfileGammaToLinear(src, dst, gkSRGB);
  EXPECT_EQ(dst.Data[1].R, 55);
  EXPECT_EQ(dst.Data[2].R, 3);
  EXPECT_EQ(dst.Data[3].B, 1);
  Image32ProfileLinearToGamma(src, dst, gkSRGB);

  TImage128 a, b;
  a.Init();
  b.Init();
  a.Alloc(1, 1);
  b.Alloc(3, 1);
  a.Data[0] = {0.5f, 0.5f, 0.5f, 0.25f};
  for (int i = 0; i < 3; ++i) b.Data[i] = {9, 9, 9, 9};
  Image128ProfileGammaToLinear(a, b, gkDCIP3);
  EXPECT_NEAR(b.Data[0].R, std::pow(0.5, 2.6), 1e-6);
  EXPECT_EQ(b.Data[0].A, 9);
  EXPECT_EQ(b.Data[1].R, 9);
  Image128ProfileLinearToGamma(b, a, gkSRGB);  // destination smaller
  // One message for each of the four mismatched calls above, in call order.
  const std::vector<std::string> want = {"Error in Image32ProfileGammaToLinear - sizes differs!",
                                         "Error in Image32ProfileLinearToGamma - sizes differs!",
                                         "Error in Image32ProfileGammaToLinear - sizes differs!",
                                         "Error in Image128ProfileLinearToGamma - sizes differs!"};
  EXPECT_EQ(testing::MessageCapture::Texts(), want);

  TImage32 empty;
  empty.Init();
  Image32ProfileGammaToLinear(empty, dst, gkSRGB);  // nothing, no report
  EXPECT_EQ(testing::MessageCapture::Texts().size(), 4u);
  src.Dispose();
  dst.Dispose();
  a.Dispose();
  b.Dispose();
}

TEST(LogGammaImg, SixteenBitInPlaceAndOutOfRangeResults) {
  TImage64 img;
  img.Init();
  img.Alloc(2, 1);
  // Unlike the 8-bit pixels, these start with red: R is 32768 and B is 65535. Red decodes to about
  // 0.214 x 65535, or 14027.
  img.Data[0] = {32768, 0, 65535, 77};
  img.Data[1] = {65535, 65535, 65535, 78};
  Image64ProfileGammaToLinear(img, gkSRGB);
  EXPECT_NEAR(img.Data[0].R, std::pow((32768 / 65535.0 + 0.055) / 1.055, 2.4) * 65535, 1);
  EXPECT_EQ(img.Data[0].B, 65535);
  EXPECT_EQ(img.Data[0].A, 77);
  // ACEScc decodes its top far above 1 and encodes black below 0: the channel's ends.
  Image64ProfileGammaToLinear(img, gkACEScc);
  // Full scale decodes to 2^7.8, about 223, and is held at 65535.
  EXPECT_EQ(img.Data[1].R, 65535);
  img.Data[0] = {0, 0, 0, 1};
  Image64ProfileLinearToGamma(img, gkACEScc);
  // Black encodes to about -0.358 and is held at 0 instead of wrapping round.
  EXPECT_EQ(img.Data[0].R, 0);
  img.Dispose();
}

TEST(LogGammaImg, GammaScaleLinearPixel) {
  TBGRAPixel128 src{0.9f, -0.2f, 0.9f, 0.4f}, dst{};
  // The pixel is decoded, scaled and encoded again: 0.9 is about 0.787 linear, doubled 1.57, which
  // is limited to 1. Alpha comes from the source here, unlike in the image conversions.
  GammaScaleLinearPixel(src, gkSRGB, dst, 2);
  EXPECT_EQ(dst.R, 1.0f);
  EXPECT_EQ(dst.A, 0.4f);
  EXPECT_LE(dst.G, 0);  // a negative channel is not raised
  GammaScaleLinearPixel(src, gkSRGB, dst, 0.5f);
  // Halved, 0.787 becomes 0.394 and encodes to about 0.66.
  EXPECT_NEAR(dst.R, LinearToGammaSRGB(0.5f * GammaSRGBToLinear(0.9f)), 1e-6);
}

}  // namespace
}  // namespace chromlet
