// The curve editor's toolkit-free part: layout, point/pixel rules, picking, the drag, release,
// nudge and edit-field arithmetic and the button shapes, on real TEnvelopeDots curves.
#include <gtest/gtest.h>

#include "components/EnvGraph.h"

namespace chromlet {
namespace {

// Recalc runs last, once count, points and polarity are in place. Flags start at 0 and SelectedDot
// is left alone, so a test that needs a selection sets it afterwards. The list has to fit the
// model's 131 points.
void SetPoints(TEnvelopeDots& c, std::initializer_list<std::pair<int, int>> points, bool bipolar = true) {
  c.Count = int32_t(points.size());
  int i = 0;
  for (auto [x, y] : points) c.Dots[i++] = {x, y, 0};
  c.Bipolar = bipolar;
  c.Recalc();
}

// A 200-pixel plot at (10, 10), 256 pixels wide.
TEnvGraphPlot Plot(bool bipolar) {
  // 16384 units over 256 columns make 64 units a pixel. A unipolar curve has its 0 at the bottom,
  // row 210; a bipolar one has it at row 110, with 100 rows on either side.
  TEnvGraphPlot p;
  p.PlotLeft = 10;
  p.PlotTop = 10;
  p.PlotWidth = 256;
  p.PlotHeight = 200;
  p.Bipolar = bipolar;
  return p;
}

TEST(EnvGraphLayout, ButtonColumnAndMargin) {
  TEnvGraphPlot p;
  EnvGraphLayout(p, 1000, 700, 8, 6);
  EXPECT_EQ(p.PlotLeft, 64);
  EXPECT_EQ(p.PlotTop, 8);
  EXPECT_EQ(p.PlotWidth, 1000 - 16 - 56);
  EXPECT_EQ(p.PlotHeight, 684);
  EnvGraphLayout(p, 10, 10, 8, 0);
  EXPECT_EQ(p.PlotLeft, 8);
  EXPECT_EQ(p.PlotWidth, 1);
  EXPECT_EQ(p.PlotHeight, 1);
}

TEST(EnvGraphMapping, PointsAndPixels) {
  const TEnvGraphPlot bi = Plot(true), uni = Plot(false);
  EXPECT_EQ(EnvGraphColumn(bi, 8192), 10 + 128);
  EXPECT_EQ(EnvGraphRow(bi, 0), 10 + 100);
  // 32767 × 100 / 32768 is just under 100 and is cut to 99, so the highest value is drawn one row
  // below the top. The top row itself reads back as 32768, one above the 32767 that a drag keeps.
  EXPECT_EQ(EnvGraphRow(bi, 32767), 10 + 100 - 99);
  EXPECT_EQ(EnvGraphRow(uni, 0), 210);
  EXPECT_EQ(EnvGraphRow(uni, 16384), 110);
  EXPECT_EQ(EnvGraphXAt(bi, 10 + 128), 8192);
  EXPECT_EQ(EnvGraphYAt(uni, 110), 16384);
  EXPECT_EQ(EnvGraphYAt(bi, 10), 32768);
}

TEST(EnvGraphDotAt, NearestWithinElevenLaterOnATie) {
  TEnvelopeDots c;
  // Two points 10 pixels apart in x at the same row: a press halfway is 5 from each.
  SetPoints(c, {{0, 0}, {4096, 0}, {4096 + 640, 0}, {16384, 0}});
  const TEnvGraphPlot p = Plot(true);
  const int row = EnvGraphRow(p, 0);
  const int between = (EnvGraphColumn(p, 4096) + EnvGraphColumn(p, 4736)) / 2;
  ASSERT_EQ(EnvGraphColumn(p, 4736) - EnvGraphColumn(p, 4096), 10);
  EXPECT_EQ(EnvGraphDotAt(c, p, between, row), 2);
  EXPECT_EQ(EnvGraphDotAt(c, p, EnvGraphColumn(p, 4096), row + 11), 1);
  // 6 across and 6 down count as 12, over the limit of 11, though the straight line is only about
  // 8.5: the reach is the sum of both distances.
  EXPECT_EQ(EnvGraphDotAt(c, p, EnvGraphColumn(p, 4096) - 6, row + 6), -1);
}

TEST(EnvGraphDrag, HeldBetweenNeighboursDeletedFarOutEndsKept) {
  const TEnvGraphPlot p = Plot(false);
  TEnvelopeDots c;
  SetPoints(c, {{0, 0}, {4096, 8000}, {8192, 16000}, {16384, 32767}}, false);
  c.SelectedDot = 1;
  // Past the next point: one unit before it; below the plot on a unipolar curve: 0.
  EXPECT_EQ(EnvGraphDragTo(c, p, EnvGraphColumn(p, 12000), 260), TEnvDragResult::Moved);
  EXPECT_EQ(c.Dots[1].X, 8191);
  EXPECT_EQ(c.Dots[1].Y, 0);
  // More than 8192 units left of x = 0: an inner point is deleted.
  const int farLeft = p.PlotLeft - (8200 * p.PlotWidth) / 16384 - 1;
  // 8200 units come to 128 whole columns, which is exactly 8192 units; the extra 1 in farLeft
  // makes it 129 columns, or 8256 units, and so passes the limit.
  EXPECT_EQ(EnvGraphDragTo(c, p, farLeft, 100), TEnvDragResult::Deleted);
  EXPECT_EQ(c.Count, 3);
  EXPECT_EQ(c.SelectedDot, -1);
  // The deletion cleared the selection, so a drag that goes on finds no point to move.
  EXPECT_EQ(EnvGraphDragTo(c, p, 0, 0), TEnvDragResult::Ignored);
  // An end point is held inside 0..16384 however far it goes.
  c.SelectedDot = 2;
  EXPECT_EQ(EnvGraphDragTo(c, p, 100000, -100000), TEnvDragResult::Moved);
  EXPECT_EQ(c.Dots[2].X, 16384);
  EXPECT_EQ(c.Dots[2].Y, 32767);
  // A bipolar curve keeps negative values.
  TEnvelopeDots b;
  SetPoints(b, {{0, 0}, {8192, 0}, {16384, 0}});
  b.SelectedDot = 1;
  EnvGraphDragTo(b, Plot(true), EnvGraphColumn(Plot(true), 8192), 200);
  EXPECT_LT(b.Dots[1].Y, 0);
}

TEST(EnvGraphRelease, SnapsToZeroWithinTheBand) {
  // 200 pixels: |y| < 131072 div 200 = 655 lands on 0.
  const TEnvGraphPlot p = Plot(false);
  struct TCase {
    int y, after;
  };
  // Four rows of a unipolar plot are 4 × 32768 / 200 = 655 units, so a point three rows off, at
  // 491, still snaps. The limit is exclusive: 654 goes to 0 and 655 stays.
  for (const TCase& t : {TCase{654, 0}, TCase{-654, 0}, TCase{655, 655}, TCase{3 * 32768 / 200, 0}}) {
    TEnvelopeDots c;
    SetPoints(c, {{0, 0}, {8192, t.y}, {16384, 0}}, false);
    c.SelectedDot = 1;
    EnvGraphSnapOnRelease(c, p);
    EXPECT_EQ(c.Dots[1].Y, t.after) << t.y;
  }
}

TEST(EnvGraphNudge, KeepsTenFromNeighboursAndTheSignOfABipolarCurve) {
  TEnvelopeDots c;
  SetPoints(c, {{0, 0}, {30, 100}, {16384, 0}}, false);
  c.SelectedDot = 1;
  ASSERT_TRUE(EnvGraphNudge(c, -50, 0));
  EXPECT_EQ(c.Dots[1].X, 10);
  ASSERT_TRUE(EnvGraphNudge(c, 0, -500));
  EXPECT_EQ(c.Dots[1].Y, 0);
  // A bipolar point below zero moves down and stays below zero.
  TEnvelopeDots b;
  SetPoints(b, {{0, 0}, {8192, -20000}, {16384, 0}});
  b.SelectedDot = 1;
  ASSERT_TRUE(EnvGraphNudge(b, 0, -50));
  EXPECT_EQ(b.Dots[1].Y, -20050);
  // -20050 - 50000 is held at -32767, the mirror of the upper limit, not at the 0 where a unipolar
  // curve stops.
  ASSERT_TRUE(EnvGraphNudge(b, 0, -50000));
  EXPECT_EQ(b.Dots[1].Y, -32767);
  b.SelectedDot = -1;
  EXPECT_FALSE(EnvGraphNudge(b, 0, 50));
}

TEST(EnvGraphEdits, TheZeroTo255Scale) {
  // 128 × 16384 / 255 = 8224.25 gives 8224. The way back is 127.996, which has to be rounded:
  // cutting it would show 127 for an entered 128.
  EXPECT_EQ(EnvGraphEditToX(128), 8224);
  EXPECT_EQ(EnvGraphXToEdit(8224), 128);
  EXPECT_EQ(EnvGraphEditToX(999), 16384);
  EXPECT_EQ(EnvGraphEditToY(-5), 0);
  TEnvelopeDots c;
  SetPoints(c, {{0, 0}, {8192, 16384}, {16384, 32767}}, false);
  c.SelectedDot = 1;
  EXPECT_EQ(EnvGraphValuesText(c), "128 / 128");
  c.SelectedDot = 2;
  EXPECT_EQ(EnvGraphValuesText(c), "255 / 255");
  c.SelectedDot = 7;
  EXPECT_EQ(EnvGraphValuesText(c), "");
}

TEST(EnvGraphButtons, DoubleReverseFadesAndEnds) {
  // The model holds 131 points: 65 double to 130, 66 would pass the limit.
  TEnvelopeDots c;
  c.Count = 65;
  for (int i = 0; i < 65; ++i) c.Dots[i] = {i * 16384 / 64, (i * 500) % 32767, i & 1};
  ASSERT_TRUE(EnvGraphDouble(c));
  EXPECT_EQ(c.Count, 130);
  // Each copy is squeezed into half the width, so the first one's end at 16384 lands on 8192,
  // where the second one starts. Two points then share an X, and the Recalc below must keep both.
  EXPECT_EQ(c.Dots[64].X, 8192);
  EXPECT_EQ(c.Dots[65].X, 8192);
  EXPECT_EQ(c.Dots[129].X, 16384);
  c.Recalc();
  EXPECT_EQ(c.Count, 130);
  // 66 points would become 132, so the call is refused and Count stays as it was.
  c.Count = 66;
  EXPECT_FALSE(EnvGraphDouble(c));
  EXPECT_EQ(c.Count, 66);

  TEnvelopeDots r;
  SetPoints(r, {{0, 100}, {3000, 9000}, {11000, 2000}, {16384, 30000}});
  r.Dots[1].Flags = 1;
  TEnvelopeDots before;
  before.CopyFrom(r);
  EnvGraphReverse(r);
  EXPECT_EQ(r.Dots[0].X, 0);
  EXPECT_EQ(r.Dots[0].Y, 30000);
  // Point 1 of four becomes point 2 and takes its flag along. Its x turns into 16384 - x, which
  // keeps X ascending and lets a second reversal restore the curve.
  EXPECT_EQ(r.Dots[2].Flags, 1);
  EXPECT_EQ(r.Dots[2].X, 16384 - 3000);
  EnvGraphReverse(r);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(r.Dots[i].X, before.Dots[i].X);
    EXPECT_EQ(r.Dots[i].Y, before.Dots[i].Y);
    EXPECT_EQ(r.Dots[i].Flags, before.Dots[i].Flags);
  }
  EnvGraphFadeIn(r);
  EXPECT_EQ(r.Dots[0].Y, 0);
  EXPECT_EQ(r.Dots[3].Y, 30000);
  EnvGraphInvert(r);
  EXPECT_EQ(r.Dots[3].Y, -30000);

  TEnvelopeDots k;
  SetPoints(k, {{500, 700}, {16000, 900}});
  k.Kind = 3;
  EnvGraphResetFirstDot(k);
  EXPECT_EQ(k.Dots[0].X, 0);
  EXPECT_EQ(k.Dots[0].Y, 32767);
  k.Kind = 2;
  EnvGraphResetLastDot(k);
  EXPECT_EQ(k.Dots[1].X, 16384);
  EXPECT_EQ(k.Dots[1].Y, 16387);
  // The reset Y depends on Kind; with 9 the last dot keeps the 16387 it got under Kind 2.
  k.Kind = 9;
  EnvGraphResetLastDot(k);
  EXPECT_EQ(k.Dots[1].Y, 16387);
}

TEST(EnvGraphNeedsReset, TooManyTooFewOrALastPointAtZero) {
  TEnvelopeDots c;
  SetPoints(c, {{0, 0}, {16384, 0}});
  EXPECT_FALSE(EnvGraphNeedsReset(c));
  c.Count = 132;
  EXPECT_TRUE(EnvGraphNeedsReset(c));
  c.Count = 1;
  EXPECT_TRUE(EnvGraphNeedsReset(c));
  c.Count = -4;
  EXPECT_TRUE(EnvGraphNeedsReset(c));
  c.Count = 2;
  // Count is 2 here, so this is the last point: a count within range is not enough when the curve
  // ends at x = 0.
  c.Dots[1].X = 0;
  EXPECT_TRUE(EnvGraphNeedsReset(c));
  EnvGraphReset(c);
  EXPECT_FALSE(EnvGraphNeedsReset(c));
}

}  // namespace
}  // namespace chromlet
