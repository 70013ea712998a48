// The small floating number editor of a glyph scroll bar, opened by a double click. It talks
// to its bar only through the controller messages: 0x0401 with the typed value as a fraction
// of Min..Max in 65535 steps, 0x0402 to hand the focus back, 0x0403 when it lost the focus.
#pragma once

#include <QLineEdit>
#include <QPointer>

namespace chromlet {

class TPopupEdit : public QLineEdit {
  Q_OBJECT

 public:
  static constexpr int kWidth = 50;
  static constexpr int kHeight = 25;

  TPopupEdit(QWidget* parent, QWidget* target);

  // Shows the editor at (left, top) of its parent with the value as text and gives it the
  // focus; the value is also the one Escape returns to.
  void Open(int left, int top, float min, float max, float value);
  float ValueAtOpening() const { return valueAtOpening_; }

  // The whole text as a finite number ("," read as "."); false for anything else.
  static bool ReadNumber(const QString& text, double& value);
  // Round((v − min) · 65535 / (max − min)), limited to the 32-bit range; false when min = max.
  static bool FractionWParam(double v, double min, double max, int32_t& wParam);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void TextEdited(const QString& text);

  QPointer<QWidget> target_;
  float valueAtOpening_ = 0;
  float min_ = 0, max_ = 0;
};

// Creates the editor in the parent at (left, top), 50 × 25, for the target, and opens it.
TPopupEdit* CreatePopupEdit(QWidget* parent, int left, int top, QWidget* target, float min, float max,
                            float value);

}  // namespace chromlet
