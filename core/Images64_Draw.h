// Drawing into a TImage64: pixel blends, shapes and lines, gradients, images onto images,
// 2-bit hexadecimal glyphs and the separable Gaussian blur. Coordinates are pixels, x to the
// right and y down from the top-left corner; colours are TRGBAPixel64 words (0..65535, A 65535
// opaque). Every routine takes the record first. Text and toolkit bitmaps are stamped by
// core/gui/Images64_Draw_Qt.h. No toolkit here.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/Images64.h"

namespace chromlet {

class TSample32;

// Each word (P × (256 − w) + Q × w) >> 8, w in 0..256.
TRGBAPixel64 BlendPixel64(TRGBAPixel64 p, TRGBAPixel64 q, int32_t w);
// Source over destination by the source's alpha a: (D × (65535 − a) + S × a) >> 16.
TRGBAPixel64 BlendPixel64Over(TRGBAPixel64 d, TRGBAPixel64 s);
// Destination times source, weighted by the source's alpha.
TRGBAPixel64 BlendPixel64Multiply(TRGBAPixel64 d, TRGBAPixel64 s);

// Inclusive rectangles; each corner is limited to the image first.
void FillRect(TImage64& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TRGBAPixel64 c);
void DrawRectangle(TImage64& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                   TRGBAPixel64 c);
void FillCircle(TImage64& image, int32_t x, int32_t y, int32_t radius, TRGBAPixel64 c);
// Filled, with corners of the given radius (at most half the image's smaller side).
void DrawRectangleRounded(TImage64& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                          int32_t radius, TRGBAPixel64 c);
void DrawLine(TImage64& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TRGBAPixel64 c);
// R, G, B += c's, saturating at 65535; A untouched.
void DrawLineAdd(TImage64& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                 TRGBAPixel64 c);
void DrawGradientLine(TImage64& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                      TRGBAPixel64 start, TRGBAPixel64 end);

// Gradients write every pixel; single-precision arithmetic, the parameter limited to 0..1.
void DrawGradient(TImage64& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                  TRGBAPixel64 a, TRGBAPixel64 b);
void DrawGradientRadial(TImage64& image, int32_t x, int32_t y, int32_t rx, int32_t ry,
                        TRGBAPixel64 centre, TRGBAPixel64 edge);
void DrawGradientBorder(TImage64& image, int32_t borderWidth, TRGBAPixel64 inner,
                        TRGBAPixel64 edge);

// Left/Top inclusive, Right/Bottom exclusive, as the toolkit's rectangles.
struct TDrawRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// Source drawn with its top-left corner at (x, y); the parts outside the image are skipped.
void DrawImageBlended(TImage64& image, int32_t x, int32_t y, const TImage64& source);
void DrawImageMultiplied(TImage64& image, int32_t x, int32_t y, const TImage64& source);
void AddImage(TImage64& image, const TImage64& source);
// The source scaled into rect by block averaging; the rest := background; margins set.
void DrawImageFitted(TImage64& image, const TDrawRect& rect, const TImage64& source,
                     TRGBAPixel64 background);
void DrawImageFittedOpaque(TImage64& image, const TDrawRect& rect, const TImage64& source,
                           TRGBAPixel64 background);
// Black pixels next to a pixel with R ≠ 0 (4-neighbours, before the call) := c.
void DrawOutline(TImage64& image, TRGBAPixel64 c);

// A glyph of 2 bits per pixel as hexadecimal text, glyphWidth pixels a row, centred on x
// with its top row at y. Mode ≠ 0 stamps c with the coverage as alpha; mode 0 mixes the
// coverage of c into R, G, B.
void DrawGlyphFromHex(TImage64& image, int32_t x, int32_t y, int32_t glyphWidth,
                      std::string_view hex, TRGBAPixel64 c, int mode);

// Separable Gaussian blur of all four words; nothing for an empty image.
void GaussianBlur(TImage64& image, float sigma);
// Each column (row) convolved with the kernel, the edge pixels repeated.
void ConvoluteVerticalNormalized(TImage64& image, const TSample32& kernel);
void ConvoluteHorizontalNormalized(TImage64& image, const TSample32& kernel);

}  // namespace chromlet
