// The ring of colours painted behind the colour wheels: each pixel of the ring (radii 0.894..1
// of the largest centred circle) takes the offsets of a wheel dot at its position, grey
// (64, 64, 64) inside and outside the ring.
#pragma once

#include <QImage>

namespace chromlet {

// Paints a picture of the bitmap's size into it (24-bit or 32-bit bitmaps, alpha 255).
void DrawColorWheelRing(QImage& bitmap);

}  // namespace chromlet
