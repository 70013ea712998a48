// The curve editor's toolkit-free part: its layout, the mapping between curve points
// (x 0..16384, y 0..32767 or -32767..32767 on a bipolar curve) and control pixels, the hit
// test, the drag and release rules, the keyboard nudge, the edit fields' 0..255 scale and
// the button shapes. The box is components/gui/EnvGraph.h; it fires the events around these.
// Divisions truncate toward zero.
#pragma once

#include <cstdint>
#include <string>

#include "grading/models/EnvGraphDots.h"

namespace chromlet {

// The most points the editor lets a curve have: the model's own limit, which its evaluation
// enforces by dropping points, so no edit may go past it (a doubled curve included).
inline constexpr int32_t kEnvGraphMaxDots = TEnvelopeDots::kMaxDots;

struct TEnvGraphPlot {
  int32_t PlotLeft = 0, PlotTop = 0, PlotWidth = 1, PlotHeight = 1;
  bool Bipolar = true;  // the current curve's; it sets the zero row and the range for all
  int32_t ZeroRow() const { return Bipolar ? PlotHeight / 2 : PlotHeight; }
  int32_t Range() const { return Bipolar ? 65536 : 32768; }
};

// The plot rectangle of a box of that size: the button column (56 pixels with any button)
// at the left, the margin around.
void EnvGraphLayout(TEnvGraphPlot& plot, int32_t width, int32_t height, int32_t margin, int32_t numberOfButtons);

int32_t EnvGraphColumn(const TEnvGraphPlot& plot, int32_t x);
// Hit tests use this row; drawn curves and markers sit one row lower.
int32_t EnvGraphRow(const TEnvGraphPlot& plot, int32_t y);
int32_t EnvGraphXAt(const TEnvGraphPlot& plot, int32_t column);
int32_t EnvGraphYAt(const TEnvGraphPlot& plot, int32_t row);

// The nearest point within 11 city-block pixels, the later one on a tie; -1 for none.
int32_t EnvGraphDotAt(const TEnvelopeDots& curve, const TEnvGraphPlot& plot, int32_t x, int32_t y);

// The curve is drawn only after this: more points than the editor allows, fewer than 2 or a
// last point left of 1 make it flat at 0.
bool EnvGraphNeedsReset(const TEnvelopeDots& curve);

// One move of a dragged point to the pixel (x, y) (the drag offset already added). Moved: the
// point is placed, kept between its neighbours and within 0..16384, -32767..32767 (0..32767
// off a bipolar curve); Deleted: an inner point dragged far out of the plot was removed.
enum class TEnvDragResult { Moved, Deleted, Ignored };
TEnvDragResult EnvGraphDragTo(TEnvelopeDots& curve, const TEnvGraphPlot& plot, int32_t x, int32_t y);

// The release: a y within 4 pixels of the zero line (2 on a bipolar box) becomes 0.
void EnvGraphSnapOnRelease(TEnvelopeDots& curve, const TEnvGraphPlot& plot);

// The arrow keys: the selected point moved, kept 10 units inside its neighbours, x within
// 0..16384 and y within 0..32767, or -32767..32767 on a bipolar curve. False without a
// selected point.
bool EnvGraphNudge(TEnvelopeDots& curve, int32_t dx, int32_t dy);

// The edit fields' scale: x and y as 0..255, and back from a typed number (limited to 0..255).
int32_t EnvGraphXToEdit(int32_t x);
int32_t EnvGraphYToEdit(int32_t y);
int32_t EnvGraphEditToX(int32_t v);
int32_t EnvGraphEditToY(int32_t v);
// "X / Y" of the selected point on that scale.
std::string EnvGraphValuesText(const TEnvelopeDots& curve);

// The right click on an end point of a two-point curve: put back on its edge for the curve's
// Kind. First and last point, each fixed on its own.
void EnvGraphResetFirstDot(TEnvelopeDots& curve);
void EnvGraphResetLastDot(TEnvelopeDots& curve);

// The buttons. None recalculates; the box does.
void EnvGraphReset(TEnvelopeDots& curve);    // two points flat at 0, flags kept
void EnvGraphInvert(TEnvelopeDots& curve);   // y := -y
void EnvGraphReverse(TEnvelopeDots& curve);  // points in reverse order, x := 16384 - x
void EnvGraphFadeIn(TEnvelopeDots& curve);   // y := y·x div 16384
void EnvGraphFadeOut(TEnvelopeDots& curve);  // y := y·(16384 - x) div 16384
// Shrunk into the left half and repeated in the right; false (unchanged) when the doubled
// count would pass kEnvGraphMaxDots.
bool EnvGraphDouble(TEnvelopeDots& curve);

}  // namespace chromlet
