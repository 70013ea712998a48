/*
 * Maps a grid of dots between grid coordinates and pixels, finds the dot or cell at a position,
 * and edits dots by nudging, dragging or applying a tool. GridCalibrate reads the plot size and
 * origin, so these must be computed first, as CalcGridPlotArea does. In a circular grid row 0 of
 * every column stands for the one centre, so edits to it are spread across the columns. Edited
 * dots are pinned before InterpolateUntouchedDots runs on the grid.
 */
#include "components/DisplacementGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>

#include "grading/models/LuminanceShiftAmount.h"

namespace chromlet {

namespace {

constexpr double kHalfSqrt2 = 0.7071;

int32_t Saturate(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Infinities and NaN give 0, and halves go to the even neighbour in the default rounding mode, so
// 2.5 gives 2.
int32_t Nearest(double v) {
  if (!std::isfinite(v)) return 0;
  return Saturate(int64_t(std::nearbyint(std::clamp(v, -2147483648.0, 2147483647.0))));
}

// A double as an index in 0..last: clamped first, so only finite, representable values are
// converted; a NaN gives 0.
int32_t ClampedTrunc(double v, int32_t last) {
  if (std::isnan(v) || last <= 0) return 0;
  return int32_t(std::trunc(std::clamp(v, 0.0, double(last))));
}

int32_t Div(int64_t a, int64_t b) { return b == 0 ? 0 : Saturate(a / b); }

void ClampDot(TDotPoint& d, const T2DEnvelopeDots& g) {
  d.X = std::clamp(d.X, std::min(g.MinX, g.MaxX), std::max(g.MinX, g.MaxX));
  d.Y = std::clamp(d.Y, std::min(g.MinY, g.MaxY), std::max(g.MinY, g.MaxY));
  d.Value = std::clamp(d.Value, -128, 128);
}

// Checks the nominal Cols and Rows as well as the real vector sizes, since the two could disagree.
// It has to pass before Dots is indexed with c and r.
bool Valid(const T2DEnvelopeDots& g, int32_t c, int32_t r) {
  return c >= 0 && r >= 0 && c < g.Cols && r < g.Rows && size_t(c) < g.Dots.size() &&
         size_t(r) < g.Dots[size_t(c)].size();
}

// Columns are compared one by one because each is a vector with its own length.
bool SameShape(const T2DEnvelopeDots& a, const T2DEnvelopeDots& b) {
  if (a.Dots.size() != b.Dots.size()) return false;
  for (size_t c = 0; c < a.Dots.size(); ++c)
    if (a.Dots[c].size() != b.Dots[c].size()) return false;
  return true;
}

}  // namespace

bool CalcGridPlotArea(TGridPlot& p) {
  // An empty X range leaves the plot fields as they were and reports false.
  if (p.MaxX == p.MinX) return false;
  const int64_t w = p.Width, h = p.Height, spanX = int64_t(p.MaxX) - p.MinX, spanY = int64_t(p.MaxY) - p.MinY;
  if (!p.Rotated) {
    p.PlotWidth = Saturate(w - 2 * int64_t(p.Margin));
    p.PlotHeight = Saturate(h - 2 * int64_t(p.Margin));
    p.OriginX = Div(w * -int64_t(p.MinX), spanX);
    p.OriginY = spanY == 0 ? 0 : Saturate(-int64_t(p.MinY) * p.PlotHeight / spanY + p.Margin);
  } else {
    // A rotated plot is square, its side the smaller dimension less 2 pixels, and it ignores
    // Margin.
    p.PlotWidth = p.PlotHeight = Saturate(std::min(w - 2, h - 2));
    p.OriginX = Saturate(int64_t(Div(w * -int64_t(p.MinX), spanX)) - 1);
    p.OriginY = Saturate(int64_t(Div(h * -int64_t(p.MinY), spanY)) - 1);
  }
  return true;
}

TGridPoint GridCalibrate(const TGridPlot& p, int32_t x, int32_t y, bool toPixels) {
  if (p.ZoomX <= 0 || p.ZoomY <= 0 || p.PlotWidth <= 0 || p.PlotHeight <= 0 || p.Width <= 0 || p.Height <= 0)
    return {};
  const int32_t halfW = p.PlotWidth / 2, halfH = p.PlotHeight / 2;
  if (toPixels) {
    int32_t px = Saturate(int64_t(x) * p.PlotWidth / p.ZoomX + p.OriginX);
    // Grid y grows upwards and pixel y downwards, hence the minus sign. With Height, PlotHeight
    // and ZoomY all 200 and OriginY 100, y = 50 lands on pixel 49 and y = 0 on 99.
    int32_t py = Saturate(-int64_t(y) * p.PlotHeight / p.ZoomY + p.Height - 1 - p.OriginY);
    if (p.Rotated) {
      // Turns the point by 45 degrees about the plot's middle and shrinks it by about 0.7071, so
      // an offset of (100, 0) becomes (50, -50).
      const double m = double(px) - halfW, o = double(py) - halfH;
      px = Saturate(int64_t(Nearest((kHalfSqrt2 * m + kHalfSqrt2 * o) * kHalfSqrt2)) + halfW);
      py = Saturate(int64_t(Nearest((-kHalfSqrt2 * m + kHalfSqrt2 * o) * kHalfSqrt2)) + halfH);
    }
    return {px, py};
  }
  int64_t px = x, py = y;
  if (p.Rotated) {
    // Undoes the rotation above by dividing where it multiplied: (50, -50) returns to (100, 0). It
    // must come before the origin and zoom are removed, the reverse of the order used towards
    // pixels.
    const double a = double(px) - halfW, b = double(py) - halfH;
    px = int64_t(Nearest((kHalfSqrt2 * a - kHalfSqrt2 * b) / kHalfSqrt2)) + halfW;
    py = int64_t(Nearest((kHalfSqrt2 * a + kHalfSqrt2 * b) / kHalfSqrt2)) + halfH;
  }
  return {Saturate((px - p.OriginX) * p.ZoomX / p.PlotWidth + 1),
          Saturate((int64_t(p.Height) - py - p.OriginY - 1) * p.ZoomY / p.PlotHeight)};
}

void GridDotAt(const T2DEnvelopeDots& g, const TGridPlot& plot, int32_t x, int32_t y, bool stopMoveAngle,
               int32_t& col, int32_t& row) {
  col = row = -1;
  // A dot within reach scores at most 10 + 100, so 111 admits the first one. The penalty of 100
  // lets a pinned dot within 10 pixels beat every unpinned one, even a nearer one; on equal scores
  // the later dot wins.
  int64_t best = 111;
  for (int32_t c = 0; c < g.Cols; ++c)
    for (int32_t r = 0; r < g.Rows; ++r) {
      if (!Valid(g, c, r)) continue;
      const TDotPoint d = g.Dots[size_t(c)][size_t(r)];
      const TGridPoint p = GridCalibrate(plot, d.X, d.Y, true);
      const int64_t dist = std::llabs(int64_t(p.X) - x) + std::llabs(int64_t(p.Y) - y);
      const int64_t score = d.Pinned ? dist : dist + 100;
      if (score <= best && dist <= 10 && d.Visible) {
        best = score;
        const bool corner = (c == 0 || c == g.Cols - 1) && (r == 0 || r == g.Rows - 1);
        if (stopMoveAngle && corner) continue;
        col = c;
        row = r;
      }
    }
}

void GridCellAt(const T2DEnvelopeDots& g, double x, double y, int32_t& col, int32_t& row) {
  const int32_t lastCol = std::max(g.Cols - 1, 0), lastRow = std::max(g.Rows - 1, 0);
  const double spanX = double(g.MaxX) - g.MinX, spanY = double(g.MaxY) - g.MinY;
  if (!g.Circular) {
    // The signed span also handles reversed bounds. Five columns over 0..100 put x = 60 at 4 * 60
    // / 100 = 2.4, column 2. A position on the maximum gives the last column, which has no
    // neighbour to its right.
    col = spanX == 0 ? 0 : ClampedTrunc(lastCol * (x - g.MinX) / spanX, lastCol);
    row = spanY == 0 ? 0 : ClampedTrunc(lastRow * (y - g.MinY) / spanY, lastRow);
    return;
  }
  const double pi = std::numbers::pi;
  const int32_t n = g.Cols;
  if (n <= 0 || !std::isfinite(x) || !std::isfinite(y)) {
    col = row = 0;
    return;
  }
  // The angle runs from the y axis towards x. Adding two full turns keeps it positive so that
  // truncation rounds down, and the modulo removes them again: 60 degrees with 8 columns gives
  // 17.33, then 17 % 8 = 1.
  const double theta = std::atan2(x, y) + 4 * pi;
  col = int32_t(int64_t(std::trunc(n * theta / (2 * pi))) % n);
  // q counts half sectors. For even q the nearest sector boundary lies behind theta, for odd q
  // ahead, so phi is the signed angle to that boundary and at most pi / n in size.
  const int64_t q = int64_t(std::trunc(n * theta / pi));
  const double phi = double(q) * pi / n + ((q & 1) ? pi / n : 0.0) - theta;
  const double radius = spanX / 2, spoke = std::cos(pi / n);
  if (radius == 0 || spoke == 0) {
    row = 0;
  } else {
    row = ClampedTrunc(std::sqrt(x * x + y * y) / radius * lastRow * std::cos(phi) / spoke, lastRow);
  }
  col = std::clamp(col, 0, lastCol);
}

// Only position and value are spread; each column's centre dot keeps its own pinned, selected and
// visible state.
void GridCopyCentre(T2DEnvelopeDots& g, int32_t col) {
  if (!Valid(g, col, 0)) return;
  const TDotPoint centre = g.Dots[size_t(col)][0];
  for (int32_t c = 0; c < g.Cols; ++c) {
    if (!Valid(g, c, 0)) continue;
    TDotPoint d = g.Dots[size_t(c)][0];
    d.X = centre.X;
    d.Y = centre.Y;
    d.Value = centre.Value;
    g.Dots[size_t(c)][0] = d;
  }
}

void GridMoveSelection(T2DEnvelopeDots& g, int32_t dx, int32_t dy, int32_t dv) {
  if (g.Rotated) {
    // Converts a step along the screen, dy counted upwards, to the turned grid axes, matching
    // GridCalibrate: (1, 0) becomes (1, -1).
    const int32_t rx = Saturate(int64_t(dx) + dy), ry = Saturate(int64_t(dy) - dx);
    dx = rx;
    dy = ry;
  }
  if (g.MaxY < g.MinY) dy = -dy;
  auto move = [&](int32_t c, int32_t r) {
    TDotPoint d = g.Dots[size_t(c)][size_t(r)];
    d.Pinned = 1;
    d.X = Saturate(int64_t(d.X) + dx);
    d.Y = Saturate(int64_t(d.Y) + dy);
    d.Value = Saturate(int64_t(d.Value) + dv);
    ClampDot(d, g);
    g.Dots[size_t(c)][size_t(r)] = d;
  };
  bool any = false;
  for (int32_t c = 0; c < g.Cols; ++c)
    for (int32_t r = 0; r < g.Rows; ++r)
      if (Valid(g, c, r) && g.Dots[size_t(c)][size_t(r)].Selected) {
        move(c, r);
        any = true;
      }
  // Runs after all moves. The first selected centre dot sets every column, so later passes copy
  // equal values.
  if (g.Circular)
    for (int32_t c = 0; c < g.Cols; ++c)
      if (Valid(g, c, 0) && g.Dots[size_t(c)][0].Selected) GridCopyCentre(g, c);
  // The current dot moves only when no dot is selected.
  if (!any && Valid(g, g.CurrentCol, g.CurrentRow)) {
    move(g.CurrentCol, g.CurrentRow);
    if (g.Circular && g.CurrentRow == 0) GridCopyCentre(g, g.CurrentCol);
  }
  g.InterpolateUntouchedDots();
}

// Expects the current dot to be moved already and backup to hold the grid from before the drag.
// The others are placed from their backup positions, so repeated calls do not accumulate: if the
// current dot went from X 10 to 25, one that began at 40 goes to 55 each time.
void GridDragSelection(T2DEnvelopeDots& g, const T2DEnvelopeDots& backup) {
  if (!Valid(g, g.CurrentCol, g.CurrentRow) || !SameShape(g, backup)) return;
  const size_t cc = size_t(g.CurrentCol), cr = size_t(g.CurrentRow);
  const TDotPoint now = g.Dots[cc][cr], was = backup.Dots[cc][cr];
  const int64_t ddx = int64_t(now.X) - was.X, ddy = int64_t(now.Y) - was.Y, ddv = int64_t(now.Value) - was.Value;
  const bool centre = g.Circular && g.CurrentRow == 0;
  auto follows = [&](size_t c, size_t r) {
    if (c == cc && r == cr) return false;
    // Dragging the centre of a circular grid takes along row 0 of every column, selected or not.
    return g.Dots[c][r].Selected != 0 || (centre && r == 0);
  };
  for (size_t c = 0; c < g.Dots.size(); ++c)
    for (size_t r = 0; r < g.Dots[c].size(); ++r) {
      if (!follows(c, r)) continue;
      const TDotPoint b = backup.Dots[c][r];
      TDotPoint d = g.Dots[c][r];
      d.Pinned = 1;
      d.X = Saturate(b.X + ddx);
      d.Y = Saturate(b.Y + ddy);
      d.Value = Saturate(b.Value + ddv);
      ClampDot(d, g);
      g.Dots[c][r] = d;
    }
  for (size_t c = 0; c < g.Dots.size(); ++c)
    for (size_t r = 0; r < g.Dots[c].size(); ++r) {
      if (c == cc && r == cr) continue;
      // Selected dots that were unpinned before the drag are released on trial. If interpolation
      // puts one within a total of 4 of its dragged place, it stays free; otherwise that place is
      // restored and pinned. Dragged (50, 20) against interpolated (52, 21) differs by 3 and stays
      // free, against (53, 22) by 5 and is pinned. Each trial sees the outcome of the earlier
      // ones.
      if (!g.Dots[c][r].Selected || backup.Dots[c][r].Pinned) continue;
      const TDotPoint kept = g.Dots[c][r];
      TDotPoint d = kept;
      d.Pinned = 0;
      g.Dots[c][r] = d;
      g.InterpolateUntouchedDots();
      TDotPoint free = g.Dots[c][r];
      const int64_t off = std::llabs(int64_t(kept.X) - free.X) + std::llabs(int64_t(kept.Y) - free.Y) +
                          std::llabs(int64_t(kept.Value) - free.Value);
      if (off > 4) {
        free.X = kept.X;
        free.Y = kept.Y;
        free.Value = kept.Value;
        free.Pinned = 1;
        g.Dots[c][r] = free;
      }
    }
  g.Dirty = true;
}

void GridApplyToolAt(T2DEnvelopeDots& g, float l1, float x, float y, float l0, float tx, float ty, bool move,
                     bool scale, bool setValue) {
  // Separate copies, because the cell lookup and the centre test below still need the unaltered x
  // and y.
  float sx = x, sy = y;
  g.Interpolation(sx, sy);
  int32_t c = 0, r = 0;
  GridCellAt(g, x, y, c, r);
  const int32_t value = Nearest(100.0 * LuminanceShiftAmount(l1, l0));
  auto pin = [&](int32_t i, int32_t j) {
    TDotPoint d = g.Dots[size_t(i)][size_t(j)];
    d.Pinned = 1;
    g.Dots[size_t(i)][size_t(j)] = d;
  };
  if (!g.Circular) {
    // The last column or row has no cell beyond it, so nothing is pinned there.
    if (c >= 0 && r >= 0 && c + 1 < g.Cols && r + 1 < g.Rows) {
      // All four corners take the same rounded step, which keeps the cell's shape: from 12.4 to 20
      // is 7.6, so 8.
      const int32_t mx = Nearest(double(tx) - sx), my = Nearest(double(ty) - sy);
      for (int32_t i : {c, c + 1})
        for (int32_t j : {r, r + 1}) {
          if (!Valid(g, i, j)) continue;
          pin(i, j);
          TDotPoint d = g.Dots[size_t(i)][size_t(j)];
          if (move) {
            d.X = Saturate(int64_t(d.X) + mx);
            d.Y = Saturate(int64_t(d.Y) + my);
          }
          if (setValue) d.Value = value;
          g.Dots[size_t(i)][size_t(j)] = d;
        }
    }
  } else if (c >= 0 && r >= 0 && r + 1 < g.Rows && g.Cols > 0) {
    // Compares the squared distance, so this means within about 1.73 of the centre. The neighbour
    // indices then collapse onto c and r. Elsewhere the column wraps, so column 7 of 8 pairs with
    // column 0.
    const bool atCentre = double(x) * x + double(y) * y < 3;
    const int32_t c1 = atCentre ? c : (c + 1) % g.Cols, r1 = atCentre ? r : r + 1;
    const float thetaS = std::atan2(sx, sy), rhoS = std::sqrt(sx * sx + sy * sy);
    const float thetaT = std::atan2(tx, ty), rhoT = std::sqrt(tx * tx + ty * ty);
    const int32_t cols[4] = {c, c1, c, c1}, rows[4] = {r, r, r1, r1};
    for (int k = 0; k < 4; ++k) {
      if (!Valid(g, cols[k], rows[k])) continue;
      pin(cols[k], rows[k]);
      TDotPoint d = g.Dots[size_t(cols[k])][size_t(rows[k])];
      if (move) d.Rotate(thetaS - thetaT);
      if (scale) {
        // Scaling by the ratio of radii needs a source clear of the centre: from 40 to 50, X = 20
        // becomes 25. Nearer in, the ratio would be unstable, so the first dot is put on the
        // target instead.
        if (rhoS > 3 && !atCentre) {
          d.X = Nearest(double(d.X) * rhoT / rhoS);
          d.Y = Nearest(double(d.Y) * rhoT / rhoS);
        } else if (k == 0) {
          d.X = Nearest(tx);
          d.Y = Nearest(ty);
        }
      }
      // Entries 0 and 1 are the inner row; the outer row takes the value only when the source
      // radius exceeds 3.
      if (setValue && (k < 2 || rhoS > 3)) d.Value = value;
      g.Dots[size_t(cols[k])][size_t(rows[k])] = d;
    }
    // Column c's centre overwrites the others whole, flags included, unlike GridCopyCentre.
    if ((r == 0 || r1 == 0) && Valid(g, c, 0)) {
      const TDotPoint centre = g.Dots[size_t(c)][0];
      for (int32_t i = 0; i < g.Cols; ++i)
        if (Valid(g, i, 0)) g.Dots[size_t(i)][0] = centre;
    }
  }
  // Reached even when no cell was edited.
  g.FixGrid();
  g.InterpolateUntouchedDots();
}

}  // namespace chromlet
