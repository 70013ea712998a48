/*
 * Shows a picture that is rendered elsewhere. RecalcZooms computes the fit, MakeVisiblePartMain
 * samples Source to that size and raises the generation, and the finished bitmap comes back
 * through PostMainBitmap and DeliverMainBitmap to be painted. RecalcZooms has to run before
 * MakeVisiblePartMain, which relies on its rectangle.
 */
#include "mainwindow/gui/PlainImageView.h"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

#include "core/gui/Images_Qt.h"
#include "platform/MainThread.h"

namespace chromlet {

TPlainImageView::TPlainImageView(QWidget* parent) : QWidget(parent) {
  work_.Init();
  // Qt no longer clears the widget, so paintEvent must fill the whole rectangle itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

TPlainImageView::~TPlainImageView() {
  Source.Dispose();
  work_.Dispose();
}

void TPlainImageView::SetBackgroundColor(TColor color) {
  backgroundColor_ = color;
  update();
}

void TPlainImageView::RecalcZooms(bool /*keepAspect*/, bool /*fromZoom*/) {
  const int32_t w = Source.GetWidth(), h = Source.GetHeight();
  const qreal ratio = devicePixelRatioF();
  const int pw = static_cast<int>(std::floor(width() * ratio)), ph = static_cast<int>(std::floor(height() * ratio));
  if (w <= 0 || h <= 0 || pw <= 0 || ph <= 0) {
    fit_ = QRect();
    return;
  }
  // Never enlarged: a small image keeps one image pixel per device pixel.
  const double scale = std::min({1.0, double(pw) / w, double(ph) / h});
  // A 4000x3000 image in 1000x600 device pixels gets scale 0.2, so 800x600 placed at (100, 0). The
  // lower bound of 1 keeps a very thin image from vanishing.
  const int fw = std::max(1, static_cast<int>(std::lround(w * scale)));
  const int fh = std::max(1, static_cast<int>(std::lround(h * scale)));
  fit_ = QRect((pw - fw) / 2, (ph - fh) / 2, fw, fh);
}

void TPlainImageView::MakeVisiblePartMain() {
  if (fit_.isEmpty() || Source.Image64.Data == nullptr) {
    work_.Dispose();
    return;
  }
  const int32_t fw = fit_.width(), fh = fit_.height();
  if (work_.Width != fw || work_.Height != fh) work_.Realloc(fw, fh);
  const TImage64& src = Source.Image64;
  for (int32_t y = 0; y < fh; ++y) {
    // The product is 64-bit to avoid overflow. With 3000 source rows and 600 shown, row 599 reads
    // 2995, so the index stays inside the source.
    const TRGBAPixel64* s = src.Row(static_cast<int32_t>(int64_t(y) * src.Height / fh));
    TRGBAPixel64* d = work_.Row(y);
    for (int32_t x = 0; x < fw; ++x) d[x] = s[int64_t(x) * src.Width / fw];
  }
  ++generation_;
}

void TPlainImageView::DeliverMainBitmap(QImage bitmap, uint64_t generation) {
  if (generation != generation_) return;
  bitmap_ = std::move(bitmap);
  update();
}

void TPlainImageView::PostMainBitmap(QPointer<TPlainImageView> view, QImage bitmap, uint64_t generation) {
  // The view may die before the call runs, so the QPointer is tested on the main thread.
  PostToMainThread([view, bitmap = std::move(bitmap), generation]() mutable {
    if (view) view->DeliverMainBitmap(std::move(bitmap), generation);
  });
}

void TPlainImageView::SourceImageChanged() {
  bitmap_ = QImage();
  RecalcZooms(false, false);
  update();
}

void TPlainImageView::paintEvent(QPaintEvent* /*event*/) {
  QPainter canvas(this);
  canvas.fillRect(rect(), ColorToQColor(backgroundColor_));
  if (bitmap_.isNull() || fit_.isEmpty()) return;
  const qreal ratio = devicePixelRatioF();
  const QRectF target(fit_.x() / ratio, fit_.y() / ratio, fit_.width() / ratio, fit_.height() / ratio);
  canvas.drawImage(target, bitmap_);
}

void TPlainImageView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (OnResize) OnResize(this);
}

}  // namespace chromlet
