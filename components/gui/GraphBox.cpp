/*
 * Paints the plot from the public fields alone, in layers from the background up to the border, so
 * a changed field or array shows at the next paint.
 */
#include "components/gui/GraphBox.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "core/gui/Images_Qt.h"

namespace chromlet {

TGraphBox::TGraphBox(QWidget* parent) : QWidget(parent) {}

void TGraphBox::paintEvent(QPaintEvent*) {
  QPainter canvas(this);
  const int w = width(), h = height();
  canvas.fillRect(rect(), ColorToQColor(Color));
  if (GridStep > 0) {
    canvas.setPen(ColorToQColor(GridColor));
    for (int x = GridStep; x < w; x += GridStep) canvas.drawLine(x, 0, x, h - 1);
    for (int y = GridStep; y < h; y += GridStep) canvas.drawLine(0, y, w - 1, y);
  }
  // Leaves a pixel free at the edges: with h = 100 and Scale 1, bipolar values 1 and −1 land on y
  // 1 and 99, while from the bottom 0 lands on 99 and 1 on 1.
  const auto valueY = [&](float v) { return Bipolar ? h / 2.0 - v * Scale * (h / 2.0 - 1) : h - 1 - v * Scale * (h - 2); };
  canvas.setPen(ColorToQColor(ZeroLineColor));
  canvas.drawLine(QPointF(0, valueY(0)), QPointF(w, valueY(0)));
  if (Level != 0.0f) canvas.drawLine(QPointF(0, valueY(Level)), QPointF(w, valueY(Level)));
  canvas.setRenderHint(QPainter::Antialiasing);
  for (const auto& [wave, colour] : {std::pair{Wave, WaveColor}, {Wave2, Wave2Color}}) {
    // One point would make Length − 1 zero in the division below.
    if (wave == nullptr || wave->Data == nullptr || wave->Length < 2) continue;
    QPainterPath path;
    for (int32_t i = 0; i < wave->Length; ++i) {
      const QPointF p(double(i) * (w - 1) / (wave->Length - 1), valueY((*wave)[i]));
      if (i == 0) path.moveTo(p); else path.lineTo(p);
    }
    canvas.setPen(ColorToQColor(colour));
    canvas.drawPath(path);
  }
  canvas.setRenderHint(QPainter::Antialiasing, false);
  if (Border) {
    canvas.setPen(Qt::black);
    canvas.drawRect(0, 0, w - 1, h - 1);
  }
}

}  // namespace chromlet
