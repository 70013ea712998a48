// Bitmap steps shared by the image-to-QImage copies of Images_Qt and Images128_Qt. Not part of
// the public interface.
#pragma once

#include <QImage>
#include <cstdint>

namespace chromlet::images_qt_internal {

// Sizes the bitmap like the image, keeping its format (a QImage cannot change size in place).
inline void SetBitmapSize(QImage& bitmap, int width, int height) {
  if (bitmap.width() == width && bitmap.height() == height) return;
  const QImage::Format format = bitmap.format();
  if (format == QImage::Format_Invalid) return;
  QImage sized(width, height, format);
  if (format == QImage::Format_Indexed8) sized.setColorTable(bitmap.colorTable());
  bitmap = sized;
}

// Word pixels into a bitmap of the image's size, step 3 (B, G, R) or 4 (B, G, R, alpha), each
// byte the word shifted right by 8; alphaOf picks the word that becomes the fourth byte.
template <class TImage, class TAlphaOf>
void WriteWordRowsToBitmap(const TImage& image, QImage& bitmap, int step, TAlphaOf alphaOf) {
  for (int32_t y = 0; y < image.Height; ++y) {
    uchar* line = bitmap.scanLine(y);
    if (!line) continue;
    const auto* src = image.Row(y);
    for (int32_t x = 0; x < image.Width; ++x, line += step) {
      line[0] = uchar(src[x].B >> 8);
      line[1] = uchar(src[x].G >> 8);
      line[2] = uchar(src[x].R >> 8);
      if (step == 4) line[3] = uchar(alphaOf(src[x]) >> 8);
    }
  }
}

}  // namespace chromlet::images_qt_internal
