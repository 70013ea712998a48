// A/B displacement grids fitted to a 3D LUT: every dot moves to where the LUT takes the colour
// at the dot's start position (current grid colour model), averaged over a band of lightness
// and weighted by the LUT's weight plane; its value records the lightness shift. Two grids
// split the lightness range at a balance point. Engine only.
#pragma once

namespace chromlet {

class T2DEnvelopeDots;
class T3DLut;

// count 1: grid1 over lightness 10..90; count 2: grid2 the dark band, grid1 the bright band;
// below 1 nothing happens. Every dot of a fitted grid ends pinned.
void FitGridsToLut(const T3DLut& lut, T2DEnvelopeDots* grid1, T2DEnvelopeDots* grid2, int count, float balance,
                   float hueTwist);

}  // namespace chromlet
