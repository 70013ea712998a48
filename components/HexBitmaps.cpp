/*
 * Reads an icon's width from its "#" marks, strips the blanks and blends the digits into a new
 * image. HexTextToImage64 disposes the image first, so a rejected text leaves it empty.
 */
#include "components/HexBitmaps.h"

#include "core/Images64_Draw.h"

namespace chromlet {

namespace {

// A picture of 48 × 4096 rows is far beyond any icon; longer texts are no picture.
constexpr size_t kMaxPictureText = 48 / 2 * 4096 + 3;

}  // namespace

int32_t HexCaptionGlyphSize(std::string_view text) {
  if (text.size() >= 3 && text[2] == '#') return 48;
  if (text.size() >= 2 && text[1] == '#') return 32;
  return 16;
}

int32_t HexTextBitmapSize(std::string_view text) {
  // This length test must come first, since the marks are read by index up to 2.
  if (text.size() <= 3) return 0;
  if (text[2] == '#') return 48;
  if (text[1] == '#') return 32;
  if (text[0] == '#') return 16;
  return 0;
}

std::string RemoveBlanks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != ' ') out += c;
  return out;
}

bool HexTextToImage64(std::string_view text, TImage64& image) {
  image.Dispose();
  const int32_t size = HexTextBitmapSize(text);
  if (size == 0) return false;
  const std::string picture = RemoveBlanks(text);
  if (picture.size() > kMaxPictureText) return false;
  // For width 16, "#" and 128 digits make 129 characters, so 129 / 8 − 1 = 15 rows.
  const int32_t rows = static_cast<int32_t>(picture.size()) / (size / 2) - 1;
  if (rows <= 0 || !image.Alloc(size, rows)) {
    image.Dispose();
    return false;
  }
  image.Fill(MakePixel64(65535, 65535, 65535, 0));
  DrawGlyphFromHex(image, size / 2, 0, size, picture, MakePixel64(0, 0, 0, 65535), 0);
  return true;
}

}  // namespace chromlet
