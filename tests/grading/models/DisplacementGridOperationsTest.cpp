// Grid operations: selection, pins, resets, repairs, angular edits, smoothing, resampling and
// the seeded random shapes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "core/DebugShowMessage.h"
#include "grading/models/DisplacementGridDots.h"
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

// Compares the current dots byte for byte, working fields included; start dots, bounds and mode
// flags are not looked at. The sizes come first so that the loops stay inside both grids.
bool SameDots(const T2DEnvelopeDots& a, const T2DEnvelopeDots& b) {
  if (a.Cols != b.Cols || a.Rows != b.Rows) return false;
  for (int32_t i = 0; i < a.Cols; ++i)
    for (int32_t j = 0; j < a.Rows; ++j)
      if (std::memcmp(&a.Dots[size_t(i)][size_t(j)], &b.Dots[size_t(i)][size_t(j)], sizeof(TDotPoint)) != 0)
        return false;
  return true;
}

TEST(DisplacementGridOperations, SelectionCountsAndSearches) {
  T2DEnvelopeDots c = CircularGrid(8, 4, 1000);
  c.SelectAll();
  // Ring 0 holds the same centre once per spoke, so it counts once: 8 spokes x 3 outer rings + 1 =
  // 25.
  EXPECT_EQ(c.SelectedCount(), 8 * 3 + 1);
  c.InvertSelection();
  EXPECT_EQ(c.SelectedCount(), 0);

  T2DEnvelopeDots g = Rectangular(5, 5, 0, 400);
  g.Dots[2][2].Selected = 1;
  // The selection grows along rows and columns only: the dot and its four direct neighbours make
  // 5, and the diagonal (1, 1) stays out.
  g.GrowSelection();
  EXPECT_EQ(g.SelectedCount(), 5);
  EXPECT_EQ(int(g.Dots[1][1].Selected), 0);
  int32_t col = 0, row = 0;
  g.FarthestSelectedDot(col, row);
  EXPECT_EQ(col, 2);  // (200, 300) and (300, 200) are equally far: the first found
  EXPECT_EQ(row, 3);
  g.DeselectAll();
  g.FarthestSelectedDot(col, row);
  // With nothing selected the search reports column -1, which a caller has to test before using it
  // as an index.
  EXPECT_EQ(col, -1);
  // Equally near (50 from both): the later one in column order.
  g.NearestVisibleDot(150, 0, col, row);
  EXPECT_EQ(col, 2);
  EXPECT_EQ(row, 0);
  g.Dots[2][0].Visible = 0;
  // The hidden dot (200, 0) would be nearest at 10 units. Among the rest (100, 0) wins with 90,
  // ahead of (300, 0) with 110.
  g.NearestVisibleDot(190, 0, col, row);
  EXPECT_EQ(col, 1);
}

// A pin is dropped only where the recomputation brings the dot back within 6 units. The dragged
// dot would return to about 200 from 260, so its pin has to stay, and the corners are never given
// up.
TEST(DisplacementGridOperations, UnPinAllKeepsTheDraggedDot) {
  T2DEnvelopeDots g = Rectangular(5, 5, 0, 400);
  g.PinAll();
  EXPECT_TRUE(g.PinnedMode);
  Move(g, 2, 2, 260, 200);
  // The copy is taken after the drag, so the loop below measures what unpinning alone does to the
  // grid.
  const T2DEnvelopeDots before = g;
  g.UnPinAll();
  EXPECT_FALSE(g.PinnedMode);
  EXPECT_EQ(int(g.Dots[2][2].Pinned), 1);
  EXPECT_EQ(int(g.Dots[0][2].Pinned), 0);  // on the edge between two corners: reproduced
  EXPECT_EQ(int(g.Dots[0][0].Pinned), 1);
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) {
      EXPECT_LE(std::abs(X(g.Dots[size_t(i)][size_t(j)]) - X(before.Dots[size_t(i)][size_t(j)])), 6);
      EXPECT_LE(std::abs(Y(g.Dots[size_t(i)][size_t(j)]) - Y(before.Dots[size_t(i)][size_t(j)])), 6);
    }
}

TEST(DisplacementGridOperations, UnpinSelectedKeepsCornersAndFires) {
  T2DEnvelopeDots g = Rectangular(3, 3, 0, 200);
  g.PinAll();
  g.SelectAll();
  int fired = 0;
  g.OnChange = [&](T2DEnvelopeDots*) { ++fired; };
  // Nine dots are selected, yet the event comes once for the whole operation. The four corners
  // keep their pins, since the other dots are placed between them.
  g.UnpinSelected();
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(int(g.Dots[0][0].Pinned), 1);
  EXPECT_EQ(int(g.Dots[2][2].Pinned), 1);
  EXPECT_EQ(int(g.Dots[1][1].Pinned), 0);
  EXPECT_EQ(X(g.Dots[1][1]), 100);
}

TEST(DisplacementGridOperations, ResetsAndBlends) {
  T2DEnvelopeDots g = Rectangular(3, 3, 0, 200);
  Move(g, 1, 1, 150, 60);
  g.Dots[1][1].Value = 40;
  EXPECT_FALSE(g.IsAtStart());
  T2DEnvelopeDots h = g;
  // Half the way back to the start (100, 100) with value 0: 150 becomes 125, 60 becomes 80 and 40
  // becomes 20.
  h.BlendToStart(true, false, 0.5f);
  EXPECT_EQ(X(h.Dots[1][1]), 125);
  EXPECT_EQ(Y(h.Dots[1][1]), 80);
  EXPECT_EQ(int(h.Dots[1][1].Value), 20);
  h = g;
  h.BlendToStart(false, false, 1);  // nothing selected
  EXPECT_EQ(X(h.Dots[1][1]), 150);
  // A quarter of the way from 60 to 100 is 70, and x is left alone.
  h.BlendYToStart(0.25f);
  EXPECT_EQ(Y(h.Dots[1][1]), 70);
  h.ResetX();
  EXPECT_EQ(X(h.Dots[1][1]), 100);
  h = g;
  h.Dots[1][1].Selected = 1;
  // Resetting a selected dot takes back its position, its value and its pin together.
  h.ResetSelected(false, false);
  EXPECT_EQ(X(h.Dots[1][1]), 100);
  EXPECT_EQ(int(h.Dots[1][1].Pinned), 0);
  EXPECT_EQ(int(h.Dots[1][1].Value), 0);
  int fired = 0;
  g.OnChange = [&](T2DEnvelopeDots*) { ++fired; };
  g.ResetToStart();
  EXPECT_EQ(fired, 1);
  EXPECT_TRUE(g.IsAtStart());
  g.Dots[2][2].X += 1;  // within 1 still counts
  EXPECT_TRUE(g.IsAtStart());
  // Values have no such tolerance: a difference of 1 is enough to leave the start state.
  g.Dots[2][2].Value = 1;
  EXPECT_FALSE(g.IsAtStart());
  g.ClearValues(false);
  EXPECT_TRUE(g.Dirty);
  EXPECT_TRUE(g.IsAtStart());
}

TEST(DisplacementGridOperations, StartCopiesCentreAndDisabledFlags) {
  T2DEnvelopeDots c = CircularGrid(4, 3, 600);
  // The centre is stored once per spoke, so all four copies have to be moved to keep them one dot.
  for (int i = 0; i < 4; ++i) Move(c, i, 0, 40, -30);
  c.ResetCentreToStart();
  EXPECT_EQ(X(c.Dots[3][0]), 0);
  Move(c, 1, 1, 222, 11);
  c.Dots[1][1].Color = 0x0000FF;
  c.StoreStartPositions();
  EXPECT_EQ(X(c.StartDots[1][1]), 222);
  EXPECT_EQ(int32_t(c.StartDots[1][1].Color), 0x0000FF);
  EXPECT_EQ(int(c.StartDots[1][1].Pinned), 0);  // only positions, colour and pattern coordinates
  c.Dots[2][1].Selected = 1;
  c.ToggleDisabledSelected();
  EXPECT_EQ(int(c.Dots[2][1].Disabled), 1);
  c.ToggleDisabledSelected();
  EXPECT_EQ(int(c.Dots[2][1].Disabled), 0);
  // After automatic matching: a dot outside the square comes back and pins are dropped.
  T2DEnvelopeDots g = Rectangular(5, 5, -400, 400);
  Move(g, 4, 2, 900, 0);
  // The dot at 900 is outside the square of 400 and is brought back to its edge.
  g.InterpolateAndFixGrid();
  EXPECT_EQ(X(g.Dots[4][2]), 400);
  EXPECT_FALSE(g.PinnedMode);
  EXPECT_EQ(int(g.Dots[1][1].Pinned), 0);
  T2DEnvelopeDots s = Rectangular(3, 3, 0, 200);
  Move(s, 1, 1, 190, 100);
  s.SmoothDot(1, 1, true, false, true);  // (32 x 190 + 0 + 200 + 100 + 100 + 18) div 36
  // 6498 div 36 gives 180. The added 18 is half the divisor, so the truncating division rounds to
  // the nearest unit. In y the sum is 3618, which gives 100.
  EXPECT_EQ(X(s.Dots[1][1]), 180);
  EXPECT_EQ(Y(s.Dots[1][1]), 100);
  // Beyond the edge the dot stands in for its missing neighbours: (32 x 0 + 0 + 100 + 0 + 0 + 18) div 36.
  s.SmoothDot(0, 0, true, true, true);
  // 118 div 36 gives 3.
  EXPECT_EQ(X(s.Dots[0][0]), 3);
}

TEST(DisplacementGridOperations, ShapeRepairs) {
  T2DEnvelopeDots g = Rectangular(3, 3, -1000, 1000);
  Move(g, 1, 1, 1000, 1000);
  Move(g, 2, 1, 2000, 0);
  // The dot at (1000, 1000) is already on the border and stays. The one at (2000, 0) is drawn in
  // along its own direction to (1000, 0).
  g.FixGridSavingAngle();
  EXPECT_EQ(X(g.Dots[1][1]), 1000);
  EXPECT_EQ(Y(g.Dots[1][1]), 1000);
  EXPECT_EQ(X(g.Dots[2][1]), 1000);
  EXPECT_EQ(Y(g.Dots[2][1]), 0);

  T2DEnvelopeDots o = Rectangular(3, 3, 0, 200);
  Move(o, 0, 1, 130, 100);  // now right of its right neighbour (100)
  o.RemoveOverlappings();
  // Two neighbours that have passed each other, at 130 and 100, both go to their mean of 115, so
  // they meet but no longer cross.
  EXPECT_EQ(X(o.Dots[0][1]), 115);
  EXPECT_EQ(X(o.Dots[1][1]), 115);

  Move(o, 1, 1, -50, 400);
  o.Dots[1][1].Value = -300;
  // Here each coordinate is limited on its own: (-50, 400) becomes (0, 200). The value -300 is
  // held at -128.
  o.FixGrid();
  o.ClampValues();
  EXPECT_EQ(X(o.Dots[1][1]), 0);
  EXPECT_EQ(Y(o.Dots[1][1]), 200);
  EXPECT_EQ(int(o.Dots[1][1].Value), -128);
}

TEST(DisplacementGridOperations, AngularEditsAndRotation) {
  T2DEnvelopeDots g = CircularGrid(4, 3, 1000);
  Move(g, 0, 2, 1000, 0);  // spoke 0's rim dot turned to +X
  // The rim dot was turned by 90 degrees at the same radius. The reset takes back the direction
  // and keeps the length, and a half blend stops at 45 degrees, hence 707 in both coordinates.
  g.ResetAngles(false);
  EXPECT_EQ(X(g.Dots[0][2]), 0);
  EXPECT_EQ(Y(g.Dots[0][2]), 1000);
  Move(g, 0, 2, 1000, 0);
  g.BlendAnglesToStart(false, 0.5f);
  EXPECT_EQ(X(g.Dots[0][2]), 707);
  EXPECT_EQ(Y(g.Dots[0][2]), 707);
  Move(g, 1, 1, 250, 0);  // spoke 1 (+X), ring 1 at half the radius: 500
  // The counterpart to the angle reset: the direction along +X is kept and the length returns from
  // 250 to its start value of 500.
  g.ResetRadii(false);
  EXPECT_EQ(X(g.Dots[1][1]), 500);
  EXPECT_TRUE(g.Dirty);
  T2DEnvelopeDots r = Rectangular(2, 2, 0, 100);
  // Seen from (50, 50) the dot is at (50, -50); a quarter turn counter-clockwise makes that (50,
  // 50), which is (100, 100) in the grid.
  r.RotateAround(50, 50, static_cast<float>(M_PI / 2));
  EXPECT_EQ(X(r.Dots[1][0]), 100);  // (100, 0) -> (100, 100)
  EXPECT_EQ(Y(r.Dots[1][0]), 100);
}

TEST(DisplacementGridOperations, SpokeScale) {
  T2DEnvelopeDots g = CircularGrid(4, 5, 1000);
  // A factor of 0.5 brings the rim dot in from 1000 to 500, and the dot at half the radius stays
  // unpinned.
  g.SetSpokeScale(0, 80, 0.5f);
  EXPECT_EQ(Y(g.Dots[0][4]), 500);
  EXPECT_EQ(int(g.Dots[0][4].Value), 80);
  EXPECT_EQ(int(g.Dots[0][2].Pinned), 0);
  g.SetSpokeScale(1, 40, 2);  // b = 2: dot 2 goes to half the rim, then twice that
  EXPECT_EQ(X(g.Dots[1][2]), 1000);
  EXPECT_EQ(int(g.Dots[1][2].Pinned), 1);
  EXPECT_EQ(int(g.Dots[1][2].Value), 20);
  // Spoke 2 of four points along -Y, so half the radius is -500.
  g.SetSpokeRadius(2, 0.5f);
  EXPECT_EQ(Y(g.Dots[2][4]), -500);
}

TEST(DisplacementGridOperations, Measures) {
  T2DEnvelopeDots g = Rectangular(3, 3, 0, 200);
  EXPECT_EQ(g.MeanVisibleX(), 100);
  EXPECT_EQ(g.MaxTension(), 100);
  EXPECT_EQ(g.MinVisibleDistance(), 100);
  Move(g, 1, 1, 130, 100);
  // The moved dot at 130 is now nearest to its right neighbour at 200, 70 units away.
  EXPECT_EQ(g.MinVisibleDistance(), 70);
  for (auto& c : g.Dots)
    for (auto& d : c) d.Visible = 0;
  // With all dots hidden there is nothing to average or compare. Both measures must give 0, not
  // divide by a count of zero or return an unset minimum.
  EXPECT_EQ(g.MeanVisibleY(), 0);
  EXPECT_EQ(g.MinVisibleDistance(), 0);
}

TEST(DisplacementGridOperations, PullInMovesByTheWeightAndPins) {
  T2DEnvelopeDots g = Rectangular(3, 3, -100, 100);
  g.PullInPushOut(0, 0, 1, false, true, false, true, true);
  // w = exp(-100^2 / 30000) = 0.7165: (100, 0) moves to 28.35.
  EXPECT_EQ(X(g.Dots[2][1]), 28);
  EXPECT_EQ(Y(g.Dots[2][1]), 0);
  EXPECT_EQ(int(g.Dots[2][1].Pinned), 1);
  // A dot at the pulling point has no distance to cover and stays. The grid is left dirty, so the
  // free dots follow at the next recomputation.
  EXPECT_EQ(X(g.Dots[1][1]), 0);
  EXPECT_TRUE(g.Dirty);
  T2DEnvelopeDots y = Rectangular(3, 3, -100, 100);
  // The seventh argument is the only difference from the call above; without it the dot keeps its
  // x of 100.
  y.PullInPushOut(0, 0, 1, false, true, false, false, true);
  EXPECT_EQ(X(y.Dots[2][1]), 100);
}

TEST(DisplacementGridOperations, SmoothingAnUndistortedGrid) {
  // Positive coordinates: the truncating divisions take nothing off (a grid around the origin
  // drifts toward it by up to two units, as integer division truncates toward zero).
  T2DEnvelopeDots g = Rectangular(7, 7, 0, 1200);
  const T2DEnvelopeDots before = g;
  g.Smooth(true, true, false, false, false, true);
  for (int i = 0; i < 7; ++i)
    for (int j = 0; j < 7; ++j) {
      EXPECT_LE(std::abs(X(g.Dots[size_t(i)][size_t(j)]) - X(before.Dots[size_t(i)][size_t(j)])), 1);
      EXPECT_LE(std::abs(Y(g.Dots[size_t(i)][size_t(j)]) - Y(before.Dots[size_t(i)][size_t(j)])), 1);
    }
  T2DEnvelopeDots t = Rectangular(3, 3, 0, 200);
  Move(t, 1, 1, 190, 100);
  // Smoothing has to draw the dot back toward its place at 100 without reaching or passing it.
  t.SmoothTensions(80);
  EXPECT_LT(X(t.Dots[1][1]), 190);
  EXPECT_GT(X(t.Dots[1][1]), 100);
}

TEST(DisplacementGridOperations, BlendWithAndResample) {
  MessageCapture capture;
  ClearPendingMessages();
  T2DEnvelopeDots a = Rectangular(3, 3, 0, 200), b = Rectangular(4, 3, 0, 200);
  const T2DEnvelopeDots before = a;
  a.BlendWith(b, 0.5f);
  // Grids of different size cannot be blended dot by dot, so the call reports an error and must
  // leave the grid exactly as it was.
  EXPECT_TRUE(SameDots(a, before));
  EXPECT_TRUE(MessageCapture::Contains("Error in T2DEnvelopeDots.BlendWith: Grid sizes are different"));
  ClearPendingMessages();
  T2DEnvelopeDots c = Rectangular(3, 3, 0, 200);
  Move(c, 1, 1, 140, 100);
  c.Dots[1][1].Pinned = 0;
  a.BlendWith(c, 0.5f);
  EXPECT_EQ(X(a.Dots[1][1]), 120);

  // Resampling to the same size must not disturb the blended dot at 120.
  a.Resample(3, 3, 0, false);
  EXPECT_EQ(X(a.Dots[1][1]), 120);
  T2DEnvelopeDots r = Rectangular(3, 3, 0, 200);
  r.Dots[2][2].Selected = 1;
  r.Resample(5, 5, 0, false);
  ASSERT_EQ(r.Cols, 5);
  // Five dots over the same 200 units are 50 apart, so new dots fall between the old ones: (1, 3)
  // is at (50, 150).
  EXPECT_EQ(X(r.Dots[1][3]), 50);
  EXPECT_EQ(Y(r.Dots[1][3]), 150);
  EXPECT_EQ(int(r.Dots[4][4].Selected), 1);
  // The new dot at (150, 150) is midway between an unselected and a selected old dot, and a weight
  // of one half is enough to select it.
  EXPECT_EQ(int(r.Dots[3][3].Selected), 1);  // weight 0.5 there
  EXPECT_EQ(int(r.Dots[1][1].Selected), 0);
}

TEST(DisplacementGridOperations, SeededRandomShapes) {
  T2DEnvelopeDots g = Rectangular(5, 5, 0, 400);
  std::mt19937 random(7);
  g.RandomJitter(6, 50, random);
  // Two generators with the same seed deliver the same numbers, so both grids must agree in every
  // byte. The later shapes go on drawing from the first generator, so their numbers depend on the
  // calls before them.
  std::mt19937 same(7);
  T2DEnvelopeDots h = Rectangular(5, 5, 0, 400);
  h.RandomJitter(6, 50, same);
  EXPECT_TRUE(SameDots(g, h));
  EXPECT_FALSE(g.IsAtStart());
  for (const auto& c : g.Dots)
    for (const auto& d : c) {
      EXPECT_GE(X(d), 0);
      EXPECT_LE(X(d), 400);
    }

  T2DEnvelopeDots k = Rectangular(5, 5, 0, 400);
  k.RandomizeCorners(40, true, random);
  const TDotPoint tl = k.Dots[0][4], br = k.Dots[4][0];
  // The top left corner may slide at most 40 units along one of its two edges. It therefore keeps
  // x = 0 or y = 400, and the lower right corner follows the same rule.
  EXPECT_TRUE((X(tl) == 0 && Y(tl) <= 400 && Y(tl) >= 360) || (Y(tl) == 400 && X(tl) > 0 && X(tl) < 40));
  EXPECT_TRUE((Y(br) == 0 && X(br) <= 400 && X(br) >= 360) || (X(br) == 400 && Y(br) > 0 && Y(br) < 40));
  EXPECT_EQ(X(k.Dots[4][4]), 400);

  T2DEnvelopeDots s = CircularGrid(12, 4, 1000);
  s.RandomizeSpokes(random);
  // The spokes may turn but not change length, apart from the rounding of the coordinates.
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(s.Dots[size_t(i)][3].Length(), 1000, 2);

  T2DEnvelopeDots st = Rectangular(5, 5, 0, 400);
  st.RandomizeCornerSteps(random);
  EXPECT_EQ(X(st.Dots[0][0]), 0);
  EXPECT_EQ(X(st.Dots[4][4]), 400);
  T2DEnvelopeDots cr = Rectangular(5, 5, 0, 400);
  cr.RandomizeCornerRegions(40, false, random);
  EXPECT_EQ(X(cr.Dots[0][0]), 0);
}

}  // namespace
}  // namespace chromlet

namespace chromlet {
namespace {

// UnPinAll as a full recomputation after every dot it tries: what the quicker form must give.
void UnPinAllByFullRecomputation(T2DEnvelopeDots& g) {
  g.PinnedMode = false;
  // Dropping one pin can make another dot reproducible, so the grid is gone through again until a
  // pass drops nothing, at most 15 times.
  for (int pass = 0; pass < 15; ++pass) {
    bool unpinned = false;
    for (int32_t i = 0; i < g.Cols; ++i)
      for (int32_t j = 0; j < g.Rows; ++j) {
        const TDotPoint saved = g.Dots[size_t(i)][size_t(j)];
        // Corners keep their pins whatever happens, and dots that are already free need no trial.
        if (!saved.Pinned || ((i == 0 || i == g.Cols - 1) && (j == 0 || j == g.Rows - 1))) continue;
        g.Dots[size_t(i)][size_t(j)].Pinned = 0;
        g.InterpolateUntouchedDots();
        const TDotPoint now = g.Dots[size_t(i)][size_t(j)];
        // More than 6 units of movement or 8 of value restores the saved dot with its pin. The
        // remaining case matters for a circular centre, which the recomputation pins again: it
        // must not count as dropped, or the passes would go on for nothing.
        if (std::llabs(int64_t(now.X) - saved.X) > 6 || std::llabs(int64_t(now.Y) - saved.Y) > 6 ||
            std::llabs(int64_t(now.Value) - saved.Value) > 8)
          g.Dots[size_t(i)][size_t(j)] = saved;
        else if (!now.Pinned)
          unpinned = true;
      }
    if (!unpinned) break;
  }
  // The last trial may have ended by restoring a dot after its neighbours were computed without
  // it, so they are computed once more.
  g.InterpolateUntouchedDots();
}

// Random grids: dots moved a little (most pins drop) or far (kept), values, some dots unpinned
// already, pattern coordinates, an unseen corner, circular layouts.
T2DEnvelopeDots RandomGrid(std::mt19937& random, int variant) {
  std::uniform_int_distribution<int32_t> size(2, 14);
  const int32_t cols = size(random), rows = size(random);
  // A circular layout needs at least three spokes to enclose an area, so smaller counts are
  // raised.
  T2DEnvelopeDots g = variant % 7 == 6 ? CircularGrid(std::max(cols, 3), rows, 1000)
                                        : Rectangular(cols, rows, 0, 1000);
  // The variant number picks the features through the divisors 3, 5, 7 and 11. These share no
  // factor, so all combinations occur within 1155 variants. A reach of 4 stays inside the
  // unpinning tolerance of 6, while 12 and 60 can exceed it.
  const int32_t reach = variant % 3 == 0 ? 4 : variant % 3 == 1 ? 12 : 60;
  std::uniform_int_distribution<int32_t> move(-reach, reach), value(-20, 20), chance(0, 9);
  for (auto& column : g.Dots)
    for (TDotPoint& d : column) {
      d.X += move(random);
      d.Y += move(random);
      d.Value = value(random);
      d.Pinned = chance(random) == 0 ? 0 : 1;
      if (variant % 5 == 4) {
        // The shift is up to 0.6 at the largest reach, so pattern coordinates may leave 0 to 1 or
        // change their order.
        d.U += 0.01f * float(move(random));
        d.V += 0.01f * float(move(random));
      }
    }
  g.PatternMode = variant % 5 == 4;
  if (variant % 11 == 10) g.Dots[0][0].Visible = 0;
  return g;
}

TEST(DisplacementGridOperations, UnPinAllGivesTheDotsOfAFullRecomputationPerTriedDot) {
  std::mt19937 random(44);
  for (int variant = 0; variant < 400; ++variant) {
    const T2DEnvelopeDots start = RandomGrid(random, variant);
    // Both ways start from copies of one grid, so a difference can only come from the unpinning.
    // Equality is by the byte, with no tolerance.
    T2DEnvelopeDots quick = start, full = start;
    quick.UnPinAll();
    UnPinAllByFullRecomputation(full);
    ASSERT_TRUE(SameDots(quick, full)) << "variant " << variant << ", " << start.Cols << " x " << start.Rows;
  }
}

TEST(DisplacementGridOperations, ResampleUnpinsAsAFullRecomputationPerTriedDot) {
  // The 2D curves' working copy: a moved 7 x 7 grid resampled to 14 x 14.
  std::mt19937 random(7);
  std::uniform_int_distribution<int32_t> move(-40, 40), value(-30, 30);
  for (int round = 0; round < 20; ++round) {
    T2DEnvelopeDots g = Rectangular(7, 7, 0, 1000);
    for (auto& column : g.Dots)
      for (TDotPoint& d : column) {
        d.X += move(random);
        d.Y += move(random);
        d.Value = value(random);
        d.Pinned = 1;
      }
    T2DEnvelopeDots quick = g, full = g;
    quick.Resample(14, 14, 0, false);
    // With pinned mode on, Resample leaves the unpinning out, so the slow form can do it on the
    // same 14 x 14 dots. The slow form switches the mode off again, and the flags are compared at
    // the end.
    full.PinnedMode = true;  // resampled with every dot pinned, then unpinned the slow way
    full.Resample(14, 14, 0, false);
    UnPinAllByFullRecomputation(full);
    ASSERT_TRUE(SameDots(quick, full)) << "round " << round;
    EXPECT_EQ(quick.PinnedMode, full.PinnedMode);
  }
}


// Every byte of every dot, folded (FNV-1a).
uint64_t DotsHash(const T2DEnvelopeDots& g, uint64_t h) {
  for (const auto& column : g.Dots)
    for (const TDotPoint& d : column) {
      const auto* bytes = reinterpret_cast<const unsigned char*>(&d);
      // Unsigned overflow wraps and is part of the hash. The running hash is passed in and
      // returned, so one number covers all grids in sequence, and the order of grids, columns and
      // rows counts.
      for (size_t k = 0; k < sizeof d; ++k) h = (h ^ bytes[k]) * 1099511628211ull;
    }
  return h;
}

TEST(DisplacementGridOperations, RecomputationKeepsItsDotsOnRandomGrids) {
  // The dots the recomputation gave before its passes learned to skip reaches that change
  // nothing: random grids with dots unpinned, barriers, pattern coordinates, circular layouts.
  std::mt19937 random(4404);
  std::uniform_int_distribution<int32_t> chance(0, 9);
  uint64_t h = 14695981039346656037ull;
  for (int variant = 0; variant < 3000; ++variant) {
    T2DEnvelopeDots g = RandomGrid(random, variant);
    const int32_t keep = 1 + variant % 9;  // one dot in `keep` stays pinned
    for (auto& column : g.Dots)
      for (TDotPoint& d : column) {
        // The draw is 0 to 9, so on average `keep` tenths of the dots hold on to their pin state:
        // with keep = 1 nine in ten are freed, with 9 one in ten.
        if (chance(random) >= keep) d.Pinned = 0;
        // This draw happens only in pattern mode, so the number of draws varies with the variant
        // and later grids depend on it.
        if (g.PatternMode && chance(random) == 0) d.Barrier = 1;
      }
    g.InterpolateUntouchedDots();
    h = DotsHash(g, h);
  }
  // The number stands for 3000 grids, so it changes with any draw added, removed or reordered in
  // RandomGrid or in this loop, even if the recomputation is untouched. It also relies on how the
  // standard library's uniform_int_distribution maps the generator's output, which the standard
  // leaves open.
  EXPECT_EQ(h, 3701026535983161667ull);
}

}  // namespace
}  // namespace chromlet
