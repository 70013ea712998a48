/*
 * Shows a picture with a flat fill around it, a caption and a frame, and hands mouse events to
 * optional handlers. Setters and pointer events go through Invalidate, and paintEvent later draws
 * from the stored fields, with OnPaint last. The draggable class adds to the base handling: the
 * moves between a press and a release are summed into XShift and YShift.
 */
#include "components/gui/KivImage.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "core/gui/Images_Qt.h"

namespace chromlet {

TKivImage::TKivImage(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  // The picture covers what it paints: nothing is erased first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

// Counts requests, not paints: update only schedules a paint, and Qt may merge several into one.
void TKivImage::Invalidate() {
  ++repaints_;
  update();
}

void TKivImage::SetBackground(const QImage& picture) {
  background_ = picture.isNull() ? QImage() : picture.convertToFormat(QImage::Format_ARGB32);
  Invalidate();
}

void TKivImage::SetBevel(int32_t width) {
  bevel_ = std::max(width, 0);
  Invalidate();
}

void TKivImage::SetBevelColor(TColor c) {
  if (c == bevelColor_) return;
  bevelColor_ = c;
  Invalidate();
}

void TKivImage::SetCaption(const std::u16string& text) {
  if (text == caption_) return;
  caption_ = text;
  Invalidate();
}

void TKivImage::SetColor(TColor c) {
  if (c == color_) return;
  color_ = c;
  Invalidate();
}

void TKivImage::paintEvent(QPaintEvent*) {
  QPainter canvas(this);
  const int w = width(), h = height(), b = bevel_;
  const QColor fill = ColorToQColor(color_);
  // Logical size: a picture 200 pixels wide at a device ratio of 2 takes 100 here, so the fills
  // start where it ends.
  const int bw = background_.isNull() ? 0 : int(background_.width() / background_.devicePixelRatio());
  const int bh = background_.isNull() ? 0 : int(background_.height() / background_.devicePixelRatio());
  if (!background_.isNull()) canvas.drawImage(QPoint(b, b), background_);
  // Right of the picture, and below it (rectangles as right and bottom exclusive).
  canvas.fillRect(QRect(QPoint(b + bw, 0), QPoint(w - b - 1, h - b - 1)), fill);
  // A QRect made from two points includes both corners, hence the - 1. With w 200, b 2 and bw 100
  // the right fill covers columns 102 to 197 and this one 0 to 101.
  canvas.fillRect(QRect(QPoint(0, bh + b), QPoint(b + bw - 1, h - b - 1)), fill);
  if (!caption_.empty()) {
    canvas.setFont(font());
    canvas.setPen(palette().color(QPalette::WindowText));
    CanvasTextOutAligned(canvas, caption_, 1, h - 9, w - 2, 0, 2);
  }
  if (b > 0) {
    const QColor frame = ColorToQColor(bevelColor_);
    canvas.fillRect(0, 0, w, b, frame);
    canvas.fillRect(0, 0, b, h, frame);
    canvas.fillRect(w - b, 0, b, h, frame);
    canvas.fillRect(0, h - b, w, b, frame);
  }
  if (OnPaint) OnPaint(this, canvas);
}

void TKivImage::mousePressEvent(QMouseEvent* event) {
  pressedInside_ = event->button() == Qt::LeftButton;
  if (OnMouseDown) OnMouseDown(this, event);
}

void TKivImage::mouseReleaseEvent(QMouseEvent* event) {
  if (OnMouseUp) OnMouseUp(this, event);
  // A click needs both the left press and the left release inside; OnMouseUp has run by then.
  if (event->button() == Qt::LeftButton && pressedInside_ && rect().contains(event->position().toPoint()) && OnClick)
    OnClick(this);
  pressedInside_ = false;
}

void TKivImage::mouseMoveEvent(QMouseEvent* event) {
  if (OnMouseMove) OnMouseMove(this, event);
  Invalidate();
}

void TKivImage::mouseDoubleClickEvent(QMouseEvent* event) {
  if (OnDblClick) OnDblClick(this);
  // Qt sends the double click in place of the second press, so it is treated as one. The call is
  // virtual: in the draggable class it can start a drag.
  mousePressEvent(event);
}

void TKivImage::enterEvent(QEnterEvent*) {
  if (OnMouseEnter) OnMouseEnter(this);
  Invalidate();
}

void TKivImage::leaveEvent(QEvent*) {
  if (OnMouseLeave) OnMouseLeave(this);
  Invalidate();
}

void TKivImage::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  Invalidate();
}

TKivImageDraggable::TKivImageDraggable(QWidget* parent) : TKivImage(parent) {}

void TKivImageDraggable::mousePressEvent(QMouseEvent* event) {
  TKivImage::mousePressEvent(event);
  setFocus(Qt::MouseFocusReason);
  last_ = event->position().toPoint();
  if (event->button() == Qt::LeftButton && (!DragRightClick || DragBothButtons)) dragging_ = true;
  // Qt keeps the pointer with the pressed widget for either button.
  if (event->button() == Qt::RightButton && (DragRightClick || DragBothButtons)) dragging_ = true;
  if (OnDragged) OnDragged(this);
}

void TKivImageDraggable::mouseMoveEvent(QMouseEvent* event) {
  TKivImage::mouseMoveEvent(event);
  if (!dragging_) return;
  const QPoint p = event->position().toPoint();
  XShift += p.x() - last_.x();
  // Clamped on each move while last_ follows the pointer, so overshoot is not remembered: from 95
  // with YMax 100, a move of +10 gives 100 and one of -10 then gives 90.
  YShift = std::max(std::min(YShift + p.y() - last_.y(), YMax), YMin);
  last_ = p;
  if (OnDragged) OnDragged(this);
}

void TKivImageDraggable::mouseReleaseEvent(QMouseEvent* event) {
  // Cleared before the base call, so handlers of OnMouseUp and OnClick already see Dragging()
  // false.
  dragging_ = false;
  TKivImage::mouseReleaseEvent(event);
  if (OnDragged) OnDragged(this);
}

}  // namespace chromlet
