/*
 * Draws a panel as three nested filled rectangles, each over the last, and reports resizes through
 * OnResize. A colour setter repaints only for a new value.
 */
#include "components/gui/KivPanel.h"

#include <QPainter>

#include "core/gui/Images_Qt.h"

namespace chromlet {

TKivPanel::TKivPanel(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TKivPanel::SetColor(TColor c) {
  if (c == color_) return;
  color_ = c;
  update();
}

void TKivPanel::SetBevelColor1(TColor c) {
  if (c == bevel1_) return;
  bevel1_ = c;
  update();
}

void TKivPanel::SetBevelColor2(TColor c) {
  if (c == bevel2_) return;
  bevel2_ = c;
  update();
}

void TKivPanel::paintEvent(QPaintEvent*) {
  QPainter canvas(this);
  const int w = width(), h = height();
  canvas.fillRect(0, 0, w, h, ColorToQColor(bevel1_));
  // A fill is skipped when the frame leaves no room: a 100 by 50 panel gets 98 by 48, then 96 by
  // 46.
  if (w > 2 && h > 2) canvas.fillRect(1, 1, w - 2, h - 2, ColorToQColor(bevel2_));
  if (w > 4 && h > 4) canvas.fillRect(2, 2, w - 4, h - 4, ColorToQColor(color_));
}

void TKivPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (OnResize) OnResize(this);
}

}  // namespace chromlet
