// The matching LUT: a 3D LUT that maps every source colour of a list of colour pairs to its
// destination, built through a tetrahedral mesh over the sources (interpolation inside it,
// extrapolation along its hull normals outside). Engine only.
#pragma once

#include <cstdint>
#include <functional>

#include "core/Images128.h"
#include "core/MiscPortable.h"
#include "lut/Lib3DLUT.h"

namespace chromlet {

using TProfileProgress = std::function<void(int percent)>;

// Sources and destinations are one-row lists of equal length (the fourth float a weight, 0 or at
// least 1); they and the neutral flags are changed in place: duplicates averaged, black and
// white anchors appended when missing. The LUT must be sized by the caller; its nodes are
// visited blue slowest, red fastest, on this thread (a lookup outside the mesh moves the mesh's
// centre, so a node's result depends on the nodes before it). Method picks the insertion order
// (1..7 the destination-key sorts, anything else the neutral-first order).
// False, with the identity LUT, when every source is black or the mesh cannot be built.
bool CreateProfileLUT(T3DLUTWithStatistics& lut, TImage128& sources, TImage128& destinations,
                      TBooleanArray& neutralFlags, bool debugView, bool reportErrors, bool interpolateOnly,
                      bool stepDebug, float extrapolationLimit, float lowSaturationShare, int32_t method,
                      const TProfileProgress& progress, bool smooth);

// Steps of the build on the mesh's own copies, for the tests.
struct TTetrahedralization;
void DropLowSaturationPairs(TTetrahedralization& mesh, float share);
void MergeCloseNeutralPairs(TTetrahedralization& mesh, bool neutralOnly, float tolerance);

}  // namespace chromlet
