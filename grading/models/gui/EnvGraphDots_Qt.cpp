/*
 * Paints an editor curve with QPainter in two layers, the line first and the dots after it, so
 * that the markers cover the line. The integer mappings row and column turn curve units into
 * pixels. Spline and cyclic curves are sampled through GetValue once per pixel column, while the
 * others are joined from dot to dot.
 */
#include "grading/models/gui/EnvGraphDots_Qt.h"

#include <cstdint>

#include "core/gui/Images_Qt.h"

namespace chromlet {

QColor EnvelopeColorToQColor(int32_t color) { return ColorToQColor(static_cast<TColor>(color)); }

void DrawEnvelopeDots(TEnvelopeDots& curve, QPainter& canvas, int left, int top, int width, int scale,
                      int range, int zeroOffset, bool showSelection, bool inactive, bool bold) {
  if (width <= 0 || range <= 0) return;
  // With zeroOffset 100, scale 100 and range 32768, a value of 16384 lands 50 rows below top. The
  // 64-bit parameter keeps the product from overflowing.
  auto row = [&](int64_t v) { return int(top + zeroOffset - v * scale / range); };
  auto column = [&](int64_t x) { return int(left + x * width / TEnvelopeDots::kMaxX); };
  const int count = curve.Count < 0 ? 0 : (curve.Count > TEnvelopeDots::kMaxDots ? TEnvelopeDots::kMaxDots : curve.Count);
  const QColor lineColor = EnvelopeColorToQColor(curve.LineColor);

  QPen pen(Qt::white);
  pen.setStyle(inactive ? Qt::DotLine : Qt::SolidLine);
  pen.setWidth(bold && !inactive ? 2 : 1);
  canvas.setBrush(Qt::NoBrush);
  pen.setColor(lineColor);
  canvas.setPen(pen);

  // Starting at the left edge on the first dot's height gives a level run up to that dot.
  QPoint at(left, count > 0 ? row(curve.Dots[0].Y) + 1 : row(0) + 1);
  auto lineTo = [&](QPoint to) {
    canvas.drawLine(at, to);
    at = to;
  };
  if (curve.Spline != 0 || curve.Cyclic) {
    for (int c = 0; c <= width; ++c) {
      const QPoint p(left + c, row(curve.GetValue(int32_t(int64_t(c) * TEnvelopeDots::kMaxX / width))));
      if (c == 0)
        at = p;
      else
        lineTo(p);
    }
  } else {
    for (int i = 0; i < count; ++i) lineTo(QPoint(column(curve.Dots[i].X), row(curve.Dots[i].Y) + 1));
    // The last height runs on to the right edge; without dots this is one level line at zero.
    lineTo(QPoint(left + width, at.y()));
  }

  // The points; the selection's pen (thin, dotted) stays for the outlines drawn after it.
  const QColor dotColor = inactive ? lineColor : QColor(Qt::white);
  for (int i = 0; i < count; ++i) {
    const QPoint centre(column(curve.Dots[i].X), row(curve.Dots[i].Y) + 1);
    pen.setColor(dotColor);
    canvas.setPen(pen);
    canvas.setBrush(dotColor);
    canvas.drawEllipse(QRect(centre.x() - 3, centre.y() - 3, 6, 6));
    if (showSelection && i == curve.SelectedDot) {
      pen.setColor(QColor(0x90, 0x90, 0x90));
      pen.setWidth(0);
      pen.setStyle(Qt::DotLine);
      canvas.setPen(pen);
      canvas.setBrush(Qt::NoBrush);
      canvas.drawLine(centre.x(), top, centre.x(), top + scale);
      canvas.drawRect(QRect(centre.x() - 4, centre.y() - 4, 8, 8));
    }
  }
}

}  // namespace chromlet
