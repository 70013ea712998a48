// Text pictures: small monochrome icons written as text ("#" and hexadecimal digits), so forms
// and translation catalogues carry icons without image files. One, two or three leading "#"
// give the width 16, 32 or 48; blanks are ignored; then width / 2 digits a row from the top,
// each digit pair a byte of four pixels, the first in the two high bits, each pixel a coverage
// 0..3 in thirds. The bitmap for a menu entry is components/gui/HexBitmaps.h. Depends on core.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/Images64.h"

namespace chromlet {

// True when the text is a picture: it begins with "#".
inline bool IsHexPictureText(std::u16string_view text) { return !text.empty() && text.front() == u'#'; }

// The width of a menu picture: 48 when the third character is "#", else 32 when the second
// is, else 16 when the first is; 0 (none) for a text of 3 characters or fewer or one not
// beginning with "#".
int32_t HexTextBitmapSize(std::string_view text);
// The width a caption picture is drawn at: 48, 32 or 16 by the same "#" count; the caption
// needs only to begin with "#".
int32_t HexCaptionGlyphSize(std::string_view text);
// The text without its blanks.
std::string RemoveBlanks(std::string_view text);

// The menu picture as a working image: size × (length div (size / 2) − 1) rows (so the last
// row of the text is not drawn), white with alpha 0, the picture blended in black. False and
// an empty image when the text is no picture.
bool HexTextToImage64(std::string_view text, TImage64& image);

}  // namespace chromlet
