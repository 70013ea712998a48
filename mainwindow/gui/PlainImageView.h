// A plain image view for the main window's image panel until the zoomable one exists: the
// working image fitted into the panel, keeping its aspect, on the view's background colour.
// It has the zoomable view's names for what the window uses (Source, RecalcZooms,
// MakeVisiblePartMain, MainWorkImage, PostMainBitmap, SourceImageChanged, InvalidateBefore,
// OnChange, OnResize), so that view takes its place without the window changing. It grades
// nothing: the window's renderer grades the visible part and hands the picture back.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>

#include "core/Images.h"
#include "core/Images64.h"
#include "core/ImagesVBPP.h"

namespace chromlet {

class TPlainImageView : public QWidget {
  Q_OBJECT

 public:
  using TNotify = std::function<void(TPlainImageView*)>;

  explicit TPlainImageView(QWidget* parent = nullptr);
  ~TPlainImageView() override;

  TImageVBPP Source;  // the working image (16 bits)
  TColor BackgroundColor() const { return backgroundColor_; }
  void SetBackgroundColor(TColor color);
  TNotify OnChange, OnResize;

  // The fit of Source into the view, in device pixels.
  void RecalcZooms(bool keepAspect, bool fromZoom);
  // The visible part at view size (nearest neighbour) into MainWorkImage.
  void MakeVisiblePartMain();
  const TImage64& MainWorkImage() const { return work_; }
  bool HasVisiblePart() const { return work_.Data != nullptr && work_.Width > 0 && work_.Height > 0; }
  uint64_t Generation() const { return generation_; }
  // Main thread: the renderer's picture of that generation; a stale one is dropped.
  void DeliverMainBitmap(QImage bitmap, uint64_t generation);
  // Any thread: hands the picture to the main thread, where it is shown when the view exists.
  static void PostMainBitmap(QPointer<TPlainImageView> view, QImage bitmap, uint64_t generation);
  void SourceImageChanged();
  void InvalidateBefore() {}
  const QImage& MainBitmap() const { return bitmap_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  TColor backgroundColor_ = 0;
  QRect fit_;  // the picture's place in device pixels
  TImage64 work_{};
  QImage bitmap_;
  uint64_t generation_ = 0;
};

}  // namespace chromlet
