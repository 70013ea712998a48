// The colour wheel control's toolkit-free part: its plot geometry (the grid box's mapping with
// one dot and a caption band) and the mapping of its three controller sub-values (x, y and
// brightness as fractions 0..1 of their ranges). The control is
// components/gui/ColorWheelController.h.
#pragma once

#include <cstdint>

#include "components/DisplacementGrid.h"
#include "grading/models/CWDotPoint.h"

namespace chromlet {

// The height of the caption band at the bottom of a captioned wheel.
inline constexpr int32_t kWheelCaptionHeight = 15;

// PlotWidth, PlotHeight, OriginX, OriginY of a wheel from its size, margin and bounds; a
// caption takes its band off the plot.
void CalcWheelPlot(TGridPlot& plot, bool hasCaption);

// Sub-value 0 is x, 1 is y, 2 the brightness, each as a fraction of its range; 0 for a range
// of no size.
float WheelSubValue(const TCWDotPoint& point, const TGridPlot& bounds, int32_t index);
// Sets one sub-value from a fraction, limited to 0..1 (a NaN counts as 0); true when the point
// changed.
bool SetWheelSubValue(TCWDotPoint& point, const TGridPlot& bounds, int32_t index, float value);

// x and y moved within the bounds (dy counts downward when MaxY < MinY), brightness within
// -128..128.
void MoveWheelPoint(TCWDotPoint& point, const TGridPlot& bounds, int32_t dx, int32_t dy, int32_t dv);

}  // namespace chromlet
