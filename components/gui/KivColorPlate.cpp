/*
 * Shows one colour as a filled rectangle and lets the user replace it by mouse, keyboard or
 * through the controller interface. SetColor is the full path: isolate test, bound parameter,
 * events, repaint; SetControllerValue goes through it. EditColor and SetControllerValueSilent
 * store the colour directly and so bypass that test and the parameter. Painting reads the stored
 * colour, bevel and focus state.
 */
#include "components/gui/KivColorPlate.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "components/gui/ColorChooser.h"
#include "core/ShowMessageUniversal.h"
#include "core/gui/Images_Qt.h"
#include "grading/ControlledParameter.h"

namespace chromlet {

TKivColorPlate::TKivColorPlate(QWidget* parent) : TControllerWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  resize(36, 21);
}

void TKivColorPlate::SetBevel(int32_t pixels) {
  bevel_ = pixels;
  update();
}

void TKivColorPlate::SetBevelColor(TColor c) {
  bevelColor_ = c;
  update();
}

void TKivColorPlate::SetColor(TColor c) {
  if (GetIsolate()) return;
  color_ = c;
  if (auto* integer = dynamic_cast<TControlledParameterInteger*>(Parameter())) {
    // The count stays raised for the whole write, so code reached from SetValue can tell that this
    // plate started it.
    ++LockCount;
    integer->SetValue(static_cast<int32_t>(c));
    --LockCount;
  }
  // Loading holds back the two events only; the colour is stored and the parameter written all the
  // same.
  if (!Loading) {
    if (OnChange) OnChange(this);
    if (OnChangeEnd) OnChangeEnd(this);
  }
  update();
}

bool TKivColorPlate::EditColor() {
  TColor chosen = color_;
  try {
    if (!ChooseColor(this, color_, chosen)) return false;
  } catch (...) {
    ShowMessage("Exception in TKivColorPlate.DblClick");
    return false;
  }
  color_ = chosen;
  // Painted at once, so the new colour is on screen before the handlers run.
  repaint();
  if (OnChange) OnChange(this);
  if (OnChangeEnd) OnChangeEnd(this);
  return true;
}

int32_t TKivColorPlate::GetControllerValue() { return static_cast<int32_t>(color_); }

void TKivColorPlate::SetControllerValue(int32_t v) {
  SetColor(static_cast<TColor>(v));
  update();
}

void TKivColorPlate::SetControllerValueSilent(int32_t v) {
  color_ = static_cast<TColor>(v);
  update();
}

void TKivColorPlate::paintEvent(QPaintEvent*) {
  QPainter canvas(this);
  const int w = width(), h = height(), b = bevel_;
  // Both corners are inclusive: at 36 by 21 with a bevel of 2 the fill runs from (2,2) to (33,18),
  // 32 by 17 pixels. The widget is declared opaque, so fill and frame together must cover it.
  canvas.fillRect(QRect(QPoint(b, b), QPoint(w - b - 1, h - b - 1)), ColorToQColor(color_));
  if (b > 0) {
    const QColor frame = ColorToQColor(bevelColor_);
    canvas.fillRect(0, 0, w, b, frame);
    canvas.fillRect(0, 0, b, h, frame);
    canvas.fillRect(w - b, 0, b, h, frame);
    canvas.fillRect(0, h - b, w, b, frame);
  }
  if (hasFocus() && w > 6 && h > 6) {
    // Dotted in the colour's complement, so it shows on any fill.
    const QColor fill = ColorToQColor(color_);
    canvas.setPen(QPen(fill.lightness() > 128 ? QColor(Qt::black) : QColor(Qt::white), 1, Qt::DotLine));
    // The half pixel centres the pen on whole pixels: 36 wide without a bevel, it marks columns 1
    // and 34.
    canvas.drawRect(QRectF(b + 1.5, b + 1.5, w - 2 * b - 3, h - 2 * b - 3));
  }
  if (OnPaint) OnPaint(this);
}

void TKivColorPlate::mousePressEvent(QMouseEvent* event) {
  if (OnMouseDown) OnMouseDown(this, event);
  event->accept();
}

void TKivColorPlate::mouseReleaseEvent(QMouseEvent* event) {
  // Letting go outside the plate cancels the click, but OnMouseUp still follows.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick) OnClick(this);
  if (OnMouseUp) OnMouseUp(this, event);
  event->accept();
}

void TKivColorPlate::mouseMoveEvent(QMouseEvent* event) {
  if (OnMouseMove) OnMouseMove(this, event);
  event->accept();
}

void TKivColorPlate::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() == Qt::LeftButton) EditColor();
}

void TKivColorPlate::keyPressEvent(QKeyEvent* event) {
  // Auto-repeat is excluded so that a held key does not open the dialog again.
  if (!event->isAutoRepeat() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
    EditColor();
    event->accept();
    return;
  }
  TControllerWidget::keyPressEvent(event);
}

void TKivColorPlate::focusInEvent(QFocusEvent* event) {
  update();
  TControllerWidget::focusInEvent(event);
}

void TKivColorPlate::focusOutEvent(QFocusEvent* event) {
  update();
  TControllerWidget::focusOutEvent(event);
}

}  // namespace chromlet
