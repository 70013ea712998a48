// The colour scale drawn beside the mask-type selector: across the image the mask quantity of
// the type runs from 0 to 1, down the image (for the types that need it) the hue turns once.
#pragma once

#include <cstdint>

class QImage;

namespace chromlet {

// Paints the scale into the image at its current size (RGB32); colours are shown softened,
// each channel c / 2 + 64. referenceColor is a TColor (red in the low byte).
void GenerateMaskScale(QImage& bitmap, int32_t maskType, uint32_t referenceColor);

}  // namespace chromlet
