// The channel-mixer wheel's background painted into a bitmap of any size: each pixel shows the
// weights of the wheel point under it (x from -2 to 2 across, y from 2 downwards), grey where
// a weight vanishes or falls below -1.
#pragma once

#include <QImage>

namespace chromlet {

// 24-bit or 32-bit bitmaps; alpha 255.
void DrawChannelMixerWheel(QImage& bitmap, bool noWarp);

}  // namespace chromlet
