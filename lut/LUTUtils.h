// Per-channel tone curves between a 3D LUT and the curve model: the grey diagonal of a LUT read
// as three curves, such curves taken back out of a LUT on its output or its input side (so that
// curves and LUT together still give the LUT's result), and a LUT's values re-expressed in
// linear light. A value v enters a curve as v x 16384 and leaves it as y / 32768; a diagonal
// value is written as round(v x 32767). Cubic LUTs of NumLevels nodes an axis, red fastest.
// The caller's curves are never changed. Reports go to the message box.
// Depends on the LUT objects and lookups, the transfer functions and the curve model.
#pragma once

#include <cstdint>

#include "lut/Lib3DLUT.h"

namespace chromlet {

class TEnvelopeDots;

// Points at every diagonal node (every second from 64 levels, every fourth from 127, and the
// last always); byLuma places each at the mean of the node's outputs instead of its input.
// Clipped points at both ends are trimmed.
void ExtractCurvesFromLUT(const T3DLut& lut, TEnvelopeDots& curveR, TEnvelopeDots& curveG, TEnvelopeDots& curveB,
                          bool byLuma);
// Dst := the inverse curves (made monotonous) of Src's values.
void ProcessLUTRemoveCurveOnOutput(const T3DLut& src, T3DLut& dst, const TEnvelopeDots& curveR,
                                   const TEnvelopeDots& curveG, const TEnvelopeDots& curveB);
// Dst's node := Src looked up at the inverse curves of the node's grid colour; Src may be Dst.
void ProcessLUTRemoveCurveOnInput(const T3DLut& src, T3DLut& dst, const TEnvelopeDots& curveR,
                                  const TEnvelopeDots& curveG, const TEnvelopeDots& curveB);
// Dst := every value of Src decoded from the gamma kind (exponent 2.4 for kind 14).
void ProcessLUTGammaToLinear(const T3DLut& src, T3DLut& dst, uint8_t kind);

}  // namespace chromlet
