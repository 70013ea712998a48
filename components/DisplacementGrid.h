// The grid editor's toolkit-free part: the plot geometry and the mapping between grid values
// and control pixels (also used by the colour wheel), the hit tests, and the edits that move,
// drag and tool the dots of a T2DEnvelopeDots. The box itself is components/gui/DisplacementGrid.h;
// it fires the events around these. Integer division truncates toward zero; nearest() is
// std::nearbyint (halves to even).
#pragma once

#include <cstdint>

#include "grading/models/DisplacementGridDots.h"

namespace chromlet {

struct TGridPoint {
  int32_t X = 0;
  int32_t Y = 0;
  friend bool operator==(const TGridPoint&, const TGridPoint&) = default;
};

// The value span that fills the plot, the plot's size and where value 0 lies, for one control.
struct TGridPlot {
  int32_t Width = 0;   // the control's size
  int32_t Height = 0;
  int32_t Margin = 0;
  int32_t MinX = -100, MaxX = 100, MinY = -100, MaxY = 100;
  int32_t ZoomX = 200, ZoomY = 200;
  int32_t PlotWidth = 0, PlotHeight = 0;
  int32_t OriginX = 0, OriginY = 0;
  bool Rotated = false;  // 45 degrees, a diamond
};

// The grid box's plot area from the control size, margin and bounds; false (nothing changed)
// when MaxX equals MinX.
bool CalcGridPlotArea(TGridPlot& plot);

// Grid values to control pixels (toPixels) or back. (0, 0) when a zoom, the plot or the
// control has no size.
TGridPoint GridCalibrate(const TGridPlot& plot, int32_t x, int32_t y, bool toPixels);

// The dot under the pixel (X, Y): within 10 city-block pixels, pinned dots first, the later
// dot on a tie; with stopMoveAngle the four corners are never taken. (-1, -1) for none.
void GridDotAt(const T2DEnvelopeDots& grid, const TGridPlot& plot, int32_t x, int32_t y, bool stopMoveAngle,
               int32_t& col, int32_t& row);

// The cell whose lower-left dot holds the grid point (x, y), clamped into the grid. Zero spans
// and values that are not finite give 0.
void GridCellAt(const T2DEnvelopeDots& grid, double x, double y, int32_t& col, int32_t& row);

// The keyboard move: every selected dot pinned and moved by (dx, dy), its value by dv, all
// clamped to the bounds and -128..128; without a selection the current dot, clamped the same
// way. Circular centres follow. Ends with InterpolateUntouchedDots.
void GridMoveSelection(T2DEnvelopeDots& grid, int32_t dx, int32_t dy, int32_t dv);

// The drag of a selection: the other selected dots follow the current dot's change since the
// backup, except those that the recomputation would put within 4 of there anyway. Nothing
// when there is no current dot or the backup has another size.
void GridDragSelection(T2DEnvelopeDots& grid, const T2DEnvelopeDots& backup);

// The image tool: the cell of the source point (x, y) is pinned and moved toward the target
// (tx, ty) (move; rotated on a circular grid), scaled toward its radius (scale, circular only)
// and given the luminance shift from l0 to l1 (setValue). Ends with FixGrid and the recomputation.
void GridApplyToolAt(T2DEnvelopeDots& grid, float l1, float x, float y, float l0, float tx, float ty, bool move,
                     bool scale, bool setValue);

// The circular centre (row 0 of spoke col) copied to every spoke's centre: x, y and value.
void GridCopyCentre(T2DEnvelopeDots& grid, int32_t col);

}  // namespace chromlet
