#include "core/ImagesVBPP.h"

#include "core/ShowMessageUniversal.h"

namespace chromlet {

TImageVBPP::TImageVBPP() {
  Image32.Init();
  Image64.Init();
}

TImageVBPP::~TImageVBPP() { Dispose(); }

void TImageVBPP::Dispose() {
  if (isView_) {
    // A view only forgets the buffers it points into.
    Image32.Init();
    Image64.Init();
    isView_ = false;
    return;
  }
  Image32.Dispose();
  Image64.Dispose();
}

void TImageVBPP::Realloc(int32_t width, int32_t height, bool sixteenBits) {
  if (isView_) Dispose();
  if (sixteenBits)
    Image64.Realloc(width, height);
  else
    Image32.Realloc(width, height);
  if (Image32.Data && Image64.Data) ShowMessageProc("TImageVBPP.Realloc collision");
}

bool TImageVBPP::IsEmpty() const {
  if (Image32.Data && Image32.Size != 0) return false;
  if (Image64.Data) return false;
  return true;
}

int32_t TImageVBPP::GetWidth() const {
  if (Image64.Data) return Image64.Width;
  if (Image32.Data) return Image32.Width;
  return 0;
}

int32_t TImageVBPP::GetHeight() const {
  if (Image64.Data) return Image64.Height;
  if (Image32.Data) return Image32.Height;
  return 0;
}

int32_t TImageVBPP::GetSize() const {
  if (Image64.Data) return Image64.Size;
  if (Image32.Data) return Image32.Size;
  return 0;
}

void TImageVBPP::ViewRows(TImageVBPP& view, int32_t firstRow, int32_t rowCount) const {
  if (&view == this) return;
  if (!view.isView_) view.Dispose();  // an owning object turned into a view frees its own first
  view.isView_ = true;
  if (Image32.Data)
    view.Image32.ViewRows(Image32, firstRow, rowCount);
  else
    view.Image32.Init();
  if (Image64.Data)
    view.Image64.ViewRows(Image64, firstRow, rowCount);
  else
    view.Image64.Init();
}

}  // namespace chromlet
