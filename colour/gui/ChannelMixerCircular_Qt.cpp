/*
 * Draws the wheel into a temporary 32-bit image of the bitmap's size and copies it over only if
 * the result has that size; otherwise the bitmap stays unchanged.
 */
#include "colour/gui/ChannelMixerCircular_Qt.h"

#include "colour/ChannelMixerCircular.h"
#include "core/Images.h"
#include "core/gui/Images_Qt.h"

namespace chromlet {

void DrawChannelMixerWheel(QImage& bitmap, bool noWarp) {
  if (bitmap.width() < 1 || bitmap.height() < 1) return;
  TImage32 image;
  image.Init();
  DrawChannelMixerWheelImage(image, bitmap.width(), bitmap.height(), noWarp);
  if (image.Width == bitmap.width() && image.Height == bitmap.height()) Image32CopyTo(image, bitmap);
  image.Dispose();
}

}  // namespace chromlet
