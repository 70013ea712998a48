/*
 * Turns 16-bit pixel words into a displayable bitmap by sizing it and handing the rows to the
 * shared word writer.
 */
#include "core/gui/Images128_Qt.h"

#include "core/gui/Images_Qt.h"
#include "core/gui/Images_Qt_internal.h"

namespace chromlet {

void Image96CopyTo(const TImage96& self, QImage& bitmap) {
  if (bitmap.format() == QImage::Format_Invalid) return;
  images_qt_internal::SetBitmapSize(bitmap, self.Width, self.Height);
  const TPixelFormat format = BitmapPixelFormat(bitmap);
  // Tested after the sizing, so a bitmap of another format still takes the image's dimensions.
  if (!self.Data || (format != TPixelFormat::pf24bit && format != TPixelFormat::pf32bit)) return;
  const int step = format == TPixelFormat::pf24bit ? 3 : 4;
  // The hit count stands in for alpha.
  images_qt_internal::WriteWordRowsToBitmap(self, bitmap, step,
                                            [](const TPixel96& p) { return p.Count; });
}

}  // namespace chromlet
