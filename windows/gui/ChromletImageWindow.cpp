#include "windows/gui/ChromletImageWindow.h"

#include <QHideEvent>
#include <QTimer>
#include <QWindow>

#include "platform/Translation.h"

namespace chromlet {

namespace {
// X11 has no "end of move" message: a pause in the moves and resizes stands for it.
constexpr int kEndOfMoveMs = 300;
}  // namespace

TChromletImageWindowForm::TChromletImageWindowForm(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("ChromletImageWindowForm");
  setWindowTitle(QString::fromStdString(_("Image window")));
  setMinimumSize(200, 200);
  resize(900, 650);
  endOfMove_ = new QTimer(this);
  endOfMove_->setSingleShot(true);
  endOfMove_->setInterval(kEndOfMoveMs);
  connect(endOfMove_, &QTimer::timeout, this, [this] {
    if (OnEndOfMoveOrSize) OnEndOfMoveOrSize();
  });
}

TChromletImageWindowForm::~TChromletImageWindowForm() {
  // A panel still here is not ours to free.
  if (panel_) panel_->setParent(nullptr);
}

void TChromletImageWindowForm::HostPanel(QWidget* panel) {
  panel_ = panel;
  if (!panel) return;
  panel->setParent(this);
  panel->setGeometry(rect());
  panel->show();
}

QWidget* TChromletImageWindowForm::TakePanelBack() {
  QWidget* panel = panel_;
  panel_ = nullptr;
  if (panel) {
    panel->hide();
    panel->setParent(nullptr);
  }
  return panel;
}

void TChromletImageWindowForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (panel_) panel_->setGeometry(rect());
  endOfMove_->start();
}

void TChromletImageWindowForm::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  endOfMove_->start();
}

void TChromletImageWindowForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!screenHooked_ && windowHandle() != nullptr) {
    screenHooked_ = true;
    connect(windowHandle(), &QWindow::screenChanged, this, [this] {
      if (OnEndOfMoveOrSize) OnEndOfMoveOrSize();
    });
  }
}

void TChromletImageWindowForm::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A minimised window is still in use; only a real hide hands the panel back.
  if (event->spontaneous() && isMinimized()) return;
  if (MainFormShown && MainFormShown() && OnHideByUser) OnHideByUser();
}

}  // namespace chromlet
