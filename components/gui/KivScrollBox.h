// The scroll box of the swatch list and the look previews: the wheel scrolls it vertically,
// 120 pixels a notch, unless a mouse button or a modifier is held; it tells the owner when
// either bar moved, and takes every key itself (OnKeyDown), Tab excepted so the focus can
// leave. Main thread only.
#pragma once

#include <QScrollArea>

#include <functional>
#include <string>

namespace chromlet {

class TKivScrollBox : public QScrollArea {
  Q_OBJECT

 public:
  explicit TKivScrollBox(QWidget* parent = nullptr);

  std::u16string Caption;
  std::function<void(TKivScrollBox*)> OnScrollVert;
  std::function<void(TKivScrollBox*)> OnScrollHorz;
  std::function<void(TKivScrollBox*, QKeyEvent*)> OnKeyDown;

 protected:
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace chromlet
