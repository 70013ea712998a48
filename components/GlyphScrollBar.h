// The glyph scroll bar's toolkit-free arithmetic: the layout of buttons and thumb, the
// position a fraction or a drag gives. The control is components/gui/GlyphScrollBar.h.
// All divisions truncate toward zero, as the layout's integer arithmetic wants.
#pragma once

#include <cstdint>

namespace chromlet {

struct TGlyphScrollBarGeometry {
  int32_t Width = 0, Height = 0;
  bool Vertical = false;
  int32_t ThumbLength = 0;  // along the rail
  bool HasButtons = true;
  int32_t ButtonsSize = 16;
  int32_t Min = 0, Max = 100, Position = 0;
  bool Stretched = false;
  int32_t ThumbArea = 0;
  int32_t ShadowSize = 0;
};

// Right and Bottom exclusive.
struct TBarRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool Contains(int32_t x, int32_t y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
};

struct TGlyphScrollBarRects {
  int32_t ButtonWidth = 0, ButtonHeight = 0;
  int32_t ThumbWidth = 0, ThumbHeight = 0;
  TBarRect Thumb, FirstButton, SecondButton;
  // Where the rail starts along it, and the thumb's travel (rail length − thumb length).
  int32_t RailStart = 0;
  int32_t Travel = 0;
};

TGlyphScrollBarRects GlyphScrollBarRects(const TGlyphScrollBarGeometry& g);

// Min + Trunc((Max − Min) · x + 0.5), x limited to 0..1 first (a NaN counts as 0).
int32_t GlyphScrollBarPositionFromFraction(int32_t min, int32_t max, float x);
// (pointer − grab − railStart) · (Max − Min) div travel + Min; travel > 0.
int32_t GlyphScrollBarDragPosition(int32_t pointer, int32_t grab, int32_t railStart, int32_t travel,
                                   int32_t min, int32_t max);
// Press position + (pointer − press pointer) · (Max − Min) div travel div 10.
int32_t GlyphScrollBarFineDragPosition(int32_t pressPosition, int32_t pointer, int32_t pressPointer,
                                       int32_t travel, int32_t min, int32_t max);

}  // namespace chromlet
