// Pure rules of the Curves page's target tools: the colour a target press aims at, the points
// it sets on the colour curves per master-curve mode, and the Shift drag of hue, saturation or
// lightness. Colours are R, G, B singles 0..1; curve x 0..16384 for input 0..1, y 0..32767 for
// output 0..1. No toolkit here.
#pragma once

#include <array>
#include <cstdint>

namespace chromlet {

class TEnvelopeDots;

// Items of CurvesTATTypeRadioGroup.
enum TCurveTargetTool : int32_t { kCurveGrey = 0, kCurveExact, kCurveColor, kCurveHue, kCurveSat, kCurveLum };

using TRGB = std::array<float, 3>;

// The target of the tool for the current output D and the reference colour T, in the SXYe
// polar model; drag: a curve target drag runs (Sat, Lum and Hue then keep D's part).
TRGB CurveTargetColor(int32_t tool, const TRGB& d, const TRGB& t, bool drag);

// The four colour curves in editor order (Master, Red, Green, Blue) and their backups.
struct TCurveSet {
  std::array<TEnvelopeDots*, 4> Curves{};
  std::array<TEnvelopeDots*, 4> Backups{};
};

// Sets the points that take S toward T with the tool in the master-curve mode; start marks the
// first call of a press (the backups are taken then and new points made current). Returns the
// current output D the target was computed from. Modes 7 and 8 set nothing.
TRGB CurvesSetPoint(TCurveSet& set, int32_t mode, int32_t tool, const TRGB& s, const TRGB& t, bool start,
                    bool drag);

// One step of the Shift drag: D moved by dy (pixels below the press) in lightness (Lum: -dy / 8),
// chroma (Sat: × (300 - dy) / 300) or hue (Hue: -dy / 800 of a turn); the origin's and the new
// colour's parts for the mode become a point on R, G and B (snap 100).
void CurveTargetDrag(TCurveSet& set, int32_t mode, int32_t tool, const TRGB& origin, const TRGB& d, int32_t dy);

// Pins the R, G and B curves at the colour (8-bit channels): a point with the curve's present
// value at x = channel × 16384 / 255 (snap 321).
void PinCurvesAtColor(TCurveSet& set, uint32_t r, uint32_t g, uint32_t b);

// "M->RGB": a master other than the diagonal goes into the three channels (after them when
// after, else before them) and resets to the diagonal; a diagonal master is extracted from the
// channels. True when the master went into the channels. Recalc and redraw are the caller's.
bool CurvesMasterToRGB(TEnvelopeDots& master, TEnvelopeDots& red, TEnvelopeDots& green, TEnvelopeDots& blue,
                       bool after);

}  // namespace chromlet
