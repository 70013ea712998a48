/*
 * Draws text by copying the set cells of fixed 5 × 5 bitmaps into an image; pixels under unset
 * cells keep their old colour. Image_DrawLetters only advances x, while lookup and limiting happen
 * per character in Image_DrawLetter. A string running past the right edge therefore stacks its
 * last characters on the same columns.
 */
#include "components/Images_Letters.h"

#include <algorithm>

namespace chromlet {

namespace {

struct TGlyph {
  char Letter;
  // Each string needs five characters, because the drawing loop indexes all 25 cells without a
  // length check.
  const char* Rows[5];
};

// Rows from the top, five columns from x − 2; '#' set.
constexpr TGlyph kGlyphs[] = {
    {'0', {".##..", "#..#.", "#..#.", "#..#.", ".##.."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", ".###."}},
    {'2', {"###..", "...#.", "###..", "#....", "####."}},
    {'4', {"..##.", ".#.#.", "#..#.", "####.", "...#."}},
    {'5', {".####", ".#...", ".###.", "....#", ".####"}},
    {'6', {"..###", ".#...", ".###.", ".#..#", ".####"}},
    {'8', {".##..", "#..#.", ".##..", "#..#.", ".##.."}},
    {'%', {"#...#", "...#.", "..#..", ".#...", "#...#"}},
    {'B', {"###..", "#..#.", "###..", "#..#.", "###.."}},
    {'C', {".##..", "#..#.", "#....", "#..#.", ".##.."}},
    {'G', {".##..", "#..#.", "#....", "#.##.", ".###."}},
    {'L', {".#...", ".#...", ".#...", ".#...", ".###."}},
    {'M', {"#...#", "##.##", "#.#.#", "#...#", "#...#"}},
    {'R', {"###..", "#..#.", "###..", "#..#.", "#..#."}},
    {'X', {"#...#", ".#.#.", "..#..", ".#.#.", "#...#"}},
    {'Y', {"#...#", ".#.#.", "..#..", "..#..", "..#.."}},
};

}  // namespace

void Image_DrawLetter(char letter, TImage32& image, int32_t x, int32_t y, uint32_t color) {
  if (!image.Data || image.Width < 5 || image.Height < 5) return;
  const TGlyph* glyph = nullptr;
  for (const TGlyph& g : kGlyphs)
    if (g.Letter == letter) glyph = &g;
  if (!glyph) return;
  // The size test above keeps each lower limit from exceeding its upper one. At width 10, x = 9
  // becomes 7 and columns 5 to 9 are written.
  x = std::clamp(x, 2, image.Width - 3);
  y = std::clamp(y, 2, image.Height - 3);
  const TBGRAPixel32 pixel = PackedToPixel(color);
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c)
      if (glyph->Rows[r][c] == '#') image.Pixel(x - 2 + c, y - 2 + r) = pixel;
}

void Image_DrawLetters(std::string_view text, TImage32& image, int32_t x, int32_t y, int32_t step,
                       uint32_t color) {
  for (char c : text) {
    Image_DrawLetter(c, image, x, y, color);
    // Characters without a glyph advance x too, so a blank leaves a gap.
    x += step;
  }
}

}  // namespace chromlet
