// The painted HSL mask: a non-cubic T3DLut of hue × saturation × lightness nodes (144 × 10 × 16,
// hue the first, fastest and wrapping axis) whose PlaneR holds how much each colour belongs to
// the selection (0..1); painting writes 1 into PlaneG and PlaneB. Node (h, s, l) stands for
// HSL (h / (nH − 1), s / (nS − 1), l / (nL − 1)), standard HSL with hue 0..1. Here it is
// filled from a selection, painted, and drawn as a stack of tilted discs into a TImage32.
// Engine only. Each operation that changes the mask fires its OnChange.
#pragma once

#include <cstdint>

#include "core/Images.h"
#include "core/Images64.h"

namespace chromlet {

class T3DLut;

constexpr int32_t kHSLMaskHues = 144;
constexpr int32_t kHSLMaskSaturations = 10;
constexpr int32_t kHSLMaskLightnesses = 16;

// Adds to the node nearest the colour (indices rounded, halves to even).
void AddToHSLNode(T3DLut& mask, float addR, float addG, float addB, float r, float g, float b);
// The mask from the pixels whose alpha word exceeds 30000: a node is 0 up to m/25 selected
// pixels and 1 from 2m/25, m the count of the fullest node limited to 25..2500.
void MaskFromAlphaSelection(const TImage64& image, T3DLut& mask);
// Sets a box of nodes around the colour's cell (indices truncated): radius below and radius + 1
// above on each axis, hue wrapping; the grey row (saturation 0) takes every hue.
void SplatHSLNeighbourhood(T3DLut& mask, int32_t radiusH, int32_t radiusS, int32_t radiusL,
                           float valueR, float valueG, float valueB, float r, float g, float b);
void HSLGridCoordinates(const T3DLut& mask, int32_t iH, int32_t iS, int32_t iL, float& h,
                        float& s, float& l);
void NotifyLutChanged(T3DLut& lut);

// The mask as a stack of lightness discs seen from the side over a grey ramp. Tilt opens the
// discs (0: flattest, 2 and more: most open); rotation in radians turns them.
void Draw3DLUTHSLMask(TImage32& image, const T3DLut& mask, float tilt, float rotation);

}  // namespace chromlet
