#include "grading/Lib3DLUT_FreeImage.h"

#include <FreeImage.h>

#include <cstdint>
#include <string>

#include "core/DebugShowMessage.h"
#include "core/Images.h"
#include "core/Images64.h"
#include "lut/Lib3DLUT.h"

namespace chromlet {

namespace {

// A record of rows that points at the bitmap's scan lines and owns nothing.
template <typename Image, typename Pixel>
Image RowsView(BYTE* line, int32_t width, int32_t rows) {
  Image view;
  view.Width = width;
  view.Height = rows;
  view.Size = width * rows;
  view.Data = reinterpret_cast<Pixel*>(line);
  return view;
}

}  // namespace

bool ProcessFreeBitmapByLUT(FIBITMAP* bitmap, const T3DLut& lut) {
  if (lut.NumLevels < 2 || lut.PlaneR == nullptr) {
    ShowMessageThreadSafe("Error in ProcessFreeBitmapByLUT - LUT is not initialized");
    return false;
  }
  if (bitmap == nullptr) return false;
  const unsigned bpp = FreeImage_GetBPP(bitmap);
  // Only RGB bitmaps have their channels where the lines say; a 64-bit complex or 32-bit float
  // image has other data.
  const FREE_IMAGE_TYPE type = FreeImage_GetImageType(bitmap);
  const bool rgb8 = type == FIT_BITMAP && (bpp == 24 || bpp == 32);
  const bool rgb16 = type == FIT_RGBA16 && bpp == 64;
  if (!rgb8 && !rgb16) {
    ShowMessageThreadSafe("ProcessFreeBitmapByLUT error: incompatible bit depth: " + std::to_string(bpp));
    return false;
  }
  const auto width = static_cast<int32_t>(FreeImage_GetWidth(bitmap));
  const auto height = static_cast<int32_t>(FreeImage_GetHeight(bitmap));
  if (width <= 0 || height <= 0) return true;
  // Lines without padding (always so at 32 and 64 bits) are one block: the LUT is prepared for
  // the fast kernel once, not per line. Each pixel is computed alone either way.
  const bool block = int64_t(FreeImage_GetPitch(bitmap)) == int64_t(width) * (bpp / 8) &&
                     int64_t(width) * height <= INT32_MAX;
  const int32_t rowsPerCall = block ? height : 1;
  for (int32_t y = 0; y < height; y += rowsPerCall) {
    BYTE* line = FreeImage_GetScanLine(bitmap, y);
    if (line == nullptr) return false;
    if (bpp == 24) {
      TImage32 rows = RowsView<TImage32, TBGRAPixel32>(line, width, rowsPerCall);
      lut.ProcessImage24(rows, rows, false);
    } else if (bpp == 32) {
      TImage32 rows = RowsView<TImage32, TBGRAPixel32>(line, width, rowsPerCall);
      lut.ProcessImage(rows, rows, false);
    } else {
      TImage64 rows = RowsView<TImage64, TRGBAPixel64>(line, width, rowsPerCall);
      lut.ProcessImage64(rows, rows, false);
    }
  }
  return true;
}

}  // namespace chromlet
