// Colour-managed copies of bitmaps and image records into toolkit bitmaps (QImage) for the
// image view. Bitmap kinds: 24-bit is QImage::Format_BGR888 (bytes B, G, R, the layout of the
// 8-bit BGR transforms), 32-bit is Format_RGB32/ARGB32 (the value 0xAARRGGBB, bytes B, G, R, A
// in memory). Only these two kinds are written. The display transforms deliver 3-byte B, G, R;
// a 32-bit row takes them through a row buffer with alpha 255.
#pragma once

#include <lcms2.h>

#include <QImage>

#include "colour/ImagesCMS.h"
#include "core/Images.h"
#include "core/Images64.h"

namespace chromlet {

void BitmapCMSCopyTo(const QImage& src, QImage& dst, cmsHTRANSFORM transform);
void BitmapCMSCopyToDisplay(const QImage& src, QImage& dst, const TCMSTransforms* t);

void Image32CMSCopyTo(const TImage32& image, QImage& dst, cmsHTRANSFORM transform);
void Image32CMSCopyToDisplay(const TImage32& image, QImage& dst, const TCMSTransforms* t, bool proof);
// The image resampled (nearest neighbour) into the rectangle (x, y, w, h) of a cleared
// (w + x) x (h + y) picture, then copied for the display.
void Image32CMSCopyToRect(const TImage32& image, QImage& dst, int x, int y, int w, int h,
                          const TCMSTransforms* t, bool proof);
// Fits the image into w x h keeping its aspect, centred by left and top margins.
void Image32CMSCopyToFit(const TImage32& image, QImage& dst, int w, int h, const TCMSTransforms* t,
                         bool proof);

void Image64CMSCopyTo(const TImage64& image, QImage& dst, cmsHTRANSFORM transform);
void Image64CMSCopyToDisplay(const TImage64& image, QImage& dst, const TCMSTransforms* t);

}  // namespace chromlet
