#include "matching/PatchgridUtils.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace chromlet {

void ResetGridLuminance(T2DEnvelopeDots& grid, float amount) {
  // The even lattice divides by Cols - 1 and Rows - 1.
  if (grid.Cols < 2 || grid.Rows < 2 || grid.Dots.size() < size_t(grid.Cols)) return;
  for (int32_t i = 0; i < grid.Cols; ++i)
    if (grid.Dots[size_t(i)].size() < size_t(grid.Rows)) return;
  const double a = amount;
  for (int32_t i = 0; i < grid.Cols; ++i)
    for (int32_t j = 0; j < grid.Rows; ++j) {
      TDotPoint& dot = grid.Dots[size_t(i)][size_t(j)];
      const int64_t x = dot.X, y = dot.Y;
      // Integer division, as the lattice is laid: (i × span) div (Cols − 1).
      const int64_t xr = grid.MinX + int64_t(i) * (int64_t(grid.MaxX) - grid.MinX) / (grid.Cols - 1);
      const int64_t yr = grid.MinY + int64_t(j) * (int64_t(grid.MaxY) - grid.MinY) / (grid.Rows - 1);
      const int64_t s = x + y;
      double nx, ny;
      if (s != 0) {
        nx = a * double(x) / double(s) * double(xr + yr) + (1 - a) * double(x);
        ny = a * double(xr + yr) * double(y) / double(s) + (1 - a) * double(y);
      } else {
        nx = a * double(xr) + (1 - a) * double(x);
        ny = a * double(yr) + (1 - a) * double(y);
      }
      // FixGrid clamps into the bounds afterwards; this only keeps the cast defined.
      dot.X = int32_t(std::clamp(std::nearbyint(nx), double(INT32_MIN), double(INT32_MAX)));
      dot.Y = int32_t(std::clamp(std::nearbyint(ny), double(INT32_MIN), double(INT32_MAX)));
    }
  grid.FixGrid();
}

}  // namespace chromlet
