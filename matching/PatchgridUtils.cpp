/*
 * Pulls the dots of a 2D grid towards the X + Y sum of an even lattice, and stretches an image's
 * R, G and B so that the black and white measured at the nearest chart cell land on the chart's
 * common levels. The image pass flattens the non-empty cells into parallel lists, has the row
 * search name one candidate per pixel, and goes from that candidate back to its cell's map
 * entries. Grid and table shapes are checked before the first dot or pixel changes, so a refusal
 * leaves the data as it was.
 */
#include "matching/PatchgridUtils.h"
#include "matching/PatchgridUtils_internal.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <exception>
#include <vector>

#include "core/ShowMessageUniversal.h"
#include "platform/Translation.h"

namespace chromlet {

namespace internal {

void NearestDotsInRowReference(int32_t y, int32_t width, const std::vector<int64_t>& dotX,
                               const std::vector<int64_t>& dotY, std::vector<int32_t>& best) {
  best.assign(size_t(std::max(width, 0)), -1);
  for (int32_t x = 0; x < width; ++x) {
    int64_t bestDistance = INT64_MAX;
    for (size_t k = 0; k < dotX.size(); ++k) {
      const int64_t distance = std::llabs(int64_t(x) - dotX[k]) + std::llabs(int64_t(y) - dotY[k]);
      // With dots at x = 2 and x = 6 in the same row, pixel 4 is 2 away from both; "<=" lets index
      // 1 replace index 0.
      if (distance <= bestDistance) bestDistance = distance, best[size_t(x)] = int32_t(k);
    }
  }
}

// min over k of |x − X_k| + D_k splits into the dots left of x (forward sweep, value + 1 per
// step) and right of x (backward sweep). A dot outside the row enters at the nearest end with
// its distance to that end added. Equal values keep the larger index at every step, so the
// largest index among all minimisers survives, as in the plain search.
void NearestDotsInRow(int32_t y, int32_t width, const std::vector<int64_t>& dotX, const std::vector<int64_t>& dotY,
                      std::vector<int32_t>& best) {
  const size_t w = size_t(std::max(width, 0));
  best.assign(w, -1);
  if (w == 0 || dotX.empty()) return;
  // The buffers keep their capacity from row to row, so an image pass does not allocate for each
  // row. Every call refills them, and each thread has its own set.
  thread_local std::vector<int64_t> seedValue, forwardValue;
  thread_local std::vector<int32_t> seedIndex, forwardIndex;
  seedValue.assign(w, INT64_MAX);
  seedIndex.assign(w, -1);
  // Index -1 with INT64_MAX stands for "no dot yet": a real seed beats it, and two such entries
  // leave the current one in place.
  auto better = [](int64_t v, int32_t k, int64_t bestV, int32_t bestK) { return v < bestV || (v == bestV && k > bestK); };
  for (size_t k = 0; k < dotX.size(); ++k) {
    // Example for w = 10: a dot at X = 13, two rows away, is seeded at x = 9 with 2 + 4 = 6. Two
    // steps further left, at x = 7, it has grown to 8, which is |7 − 13| + 2.
    const int64_t x = std::clamp<int64_t>(dotX[k], 0, int64_t(w) - 1);
    const int64_t v = std::llabs(int64_t(y) - dotY[k]) + std::llabs(dotX[k] - x);
    if (better(v, int32_t(k), seedValue[size_t(x)], seedIndex[size_t(x)])) seedValue[size_t(x)] = v, seedIndex[size_t(x)] = int32_t(k);
  }
  forwardValue.assign(w, INT64_MAX);
  forwardIndex.assign(w, -1);
  int64_t v = INT64_MAX;
  int32_t k = -1;
  for (size_t x = 0; x < w; ++x) {
    // Counting starts only once a dot has been met; adding to INT64_MAX would overflow.
    if (k >= 0) ++v;
    if (better(seedValue[x], seedIndex[x], v, k)) v = seedValue[x], k = seedIndex[x];
    forwardValue[x] = v;
    forwardIndex[x] = k;
  }
  v = INT64_MAX;
  k = -1;
  // The test comes before the decrement, so the unsigned counter visits w - 1 down to 0 and stops
  // without wrapping into the body.
  for (size_t x = w; x-- > 0;) {
    if (k >= 0) ++v;
    if (better(seedValue[x], seedIndex[x], v, k)) v = seedValue[x], k = seedIndex[x];
    best[x] = better(v, k, forwardValue[x], forwardIndex[x]) ? k : forwardIndex[x];
  }
}

}  // namespace internal

void ResetGridLuminance(T2DEnvelopeDots& grid, float amount) {
  // The even lattice divides by Cols - 1 and Rows - 1.
  if (grid.Cols < 2 || grid.Rows < 2 || grid.Dots.size() < size_t(grid.Cols)) return;
  // All columns are checked before any dot moves, so a grid with short columns is not left half
  // changed.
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
      // Example with a = 1: dot (20, 60) and a lattice sum of 120 give 20 / 80 × 120 = 30 and 90,
      // so the ratio 1 : 3 stays. With a = 0.5 the result is halfway, (25, 75).
      if (s != 0) {
        nx = a * double(x) / double(s) * double(xr + yr) + (1 - a) * double(x);
        ny = a * double(xr + yr) * double(y) / double(s) + (1 - a) * double(y);
      } else {
        // A zero sum has no ratio to scale by, so the dot moves straight towards its lattice
        // place.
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
      // Empty patches are skipped, so candidate numbers and patch numbers drift apart; this list
      // leads back to the patch.
      cell.push_back(i);
    }
    // Nothing to map counts as success. Past this point there is at least one candidate, so the
    // search cannot return -1.
    if (cell.empty() || !image.Data) return true;
    const TBGRAPixel128 bl = table.BlackLevel, wl = table.WhiteLevel;
    std::vector<int32_t> nearest;
    for (int32_t y = 0; y < image.Height; ++y) {
      internal::NearestDotsInRow(y, image.Width, dotX, dotY, nearest);
      TRGBAPixel64* row = image.Row(y);
      for (int32_t x = 0; x < image.Width; ++x) {
        const size_t best = size_t(nearest[size_t(x)]);
        const TBGRAPixel128 &bm = table.BlackMap.Data[cell[best]], &wm = table.WhiteMap.Data[cell[best]];
        if (wm.R - bm.R < 1e-4f) continue;
        TRGBAPixel64& p = row[x];
        // Linear from the cell's black and white (b, w) to the common levels (lb, lw). With b =
        // 0.2, w = 0.7, lb = 0.1 and lw = 0.9, an input of 0.45 gives 0.1 + 0.25 × 0.8 / 0.5 =
        // 0.5. Inputs outside b..w are extrapolated and then clamped to 16 bits.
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
