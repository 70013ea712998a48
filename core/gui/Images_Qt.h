// Exchange of the image records with toolkit bitmaps (QImage) and aligned text on a canvas
// (QPainter). The classic bitmap kinds map onto QImage formats: pf8bit is
// Indexed8/Grayscale8 (the byte taken as a grey level, palette ignored), pf24bit is BGR888
// (bytes B, G, R), pf32bit is RGB32/ARGB32 (bytes B, G, R, A), and the device-dependent kind is
// ARGB32_Premultiplied, whose bytes are reinterpreted as ARGB32 before reading.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <string>

#include "core/Images.h"
#include "core/Images64.h"

namespace chromlet {

// Ordinals of the classic pixel-format list (they appear in messages).
enum class TPixelFormat {
  pfDevice = 0, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom
};

TPixelFormat BitmapPixelFormat(const QImage& bitmap);

// A TColor ($00BBGGRR, red low) as an opaque toolkit colour; the top byte is ignored.
inline QColor ColorToQColor(TColor color) {
  return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

void Image32CopyTo(const TImage32& self, QImage& bitmap);
// An RGB32 copy with the alpha bytes ignored (plots keep hit counts there); null when empty.
QImage Image32ToOpaqueImage(const TImage32& self);
void Image32CopyFrom(TImage32& self, QImage& bitmap);

void Image64CopyFrom(TImage64& self, QImage& bitmap);  // bytes ×256; A words not written
void Image64CopyTo(const TImage64& self, QImage& bitmap);
void Image64DrawOnBitmap(const TImage64& self, QImage& bitmap, int firstRow);

// Lines centred vertically in the box; alignment 2 centre, 1 right, else left; tab stops 42 px.
void CanvasTextOutAligned(QPainter& canvas, const std::u16string& text, int left, int top,
                          int width, int height, int alignment);

}  // namespace chromlet
