// The rotary knob: a round cap picture with a pointer line whose angle shows an integer Value in
// Min..Max. Dragged up and down with the pointer hidden (400 pixels over the whole range; at
// the screen's top and bottom the pointer is warped back to the press point and the drag goes
// on, where the platform lets a program move the pointer: X11 does, offscreen and Wayland do
// not, and there the drag stops at the screen's edge), stepped by the wheel and the Up and Down
// keys, reset by Ctrl+click (toggling between the two defaults). The window is the ellipse
// inset by Margin. A controller with the label box's value mapping. Main thread only.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QPoint>

#include <functional>
#include <string>

#include "components/Knob.h"
#include "core/Images.h"
#include "grading/gui/Controller_Qt.h"

class QMouseEvent;

namespace chromlet {

class THintWindow;
struct TImageList;

class TKnob : public TControllerWidget {
  Q_OBJECT

 public:
  explicit TKnob(QWidget* parent = nullptr);
  ~TKnob() override;

  int32_t Min() const { return min_; }
  int32_t Max() const { return max_; }
  int32_t Value() const { return value_; }
  void SetValue(int32_t v);
  void SetMin(int32_t v);
  // Keeps the value's place in the range.
  void SetMax(int32_t v);
  float GetFraction() const;
  void SetFraction(float x);
  void SetFractionSilent(float x);

  int32_t RangeAngle() const { return rangeAngle_; }
  void SetRangeAngle(int32_t degrees);
  int32_t Margin() const { return margin_; }
  void SetMargin(int32_t pixels);
  const QImage& Glyph() const { return glyph_; }
  void SetGlyph(const QImage& picture);
  const TImageList* GlyphList() const { return glyphList_; }
  void SetGlyphList(const TImageList* list);
  bool Locked = false;
  TColor FocusedColor = 2105376;  // $202020
  std::u16string Hint;
  bool HintShowOnPress = false;
  bool TabStop = true;
  // Replaces the hint's text, also of a hint window being shown (its size stays).
  void SetHintText(const std::u16string& text);

  bool Dragging() const { return dragging_; }
  // The press point in screen coordinates while dragging.
  QPoint PressPoint() const { return pressGlobal_; }

  TControllerEvent OnChange;
  TControllerEvent OnChangeEnd;
  std::function<void(TController*, QMouseEvent*)> OnMouseDown;
  std::function<void(TController*, QMouseEvent*)> OnMouseMove;

  int32_t GetControllerValue() override;
  void SetControllerValue(int32_t v) override;
  float GetControllerValueS() override;
  void SetControllerValueS(float x) override;
  void SetControllerValueSSilent(float x) override;

  QSize sizeHint() const override { return {32, 32}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void ApplyMask();
  // Draws the cap, the pointer and the marks into the off-screen picture; false without a cap.
  bool DrawPicture();
  void Redraw();
  void HideHint();
  // Moves the pointer back to the press point; false where the platform does not.
  bool WarpToPress();

  int32_t min_ = 0, max_ = 200, value_ = 0;
  int32_t rangeAngle_ = 270;
  int32_t margin_ = 4;
  QImage glyph_;
  const TImageList* glyphList_ = nullptr;
  QImage picture_;
  bool needsRedraw_ = true;
  bool pictureDrawn_ = false;
  bool dragging_ = false;
  bool changed_ = false;
  int64_t anchor_ = 0;
  QPoint pressPoint_;
  QPoint pressGlobal_;
  bool warping_ = false;
  // After a warp, moves still under way from before it are let go until the pointer is back.
  bool awaitingWarp_ = false;
  QElapsedTimer warpClock_;
  THintWindow* hint_ = nullptr;
};

}  // namespace chromlet
