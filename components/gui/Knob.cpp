/*
 * Turns mouse, wheel, key and controller input into an integer value and shows it as a pointer
 * line over a cap picture. Changes that should notify end in SetValue, which drops an unchanged
 * value, raises changed_ and calls OnChange; SetFractionSilent stores the value without doing
 * either. Methods that alter the look call Redraw, which only marks the cached picture_ stale, and
 * the next paintEvent has DrawPicture rebuild it. A drag lives on anchor_, set at the press and
 * moved at each warp, and the release uses changed_ to decide whether to report an end of change.
 */
#include "components/gui/Knob.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "components/gui/HintWindow.h"
#include "components/gui/ImageList.h"
#include "core/ShowMessageUniversal.h"
#include "core/gui/Images_Qt.h"

namespace chromlet {

namespace {

QString ToQString(const std::u16string& text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Moves still on their way from before a warp are let go for at most this long.
constexpr int kWarpSettleMilliseconds = 250;

constexpr TColor kPointerShade = 0x808080;
constexpr TColor kMarkAnd = 16119285;  // $F5F5F5
constexpr TColor kMarkOr = 526344;     // $080808

}  // namespace

TKnob::TKnob(QWidget* parent) : TControllerWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  resize(9, 10);
}

TKnob::~TKnob() { HideHint(); }

float TKnob::GetFraction() const { return KnobFraction(value_, min_, max_); }

void TKnob::SetValue(int32_t v) {
  if (max_ == min_) return;
  // std::clamp is undefined when its low bound exceeds its high one, so the two ends are sorted
  // first.
  v = std::clamp(v, std::min(min_, max_), std::max(min_, max_));
  if (v == value_) return;
  changed_ = true;
  value_ = v;
  Redraw();
  if (OnChange) OnChange(this);
}

void TKnob::SetFraction(float x) {
  if (max_ == min_) return;
  SetValue(KnobValueFromFraction(min_, max_, x));
}

void TKnob::SetFractionSilent(float x) {
  if (max_ == min_) return;
  const int32_t v = std::clamp(KnobValueFromFraction(min_, max_, x), std::min(min_, max_), std::max(min_, max_));
  if (v == value_) return;
  value_ = v;
  Redraw();
}

void TKnob::SetMin(int32_t v) {
  // Each end is stored before the other setter is called, which stops the mutual calls: from
  // 0..200, SetMin(300) calls SetMax(300), which finds min_ already at 300 and goes no further.
  min_ = v;
  if (max_ < v) SetMax(v);
  SetValue(value_);
  Redraw();
}

void TKnob::SetMax(int32_t v) {
  // Taken before max_ changes, since GetFraction reads it. A value of 50 in 0..200 is a quarter,
  // so a new Max of 100 gives 25, and OnChange reports the move.
  const float fraction = GetFraction();
  max_ = v;
  if (v < min_) SetMin(v);
  SetFraction(fraction);
  Redraw();
}

void TKnob::SetRangeAngle(int32_t degrees) {
  rangeAngle_ = degrees;
  Redraw();
}

void TKnob::SetMargin(int32_t pixels) {
  margin_ = pixels;
  ApplyMask();
  Redraw();
}

void TKnob::SetGlyph(const QImage& picture) {
  glyph_ = picture.isNull() || picture.hasAlphaChannel() ? picture : AutoTransparent(picture);
  // The source's pixel ratio is set again on the converted picture, so a high-density cap is still
  // drawn at its logical size.
  if (!picture.isNull()) glyph_.setDevicePixelRatio(picture.devicePixelRatio());
  Redraw();
}

void TKnob::SetGlyphList(const TImageList* list) {
  // Only the pointer is kept and DrawPicture reads through it later, so the list must outlive the
  // knob or be replaced here first.
  glyphList_ = list;
  Redraw();
}

void TKnob::SetHintText(const std::u16string& text) {
  Hint = text;
  if (hint_) {
    hint_->setText(ToQString(text));
    hint_->repaint();
  }
}

// Full scale is 32768: a value of 50 in 0..200 is 0.25 and gives 8192.
int32_t TKnob::GetControllerValue() { return static_cast<int32_t>(std::nearbyint(GetFraction() * 32768.0)); }
void TKnob::SetControllerValue(int32_t v) { SetFraction(static_cast<float>(v / 32768.0)); }
float TKnob::GetControllerValueS() { return GetFraction(); }

void TKnob::SetControllerValueS(float x) {
  if (x != GetFraction()) SetFraction(x);
}

void TKnob::SetControllerValueSSilent(float x) {
  if (x != GetFraction()) SetFractionSilent(x);
}

void TKnob::Redraw() {
  needsRedraw_ = true;
  update();
}

void TKnob::HideHint() {
  delete hint_;
  hint_ = nullptr;
}

void TKnob::ApplyMask() {
  // At 32 by 32 with a margin of 4 the ellipse is 24 by 24. When the margin uses up the whole
  // width or height no ellipse is left, and the widget stays a full rectangle.
  if (width() > 2 * margin_ && height() > 2 * margin_)
    setMask(QRegion(margin_, margin_, width() - 2 * margin_, height() - 2 * margin_, QRegion::Ellipse));
  else
    clearMask();
}

bool TKnob::WarpToPress() {
  QScreen* s = screen();
  if (!s) return false;
  // A move event delivered while setPos runs must not count as dragging; mouseMoveEvent returns
  // while this is set.
  warping_ = true;
  QCursor::setPos(s, pressGlobal_);
  warping_ = false;
  // Qt does not report whether the pointer moved, so its position is read back.
  return QCursor::pos(s) == pressGlobal_;
}

bool TKnob::DrawPicture() {
  // Around a round cap the container shows: its Color when it has one, else its palette's.
  QColor around(Qt::black);
  if (const QWidget* p = parentWidget()) {
    const QVariant c = p->property("Color");
    around = c.isValid() ? ColorToQColor(c.toUInt()) : p->palette().color(p->backgroundRole());
  }
  picture_.fill(around);
  QPainter canvas(&picture_);
  if (glyph_.height() >= 2) {
    canvas.drawImage(QPointF(0, 0), glyph_);
  } else if (glyphList_ && glyphList_->Count() > 0) {
    glyphList_->Draw(canvas, 0, 0, 0, true);
  } else {
    return false;
  }
  const TKnobDrawing d = KnobDrawing(width(), height(), value_, min_, max_, rangeAngle_);
  if (!d.HasPointer) return true;
  TColor p = 0xC0C0C0, q = 0xFFFFFF;
  if (hasFocus()) {
    // With the default FocusedColor of $202020 the exclusive-or gives 0, so the focused pointer is
    // black with a $202020 core.
    p = FocusedColor ^ 0x202020;
    q = FocusedColor;
  } else if (!isEnabled()) {
    p = 10461087;  // $9F9F9F
    q = 11513775;  // $AFAFAF
  }
  // Tested last, so a locked knob looks locked even when focused or disabled.
  if (Locked) {
    p = 8355711;  // $7F7F7F
    q = 9408399;  // $8F8F8F
  }
  const QLine pointer(d.Pointer.X1, d.Pointer.Y1, d.Pointer.X2, d.Pointer.Y2);
  // The same line is drawn three times, from wide to narrow, so each stroke leaves a rim of the
  // one beneath.
  canvas.setPen(QPen(ColorToQColor(kPointerShade), 4, Qt::SolidLine, Qt::RoundCap));
  canvas.drawLine(pointer);
  canvas.setPen(QPen(ColorToQColor(p), 2, Qt::SolidLine, Qt::RoundCap));
  canvas.drawLine(pointer);
  canvas.setPen(QPen(ColorToQColor(q), 1));
  canvas.drawLine(pointer);
  for (size_t i = 0; i < d.Marks.size(); ++i) {
    const bool andMark = i < 3;
    // The marks tint the cap instead of covering it: AND with $F5 takes a channel from $FF to $F5,
    // OR with $08 takes $C0 to $C8. The canvas stays in this mode, so later drawing would need
    // SourceOver set again.
    canvas.setCompositionMode(andMark ? QPainter::RasterOp_SourceAndDestination : QPainter::RasterOp_SourceOrDestination);
    canvas.setPen(QPen(ColorToQColor(andMark ? kMarkAnd : kMarkOr), 2, Qt::SolidLine, Qt::RoundCap));
    canvas.drawLine(d.Marks[i].X1, d.Marks[i].Y1, d.Marks[i].X2, d.Marks[i].Y2);
  }
  return true;
}

void TKnob::paintEvent(QPaintEvent*) {
  try {
    const qreal ratio = devicePixelRatioF();
    // Rounded up so a fractional scale leaves no uncovered edge: 33 wide at 1.5 is 49.5 and
    // becomes 50 device pixels.
    const QSize device(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)));
    if (picture_.size() != device || std::fabs(picture_.devicePixelRatio() - ratio) > 1e-3) {
      picture_ = QImage(device, QImage::Format_RGB32);
      picture_.setDevicePixelRatio(ratio);
      needsRedraw_ = true;
    }
    if (needsRedraw_) {
      // Cleared before drawing, so a DrawPicture that throws is not retried, with its message, at
      // every paint.
      needsRedraw_ = false;
      pictureDrawn_ = DrawPicture();
    }
    // Without a cap the knob paints nothing.
    if (!pictureDrawn_) return;
    QPainter canvas(this);
    canvas.drawImage(QPointF(0, 0), picture_);
  } catch (...) {
    ShowMessage("Exception in TKnob.Paint");
  }
}

void TKnob::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton) return;
  if (event->modifiers() & Qt::ControlModifier) {
    // No drag starts here, but SetValue raises changed_, so the release still reports the end of
    // the change.
    SetValue(value_ == defaultValue_ ? defaultValue2_ : defaultValue_);
    return;
  }
  if (Locked || HintShowOnPress) {
    if (OnControllerChange) OnControllerChange(this, GetControllerNumber(), float(GetControllerValue()));
    if (OnChange) OnChange(this);
    HideHint();
    hint_ = new THintWindow(this);
    hint_->ShowBelow(ToQString(Hint));
    if (Locked) return;
  }
  if (TabStop) setFocus(Qt::MouseFocusReason);
  Redraw();
  const QPoint p = event->position().toPoint();
  dragging_ = true;
  awaitingWarp_ = false;
  anchor_ = KnobDragAnchor(p.y(), GetFraction());
  setCursor(Qt::BlankCursor);
  // Forgets changes made earlier by keys, wheel or program, so the release reports only what this
  // drag did.
  changed_ = false;
  pressPoint_ = p;
  pressGlobal_ = event->globalPosition().toPoint();
  if (OnMouseDown) OnMouseDown(this, event);
}

// The knob knows no double click: the second press is a press.
void TKnob::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void TKnob::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  if (!isVisible() || !isEnabled() || focusPolicy() == Qt::NoFocus) return;
  if (!hasFocus()) setFocus(Qt::MouseFocusReason);
  const QPoint p = event->position().toPoint();
  const QPoint global = event->globalPosition().toPoint();
  if (awaitingWarp_) {
    // A late move from the screen's edge, read against the shifted anchor, would make the value
    // jump. The wait ends when the pointer is seen at the press point or the time is up.
    if (global != pressGlobal_ && warpClock_.elapsed() < kWarpSettleMilliseconds) return;
    awaitingWarp_ = false;
  }
  if (p == pressPoint_ || warping_) return;
  if (!dragging_) {
    if (OnMouseMove) OnMouseMove(this, event);
    return;
  }
  SetFraction(KnobDragFraction(anchor_, p.y()));
  // At the screen's top or bottom the pointer goes back to the press point and the value stays.
  if (const QScreen* s = screen()) {
    const QRect clip = s->geometry();
    if (global.y() <= clip.top() || global.y() >= clip.bottom()) {
      // Worked out first but stored only if the warp succeeds; otherwise the pointer is still at
      // the edge and the old anchor remains right.
      const int64_t shifted = anchor_ + (int64_t(p.y()) - pressPoint_.y());
      if (WarpToPress()) {
        anchor_ = shifted;
        awaitingWarp_ = true;
        warpClock_.start();
      }
    }
  }
  repaint();
}

void TKnob::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  HideHint();
  if (event->button() != Qt::LeftButton) return;
  if (dragging_) {
    // While a warp is settling the release position may date from before it, so the last value
    // stands.
    if (!awaitingWarp_) SetFraction(KnobDragFraction(anchor_, event->position().toPoint().y()));
    WarpToPress();
  }
  dragging_ = false;
  awaitingWarp_ = false;
  unsetCursor();
  if (changed_) {
    changed_ = false;
    if (OnChangeEnd) OnChangeEnd(this);
    if (OnControllerChange) OnControllerChange(this, GetControllerNumber(), float(GetControllerValue()));
  }
}

// Reported as not handled: the container may scroll as well.
void TKnob::wheelEvent(QWheelEvent* event) {
  const int dy = event->angleDelta().y();
  // Only the sign of the wheel delta counts; 0.005 is one unit in the default range of 200.
  if (dy != 0 && rect().contains(event->position().toPoint())) SetFraction(GetFraction() + (dy > 0 ? 0.005f : -0.005f));
  event->ignore();
}

void TKnob::keyPressEvent(QKeyEvent* event) {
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

void TKnob::resizeEvent(QResizeEvent* event) {
  TControllerWidget::resizeEvent(event);
  // The mask is computed from the widget's size, so it must follow each resize.
  ApplyMask();
  Redraw();
}

void TKnob::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) Redraw();
  TControllerWidget::changeEvent(event);
}

void TKnob::focusInEvent(QFocusEvent* event) {
  Redraw();
  TControllerWidget::focusInEvent(event);
}

void TKnob::focusOutEvent(QFocusEvent* event) {
  Redraw();
  TControllerWidget::focusOutEvent(event);
}

}  // namespace chromlet
