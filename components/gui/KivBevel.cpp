#include "components/gui/KivBevel.h"

#include <QPainter>

namespace chromlet {

TKivBevel::TKivBevel(QWidget* parent) : QWidget(parent) {
  resize(50, 50);
  setAttribute(Qt::WA_TransparentForMouseEvents, false);
  setFocusPolicy(Qt::NoFocus);
}

void TKivBevel::SetShape(TBevelShape shape) {
  if (shape == shape_) return;
  shape_ = shape;
  update();
}

void TKivBevel::SetStyle(TBevelStyle style) {
  if (style == style_) return;
  style_ = style;
  update();
}

void TKivBevel::SetFlat(bool flat) {
  flat_ = flat;
  update();
}

void TKivBevel::paintEvent(QPaintEvent*) {
  QPainter canvas(this);
  const QColor shadow = palette().color(QPalette::Dark);
  const QColor highlight = palette().color(QPalette::Light);
  const int w = width(), h = height();
  // The classic pen draws from a point up to, not including, the next: one-pixel fills do the
  // same at any device-pixel ratio.
  auto hline = [&](const QColor& c, int x1, int x2, int y) {
    if (x2 > x1) canvas.fillRect(x1, y, x2 - x1, 1, c);
    else if (x1 > x2) canvas.fillRect(x2 + 1, y, x1 - x2, 1, c);
  };
  auto vline = [&](const QColor& c, int x, int y1, int y2) {
    if (y2 > y1) canvas.fillRect(x, y1, 1, y2 - y1, c);
    else if (y1 > y2) canvas.fillRect(x, y2 + 1, 1, y1 - y2, c);
  };
  auto colours = [&](TBevelStyle style) {
    return style == TBevelStyle::bsLowered ? std::pair{shadow, highlight} : std::pair{highlight, shadow};
  };
  // (left, bottom) → (left, top) → (right, top) in the first colour, (right, top) → (right,
  // bottom) → (left, bottom) in the second.
  auto bevelRect = [&](int left, int top, int right, int bottom, TBevelStyle style) {
    auto [c1, c2] = colours(style);
    if (flat_) c2 = c1;
    vline(c1, left, bottom, top);
    hline(c1, left, right, top);
    vline(c2, right, top, bottom);
    hline(c2, right, left, bottom);
  };
  const auto [c1, c2] = colours(style_);
  switch (shape_) {
    case TBevelShape::bsBox:
      bevelRect(0, 0, w - 1, h - 1, style_);
      break;
    case TBevelShape::bsFrame:
      bevelRect(0, 0, w - 2, h - 2, TBevelStyle::bsLowered);
      bevelRect(1, 1, w - 1, h - 1, TBevelStyle::bsRaised);
      break;
    case TBevelShape::bsTopLine:
      hline(c1, 0, w, 0);
      hline(c2, 0, w, 1);
      break;
    case TBevelShape::bsBottomLine:
      hline(c1, 0, w, h - 2);
      hline(c2, 0, w, h - 1);
      break;
    case TBevelShape::bsLeftLine:
      vline(c1, 0, 0, h);
      vline(c2, 1, 0, h);
      break;
    case TBevelShape::bsRightLine:
      vline(c1, w - 2, 0, h);
      vline(c2, w - 1, 0, h);
      break;
    case TBevelShape::bsSpacer:
      // Only a form designer draws the spacer; the running program shows nothing.
      break;
  }
}

}  // namespace chromlet
