#include "components/gui/KivScrollBox.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>

namespace chromlet {

TKivScrollBox::TKivScrollBox(QWidget* parent) : QScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setFrameShape(QFrame::NoFrame);
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    if (OnScrollVert) OnScrollVert(this);
  });
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    if (OnScrollHorz) OnScrollHorz(this);
  });
}

void TKivScrollBox::wheelEvent(QWheelEvent* event) {
  // Taken, not passed to a parent: a held button or modifier means the wheel is not scrolling.
  event->accept();
  if (event->buttons() != Qt::NoButton || event->modifiers() != Qt::NoModifier) return;
  QScrollBar* bar = verticalScrollBar();
  bar->setValue(bar->value() - event->angleDelta().y());
}

void TKivScrollBox::keyPressEvent(QKeyEvent* event) {
  if (OnKeyDown) OnKeyDown(this, event);
  event->accept();
}

}  // namespace chromlet
