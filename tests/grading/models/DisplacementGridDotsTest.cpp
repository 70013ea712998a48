// The grid model: the dot record, both layouts, the lookups, the recomputation of untouched dots
// and the "DGRD" block with its refusals. Expected values are worked out by hand from the
// lattice spacing, never with the model's own formulas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <sstream>
#include <string>

#include "core/DebugShowMessage.h"
#include "grading/models/DisplacementGridDots.h"
#include "platform/ComponentStream.h"
#include "tests/grading/models/GridTestSupport.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::MessageCapture;

using testing::CircularGrid;
using testing::Move;
using testing::Rectangular;
using testing::X;
using testing::Y;
using testing::Val;

// The 50-byte record is copied as it stands into the saved block, so these offsets are a file
// format: moving a field would make existing blocks read wrongly. 50 is not a multiple of four, so
// the compiler must not pad the struct.
TEST(DotPoint, RecordLayout) {
  EXPECT_EQ(sizeof(TDotPoint), 50u);
  EXPECT_EQ(offsetof(TDotPoint, Color), 12u);
  EXPECT_EQ(offsetof(TDotPoint, Value), 16u);
  EXPECT_EQ(offsetof(TDotPoint, WorkCount), 20u);
  EXPECT_EQ(offsetof(TDotPoint, WorkState), 22u);
  EXPECT_EQ(offsetof(TDotPoint, Pinned), 32u);
  EXPECT_EQ(offsetof(TDotPoint, Selected), 34u);
  EXPECT_EQ(offsetof(TDotPoint, Visible), 35u);
  EXPECT_EQ(offsetof(TDotPoint, U), 36u);
  EXPECT_EQ(offsetof(TDotPoint, V), 40u);
  EXPECT_EQ(offsetof(TDotPoint, Disabled), 44u);
  EXPECT_EQ(offsetof(TDotPoint, Barrier), 45u);
  EXPECT_EQ(offsetof(TDotPoint, MarkColor), 46u);
}

// The 3-4-5 triangle keeps the figures whole: (300, 400) has length 500. Angles are measured from
// +Y toward +X, hence atan2 with the arguments the other way round from usual.
TEST(DotPoint, VectorOperations) {
  TDotPoint d;
  d.X = 300;
  d.Y = 400;
  EXPECT_EQ(d.Length(), 500);
  EXPECT_NEAR(d.Angle(), std::atan2(300.0, 400.0), 1e-6);
  d.Rotate(static_cast<float>(M_PI / 2));  // counter-clockwise: (300, 400) -> (-400, 300)
  EXPECT_EQ(X(d), -400);
  EXPECT_EQ(Y(d), 300);
  // Turning keeps the length, so the 500 from before comes back whole on the +Y axis.
  d.SetAngle(0);  // along +Y
  EXPECT_EQ(X(d), 0);
  EXPECT_EQ(Y(d), 500);
  // SetDistance keeps the direction and replaces the length, while Scale multiplies what is there:
  // 250 x 1.5 = 375.
  d.SetDistance(250);
  EXPECT_EQ(Y(d), 250);
  d.Scale(1.5f);
  EXPECT_EQ(Y(d), 375);
  // A dot at the origin has no direction to be stretched along, so it has to stay put; dividing by
  // its zero length would show here.
  TDotPoint zero;
  zero.SetDistance(100);
  EXPECT_EQ(X(zero), 0);
  EXPECT_EQ(Y(zero), 0);
}

// Dots are indexed column first, then row. Pattern coordinates run from 0 to 1 as index over count
// minus one, so with five columns and three rows dot (1, 1) gets 1/4 and 1/2.
TEST(DisplacementGrid, ResizeKeepsEntriesAndSetsPatternCoordinates) {
  T2DEnvelopeDots g;
  EXPECT_EQ(g.Cols, 0);
  EXPECT_TRUE(g.ResetDotOnClick);
  // The row count is set while there are no columns yet, so the grid has to remember it for the
  // columns added by the next call.
  g.SetNumberOfDotsRow(3);
  g.SetNumberOfDotsCol(5);
  ASSERT_EQ(g.Dots.size(), 5u);
  ASSERT_EQ(g.Dots[0].size(), 3u);
  EXPECT_EQ(g.SavedSelection.size(), 5u);
  // The cast copies the field out of the unpadded record, so the macro does not bind a reference
  // to a misaligned float.
  EXPECT_FLOAT_EQ(float(g.Dots[4][1].U), 1.0f);
  EXPECT_FLOAT_EQ(float(g.Dots[1][1].U), 0.25f);
  EXPECT_FLOAT_EQ(float(g.Dots[1][1].V), 0.5f);
  EXPECT_EQ(int(g.StartDots[2][2].Visible), 1);
  g.Dots[1][1].Value = 42;
  g.PatternMode = true;
  // Column 4 is the last of five and no longer exists once the count drops to four. The resize
  // therefore has to clear it to -1 and also leave pattern mode, while the surviving dot keeps its
  // value of 42.
  g.CurrentCol = 4;
  g.SetNumberOfDotsCol(4);
  EXPECT_EQ(Val(g.Dots[1][1]), 42);
  EXPECT_FALSE(g.PatternMode);
  EXPECT_EQ(g.CurrentCol, -1);
  g.SetNumberOfDotsRow(0);  // raised to 1
  EXPECT_EQ(g.Rows, 1);
}

// One SetBounds that alters all four limits calls the handler four times, so a handler must not
// count on a single call. Repeating the same limits adds none and the count stays at 4.
TEST(DisplacementGrid, BoundSettersFireOnChangeOnly) {
  T2DEnvelopeDots g;
  int fired = 0;
  g.OnBoundsChange = [&](T2DEnvelopeDots* sender) {
    EXPECT_EQ(sender, &g);
    ++fired;
  };
  g.SetBounds(-10, -10, 10, 10);
  EXPECT_EQ(fired, 4);
  g.SetBounds(-10, -10, 10, 10);
  EXPECT_EQ(fired, 4);
}

// Nine dots over 2000 units lie 250 apart, so column 1 is at -1000 + 250 = -750 and the ninth row
// is at 1000.
TEST(DisplacementGrid, RectangularLayoutAndLookup) {
  T2DEnvelopeDots g = Rectangular(9, 9, -1000, 1000);
  EXPECT_EQ(X(g.Dots[1][0]), -750);
  EXPECT_EQ(Y(g.Dots[0][8]), 1000);
  EXPECT_EQ(int(g.Dots[0][0].Pinned) + g.Dots[8][0].Pinned + g.Dots[0][8].Pinned + g.Dots[8][8].Pinned, 4);
  EXPECT_EQ(int(g.Dots[4][4].Pinned), 0);
  // Comparing whole records also covers the working fields, so a fresh layout must leave nothing
  // in the current dots that the start dots lack.
  EXPECT_EQ(std::memcmp(&g.Dots[3][5], &g.StartDots[3][5], sizeof(TDotPoint)), 0);
  float x = 250, y = -500;
  // The lookup writes the displaced position back into its arguments and returns the interpolated
  // value. The point (250, -500) is dot (5, 2) of an untouched lattice, so the position must come
  // back unchanged, with value 0.
  EXPECT_EQ(g.Interpolation(x, y), 0.0f);
  EXPECT_FLOAT_EQ(x, 250);
  EXPECT_FLOAT_EQ(y, -500);
  // Outside the bounds: the nearest edge of the lattice.
  x = 5000, y = -3000;
  g.Interpolation(x, y);
  EXPECT_NEAR(x, 1000, 0.1);
  EXPECT_NEAR(y, -1000, 0.1);
}

TEST(DisplacementGrid, LookupSplitsTheCellAlongItsDiagonal) {
  T2DEnvelopeDots g = Rectangular(2, 2, 0, 100);
  g.Dots[1][0].Value = 100;  // only the lower-right corner carries a value
  float x = 75, y = 25;      // fu > fv: corners (0,0), (1,0), (1,1) with weights 0.25, 0.5, 0.25
  // Only the middle weight meets the 100, which gives 50. Bilinear weighting over four corners
  // would give 0.75 x 0.75 x 100 = 56.25, so this result tells the two methods apart.
  EXPECT_FLOAT_EQ(g.Interpolation(x, y), 50);
  x = 25, y = 75;  // the other triangle does not touch (1,0)
  EXPECT_FLOAT_EQ(g.Interpolation(x, y), 0);
}

// Eight spokes stand 45 degrees apart and five rings 250 units apart, with ring 0 at the centre.
// Coordinates are rounded, not cut off: 353.55 becomes 354.
TEST(DisplacementGrid, CircularLayout) {
  T2DEnvelopeDots g = CircularGrid(8, 5, 1000);
  EXPECT_TRUE(g.Circular);
  EXPECT_EQ(X(g.Dots[0][4]), 0);  // spoke 0 along +Y
  EXPECT_EQ(Y(g.Dots[0][4]), 1000);
  EXPECT_EQ(X(g.Dots[2][4]), 1000);  // spokes follow toward +X
  EXPECT_EQ(Y(g.Dots[2][4]), 0);
  EXPECT_EQ(X(g.Dots[1][2]), 354);  // 0.5 * sin(45 deg) * 1000
  // Ring 0 is stored once per spoke, so the centre exists eight times and all copies must agree.
  // Centre and rim start pinned, the rings between them free.
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(X(g.Dots[size_t(i)][0]), 0);
    EXPECT_EQ(int(g.Dots[size_t(i)][0].Pinned), 1);
    EXPECT_EQ(int(g.Dots[size_t(i)][4].Pinned), 1);
    EXPECT_EQ(int(g.StartDots[size_t(i)][2].Pinned), 0);
  }
  // On the polygon edge between two dots of a ring the lookup is the identity.
  float x = (0 + 707) / 2.0f, y = (1000 + 707) / 2.0f;
  // The midpoint of the rim dots of spokes 0 and 1 is only about 924 from the centre. It still
  // counts as lying on the rim, because rings are joined by straight edges and not by arcs.
  g.Interpolation(x, y);
  EXPECT_NEAR(x, 353.5, 1.0);
  EXPECT_NEAR(y, 853.5, 1.0);
  // Halfway between two rings on a spoke.
  x = 1000 * 0.625f, y = 0;
  // Radius 625 is ring position 2.5, midway between the rings at 500 and 750 on spoke 2.
  g.Interpolation(x, y);
  EXPECT_NEAR(x, 625, 1.0);
  EXPECT_NEAR(y, 0, 1.0);
}

TEST(DisplacementGrid, PositionToCell) {
  T2DEnvelopeDots g = Rectangular(9, 5, -1000, 1000);
  int32_t c = -1, r = -1;
  // Columns are 250 apart and rows 500 apart: 1260 / 250 = 5.04 and 510 / 500 = 1.02 give dot (5,
  // 1). Positions beyond the lattice are held to its last dot, as the next call shows.
  g.PositionToCell(260, -490, c, r);
  EXPECT_EQ(c, 5);
  EXPECT_EQ(r, 1);
  g.PositionToCell(9000, 9000, c, r);
  EXPECT_EQ(c, 8);
  EXPECT_EQ(r, 4);
  // The floor form names the lower corner of a cell, and a cell needs a dot on its far side. The
  // last valid answer is therefore one below the last dot: 7 and 3 instead of 8 and 4.
  g.PositionToCellFloor(1000, 1000, c, r);
  EXPECT_EQ(c, 7);
  EXPECT_EQ(r, 3);
  T2DEnvelopeDots p = CircularGrid(8, 5, 1000);
  // 315 / 45 gives spoke 7 and 990 / 250 = 3.96 gives ring 4, so the radius goes to the nearest
  // ring; cutting it off would give 3.
  p.PositionToCell(-700, 700, c, r);  // 315 degrees from +Y, radius 990
  EXPECT_EQ(c, 7);
  EXPECT_EQ(r, 4);
}

// The selection is read as a weight between 0 and 1. At (150, 150) the point is halfway along the
// diagonal from the selected dot (1, 1) to the unselected (2, 2), which makes 0.5. The coordinates
// are set again before each lookup, since a lookup may overwrite them.
TEST(DisplacementGrid, SelectionLookups) {
  T2DEnvelopeDots g = Rectangular(3, 3, 0, 200);
  g.Dots[1][1].Selected = 1;
  float x = 100, y = 100, w = -1;
  g.InterpolationSelection(x, y, w);
  EXPECT_FLOAT_EQ(w, 1);
  x = 150, y = 150;
  g.InterpolationSelection(x, y, w);
  EXPECT_FLOAT_EQ(w, 0.5f);
  x = 50, y = 100;
  g.DotWeight(x, y, 0, 1, w);
  EXPECT_FLOAT_EQ(w, 0.5f);
  // A grid of one dot has no cell to interpolate in, so the lookup hands back that dot: its
  // position, its value 3 and weight 0, as it is not selected.
  T2DEnvelopeDots one;
  one.SetNumberOfDotsRow(1);
  one.SetNumberOfDotsCol(1);
  one.Dots[0][0].X = 7;
  one.Dots[0][0].Value = 3;
  x = 0, y = 0;
  EXPECT_EQ(one.InterpolationSelection(x, y, w), 3.0f);
  EXPECT_EQ(x, 7.0f);
  EXPECT_EQ(w, 0.0f);
  // A circular centre: every ring-0 corner is the centre dot.
  T2DEnvelopeDots p = CircularGrid(6, 3, 600);
  x = 10, y = 20;
  // The point lies between spokes 0 and 1, yet the question is about spoke 3. Only treating ring 0
  // of all spokes as one dot gives a weight above 0.9 here.
  p.DotWeight(x, y, 3, 0, w);
  EXPECT_GT(w, 0.9f);
}

// One corner moves 80 to the right, and the free dots are placed anew between the fixed ones along
// their row and column. Both estimates coincide at the dots checked, so the expected figures do
// not depend on how the two are combined.
TEST(DisplacementGrid, RecomputationFollowsAMovedCorner) {
  T2DEnvelopeDots g = Rectangular(5, 5, 0, 400);
  Move(g, 4, 4, 480, 400);
  g.InterpolateUntouchedDots();
  // Row 4 between (0, 4) and the corner: x = 0, 120, 240, 360, 480.
  EXPECT_EQ(X(g.Dots[1][4]), 120);
  EXPECT_EQ(X(g.Dots[3][4]), 360);
  // Column 4 between (400, 0) and (480, 400): x rises by 20 a row.
  EXPECT_EQ(X(g.Dots[4][1]), 420);
  EXPECT_EQ(X(g.Dots[4][3]), 460);
  // Inside, the row and the column estimate agree: 440 / 2 and 200 + 20.
  EXPECT_EQ(X(g.Dots[2][2]), 220);
  EXPECT_EQ(Y(g.Dots[2][2]), 200);
  EXPECT_EQ(X(g.Dots[1][1]), 105);  // row: 420 / 4, column: 100 + 20 / 4
  EXPECT_FALSE(g.Dirty);
}

TEST(DisplacementGrid, RecomputationFromAnInnerPinnedDot) {
  T2DEnvelopeDots g = Rectangular(5, 5, 0, 400);
  Move(g, 2, 2, 240, 200);
  // A dirty grid is recomputed by the next lookup, not at once. The lookup at (200, 200) must then
  // already see the moved dot and return 240.
  g.Dirty = true;
  float x = 200, y = 200;
  g.Interpolation(x, y);  // recomputes first
  EXPECT_FALSE(g.Dirty);
  EXPECT_FLOAT_EQ(x, 240);
  // Its neighbours on the row lie between it and the edges, which stay in place.
  EXPECT_GT(X(g.Dots[1][2]), 100);
  // Only limits are checked, because the two estimates differ here: the row alone suggests 120,
  // the column alone 100.
  EXPECT_LT(X(g.Dots[1][2]), 240);
  EXPECT_GT(X(g.Dots[3][2]), 240);
  EXPECT_LT(X(g.Dots[3][2]), 400);
  EXPECT_EQ(X(g.Dots[0][2]), 0);
  EXPECT_EQ(X(g.Dots[4][2]), 400);
}

// Even with their pins taken away, centre and rim act as the fixed ends of the spokes: the
// recomputation pins the centre again and leaves the rim at its start positions. The middle ring
// may be one unit off through rounding.
TEST(DisplacementGrid, CircularCentreAndRimStay) {
  T2DEnvelopeDots g = CircularGrid(8, 5, 1000);
  for (int i = 0; i < 8; ++i) {
    g.Dots[size_t(i)][0].Pinned = 0;
    g.Dots[size_t(i)][4].Pinned = 0;
  }
  g.InterpolateUntouchedDots();
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(int(g.Dots[size_t(i)][0].Pinned), 1);
    EXPECT_EQ(X(g.Dots[size_t(i)][4]), X(g.StartDots[size_t(i)][4]));
    EXPECT_EQ(Y(g.Dots[size_t(i)][4]), Y(g.StartDots[size_t(i)][4]));
    EXPECT_NEAR(X(g.Dots[size_t(i)][2]), X(g.StartDots[size_t(i)][2]), 1);
  }
}

TEST(DisplacementGrid, PatternModeWeighsByPatternCoordinates) {
  T2DEnvelopeDots g = Rectangular(5, 1, 0, 400);
  g.PatternMode = true;
  // The pattern puts dot 1 at a quarter of the way in U, not at its index.
  const float us[5] = {0, 0.1f, 0.5f, 0.75f, 1};
  for (int i = 0; i < 5; ++i) g.Dots[size_t(i)][0].U = us[i];
  Move(g, 4, 0, 1000, 0);
  // Dot 1 has pattern coordinate 0.1 and so lands at 0.1 x 1000 = 100; weighing by index would put
  // it at 250. Unlike a resize, the recomputation leaves pattern mode on.
  g.InterpolateUntouchedDots();
  EXPECT_EQ(X(g.Dots[1][0]), 100);
  EXPECT_EQ(X(g.Dots[2][0]), 500);
  EXPECT_TRUE(g.PatternMode);
}

// The same grid is run without and with the barrier, so the flag alone accounts for the difference
// at the centre dot. The bottom edge does not pass through that dot and must come out the same
// both times.
TEST(DisplacementGrid, PatternModeDoesNotInterpolateAcrossABarrier) {
  for (bool barrier : {false, true}) {
    SCOPED_TRACE(barrier);
    T2DEnvelopeDots g = Rectangular(3, 3, 0, 200);
    g.PatternMode = true;
    g.Dots[1][1].Barrier = barrier ? 1 : 0;
    g.InterpolateUntouchedDots();
    // The closing scans from the right edge and the top row stop at the barrier dot itself.
    EXPECT_EQ(X(g.Dots[1][1]), barrier ? 0 : 100);
    EXPECT_EQ(Y(g.Dots[1][1]), barrier ? 0 : 100);
    EXPECT_EQ(X(g.Dots[1][0]), 100);
  }
}

// --- The "DGRD" block ---

std::string Block(const T2DEnvelopeDots& g) {
  std::ostringstream out;
  g.SaveToStream(out);
  return out.str();
}

TEST(DisplacementGridStream, LayoutOfTheBlock) {
  T2DEnvelopeDots g = Rectangular(3, 2, -1000, 1000);
  const std::string b = Block(g);
  // The length is given explicitly because the text contains zero bytes; without it the string
  // would end at the first one.
  const std::string header("DGRD\x02\x10\x02\x02\x12\0\0\0\0\x08\x03\x18\xFC\x03\x18\xFC\x03\xE8\x03\x03\xE8\x03"
                           "\x02\x02\x02\x03\x02\x32",
                           32);
  // Two sets of six dots follow the header, the current ones and then the start ones, 50 bytes a
  // record: 600 bytes after the 32.
  ASSERT_EQ(b.size(), header.size() + 2 * 6 * 50);
  EXPECT_EQ(b.substr(0, header.size()), header);
  // Row by row: the second record is column 1 of row 0.
  TDotPoint second;
  std::memcpy(&second, b.data() + header.size() + 50, 50);
  // Memory runs column by column but the block row by row, so writer and loader must swap the
  // order. Without the swap the second record would be (-1000, 1000).
  EXPECT_EQ(X(second), 0);
  EXPECT_EQ(Y(second), -1000);
}

TEST(DisplacementGridStream, RoundTripAndChangeEvents) {
  T2DEnvelopeDots g = CircularGrid(6, 4, 800);
  Move(g, 2, 1, 123, -45);
  g.Dots[3][2].Value = -17;
  g.Dots[1][1].MarkColor = 0x123456;
  T2DEnvelopeDots h;
  int changes = 0;
  h.OnChange = [&](T2DEnvelopeDots* sender) {
    EXPECT_EQ(sender, &h);
    ++changes;
  };
  // The text after the block shows that the loader takes exactly its own bytes and leaves the
  // stream ready for whatever is stored next.
  std::istringstream in(Block(g) + "tail");
  ASSERT_TRUE(h.LoadFromStream(in, true));
  EXPECT_EQ(changes, 1);
  std::string tail;
  in >> tail;
  EXPECT_EQ(tail, "tail");
  EXPECT_TRUE(h.Circular);
  EXPECT_EQ(h.MinX, -800);
  EXPECT_EQ(h.MaxY, 800);
  ASSERT_EQ(h.Cols, 6);
  ASSERT_EQ(h.Rows, 4);
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 4; ++j) {
      EXPECT_EQ(std::memcmp(&h.Dots[size_t(i)][size_t(j)], &g.Dots[size_t(i)][size_t(j)], 50), 0);
      EXPECT_EQ(std::memcmp(&h.StartDots[size_t(i)][size_t(j)], &g.StartDots[size_t(i)][size_t(j)], 50), 0);
    }
  // Loading an identical block into the grid changes nothing, so the load succeeds but the change
  // event must not fire again.
  std::istringstream again(Block(g));
  ASSERT_TRUE(h.LoadFromStream(again, true));
  EXPECT_EQ(changes, 1);
}

// A block in the old form: version 1 has neither the layout flag nor the bounds.
std::string Version1Block(int32_t rows, int32_t cols, int32_t recordSize, const TDotPoint& dot,
                          int64_t records = -1) {
  std::ostringstream out;
  out.write("DGRD", 4);
  TComponentWriter w(out);
  w.WriteInteger(16);
  w.WriteInteger(1);
  w.WriteString(u"");
  w.WriteInteger(rows);
  w.WriteInteger(cols);
  w.WriteInteger(recordSize);
  // A negative size turned into size_t would ask for an enormous string, so it is held at zero
  // first.
  std::string record(size_t(std::max(recordSize, 0)), '\0');
  // The smaller of the two sizes is copied: a 35-byte record cuts the dot short, and a 51-byte one
  // keeps a zero as its last byte.
  std::memcpy(record.data(), &dot, std::min(record.size(), sizeof dot));
  // By default the block holds both sets of dots in full. A given count lets a block promise more
  // records than it contains, and a negative row count simply writes none.
  if (records < 0) records = 2 * int64_t(rows) * cols;
  for (int64_t k = 0; k < records; ++k) w.Write(record.data(), record.size());
  return out.str();
}

TEST(DisplacementGridStream, Version1BlockIntoACircularGrid) {
  T2DEnvelopeDots g = CircularGrid(4, 3, 50);
  TDotPoint dot;
  dot.X = 5;
  dot.Y = 6;
  dot.Visible = 0;
  // 35 bytes cover offsets 0 to 34 and Visible sits at 35, so the 0 set above never reaches the
  // block. The loader has to fill in 1 itself, and likewise supply the bounds of -1000 to 1000.
  std::istringstream in(Version1Block(2, 3, 35, dot));
  ASSERT_TRUE(g.LoadFromStream(in, true));
  EXPECT_EQ(g.MinX, -1000);
  EXPECT_EQ(g.MaxY, 1000);
  EXPECT_EQ(g.Cols, 3);
  EXPECT_EQ(g.Rows, 2);
  EXPECT_EQ(X(g.Dots[2][1]), 5);
  EXPECT_EQ(int(g.Dots[2][1].Visible), 1);  // short records predate the flag
}

TEST(DisplacementGridStream, WrongMagicStepsBack) {
  MessageCapture capture;
  ClearPendingMessages();
  T2DEnvelopeDots g = Rectangular(3, 3, 0, 10);
  std::istringstream in("xxDGRX....");
  // The block starts at position 2, not 0, so returning to the start of the stream instead of to
  // the start of the block would fail the test. The second load depends on this step back too.
  in.seekg(2);
  EXPECT_FALSE(g.LoadFromStream(in, false));
  EXPECT_EQ(in.tellg(), 2);
  EXPECT_TRUE(MessageCapture::Texts().empty());
  EXPECT_FALSE(g.LoadFromStream(in, true));
  EXPECT_TRUE(MessageCapture::Contains("TDisplacementGridBox.LoadFromStream - Error reading grid, file corrupt"));
  // Messages wait in a queue that outlives the test, so it is emptied before and after to keep
  // tests from seeing each other's texts.
  ClearPendingMessages();
}

TEST(DisplacementGridStream, RefusesBlocksThatDoNotFit) {
  const T2DEnvelopeDots source = Rectangular(3, 3, 0, 10);
  TDotPoint dot;
  std::string full = Block(source);
  const std::string oversized = Version1Block(1, 1, 51, dot);
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  };
  // A record of 51 bytes would overrun the 50-byte dot. The 3000 x 3000 block announces 18 million
  // records and carries four, so the counts must be checked against the bytes that are left. A
  // header that stops early is reported through the exception message instead.
  const Case cases[] = {
      {"record size 51", oversized, "Error reading grid, file corrupt"},
      {"record size 0", Version1Block(2, 2, 0, dot), "Error reading grid, file corrupt"},
      {"negative rows", Version1Block(-1, 2, 50, dot), "Error reading grid, file corrupt"},
      {"more dots than bytes", Version1Block(3000, 3000, 50, dot, 4), "Error reading grid, file corrupt"},
      {"header cut", full.substr(0, 12), "Exception in TDisplacementGridBox.LoadFromStream, NR="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MessageCapture capture;
    ClearPendingMessages();
    T2DEnvelopeDots g = Rectangular(4, 4, -5, 5);
    std::istringstream in(c.bytes);
    EXPECT_FALSE(g.LoadFromStream(in, true));
    EXPECT_TRUE(MessageCapture::Contains(c.message));
    // A refused block must leave the old grid whole. The -5 also shows that the default bounds of
    // a version 1 block are not put in place before the block has been accepted.
    EXPECT_EQ(g.Cols, 4);
    EXPECT_EQ(g.MinX, -5);
    ClearPendingMessages();
  }
}

}  // namespace
}  // namespace chromlet
