// The multi-range scroll bar's toolkit-free arithmetic: up to five thumbs on one rail, each in
// its own slot so none covers another, kept in ascending order. The control is
// components/gui/MultiRangeScrollbar.h. All divisions truncate toward zero, as the layout's
// integer arithmetic wants; products are taken in 64 bits.
#pragma once

#include <cstdint>
#include <span>

#include "components/GlyphScrollBar.h"

namespace chromlet {

inline constexpr int32_t kMultiRangeMaxDots = 5;

struct TMultiRangeGeometry {
  int32_t Width = 0, Height = 0;
  bool Vertical = false;
  int32_t ThumbSize = 16;
  bool Stretched = false;
  int32_t ThumbArea = 0;
  int32_t ShadowSize = 0;
  int32_t Min = 0, Max = 100;
  int32_t DotCount = 2;
};

struct TMultiRangeThumb {
  int32_t ThumbWidth = 0, ThumbHeight = 0;
  int32_t Travel = 0;  // pixels of free rail
  TBarRect Rect;       // Right and Bottom exclusive
};

// Thumb i at the position. Horizontal: H − 1 high and ThumbSize wide (wider when stretched),
// travel W − width · DotCount − 1, left travel · (position − Min) div (Max − Min) + i · width.
// Vertical, in the same way along y: travel H − height · DotCount − ShadowSize.
TMultiRangeThumb MultiRangeThumbRect(const TMultiRangeGeometry& g, int32_t i, int32_t position);

// The thumb whose slot centre lies within ThumbSize div 2 + 2 of the pointer (x, or y for the
// vertical kind); the last one hit wins; -1 for none and when Min = Max.
int32_t MultiRangeHitThumb(const TMultiRangeGeometry& g, std::span<const int32_t> positions, int32_t along);

// Thumb i (below 0 counts as 0, above 4 as 4, and never past the positions) := v clamped to
// Min + i .. Max − (DotCount − 1 − i); earlier thumbs not below v become v − 1, later ones not
// above v become v + 1. False when thumb i already was at v: nothing changes then.
bool MultiRangeSetDotPosition(std::span<int32_t> positions, int32_t dotCount, int32_t i, int32_t v, int32_t min,
                              int32_t max);

// Min + Trunc((Max − Min) · x + 0.5), with 1 − x when reversed; x limited to 0..1 first (a NaN
// counts as 0).
int32_t MultiRangePositionFromFraction(int32_t min, int32_t max, float x, bool reverse);
// (position − Min) / (Max − Min), 0 when Min = Max.
float MultiRangeFraction(int32_t position, int32_t min, int32_t max);

}  // namespace chromlet
