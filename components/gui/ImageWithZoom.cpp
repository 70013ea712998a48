/*
 * Shows an image, its before version and a reference picture in one or two panes, with zoom, pan,
 * a colour probe and a selection rectangle. A change of the main view fits the source into a work
 * image, which is published under a lock with a new generation number; the bitmap rendered from
 * that frame comes back on the main thread, where an outdated one is dropped. A pan draws instead
 * from a full-size picture that is kept ready. After a change of Source, SourceImageChanged has to
 * run before the next redraw, because it marks the cached pictures as stale.
 */
#include "components/gui/ImageWithZoom.h"

#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "colour/gui/ImagesCMS_Qt.h"
#include "components/StripWorkers.h"
#include "core/DebugLog.h"
#include "core/Images64_Draw.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "core/gui/Images_Qt.h"
#include "platform/MainThread.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {

constexpr int32_t kFitStripRows = 32;  // the fewest rows worth a worker
constexpr QImage::Format kBitmap24 = QImage::Format_BGR888;

// NaN gives 0 and the clamp bounds the rest, because casting a double outside int32_t is
// undefined.
int32_t Nearest(double v) {
  if (!(v == v)) return 0;
  return int32_t(std::nearbyint(std::clamp(v, -1.0e9, 1.0e9)));
}

// A picture of that size and kind, its pixels kept when it already is one.
void SizeBitmap(QImage& bitmap, int32_t w, int32_t h, QImage::Format format) {
  if (bitmap.width() != w || bitmap.height() != h || bitmap.format() != format) bitmap = QImage(w, h, format);
}

// Rows first … first + rows − 1 of a picture as a picture of its own over the same pixels, so a
// worker writes into the whole without touching the shared image object.
QImage RowsOf(uchar* bits, qsizetype bytesPerLine, int32_t width, int32_t first, int32_t rows, QImage::Format format) {
  // The returned QImage does not own the pixels: bits has to stay valid for as long as the view is
  // used.
  return QImage(bits + first * bytesPerLine, width, rows, bytesPerLine, format);
}

// The source fitted into rect of target, strip by strip: each band is a row view whose rectangle
// is shifted up by its first row, which gives the rows one call over the whole image gives.
void DrawFittedInStrips(TImage64& target, const TDrawRect& rect, const TImage64& source, TRGBAPixel64 background,
                        bool withAlpha) {
  const int bands = RowStripCount(target.Height, kFitStripRows);
  RunRowStrips(bands, target.Height, [&](int, int32_t first, int32_t rows) {
    TImage64 band;
    band.ViewRows(target, first, rows);
    // For the band that starts at row 32, a rectangle from 10 to 90 becomes −22 to 58.
    const TDrawRect shifted{rect.Left, rect.Top - first, rect.Right, rect.Bottom - first};
    if (withAlpha)
      DrawImageFitted(band, shifted, source, background);
    else
      DrawImageFittedOpaque(band, shifted, source, background);
  });
  // The bands are local views, so the margins are worked out here for the whole target. A
  // rectangle from 20 to 180 in a target 200 wide leaves 20 on either side; one that runs past an
  // edge gives 0 there.
  target.MarginLeft = std::max(rect.Left, 0);
  target.MarginRight = rect.Right < target.Width ? target.Width - rect.Right : 0;
  target.MarginTop = std::max(rect.Top, 0);
  target.MarginBottom = rect.Bottom < target.Height ? target.Height - rect.Bottom : 0;
}

// 16-bit image into a 24- or 32-bit picture of its size through the display transform (none:
// each word shifted right by 8), strip by strip.
void CopyToDisplayInStrips(const TImage64& image, QImage& bitmap, const TCMSTransforms* transform) {
  if (!image.Data || image.Width <= 0 || image.Height <= 0) return;
  // Bands are cut by the image's size, so a smaller bitmap would be written past its end.
  if (bitmap.width() != image.Width || bitmap.height() != image.Height || bitmap.isNull()) return;
  // bits() detaches a shared picture, so it is called once here, before the workers start, and
  // they get a bare pointer.
  uchar* bits = bitmap.bits();
  const qsizetype bpl = bitmap.bytesPerLine();
  const QImage::Format format = bitmap.format();
  const int bands = RowStripCount(image.Height, kFitStripRows);
  RunRowStrips(bands, image.Height, [&](int, int32_t first, int32_t rows) {
    TImage64 band;
    band.ViewRows(image, first, rows);
    QImage target = RowsOf(bits, bpl, image.Width, first, rows, format);
    Image64CMSCopyToDisplay(band, target, transform);
  });
}

// A work image that frees its pixels with its last holder, the renderer or this control.
std::shared_ptr<TImage64> NewWorkImage() {
  auto* image = new TImage64;
  image->Init();
  return std::shared_ptr<TImage64>(image, [](TImage64* p) {
    p->Dispose();
    delete p;
  });
}

// Each pixel of half the mean of a 2 × 2 block of source (an odd last row or column left out).
void HalveInStrips(const TImage64& source, TImage64& half) {
  // Integer division drops the odd rest, 5 × 3 becoming 2 × 1, so row 2y + 1 and column 2x + 1
  // exist in the source.
  half.Realloc(source.Width / 2, source.Height / 2);
  if (!half.Data) return;
  RunRowStrips(RowStripCount(half.Height, kFitStripRows), half.Height, [&](int, int32_t first, int32_t rows) {
    for (int32_t y = first; y < first + rows; ++y) {
      const TRGBAPixel64* a = source.Row(2 * y);
      const TRGBAPixel64* b = source.Row(2 * y + 1);
      TRGBAPixel64* d = half.Row(y);
      for (int32_t x = 0; x < half.Width; ++x) {
        const TRGBAPixel64 p = a[2 * x], q = a[2 * x + 1], r = b[2 * x], s = b[2 * x + 1];
        // The sums are done in int, where four times 65535 plus 2 fits, and the added 2 rounds to
        // nearest: 1, 2, 2 and 2 give 9 >> 2 = 2.
        d[x] = {uint16_t((p.R + q.R + r.R + s.R + 2) >> 2), uint16_t((p.G + q.G + r.G + s.G + 2) >> 2),
                uint16_t((p.B + q.B + r.B + s.B + 2) >> 2), uint16_t((p.A + q.A + r.A + s.A + 2) >> 2)};
      }
    }
  });
}

}  // namespace

TImageWithZoom::TImageWithZoom(QWidget* parent)
    : QWidget(parent), mainWork_(NewWorkImage()), halfSource_(NewWorkImage()) {
  try {
    setAttribute(Qt::WA_OpaquePaintEvent);  // unpainted pixels keep what they showed
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    ReferenceImage.Init();
    ReferenceWorkImage.Init();
    ViewZoomMain.Caption = UTF8ToWide(_("After"));
    ViewZoomBefore.Caption = UTF8ToWide(_("Before"));
    ViewZoomReference.Caption = UTF8ToWide(_("Reference"));
    // Both views read the same work image, and as bare pointers; PublishMainWork renews them at
    // each swap.
    ViewZoomMain.Image = ViewZoomBefore.Image = mainWork_.get();
    ViewZoomReference.Image = &ReferenceWorkImage;
    ViewZoomReference.Bitmap = QImage(10, 10, kBitmap24);
    ViewZoomMain.OnChange = [this](TViewZoom&) { MainViewChanged(); };
    ViewZoomBefore.OnChange = [this](TViewZoom&) { BeforeViewChanged(); };
    ViewZoomReference.OnChange = [this](TViewZoom&) { ReferenceViewChanged(); };
    ViewZoomBefore.OnRender = [this](TViewZoom&) { RenderBeforeView(); };
    ViewZoomReference.OnRender = [this](TViewZoom&) { RenderReferenceView(); };
  } catch (...) {
    ShowMessageProc("Exception in TImageWithZoom.Create");
  }
}

TImageWithZoom::~TImageWithZoom() {
  // From here on resizeEvent returns before it touches the panes.
  destroying_ = true;
  if (DebugMode) DebugLogAdd("ImageWithZoom.Destroy");
  // The views' events point at this control.
  for (TViewZoom* v : {&ViewZoomMain, &ViewZoomBefore, &ViewZoomReference}) {
    v->OnChange = nullptr;
    v->OnRender = nullptr;
  }
  ReferenceImage.Dispose();
  ReferenceWorkImage.Dispose();
}

// ---- Properties ----

void TImageWithZoom::SetBackgroundColor(TColor color) {
  if (color == backgroundColor_) return;
  backgroundColor_ = color;
  // Times 257 spreads 8 bits over 16, 0 staying 0 and 255 becoming 65535; red is the low byte of a
  // TColor.
  BackgroundPixel = {uint16_t((color & 0xFF) * 257), uint16_t(((color >> 8) & 0xFF) * 257),
                     uint16_t(((color >> 16) & 0xFF) * 257), 0};
  MakeVisiblePartMain();
  MakeReferenceBitmapsCMS();
  update();
}

void TImageWithZoom::SetShowReference(bool value) {
  showReference_ = value;
  LayoutPanes();
  update();
}

void TImageWithZoom::SetCompareSwap(bool value) {
  if (value == compareSwap_) return;
  compareSwap_ = value;
  LayoutPanes();
  update();
}

void TImageWithZoom::SetShowBefore(bool value) {
  if (value == showBefore_) return;
  showBefore_ = value;
  LayoutPanes();
  update();
}

void TImageWithZoom::SetVerticalCompare(bool value) {
  verticalCompare_ = value;
  LayoutPanes();
}

void TImageWithZoom::SetSyncReferenceZoom(bool value) {
  syncReferenceZoom_ = value;
  if (!value) return;
  ViewZoomSyncFrom(ViewZoomReference, ViewZoomMain);
  MakeReferenceBitmapsCMS();
}

// ---- The renderer's hand-over ----

TImageWithZoom::TMainWorkFrame TImageWithZoom::MainWorkFrame() const {
  // Image and number are read under one lock so that they belong together. The shared pointer
  // keeps the frame's pixels alive and unwritten for the renderer while newer frames are
  // published.
  std::lock_guard<std::mutex> hold(frameLock_);
  return {mainWork_, generation_};
}

void TImageWithZoom::DeliverMainBitmap(QImage bitmap, uint64_t generation) {
  {
    std::lock_guard<std::mutex> hold(frameLock_);
    // A bitmap rendered from frame 7 is dropped once frame 8 is published: its view no longer
    // matches the panes.
    if (generation != generation_) return;
  }
  ViewZoomMain.Bitmap = std::move(bitmap);
  MainReady = true;
  update();
}

void TImageWithZoom::PostMainBitmap(QPointer<TImageWithZoom> view, QImage bitmap, uint64_t generation) {
  PostToMainThread([view, bitmap = std::move(bitmap), generation]() mutable {
    // The pointer is tested on the main thread, where the control is also destroyed, so it cannot
    // vanish between the test and the call.
    if (view) view->DeliverMainBitmap(std::move(bitmap), generation);
  });
}

TImage64& TImageWithZoom::WritableMainWork() {
  // The spare is a buffer once published: nobody can take a new reference to it, so when only
  // this control holds it, it is free to write (the fence pairs with the last holder's release).
  if (spare_ && spare_.use_count() == 1) {
    std::atomic_thread_fence(std::memory_order_acquire);
  } else {
    // The renderer still holds the old frame, or there is none yet; replacing the pointer leaves
    // the old pixels to their last holder.
    spare_ = NewWorkImage();
  }
  return *spare_;
}

void TImageWithZoom::PublishMainWork() {
  {
    std::lock_guard<std::mutex> hold(frameLock_);
    // The finished frame becomes the current one and the previous one the spare. Its pixels have
    // to be complete before the swap, as a reader may take the frame right after it.
    std::swap(mainWork_, spare_);
    ++generation_;
  }
  ViewZoomMain.Image = ViewZoomBefore.Image = mainWork_.get();
}

// ---- Layout ----

void TImageWithZoom::LayoutPanes() {
  const int32_t w = width(), h = height();
  // Split comparison gives both panes the full area, so both pictures lie at the same place, and
  // the cut further down halves only the visible edges.
  if (!Compare || SplitCompare) {
    ViewPaneSetBounds(Pane1, 0, 0, std::max(10, w), h);
    ViewPaneSetBounds(Pane2, 0, 0, std::max(10, w), h);
  } else if (verticalCompare_) {
    ViewPaneSetBounds(Pane1, 0, h / 2 + 1, std::max(10, w), h / 2 - 1);
    ViewPaneSetBounds(Pane2, 0, 0, std::max(10, w), h / 2 - 1);
  } else {
    ViewPaneSetBounds(Pane1, w / 2 + 1, 0, std::max(10, w / 2) + 1, h);
    ViewPaneSetBounds(Pane2, 0, 0, std::max(10, w / 2) + 1, h);
  }
  if (Compare) {
    Pane1.Visible = Pane2.Visible = true;
    TViewPane& first = compareSwap_ ? Pane2 : Pane1;
    TViewPane& other = compareSwap_ ? Pane1 : Pane2;
    ViewPaneAttach(first, showBefore_ ? &ViewZoomBefore : &ViewZoomMain);
    ViewPaneAttach(other, showReference_ ? &ViewZoomReference : &ViewZoomBefore);
    Divider = verticalCompare_ ? TViewRect{0, h / 2, w, h / 2} : TViewRect{w / 2, 0, w / 2, h};
    if (SplitCompare) {
      if (verticalCompare_) {
        Pane1.Top = (Pane1.Top + Pane1.Bottom) / 2;
        Pane2.Bottom = (Pane2.Top + Pane2.Bottom) / 2;
      } else {
        // X and Width are left alone, so the picture does not move and is just clipped: in a
        // control 800 wide Pane1 shows the columns from 400 on and Pane2 those before.
        Pane1.Left = (Pane1.Left + Pane1.Right) / 2;
        Pane2.Right = (Pane2.Left + Pane2.Right) / 2;
      }
    }
  } else {
    // In the single view the reference keeps a pane even while hidden, so its bitmap and zoom have
    // a size to work with.
    ViewPaneAttach(Pane2, &ViewZoomReference);
    if (showReference_) {
      Pane1.Visible = false;
      Pane2.Visible = true;
    } else {
      ViewPaneAttach(Pane1, showBefore_ ? &ViewZoomBefore : &ViewZoomMain);
      Pane1.Visible = true;
      Pane2.Visible = false;
    }
    Divider = {};
  }
  if (ViewZoomReference.Pane)
    SizeBitmap(ViewZoomReference.Bitmap, std::max(1, ViewZoomReference.Pane->Width),
               std::max(1, ViewZoomReference.Pane->Height), kBitmap24);
  RecalcZooms(true, true);
  // Main and before share one geometry; the copy comes after the recalculation, or it would carry
  // the old one over.
  ViewZoomAssign(ViewZoomBefore, ViewZoomMain);
}

// ---- Display paths ----

void TImageWithZoom::MakeVisiblePartMain() {
  if (!ViewZoomMain.Pane) return;
  // Comes first because it also sets the main view's image size.
  if (!fullBeforeReady_) MakeFullBeforeBitmapsCMS();
  const TViewPane& pane = *ViewZoomMain.Pane;
  const bool empty = ViewZoomIsEmpty(ViewZoomMain) || FullBeforeBitmap.isNull();
  const TViewRect r = empty ? TViewRect{0, 0, 10, 10} : ViewZoomImageRectInPane(ViewZoomMain);
  const int32_t w = std::max(10, pane.Width), h = std::max(10, pane.Height);
  // Every pixel of the visible-part picture comes from the work image, the strips around the
  // image included (they hold the background), so it is not filled first.
  SizeBitmap(VisiblePartBitmap, w, h, kBitmap24);
  TImage64& work = WritableMainWork();
  work.Realloc(w, h);
  const TImage64& source = Source.Image64;
  if (source.Width < 2 || !source.Data || empty)
    work.Clear();
  else
    DrawFittedInStrips(work, {r.Left, r.Top, r.Right, r.Bottom}, FittingSource(), BackgroundPixel, UseAlphaChannel);
  if (!VisiblePartBitmap.isNull() && work.Data) {
    uchar* bits = VisiblePartBitmap.bits();
    const qsizetype bpl = VisiblePartBitmap.bytesPerLine();
    RunRowStrips(RowStripCount(h, kFitStripRows), h, [&](int, int32_t first, int32_t rows) {
      TImage64 band;
      band.ViewRows(work, first, rows);
      QImage target = RowsOf(bits, bpl, w, first, rows, kBitmap24);
      Image64DrawOnBitmap(band, target, 0);
    });
  }
  // Published only now that the rows are written; from here on the buffer belongs to its readers.
  PublishMainWork();
  const int32_t pw = std::max(1, pane.Width), ph = std::max(1, pane.Height);
  // Only a bitmap of the wrong size or format is replaced and filled; one that fits keeps its last
  // picture until the renderer's next one arrives.
  for (TViewZoom* v : {&ViewZoomMain, &ViewZoomBefore})
    if (v->Bitmap.width() != pw || v->Bitmap.height() != ph || v->Bitmap.format() != kBitmap24) {
      v->Bitmap = QImage(pw, ph, kBitmap24);
      v->Bitmap.fill(ColorToQColor(backgroundColor_));
    }
  update();
}

void TImageWithZoom::MakeFullBeforeBitmapsCMS() {
  if (DebugMode) DebugLogAdd("IWZ.MakeFullBeforeBitmapsCMS");
  // Without a source the ready flag is not raised, so a later call tries again.
  if (Source.IsEmpty()) {
    FullBeforeBitmap = QImage();
    return;
  }
  // Raised before the work, so a failure is reported once and not at every paint;
  // SourceImageChanged lowers it for the next try.
  fullBeforeReady_ = true;
  ViewZoomMain.ImageWidth = Source.GetWidth();
  ViewZoomMain.ImageHeight = Source.GetHeight();
  try {
    // 32-bit: the format the toolkit stretches without converting, for the pan.
    SizeBitmap(FullBeforeBitmap, Source.GetWidth(), Source.GetHeight(), QImage::Format_RGB32);
    if (FullBeforeBitmap.isNull()) throw std::bad_alloc();
  } catch (...) {
    ShowMessageProc("Exception in TImageWithZoom.MakeBitmaps 1");
    return;
  }
  try {
    if (Source.Image64.Data)
      CopyToDisplayInStrips(Source.Image64, FullBeforeBitmap, DisplayTransform);
    else
      Image32CMSCopyToDisplay(Source.Image32, FullBeforeBitmap, DisplayTransform, false);
  } catch (...) {
    ShowMessageProc("Exception in TImageWithZoom.MakeFullBeforeBitmapsCMS 2");
  }
}

void TImageWithZoom::MakeFullReferenceBitmap() {
  // Built on demand, when a pan of the reference finds the ready flag down. Without an image the
  // picture is null, which PaintPanning answers with plain background.
  if (ReferenceImage.Data && ReferenceImage.Size > 0) {
    SizeBitmap(FullReferenceBitmap, ReferenceImage.Width, ReferenceImage.Height, kBitmap24);
    CopyToDisplayInStrips(ReferenceImage, FullReferenceBitmap, DisplayTransform);
  } else {
    FullReferenceBitmap = QImage();
  }
  fullReferenceReady_ = true;
}

// Prepares the reference view for a new ReferenceImage: image size first, then the zoom, then a
// work image as large as the pane, then the drawing, which needs all three. The lower bound of 2
// keeps the sizes above zero when no image is loaded.
void TImageWithZoom::MakeVisiblePartReference() {
  if (DebugMode) DebugLogAdd("MakeVisiblePartReferenceRealloc");
  ViewZoomReference.ImageWidth = std::max(2, ReferenceImage.Width);
  ViewZoomReference.ImageHeight = std::max(2, ReferenceImage.Height);
  fullReferenceReady_ = false;
  ViewZoomRecalc(ViewZoomReference, true, false);
  if (!ViewZoomReference.Pane) return;
  ReferenceWorkImage.Realloc(std::max(2, ViewZoomReference.Pane->Width), std::max(2, ViewZoomReference.Pane->Height));
  MakeReferenceBitmapsCMS();
}

void TImageWithZoom::MakeReferenceBitmapsCMS() {
  if (DebugMode) DebugLogAdd("IWZ.MakeReferenceBitmapsCMS");
  TImage64& work = ReferenceWorkImage;
  const bool drawn = work.Data && work.Size > 0 && ReferenceImage.Data && ReferenceImage.Size > 0;
  if (drawn) {
    const TViewRect r = ViewZoomImageRectInPane(ViewZoomReference);
    DrawFittedInStrips(work, {r.Left, r.Top, r.Right, r.Bottom}, ReferenceImage, ColorToPixel64(backgroundColor_),
                       UseAlphaChannel);
    SizeBitmap(ViewZoomReference.Bitmap, work.Width, work.Height, kBitmap24);
    CopyToDisplayInStrips(work, ViewZoomReference.Bitmap, DisplayTransform);
  } else {
    QImage& bitmap = ViewZoomReference.Bitmap;
    if (ViewZoomReference.Pane)
      SizeBitmap(bitmap, std::max(1, ViewZoomReference.Pane->Width), std::max(1, ViewZoomReference.Pane->Height),
                 kBitmap24);
    bitmap.fill(ColorToQColor(backgroundColor_));
    QPainter canvas(&bitmap);
    canvas.setFont(font());
    canvas.setPen(ColorToQColor(TextColor));
    const QString text = QString::fromStdString(_("No reference image loaded"));
    const QFontMetrics metrics(canvas.font());
    canvas.drawText((bitmap.width() - metrics.horizontalAdvance(text)) / 2, (bitmap.height() - 8) / 2 + metrics.ascent(),
                    text);
  }
  if (showReference_) update();
}

// A shrinking fit reads every source pixel on each redraw; from 2 image pixels a screen pixel on,
// a large source is read from its half-size copy instead, a quarter of the memory to go through.
const TImage64& TImageWithZoom::FittingSource() {
  const TImage64& source = Source.Image64;
  constexpr int64_t kHalvingPixels = 4'000'000;
  // Zoom counts image pixels per screen pixel. A 6000 × 4000 source at zoom 3 is read from its
  // 3000 × 2000 copy, still 1.5 pixels per screen pixel; below zoom 2 the copy would be coarser
  // than the screen. The product is taken in 64 bits so that it cannot overflow.
  if (ViewZoomMain.Zoom < 2 || int64_t(source.Width) * source.Height < kHalvingPixels) return source;
  if (!halfSourceReady_) {
    HalveInStrips(source, *halfSource_);  // without memory for it the source itself serves
    // Set even when the memory was missing, so the copy is not tried again at each redraw until
    // the source changes.
    halfSourceReady_ = true;
  }
  return halfSource_->Data ? *halfSource_ : source;
}

// Marks the derived pictures stale and takes over the new size; nothing is redrawn until a later
// call or paint asks for them.
void TImageWithZoom::SourceImageChanged() {
  fullBeforeReady_ = false;
  halfSourceReady_ = false;
  if (!Source.IsEmpty()) {
    ViewZoomMain.ImageWidth = Source.GetWidth();
    ViewZoomMain.ImageHeight = Source.GetHeight();
  }
}

void TImageWithZoom::InvalidateBefore() {
  // Clears the mark that RenderBeforeView sets; the repaint then passes through ViewZoomRender,
  // where the view's OnRender can be called again.
  ViewZoomBefore.Rendered = false;
  update();
}

void TImageWithZoom::InvalidateReference() {
  ViewZoomReference.Rendered = false;
  update();
}

// ---- View synchronisation ----

void TImageWithZoom::MainViewChanged() {
  MakeVisiblePartMain();
  ViewZoomAssign(ViewZoomBefore, ViewZoomMain);
  // Two synchronised views could answer each other's change endlessly; SyncDepth lets the first
  // one through alone.
  if (syncReferenceZoom_ && SyncDepth == 0) {
    ++SyncDepth;
    ViewZoomSyncFrom(ViewZoomReference, ViewZoomMain);
    if (showReference_) MakeReferenceBitmapsCMS();
    --SyncDepth;
  }
  if (OnChange) OnChange(this);
}

void TImageWithZoom::ReferenceViewChanged() {
  MakeReferenceBitmapsCMS();
  if (syncReferenceZoom_ && SyncDepth == 0) {
    ++SyncDepth;
    ViewZoomSyncFrom(ViewZoomMain, ViewZoomReference);
    MakeVisiblePartMain();
    --SyncDepth;
  }
  if (OnReferenceChange) OnReferenceChange(this);
}

void TImageWithZoom::BeforeViewChanged() {
  // The main view takes the new position first, since MakeVisiblePartMain reads it from there; its
  // work image serves both views.
  ViewZoomAssign(ViewZoomMain, ViewZoomBefore);
  MakeVisiblePartMain();
  if (OnChange) OnChange(this);
}

void TImageWithZoom::RenderBeforeView() {
  if (OnRenderBefore) OnRenderBefore(this);
  ViewZoomBefore.Rendered = true;
}

void TImageWithZoom::RenderReferenceView() {
  if (OnRenderReference) OnRenderReference(this);
  ViewZoomReference.Rendered = true;
}

// ---- Zoom commands ----

void TImageWithZoom::ZoomToFit() {
  TViewPane* pane = Pane1.Visible ? &Pane1 : Pane2.Visible ? &Pane2 : nullptr;
  if (pane && pane->View) ViewZoomFit(*pane->View);
  if (OnChange) OnChange(this);
}

void TImageWithZoom::ZoomActualSize() {
  if (!Compare && showReference_) {
    ViewZoomActualSize(ViewZoomReference);
  } else {
    ViewZoomActualSize(ViewZoomMain);
    ViewZoomAssign(ViewZoomBefore, ViewZoomMain);
  }
  RecalcZooms(true, false);
  if (OnChange) OnChange(this);
}

void TImageWithZoom::ZoomAt(int32_t x, int32_t y, float factor) {
  int32_t ix, iy;
  TViewPane* pane = PaneAt(x, y, ix, iy);
  if (pane && pane->View) ViewZoomAt(*pane->View, ix, iy, factor);
}

void TImageWithZoom::ZoomReferenceAt(int32_t x, int32_t y, float factor) {
  // −1 stands for no point, as in PaneAt, when x is negative or the reference has no pane.
  int32_t ix = -1, iy = -1;
  if (x >= 0 && ViewZoomReference.Pane) {
    ix = ViewPaneToImageX(*ViewZoomReference.Pane, x);
    iy = ViewPaneToImageY(*ViewZoomReference.Pane, y);
  }
  ViewZoomAt(ViewZoomReference, ix, iy, factor);
  MakeReferenceBitmapsCMS();
  RecalcZooms(true, false);
  if (OnChange) OnChange(this);
}

void TImageWithZoom::ZoomReferenceToFit() {
  ViewZoomFit(ViewZoomReference);
  MakeReferenceBitmapsCMS();
}

void TImageWithZoom::RecalcZooms(bool keepAspect, bool fromZoom) {
  ViewZoomRecalc(ViewZoomMain, keepAspect, fromZoom);
  ViewZoomRecalc(ViewZoomReference, keepAspect, fromZoom);
}

TViewPane* TImageWithZoom::PaneAt(int32_t x, int32_t y, int32_t& imageX, int32_t& imageY) {
  imageX = imageY = -1;
  // A negative x asks for a pane without a point: the first visible one, with image coordinates
  // −1.
  if (x < 0) return Pane1.Visible ? &Pane1 : Pane2.Visible ? &Pane2 : nullptr;
  TViewPane* pane = nullptr;
  if (Pane1.Visible && ViewPaneContains(Pane1, x, y))
    pane = &Pane1;
  else if (Pane2.Visible && ViewPaneContains(Pane2, x, y))
    pane = &Pane2;
  if (pane) {
    imageX = ViewPaneToImageX(*pane, x);
    imageY = ViewPaneToImageY(*pane, y);
  }
  return pane;
}

uint32_t TImageWithZoom::GetColorAt(int32_t x, int32_t y, bool& inReference, int32_t radius) const {
  const TViewPane* pane = nullptr;
  if (Pane1.Visible && ViewPaneContains(Pane1, x, y))
    pane = &Pane1;
  else if (ViewPaneContains(Pane2, x, y))
    pane = &Pane2;
  // Outside the panes inReference keeps the caller's value.
  if (!pane || !pane->View) return 0;
  inReference = pane->View == &ViewZoomReference;
  const TImage64* image = pane->View->Image;
  if (!image || !image->Data || image->Size <= 0) return 0;
  TRGBAPixel64 average{};
  int32_t spread = 0;
  // Relative to the pane's origin, as the work image has one pixel per screen pixel; the colour is
  // thus the fitted one, averaged, before the display transform.
  image->GetAverageColor(x - pane->X, y - pane->Y, radius, average, spread);
  return Pixel64ToBGRA(average);
}

uint32_t TImageWithZoom::GetReferenceColorAt(int32_t x, int32_t y, int32_t radius) const {
  const TImage64& image = ReferenceWorkImage;
  if (!image.Data || image.Size < 2) return 0;
  TRGBAPixel64 average{};
  int32_t spread = 0;
  // A point outside reads at the nearest edge pixel.
  image.GetAverageColor(std::clamp(x, 0, image.Width - 1), std::clamp(y, 0, image.Height - 1), radius, average, spread);
  return Pixel64ToBGRA(average);
}

// ---- Painting ----

void TImageWithZoom::PaintPanning(QPainter& canvas) {
  if (!fullBeforeReady_) MakeFullBeforeBitmapsCMS();
  if (!ActivePane || !ActivePane->View || ActivePane->View->Right - ActivePane->View->Left < 1) return;
  TViewPane& pane = *ActivePane;
  const bool reference = IsReferencePane(&pane) && Pane2.View == &ViewZoomReference;
  if (reference && !fullReferenceReady_) MakeFullReferenceBitmap();
  const QImage& full = reference ? FullReferenceBitmap : FullBeforeBitmap;
  const TViewRect r = ViewZoomImageRectInPane(*pane.View);
  const QRect clip(pane.Left, pane.Top, pane.Right - pane.Left, pane.Bottom - pane.Top);
  const QRectF target(pane.X + r.Left, pane.Y + r.Top, r.Right - r.Left, r.Bottom - r.Top);
  const QColor background = ColorToQColor(backgroundColor_);
  canvas.setClipRect(clip);
  const QRectF shown = target.intersected(QRectF(clip));
  if (full.isNull() || shown.isEmpty() || target.width() <= 0 || target.height() <= 0) {
    canvas.fillRect(clip, background);
    return;
  }
  // Only the visible part of the full picture is stretched.
  const double sx = full.width() / target.width(), sy = full.height() / target.height();
  const QRectF from((shown.left() - target.left()) * sx, (shown.top() - target.top()) * sy, shown.width() * sx,
                    shown.height() * sy);
  canvas.drawImage(shown, full, from);
  const QRect inner = shown.toAlignedRect();
  // Four bars cover what the picture leaves free, since Qt does not erase an opaque widget before
  // painting. QRect's bottom and right are inclusive, hence the + 1.
  canvas.fillRect(QRect(clip.left(), clip.top(), clip.width(), inner.top() - clip.top()), background);
  canvas.fillRect(QRect(clip.left(), inner.bottom() + 1, clip.width(), clip.bottom() - inner.bottom()), background);
  canvas.fillRect(QRect(clip.left(), inner.top(), inner.left() - clip.left(), inner.height()), background);
  canvas.fillRect(QRect(inner.right() + 1, inner.top(), clip.right() - inner.right(), inner.height()), background);
}

void TImageWithZoom::PaintPane(QPainter& canvas, TViewPane& pane) {
  if (!pane.View || pane.View->Right - pane.View->Left < 1) return;
  TViewZoom& view = *pane.View;
  ViewZoomRender(view);
  canvas.setClipRect(QRect(pane.Left, pane.Top, pane.Right - pane.Left, pane.Bottom - pane.Top));
  canvas.drawImage(pane.X, pane.Y, view.Bitmap);
  canvas.setClipping(false);
  QFont f = font();
  f.setPixelSize(10);
  canvas.setFont(f);
  canvas.setPen(ColorToQColor(TextColor));
  canvas.setBrush(Qt::NoBrush);
  canvas.drawText(pane.Left + 3, pane.Top + 3 + QFontMetrics(f).ascent(), QString::fromStdU16String(view.Caption));
}

void TImageWithZoom::paintEvent(QPaintEvent*) {
  QPainter canvas(this);
  try {
    if (panning_ && !ViewZoomIsEmpty(ViewZoomMain)) {
      PaintPanning(canvas);
      return;
    }
    if (!fullBeforeReady_) MakeFullBeforeBitmapsCMS();
    if (ViewZoomMain.Bitmap.width() < 1) {
      canvas.fillRect(rect(), ColorToQColor(backgroundColor_));
      return;
    }
    // Painting nothing leaves the last pixels on screen until DeliverMainBitmap brings the new
    // picture; a fill here would flicker.
    if (!MainReady) return;
    if (Pane1.Visible) PaintPane(canvas, Pane1);
    if (Pane2.Visible) PaintPane(canvas, Pane2);
    // A cleared divider has Right 0. Both corners count in this QRect, so a side-by-side line at
    // 400 covers columns 399 and 400.
    if (Divider.Right > 0)
      canvas.fillRect(QRect(QPoint(Divider.Left - 1, Divider.Top - 1), QPoint(Divider.Right, Divider.Bottom)),
                      QColor(0x80, 0x80, 0x80));
    if (SelectionMode && Selecting) {
      // XOR with 7F turns black into 7F and white into 80, so the frame shows on both.
      canvas.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
      canvas.setPen(QPen(QColor(0x7F, 0x7F, 0x7F), 1, Qt::DotLine));
      canvas.setBrush(Qt::NoBrush);
      canvas.drawPolygon(QPolygon({QPoint(SelectionX1, SelectionY1), QPoint(SelectionX2, SelectionY1),
                                   QPoint(SelectionX2, SelectionY2), QPoint(SelectionX1, SelectionY2)}));
    }
  } catch (...) {
    ShowMessageProc("Exception in TImageWithZoom.Paint");
  }
}

// ---- Mouse and keys ----

void TImageWithZoom::mousePressEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  // A press ends the before view, and the panes are laid out anew before PaneAt looks up what lies
  // under the mouse.
  if (showBefore_) {
    showBefore_ = false;
    LayoutPanes();
    update();
  }
  if (event->button() == Qt::RightButton) {
    if (PopupMenu) PopupMenu->popup(QCursor::pos());
    return;
  }
  if (event->button() == Qt::MiddleButton || (event->button() == Qt::LeftButton && spaceDown_)) {
    panX_ = p.x();
    panY_ = p.y();
    panning_ = true;
    int32_t ix, iy;
    ActivePane = PaneAt(p.x(), p.y(), ix, iy);
    if (ActivePane && ActivePane->View) {
      const TViewZoom& v = *ActivePane->View;
      // The view's edges at the press; a move is measured from them and not from the last move, so
      // rounding does not add up.
      panRect_ = {v.Left, v.Top, v.Right, v.Bottom};
      grabMouse();
      mouseMoveEvent(event);
    }
    return;
  }
  if (SelectionMode) {
    Selecting = true;
    int32_t ix, iy;
    ActivePane = PaneAt(p.x(), p.y(), ix, iy);
    SelectionX1 = SelectionX2 = p.x();
    SelectionY1 = SelectionY2 = p.y();
    update();
    return;
  }
  if (OnMouseDown) OnMouseDown(this, event);
}

void TImageWithZoom::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  // A selection drag ends here: neither the forward target nor OnMouseMove hears of it.
  if (Selecting) {
    SelectionX2 = p.x();
    SelectionY2 = p.y();
    update();
    return;
  }
  try {
    if (QWidget* target = MouseForwardControl.data()) {
      const QPointF global = event->globalPosition();
      QMouseEvent forwarded(QEvent::MouseMove, target->mapFromGlobal(global), global, Qt::NoButton, event->buttons(),
                            event->modifiers());
      QCoreApplication::sendEvent(target, &forwarded);
    }
    if (panning_ && ActivePane && ActivePane->View) {
      TViewZoom& v = *ActivePane->View;
      const double z = v.Zoom;
      // Screen pixels times zoom are image pixels: 30 pixels to the right at zoom 2.5 take 75 off
      // Left and Right, and the image follows the mouse.
      const int32_t dx = Nearest((p.x() - panX_) * z), dy = Nearest(z * (p.y() - panY_));
      v.Left = panRect_.Left - dx;
      v.Top = panRect_.Top - dy;
      v.Right = panRect_.Right - dx;
      v.Bottom = panRect_.Bottom - dy;
      // Main and before move as a pair, whichever is dragged.
      if (&v == &ViewZoomMain) ViewZoomAssign(ViewZoomBefore, ViewZoomMain);
      if (&v == &ViewZoomBefore) ViewZoomAssign(ViewZoomMain, ViewZoomBefore);
      update();
    }
  } catch (...) {
    ShowMessageProc("Exception in TImageWithZoom.MouseMove");
  }
  if (OnMouseMove) OnMouseMove(this, event);
}

void TImageWithZoom::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (Selecting) {
    SelectionX2 = p.x();
    SelectionY2 = p.y();
    Selecting = false;
    update();
    if (OnSelection) OnSelection(this);
    return;
  }
  if (QWidget* target = MouseForwardControl.data()) {
    const QPointF global = event->globalPosition();
    QMouseEvent forwarded(QEvent::MouseButtonRelease, target->mapFromGlobal(global), global, Qt::LeftButton,
                          Qt::NoButton, event->modifiers());
    // Cleared before the event is sent, so a target that sets up forwarding again in its handler
    // keeps it.
    MouseForwardControl = nullptr;
    QCoreApplication::sendEvent(target, &forwarded);
  }
  if (panning_) {
    panning_ = false;
    releaseMouse();
    if (ActivePane && ActivePane->View) {
      TViewZoom& v = *ActivePane->View;
      ViewZoomRecalc(v, false, false);
      // The rendered bitmap still shows the place before the pan. With this false, paintEvent
      // leaves the pan's picture standing until the bitmap for the new position comes in.
      MainReady = false;
      if (IsReferencePane(ActivePane)) MakeReferenceBitmapsCMS();
      if (v.OnChange) v.OnChange(v);
      if (OnChange) OnChange(this);
    }
  }
  if (OnMouseUp) OnMouseUp(this, event);
}

void TImageWithZoom::keyPressEvent(QKeyEvent* event) {
  // Space held turns a left drag into a pan; the view tracks it from its own key events.
  if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) spaceDown_ = true;
  if (OnKeyDown) OnKeyDown(this, event);
}

void TImageWithZoom::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) spaceDown_ = false;
  QWidget::keyReleaseEvent(event);
}

void TImageWithZoom::focusOutEvent(QFocusEvent* event) {
  // The release of Space would go to another widget, and left drags would pan from then on.
  spaceDown_ = false;
  QWidget::focusOutEvent(event);
}

void TImageWithZoom::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  if (OnMouseLeave) OnMouseLeave(this);
}

void TImageWithZoom::resizeEvent(QResizeEvent* event) {
  if (Loading || destroying_) return;
  // Panes first, so an OnResize handler finds the new geometry.
  LayoutPanes();
  QWidget::resizeEvent(event);
  if (OnResize) OnResize(this);
}

}  // namespace chromlet
