// Every node value of a LUT re-mapped into the coordinates of another colour model and back:
// SXYe (lightness, x, y) and the Cartesian HSL plane (L100, P, Q), each stored divided by 100.
// Walks the three axis sizes of the source, red fastest; Src may be Dst. Depends on the LUT
// objects and the colour models of colour/ and core/.
#pragma once

#include "lut/Lib3DLUT.h"

namespace chromlet {

// A Dst of another first-axis size (or fewer nodes) shows "Error in ConvertLUT_RGBtoSXY: Sizes
// differ" in the message box, the same text for all four, and changes nothing.
void ConvertLUT_RGBtoSXY(const T3DLut& src, T3DLut& dst);
void ConvertLUT_SXYtoRGB(const T3DLut& src, T3DLut& dst);
void ConvertLUT_RGBtoHSL(const T3DLut& src, T3DLut& dst);
void ConvertLUT_HSLtoRGB(const T3DLut& src, T3DLut& dst);

}  // namespace chromlet
