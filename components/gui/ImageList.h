// Our stand-in for the toolkit's image list: equal-sized pictures addressed by index, and the
// automatic transparency of the classic bitmaps (the bottom-left pixel's colour drawn as
// transparent).
#pragma once

#include <QImage>
#include <QPainter>

#include <vector>

namespace chromlet {

struct TImageList {
  int Width = 16;
  int Height = 16;
  std::vector<QImage> Images;

  int Count() const { return static_cast<int>(Images.size()); }
  // Entry index at (x, y); nothing outside the list.
  void Draw(QPainter& canvas, int x, int y, int index, bool transparent) const;
};

// The picture with every pixel of its bottom-left pixel's colour made transparent (ARGB32).
QImage AutoTransparent(const QImage& picture);

}  // namespace chromlet
