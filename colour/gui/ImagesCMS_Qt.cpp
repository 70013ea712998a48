/*
 * Copies bitmaps and 32- or 64-bit image records row by row into a 24- or 32-bit QImage, through
 * an lcms transform if one is given. The display variants choose that transform from
 * TCMSTransforms, or none when the pointer is null, and forward to the plain copies.
 * Image32CMSCopyToFit works out a rectangle, Image32CMSCopyToRect resamples into it and passes a
 * temporary image on to the display copy. Transforms are expected to write three bytes per pixel,
 * so 32-bit destinations receive them through a row buffer.
 */
#include "colour/gui/ImagesCMS_Qt.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/DebugShowMessage.h"
#include "core/ShowMessageUniversal.h"

namespace chromlet {

namespace {

enum class TKind { Other, Bits24, Bits32 };

// Decides by exact format, so other 32-bit layouts, premultiplied alpha for instance, count as
// Other and are not written to as they stand.
TKind KindOf(const QImage& image) {
  switch (image.format()) {
    case QImage::Format_BGR888: return TKind::Bits24;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32: return TKind::Bits32;
    default: return TKind::Other;
  }
}

// A destination without a 24- or 32-bit kind becomes 32-bit.
bool ResizeLike(QImage& dst, int width, int height) {
  // A destination that already has the right size and a supported format keeps its buffer;
  // otherwise it is replaced, and a null result means the allocation failed.
  const QImage::Format format = KindOf(dst) == TKind::Other ? QImage::Format_RGB32 : dst.format();
  if (dst.width() != width || dst.height() != height || dst.format() != format)
    dst = QImage(width, height, format);
  return !dst.isNull();
}

// 3-byte B, G, R into 32-bit pixels with alpha 255.
void ExpandBGR(const std::uint8_t* bgr, QRgb* row, int width) {
  for (int x = 0; x < width; ++x) row[x] = qRgb(bgr[3 * x + 2], bgr[3 * x + 1], bgr[3 * x]);
}

// Rows of an image buffer into a 24-bit (B, G, R bytes) or 32-bit destination of its size:
// through the transform (whose output is 3-byte B, G, R), else byteOf takes a channel to a byte
// and qrgbOf a pixel to a 32-bit pixel.
template <typename Image, typename ByteOf, typename QRgbOf>
void CopyPixelRows(const Image& image, QImage& dst, cmsHTRANSFORM transform, ByteOf byteOf, QRgbOf qrgbOf) {
  // The destination must already have the image's size, as ResizeLike ensures, because the loops
  // write width pixels into each row.
  const int width = image.Width, height = image.Height;
  const bool bits24 = KindOf(dst) == TKind::Bits24;
  std::vector<std::uint8_t> out;
  for (int y = 0; y < height; ++y) {
    const auto* s = image.Row(y);
    std::uint8_t* d = dst.scanLine(y);
    if (!d) continue;
    if (bits24) {
      if (transform) {
        // The transform's B, G, R output matches Format_BGR888, so it goes straight into the scan
        // line. The count is in pixels, not bytes, and working per row leaves the padding at the
        // row ends alone.
        cmsDoTransform(transform, s, d, static_cast<cmsUInt32Number>(width));
      } else {
        for (int x = 0; x < width; ++x) {
          d[3 * x] = byteOf(s[x].B);
          d[3 * x + 1] = byteOf(s[x].G);
          d[3 * x + 2] = byteOf(s[x].R);
        }
      }
      continue;
    }
    QRgb* dp = reinterpret_cast<QRgb*>(d);
    if (transform) {
      // Only the first row allocates; later rows have the same width and reuse the buffer.
      out.resize(static_cast<std::size_t>(width) * 3);
      cmsDoTransform(transform, s, out.data(), static_cast<cmsUInt32Number>(width));
      ExpandBGR(out.data(), dp, width);
    } else {
      for (int x = 0; x < width; ++x) dp[x] = qrgbOf(s[x]);
    }
  }
}

}  // namespace

// An empty destination means nothing is wanted and returns at once. Otherwise dst is replaced by a
// bitmap of the source's size and format, before the source rows are read, so src and dst must be
// different objects. A null source has no supported format and ends in the message.
void BitmapCMSCopyTo(const QImage& src, QImage& dst, cmsHTRANSFORM transform) {
  if (dst.isNull() || dst.width() == 0 || dst.height() == 0) return;
  const int width = src.width(), height = src.height();
  const TKind kind = KindOf(src);
  if (kind == TKind::Other) {
    ShowMessage("BitmapCMSCopyTo error: unsupported pixel format");
    return;
  }
  dst = QImage(width, height, src.format());
  if (dst.isNull()) {
    ShowMessage("Exception in BitmapCMSCopyTo : Width=" + std::to_string(width));
    return;
  }
  std::vector<std::uint8_t> packed, out;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* s = src.constScanLine(y);
    std::uint8_t* d = dst.scanLine(y);
    if (!s || !d) continue;
    if (kind == TKind::Bits24) {
      if (transform)
        cmsDoTransform(transform, s, d, static_cast<cmsUInt32Number>(width));
      else
        std::memcpy(d, s, static_cast<std::size_t>(width) * 3);
      continue;
    }
    const QRgb* sp = reinterpret_cast<const QRgb*>(s);
    QRgb* dp = reinterpret_cast<QRgb*>(d);
    if (!transform) {
      // Forces alpha to 255 whatever the source holds: 0x00102030 becomes 0xFF102030.
      for (int x = 0; x < width; ++x) dp[x] = sp[x] | 0xFF000000u;
      continue;
    }
    // The transform reads and writes 3-byte pixels, so a 32-bit row is packed to B, G, R first and
    // expanded again afterwards.
    packed.resize(static_cast<std::size_t>(width) * 3);
    out.resize(packed.size());
    for (int x = 0; x < width; ++x) {
      packed[3 * x] = static_cast<std::uint8_t>(qBlue(sp[x]));
      packed[3 * x + 1] = static_cast<std::uint8_t>(qGreen(sp[x]));
      packed[3 * x + 2] = static_cast<std::uint8_t>(qRed(sp[x]));
    }
    cmsDoTransform(transform, packed.data(), out.data(), static_cast<cmsUInt32Number>(width));
    ExpandBGR(out.data(), dp, width);
  }
}

void BitmapCMSCopyToDisplay(const QImage& src, QImage& dst, const TCMSTransforms* t) {
  BitmapCMSCopyTo(src, dst, t ? t->BGR8 : nullptr);
}

void Image32CMSCopyTo(const TImage32& image, QImage& dst, cmsHTRANSFORM transform) {
  const int width = image.Width, height = image.Height;
  if (!image.Data || width <= 0 || height <= 0) return;
  if (!ResizeLike(dst, width, height)) {
    MessageBoxProc("Error", "Exception 1 in Image32CMSCopyTo: Size=" + std::to_string(width) +
                                " Height=" + std::to_string(height) + " Y=-1");
    return;
  }
  // Without a transform the bytes pass unchanged, and qRgb drops the image's own alpha in favour
  // of 255.
  CopyPixelRows(image, dst, transform, [](std::uint8_t c) { return c; },
                [](const TBGRAPixel32& p) { return qRgb(p.R, p.G, p.B); });
}

// The proof flag matters only when there are transforms; with t null the pixels are copied
// unconverted.
void Image32CMSCopyToDisplay(const TImage32& image, QImage& dst, const TCMSTransforms* t, bool proof) {
  Image32CMSCopyTo(image, dst, t ? (proof ? t->Proof : t->BGRA8) : nullptr);
}

void Image32CMSCopyToRect(const TImage32& image, QImage& dst, int x, int y, int w, int h,
                          const TCMSTransforms* t, bool proof) {
  if (!image.Data || image.Width <= 0 || image.Height <= 0 || w <= 0 || h <= 0 || x < 0 || y < 0) return;
  TImage32 temp;
  temp.Init();
  // Margins exist only at the left and top, so the picture ends at the rectangle's right and
  // bottom edges, and dst takes this size instead of its former one.
  if (!temp.Alloc(w + x, h + y)) return;
  temp.Clear();
  for (int i = 0; i < h; ++i) {
    // The 64-bit product keeps large sizes from overflowing. With 100 source rows and h = 50, row
    // 49 reads source row 98; since i is below h, the index stays below image.Height.
    const TBGRAPixel32* s = image.Row(static_cast<int32_t>(static_cast<int64_t>(i) * image.Height / h));
    TBGRAPixel32* d = temp.Row(i + y) + x;
    for (int j = 0; j < w; ++j) d[j] = s[static_cast<int64_t>(j) * image.Width / w];
  }
  Image32CMSCopyToDisplay(temp, dst, t, proof);
  temp.Dispose();
}

void Image32CMSCopyToFit(const TImage32& image, QImage& dst, int w, int h, const TCMSTransforms* t,
                         bool proof) {
  if (!image.Data || image.Width <= 0 || image.Height <= 0 || w <= 0 || h <= 0) return;
  int pw, ph;
  // The wider of the two aspects decides which side is filled. A 400 x 400 image in 300 x 200
  // gives 1.5 >= 1, so ph = 200, pw = 200 and the left margin is 50. A side that rounds to 0 makes
  // Image32CMSCopyToRect return with dst untouched.
  if (static_cast<double>(w) / h >= static_cast<double>(image.Width) / image.Height) {
    ph = h;
    pw = static_cast<int>(std::nearbyint(static_cast<double>(h) * image.Width / image.Height));
  } else {
    pw = w;
    ph = static_cast<int>(std::nearbyint(static_cast<double>(w) * image.Height / image.Width));
  }
  Image32CMSCopyToRect(image, dst, (w - pw) / 2, (h - ph) / 2, pw, ph, t, proof);
}

void Image64CMSCopyTo(const TImage64& image, QImage& dst, cmsHTRANSFORM transform) {
  const int width = image.Width, height = image.Height;
  if (!image.Data || width <= 0 || height <= 0) return;
  if (!ResizeLike(dst, width, height)) {
    ShowMessage("Exception in Image64CMSCopyTo");
    return;
  }
  // Both lambdas keep the high byte, truncating rather than rounding: 0x12FF gives 0x12. Unlike
  // the 32-bit image copy, the path without a transform carries the image's alpha into a 32-bit
  // destination.
  CopyPixelRows(image, dst, transform, [](std::uint16_t c) { return static_cast<std::uint8_t>(c >> 8); },
                [](const TRGBAPixel64& p) { return qRgba(p.R >> 8, p.G >> 8, p.B >> 8, p.A >> 8); });
}

void Image64CMSCopyToDisplay(const TImage64& image, QImage& dst, const TCMSTransforms* t) {
  Image64CMSCopyTo(image, dst, t ? t->RGBA16 : nullptr);
}

}  // namespace chromlet
