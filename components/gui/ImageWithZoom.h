// The main window's image view: the graded image ("After"), the ungraded one ("Before") and a
// reference image, one at a time, side by side or split, each with its own zoom and pan; a
// selection rectangle for the selection and zoom tools; the colour under the mouse; the display
// colour transform the main window supplies. It grades nothing: the main window's renderer
// takes the pane-sized work image (MainWorkFrame), grades it on its own thread and hands the
// picture back (PostMainBitmap); the view draws the reference itself. Main thread only, except
// MainWorkFrame and PostMainBitmap.
#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "colour/ImagesCMS.h"
#include "components/Images_ViewChannels.h"
#include "components/gui/ViewZoom.h"
#include "core/Images.h"
#include "core/Images64.h"
#include "core/ImagesVBPP.h"

class QMenu;

namespace chromlet {

class TImageWithZoom : public QWidget {
  Q_OBJECT

 public:
  using TNotify = std::function<void(TImageWithZoom*)>;
  using TMouseHandler = std::function<void(TImageWithZoom*, QMouseEvent*)>;
  using TKeyHandler = std::function<void(TImageWithZoom*, QKeyEvent*)>;

  explicit TImageWithZoom(QWidget* parent = nullptr);
  ~TImageWithZoom() override;

  // ---- Properties ----
  TColor BackgroundColor() const { return backgroundColor_; }
  void SetBackgroundColor(TColor color);
  TColor TextColor = 16777215;  // captions and the "no reference" text
  bool ShowReference() const { return showReference_; }
  void SetShowReference(bool value);
  bool CompareSwap() const { return compareSwap_; }
  void SetCompareSwap(bool value);
  bool ShowBefore() const { return showBefore_; }
  void SetShowBefore(bool value);
  bool VerticalCompare() const { return verticalCompare_; }
  void SetVerticalCompare(bool value);
  bool SyncReferenceZoom() const { return syncReferenceZoom_; }
  void SetSyncReferenceZoom(bool value);
  QMenu* PopupMenu = nullptr;

  TNotify OnChange, OnReferenceChange, OnSelection, OnRenderBefore, OnRenderReference, OnMouseLeave, OnResize;
  TMouseHandler OnMouseDown, OnMouseUp, OnMouseMove;
  TKeyHandler OnKeyDown;

  // ---- Public state ----
  TRGBAPixel64 BackgroundPixel{0, 0, 0, 0};  // BackgroundColor, each byte × 257, alpha 0
  QImage FullBeforeBitmap;     // Source at full size through the display transform
  QImage FullReferenceBitmap;  // ReferenceImage likewise (24-bit)
  QImage VisiblePartBitmap;    // MainWorkImage without colour management (24-bit)
  TViewZoom ViewZoomMain, ViewZoomBefore, ViewZoomReference;
  TViewPane Pane1, Pane2;
  TImageVBPP Source;        // the working image; the 16-bit record is what is shown
  TImage64 ReferenceImage;  // full-size reference
  TImage64 ReferenceWorkImage;
  bool Compare = false, SplitCompare = false;
  QPointer<QWidget> MouseForwardControl;  // gets the moves and the left release while set
  bool SelectionMode = false;
  bool Selecting = false;
  TViewPane* ActivePane = nullptr;
  int32_t SelectionX1 = 0, SelectionY1 = 0, SelectionX2 = 0, SelectionY2 = 0;
  bool MainReady = false;  // ViewZoomMain's Bitmap holds the current rendering
  bool UseAlphaChannel = false;
  TViewRect Divider;  // Right 0: no divider
  const TCMSTransforms* DisplayTransform = nullptr;
  TViewMode ViewMode = 0;  // stored for the main window
  int32_t SyncDepth = 0;
  bool Loading = false;  // a resize while loading does nothing

  // The pane-sized visible part of Source (the Image of the main and "Before" views). The view
  // never writes a buffer someone else still holds, so the renderer may keep it.
  const TImage64& MainWorkImage() const { return *mainWork_; }
  struct TMainWorkFrame {
    std::shared_ptr<const TImage64> Image;
    uint64_t Generation = 0;
  };
  // Any thread: the latest work image and its generation.
  TMainWorkFrame MainWorkFrame() const;
  // Main thread: takes the renderer's picture of that generation as the main view's Bitmap, sets
  // MainReady and repaints; a stale generation is dropped.
  void DeliverMainBitmap(QImage bitmap, uint64_t generation);
  // Any thread: hands the picture to the main thread (PostToMainThread), where it is delivered
  // when the view still exists.
  static void PostMainBitmap(QPointer<TImageWithZoom> view, QImage bitmap, uint64_t generation);

  // ---- Operations ----
  void ZoomToFit();
  void ZoomActualSize();
  void ZoomAt(int32_t x, int32_t y, float factor);
  void ZoomReferenceAt(int32_t x, int32_t y, float factor);
  void ZoomReferenceToFit();
  void RecalcZooms(bool keepAspect, bool fromZoom);
  TViewPane* PaneAt(int32_t x, int32_t y, int32_t& imageX, int32_t& imageY);
  int32_t PaneToImageX(int32_t x, const TViewPane& pane) const { return ViewPaneToImageX(pane, x); }
  int32_t PaneToImageY(int32_t y, const TViewPane& pane) const { return ViewPaneToImageY(pane, y); }
  // Packed BGRA (blue low), each 16-bit value shifted right by 8.
  uint32_t GetColorAt(int32_t x, int32_t y, bool& inReference, int32_t radius) const;
  uint32_t GetReferenceColorAt(int32_t x, int32_t y, int32_t radius) const;
  void MakeVisiblePartMain();
  void MakeVisiblePartReference();
  void MakeReferenceBitmapsCMS();
  void MakeFullBeforeBitmapsCMS();
  void MakeFullReferenceBitmap();
  void SourceImageChanged();
  void InvalidateBefore();
  void InvalidateReference();
  void RefreshReference() { MakeReferenceBitmapsCMS(); }
  void SetCMSTransform(const TCMSTransforms* transforms) { DisplayTransform = transforms; }
  void LayoutPanes();
  bool Panning() const { return panning_; }
  bool FullBeforeReady() const { return fullBeforeReady_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void MainViewChanged();
  void ReferenceViewChanged();
  void BeforeViewChanged();
  void RenderBeforeView();
  void RenderReferenceView();
  void PaintPane(QPainter& canvas, TViewPane& pane);
  void PaintPanning(QPainter& canvas);
  bool IsReferencePane(const TViewPane* pane) const { return pane && pane->View == &ViewZoomReference; }
  TImage64& WritableMainWork();  // the spare buffer, when no renderer holds it, else a new one
  void PublishMainWork();        // the spare becomes the work image, under a new generation
  const TImage64& FittingSource();  // the source, or its half-size copy when the view shrinks it enough

  TColor backgroundColor_ = 0;
  bool showReference_ = false, compareSwap_ = false, showBefore_ = false, verticalCompare_ = false;
  bool syncReferenceZoom_ = false;
  bool fullBeforeReady_ = false, fullReferenceReady_ = false;
  bool panning_ = false, spaceDown_ = false, destroying_ = false;
  TViewRect panRect_;
  int32_t panX_ = 0, panY_ = 0;
  std::shared_ptr<TImage64> mainWork_, spare_;
  std::shared_ptr<TImage64> halfSource_;  // 2 × 2 averages of a large source, made when first needed
  bool halfSourceReady_ = false;
  uint64_t generation_ = 0;
  mutable std::mutex frameLock_;  // guards mainWork_ and generation_ against MainWorkFrame
};

}  // namespace chromlet
