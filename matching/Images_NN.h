// The bridge from an 8-bit image to the network's input volume. Engine code: no toolkit.
#pragma once

#include "core/Images.h"
#include "platform/NeuralNetwork.h"

namespace chromlet {

// Fills a volume of the image's width × height × 3 column by column: for x = 0 .. Width − 1
// and, inside it, y = 0 .. Height − 1, the values R, G, B, each byte / 255 × scale (scale 255
// gives the bytes themselves, exactly). Any other volume size reports "Error in
// CopyImage32ToNetVolume, Sizes mismatch" and leaves the volume unchanged.
void CopyImage32ToNetVolume(const TImage32& image, TNNetVolume& volume, float scale);

}  // namespace chromlet
