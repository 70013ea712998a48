// Colour planes, plots, densities, the 2D curves planes and the hue wheels.
#include <gtest/gtest.h>

#include <cmath>

#include "colour/RGBLabXYZ.h"
#include "components/Histograms.h"
#include "lut/Lib3DLUT.h"
#include "tests/components/ScopesTestSupport.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::Bgra;
using testing::TImage32Owner;
using testing::TImage64Owner;

// Selects a colour model for one scope. The current model is shared by the whole program, so the
// old one is put back for the tests that follow.
struct TModel {
  explicit TModel(uint8_t m) : saved_(CurrentColorModel().Model) { SelectColorModel(m); }
  ~TModel() { SelectColorModel(saved_); }
  uint8_t saved_;
};

// Owns a TImage96 so that its memory is released however the test ends. Init comes first, as Alloc
// works on a prepared image, and the clearing makes the pixels a test sets the only counts in it.
struct TImage96Owner {
  TImage96 image;
  TImage96Owner(int w, int h) {
    image.Init();
    image.Alloc(w, h);
    image.Clear();
  }
  ~TImage96Owner() { image.Dispose(); }
};

TEST(Planes, ModelPlaneBorderCentreAndIttenLightness) {
  TModel model(gcmHSPItten);
  TImage32Owner a(64, 64), b(64, 64);
  DrawModelPlane32(a.image, true, 10);
  DrawModelPlane32(b.image, true, 90);
  // The lightness argument does not count for HSP Itten.
  for (int32_t i = 0; i < a.image.Size; ++i) ASSERT_EQ(PixelToPacked(a.image.Data[i]), PixelToPacked(b.image.Data[i]));
  // Column 1 lies in the border and (30, 30) in the blank centre; both show the background grey
  // with alpha 0.
  EXPECT_EQ(PixelToPacked(a.image.Pixel(1, 30)), Bgra(96, 96, 96, 0));
  EXPECT_EQ(PixelToPacked(a.image.Pixel(30, 30)), Bgra(96, 96, 96, 0));
  // Row 0 shows lightness 70: the plane's colour at (X, Y) there.
  float r, g, bl;
  CurrentColorModel().ModelToRGB(70, 3.0f / 64 * 200 - 100, 100, r, g, bl);
  const TBGRAPixel32 p = a.image.Pixel(3, 2);
  // The expected colour for column 3, row 2: lightness 70 − 2 / 64 × 50 = 68.4375, X = 3 / 64 ×
  // 200 − 100 = −90.625 and Y = 93.75, since Y falls as the rows go down.
  CurrentColorModel().ModelToRGB(70 - 2.0f / 64 * 50, 3.0f / 64 * 200 - 100, (1 - 2.0f / 64) * 200 - 100, r, g, bl);
  // The model may give values outside 0 to 1 this near the corner, hence the clamp before the
  // conversion. The lowest bit is cleared, as the plane's colours are even.
  EXPECT_EQ(p.R, uint8_t(std::clamp<long>(std::lrint(r * 255), 0, 255) & 0xFE));
  EXPECT_EQ(p.R & 1, 0);
}

TEST(Planes, NormalizeDensityLeavesLowAndHighPeaksAlone) {
  for (uint16_t peak : {200, 65300}) {
    TImage96Owner img(4, 4);
    img.image.Data[0].Count = peak;
    img.image.Data[1].Count = 100;
    Image96NormalizeDensity(img.image, 0, 0);
    EXPECT_EQ(img.image.Data[1].Count, 100);
  }
  TImage64Owner img(2, 1);
  img.image.Data[0].A = 512;
  img.image.Data[1].A = 256;
  Image64NormalizeDensity(img.image, 0, 0);
  // The peak is brought to 512 × 255 / 2 = 65,280, just inside 16 bits, and the other pixel keeps
  // its ratio of one half. A peak of 65,300, as above, is already higher than that.
  EXPECT_EQ(img.image.Data[0].A, 512 * 255 / 2);
  EXPECT_EQ(img.image.Data[1].A, 256 * 255 / 2);
}

TEST(Planes, PlotSaturatesAt255AndStaysInside) {
  TImage128 colors;
  colors.Init();
  colors.Alloc(300, 1);
  for (int i = 0; i < 300; ++i) colors.Data[i] = {5, 5, 50, 1};  // Y, X, L, weight
  TImage32Owner img(20, 20);
  PlotChromaFromColors(colors, img.image, {1, 1, 10, 10});
  // Offset 10 and scale 1 put the point (5, 5) in column 10 + 5 and row 10 − 5. The 300 hits have
  // to stop at 255, as the count sits in 8-bit alpha.
  EXPECT_EQ(img.image.Pixel(15, 5).A, 255);
  // Far outside and NaN: limited to the plot area, or skipped.
  colors.Data[0] = {1e9f, -1e9f, 50, 1};
  colors.Data[1] = {NAN, 0, 50, 1};
  TImage32Owner clear(20, 20);
  PlotChromaFromColors(colors, clear.image, {1, 1, 10, 10});
  // X of −1e9 is limited to column 0 and Y of 1e9 to row 0. A count of exactly 1 shows that the
  // NaN point did not land there as well.
  EXPECT_EQ(clear.image.Pixel(0, 0).A, 1);
  // This image has no owner, so it is released by hand.
  colors.Dispose();
}

TEST(Planes, HueWheelIgnoresDensityNearTheCentre) {
  TImage64Owner density(64, 64);
  // Large counts at and beside the centre, where the angle means little. They would outweigh the
  // 10 set further down if they were not left out.
  density.image.Pixel(32, 32).A = 1000;
  density.image.Pixel(33, 33).A = 1000;
  TSample32 weights(32), radii(32);
  CalcHueWheel(density.image, weights, radii);
  for (int k = 0; k < 32; ++k) EXPECT_EQ(weights[k], 0);
  density.image.Pixel(60, 32).A = 10;  // straight right: hue bin 0
  CalcHueWheel(density.image, weights, radii);
  EXPECT_GT(weights[0], 0);
  // Bin 8 of 32 is a quarter turn away from bin 0 and must stay empty.
  EXPECT_EQ(weights[8], 0);
}

TEST(Planes, ABLDistributionSizeMismatchReportsAndDrawsNothing) {
  testing::MessageCapture capture;
  TImage32Owner a(100, 80, Bgra(1, 1, 1)), b(100, 90, Bgra(1, 1, 1));
  DrawABLDistribution(a.image, b.image, false, 1, 0);
  EXPECT_TRUE(capture.Contains("Error in DrawABLDistribution: ImgAL and ImgBL Height differ"));
  // The widths agree and only the heights differ, so the check must come before the first pixel is
  // written.
  EXPECT_EQ(PixelToPacked(a.image.Data[500]), Bgra(1, 1, 1));
  TImage32Owner c(100, 90);
  DrawABLDistribution(c.image, b.image, false, 0, 0);  // scale 0: colours limited, no fault
  EXPECT_EQ(PixelToPacked(b.image.Pixel(0, 0)), Bgra(96, 96, 96, 0));
}

TEST(Planes, TwoDCurvesPlanesCountAndProcessTheImage) {
  TImage32Owner img(8, 8, Bgra(200, 50, 10));
  T3DLut lut;
  lut.SetSize(2);
  lut.SetDefault();
  // Red becomes 1 − red at each of the 8 points of the cube, so 200 comes out as 55.
  for (int i = 0; i < lut.NumPoints; ++i) lut.PlaneR[i] = 1 - lut.PlaneR[i];  // red inverted
  TImage32Owner p1(64, 64), p2(64, 64), p3(64, 64);
  Draw2DCurvesPlanes(img.image, p1.image, p2.image, nullptr, &lut, 0x202020, p3.image);
  EXPECT_EQ(img.image.Data[0].R, 55);  // the image went through lut 2
  for (TImage32Owner* p : {&p1, &p2, &p3})
    for (int32_t i = 0; i < p->image.Size; ++i) ASSERT_EQ(p->image.Data[i].A, 255);
  // A plane 2 too small for its square: filled, nothing else.
  TImage32Owner small(2, 2);
  Draw2DCurvesPlanes(img.image, p1.image, small.image, nullptr, nullptr, 0x112233, p3.image);
  // A TColor has red in its low byte, so 0x112233 fills the plane with red 0x33 and blue 0x11.
  EXPECT_EQ(PixelToPacked(small.image.Data[0]), Bgra(0x33, 0x22, 0x11, 0));
}

TEST(Planes, HuesScaleKeepsItsSamplesAndReportsEmptyInput) {
  TSample32 weights(16), radii(16), lightness(16);
  for (int k = 0; k < 16; ++k) {
    weights[k] = float(k % 3);
    radii[k] = 30;
    lightness[k] = 60;
  }
  TImage32Owner scale(8, 50), row(8, 1);
  DrawHuesScale(scale.image, weights, radii, lightness);
  DrawHuesScale(row.image, weights, radii, lightness);
  // The third call argument's samples may be reused by the caller: 4 % 3 = 1 is still there after
  // two draws, one of them into an image of a single row.
  EXPECT_EQ(weights[4], 1.0f);
  // Capturing starts after the two good draws, so the list below holds only the messages from the
  // empty image and the empty samples, in that order.
  testing::MessageCapture capture;
  TImage32Owner none;
  DrawHuesScale(none.image, weights, radii, lightness);
  TSample32 empty;
  DrawHuesScale(scale.image, empty, radii, lightness);
  EXPECT_EQ(capture.Texts(), (std::vector<std::string>{"Error in DrawHuesScale - ScaleImg is nil",
                                                       "Error in DrawHuesScale - HueValues is nil"}));
}

TEST(Planes, CountsScaledTo255AndSummedByAngle) {
  TImage64Owner plot(128, 128);
  plot.image.Pixel(100, 64).A = 40;  // right of the centre
  plot.image.Pixel(64, 20).A = 20;   // above it
  // Scaling has to come before the summing, as the histogram below adds up the scaled counts.
  ScaleCountsTo255(plot.image);
  EXPECT_EQ(plot.image.Pixel(100, 64).A, 255);
  EXPECT_EQ(plot.image.Pixel(64, 20).A, 128);  // 20 × 255 / 40 = 127.5, rounded up
  TSample32 hist;
  HueHistogramFromPlot(plot.image, hist, 32);
  ASSERT_EQ(hist.Length, 32);
  EXPECT_EQ(hist[0], 255);
  // Bin 0 points right and the bins go round anticlockwise, so straight up is a quarter turn, bin
  // 32 / 4 = 8.
  EXPECT_EQ(hist[8], 128);
}

}  // namespace
}  // namespace chromlet
