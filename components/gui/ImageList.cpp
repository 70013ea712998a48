/*
 * Draws a picture from the list, if asked with one of its colours turned transparent in a copy.
 */
#include "components/gui/ImageList.h"

namespace chromlet {

void TImageList::Draw(QPainter& canvas, int x, int y, int index, bool transparent) const {
  if (index < 0 || index >= Count() || Images[size_t(index)].isNull()) return;
  const QImage& picture = Images[size_t(index)];
  canvas.drawImage(QPoint(x, y), transparent ? AutoTransparent(picture) : picture);
}

QImage AutoTransparent(const QImage& picture) {
  if (picture.isNull()) return picture;
  QImage out = picture.convertToFormat(QImage::Format_ARGB32);
  // The key ignores alpha, and pixels of this colour inside the picture vanish as well as those
  // around it.
  const QRgb key = out.pixel(0, out.height() - 1) & 0xFFFFFFu;
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x)
      if ((line[x] & 0xFFFFFFu) == key) line[x] = 0;
  }
  return out;
}

}  // namespace chromlet
