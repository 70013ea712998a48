#include "matching/PatchgridUtils.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <exception>
#include <vector>

#include "core/ShowMessageUniversal.h"
#include "platform/Translation.h"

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

bool PatchgridApplyCompensationToImage(TImage64& image, const TPatchgridTable& table, const T2DEnvelopeDots& grid) {
  try {
    if (!table.CompensationValid) {
      ShowMessageProc(_("Black/white compensation data is unavailable for this chart. Can not continue."));
      return false;
    }
    const int32_t cols = table.Columns, rows = table.Rows;
    const int64_t cells = int64_t(cols) * rows;
    bool matches = grid.Cols == cols && grid.Rows == rows && grid.Dots.size() >= size_t(cols) &&
                   int64_t(table.Patches.size()) >= cells && table.BlackMap.Size == cells &&
                   table.WhiteMap.Size == cells;
    for (int32_t c = 0; matches && c < cols; ++c) matches = grid.Dots[size_t(c)].size() >= size_t(rows);
    if (!matches) {
      ShowMessageProc(_("The chart grid does not match the chart table. Can not continue."));
      return false;
    }
    // Candidates in patch-index order, so "<=" keeps the later one on ties.
    std::vector<int64_t> dotX, dotY;
    std::vector<int32_t> cell;
    for (int32_t i = 0; i < cells; ++i) {
      if (table.Patches[size_t(i)].Empty) continue;
      const TDotPoint& d = grid.Dots[size_t(i % cols)][size_t(i / cols)];
      const int32_t x = d.X, y = d.Y;
      dotX.push_back(x);
      dotY.push_back(y);
      cell.push_back(i);
    }
    if (cell.empty() || !image.Data) return true;
    const TBGRAPixel128 bl = table.BlackLevel, wl = table.WhiteLevel;
    std::vector<int64_t> dy(cell.size());
    for (int32_t y = 0; y < image.Height; ++y) {
      for (size_t k = 0; k < cell.size(); ++k) dy[k] = std::llabs(int64_t(y) - dotY[k]);
      TRGBAPixel64* row = image.Row(y);
      for (int32_t x = 0; x < image.Width; ++x) {
        size_t best = 0;
        int64_t bestDistance = INT64_MAX;
        for (size_t k = 0; k < cell.size(); ++k) {
          const int64_t distance = std::llabs(int64_t(x) - dotX[k]) + dy[k];
          if (distance <= bestDistance) bestDistance = distance, best = k;
        }
        const TBGRAPixel128 &bm = table.BlackMap.Data[cell[best]], &wm = table.WhiteMap.Data[cell[best]];
        if (wm.R - bm.R < 1e-4f) continue;
        TRGBAPixel64& p = row[x];
        auto map = [](uint16_t v, float b, float w, float lb, float lw) {
          const double out = (double(lb) + (double(v) / 65535 - double(b)) * (double(lw) - lb) / (double(w) - b)) * 65535;
          return uint16_t(std::clamp(std::nearbyint(out), 0.0, 65535.0));
        };
        p.R = map(p.R, bm.R, wm.R, bl.R, wl.R);
        p.G = map(p.G, bm.G, wm.G, bl.G, wl.G);
        p.B = map(p.B, bm.B, wm.B, bl.B, wl.B);
      }
    }
    return true;
  } catch (const std::exception&) {
    ShowMessageProc("Exception in PatchgridApplyCompensationToImage");
    return false;
  }
}

}  // namespace chromlet
