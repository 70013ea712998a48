// The knob's toolkit-free arithmetic: the pointer line and the cap marks for a value, and the
// value a fraction or a vertical drag gives. The control is components/gui/Knob.h.
// Angles: the middle of the range points straight up, the sweep is clockwise from Min
// (RangeAngle / 2 left of up) to Max; y grows downwards. Integer parts truncate toward zero,
// each term on its own, as the drawing's integer arithmetic wants.
#pragma once

#include <array>
#include <cstdint>

namespace chromlet {

// Pixels of vertical drag over the whole range.
inline constexpr int32_t kKnobDragPixels = 400;

struct TKnobLine {
  int32_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
};

// What a width × height knob draws for a value: the pointer, and the five cap marks
// perpendicular to it (the first three and-ed with the cap in 0xF5F5F5, the last two or-ed in
// 0x080808). With f = (value − Min) / (Max − Min) · A − (A/2 − π/2), r = width · 20 div 64,
// R = width · 190 div 64, (rc, rs) = Round(r · (cos f, sin f)), (qc, qs) = Round(R · (cos, sin)
// of f − π/2), centre (width div 2, height div 2): the pointer runs from the centre − 6/5 of
// (rc, rs) to the centre − 2/5.
struct TKnobDrawing {
  bool HasPointer = false;  // false when Min = Max
  TKnobLine Pointer;
  std::array<TKnobLine, 5> Marks{};
};

TKnobDrawing KnobDrawing(int32_t width, int32_t height, int32_t value, int32_t min, int32_t max, int32_t rangeAngle);

// (value − Min) / (Max − Min), 0 when Min = Max.
float KnobFraction(int32_t value, int32_t min, int32_t max);
// Min + Round((Max − Min) · x), x limited to 0..1 first (a NaN counts as 0).
int32_t KnobValueFromFraction(int32_t min, int32_t max, float x);

// The drag anchor at a press at y: −y − Round(fraction · 400). A move to y then gives the
// fraction (−anchor − y) / 400, so upwards increases.
int64_t KnobDragAnchor(int32_t y, float fraction);
float KnobDragFraction(int64_t anchor, int32_t y);

}  // namespace chromlet
