// A text picture ("#" and hexadecimal digits, components/HexBitmaps.h) as a bitmap for a menu
// entry.
#pragma once

#include <QImage>

#include <string_view>

namespace chromlet {

// A new opaque 32-bit bitmap, white with the picture in black; a null image when the text is no
// picture.
QImage HexTextToBitmap(std::string_view text);

}  // namespace chromlet
