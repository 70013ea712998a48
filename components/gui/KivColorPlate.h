// A rectangle filled with one colour inside an optional frame of Bevel pixels. A double click
// (or Return and Space) opens the colour dialog (components/gui/ColorChooser.h). A controller
// whose integer value is the colour itself, TColor ($00BBGGRR); it writes a bound integer
// parameter. The skin never recolours it. Main thread only.
#pragma once

#include <QWidget>

#include <functional>

#include "core/Images.h"
#include "grading/gui/Controller_Qt.h"

class QMouseEvent;

namespace chromlet {

class TKivColorPlate : public TControllerWidget {
  Q_OBJECT

 public:
  explicit TKivColorPlate(QWidget* parent = nullptr);

  int32_t Bevel() const { return bevel_; }
  void SetBevel(int32_t pixels);
  TColor BevelColor() const { return bevelColor_; }
  void SetBevelColor(TColor c);
  TColor Color() const { return color_; }
  // Nothing while isolated; writes a bound integer parameter, then OnChange and OnChangeEnd,
  // also for the colour it already shows.
  void SetColor(TColor c);
  // Set by the window while it builds the plate from its layout: no events.
  bool Loading = false;

  TControllerEvent OnChange;
  TControllerEvent OnChangeEnd;
  TControllerEvent OnPaint;
  TControllerEvent OnClick;
  std::function<void(TController*, QMouseEvent*)> OnMouseDown;
  std::function<void(TController*, QMouseEvent*)> OnMouseUp;
  std::function<void(TController*, QMouseEvent*)> OnMouseMove;

  // The dialog with Color; a chosen colour is stored without the isolate test and without
  // writing the parameter. False when cancelled.
  bool EditColor();

  int32_t GetControllerValue() override;
  void SetControllerValue(int32_t v) override;
  void SetControllerValueSilent(int32_t v) override;

  QSize sizeHint() const override { return {36, 21}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  int32_t bevel_ = 0;
  TColor bevelColor_ = 0;
  TColor color_ = 0;
};

}  // namespace chromlet
