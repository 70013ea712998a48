// Display of a distribution image TImage96 in a toolkit bitmap (QImage; formats as in
// core/gui/Images_Qt.h).
#pragma once

#include <QImage>

#include "core/Images128.h"

namespace chromlet {

// pf24bit: bytes B, G, R := words shifted right by 8; pf32bit also byte 3 := Count shr 8;
// other formats: nothing.
void Image96CopyTo(const TImage96& self, QImage& bitmap);

}  // namespace chromlet
