// The colour wheel's toolkit-free part: its plot with a caption band and its three sub-values.
#include <gtest/gtest.h>

#include <limits>

#include "components/ColorWheelController.h"

namespace chromlet {
namespace {

// Builds a wheel plot from -100 to 100 on both axes, with the zoom equal to the full range of 200.
// Size, bounds and zoom are filled in first because CalcWheelPlot works out the plot area and
// origin from them.
TGridPlot Wheel(int w, int h, bool caption) {
  TGridPlot p;
  p.Width = w;
  p.Height = h;
  p.MinX = p.MinY = -100;
  p.MaxX = p.MaxY = 100;
  p.ZoomX = p.ZoomY = 200;
  CalcWheelPlot(p, caption);
  return p;
}

TEST(WheelPlot, CaptionBandLeavesTheCentreAbove) {
  const TGridPlot p = Wheel(81, 65, true);
  EXPECT_EQ(p.PlotWidth, 81);
  // The caption takes 15 of the 65 rows, and the centre moves up to row 24 of the remaining 50.
  EXPECT_EQ(p.PlotHeight, 50);
  EXPECT_EQ(p.OriginX, 40);
  EXPECT_EQ(p.OriginY, 40);
  EXPECT_EQ(GridCalibrate(p, 0, 0, true), (TGridPoint{40, 24}));
  const TGridPlot bare = Wheel(81, 65, false);
  EXPECT_EQ(bare.PlotHeight, 65);
  TGridPlot flat = Wheel(81, 65, true);
  flat.MaxX = flat.MinX;
  CalcWheelPlot(flat, true);
  // An empty X range must reset the origin, which still holds 40 from the first calculation.
  EXPECT_EQ(flat.OriginX, 0);
}

TEST(WheelSubValues, FractionsOfTheRangesLimitedToZeroToOne) {
  const TGridPlot b = Wheel(81, 65, false);
  TCWDotPoint p;
  EXPECT_TRUE(SetWheelSubValue(p, b, 2, 1.0f));
  EXPECT_EQ(p.Brightness, 128);
  EXPECT_FLOAT_EQ(WheelSubValue(p, b, 2), 1.0f);
  // The result tells whether the point changed, so setting the same value again returns false.
  EXPECT_FALSE(SetWheelSubValue(p, b, 2, 1.0f));
  struct TCase {
    int index;
    float v;
    TCWDotPoint after;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Values are limited to 0..1 and then spread over the range: 0.75 gives -100 + 0.75 x 200 = 50,
  // and 7 counts as 1. Not-a-number counts as 0, the lower end, which is -128 for brightness.
  const TCase cases[] = {
      {0, 0.75f, {50, 0, 0}}, {1, 0.25f, {0, -50, 0}}, {0, 7.0f, {100, 0, 0}},
      {1, -3.0f, {0, -100, 0}}, {2, nan, {0, 0, -128}}, {0, nan, {-100, 0, 0}},
  };
  for (const TCase& c : cases) {
    TCWDotPoint q;
    SetWheelSubValue(q, b, c.index, c.v);
    EXPECT_EQ(q.X, c.after.X) << c.index << " " << c.v;
    EXPECT_EQ(q.Y, c.after.Y) << c.index << " " << c.v;
    EXPECT_EQ(q.Brightness, c.after.Brightness) << c.index << " " << c.v;
  }
  TGridPlot empty = b;
  empty.MaxY = empty.MinY;
  EXPECT_EQ(WheelSubValue(p, empty, 2), 0.0f);
}

TEST(WheelMovePoint, StaysInsideTheBounds) {
  const TGridPlot b = Wheel(81, 65, false);
  TCWDotPoint p{95, -95, 120};
  MoveWheelPoint(p, b, 10, -10, 10);
  // Each part stops at its own limit: 105 becomes 100, -105 becomes -100 and 130 becomes 128.
  EXPECT_EQ(p.X, 100);
  EXPECT_EQ(p.Y, -100);
  EXPECT_EQ(p.Brightness, 128);
  TGridPlot down = b;
  std::swap(down.MinY, down.MaxY);
  MoveWheelPoint(p, down, 0, 10, 0);
  // With the Y bounds swapped, a step of +10 from -100 leaves the point at -100, not at -90.
  EXPECT_EQ(p.Y, -100);
}

}  // namespace
}  // namespace chromlet
