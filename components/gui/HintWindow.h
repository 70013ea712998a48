// The hint window of the value controls: one frameless label in the tool-tip colours, at most
// 300 pixels wide, placed centred below the control that shows it.
#pragma once

#include <QLabel>
#include <QString>

namespace chromlet {

class THintWindow : public QLabel {
  Q_OBJECT

 public:
  static constexpr int kMaxWidth = 300;

  explicit THintWindow(QWidget* control);
  // Sets the text ("-" when empty), sizes the window to it and places it centred horizontally
  // on the control, its top at the control's bottom (screen coordinates).
  void ShowBelow(const QString& text);

 private:
  QWidget* control_;
};

}  // namespace chromlet
