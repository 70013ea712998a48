/*
 * Computes where the buttons and thumb lie for a given position, and turns a fraction or a pointer
 * drag back into a position. GlyphScrollBarRects supplies RailStart and Travel, the rail measures
 * the drag arithmetic takes. Positions are worked out in 64 bits and pass through ToInt32, so
 * extreme ranges saturate rather than wrap.
 */
#include "components/GlyphScrollBar.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace chromlet {

namespace {

int32_t ToInt32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

TGlyphScrollBarRects GlyphScrollBarRects(const TGlyphScrollBarGeometry& g) {
  TGlyphScrollBarRects r;
  const int64_t range = int64_t(g.Max) - g.Min;
  const int64_t offset = int64_t(g.Position) - g.Min;
  if (g.Vertical) {
    r.ThumbWidth = g.Width;
    r.ThumbHeight = g.ThumbLength;
    r.ButtonWidth = g.Width;
    r.ButtonHeight = g.HasButtons ? g.ButtonsSize : 0;
    int64_t top = r.ButtonHeight;
    // With Height 200, buttons of 16, a thumb of 30, no shadow and offset 50 of range 100, top is
    // 138 × 50 / 100 + 16 = 85. A zero range leaves the thumb at the rail's start.
    if (range != 0)
      top += (int64_t(g.Height) - 2 * r.ButtonHeight - r.ThumbHeight - g.ShadowSize) * offset / range;
    r.Thumb = {0, ToInt32(top), r.ThumbWidth, ToInt32(top + r.ThumbHeight)};
    r.FirstButton = {0, 0, r.ButtonWidth, r.ButtonHeight};
    r.SecondButton = {0, g.Height - r.ButtonHeight, r.ButtonWidth, g.Height};
    r.RailStart = r.ButtonHeight;
    r.Travel = g.Height - 2 * r.ButtonHeight - r.ThumbHeight;
  } else {
    r.ThumbHeight = g.Height;
    r.ThumbWidth = g.ThumbLength;
    r.ButtonHeight = g.Height;
    r.ButtonWidth = g.HasButtons ? g.ButtonsSize : 0;
    // Width 300, buttons of 16, ThumbArea 25 and range 100 give 25 × 268 / 100 = 67 pixels, with
    // ThumbLength as the floor.
    if (g.Stretched && range != 0)
      r.ThumbWidth = ToInt32(std::max<int64_t>(g.ThumbLength,
                                               int64_t(g.ThumbArea) * (int64_t(g.Width) - 2 * r.ButtonWidth) / range));
    int64_t left = r.ButtonWidth;
    if (range != 0) left = (int64_t(g.Width) - 2 * r.ButtonWidth - r.ThumbWidth) * offset / range + r.ButtonWidth;
    r.Thumb = {ToInt32(left), 0, ToInt32(left + r.ThumbWidth), r.ThumbHeight};
    r.FirstButton = {0, 0, r.ButtonWidth, r.ButtonHeight};
    r.SecondButton = {g.Width - r.ButtonWidth, 0, g.Width, r.ButtonHeight};
    r.RailStart = r.ButtonWidth;
    r.Travel = g.Width - 2 * r.ButtonWidth - r.ThumbWidth;
  }
  return r;
}

int32_t GlyphScrollBarPositionFromFraction(int32_t min, int32_t max, float x) {
  const double f = std::isnan(x) ? 0.0 : std::clamp(double(x), 0.0, 1.0);
  return ToInt32(int64_t(min) + static_cast<int64_t>(std::trunc((double(max) - double(min)) * f + 0.5)));
}

int32_t GlyphScrollBarDragPosition(int32_t pointer, int32_t grab, int32_t railStart, int32_t travel,
                                   int32_t min, int32_t max) {
  // Travel is zero or less when the thumb fills the rail, and it is the divisor below.
  if (travel <= 0) return min;
  return ToInt32((int64_t(pointer) - grab - railStart) * (int64_t(max) - min) / travel + min);
}

int32_t GlyphScrollBarFineDragPosition(int32_t pressPosition, int32_t pointer, int32_t pressPointer,
                                       int32_t travel, int32_t min, int32_t max) {
  if (travel <= 0) return pressPosition;
  // A move of 69 pixels over a travel of 138 and a range of 100 is 50 steps, cut to 5.
  return ToInt32(int64_t(pressPosition) + (int64_t(pointer) - pressPointer) * (int64_t(max) - min) / travel / 10);
}

}  // namespace chromlet
