/*
 * Turns typed text into controller messages for the target widget. Open stores the range and the
 * starting value; each edit is then parsed by ReadNumber, scaled by FractionWParam and sent, so
 * the target follows the typing. Return sends the final value and Escape the starting one, both
 * before handing the focus back. Until Open has run, the range is 0..0, FractionWParam refuses it
 * and no value goes out.
 */
#include "components/gui/PopUpEdit.h"

#include <QKeyEvent>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "grading/gui/Controller_Qt.h"

namespace chromlet {

TPopupEdit::TPopupEdit(QWidget* parent, QWidget* target) : QLineEdit(parent), target_(target) {
  setGeometry(0, 0, kWidth, kHeight);
  connect(this, &QLineEdit::textEdited, this, &TPopupEdit::TextEdited);
}

bool TPopupEdit::ReadNumber(const QString& text, double& value) {
  std::string s = text.toStdString();
  for (char& c : s)
    if (c == ',') c = '.';
  if (s.empty()) return false;
  const char* first = s.data();
  const char* last = s.data() + s.size();
  // from_chars takes no leading "+"; a typed one is still a number.
  if (*first == '+') ++first;
  double v = 0;
  const auto [end, error] = std::from_chars(first, last, v);
  // from_chars stops at the first character it can't use, so "12abc" parses as 12 but is refused
  // because end is not last. It also accepts "inf" and "nan", which the finite test turns away.
  if (error != std::errc() || end != last || !std::isfinite(v)) return false;
  value = v;
  return true;
}

// Example: 0.5 in 0..2 gives 16383.75, rounded to 16384. A value outside min..max is not pulled
// back into it: 3 in 0..2 gives 98303.
bool TPopupEdit::FractionWParam(double v, double min, double max, int32_t& wParam) {
  if (max == min) return false;
  const double w = std::nearbyint((v - min) * 65535.0 / (max - min));
  if (!std::isfinite(w)) return false;
  constexpr double lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
  // Clamped before the cast, since converting a double outside the int32_t range is undefined.
  wParam = static_cast<int32_t>(std::clamp(w, lo, hi));
  return true;
}

void TPopupEdit::Open(int left, int top, float min, float max, float value) {
  min_ = min;
  max_ = max;
  valueAtOpening_ = value;
  setGeometry(left, top, kWidth, kHeight);
  // Nine significant digits are enough to bring back the same float when the text is read again.
  setText(QString::number(double(value), 'g', 9));
  selectAll();
  show();
  raise();
  setFocus(Qt::OtherFocusReason);
}

void TPopupEdit::TextEdited(const QString& typed) {
  if (typed.contains(QChar(','))) {
    // setText moves the caret to the end. The replacement is one character for one, so the old
    // position still fits. setText doesn't emit textEdited, so this handler isn't entered again.
    const int caret = cursorPosition();
    QString text = typed;
    text.replace(QChar(','), QChar('.'));
    setText(text);
    setCursorPosition(caret);
  }
  double v = 0;
  int32_t wParam = 0;
  if (ReadNumber(text(), v) && FractionWParam(v, min_, max_, wParam))
    SendControllerMessage(target_, TControllerMessage::kSetValue, wParam);
}

void TPopupEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    double v = 0;
    int32_t wParam = 0;
    if (ReadNumber(text(), v) && FractionWParam(v, min_, max_, wParam))
      PostControllerMessage(target_, TControllerMessage::kSetValue, wParam);
    SendControllerMessage(target_, TControllerMessage::kTakeFocus, 0);
    event->accept();
    return;
  }
  if (event->key() == Qt::Key_Escape) {
    int32_t wParam = 0;
    if (FractionWParam(valueAtOpening_, min_, max_, wParam))
      SendControllerMessage(target_, TControllerMessage::kSetValue, wParam);
    SendControllerMessage(target_, TControllerMessage::kTakeFocus, 0);
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void TPopupEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  if (!hasFocus()) SendControllerMessage(target_, TControllerMessage::kEditorLostFocus, 0);
}

TPopupEdit* CreatePopupEdit(QWidget* parent, int left, int top, QWidget* target, float min, float max,
                            float value) {
  auto* editor = new TPopupEdit(parent, target);
  editor->Open(left, top, min, max, value);
  return editor;
}

}  // namespace chromlet
