// Re-expressing a 3D LUT made in one RGB profile's space in another's, through Little CMS float
// transforms. Colour science that stands on the LUT objects and their lookup (lut/).
#pragma once

#include <lcms2.h>

#include "lut/Lib3DLUT.h"

namespace chromlet {

// The LUT becomes A ∘ LUT ∘ B with A = from → to and B = to → from (relative colorimetric),
// looked up tetrahedrally in a copy of the old LUT (inputs limited to 0..1, negative results of
// the lookup raised to 0); its name is cleared. In every case the values end limited to 0..1.
void ConvertLUTProfile(T3DLut& lut, cmsHPROFILE fromProfile, cmsHPROFILE toProfile);

}  // namespace chromlet
