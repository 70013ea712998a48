// Grids of the grid tests, and copies of packed dot fields (gtest binds references to its
// arguments, which a packed field cannot give).
#pragma once

#include <cstdint>

#include "grading/DisplacementGridDots.h"

namespace chromlet::testing {

inline int32_t X(const TDotPoint& d) { return d.X; }
inline int32_t Y(const TDotPoint& d) { return d.Y; }
inline int32_t Val(const TDotPoint& d) { return d.Value; }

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
