/*
 * Checks the 64-bit image blur against ImageMagick and against inputs whose result is known
 * beforehand. A synthetic picture is copied out as RGB samples, convolved by the external convert
 * tool with a kernel built from the same sigma, and compared with what GaussianBlur leaves in the
 * image. The other tests use flat, empty and small images to pin down edge clamping, rounding and
 * the warning for even kernels.
 */
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Images64_Draw.h"
#include "core/Sample32.h"
#include "tests/core/ImagesTestTools.h"
#include "tests/core/Pixel64Compare.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

struct Photo {
  TImage64 image;
  // Both sides must be at least 2, because the ramps divide by w - 1 and h - 1. For 37 × 23 the
  // patch covers x 13..17 and y 6..10.
  Photo(int32_t w, int32_t h) {
    image.Init();
    image.Alloc(w, h);
    // Smooth ramps with a sharp-edged bright patch: both the flat and the edge cases.
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const bool patch = x > w / 3 && x < w / 2 && y > h / 4 && y < h / 2;
        image.Pixel(x, y) = {uint16_t(patch ? 60000 : x * 65535 / (w - 1)),
                             uint16_t(y * 65535 / (h - 1)), uint16_t(patch ? 0 : 20000),
                             uint16_t(patch ? 1000 : 65535)};
      }
  }
  ~Photo() { image.Dispose(); }
};

// Joins the taps with commas for the convert command line. std::to_string writes six decimals, so
// the tool works with slightly rounded weights.
std::string KernelText(const TSample32& k) {
  std::string s;
  for (int32_t i = 0; i < k.Length; ++i) s += (i ? "," : "") + std::to_string(k[i]);
  return s;
}

TEST(Images64Blur, MatchesImageMagickConvolution) {
  if (testing::ConvertTool().empty()) GTEST_SKIP() << "convert missing";
  Photo photo(37, 23);
  testing::TPpm in;
  in.Width = 37;
  in.Height = 23;
  in.MaxVal = 65535;
  for (int32_t i = 0; i < photo.image.Size; ++i) {
    const TRGBAPixel64 p = photo.image.Data[i];
    // The samples are copied out before GaussianBlur runs, since it overwrites the image. Alpha is
    // left out, so it gets its own checks at the end.
    in.Samples.insert(in.Samples.end(), {p.R, p.G, p.B});
  }
  const float sigma = 1.5f;
  TSample32 kernel;
  Init1DGaussianBlurKernel(kernel, sigma);
  ASSERT_EQ(kernel.Length % 2, 1);
  const std::string taps = KernelText(kernel), n = std::to_string(kernel.Length);
  // Columns first, then rows; ImageMagick repeats the edge pixels as its default.
  testing::TPpm expected;
  ASSERT_TRUE(testing::RunConvert(in,
                                  "-morphology Convolve '1x" + n + ":" + taps +
                                      "' -morphology Convolve '" + n + "x1:" + taps + "'",
                                  expected, "blur"));
  GaussianBlur(photo.image, sigma);
  int worst = 0;
  for (int32_t i = 0; i < photo.image.Size; ++i) {
    const TRGBAPixel64 p = photo.image.Data[i];
    const uint16_t* q = &expected.Samples[std::size_t(i) * 3];
    // Three samples per pixel, hence the factor 3. The 16-bit values are promoted to int before
    // subtracting, so a negative difference does not wrap.
    worst = std::max({worst, std::abs(p.R - q[0]), std::abs(p.G - q[1]), std::abs(p.B - q[2])});
  }
  EXPECT_LE(worst, 2);
  EXPECT_EQ(photo.image.Pixel(0, 0).A, 65535);  // alpha is blurred too: far from the patch
  // (15, 8) is the centre of the patch, where alpha starts at 1000.
  EXPECT_LT(photo.image.Pixel(15, 8).A, 65535);
}

TEST(Images64Blur, KernelLongerThanTheImage) {
  // 75 taps over 3 × 2 pixels: every index is clamped, a flat image stays flat.
  for (const TRGBAPixel64 flat : {TRGBAPixel64{65535, 0, 1234, 65535}, TRGBAPixel64{1, 2, 3, 4}}) {
    TImage64 image;
    image.Init();
    image.Alloc(3, 2);
    for (int32_t i = 0; i < image.Size; ++i) image.Data[i] = flat;
    GaussianBlur(image, 20.0f);
    for (int32_t i = 0; i < image.Size; ++i) {
      EXPECT_NEAR(image.Data[i].R, flat.R, 1);
      EXPECT_NEAR(image.Data[i].B, flat.B, 1);
      EXPECT_NEAR(image.Data[i].A, flat.A, 1);
    }
    image.Dispose();
  }
  TImage64 empty;
  empty.Init();
  GaussianBlur(empty, 2.0f);
  EXPECT_EQ(empty.Data, nullptr);
}

TEST(Images64Blur, EvenKernelWarnsInTheVerticalPassOnly) {
  testing::MessageCapture capture;
  TImage64 image;
  image.Init();
  image.Alloc(4, 4);
  for (int32_t i = 0; i < image.Size; ++i) image.Data[i] = {uint16_t(i * 1000), 0, 0, 65535};
  TSample32 pair(2);
  pair[0] = 0.5f;
  pair[1] = 0.5f;
  ConvoluteVerticalNormalized(image, pair);
  ConvoluteHorizontalNormalized(image, pair);
  // The list must hold exactly one text, so the horizontal pass with the same two taps has to stay
  // silent.
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{
                                 "Warning! TImage64.ConvoluteVerticalNormalized is optimized for "
                                 "odd kernel length only!"});
  image.Dispose();
}

}  // namespace
}  // namespace chromlet
