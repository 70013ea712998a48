/*
 * Lays out several thumbs on one rail, finds the thumb under the pointer and moves one thumb while
 * pushing its neighbours along. Layout and hit test both scale a position onto the free rail and
 * add i thumb sizes, so thumbs at equal positions still sit side by side. The caller owns the
 * positions; nothing is stored here.
 */
#include "components/MultiRangeScrollbar.h"

#include <algorithm>
#include <cmath>

namespace chromlet {

namespace {

int32_t Scale(int64_t a, int64_t b, int64_t divisor) {
  if (divisor == 0) return 0;
  const int64_t v = a * b / divisor;
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

TMultiRangeThumb MultiRangeThumbRect(const TMultiRangeGeometry& g, int32_t i, int32_t position) {
  TMultiRangeThumb t;
  const int64_t range = int64_t(g.Max) - g.Min;
  if (!g.Vertical) {
    t.ThumbHeight = g.Height - 1;
    t.ThumbWidth = g.ThumbSize;
    if (g.Stretched && range != 0) t.ThumbWidth = std::max(t.ThumbWidth, Scale(g.Width, g.ThumbArea, range));
    t.Travel = g.Width - t.ThumbWidth * g.DotCount - 1;
    // With Width 200, ThumbSize 16, two dots and 0..100, the travel is 200 − 32 − 1 = 167, so
    // thumb 1 at 50 starts at 83 + 16 = 99.
    const int32_t left = range == 0 ? 0 : Scale(t.Travel, int64_t(position) - g.Min, range) + i * t.ThumbWidth;
    t.Rect = {left, 0, left + t.ThumbWidth, t.ThumbHeight};
  } else {
    t.ThumbWidth = g.Width;
    t.ThumbHeight = g.ThumbSize;
    t.Travel = g.Height - t.ThumbHeight * g.DotCount - g.ShadowSize;
    const int32_t top = range == 0 ? 0 : Scale(t.Travel, int64_t(position) - g.Min, range) + i * t.ThumbHeight;
    t.Rect = {0, top, t.ThumbWidth, top + t.ThumbHeight};
  }
  return t;
}

int32_t MultiRangeHitThumb(const TMultiRangeGeometry& g, std::span<const int32_t> positions, int32_t along) {
  const int64_t range = int64_t(g.Max) - g.Min;
  if (range == 0) return -1;
  // Travel depends on neither the index nor the position, so thumb 0 at Min serves for all thumbs.
  const int32_t travel = MultiRangeThumbRect(g, 0, g.Min).Travel;
  const auto n = std::min<int64_t>(g.DotCount, int64_t(positions.size()));
  int32_t hit = -1;
  for (int32_t i = 0; i < n; ++i) {
    const int64_t centre =
        int64_t(Scale(int64_t(positions[size_t(i)]) - g.Min, travel, range)) + g.ThumbSize / 2 + int64_t(i) * g.ThumbSize;
    // The bound is strict: with ThumbSize 16 a distance of 9 hits and 10 misses.
    if (std::llabs(centre - along) < g.ThumbSize / 2 + 2) hit = i;
  }
  return hit;
}

bool MultiRangeSetDotPosition(std::span<int32_t> positions, int32_t dotCount, int32_t i, int32_t v, int32_t min,
                              int32_t max) {
  if (positions.empty()) return false;
  i = std::clamp(i, 0, std::min<int32_t>(kMultiRangeMaxDots, int32_t(positions.size())) - 1);
  const int64_t low = int64_t(min) + i;
  const int64_t high = int64_t(max) - (int64_t(dotCount) - 1 - i);
  int64_t value = v;
  // When the range is too small for all dots, low can exceed high; the upper limit is applied last
  // and wins, a case std::clamp does not allow.
  if (value < low) value = low;
  if (value > high) value = high;
  v = static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
  if (positions[size_t(i)] == v) return false;
  positions[size_t(i)] = v;
  // Pushed thumbs may end up equal: {5, 6, 20} with thumb 2 set to 5 becomes {4, 4, 5}. The
  // INT32_MIN test keeps v − 1 from overflowing.
  for (int32_t j = 0; j < i; ++j)
    if (positions[size_t(j)] >= v) positions[size_t(j)] = v == INT32_MIN ? v : v - 1;
  const auto last = std::min<int64_t>(dotCount, int64_t(positions.size()));
  for (int32_t j = i + 1; j < last; ++j)
    if (positions[size_t(j)] <= v) positions[size_t(j)] = v == INT32_MAX ? v : v + 1;
  return true;
}

int32_t MultiRangePositionFromFraction(int32_t min, int32_t max, float x, bool reverse) {
  const float f = std::isnan(x) ? 0.0f : std::clamp(x, 0.0f, 1.0f);
  // The mirroring follows the limiting, so a reversed NaN passes on 1, not 0.
  return GlyphScrollBarPositionFromFraction(min, max, reverse ? 1.0f - f : f);
}

float MultiRangeFraction(int32_t position, int32_t min, int32_t max) {
  if (min == max) return 0.0f;
  return static_cast<float>((double(position) - min) / (double(max) - min));
}

}  // namespace chromlet
