/*
 * Turns pointer, wheel and key input into changes of one integer held between two limits, and
 * paints a caption over a plain colour or picture. Input that moves the value ends in SetValue,
 * directly or through SetFraction, which limits it, marks it changed and calls OnChange;
 * SetFractionSilent stores it without either. A drag is anchored in Press, so that DragFraction
 * can later turn a pointer position straight into a fraction. The release applies the last
 * position and reports OnChangeEnd if the value changed and the pointer moved along the drag axis.
 */
#include "components/gui/LabelBox.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "components/gui/HintWindow.h"
#include "components/gui/ImageList.h"
#include "core/ShowMessageUniversal.h"
#include "core/gui/Images_Qt.h"

namespace chromlet {

namespace {

// The length is passed explicitly, so the conversion does not stop at a zero character inside the
// text.
QString ToQString(const std::u16string& text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

int AlignmentCode(TAlignment a) {
  switch (a) {
    case TAlignment::taLeftJustify: return 0;
    case TAlignment::taRightJustify: return 1;
    case TAlignment::taCenter: return 2;
  }
  // A value outside the enumeration is treated as centred.
  return 2;
}

}  // namespace

TLabelBox::TLabelBox(QWidget* parent) : TControllerWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::ClickFocus);
  QFont f(QStringLiteral("Arial"));
  f.setPixelSize(11);
  setFont(f);
  resize(9, 10);
}

TLabelBox::~TLabelBox() { HideHint(); }

void TLabelBox::SetCaption(const std::u16string& text) {
  if (text == caption_) return;
  caption_ = text;
  // The caption is drawn by hand, so assistive tools can read it only through the accessible name.
  setAccessibleName(ToQString(text));
  update();
}

void TLabelBox::SetAlignment(TAlignment a) {
  alignment_ = a;
  update();
}

void TLabelBox::SetColor(TColor c) {
  if (c == color_) return;
  color_ = c;
  update();
}

void TLabelBox::SetFontColor(TColor c) {
  if (c == fontColor_) return;
  fontColor_ = c;
  update();
}

void TLabelBox::SetFontHeight(int pixels) {
  QFont f = font();
  // The sign is dropped and zero becomes 1, because Qt needs a pixel size above zero: -11 and 11
  // both give 11 pixels.
  f.setPixelSize(std::max(1, std::abs(pixels)));
  setFont(f);
  update();
}

void TLabelBox::SetGlyph(const QImage& picture) {
  glyph_ = AutoTransparent(picture);
  update();
}

void TLabelBox::SetTabStop(bool flag) {
  tabStop_ = flag;
  setFocusPolicy(flag ? Qt::StrongFocus : Qt::ClickFocus);
}

void TLabelBox::SetValue(int32_t v) {
  if (max_ == min_) return;
  // The limits are sorted first, since std::clamp is undefined when the lower bound exceeds the
  // upper one.
  v = std::clamp(v, std::min(min_, max_), std::max(min_, max_));
  if (v == value_) return;
  changed_ = true;
  value_ = v;
  update();
  if (OnChange) OnChange(this);
}

float TLabelBox::GetFraction() const {
  if (max_ == min_) return 0.0f;
  // The subtraction is done in double, because the span between two int32_t limits may not fit in
  // int32_t.
  return static_cast<float>((double(value_) - min_) / (double(max_) - min_));
}

void TLabelBox::SetFraction(float x) {
  if (max_ == min_) return;
  // NaN would pass through std::clamp and make the integer cast undefined, so it counts as 0.
  const double f = std::isnan(x) ? 0.0 : std::clamp(double(x), 0.0, 1.0);
  SetValue(static_cast<int32_t>(min_ + std::nearbyint((double(max_) - min_) * f)));
}

// Same arithmetic as SetFraction, but neither changed_ nor OnChange is touched, so a value set
// from outside is not reported back as a user's edit.
void TLabelBox::SetFractionSilent(float x) {
  if (max_ == min_) return;
  const double f = std::isnan(x) ? 0.0 : std::clamp(double(x), 0.0, 1.0);
  const auto v = std::clamp(static_cast<int32_t>(min_ + std::nearbyint((double(max_) - min_) * f)),
                            std::min(min_, max_), std::max(min_, max_));
  if (v == value_) return;
  value_ = v;
  update();
}

void TLabelBox::SetMin(int32_t v) {
  min_ = v;
  // SetMin and SetMax may call each other. This ends after one round, because the limit is stored
  // before the other setter runs and then equals its argument.
  if (max_ < v) SetMax(v);
  SetValue(value_);
}

void TLabelBox::SetMax(int32_t v) {
  // The fraction must be read before max_ changes. With 0..200 and value 50 it is 0.25, so
  // SetMax(400) moves the value to 100.
  const float fraction = GetFraction();
  max_ = v;
  if (v < min_) SetMin(v);
  SetFraction(fraction);
  update();
}

// The integer controller scale runs from 0 to 32768, whatever Min and Max are.
int32_t TLabelBox::GetControllerValue() { return static_cast<int32_t>(std::nearbyint(GetFraction() * 32768.0)); }
void TLabelBox::SetControllerValue(int32_t v) { SetFraction(static_cast<float>(v / 32768.0)); }
float TLabelBox::GetControllerValueS() { return GetFraction(); }

void TLabelBox::SetControllerValueS(float x) {
  if (x != GetFraction()) SetFraction(x);
}

void TLabelBox::SetControllerValueSSilent(float x) {
  if (x != GetFraction()) SetFractionSilent(x);
}

void TLabelBox::HideHint() {
  delete hint_;
  hint_ = nullptr;
}

double TLabelBox::DragScale() const { return (fineDrag_ ? 10000.0 : 1000.0) * ChangeSpeed; }

// Inverts the anchor set in Press. With ChangeSpeed 1, value 50 of 0..200 and a press at y = 10,
// the lead is 250 and the anchor -260; moving up to y = 0 gives 260 / 1000 = 0.26, so 52. The
// result may lie outside 0..1; SetFraction limits it.
bool TLabelBox::DragFraction(QPoint point, float& fraction) const {
  const double a = DragScale();
  // A ChangeSpeed of 0 gives no scale to divide by, so the pointer then leaves the value alone.
  if (a == 0.0) return false;
  switch (ChangeDirection) {
    case TChangeDirection::cdVertical: fraction = float((-double(anchor_) - point.y()) / a); return true;
    case TChangeDirection::cdHorizontal: fraction = float((point.x() - double(anchor_)) / a); return true;
    case TChangeDirection::cdHorizontalInverted: fraction = float((-double(anchor_) - point.x()) / a); return true;
    case TChangeDirection::cdVerticalInverted: return false;
  }
  return false;
}

void TLabelBox::Press(QMouseEvent* event, bool secondClick) {
  const QPoint point = event->position().toPoint();
  if (event->button() == Qt::LeftButton) {
    valueAtPress_ = value_;
    // Ctrl+click returns before a drag is set up, and OnChangeEnd is called even if the value was
    // already the default.
    if (event->modifiers() & Qt::ControlModifier) {
      SetValue(defaultValue_);
      if (OnChangeEnd) OnChangeEnd(this);
      if (OnMouseDown) OnMouseDown(this, event);
      return;
    }
    // These two events are sent without a change of value, so handlers must not take OnChange as
    // proof of one. A locked box stops after the hint, before OnMouseDown.
    if (Locked || HintShowOnPress) {
      if (OnControllerChange) OnControllerChange(this, GetControllerNumber(), float(GetControllerValue()));
      if (OnChange) OnChange(this);
      HideHint();
      if (!Hint.empty()) {
        hint_ = new THintWindow(this);
        hint_->ShowBelow(ToQString(Hint));
      }
      if (Locked) return;
    }
    if (!secondClick) {
      if (tabStop_) setFocus(Qt::MouseFocusReason);
      update();
      dragging_ = true;
      moved_ = false;
      // Shift is sampled once per press. The anchor is built with this scale, so switching it in
      // mid-drag would make the value jump.
      fineDrag_ = (event->modifiers() & Qt::ShiftModifier) != 0;
      const auto lead = static_cast<int64_t>(std::nearbyint(DragScale() * GetFraction()));
      switch (ChangeDirection) {
        case TChangeDirection::cdVertical: anchor_ = -int64_t(point.y()) - lead; break;
        case TChangeDirection::cdHorizontal: anchor_ = int64_t(point.x()) - lead; break;
        case TChangeDirection::cdHorizontalInverted: anchor_ = -int64_t(point.x()) - lead; break;
        case TChangeDirection::cdVerticalInverted: anchor_ = 0; break;
      }
      changed_ = false;
      pressPoint_ = point;
    }
  }
  if (OnMouseDown) OnMouseDown(this, event);
}

void TLabelBox::mousePressEvent(QMouseEvent* event) {
  Press(event, false);
  event->accept();
}

// Qt's double click stands for the second press: the reset runs, and the press without its drag.
void TLabelBox::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    dragging_ = false;
    if (ResetOnDoubleClick) {
      // This runs before Press, so ValueAtPress afterwards holds the value left by the reset, not
      // the one before it.
      SetValue(value_ == defaultValue_ ? defaultValue2_ : defaultValue_);
      if (OnChangeEnd) OnChangeEnd(this);
    }
    if (OnDblClick) OnDblClick(this);
  }
  Press(event, true);
  event->accept();
}

void TLabelBox::mouseMoveEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  if (!isVisible() || !isEnabled() || !dragging_ || point == pressPoint_) return;
  const bool vertical = ChangeDirection == TChangeDirection::cdVertical;
  // Once set, this stays set until the next drag starts, so dragging out and back still counts as
  // a movement. Travel across the drag axis does not count.
  moved_ = moved_ || (vertical ? point.y() != pressPoint_.y() : point.x() != pressPoint_.x());
  if (float f = 0; DragFraction(point, f)) SetFraction(f);
  repaint();
}

void TLabelBox::mouseReleaseEvent(QMouseEvent* event) {
  HideHint();
  if (event->button() != Qt::LeftButton) return;
  const QPoint point = event->position().toPoint();
  if (dragging_) {
    // The release point is applied too, since the last move event may have been at another
    // position.
    if (float f = 0; DragFraction(point, f)) SetFraction(f);
  }
  dragging_ = false;
  if (changed_ && moved_) {
    changed_ = false;
    if (OnChangeEnd) OnChangeEnd(this);
    if (OnControllerChange) OnControllerChange(this, GetControllerNumber(), float(GetControllerValue()));
  }
  // A click needs the release to land inside the box; a drag that ends there counts as one too.
  if (rect().contains(point) && OnClick) OnClick(this);
  if (OnMouseUp) OnMouseUp(this, event);
  event->accept();
}

void TLabelBox::wheelEvent(QWheelEvent* event) {
  const int dy = event->angleDelta().y();
  if (dy == 0) {
    // Ignoring a purely horizontal turn lets Qt offer it to the parent widget.
    event->ignore();
    return;
  }
  // One event moves the value by 0.005 of the range, whatever the size of the turn: one unit for
  // 0..200. OnChangeEnd is not called for the wheel or the keys.
  SetFraction(GetFraction() + (dy > 0 ? 0.005f : -0.005f));
  event->accept();
}

void TLabelBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Down) {
    SetValue(value_ - 1);
  } else if (event->key() == Qt::Key_Up) {
    SetValue(value_ + 1);
  } else {
    TControllerWidget::keyPressEvent(event);
    return;
  }
  event->accept();
}

void TLabelBox::changeEvent(QEvent* event) {
  try {
    // The text colour depends on the enabled state, so the box must be redrawn.
    if (event->type() == QEvent::EnabledChange) update();
  } catch (...) {
    ShowMessage("Exception in TLabelBox.CMEnabledChanged");
  }
  TControllerWidget::changeEvent(event);
}

void TLabelBox::focusInEvent(QFocusEvent* event) {
  update();
  TControllerWidget::focusInEvent(event);
}

void TLabelBox::focusOutEvent(QFocusEvent* event) {
  update();
  TControllerWidget::focusOutEvent(event);
}

void TLabelBox::paintEvent(QPaintEvent*) {
  try {
    QPainter canvas(this);
    // The widget is declared opaque, so Qt clears nothing beneath it. The fill therefore comes
    // first even with a picture, which may be smaller than the box. A picture less than 2 pixels
    // high counts as none.
    if (glyph_.height() >= 2) {
      canvas.fillRect(rect(), ColorToQColor(color_));
      canvas.drawImage(QPoint(0, 0), glyph_);
    } else {
      canvas.fillRect(rect(), ColorToQColor(color_));
    }
    QColor ink = ColorToQColor(fontColor_);
    // A disabled box reads as such: its text half way to the background.
    if (!isEnabled()) {
      const QColor back = ColorToQColor(color_);
      // With the default colours each channel becomes (168 + 11) / 2 = 89.
      ink = QColor((ink.red() + back.red()) / 2, (ink.green() + back.green()) / 2, (ink.blue() + back.blue()) / 2);
    }
    canvas.setFont(font());
    canvas.setPen(ink);
    canvas.setBrush(Qt::NoBrush);
    CanvasTextOutAligned(canvas, caption_, TextIndent, 0, width() - TextIndent, height(), AlignmentCode(alignment_));
    if (hasFocus()) {
      QColor mark = ink;
      mark.setAlpha(140);
      canvas.setPen(QPen(mark, 1, Qt::DotLine));
      // The half-pixel offset centres the one-pixel pen on the outermost pixels, so the frame is
      // not cut off at the edges.
      canvas.drawRect(QRectF(0.5, 0.5, width() - 1, height() - 1));
    }
  } catch (...) {
    ShowMessage("Exception in TLabelBox.WMPaint 2");
  }
}

}  // namespace chromlet
