// Grids of the grid tests, and copies of packed dot fields (gtest binds references to its
// arguments, which a packed field cannot give).
#pragma once

#include <cstdint>

#include "grading/models/DisplacementGridDots.h"

namespace chromlet::testing {

inline int32_t X(const TDotPoint& d) { return d.X; }
inline int32_t Y(const TDotPoint& d) { return d.Y; }
inline int32_t Val(const TDotPoint& d) { return d.Value; }

// Moves dot (i, j) to (x, y), pinned unless asked not to.
inline void Move(T2DEnvelopeDots& g, int32_t i, int32_t j, int32_t x, int32_t y, bool pin = true) {
  TDotPoint d = g.Dots[size_t(i)][size_t(j)];
  d.X = x;
  d.Y = y;
  d.Pinned = pin ? 1 : 0;
  g.Dots[size_t(i)][size_t(j)] = d;
}

inline T2DEnvelopeDots Rectangular(int32_t cols, int32_t rows, int32_t lo, int32_t hi) {
  T2DEnvelopeDots g;
  g.SetBounds(lo, lo, hi, hi);
  g.SetNumberOfDotsRow(rows);
  g.SetNumberOfDotsCol(cols);
  g.InitializeRectangular(true);
  return g;
}

inline T2DEnvelopeDots CircularGrid(int32_t spokes, int32_t rings, int32_t bound) {
  T2DEnvelopeDots g;
  g.SetBounds(-bound, -bound, bound, bound);
  g.SetNumberOfDotsRow(rings);
  g.SetNumberOfDotsCol(spokes);
  g.InitializeCircular(true);
  return g;
}

}  // namespace chromlet::testing
