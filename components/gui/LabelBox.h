// A text label that is also a value control: it shows its Caption over a colour or a picture
// and holds an integer Value in Min..Max that a drag across the label, the wheel, the arrow
// keys, Ctrl+click (reset) and a double click (reset, or toggle between the two defaults)
// change. It never draws its value; its owner writes whatever text it wants into the caption.
// A controller whose values are the fraction of the range; it follows a bound parameter but
// never writes one. Main thread only.
#pragma once

#include <QFont>
#include <QImage>
#include <QPoint>

#include <functional>
#include <string>

#include "core/Images.h"
#include "grading/gui/Controller_Qt.h"

class QMouseEvent;

namespace chromlet {

class THintWindow;

enum class TChangeDirection { cdVertical, cdHorizontal, cdVerticalInverted, cdHorizontalInverted };
enum class TAlignment { taLeftJustify, taRightJustify, taCenter };

using TMouseButtonEvent = std::function<void(TController* sender, QMouseEvent* event)>;

class TLabelBox : public TControllerWidget {
  Q_OBJECT
  Q_PROPERTY(uint Color READ Color WRITE SetColor)
  Q_PROPERTY(uint FontColor READ FontColor WRITE SetFontColor)

 public:
  explicit TLabelBox(QWidget* parent = nullptr);
  ~TLabelBox() override;

  const std::u16string& Caption() const { return caption_; }
  void SetCaption(const std::u16string& text);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment a);
  TColor Color() const { return color_; }
  void SetColor(TColor c);
  TColor FontColor() const { return fontColor_; }
  void SetFontColor(TColor c);
  // Font heights are pixels; style and face as the form gives them.
  void SetFontHeight(int pixels);
  const QImage& Glyph() const { return glyph_; }
  void SetGlyph(const QImage& picture);

  int32_t Min() const { return min_; }
  int32_t Max() const { return max_; }
  int32_t Value() const { return value_; }
  void SetMin(int32_t v);
  // Keeps the value's place in the range, not the value.
  void SetMax(int32_t v);
  void SetValue(int32_t v);
  float GetFraction() const;
  void SetFraction(float x);
  void SetFractionSilent(float x);

  TChangeDirection ChangeDirection = TChangeDirection::cdVertical;
  int32_t ChangeSpeed = 1;  // thousands of pixels of drag over the whole range
  bool Locked = false;
  std::u16string Hint;
  bool HintShowOnPress = false;
  bool ResetOnDoubleClick = true;
  // Pixels kept free before the text (a check box's caption beside its box).
  int32_t TextIndent = 0;
  void SetTabStop(bool flag);
  bool TabStop() const { return tabStop_; }

  bool Dragging() const { return dragging_; }
  // The value the box had at the last left press.
  int32_t ValueAtPress() const { return valueAtPress_; }

  TControllerEvent OnChange;
  TControllerEvent OnChangeEnd;
  TControllerEvent OnClick;
  TControllerEvent OnDblClick;
  TMouseButtonEvent OnMouseDown;
  TMouseButtonEvent OnMouseUp;

  int32_t GetControllerValue() override;
  void SetControllerValue(int32_t v) override;
  float GetControllerValueS() override;
  void SetControllerValueS(float x) override;
  void SetControllerValueSSilent(float x) override;

  QSize sizeHint() const override { return {75, 18}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void Press(QMouseEvent* event, bool secondClick);
  // The drag's fraction for a pointer at (x, y); false when the direction does not drag.
  bool DragFraction(QPoint point, float& fraction) const;
  double DragScale() const;
  void HideHint();

  std::u16string caption_;
  TAlignment alignment_ = TAlignment::taCenter;
  TColor color_ = 0x0B0B0B;
  TColor fontColor_ = 0xA8A8A8;
  QImage glyph_;
  int32_t min_ = 0, max_ = 200, value_ = 0;
  bool tabStop_ = false;
  bool dragging_ = false;
  bool fineDrag_ = false;
  int64_t anchor_ = 0;
  bool changed_ = false;
  bool moved_ = false;
  QPoint pressPoint_;
  int32_t valueAtPress_ = 0;
  THintWindow* hint_ = nullptr;
};

}  // namespace chromlet
