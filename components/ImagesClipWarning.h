// The clip-warning view of a display image: clipped channels (255) show at 255 over 32, crushed
// ones (0) at 128 over 0, the first matching rule winning. No toolkit here.
#pragma once

#include "core/Images.h"

namespace chromlet {

// Writes the warning colours of source into dest (the two may be one image); alpha is kept and
// pixels with alpha 0 are copied unchanged. Different pixel counts: "ProcessImage32ClipWarning
// error - sizes are different" in the message box, nothing changed.
void ProcessImage32ClipWarning(const TImage32& source, TImage32& dest);

}  // namespace chromlet
