// Grid operations behind the grid editor and the grid pages: selection and pins, resets toward
// the start, shape repairs, angular edits, pull and push, smoothing, resampling, random shapes.
// Positions are int32; div truncates toward zero; Round rounds ties to even. Angles of dots are
// atan2(X, Y), from +Y toward +X.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>

#include "core/DebugShowMessage.h"
#include "core/MiscPortable.h"
#include "grading/models/DisplacementGridDots.h"
#include "grading/models/DisplacementGridDots_internal.h"

namespace chromlet {

using griddetail::DivI;
using griddetail::Random;
using griddetail::RandomFraction;
using griddetail::RoundI;
using griddetail::SaturateI;

namespace {

// Used by the angular repairs to fold directions into one quarter turn, by the angle blend to find
// the short way round, and by the random spoke directions.
constexpr double kPi = std::numbers::pi;
// UnPinAll keeps a pin when dropping it moves the dot further than this, or its value more.
constexpr int32_t kUnpinMaxMove = 6;
// Compared with a strict greater-than, so a change of exactly 8 in the value, like a move of
// exactly 6 along one axis, still lets the pin go.
constexpr int32_t kUnpinMaxValueChange = 8;
// Upper bound on the sweeps over the grid; UnPinAll stops earlier after a sweep that drops no pin.
constexpr int kUnpinMaxPasses = 15;
constexpr int32_t kMaxDotValue = 128;
// With these units the weight is about 0.72 at distance 100, 0.26 at 200 and 0.05 at 300, so a
// pull is local but has no hard edge.
constexpr double kPullWidth = 30000;  // w = min(1, exp(-d^2 / kPullWidth))
// Sine and cosine of 45 degrees to four digits, used both to enter and to leave the turned frame.
constexpr double kTurn45 = 0.7071;

// True when Dots and StartDots both match Cols by Rows exactly and neither size is zero. The
// methods below index both arrays without further bounds checks, so this has to hold before any
// element is touched.
bool Shaped(const T2DEnvelopeDots& g) {
  if (g.Cols <= 0 || g.Rows <= 0 || g.Dots.size() != size_t(g.Cols) || g.StartDots.size() != size_t(g.Cols))
    return false;
  for (int32_t i = 0; i < g.Cols; ++i)
    if (g.Dots[size_t(i)].size() != size_t(g.Rows) || g.StartDots[size_t(i)].size() != size_t(g.Rows)) return false;
  return true;
}

// Calls f(column, row, dot, start dot) column by column, and does nothing at all on a grid that is
// not Shaped. Code that follows a ForEach call still runs in that case, so events and Dirty do not
// depend on the shape. The references point into the vectors, so f must not resize them.
template <class F>
void ForEach(T2DEnvelopeDots& g, F f) {
  if (!Shaped(g)) return;
  for (int32_t i = 0; i < g.Cols; ++i)
    for (int32_t j = 0; j < g.Rows; ++j) f(i, j, g.Dots[size_t(i)][size_t(j)], g.StartDots[size_t(i)][size_t(j)]);
}

// Squared distance between two dots. Widening to 64 bits before the subtraction matters, because
// the difference of two int32 positions may not fit in int32.
int64_t Squared(const TDotPoint& a, const TDotPoint& b) {
  const int64_t dx = int64_t(a.X) - b.X, dy = int64_t(a.Y) - b.Y;
  return dx * dx + dy * dy;
}

}  // namespace

// --- Selection and pins ---

void T2DEnvelopeDots::SelectAll() {
  ForEach(*this, [](int32_t, int32_t, TDotPoint& d, TDotPoint&) { d.Selected = 1; });
}

void T2DEnvelopeDots::DeselectAll() {
  ForEach(*this, [](int32_t, int32_t, TDotPoint& d, TDotPoint&) { d.Selected = 0; });
}

void T2DEnvelopeDots::InvertSelection() {
  ForEach(*this, [](int32_t, int32_t, TDotPoint& d, TDotPoint&) { d.Selected = d.Selected ? 0 : 1; });
}

// Adds the four direct neighbours of every selected dot, so a single dot in the interior becomes a
// cross of five. Neighbours outside the array count as unselected, and the last spoke is not
// joined to the first.
void T2DEnvelopeDots::GrowSelection() {
  if (!Shaped(*this)) return;
  // The test reads this copy. Reading Dots while setting flags would let the growth run on along
  // the loop and select everything to the right of and above the first selected dot.
  const T2DDotsArray before = Dots;
  auto was = [&](int32_t i, int32_t j) {
    return i >= 0 && i < Cols && j >= 0 && j < Rows && before[size_t(i)][size_t(j)].Selected != 0;
  };
  ForEach(*this, [&](int32_t i, int32_t j, TDotPoint& d, TDotPoint&) {
    if (was(i - 1, j) || was(i + 1, j) || was(i, j - 1) || was(i, j + 1)) d.Selected = 1;
  });
}

int32_t T2DEnvelopeDots::SelectedCount() const {
  if (!Shaped(*this)) return 0;
  int32_t n = 0;
  for (int32_t i = 0; i < Cols; ++i)
    for (int32_t j = 0; j < Rows; ++j) {
      // Ring 0 is stored once for each spoke but stands for one dot, so only the copy in spoke 0
      // is counted.
      if (Circular && j == 0 && i > 0) continue;  // one centre
      if (Dots[size_t(i)][size_t(j)].Selected) ++n;
    }
  return n;
}

// Measures distance from the origin, not from the start position. Returns -1, -1 when nothing is
// selected; on equal distances the first dot in column order wins.
void T2DEnvelopeDots::FarthestSelectedDot(int32_t& col, int32_t& row) const {
  col = row = -1;
  if (!Shaped(*this)) return;
  // Starts below zero so that a selected dot lying exactly on the origin, with distance 0, is
  // still found.
  int64_t best = -1;
  for (int32_t i = 0; i < Cols; ++i)
    for (int32_t j = 0; j < Rows; ++j) {
      const TDotPoint& d = Dots[size_t(i)][size_t(j)];
      if (!d.Selected) continue;
      const int64_t r = int64_t(d.X) * d.X + int64_t(d.Y) * d.Y;
      if (r > best) {
        best = r;
        col = i;
        row = j;
      }
    }
}

// Uses the sum of the horizontal and vertical distances, not the straight line. Leaves -1, -1 when
// no dot is visible.
void T2DEnvelopeDots::NearestVisibleDot(int32_t x, int32_t y, int32_t& col, int32_t& row) const {
  col = row = -1;
  if (!Shaped(*this)) return;
  int64_t best = INT64_MAX;
  for (int32_t i = 0; i < Cols; ++i)
    for (int32_t j = 0; j < Rows; ++j) {
      const TDotPoint& d = Dots[size_t(i)][size_t(j)];
      if (!d.Visible) continue;
      const int64_t dist = std::llabs(int64_t(d.X) - x) + std::llabs(int64_t(d.Y) - y);
      // Equal distances replace the earlier find, so among coinciding dots the last in column
      // order is returned. For a circular grid's centre that is the copy in the last visible
      // spoke.
      if (dist <= best) {
        best = dist;
        col = i;
        row = j;
      }
    }
}

void T2DEnvelopeDots::PinSelected() {
  ForEach(*this, [](int32_t, int32_t, TDotPoint& d, TDotPoint&) {
    if (d.Selected) d.Pinned = 1;
  });
}

void T2DEnvelopeDots::PinAll() {
  ForEach(*this, [](int32_t, int32_t, TDotPoint& d, TDotPoint&) { d.Pinned = 1; });
  PinnedMode = true;
}

// Releases the selected dots to the recomputation, then recomputes and reports the change. Corners
// keep their pins, and in a circular grid so do the centre ring and the rim, because the dots
// between them are derived from these.
void T2DEnvelopeDots::UnpinSelected() {
  ForEach(*this, [&](int32_t i, int32_t j, TDotPoint& d, TDotPoint&) {
    if (!d.Selected || IsCorner(i, j)) return;
    if (Circular && (j == 0 || j == Rows - 1)) return;
    d.Pinned = 0;
  });
  InterpolateUntouchedDots();
  FireOnChange();
}

// Thins the pins out: each pinned dot that is not a corner is released on trial and keeps its pin
// only if the others cannot reproduce it closely. With a pinned X of 103 and a recomputed X of 100
// the pin goes, as the move is 3; with a pinned X of 107 the move is 7 and it stays. The outcome
// depends on the column by column order, since each release changes what later dots are derived
// from.
void T2DEnvelopeDots::UnPinAll() {
  PinnedMode = false;
  if (!Shaped(*this)) return;
  try {
    for (int pass = 0; pass < kUnpinMaxPasses; ++pass) {
      bool unpinned = false;
      for (int32_t i = 0; i < Cols; ++i)
        for (int32_t j = 0; j < Rows; ++j) {
          // A whole copy of the record taken while still pinned, so putting it back restores
          // position, value and pin together.
          const TDotPoint saved = Dots[size_t(i)][size_t(j)];
          if (!saved.Pinned || IsCorner(i, j)) continue;
          Dots[size_t(i)][size_t(j)].Pinned = 0;
          // Only the tried dot's new value counts here (the last recomputation sets the others),
          // and a dot between pinned ones takes it from its row and column alone.
          TDotPoint now = Dots[size_t(i)][size_t(j)];
          // The cheap route: a dot between two pinned ones of its row or column needs no other
          // dot. Only when this fails is the whole grid recomputed for the trial.
          if (FirstPassDot(i, j, now)) {
            Dots[size_t(i)][size_t(j)] = now;
          } else {
            InterpolateUntouchedDots();
            now = Dots[size_t(i)][size_t(j)];
          }
          if (std::llabs(int64_t(now.X) - saved.X) > kUnpinMaxMove ||
              std::llabs(int64_t(now.Y) - saved.Y) > kUnpinMaxMove ||
              std::llabs(int64_t(now.Value) - saved.Value) > kUnpinMaxValueChange) {
            Dots[size_t(i)][size_t(j)] = saved;
          } else if (!now.Pinned) {
            unpinned = true;
          }
        }
      // A sweep without a release would repeat itself exactly, as the set of pins has not changed.
      if (!unpinned) break;
    }
    // The cheap route wrote only the tried dots, so the remaining unpinned ones may still hold
    // positions derived from pins that are now gone.
    InterpolateUntouchedDots();
  } catch (const std::exception&) {
    ShowErrorAccumulated("Exception in T2DEnvelopeDots.UnPinAll");
  }
}

void T2DEnvelopeDots::ToggleDisabledSelected() {
  ForEach(*this, [](int32_t, int32_t, TDotPoint& d, TDotPoint&) {
    if (d.Selected) d.Disabled = d.Disabled ? 0 : 1;
  });
  InterpolateUntouchedDots();
}

// --- Resets and blends toward the start ---

void T2DEnvelopeDots::ResetToStart() {
  ForEach(*this, [](int32_t, int32_t, TDotPoint& d, TDotPoint& s) {
    d.X = s.X;
    d.Y = s.Y;
    d.Value = s.Value;
    d.Pinned = s.Pinned;
  });
  FireOnChange();
}

void T2DEnvelopeDots::ResetX() {
  ForEach(*this, [](int32_t, int32_t, TDotPoint& d, TDotPoint& s) { d.X = s.X; });
}

void T2DEnvelopeDots::BlendYToStart(float f) {
  ForEach(*this, [f](int32_t, int32_t, TDotPoint& d, TDotPoint& s) {
    d.Y = RoundI(double(f) * s.Y + (1 - double(f)) * d.Y);
  });
}

// Moves dots the fraction f of the way to their start: 0 leaves them, 1 lands on the start, and
// with f = 0.25 an X of 100 that started at 0 becomes 75. Pins are not changed, so a later
// recomputation may override what is blended into an unpinned dot.
void T2DEnvelopeDots::BlendToStart(bool all, bool valuesOnly, float f) {
  const double k = f;
  ForEach(*this, [&](int32_t, int32_t, TDotPoint& d, TDotPoint& s) {
    if (!all && !d.Selected) return;
    if (!valuesOnly) {
      d.X = RoundI((1 - k) * d.X + k * s.X);
      d.Y = RoundI((1 - k) * d.Y + k * s.Y);
    }
    d.Value = RoundI((1 - k) * d.Value + k * s.Value);
  });
  FireOnChange();
}

void T2DEnvelopeDots::ResetCentreToStart() {
  ForEach(*this, [](int32_t, int32_t j, TDotPoint& d, TDotPoint& s) {
    if (j != 0) return;
    d.X = s.X;
    d.Y = s.Y;
    d.Value = s.Value;
  });
}

// Sets the value of the selected dots to 0, not to the start value. Unless keepPosition is set,
// they also return to the start position, and their pin becomes the start's pin or is forced on by
// pin.
void T2DEnvelopeDots::ResetSelected(bool keepPosition, bool pin) {
  if (!Shaped(*this)) return;
  ForEach(*this, [&](int32_t, int32_t, TDotPoint& d, TDotPoint& s) {
    if (!d.Selected) return;
    if (!keepPosition) {
      d.X = s.X;
      d.Y = s.Y;
      d.Pinned = (pin || s.Pinned) ? 1 : 0;
    }
    d.Value = 0;
  });
  // The centre is stored in every spoke, so the first selected copy is written over all the
  // others, flags included. Without this the spokes would disagree about where the centre lies.
  if (Circular)
    for (int32_t i = 0; i < Cols; ++i)
      if (Dots[size_t(i)][0].Selected) {
        const TDotPoint centre = Dots[size_t(i)][0];
        for (int32_t k = 0; k < Cols; ++k) Dots[size_t(k)][0] = centre;
        break;
      }
  InterpolateUntouchedDots();
}

void T2DEnvelopeDots::ClearValues(bool onlySelected) {
  ForEach(*this, [&](int32_t, int32_t, TDotPoint& d, TDotPoint&) {
    if (!onlySelected || d.Selected) d.Value = 0;
  });
  // Defers the recomputation to the next lookup instead of running it here.
  Dirty = true;
}

// Makes the current grid the new start with its whole records, values and pins included, whereas
// StoreStartPositions leaves the start's values and pins alone.
void T2DEnvelopeDots::CopyCurrentToStart() {
  if (Shaped(*this)) StartDots = Dots;
}

// Because start values are kept, IsAtStart can still return false straight after this call when a
// dot carries a changed value.
void T2DEnvelopeDots::StoreStartPositions() {
  ForEach(*this, [](int32_t, int32_t, TDotPoint& d, TDotPoint& s) {
    s.X = d.X;
    s.Y = d.Y;
    s.Color = d.Color;
    s.U = d.U;
    s.V = d.V;
  });
}

// A position may differ by one unit on each axis, which absorbs rounding, but the value must match
// exactly. A grid that is not Shaped counts as being at its start.
bool T2DEnvelopeDots::IsAtStart() const {
  if (!Shaped(*this)) return true;
  for (int32_t i = 0; i < Cols; ++i)
    for (int32_t j = 0; j < Rows; ++j) {
      const TDotPoint& d = Dots[size_t(i)][size_t(j)];
      const TDotPoint& s = StartDots[size_t(i)][size_t(j)];
      if (std::llabs(int64_t(d.X) - s.X) > 1 || std::llabs(int64_t(d.Y) - s.Y) > 1 || d.Value != s.Value)
        return false;
    }
  return true;
}

// --- Shape repairs ---

void T2DEnvelopeDots::FixGrid() {
  // The bounds may be given in either order, and std::clamp requires the lower limit first.
  const int32_t loY = std::min(MinY, MaxY), hiY = std::max(MinY, MaxY);
  const int32_t loX = std::min(MinX, MaxX), hiX = std::max(MinX, MaxX);
  ForEach(*this, [&](int32_t, int32_t, TDotPoint& d, TDotPoint&) {
    // The cast makes a temporary copy. std::clamp takes its arguments by reference, and a packed
    // field must not be bound to one.
    d.X = std::clamp(int32_t(d.X), loX, hiX);
    d.Y = std::clamp(int32_t(d.Y), loY, hiY);
  });
}

// Pulls dots outside the square of half width MaxX around the origin back to its edge along their
// own ray, so the direction is kept, which clamping X and Y separately in FixGrid does not do.
void T2DEnvelopeDots::FixGridSavingAngle() {
  int32_t at = 0, atRow = 0;
  try {
    ForEach(*this, [&](int32_t i, int32_t j, TDotPoint& d, TDotPoint&) {
      at = i;
      atRow = j;
      double t = std::atan2(double(d.Y), double(d.X));
      // Quarter turns bring the direction into -45 to 45 degrees, where the ray meets the side x =
      // MaxX. Two steps are enough, because atan2 returns at most half a turn either way.
      for (int k = 0; k < 2 && t > kPi / 4; ++k) t -= kPi / 2;
      for (int k = 0; k < 2 && t < -kPi / 4; ++k) t += kPi / 2;
      // Distance from the origin to the side of the square along the ray. With MaxX = 100 a dot at
      // (150, 75) has a radius of about 167.7 against a limit of 111.8, so it is scaled to (100,
      // 50).
      const double limit = MaxX / std::cos(t);
      const double r = std::sqrt(double(d.X) * d.X + double(d.Y) * d.Y);
      if (r > limit && r > 0) {
        const double x = d.X, y = d.Y;
        d.X = RoundI(limit * x / r);
        d.Y = RoundI(limit * y / r);
      }
    });
  } catch (const std::exception&) {
    ShowErrorAccumulated("Exception in T2dEnvelopeDots.FixGridSavingAngle X=" + std::to_string(at) + " Y=" +
                         std::to_string(atRow));
  }
}

// The order matters. The recomputation brings the unpinned dots up to date, PinAll then holds
// every dot so the repaired positions become sources, and UnPinAll finally drops the pins the rest
// can reproduce. The set of pins afterwards can differ from the one before.
void T2DEnvelopeDots::InterpolateAndFixGrid() {
  InterpolateUntouchedDots();
  PinAll();
  FixGridSavingAngle();
  UnPinAll();
}

// Repairs folds in one sweep: where two neighbours have swapped their order relative to the start,
// both move to the middle. A start pair at X 0 and 100 that now stands at 60 and 40 gives a
// negative product, and both become 50. Columns are compared in X and rows in Y only; pairs with
// equal start coordinates are left alone. It works in place, so each pair sees the result of the
// ones before it.
void T2DEnvelopeDots::RemoveOverlappings() {
  if (!Shaped(*this)) return;
  for (int32_t i = 0; i < Cols; ++i)
    for (int32_t j = 0; j < Rows; ++j) {
      TDotPoint& d = Dots[size_t(i)][size_t(j)];
      const TDotPoint& s = StartDots[size_t(i)][size_t(j)];
      if (i + 1 < Cols) {
        TDotPoint& n = Dots[size_t(i + 1)][size_t(j)];
        const TDotPoint& ns = StartDots[size_t(i + 1)][size_t(j)];
        if ((int64_t(n.X) - d.X) * (int64_t(ns.X) - s.X) < 0) {
          const int32_t mid = DivI(int64_t(d.X) + n.X, 2);
          d.X = mid;
          n.X = mid;
        }
      }
      if (j + 1 < Rows) {
        TDotPoint& n = Dots[size_t(i)][size_t(j + 1)];
        const TDotPoint& ns = StartDots[size_t(i)][size_t(j + 1)];
        if ((int64_t(n.Y) - d.Y) * (int64_t(ns.Y) - s.Y) < 0) {
          const int32_t mid = DivI(int64_t(d.Y) + n.Y, 2);
          d.Y = mid;
          n.Y = mid;
        }
      }
    }
}

void T2DEnvelopeDots::ClampValues() {
  ForEach(*this, [](int32_t, int32_t, TDotPoint& d, TDotPoint&) {
    d.Value = std::clamp(int32_t(d.Value), -kMaxDotValue, kMaxDotValue);
  });
}

// --- Angular operations ---

namespace {

// Runs op on the dots an angular operation takes; a dot at the origin takes its start.
template <class Op>
void Angular(T2DEnvelopeDots& g, bool onlySelected, Op op) {
  ForEach(g, [&](int32_t, int32_t, TDotPoint& d, TDotPoint& s) {
    // A dot that starts at the origin, such as the centre, has no start direction to return to.
    if (s.X == 0 && s.Y == 0) return;
    if (onlySelected) {
      if (!d.Selected) return;
      // In selection mode the edited dots become sources; otherwise the recomputation would
      // overwrite them.
      d.Pinned = 1;
    }
    if (d.X == 0 && d.Y == 0) {
      d.X = s.X;
      d.Y = s.Y;
      return;
    }
    const double angle = std::atan2(double(d.X), double(d.Y));
    const double radius = std::sqrt(double(d.X) * d.X + double(d.Y) * d.Y);
    const double startAngle = std::atan2(double(s.X), double(s.Y));
    const double startRadius = std::sqrt(double(s.X) * s.X + double(s.Y) * s.Y);
    double a = angle, r = radius;
    op(a, r, startAngle, startRadius);
    // Sine goes with X and cosine with Y because the angle was taken as atan2(X, Y), measured from
    // +Y.
    d.X = RoundI(std::sin(a) * r);
    d.Y = RoundI(std::cos(a) * r);
  });
  g.FixGrid();
  g.Dirty = true;
}

}  // namespace

void T2DEnvelopeDots::ResetAngles(bool onlySelected) {
  Angular(*this, onlySelected, [](double& a, double&, double sa, double) { a = sa; });
}

void T2DEnvelopeDots::BlendAnglesToStart(bool onlySelected, float f) {
  Angular(*this, onlySelected, [f](double& a, double&, double sa, double) {
    // Brings the start angle to within half a turn of the current one so the blend takes the short
    // way. From 170 to -170 degrees the target becomes 190, and with f = 0.5 the dot goes to 180
    // instead of swinging through 0.
    if (sa - a > kPi) sa -= 2 * kPi;
    if (sa - a < -kPi) sa += 2 * kPi;
    a = (1 - double(f)) * a + double(f) * sa;
  });
}

void T2DEnvelopeDots::ResetRadii(bool onlySelected) {
  Angular(*this, onlySelected, [](double&, double& r, double, double sr) { r = sr; });
}

// Turns every dot counter-clockwise by a radians about (cx, cy), pinned or not. A quarter turn
// about the origin takes (100, 0) to (0, 100). The result is limited to the int32 range, not to
// the grid's bounds.
void T2DEnvelopeDots::RotateAround(float cx, float cy, float a) {
  const double c = std::cos(double(a)), s = std::sin(double(a));
  ForEach(*this, [&](int32_t, int32_t, TDotPoint& d, TDotPoint&) {
    const double dx = d.X - double(cx), dy = d.Y - double(cy);
    d.X = SaturateI(int64_t(RoundI(double(cx))) + RoundI(c * dx - s * dy));
    d.Y = SaturateI(int64_t(RoundI(double(cy))) + RoundI(s * dx + c * dy));
  });
}

namespace {

// Steps 1-3 of the spoke scaling; withValue also sets the values along the spoke.
void ScaleSpoke(T2DEnvelopeDots& g, int32_t spoke, int32_t value, float f, bool withValue) {
  if (!g.Circular || g.Rows < 2 || spoke < 0 || spoke >= g.Cols || g.Dots.size() != size_t(g.Cols)) return;
  auto& line = g.Dots[size_t(spoke)];
  if (line.size() != size_t(g.Rows)) return;
  const int32_t last = g.Rows - 1;
  int32_t b = last;
  double factor = f;
  if (factor > 1) {
    // Picks the ring that the factor carries close to the rim. With last = 8 and factor 1.5, 5.33
    // rounds to ring 5. With factor 3 ring 3 would overshoot to 9, so the next line lowers the
    // factor to 8/3 and it lands on the rim.
    b = std::max(RoundI(last / factor), 1);
    if (last < factor * b) factor = double(last) / b;
    const TDotPoint rim = line[size_t(last)];
    TDotPoint d = line[size_t(b)];
    d.Pinned = 1;
    // Puts the ring at its even share of the way to the rim first, so the scaling does not build
    // on an earlier edit of that dot.
    d.X = DivI(int64_t(b) * rim.X, last);
    d.Y = DivI(int64_t(b) * rim.Y, last);
    line[size_t(b)] = d;
  } else {
    // The inner dots lose their pins so that they can follow the shortened rim at the next
    // recomputation.
    for (int32_t j = 1; j <= last - 1; ++j) line[size_t(j)].Pinned = 0;
  }
  TDotPoint d = line[size_t(b)];
  d.Scale(static_cast<float>(factor));
  // The value falls off evenly toward the centre: ring 5 of 8 takes 5/8 of the given value,
  // truncated. Up to factor 1 the ring is the rim and takes all of it.
  if (withValue) d.Value = DivI(int64_t(value) * b, last);
  line[size_t(b)] = d;
  if (withValue) line[size_t(last)].Value = value;
}

}  // namespace

void T2DEnvelopeDots::SetSpokeScale(int32_t spoke, int32_t value, float f) { ScaleSpoke(*this, spoke, value, f, true); }

void T2DEnvelopeDots::SetSpokeRadius(int32_t spoke, float f) { ScaleSpoke(*this, spoke, 0, f, false); }

int32_t T2DEnvelopeDots::MeanVisibleX() const {
  int64_t sum = 0, n = 0;
  for (const auto& c : Dots)
    for (const auto& d : c)
      if (d.Visible) {
        sum += d.X;
        ++n;
      }
  return n > 0 ? DivI(sum, n) : 0;
}

int32_t T2DEnvelopeDots::MeanVisibleY() const {
  int64_t sum = 0, n = 0;
  for (const auto& c : Dots)
    for (const auto& d : c)
      if (d.Visible) {
        sum += d.Y;
        ++n;
      }
  return n > 0 ? DivI(sum, n) : 0;
}

// The longest distance between direct neighbours along rows and columns. Squares are compared and
// the root is taken once at the end.
int32_t T2DEnvelopeDots::MaxTension() const {
  if (!Shaped(*this)) return 0;
  int64_t best = 0;
  for (int32_t i = 0; i < Cols; ++i)
    for (int32_t j = 0; j < Rows; ++j) {
      const TDotPoint& d = Dots[size_t(i)][size_t(j)];
      if (i + 1 < Cols) best = std::max(best, Squared(d, Dots[size_t(i + 1)][size_t(j)]));
      if (j + 1 < Rows) best = std::max(best, Squared(d, Dots[size_t(i)][size_t(j + 1)]));
    }
  return RoundI(std::sqrt(double(best)));
}

// The shortest distance between visible direct neighbours. It is 0 both when two of them coincide
// and when there is no visible pair.
int32_t T2DEnvelopeDots::MinVisibleDistance() const {
  if (!Shaped(*this)) return 0;
  int64_t best = -1;
  for (int32_t i = 0; i < Cols; ++i)
    for (int32_t j = 0; j < Rows; ++j) {
      const TDotPoint& d = Dots[size_t(i)][size_t(j)];
      if (!d.Visible) continue;
      auto take = [&](const TDotPoint& n) {
        if (!n.Visible) return;
        const int64_t q = Squared(d, n);
        if (best < 0 || q < best) best = q;
      };
      if (i + 1 < Cols) take(Dots[size_t(i + 1)][size_t(j)]);
      if (j + 1 < Rows) take(Dots[size_t(i)][size_t(j + 1)]);
    }
  return best < 0 ? 0 : RoundI(std::sqrt(double(best)));
}

// --- Pull in, push out ---

void T2DEnvelopeDots::PullInPushOut(float px, float py, float strength, bool fromStart, bool allDots,
                                    bool angular, bool moveX, bool moveY) {
  try {
    auto weight = [&](const TDotPoint& d, const TDotPoint& s) {
      const TDotPoint& ref = fromStart ? s : d;
      const double dx = px - double(ref.X), dy = py - double(ref.Y);
      return std::min(1.0, std::exp(-(dx * dx + dy * dy) / kPullWidth));
    };
    double tx = px, ty = py;
    // When distances are measured from the start positions, the target becomes the weighted mean
    // of where those dots are now, so it follows a region that has already been moved. With almost
    // no weight in reach the given point is kept, which also avoids dividing by zero.
    if (fromStart) {
      double sw = 0, sx = 0, sy = 0;
      ForEach(*this, [&](int32_t, int32_t, TDotPoint& d, TDotPoint& s) {
        const double w = weight(d, s);
        sw += w;
        sx += w * d.X;
        sy += w * d.Y;
      });
      if (sw > 0.001) {
        tx = sx / sw;
        ty = sy / sw;
      }
    }
    ForEach(*this, [&](int32_t, int32_t, TDotPoint& d, TDotPoint& s) {
      if (!allDots && !d.Selected) return;
      const double b = weight(d, s) * strength;
      const int32_t nx = RoundI((1 - b) * d.X + b * tx);
      const int32_t ny = RoundI((1 - b) * d.Y + b * ty);
      // A dot that moves by more than one unit in total becomes a source, so the recomputation
      // does not undo the pull.
      if (std::llabs(int64_t(nx) - d.X) + std::llabs(int64_t(ny) - d.Y) > 1) d.Pinned = 1;
      if (angular) {
        // Keeps the distance from the origin and applies only the change of direction the move
        // would cause.
        const double turn = std::atan2(double(ny), double(nx)) - std::atan2(double(d.Y), double(d.X));
        d.Rotate(static_cast<float>(turn));
      } else if (Rotated) {
        // The turned frame: a along (1, 1), b along (-1, 1).
        double a = (double(d.X) + d.Y) * kTurn45, c = (double(d.Y) - d.X) * kTurn45;
        // In the turned frame the two switches choose between the diagonals, so replacing one
        // coordinate leaves the other as it was.
        if (moveX) a = (double(nx) + ny) * kTurn45;
        if (moveY) c = (double(ny) - nx) * kTurn45;
        // Transforms back to grid axes. Twice 0.7071 squared is 0.99998, so an unmoved coordinate
        // rounds back to itself up to about 26000.
        d.X = RoundI((a - c) * kTurn45);
        d.Y = RoundI((a + c) * kTurn45);
      } else {
        if (moveX) d.X = nx;
        if (moveY) d.Y = ny;
      }
    });
    FixGrid();
    Dirty = true;
  } catch (const std::exception&) {
    ShowErrorAccumulated("Exception in T2dEnvelopeDots.PullInPushOut");
  }
}

// --- Smoothing ---

void T2DEnvelopeDots::Smooth(bool smoothX, bool smoothY, bool onlySelected, bool keepSum, bool skipMiddle,
                             bool smoothValues) {
  if (!Shaped(*this)) return;
  try {
    // Edge dots read their neighbours from this copy, so their results do not depend on the order
    // in which they are visited.
    const T2DDotsArray copy = Dots;
    auto take = [&](int32_t i, int32_t j) { return !onlySelected || Dots[size_t(i)][size_t(j)].Selected; };
    // Joins the last spoke to the first. The extra addition is needed because % keeps the sign in
    // C++: with 16 columns, column -2 must become 14.
    auto wrap = [&](int32_t i) { return ((i % Cols) + Cols) % Cols; };
    // A circular grid smooths every spoke. A rectangular one leaves out the first and last column
    // here and the first and last row in the column loop below, so its four corners never move.
    const int32_t firstCol = Circular ? 0 : 1, lastCol = Circular ? Cols - 1 : Cols - 2;
    const int32_t last = Rows - 1;
    // Edge rows, along the row with 32:1:1 weights, from the copy.
    for (int32_t i = firstCol; i <= lastCol; ++i)
      for (int32_t j : {0, last}) {
        if (!take(i, j)) {
          // With a single row both entries of the list are row 0, and it must not be smoothed
          // twice.
          if (last == 0) break;
          continue;
        }
        const TDotPoint& l = copy[size_t(wrap(i - 1))][size_t(j)];
        const TDotPoint& r = copy[size_t(wrap(i + 1))][size_t(j)];
        const TDotPoint& c = copy[size_t(i)][size_t(j)];
        TDotPoint d = Dots[size_t(i)][size_t(j)];
        int64_t extraX = 0, extraY = 0;
        if (Circular && j == last && j != 0) {
          const TDotPoint& l2 = copy[size_t(wrap(i - 2))][size_t(j)];
          const TDotPoint& r2 = copy[size_t(wrap(i + 2))][size_t(j)];
          // Plain averaging would draw a round rim inward. With 16 even spokes, a dot at X 100 has
          // neighbours at 92 and second neighbours at 71, so the term is 2 * (42 / 5) = 16 and the
          // result stays 100, where without it 99 would come out.
          extraX = 2 * ((int64_t(l.X) + r.X - l2.X - r2.X) / 5);
          extraY = 2 * ((int64_t(l.Y) + r.Y - l2.Y - r2.Y) / 5);
        }
        d.X = DivI(32 * int64_t(c.X) + l.X + r.X + extraX + 2, 34);
        d.Y = DivI(32 * int64_t(c.Y) + l.Y + r.Y + extraY + 2, 34);
        d.Value = DivI(32 * int64_t(c.Value) + l.Value + r.Value + 2, 34);
        Dots[size_t(i)][size_t(j)] = d;
        if (last == 0) break;
      }
    if (!Circular)
      for (int32_t i = 0; i < Cols; i += std::max(Cols - 1, 1))
        for (int32_t j = 1; j <= last - 1; ++j) {
          if (!take(i, j)) continue;
          const TDotPoint& b = copy[size_t(i)][size_t(j - 1)];
          const TDotPoint& a = copy[size_t(i)][size_t(j + 1)];
          const TDotPoint& c = copy[size_t(i)][size_t(j)];
          TDotPoint d = Dots[size_t(i)][size_t(j)];
          d.X = DivI(32 * int64_t(c.X) + a.X + b.X + 2, 34);
          d.Y = DivI(32 * int64_t(c.Y) + a.Y + b.Y + 2, 34);
          d.Value = DivI(32 * int64_t(c.Value) + a.Value + b.Value + 2, 34);
          Dots[size_t(i)][size_t(j)] = d;
        }
    // Inner dots in place: forward, then backward with the smaller rounding term.
    const int32_t middle = (Cols - 1) / 2;
    // Weights the dot 32 to 1 against each of its four neighbours, hence the divisor 36.
    // Neighbours are read live, so some have already been smoothed in the same sweep. If a dot is
    // at 0 and its neighbours at 5, a rounding term of 18 gives 1, while the 5 of the second sweep
    // gives 0.
    auto inner = [&](int32_t i, int32_t j, int64_t rounding) {
      if (!take(i, j) || (skipMiddle && i == middle)) return;
      const TDotPoint l = Dots[size_t(wrap(i - 1))][size_t(j)];
      const TDotPoint r = Dots[size_t(wrap(i + 1))][size_t(j)];
      const TDotPoint b = Dots[size_t(i)][size_t(j - 1)];
      const TDotPoint a = Dots[size_t(i)][size_t(j + 1)];
      TDotPoint d = Dots[size_t(i)][size_t(j)];
      const int32_t nx = DivI(32 * int64_t(d.X) + l.X + r.X + a.X + b.X + rounding, 36);
      const int32_t ny = DivI(32 * int64_t(d.Y) + l.Y + r.Y + a.Y + b.Y + rounding, 36);
      if (keepSum && Rotated) {
        const int64_t sum = int64_t(d.X) + d.Y;
        // Keeps the dot on its ray from the origin and scales it until X + Y, its place along the
        // turned grid's main diagonal, equals the smoothed sum. A sum of zero or less gives no
        // usable ratio, so the dot stays put.
        const double k = sum <= 0 ? 1.0 : double(int64_t(smoothX ? nx : d.X) + (smoothY ? ny : d.Y)) / double(sum);
        d.Scale(static_cast<float>(k));
      } else {
        if (smoothX) d.X = nx;
        if (smoothY) d.Y = ny;
      }
      if (smoothValues) d.Value = DivI(32 * int64_t(d.Value) + l.Value + r.Value + a.Value + b.Value + rounding, 36);
      Dots[size_t(i)][size_t(j)] = d;
    };
    for (int32_t i = firstCol; i <= lastCol; ++i)
      for (int32_t j = 1; j <= last - 1; ++j) inner(i, j, 18);
    // The second sweep runs the other way, which offsets the lean toward the starting corner that
    // a single in-place sweep would leave.
    for (int32_t i = lastCol; i >= firstCol; --i)
      for (int32_t j = last - 1; j >= 1; --j) inner(i, j, 5);
  } catch (const std::exception&) {
    ShowErrorAccumulated("Exception in T2dEnvelopeDots.Smooth, X=0, Y=0");
  }
}

void T2DEnvelopeDots::SmoothDot(int32_t col, int32_t row, bool doValue, bool doY, bool doX) {
  if (!Shaped(*this) || col < 0 || col >= Cols || row < 0 || row >= Rows) return;
  // Returns a copy. A neighbour outside the grid is replaced by the nearest dot inside, so an edge
  // dot stands in for its own missing neighbour and is held back a little.
  auto at = [&](int32_t i, int32_t j) {
    return Dots[size_t(std::clamp(i, 0, Cols - 1))][size_t(std::clamp(j, 0, Rows - 1))];
  };
  const TDotPoint l = at(col - 1, row), r = at(col + 1, row), b = at(col, row - 1), a = at(col, row + 1);
  TDotPoint d = Dots[size_t(col)][size_t(row)];
  if (doX) d.X = DivI(32 * int64_t(d.X) + l.X + r.X + a.X + b.X + 18, 36);
  if (doY) d.Y = DivI(32 * int64_t(d.Y) + l.Y + r.Y + a.Y + b.Y + 18, 36);
  if (doValue) d.Value = DivI(32 * int64_t(d.Value) + l.Value + r.Value + a.Value + b.Value + 18, 36);
  Dots[size_t(col)][size_t(row)] = d;
}

// Smooths both ends of every row or column link that is longer than limit. It is one sweep in
// place, so a link can still exceed the limit afterwards; MaxTension measures what is left.
void T2DEnvelopeDots::SmoothTensions(int32_t limit) {
  if (!Shaped(*this)) return;
  const int64_t limit2 = int64_t(limit) * limit;
  for (int32_t i = 0; i < Cols; ++i)
    for (int32_t j = 0; j < Rows; ++j) {
      const bool right = i + 1 < Cols && Squared(Dots[size_t(i)][size_t(j)], Dots[size_t(i + 1)][size_t(j)]) > limit2;
      const bool up = j + 1 < Rows && Squared(Dots[size_t(i)][size_t(j)], Dots[size_t(i)][size_t(j + 1)]) > limit2;
      if (!right && !up) continue;
      SmoothDot(i, j, true, true, true);
      if (i + 1 < Cols) SmoothDot(i + 1, j, true, true, true);
      if (j + 1 < Rows) SmoothDot(i, j + 1, true, true, true);
    }
  // The copies of the centre were smoothed separately with different neighbours, so they are set
  // to their common mean to remain one dot.
  if (Circular && Cols > 1) {
    int64_t sx = 0, sy = 0, sv = 0;
    for (int32_t i = 0; i < Cols; ++i) {
      const TDotPoint& d = Dots[size_t(i)][0];
      sx += d.X;
      sy += d.Y;
      sv += d.Value;
    }
    for (int32_t i = 0; i < Cols; ++i) {
      TDotPoint& d = Dots[size_t(i)][0];
      d.X = DivI(sx, Cols);
      d.Y = DivI(sy, Cols);
      d.Value = DivI(sv, Cols);
    }
  }
}

// Moves this grid the fraction f of the way to the other, with f = 1 taking over its positions and
// values. A dot pinned in either grid ends up pinned; the start dots are not blended. Grids of
// different sizes are reported and left unchanged.
void T2DEnvelopeDots::BlendWith(const T2DEnvelopeDots& other, float f) {
  if (other.Cols != Cols || other.Rows != Rows || !Shaped(*this) || !Shaped(other)) {
    ShowErrorAccumulated("Error in T2DEnvelopeDots.BlendWith: Grid sizes are different");
    return;
  }
  const double k = f;
  ForEach(*this, [&](int32_t i, int32_t j, TDotPoint& d, TDotPoint&) {
    const TDotPoint& o = other.Dots[size_t(i)][size_t(j)];
    d.X = RoundI(k * o.X + (1 - k) * d.X);
    d.Y = RoundI(k * o.Y + (1 - k) * d.Y);
    d.Value = RoundI(k * o.Value + (1 - k) * d.Value);
    d.Pinned = (d.Pinned || o.Pinned) ? 1 : 0;
  });
}

// Rebuilds the lattice with new dimensions while keeping the shape: each new start position is
// looked up in a copy of the old grid, which supplies the moved position and the value.
void T2DEnvelopeDots::Resample(int32_t cols, int32_t rows, int32_t bound, bool circular) {
  if (cols == Cols && rows == Rows) return;
  // The copy must be taken before the bounds and sizes change, as those calls rework the dots. Its
  // events are cleared so that lookups in it cannot reach the handlers of the live grid.
  T2DEnvelopeDots old(*this);
  old.OnChange = nullptr;
  old.OnBoundsChange = nullptr;
  // Read before resizing, because any resize clears PinnedMode.
  const bool keepPins = PinnedMode;
  if (bound != 0) SetBounds(-bound, -bound, bound, bound);
  SetNumberOfDotsRow(rows);
  SetNumberOfDotsCol(cols);
  if (circular)
    InitializeCircular(true);
  else
    InitializeRectangular(true);
  // An old grid with fewer than two columns or rows has no cell to interpolate in, so the new one
  // keeps its fresh layout.
  if (old.Cols >= 2 && old.Rows >= 2 && Shaped(old))
    ForEach(*this, [&](int32_t, int32_t, TDotPoint& d, TDotPoint& s) {
      float x = static_cast<float>(s.X), y = static_cast<float>(s.Y);
      const float v = old.Interpolation(x, y);
      d.X = RoundI(x);
      d.Y = RoundI(y);
      d.Value = RoundI(v);
      // Every sampled dot is pinned at first; unless all were pinned before, UnPinAll below drops
      // the pins that are not needed for the shape.
      d.Pinned = 1;
      // Fresh coordinates are needed, since the first lookup has replaced x and y with the moved
      // position.
      float sx = static_cast<float>(s.X), sy = static_cast<float>(s.Y), w = 0;
      old.InterpolationSelection(sx, sy, w);
      d.Selected = w > 0.1f ? 1 : 0;
    });
  if (keepPins)
    PinnedMode = true;
  else
    UnPinAll();
}

// --- Random shapes ---

namespace {

// A corner moved along one of its two edges: the first form for d <= 0, the second for d > 0.
void MoveCorner(TDotPoint& c, int32_t d, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (d <= 0) {
    c.X = x0;
    c.Y = y0;
  } else {
    c.X = x1;
    c.Y = y1;
  }
}

}  // namespace

// Slides corners along the edges by a random amount of up to a. The signs are arranged so that
// each corner moves inward: for corner (0, last row), -30 lowers Y from MaxY by 30 and 20 raises X
// from MinX by 20. With keepTwo, the corners (0, 0) and (last, last) stay.
void T2DEnvelopeDots::RandomizeCorners(int32_t a, bool keepTwo, std::mt19937& random) {
  if (!Shaped(*this)) return;
  auto amount = [&] { return Random(random, SaturateI(2 * int64_t(a))) - a; };
  const int32_t cl = Cols - 1, rl = Rows - 1;
  int32_t d = amount();
  MoveCorner(Dots[0][size_t(rl)], d, MinX, SaturateI(int64_t(MaxY) + d), SaturateI(int64_t(MinX) + d), MaxY);
  d = amount();
  MoveCorner(Dots[size_t(cl)][0], d, SaturateI(int64_t(MaxX) + d), MinY, MaxX, SaturateI(int64_t(MinY) + d));
  if (!keepTwo) {
    d = amount();
    MoveCorner(Dots[size_t(cl)][size_t(rl)], d, MaxX, SaturateI(int64_t(MaxY) + d), SaturateI(int64_t(MaxX) - d), MaxY);
    d = amount();
    MoveCorner(Dots[0][0], d, SaturateI(int64_t(MinX) - d), MinY, MinX, SaturateI(int64_t(MinY) + d));
  }
  InterpolateUntouchedDots();
}

void T2DEnvelopeDots::RandomizeCornerRegions(int32_t a, bool keepTwo, std::mt19937& random) {
  if (!Shaped(*this) || Cols < 2 || Rows < 2) return;
  const int32_t cl = Cols - 1, rl = Rows - 1;
  // Releases the edge neighbours of the two corners that are always treated, so that a pin from an
  // earlier run does not hold the edge in its old shape.
  Dots[1][size_t(rl)].Pinned = 0;
  Dots[0][size_t(rl - 1)].Pinned = 0;
  Dots[size_t(cl - 1)][0].Pinned = 0;
  Dots[size_t(cl)][1].Pinned = 0;
  const int32_t spacingX = DivI(int64_t(MaxX) - MinX, cl), spacingY = DivI(int64_t(MaxY) - MinY, cl);
  // One corner: moved along an edge, or kept while an edge neighbour is pinned near it.
  // (hx, hy): the neighbour along the horizontal edge, (vx, vy) along the vertical one; sx, sy
  // the directions toward the inside.
  auto corner = [&](int32_t ci, int32_t cj, int32_t x, int32_t y, int32_t sx, int32_t sy, int32_t fx0, int32_t fy0,
                    int32_t fx1, int32_t fy1, int32_t d) {
    TDotPoint& c = Dots[size_t(ci)][size_t(cj)];
    // One draw in two slides the corner itself. Otherwise the corner returns to its place and one
    // of its two edge neighbours is pinned within one cell of it, which bends the edge right
    // beside the corner.
    if (Random(random, 2) == 0) {
      MoveCorner(c, d, fx0, fy0, fx1, fy1);
      return;
    }
    c.X = x;
    c.Y = y;
    if (Random(random, 2) == 0) {
      TDotPoint& n = Dots[size_t(ci + sx)][size_t(cj)];
      n.X = SaturateI(int64_t(x) + int64_t(sx) * Random(random, spacingX));
      n.Y = y;
      n.Pinned = 1;
    } else {
      TDotPoint& n = Dots[size_t(ci)][size_t(cj + sy)];
      n.X = x;
      n.Y = SaturateI(int64_t(y) + int64_t(sy) * Random(random, spacingY));
      n.Pinned = 1;
    }
  };
  auto amount = [&] { return Random(random, SaturateI(2 * int64_t(a))) - a; };
  // The amount is drawn even if the corner then stays in place. The order of the draws decides the
  // shape a given seed produces, so moving a draw changes the results.
  int32_t d = amount();
  corner(0, rl, MinX, MaxY, 1, -1, MinX, SaturateI(int64_t(MaxY) + d), SaturateI(int64_t(MinX) + d), MaxY, d);
  d = amount();
  corner(cl, 0, MaxX, MinY, -1, 1, SaturateI(int64_t(MaxX) + d), MinY, MaxX, SaturateI(int64_t(MinY) + d), d);
  if (!keepTwo) {
    d = amount();
    corner(cl, rl, MaxX, MaxY, -1, -1, MaxX, SaturateI(int64_t(MaxY) + d), SaturateI(int64_t(MaxX) - d), MaxY, d);
  }
  InterpolateUntouchedDots();
}

// Puts the first corner on (0, 0) and the last on (MaxX, MaxY), then pins one edge neighbour of
// each at a random place near it. With MaxX = 800 and nine columns the horizontal step is 100, so
// a draw of 30 puts the neighbour at X 30 at the start or 770 at the end.
void T2DEnvelopeDots::RandomizeCornerSteps(std::mt19937& random) {
  if (!Shaped(*this) || Cols < 2 || Rows < 2) return;
  const int32_t cl = Cols - 1, rl = Rows - 1;
  Dots[1][0].Pinned = 0;
  Dots[0][1].Pinned = 0;
  Dots[size_t(cl - 1)][size_t(rl)].Pinned = 0;
  Dots[size_t(cl)][size_t(rl - 1)].Pinned = 0;
  const int32_t stepX = DivI(MaxX, cl), stepY = DivI(MaxY, cl);
  TDotPoint& first = Dots[0][0];
  first.X = 0;
  first.Y = 0;
  if (Random(random, 2) == 0) {
    TDotPoint& n = Dots[1][0];
    n.X = Random(random, stepX);
    n.Y = 0;
    n.Pinned = 1;
  } else {
    TDotPoint& n = Dots[0][1];
    n.X = 0;
    n.Y = Random(random, stepY);
    n.Pinned = 1;
  }
  TDotPoint& lastDot = Dots[size_t(cl)][size_t(rl)];
  lastDot.X = MaxX;
  lastDot.Y = MaxY;
  if (Random(random, 2) == 0) {
    TDotPoint& n = Dots[size_t(cl)][size_t(rl - 1)];
    n.X = MaxX;
    n.Y = MaxY - Random(random, stepY);
    n.Pinned = 1;
  } else {
    TDotPoint& n = Dots[size_t(cl - 1)][size_t(rl)];
    n.X = MaxX - Random(random, stepX);
    n.Y = MaxY;
    n.Pinned = 1;
  }
  InterpolateUntouchedDots();
}

// Shifts count randomly drawn dots and pins them. The same dot can be drawn again, and its shifts
// then add up, with each result held inside the bounds.
void T2DEnvelopeDots::RandomJitter(int32_t count, int32_t amount, std::mt19937& random) {
  if (!Shaped(*this)) return;
  const int32_t loX = std::min(MinX, MaxX), hiX = std::max(MinX, MaxX);
  const int32_t loY = std::min(MinY, MaxY), hiY = std::max(MinY, MaxY);
  for (int32_t k = 0; k < count; ++k) {
    const int32_t i = Random(random, Cols), j = Random(random, Rows);
    TDotPoint d = Dots[size_t(i)][size_t(j)];
    const int32_t dx = Random(random, SaturateI(2 * int64_t(amount))) - amount;
    const int32_t dy = Random(random, SaturateI(2 * int64_t(amount))) - amount;
    d.X = std::clamp(SaturateI(int64_t(d.X) + dx), loX, hiX);
    d.Y = std::clamp(SaturateI(int64_t(d.Y) + dy), loY, hiY);
    d.Pinned = 1;
    Dots[size_t(i)][size_t(j)] = d;
    // The centre exists once in every spoke, so a shifted centre is copied to all of them.
    if (Circular && j == 0)
      for (int32_t s = 0; s < Cols; ++s) Dots[size_t(s)][0] = d;
  }
  InterpolateUntouchedDots();
  FireOnChange();
}

// Turns the rim dots onto a few random directions with their radius kept, then lets the
// recomputation carry the unpinned dots along.
void T2DEnvelopeDots::RandomizeSpokes(std::mt19937& random) {
  if (!Shaped(*this)) return;
  // Gives two to four directions; the array below has room for four, so the upper limit must not
  // grow without it.
  const int32_t k = 2 + Random(random, 3);
  double directions[4] = {};
  // Each direction starts at its even share of the circle and is moved on by up to one and a half
  // shares. With two directions, the first lies between 0 and 270 degrees and the second between
  // 180 and 450, so they can come close together or change order.
  for (int32_t m = 0; m < k; ++m) directions[m] = RandomFraction(random) * 2 * kPi / k * 1.5 + 2 * m * kPi / k;
  const int32_t rim = Rows - 1;
  for (int32_t i = 0; i < Cols; ++i) {
    TDotPoint d = Dots[size_t(i)][size_t(rim)];
    const float angle = d.Angle();
    int32_t chosen = 0;
    for (int32_t m = 1; m < k; ++m)
      if (std::fabs(AngleDifference(static_cast<float>(directions[m]), angle)) <
          std::fabs(AngleDifference(static_cast<float>(directions[m - 1]), angle)))
        chosen = m;
    d.SetAngle(static_cast<float>(directions[chosen]));
    Dots[size_t(i)][size_t(rim)] = d;
  }
  InterpolateUntouchedDots();
}

}  // namespace chromlet
