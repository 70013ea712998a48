// The channel-mixer wheel: dots to weights and back, matrices to the three grid dots and back,
// and the background picture.
#include <gtest/gtest.h>

#include <cmath>

#include "colour/ChannelMixerCircular.h"
#include "core/DebugShowMessage.h"
#include "core/Images.h"
#include "grading/models/DisplacementGridDots.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::MessageCapture;

void ExpectWeights(float x, float y, bool noWarp, double e0, double e1, double e2) {
  SCOPED_TRACE(::testing::Message() << "(" << x << ", " << y << ") noWarp=" << noWarp);
  double w0, w1, w2;
  CircularDotToMixerRow(w0, w1, w2, x, y, 0, noWarp, true, false);
  EXPECT_NEAR(w0, e0, 1e-5);
  EXPECT_NEAR(w1, e1, 1e-5);
  EXPECT_NEAR(w2, e2, 1e-5);
}

TEST(ChannelMixerWheel, DotsToWeights) {
  ExpectWeights(0, 0, false, 1.0 / 3, 1.0 / 3, 1.0 / 3);
  ExpectWeights(0, 1, false, 1, 0, 0);
  ExpectWeights(0, 1, true, 1, 0, 0);
  ExpectWeights(-0.8660254f, -0.5f, true, 0, 1, 0);
  ExpectWeights(0.8660254f, -0.5f, false, 0, 0, 1);  // a corner at radius 1 stays on it
  // (0, -1) warps onto the middle of the green-blue side.
  ExpectWeights(0, -1, false, 0, 0.5, 0.5);
  // Without the warp it lies beyond that side.
  ExpectWeights(0, -1, true, -1.0 / 3, 2.0 / 3, 2.0 / 3);
  float f0, f1, f2;
  CircularDotToRGB(f0, f1, f2, 0, 0, 1, false, true, false);
  EXPECT_NEAR(f0, 1.1f / 3, 1e-6);
}

TEST(ChannelMixerWheel, WeightsBackToDots) {
  for (bool noWarp : {false, true}) {
    SCOPED_TRACE(noWarp);
    // Radius 2 goes out to 4 before the warp; the inverse gives radius 2 again.
    const float x0 = 2 * std::sin(1.0f), y0 = 2 * std::cos(1.0f);
    double w0, w1, w2;
    CircularDotToMixerRow(w0, w1, w2, x0, y0, 0, noWarp, true, false);
    float x, y, b;
    RGBToCircularDot(x, y, b, float(w0), float(w1), float(w2), noWarp);
    EXPECT_NEAR(x, x0, 1e-4);
    EXPECT_NEAR(y, y0, 1e-4);
    EXPECT_NEAR(b, 0, 1e-5);
  }
  float x, y, b;
  RGBToCircularDot(x, y, b, 0.605f, 0.605f, 0, true);  // sum 1.21 = 1.1^2
  EXPECT_NEAR(b, 2, 1e-5);
  RGBToCircularDot(x, y, b, 0, 0, 0, true);  // the sum is raised to 1e-5 first
  EXPECT_NEAR(b, std::log(1e-5) / std::log(1.1), 1e-3);
}

T2DEnvelopeDots WheelGrid(int32_t dots) {
  T2DEnvelopeDots g;
  g.Name = "Mixer ";
  g.SetBounds(-2000, -1732, 2000, 2000);
  g.SetNumberOfDotsRow(1);
  g.SetNumberOfDotsCol(dots);
  return g;
}

TEST(ChannelMixerWheel, IdentityPutsTheDotsOnTheCorners) {
  T2DEnvelopeDots g = WheelGrid(3);
  int fired = 0;
  g.OnChange = [&](T2DEnvelopeDots* sender) {
    EXPECT_EQ(sender, nullptr);
    ++fired;
  };
  TColorMatrix identity;
  ChannelMixerToGridBox(identity, &g, true, false);
  EXPECT_EQ(fired, 1);
  const int32_t expected[3][2] = {{0, 1000}, {-866, -500}, {866, -500}};
  for (int k = 0; k < 3; ++k) {
    const TDotPoint d = g.DotAt(k);
    EXPECT_EQ(int32_t(d.X), expected[k][0]);
    EXPECT_EQ(int32_t(d.Y), expected[k][1]);
    EXPECT_EQ(int32_t(d.Value), 0);
  }
  TColorMatrix back;
  MatrixZero(back);
  GridBoxToChannelMixer(&g, back, true, true, false);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(back.M[i], identity.M[i], 2e-3) << i;
}

TEST(ChannelMixerWheel, MatrixRoundTripsInBothLayouts) {
  TColorMatrix m;
  const double rows[9] = {0.7, 0.2, 0.1, 0.15, 0.75, 0.1, 0.05, 0.25, 0.7};
  for (int i = 0; i < 9; ++i) m.M[i] = rows[i] * 1.21;  // every row sums to 1.1^2
  m.Offsets[0] = 0.25f;
  for (bool noWarp : {false, true}) {
    SCOPED_TRACE(noWarp);
    T2DEnvelopeDots g = WheelGrid(3);
    ChannelMixerToGridBox(m, &g, noWarp, false);
    EXPECT_EQ(int32_t(g.DotAt(0).Value), 50);  // 25 x brightness 2
    TColorMatrix back;
    GridBoxToChannelMixer(&g, back, true, noWarp, false);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(back.M[i], m.M[i], 3e-3) << i;
    EXPECT_EQ(back.Offsets[0], 0.0f);  // offsets are never written
  }
  // Camera-calibration layout: the unit-row-sum form of M comes back.
  TColorMatrix unit;
  for (int i = 0; i < 9; ++i) unit.M[i] = rows[i];
  T2DEnvelopeDots g = WheelGrid(3);
  ChannelMixerToGridBox(unit, &g, true, true);
  TColorMatrix back;
  GridBoxToChannelMixer(&g, back, false, true, true);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(back.M[i], unit.M[i], 3e-3) << i;
}

TEST(ChannelMixerWheel, ReportsMissingAndSmallGrids) {
  MessageCapture capture;
  TColorMatrix m;
  m.M[1] = 0.5;
  const TColorMatrix before = m;
  GridBoxToChannelMixer(nullptr, m, true, true, false);
  T2DEnvelopeDots two = WheelGrid(2);
  GridBoxToChannelMixer(&two, m, true, true, false);
  ASSERT_EQ(MessageCapture::Texts().size(), 2u);
  EXPECT_EQ(MessageCapture::Texts()[0], "GridBoxToChannelMixer error: gridbox=nil");
  EXPECT_EQ(MessageCapture::Texts()[1], "Mixer GridBoxToChannelMixer error: colcount=2");
  for (int i = 0; i < 9; ++i) EXPECT_EQ(m.M[i], before.M[i]);
  ChannelMixerToGridBox(m, &two, true, false);  // too few dots: nothing written
  EXPECT_EQ(two.DotAt(1).X, 0);
}

TEST(ChannelMixerWheel, BackgroundPicture) {
  TImage32 image;
  image.Init();
  DrawChannelMixerWheelImage(image, 200, 200, false);
  ASSERT_EQ(image.Width, 200);
  const TBGRAPixel32 centre = image.Row(100)[100];  // equal weights: 200 / 3
  EXPECT_EQ(int(centre.R), 67);
  EXPECT_EQ(int(centre.G), 67);
  EXPECT_EQ(int(centre.B), 67);
  // (0, 0.5): weights 2/3, 1/6, 1/6.
  const TBGRAPixel32 red = image.Row(75)[100];
  EXPECT_EQ(int(red.R), 133);
  EXPECT_EQ(int(red.G), 33);
  EXPECT_EQ(int(red.A), 255);
  // A corner of the picture, far outside the triangle: grey.
  const TBGRAPixel32 corner = image.Row(199)[0];
  EXPECT_EQ(int(corner.R), 64);
  EXPECT_EQ(int(corner.B), 64);
  image.Dispose();
}

}  // namespace
}  // namespace chromlet
