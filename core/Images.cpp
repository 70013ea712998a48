#include "core/Images.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/DebugShowMessage.h"
#include "core/Images_internal.h"
#include "core/ShowMessageUniversal.h"

namespace chromlet {

using images_internal::PixelCount;

void TImage32::Init() {
  Width = 0;
  Height = 0;
  Size = 0;
  Data = nullptr;
}

bool TImage32::Alloc(int32_t width, int32_t height) {
  if (Data) {
    ShowMessageProc("TImage32.Alloc on not nil object, w=" + std::to_string(width) +
                    " h=" + std::to_string(height));
    if (width == Width && height == Height) {
      ShowMessageProc("Reusing TImage32!");
      return true;
    }
    // The earlier buffer of another size is released rather than leaked.
    std::free(Data);
    Data = nullptr;
  }
  Width = width;
  Height = height;
  Size = 0;
  Data = nullptr;
  if (width <= 0 || height <= 0) return false;  // a negative side counts as an empty image
  const int32_t n = PixelCount(width, height);
  if (n > 0) {
    Size = n;
    Data = static_cast<TBGRAPixel32*>(std::malloc(size_t(n) * sizeof(TBGRAPixel32)));
  }
  if (!Data) {
    ShowMessageThreadSafe("Exception in TImage32.Alloc, size=" +
                          std::to_string(int64_t(width) * height) + " width=" +
                          std::to_string(width) + " height=" + std::to_string(height) + "\n" +
                          images_internal::MemoryUsageText());
    Width = 0;
    Height = 0;
    Size = 0;
  }
  return Data != nullptr;
}

void TImage32::Realloc(int32_t width, int32_t height) {
  if (Data && width == Width && height == Height) return;
  if (Data) Dispose();
  if (width > 0 && height > 0) Alloc(width, height);
}

void TImage32::Dispose() {
  std::free(Data);
  Data = nullptr;
  Size = 0;
  Width = 0;
  Height = 0;
}

void TImage32::ViewRows(const TImage32& source, int32_t firstRow, int32_t rowCount) {
  Width = source.Width;
  if (!source.Data || firstRow < 0 || firstRow >= source.Height || rowCount <= 0) {
    Data = nullptr;
    Height = 0;
    Size = 0;
    return;
  }
  rowCount = std::min(rowCount, source.Height - firstRow);
  Data = source.Data + ptrdiff_t(firstRow) * source.Width;
  Height = rowCount;
  Size = rowCount * source.Width;
}

}  // namespace chromlet
