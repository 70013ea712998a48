/*
 * Shows a text in a borderless label below a control, measuring the wrapped text first and then
 * sizing and placing the window from that.
 */
#include "components/gui/HintWindow.h"

#include <QFontMetrics>

namespace chromlet {

THintWindow::THintWindow(QWidget* control)
    : QLabel(control, Qt::ToolTip | Qt::FramelessWindowHint), control_(control) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setForegroundRole(QPalette::ToolTipText);
  setBackgroundRole(QPalette::ToolTipBase);
  setAutoFillBackground(true);
  setMargin(3);
  setWordWrap(true);
}

void THintWindow::ShowBelow(const QString& text) {
  const QString shown = text.isEmpty() ? QStringLiteral("-") : text;
  setText(shown);
  const QFontMetrics metrics(font());
  const QRect textRect =
      metrics.boundingRect(QRect(0, 0, kMaxWidth, 10000), Qt::TextWordWrap | Qt::AlignLeft, shown);
  const int w = textRect.width() + 2 * margin() + 2, h = textRect.height() + 2 * margin() + 2;
  resize(w, h);
  const QPoint topLeft = control_->mapToGlobal(QPoint(0, 0));
  // Half the difference in width goes to each side: a hint 160 wide under a control 100 wide
  // starts 30 pixels further left.
  move(topLeft.x() - (w - control_->width()) / 2, topLeft.y() + control_->height());
  show();
  raise();
}

}  // namespace chromlet
