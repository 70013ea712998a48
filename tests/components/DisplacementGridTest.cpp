// The grid editor's toolkit-free part: value/pixel mapping both ways, picking, cells, and the
// keyboard, drag and tool edits on a real T2DEnvelopeDots.
// The dot record is packed: checks read its fields as values (unary +), never by reference.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "components/DisplacementGrid.h"
#include "grading/models/LuminanceShiftAmount.h"

namespace chromlet {
namespace {

TGridPlot Plot(int w, int h, int minX = -100, int maxX = 100, int minY = -100, int maxY = 100, bool rotated = false) {
  TGridPlot p;
  p.Width = w;
  p.Height = h;
  p.MinX = minX;
  p.MaxX = maxX;
  p.MinY = minY;
  p.MaxY = maxY;
  p.ZoomX = maxX - minX;
  p.ZoomY = maxY - minY;
  p.Rotated = rotated;
  EXPECT_TRUE(CalcGridPlotArea(p));
  return p;
}

T2DEnvelopeDots Grid(int cols, int rows, int lo = -100, int hi = 100, bool circular = false) {
  T2DEnvelopeDots g;
  g.SetNumberOfDotsCol(cols);
  g.SetNumberOfDotsRow(rows);
  g.SetBounds(lo, lo, hi, hi);
  if (circular)
    g.InitializeCircular(true);
  else
    g.InitializeRectangular(true);
  return g;
}

void Select(T2DEnvelopeDots& g, int c, int r) {
  TDotPoint d = g.Dots[size_t(c)][size_t(r)];
  d.Selected = 1;
  g.Dots[size_t(c)][size_t(r)] = d;
}

TDotPoint At(const T2DEnvelopeDots& g, int c, int r) { return g.Dots[size_t(c)][size_t(r)]; }

TEST(GridCalibrate, MapsBothWaysAsTheEditorDraws) {
  struct TCase {
    bool rotated;
    TGridPoint value, pixel, back;
  };
  // 200 × 200, margin 0, bounds -100..100; the way back lands one unit right (the +1 of the rule).
  const TCase cases[] = {
      {false, {0, 0}, {100, 99}, {1, 0}},
      {false, {-100, -100}, {0, 199}, {-99, -100}},
      {false, {100, 100}, {200, -1}, {101, 100}},
      {true, {0, 0}, {99, 99}, {1, 0}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rotated << " " << c.value.X << "," << c.value.Y);
    const TGridPlot p = Plot(200, 200, -100, 100, -100, 100, c.rotated);
    EXPECT_EQ(GridCalibrate(p, +c.value.X, +c.value.Y, true), c.pixel);
    if (!c.rotated) {
      EXPECT_EQ(GridCalibrate(p, +c.pixel.X, +c.pixel.Y, false), c.back);
    }
  }
  const TGridPlot r = Plot(200, 200, -100, 100, -100, 100, true);
  EXPECT_EQ(r.PlotWidth, 198);
  EXPECT_EQ(r.OriginX, 99);
}

TEST(GridCalibrate, NoSizeOrZoomGivesZero) {
  TGridPlot p = Plot(200, 200);
  p.ZoomX = 0;
  EXPECT_EQ(GridCalibrate(p, 50, 50, true), TGridPoint{});
  EXPECT_EQ(GridCalibrate(p, 150, 20, false), TGridPoint{});
  TGridPlot empty = Plot(0, 0);
  EXPECT_EQ(GridCalibrate(empty, 10, 10, true), TGridPoint{});
  // Values far beyond int32 pixels saturate instead of wrapping.
  const TGridPlot big = Plot(200, 200);
  const TGridPoint far = GridCalibrate(big, std::numeric_limits<int32_t>::max(), 0, true);
  EXPECT_GT(+far.X, 1000000);
}

TEST(GridCalibrate, EqualXBoundsLeaveTheGeometry) {
  TGridPlot p = Plot(200, 200);
  const TGridPlot before = p;
  p.MaxX = p.MinX;
  p.Width = 400;
  EXPECT_FALSE(CalcGridPlotArea(p));
  EXPECT_EQ(p.PlotWidth, before.PlotWidth);
  EXPECT_EQ(p.OriginX, before.OriginX);
}

TEST(GridDotAt, PinnedWinsWithinTenPixelsAndCornersCanBeBarred) {
  // On this plot a unit is a pixel. The press at (0, 0) has an unpinned dot 8 pixels left and
  // a pinned one 9 pixels right of it.
  const TGridPlot p = Plot(200, 200);
  T2DEnvelopeDots g = Grid(3, 1);
  const int32_t xs[3] = {-8, 9, 100};
  for (int c = 0; c < 3; ++c) {
    TDotPoint d = g.Dots[size_t(c)][0];
    d.X = xs[c];
    d.Y = 0;
    d.Pinned = c == 1 ? 1 : 0;
    g.Dots[size_t(c)][0] = d;
  }
  const TGridPoint press = GridCalibrate(p, 0, 0, true);
  int32_t c = 0, r = 0;
  GridDotAt(g, p, press.X, press.Y, false, c, r);
  EXPECT_EQ(c, 1);
  TDotPoint pinned = g.Dots[1][0];
  pinned.Pinned = 0;
  g.Dots[1][0] = pinned;
  GridDotAt(g, p, press.X, press.Y, false, c, r);
  EXPECT_EQ(c, 0);
  // 11 pixels further down every dot is out of reach.
  GridDotAt(g, p, press.X, press.Y + 11, false, c, r);
  EXPECT_EQ(c, -1);
  EXPECT_EQ(r, -1);

  const T2DEnvelopeDots corners = Grid(3, 3);
  const TGridPoint corner = GridCalibrate(p, -100, -100, true);
  GridDotAt(corners, p, corner.X, corner.Y, false, c, r);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(r, 0);
  GridDotAt(corners, p, corner.X, corner.Y, true, c, r);
  EXPECT_EQ(c, -1);
}

TEST(GridCellAt, ClampsAndSurvivesZeroSpansAndNaN) {
  const T2DEnvelopeDots g = Grid(9, 9, -1000, 1000);
  struct TCase {
    double x, y;
    int32_t col, row;
  };
  const TCase cases[] = {
      {0, 0, 4, 4},
      {1000, 1000, 8, 8},
      {-5000, -5000, 0, 0},
      {std::numeric_limits<double>::quiet_NaN(), 1e300, 0, 8},
      {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 8, 0},
  };
  for (const TCase& c : cases) {
    int32_t col = -1, row = -1;
    GridCellAt(g, c.x, c.y, col, row);
    EXPECT_EQ(col, c.col) << c.x;
    EXPECT_EQ(row, c.row) << c.y;
  }
  T2DEnvelopeDots flat = Grid(9, 9, -1000, 1000);
  flat.MaxX = flat.MinX;
  flat.MaxY = flat.MinY;
  int32_t col = -1, row = -1;
  GridCellAt(flat, 300, 300, col, row);
  EXPECT_EQ(col, 0);
  EXPECT_EQ(row, 0);

  // Circular: spokes by angle from +Y toward +X, rings by radius; two spokes divide by
  // cos(pi/2), which is next to nothing: the row is clamped, never wrapped.
  const T2DEnvelopeDots wheel = Grid(8, 5, -1000, 1000, true);
  GridCellAt(wheel, 0, 600, col, row);
  EXPECT_EQ(col, 0);
  EXPECT_EQ(row, 2);
  GridCellAt(wheel, 600, 0, col, row);
  EXPECT_EQ(col, 2);
  const T2DEnvelopeDots two = Grid(2, 5, -1000, 1000, true);
  GridCellAt(two, 300, 400, col, row);
  EXPECT_GE(row, 0);
  EXPECT_LE(row, 4);
  GridCellAt(two, std::numeric_limits<double>::quiet_NaN(), 0, col, row);
  EXPECT_EQ(col, 0);
  EXPECT_EQ(row, 0);
}

TEST(GridMoveSelection, MovesTheSelectionAndClampsTheCurrentDotToo) {
  T2DEnvelopeDots g = Grid(5, 5);
  Select(g, 1, 1);
  Select(g, 2, 1);
  const TDotPoint a = At(g, 1, 1), b = At(g, 2, 1);
  GridMoveSelection(g, 10, 0, 200);
  EXPECT_EQ(+At(g, 1, 1).X, +a.X + 10);
  EXPECT_EQ(+At(g, 2, 1).X, +b.X + 10);
  EXPECT_EQ(+At(g, 1, 1).Value, 128);
  EXPECT_TRUE(+At(g, 1, 1).Pinned);

  // Without a selection the current dot moves, held inside the bounds and -128..128 like
  // every selected dot.
  T2DEnvelopeDots h = Grid(5, 5);
  h.CurrentCol = 4;
  h.CurrentRow = 2;
  GridMoveSelection(h, 500, 0, -1000);
  EXPECT_EQ(+At(h, 4, 2).X, 100);
  EXPECT_EQ(+At(h, 4, 2).Value, -128);
  EXPECT_TRUE(+At(h, 4, 2).Pinned);

  // Rotated: a move right goes along both axes.
  T2DEnvelopeDots r = Grid(5, 5);
  r.Rotated = true;
  Select(r, 2, 2);
  GridMoveSelection(r, 10, 0, 0);
  EXPECT_EQ(+At(r, 2, 2).X, 10);
  EXPECT_EQ(+At(r, 2, 2).Y, -10);
}

TEST(GridMoveSelection, CircularCentreMovesEverySpoke) {
  T2DEnvelopeDots g = Grid(6, 4, -100, 100, true);
  Select(g, 2, 0);
  GridMoveSelection(g, 10, 20, 5);
  for (int c = 0; c < 6; ++c) {
    EXPECT_EQ(+At(g, c, 0).X, 10) << c;
    EXPECT_EQ(+At(g, c, 0).Y, 20) << c;
    EXPECT_EQ(+At(g, c, 0).Value, 5) << c;
  }
}

TEST(GridDragSelection, OthersFollowTheCurrentDotAndAWrongBackupChangesNothing) {
  T2DEnvelopeDots g = Grid(5, 5);
  Select(g, 1, 1);
  Select(g, 3, 3);
  g.CurrentCol = 1;
  g.CurrentRow = 1;
  T2DEnvelopeDots backup;
  backup.CopyFrom(g);
  TDotPoint d = At(g, 1, 1);
  d.X += 15;
  d.Y -= 5;
  d.Value += 30;
  g.Dots[1][1] = d;
  const TDotPoint other = At(backup, 3, 3);
  GridDragSelection(g, backup);
  EXPECT_EQ(+At(g, 3, 3).X, +other.X + 15);
  EXPECT_EQ(+At(g, 3, 3).Y, +other.Y - 5);
  EXPECT_EQ(+At(g, 3, 3).Value, +other.Value + 30);
  EXPECT_TRUE(g.Dirty);

  T2DEnvelopeDots small = Grid(3, 3);
  const TDotPoint kept = At(g, 3, 3);
  GridDragSelection(g, small);
  EXPECT_EQ(+At(g, 3, 3).X, +kept.X);
}

TEST(GridApplyToolAt, MovesTheCellTowardTheTargetAndSetsTheShift) {
  T2DEnvelopeDots g = Grid(5, 5);
  int32_t c = 0, r = 0;
  GridCellAt(g, 10, 10, c, r);
  ASSERT_EQ(c, 2);
  ASSERT_EQ(r, 2);
  const TDotPoint before = At(g, 2, 2);
  GridApplyToolAt(g, 70, 10, 10, 50, 30, 25, true, false, true);
  const int32_t shift = int32_t(std::nearbyint(100.0 * LuminanceShiftAmount(70, 50)));
  for (int i : {2, 3})
    for (int j : {2, 3}) {
      EXPECT_TRUE(+At(g, i, j).Pinned) << i << j;
      EXPECT_EQ(+At(g, i, j).Value, shift) << i << j;
    }
  EXPECT_EQ(+At(g, 2, 2).X, +before.X + 20);
  EXPECT_EQ(+At(g, 2, 2).Y, +before.Y + 15);

  // The last cell column has no right neighbour: nothing is pinned.
  T2DEnvelopeDots edge = Grid(5, 5);
  GridApplyToolAt(edge, 70, 100, 0, 50, 0, 0, true, false, true);
  EXPECT_FALSE(+At(edge, 4, 2).Pinned);
  EXPECT_EQ(+At(edge, 4, 2).Value, 0);
}

}  // namespace
}  // namespace chromlet
