/*
 * Checks the float image, its pixel arithmetic and the 16-bit image with a count per pixel. Small
 * images are filled with known values, changed by one operation and compared, exactly where the
 * result is exact and with a tolerance where rounding enters. Brace lists for float pixels run B,
 * G, R, A, whereas MakePixel128 takes R, G, B, A. Reported errors are collected by MessageCapture,
 * which must exist before the failing call. Owner objects hold most images, and the others are
 * disposed by hand.
 */
#include "core/Images128.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "core/ImagesVBPP.h"
#include "tests/core/ImagesTestTools.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::MessageCapture;
using Texts = std::vector<std::string>;

using Image128Owner = testing::TImageOwner<TImage128>;

TEST(Image128, CopyChecksBothSides) {
  MessageCapture capture;
  Image128Owner big(4, 4), small(2, 2);
  small.img.Fill({0.1f, 0.2f, 0.3f, 1});
  big.img.Fill({0, 0, 0, 0});
  big.img.Copy(small.img);  // 16 pixels from a source of 4: refused
  TImage128 none;
  none.Copy(small.img);
  EXPECT_EQ(capture.Texts(), (Texts{"TImage128.Copy - Size mismatch",
                                    "TImage128.Copy - Destination image is not allocated"}));
  EXPECT_EQ(big.img.Data[0].B, 0);
  small.img.Copy(big.img);  // a larger source is fine
  EXPECT_EQ(small.img.Data[3].R, 0);
}

TEST(Image128, SixteenBitConversions) {
  TImage64 src;
  src.Init();
  ASSERT_TRUE(src.Alloc(64, 1));
  src.Fill({65535, 0, 65535, 65535});
  Image128Owner o(1, 1);
  o.img.CopyFromImage64(src, false);
  EXPECT_EQ(o.img.Data[0].R, 1.0f);
  EXPECT_EQ(o.img.Data[0].G, 0.0f);
  o.img.CopyFromImage64(src, true);
  for (int32_t i = 0; i < o.img.Size; ++i) {
    // With true a varying amount is added before scaling. The limits allow 65535 plus 0 to 511,
    // divided by 66047, so a full channel stays below 1. Alpha is exempt and stays exactly 1.
    EXPECT_GE(o.img.Data[i].R, 65535.0f / 66047);
    EXPECT_LE(o.img.Data[i].R, 66046.0f / 66047);
    EXPECT_LT(o.img.Data[i].B, 1.0f);
    EXPECT_EQ(o.img.Data[i].A, 1.0f);
  }
  // In B, G, R, A order: blue 0.5, green -1, red 1.2. Values outside 0..1 are limited instead of
  // wrapping, and alpha 0.25 gives 16383.75, rounded to 16384.
  o.img.Data[0] = {0.5f, -1, 1.2f, 0.25f};
  o.img.CopyToImage64(src);
  EXPECT_EQ(src.Data[0].R, 65535);
  EXPECT_EQ(src.Data[0].G, 0);
  EXPECT_EQ(src.Data[0].B, 32768);  // 32767.5 to even
  EXPECT_EQ(src.Data[0].A, 16384);

  TImageVBPP vbpp;
  vbpp.Realloc(3, 2, false);
  // FillColor reads red from the lowest byte, so this is opaque red. BGRAToPixel128 further down
  // takes the same number as blue.
  vbpp.Image32.FillColor(0xFF0000FF);
  o.img.CopyFromImageVBPP(vbpp, true);
  EXPECT_EQ(o.img.Width, 3);
  EXPECT_EQ(o.img.Data[5].R, 1.0f);
  src.Dispose();
}

TEST(Image128, RowsColumnsAndResize) {
  Image128Owner o(3, 3);
  // Blue holds the index, which makes the survivors readable. Without row 1 there remain 0 1 2 6 7
  // 8, and without column 0 then 1 2 7 8.
  for (int32_t i = 0; i < 9; ++i) o.img.Data[i] = {float(i), 0, 0, 1};
  o.img.DeleteRow(1);
  o.img.DeleteColumn(0);
  ASSERT_EQ(o.img.Width, 2);
  ASSERT_EQ(o.img.Height, 2);
  EXPECT_EQ((std::vector<float>{o.img.Data[0].B, o.img.Data[1].B, o.img.Data[2].B, o.img.Data[3].B}),
            (std::vector<float>{1, 2, 7, 8}));
  o.img.Resize(3, 1);  // linear order kept
  EXPECT_EQ(o.img.Data[2].B, 7);
}

TEST(Image128, ListSearches) {
  Image128Owner o(4, 1);
  o.img.Data[0] = {0, 0, 1, 0.5f};    // red, weight too low for nearest
  o.img.Data[1] = {0, 1, 0, 0.6f};    // green
  o.img.Data[2] = {1, 0.5f, 1, 0.6f}; // two channels clipped
  o.img.Data[3] = {0.5f, 0.5f, 1, 1};
  // Alpha acts as a weight here. Pixel 0 is the exact red but its 0.5 does not pass, so pixel 3
  // wins with a squared distance of 0.5 against 1.25 and 2. FindColorWithin ignores the weight and
  // returns 0.
  EXPECT_EQ(o.img.FindNearestColor(1, 0, 0), 3);
  EXPECT_EQ(o.img.FindColorWithin(1, 0, 0, 0.01f), 0);
  EXPECT_EQ(o.img.CountClipped(), 1);
  EXPECT_FALSE(o.img.IsBlack());
  float mean = -1;
  // Pixels 2 and 3 both have maximum 1 and minimum 0.5, so 0.5 / 1.05 = 0.476 lies below the
  // limit. Pixels 0 and 1 reach 1 / 1.05 = 0.952 and are left out.
  EXPECT_EQ(o.img.AverageSaturationBelow(0.5f, mean), 2);
  EXPECT_NEAR(mean, 0.5f / 1.05f, 1e-6);
  for (auto& p : std::vector<TBGRAPixel128*>{&o.img.Data[0], &o.img.Data[1], &o.img.Data[2], &o.img.Data[3]})
    p->A = 0.5f;
  EXPECT_EQ(o.img.FindNearestColor(1, 0, 0), -1);
}

TEST(Pixel128, Operations) {
  const TBGRAPixel128 grey = MakePixel128(0.5f, 0.5f, 0.5f, 1);
  const TBGRAPixel128 red = MakePixel128(1, 0, 0, 1);
  EXPECT_EQ(Pixel128Saturation(grey), 0);
  // Both forms divide the channel range by the maximum plus a constant, 0.35 here and 0.05 in the
  // soft one, which also keeps black from dividing by zero.
  EXPECT_FLOAT_EQ(Pixel128Saturation(red), 1 / 1.35f);
  EXPECT_FLOAT_EQ(Pixel128SaturationSoft(red), 1 / 1.05f);

  TBGRAPixel128 out;
  SetLuminanceDiamond(grey, out, 0.75f);
  EXPECT_FLOAT_EQ(out.R, 0.75f);
  EXPECT_FLOAT_EQ(out.B, 0.75f);
  SetLuminanceDiamond(MakePixel128(0, 0, 0, 1), out, 0.3f);
  EXPECT_EQ(out.G, 0);
  SetLuminanceDiamond(MakePixel128(0, 0, 0, 1), out, 0.8f);
  EXPECT_NEAR(out.G, 0.8f, 1e-6);

  TBGRAPixel128 p = red;
  // A third of a turn carries red onto green. The sine and cosine are inexact, hence the
  // tolerance.
  Pixel128RotateHue(p, float(2 * std::numbers::pi / 3));
  EXPECT_NEAR(p.R, 0, 1e-6);
  EXPECT_NEAR(p.G, 1, 1e-6);
  EXPECT_NEAR(p.B, 0, 1e-6);

  const TBGRAPixel128 x = MakePixel128(1, 0, 0, 7), y = MakePixel128(0, 1, 0, 0);
  const TBGRAPixel128 z = Pixel128Cross(x, y);
  // Red axis times green axis gives the blue axis. Alpha takes no part and comes from the first
  // operand.
  EXPECT_EQ((std::vector<float>{z.R, z.G, z.B, z.A}), (std::vector<float>{0, 0, 1, 7}));
  const TBGRAPixel256 zd = Pixel256Cross(Pixel128ToPixel256(x), Pixel128ToPixel256(y));
  EXPECT_EQ(zd.B, 1.0);

  // The first form puts red in the lowest byte, the next one in the third. 0.5 becomes 0x80 and
  // 0.2 becomes 51 = 0x33.
  EXPECT_EQ(Pixel128ToColor(MakePixel128(1.5f, 0.5f, -1, 0)), 0x000080FFu);
  EXPECT_EQ(Pixel128ToBGRA(MakePixel128(1, 0, 0.2f, 1)), 0xFFFF0033u);
  EXPECT_EQ(Pixel128ToBGRAUnclamped(MakePixel128(0, 0, 0, NAN)), 0u);
  EXPECT_EQ(BGRAToPixel128(0xFF0000FF).B, 1.0f);
  EXPECT_EQ(Pixel128ToStr(MakePixel128(0.5f, 1, 0.125f, 0)), "(0.500, 1.000, 0.125)");
  EXPECT_EQ(Pixel128ToStrRGB(MakePixel128(0.5f, 1, 0, 0)), "R: 0.5000  G: 1.0000  B: 0.0000");

  float wa, wb, wc;
  BarycentricCoordinates({0.25f, 0.25f}, {0, 0}, {1, 0}, {0, 1}, wa, wb, wc);
  EXPECT_FLOAT_EQ(wa, 0.5f);
  EXPECT_FLOAT_EQ(wb, 0.25f);
  // The three corners lie on one line, so the area is zero. All weight goes to the first corner
  // instead of dividing by it.
  BarycentricCoordinates({0.25f, 0.25f}, {0, 0}, {1, 1}, {2, 2}, wa, wb, wc);
  EXPECT_EQ((std::vector<float>{wa, wb, wc}), (std::vector<float>{1, 0, 0}));
}

TEST(Image96, CountsSaturateAndShade) {
  MessageCapture capture;
  TImage96 img;
  img.Init();
  img.Alloc(0, 5);
  EXPECT_EQ(capture.Texts(), (Texts{"TImage96.Alloc error: size=0"}));
  img.Alloc(4, 4);
  img.Clear();
  img.Pixel(1, 1).Count = 30000;
  TImage96 add;
  add.Init();
  add.Alloc(2, 2);
  add.Clear();
  add.Pixel(0, 0).Count = 40000;
  // 30000 + 40000 would wrap in 16 bits, so the sum stops at 65535.
  img.AddCounts(1, 1, add);
  EXPECT_EQ(img.Pixel(1, 1).Count, 65535);
  img.AddCounts(3, 3, add);  // partly outside: the rest is left out
  img.Pixel(1, 1).R = 40000;
  // Must run before CountSqrt, which replaces the counts that the shading depends on.
  img.ShadeByCount(3);
  EXPECT_EQ(img.Pixel(1, 1).R, 39999);  // × 65535 ÷ 65536
  img.CountSqrt();
  // The root of 40000 is 200, giving 51180. Even the largest count, 65535, gives about 65510 and
  // still fits 16 bits.
  EXPECT_EQ(img.Pixel(3, 3).Count, uint16_t(std::nearbyint(std::sqrt(40000.0) * 255.9)));
  img.CountToGrey();
  EXPECT_EQ(img.Pixel(3, 3).G, img.Pixel(3, 3).Count);
  add.Dispose();
  img.Dispose();
}

}  // namespace
}  // namespace chromlet
