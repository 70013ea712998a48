#include "core/Images128.h"

#include <cstdlib>
#include <string>

#include "core/Images_internal.h"
#include "core/ShowMessageUniversal.h"

namespace chromlet {

using images_internal::PixelCount;

void TImage128::Init() {
  Width = 0;
  Height = 0;
  Data = nullptr;
}

void TImage128::Alloc(int32_t width, int32_t height) {
  if (Data) {
    if (width == Width && height == Height) return;
    std::free(Data);  // released rather than leaked
    Data = nullptr;
  }
  const int32_t n = PixelCount(width, height);
  Width = width;
  Height = height;
  Size = n > 0 ? n : 0;
  if (n > 0) Data = static_cast<TBGRAPixel128*>(std::malloc(size_t(n) * sizeof(TBGRAPixel128)));
  if (!Data && (n > 0 || (n < 0 && width > 0 && height > 0))) {
    ShowMessageProc("Exception in TImage128.Alloc");
    Width = 0;
    Height = 0;
    Size = 0;
  }
}

void TImage128::Realloc(int32_t width, int32_t height) {
  if (Data && width == Width && height == Height) return;
  if (Data) Dispose();
  Alloc(width, height);
}

void TImage128::Dispose() {
  if (!Data) return;
  std::free(Data);
  Data = nullptr;
  Size = 0;
  Width = 0;
  Height = 0;
}

void TImage96::Init() {
  Width = 0;
  Height = 0;
  Size = 0;
  Data = nullptr;
}

void TImage96::Alloc(int32_t width, int32_t height) {
  if (Data) {
    if (width == Width && height == Height) return;
    std::free(Data);
    Data = nullptr;
  }
  const int32_t n = PixelCount(width, height);
  Width = width;
  Height = height;
  Size = n > 0 ? n : 0;
  if (n == 0 || (n < 0 && !(width > 0 && height > 0))) {
    ShowMessage("TImage96.Alloc error: size=" + std::to_string(Size));
    return;
  }
  if (n > 0) Data = static_cast<TPixel96*>(std::malloc(size_t(n) * sizeof(TPixel96)));
  if (!Data) {
    ShowMessage("Exception in TImage96.Alloc, size=" + std::to_string(int64_t(width) * height) +
                " width=" + std::to_string(width) + " height=" + std::to_string(height));
    Width = 0;
    Height = 0;
    Size = 0;
  }
}

void TImage96::Dispose() {
  if (!Data) return;
  std::free(Data);
  Data = nullptr;
  Size = 0;
  Width = 0;
  Height = 0;
}

}  // namespace chromlet
