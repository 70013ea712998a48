#include "core/gui/Images128_Qt.h"

#include "core/gui/Images_Qt.h"

namespace chromlet {

void Image96CopyTo(const TImage96& self, QImage& bitmap) {
  if (bitmap.format() == QImage::Format_Invalid) return;
  if (bitmap.width() != self.Width || bitmap.height() != self.Height) {
    QImage sized(self.Width, self.Height, bitmap.format());
    if (bitmap.format() == QImage::Format_Indexed8) sized.setColorTable(bitmap.colorTable());
    bitmap = sized;
  }
  const TPixelFormat format = BitmapPixelFormat(bitmap);
  if (!self.Data || (format != TPixelFormat::pf24bit && format != TPixelFormat::pf32bit)) return;
  const int step = format == TPixelFormat::pf24bit ? 3 : 4;
  for (int32_t y = 0; y < self.Height; ++y) {
    uchar* line = bitmap.scanLine(y);
    if (!line) continue;
    const TPixel96* src = self.Row(y);
    for (int32_t x = 0; x < self.Width; ++x, line += step) {
      line[0] = uchar(src[x].B >> 8);
      line[1] = uchar(src[x].G >> 8);
      line[2] = uchar(src[x].R >> 8);
      if (step == 4) line[3] = uchar(src[x].Count >> 8);
    }
  }
}

}  // namespace chromlet
