// Text and toolkit bitmaps stamped into a TImage64. Text is rendered by Qt in "Arial"
// (fontconfig serves a metric-compatible face where Arial itself is missing).
#pragma once

#include <cstdint>
#include <string>

#include "core/Images64.h"

class QImage;

namespace chromlet {

// The toolkit's font style set.
enum TFontStyle : unsigned {
  kFontBold = 1,
  kFontItalic = 2,
  kFontUnderline = 4,
  kFontStrikeOut = 8,
};

// Renders the text black on grey $7F7F7F and stamps it as c with the glyph coverage as alpha:
// A := (127 − (green + red) div 2) × 512, 0 on the background and 65024 under a full glyph.
// Y is the vertical centre; alignment 2 centres on X, any other value takes X as the left edge.
// The whole stamp rectangle is overwritten, background included.
void DrawText(TImage64& image, int32_t x, int32_t y, const std::u16string& text,
              int32_t fontHeight, unsigned style, TRGBAPixel64 c, int alignment);

// Stamps a two-colour bitmap centred at (x, y), its corner raised to 0 when negative (shifted,
// not cut): black pixels write black when black.A > 0, the others write other when other.A > 0.
void DrawBitmap(TImage64& image, int32_t x, int32_t y, const QImage& bitmap,
                TRGBAPixel64 black, TRGBAPixel64 other);

}  // namespace chromlet
