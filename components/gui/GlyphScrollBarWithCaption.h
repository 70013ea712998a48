// The labelled slider of the tool pages: a caption on the left that can itself be dragged, a
// glyph scroll bar in the middle and the value with its unit on the right, which becomes an
// edit field when clicked. The integer value is shown and typed scaled by ValueScale. A
// controller bound to a float parameter through its fraction. Main thread only.
#pragma once

#include <QLineEdit>

#include <string>

#include "components/gui/GlyphScrollBar.h"
#include "components/gui/LabelBox.h"
#include "grading/gui/Controller_Qt.h"

namespace chromlet {

class TGlyphScrollBarWithCaption : public TControllerWidget {
  Q_OBJECT
  Q_PROPERTY(uint Color READ Color WRITE SetColor)

 public:
  explicit TGlyphScrollBarWithCaption(QWidget* parent = nullptr);
  ~TGlyphScrollBarWithCaption() override;

  TGlyphScrollBar* Bar() const { return bar_; }
  TLabelBox* CaptionBox() const { return captionBox_; }
  QLineEdit* Edit() const { return edit_; }
  TLabelBox* ValueBox() const { return valueBox_; }

  const std::u16string& Caption() const { return caption_; }
  void SetCaption(const std::u16string& text);
  int32_t Min() const;
  int32_t Max() const;
  void SetMin(int32_t v);
  void SetMax(int32_t v);
  int32_t GetValue() const;
  void SetValue(int32_t v);
  void SetValueSilent(int32_t v);
  float SPosition();
  void SetSPosition(float x);
  void ResetToDefault();
  void SetDefaultValue(int32_t v) override;
  void SetDefaultValue2(int32_t v) override;
  float ValueScale() const { return valueScale_; }
  void SetValueScale(float scale);
  const std::string& UnitsStr() const { return units_; }
  void SetUnitsStr(const std::string& units);  // UTF-8
  int32_t EditWidth() const { return editWidth_; }
  void SetEditWidth(int32_t w);
  int32_t LabelBoxWidth() const { return labelBoxWidth_; }
  void SetLabelBoxWidth(int32_t w);
  int32_t ChangeSpeed() const { return changeSpeed_; }
  void SetChangeSpeed(int32_t speed);
  TColor GradientColor1() const;
  TColor GradientColor2() const;
  void SetGradientColors(TColor c1, TColor c2);
  TColor Color() const { return color_; }
  void SetColor(TColor c);
  // Set by the window while it builds the control from its layout: no OnChange.
  bool Loading = false;

  void SetOnChangeStart(std::function<void()> e);
  TControllerEvent OnChange;
  TControllerEvent OnChangeEnd;

  // The value text without the unit.
  std::string FormatValue() const;
  void UpdateTexts();
  // The value the edit field had when it opened.
  int32_t ValueAtOpening() const { return valueAtOpening_; }
  int32_t CaptionWidth() const { return captionWidth_; }
  int32_t ValueWidth() const { return valueWidth_; }

  int32_t GetControllerValue() override;
  void SetControllerValue(int32_t v) override;
  float GetControllerValueS() override;
  void SetControllerValueS(float x) override;
  void SetControllerValueSSilent(float x) override;

  QSize sizeHint() const override { return {250, 17}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BarChange();
  void BarChangeEnd();
  void CaptionChange();
  void CaptionChangeEnd();
  void ValueClick();
  void EditChange(const QString& text);
  void EditExit();
  bool EditKeyDown(QKeyEvent* event);
  void Layout();
  void LayoutRight();

  TGlyphScrollBar* bar_;
  TLabelBox* captionBox_;
  QLineEdit* edit_;
  TLabelBox* valueBox_;
  std::u16string caption_;
  float valueScale_ = 1.0f;
  std::string units_;
  int32_t editWidth_ = 0;
  int32_t labelBoxWidth_ = 0;
  int32_t changeSpeed_ = 1;
  TColor color_ = 0x282828;
  int32_t updating_ = 0;
  // Above 0 while a value pushed in from outside travels through the bar: what was pushed is
  // already in the parameter, so the bar's rounded fraction is not written back.
  int32_t following_ = 0;
  bool changed_ = false;
  bool exiting_ = false;
  int32_t captionWidth_ = 75;
  int32_t valueWidth_ = 35;
  int32_t valueAtOpening_ = 0;
};

}  // namespace chromlet
