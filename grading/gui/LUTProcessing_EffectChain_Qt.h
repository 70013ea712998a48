// The effect chain's block diagram painted into a bitmap. Sets every block's Column, Row,
// Placed and Hidden, which the chain's hit tests then read. Main thread only.
#pragma once

#include <QImage>
#include <cstdint>

#include "grading/LUTProcessing_EffectChain.h"

namespace chromlet {

// highlight: a block or wire code (100 + i input 1, 200 + i input 2, 300 + i input 3), or -1.
void DrawSignalPath(TLUTEffectChain& chain, QImage& bitmap, int32_t highlight);

}  // namespace chromlet
