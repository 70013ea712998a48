#include "components/gui/HexBitmaps.h"

#include "components/HexBitmaps.h"
#include "components/StyleGUI.h"
#include "core/gui/Images_Qt.h"

namespace chromlet {

QImage HexTextToBitmap(std::string_view text) {
  TWorkImage64 picture;
  if (!HexTextToImage64(text, picture.Image)) return {};
  // The working image keeps alpha 0; the bitmap, like the classic one, is opaque.
  picture.Image.SetAlpha(65535);
  QImage bitmap(picture.Image.Width, picture.Image.Height, QImage::Format_ARGB32);
  Image64CopyTo(picture.Image, bitmap);
  return bitmap;
}

}  // namespace chromlet
