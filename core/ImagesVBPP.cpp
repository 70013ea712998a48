/*
 * Keeps one image in either of two records and sends each operation to the one that has data,
 * looking at the 16-bit record first. Whether the pixels are owned or borrowed is held in isView_,
 * which decides if Dispose frees buffers or only forgets them. ViewRows turns another object into
 * a borrower; the owner has to outlive it and keep its buffers in place while it is used.
 */
#include "core/ImagesVBPP.h"

#include "core/ShowMessageUniversal.h"

namespace chromlet {

// Both records must start empty, because the other methods choose by testing their Data pointers.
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
  // A view lets go of the borrowed rows first, so the allocation below cannot touch the owner's
  // buffer.
  if (isView_) Dispose();
  if (sixteenBits)
    Image64.Realloc(width, height);
  else
    Image32.Realloc(width, height);
  // Only the requested depth is allocated and the other is not released, so call Dispose before
  // changing depth. If both end up with data, the message appears and the 16-bit record is the one
  // used.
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

void TImageVBPP::CopyToImage32(TImage32& destination) const {
  if (Image64.Data)
    Image64.CopyToImage32(destination);
  else if (Image32.Data)
    destination.Copy(Image32, false);  // the destination is already of that size
}

void TImageVBPP::CopyFromImage64(const TImage64& source) {
  if (Image64.Data && !isView_)
    Image64.Copy(source);
  else
    ShowMessageProc("TImageVBPP.CopyFromImage64 - todo");
}

void TImageVBPP::RotateClockwise() {
  if (isView_) return;  // a view must not replace buffers it does not own
  if (Image64.Data)
    Image64.RotateClockwise();
  else
    Image32.RotateClockwise();
}

void TImageVBPP::RotateCounterClockwise() {
  if (isView_) return;
  if (Image64.Data)
    Image64.RotateCounterClockwise();
  else
    Image32.RotateCounterClockwise();
}

void TImageVBPP::FlipVertical() {
  if (Image64.Data)
    Image64.FlipVertical();
  else
    Image32.FlipVertical();
}

void TImageVBPP::FlipHorizontal() {
  if (Image64.Data)
    Image64.FlipHorizontal();
  else
    Image32.FlipHorizontal();
}

void TImageVBPP::HalfSize() {
  // Halving is refused for a view for the same reason as rotation.
  if (isView_) return;
  if (Image64.Data)
    Image64.HalfSize();
  else
    Image32.HalfSize();
}

void TImageVBPP::SetAlpha(int32_t alpha) {
  // The cast keeps the low 16 bits, so alpha has to be within 0..65535; 65536 would become 0.
  if (Image64.Data) Image64.SetAlpha(uint16_t(alpha));
}

void TImageVBPP::InvertAlpha() {
  if (Image64.Data) Image64.InvertAlpha();
}

TRGBAPixel64 TImageVBPP::AverageDarkest(int32_t count) const {
  TRGBAPixel64 result{0, 0, 0, 0};
  if (Image64.Data) Image64.AverageDarkest(count, result);
  return result;
}

TRGBAPixel64 TImageVBPP::GetAverageColor(int32_t x, int32_t y, int32_t radius) const {
  TRGBAPixel64 result{0, 0, 0, 0};
  if (Image64.Data) {
    int32_t spread = 0;
    Image64.GetAverageColor(x, y, radius, result, spread);
  } else if (Image32.Data) {
    const TBGRAPixel32 p = PackedToPixel(Image32.AverageColorAround(x, y, radius));
    // Multiplying by 257 maps the byte range onto the full word range: 255 becomes 65535 and 128
    // becomes 32896.
    result = {uint16_t(p.R * 257), uint16_t(p.G * 257), uint16_t(p.B * 257), uint16_t(p.A * 257)};
  }
  return result;
}

void TImageVBPP::ViewRows(TImageVBPP& view, int32_t firstRow, int32_t rowCount) const {
  // Without this exit an object would dispose of its own pixels and then try to view them.
  if (&view == this) return;
  if (!view.isView_) view.Dispose();  // an owning object turned into a view frees its own first
  view.isView_ = true;
  // Both records are set on every call, so a reused view keeps no pointer from its former source.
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
