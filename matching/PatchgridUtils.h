// Chart helpers over the grid model: the luminance reset of the 2D-curve grids and the chart
// lighting compensation applied to an image. Engine code: no toolkit.
#pragma once

#include "core/Images64.h"
#include "grading/models/DisplacementGridDots.h"
#include "matching/ColorChecker.h"

namespace chromlet {

// Pulls every dot, by Amount (0 none, 1 fully), to X + Y of its even lattice place while it keeps
// its X : Y ratio; then FixGrid. A grid of fewer than two columns or rows is left as it is.
void ResetGridLuminance(T2DEnvelopeDots& grid, float amount);

// Maps every pixel through the black and white compensation maps of the chart cell whose grid
// dot (Dots[column][row], image pixel coordinates) is nearest by |dx| + |dy| among the non-empty
// patches, the later patch on ties. R, G, B 16-bit; alpha stays. Refuses (false, and a report)
// without valid compensation or when the grid's dots do not match the table.
bool PatchgridApplyCompensationToImage(TImage64& image, const TPatchgridTable& table, const T2DEnvelopeDots& grid);

}  // namespace chromlet
