/*
 * Moves pixels between the image records and QImage bitmaps, and draws aligned lines of text with
 * a painter. The copies first bring the destination to the source's size, then look at the
 * bitmap's kind and go row by row; a kind they cannot handle is reported and no pixel is written.
 * Image64DrawOnBitmap differs: it keeps the bitmap's size, clips the image to it and passes over
 * other kinds silently.
 */
#include "core/gui/Images_Qt.h"

#include <QFontMetrics>
#include <QString>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/DebugShowMessage.h"
#include "core/ShowMessageUniversal.h"
#include "core/WideStringList.h"
#include "core/gui/Images_Qt_internal.h"

namespace chromlet {

// RGB888, with its bytes in the order R, G, B, falls to pfCustom, so the copies refuse it instead
// of swapping red and blue.
TPixelFormat BitmapPixelFormat(const QImage& bitmap) {
  switch (bitmap.format()) {
    case QImage::Format_Invalid:
    case QImage::Format_ARGB32_Premultiplied:
      return TPixelFormat::pfDevice;
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
      return TPixelFormat::pf1bit;
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
    case QImage::Format_Alpha8:
      return TPixelFormat::pf8bit;
    case QImage::Format_RGB555:
      return TPixelFormat::pf15bit;
    case QImage::Format_RGB16:
      return TPixelFormat::pf16bit;
    case QImage::Format_BGR888:
      return TPixelFormat::pf24bit;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
      return TPixelFormat::pf32bit;
    default:
      return TPixelFormat::pfCustom;
  }
}

namespace {

using images_qt_internal::SetBitmapSize;

// The device-dependent kind is switched to pf32bit, keeping its bytes.
void SwitchDeviceTo32(QImage& bitmap) {
  // This changes the caller's own bitmap, so the functions that read one take it non-const.
  // Without the switch the kind stays pfDevice and the copy is refused.
  if (bitmap.format() == QImage::Format_ARGB32_Premultiplied)
    bitmap.reinterpretAsFormat(QImage::Format_ARGB32);
}

}  // namespace

QImage Image32ToOpaqueImage(const TImage32& self) {
  if (!self.Data || self.Width < 1 || self.Height < 1) return {};
  QImage image(self.Width, self.Height, QImage::Format_RGB32);
  if (image.isNull()) return {};
  // The bitmap already has the image's size and a 32-bit kind, so this call neither resizes nor
  // reports.
  Image32CopyTo(self, image);
  return image;
}

void Image32CopyTo(const TImage32& self, QImage& bitmap) {
  if (self.Width < 1 || self.Height < 1 || !self.Data) return;
  SetBitmapSize(bitmap, self.Width, self.Height);
  const TPixelFormat format = BitmapPixelFormat(bitmap);
  if (format != TPixelFormat::pf24bit && format != TPixelFormat::pf32bit) {
    ShowMessageThreadSafe("TImage32.CopyTo - wrong PixelFormat");
    return;
  }
  for (int32_t y = 0; y < self.Height; ++y) {
    uchar* line = bitmap.scanLine(y);
    if (!line) continue;
    const TBGRAPixel32* src = self.Row(y);
    if (format == TPixelFormat::pf32bit) {
      // Both sides hold B, G, R, A in that order, so a whole row goes over at once, alpha
      // included.
      std::memcpy(line, src, size_t(self.Width) * 4);
    } else {
      for (int32_t x = 0; x < self.Width; ++x, line += 3) {
        line[0] = src[x].B;
        line[1] = src[x].G;
        line[2] = src[x].R;
      }
    }
  }
}

void Image32CopyFrom(TImage32& self, QImage& bitmap) {
  if (bitmap.width() < 1 || bitmap.height() < 1) return;
  // The buffer is reused when the size is unchanged; otherwise the old one is released before the
  // new one is made, and a failed allocation ends the copy.
  if (self.Width != bitmap.width() || self.Height != bitmap.height() || !self.Data) {
    self.Dispose();
    if (!self.Alloc(bitmap.width(), bitmap.height())) return;
  }
  SwitchDeviceTo32(bitmap);
  const TPixelFormat format = BitmapPixelFormat(bitmap);
  if (format != TPixelFormat::pf8bit && format != TPixelFormat::pf24bit &&
      format != TPixelFormat::pf32bit) {
    ShowMessageThreadSafe("TImage32.CopyFrom - Unsupported bit depth");
    return;
  }
  for (int32_t y = 0; y < self.Height; ++y) {
    const uchar* line = bitmap.constScanLine(y);
    if (!line) continue;
    TBGRAPixel32* dst = self.Row(y);
    switch (format) {
      case TPixelFormat::pf8bit:
        for (int32_t x = 0; x < self.Width; ++x) dst[x] = {line[x], line[x], line[x], 255};
        break;
      case TPixelFormat::pf24bit:
        for (int32_t x = 0; x < self.Width; ++x, line += 3) dst[x] = {line[0], line[1], line[2], 255};
        break;
      default:
        std::memcpy(dst, line, size_t(self.Width) * 4);
        break;
    }
  }
}

void Image64CopyFrom(TImage64& self, QImage& bitmap) {
  self.Dispose();
  if (!self.Alloc(bitmap.width(), bitmap.height())) return;
  SwitchDeviceTo32(bitmap);
  const TPixelFormat format = BitmapPixelFormat(bitmap);
  // 8-bit bitmaps, which Image32CopyFrom accepts, are refused here; the image has already been
  // allocated anew by then.
  if (format != TPixelFormat::pf24bit && format != TPixelFormat::pf32bit) {
    ShowMessage("TImage64.CopyFrom - unsupported PixelFormat: " + std::to_string(int(format)));
    return;
  }
  const int step = format == TPixelFormat::pf24bit ? 3 : 4;
  for (int32_t y = 0; y < self.Height; ++y) {
    const uchar* line = bitmap.constScanLine(y);
    if (!line) continue;
    TRGBAPixel64* dst = self.Row(y);
    for (int32_t x = 0; x < self.Width; ++x, line += step) {
      // Byte 200 becomes 51200; the copies back to a bitmap shift right by 8 and get 200 again.
      dst[x].B = uint16_t(line[0] << 8);
      dst[x].G = uint16_t(line[1] << 8);
      dst[x].R = uint16_t(line[2] << 8);
    }
  }
}

void Image64CopyTo(const TImage64& self, QImage& bitmap) {
  SetBitmapSize(bitmap, self.Width, self.Height);
  const TPixelFormat format = BitmapPixelFormat(bitmap);
  if (format != TPixelFormat::pf24bit && format != TPixelFormat::pf32bit) {
    ShowMessage("TImage64.CopyTo error: Wrong pixel format");
    return;
  }
  if (!self.Data) return;
  const int step = format == TPixelFormat::pf24bit ? 3 : 4;
  images_qt_internal::WriteWordRowsToBitmap(self, bitmap, step,
                                            [](const TRGBAPixel64& p) { return p.A; });
}

void Image64DrawOnBitmap(const TImage64& self, QImage& bitmap, int firstRow) {
  try {
    if (!self.Data) return;
    const TPixelFormat format = BitmapPixelFormat(bitmap);
    if (format != TPixelFormat::pf24bit && format != TPixelFormat::pf32bit) return;
    const int step = format == TPixelFormat::pf24bit ? 3 : 4;
    const int32_t w = std::min(self.Width, int32_t(bitmap.width()));
    for (int32_t y = 0; y < self.Height; ++y) {
      const int target = firstRow + y;
      // With firstRow -5 the image's rows 0 to 4 are skipped and row 5 lands on the bitmap's row
      // 0.
      if (target < 0) continue;
      if (target >= bitmap.height()) break;
      uchar* line = bitmap.scanLine(target);
      if (!line) continue;
      const TRGBAPixel64* src = self.Row(y);
      for (int32_t x = 0; x < w; ++x, line += step) {
        // Only colour is written: the fourth byte of a 32-bit bitmap stays as it was.
        line[0] = uchar(src[x].B >> 8);
        line[1] = uchar(src[x].G >> 8);
        line[2] = uchar(src[x].R >> 8);
      }
    }
  } catch (...) {
    ShowMessage("Exception in TImage64.DrawOnBitmap");
  }
}

void CanvasTextOutAligned(QPainter& canvas, const std::u16string& text, int left, int top,
                          int width, int height, int alignment) {
  TWideStringList lines;
  lines.SetTextStr(text);
  const QFontMetrics metrics(canvas.font());
  // One height serves all lines, taken from capitals, so a blank line takes the same room as a
  // full one.
  const int lineHeight = metrics.boundingRect(QStringLiteral("ABC")).height();
  const int count = lines.Count();
  for (int i = 0; i < count; ++i) {
    const std::u16string line = lines.Get(i);
    const QString qline = QString::fromUtf16(line.data(), qsizetype(line.size()));
    const int w = metrics.horizontalAdvance(qline);
    int g = 0;
    if (alignment == 2)
      g = width / 2 - w / 2;
    else if (alignment == 1)
      g = width - w;
    // A line wider than the box starts at its left edge and runs over the right one.
    g = std::max(g, 0);
    // Three lines of height 12 in a box 100 high start at 50 - 18 = 32, then 44 and 56 below its
    // top.
    const int y = top + height / 2 + i * lineHeight - (count * lineHeight) / 2;
    const QStringList fields = qline.split(QChar('\t'));
    // drawText takes the baseline, hence the added ascent. Field k starts 42 * k pixels from the
    // line's start, however wide the field before it is.
    for (int k = 0; k < int(fields.size()); ++k)
      canvas.drawText(left + g + 42 * k, y + metrics.ascent(), fields[k]);
  }
}

}  // namespace chromlet
