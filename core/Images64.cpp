#include "core/Images64.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/DebugShowMessage.h"
#include "core/Images_internal.h"
#include "core/ShowMessageUniversal.h"

namespace chromlet {

using images_internal::PixelCount;

void TImage64::Init() {
  Width = 0;
  Height = 0;
  Size = 0;
  Data = nullptr;
}

bool TImage64::Alloc(int32_t width, int32_t height) {
  if (Data) {
    ShowMessageProc("TImage64.Alloc on not nil object, w=" + std::to_string(width) +
                    " h=" + std::to_string(height));
    if (width == Width && height == Height && Size == width * height) return true;
    std::free(Data);  // released rather than leaked
    Data = nullptr;
  }
  Width = width;
  Height = height;
  const int64_t wanted = int64_t(width) * int64_t(height);
  const int32_t n = PixelCount(width, height);
  // A negative side counts as an empty image; a count beyond int32 as a failed allocation.
  Size = (width < 0 || height < 0) ? 0 : (n < 0 ? 0 : n);
  if (width > 0 && height > 0) {
    if (n > 0) Data = static_cast<TRGBAPixel64*>(std::malloc(size_t(n) * sizeof(TRGBAPixel64)));
    if (!Data) {
      ShowMessageThreadSafe("Exception in TImage64.Alloc, pixels=" + std::to_string(wanted) +
                            " size=" + std::to_string(wanted * 8 / 1024) + "kb width=" +
                            std::to_string(width) + " height=" + std::to_string(height) + "\n" +
                            images_internal::MemoryUsageText());
      Width = 0;
      Height = 0;
      Size = 0;
      return false;
    }
    return true;
  }
  ShowMessageThreadSafe("TImage64.Alloc error: size=" + std::to_string(Size));
  ShowMessageThreadSafe("Error in TImage64.Alloc: not enough memory. Size=" + std::to_string(Size));
  return false;
}

void TImage64::Realloc(int32_t width, int32_t height) {
  if (Data && width == Width && height == Height) return;
  if (Data) Dispose();
  Alloc(width, height);
}

void TImage64::Dispose() {
  std::free(Data);
  Data = nullptr;
  Size = 0;
  Width = 0;
  Height = 0;
}

void TImage64::ViewRows(const TImage64& source, int32_t firstRow, int32_t rowCount) {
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
