/*
 * Stamps text and two-colour bitmaps straight into the pixels of a 16-bit-per-channel image. Text
 * is first painted on a small grey bitmap, whose darkness is then read back as alpha; a bitmap is
 * split into black and other pixels. Both replace the pixels they write without blending and clip
 * at the image's edges.
 */
#include "core/gui/Images64_Draw_Qt.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cstdlib>

#include "core/ShowMessageUniversal.h"

namespace chromlet {

void DrawText(TImage64& image, int32_t x, int32_t y, const std::u16string& text,
              int32_t fontHeight, unsigned style, TRGBAPixel64 c, int alignment) {
  if (text.empty() || !image.Data) return;
  const QString qtext = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(std::max(1, std::abs(fontHeight)));
  font.setBold(style & kFontBold);
  font.setItalic(style & kFontItalic);
  font.setUnderline(style & kFontUnderline);
  font.setStrikeOut(style & kFontStrikeOut);
  const QFontMetrics metrics(font);
  const int cx = metrics.horizontalAdvance(qtext);
  const int cy = metrics.height();
  if (cx <= 0) return;
  // Height 12 gives 25 rows; anything below 7 gives 15.
  const int stampHeight = 2 * std::max(fontHeight, 7) + 1;
  QImage stamp(cx, stampHeight, QImage::Format_RGB32);
  stamp.fill(QColor(0x7F, 0x7F, 0x7F));
  {
    // The inner scope ends the painting before the stamp's rows are read.
    QPainter painter(&stamp);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPoint(0, metrics.ascent()), qtext);
  }
  const int32_t left = alignment == 2 ? x - cx / 2 : x;
  const int32_t top = y - cy / 2;
  for (int j = 0; j < stampHeight; ++j) {
    const int32_t py = top + j;
    if (py < 0 || py >= image.Height) continue;
    const auto* line = reinterpret_cast<const QRgb*>(stamp.constScanLine(j));
    for (int i = 0; i < cx; ++i) {
      const int32_t px = left + i;
      if (px < 0 || px >= image.Width) continue;
      // Coverage from the grey: 127 on the background, 0 under ink.
      const int grey = (qGreen(line[i]) + qRed(line[i])) / 2;
      // A half-covered pixel with grey 63 gets (127 - 63) * 512 = 32768 as its alpha.
      image.Pixel(px, py) = {c.R, c.G, c.B, static_cast<uint16_t>((127 - grey) * 512)};
    }
  }
}

void DrawBitmap(TImage64& image, int32_t x, int32_t y, const QImage& bitmap,
                TRGBAPixel64 black, TRGBAPixel64 other) {
  try {
    if (!image.Data || bitmap.isNull()) return;
    // At x = 3 a bitmap 10 wide would start at -2 and starts at 0 instead, so only the right and
    // bottom edges need a test in the loops.
    const int32_t left = std::max(0, x - bitmap.width() / 2);
    const int32_t top = std::max(0, y - bitmap.height() / 2);
    for (int j = 0; j < bitmap.height(); ++j) {
      const int32_t py = top + j;
      if (py >= image.Height) break;
      for (int i = 0; i < bitmap.width(); ++i) {
        const int32_t px = left + i;
        if (px >= image.Width) break;
        const bool isBlack = (bitmap.pixel(i, j) & 0xFFFFFF) == 0;
        // An alpha of 0 acts as a switch that leaves those pixels of the image as they were.
        if (isBlack && black.A > 0)
          image.Pixel(px, py) = black;
        else if (!isBlack && other.A > 0)
          image.Pixel(px, py) = other;
      }
    }
  } catch (...) {
    ShowMessage("Exception in TImage64.DrawBitmap");
  }
}

}  // namespace chromlet
