// The separate image window: an ordinary resizable window that hosts the main window's image
// panel, so the view can sit on a monitor of its own. It has no controls: the panel moves in
// and out by setParent, and this window tells the main window when it is hidden by the user
// and when a move, a resize or a change of monitor has ended. The panel has one owner at a
// time; whoever shuts down takes it back (TakePanelBack) before this window goes.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QTimer;

namespace chromlet {

class TChromletImageWindowForm : public QWidget {
  Q_OBJECT

 public:
  explicit TChromletImageWindowForm(QWidget* parent = nullptr);
  ~TChromletImageWindowForm() override;

  // The user hid or closed the window while the main window is shown.
  std::function<void()> OnHideByUser;
  // The end of a move or resize, and a change of monitor: the main window's monitor handler.
  std::function<void()> OnEndOfMoveOrSize;
  // While false (start-up, shut-down) hiding touches nothing.
  std::function<bool()> MainFormShown;

  // The panel moves in and fills the window; nullptr gives none.
  void HostPanel(QWidget* panel);
  // The panel leaves (unparented, hidden); nullptr when none is here.
  QWidget* TakePanelBack();
  QWidget* Panel() const { return panel_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QPointer<QWidget> panel_;
  QTimer* endOfMove_ = nullptr;
  bool screenHooked_ = false;
};

}  // namespace chromlet
