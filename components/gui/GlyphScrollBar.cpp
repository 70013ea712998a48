/*
 * Runs a slider that keeps one integer position, passes it to a bound parameter and draws it from
 * rail and thumb pictures. Mouse, wheel, key and parameter input ends in SetPosition or its silent
 * twin, which clamp to the range and stop when nothing changes. Positions count along the rail,
 * while values are mirrored when Reverse is set. Painting and mouse handling both take their
 * layout from GetRects, so they agree on where the thumb lies. A press sets dragging_ or
 * heldButton_ for moves and painting to read, and the release clears them.
 */
#include "components/gui/GlyphScrollBar.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "components/StyleGUI.h"
#include "components/gui/GUISkinner.h"
#include "components/gui/HintWindow.h"
#include "components/gui/ImageList.h"
#include "components/gui/PopUpEdit.h"
#include "core/ShowMessageUniversal.h"
#include "core/gui/Images_Qt.h"

namespace chromlet {

namespace {

QString ToQString(const std::u16string& text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Length along the bar in logical pixels, 0 without a picture: 42 pixels at ratio 2 give 21.
int LogicalLength(const QImage& picture, bool vertical) {
  if (picture.isNull()) return 0;
  const QSizeF size = picture.deviceIndependentSize();
  return static_cast<int>(std::lround(vertical ? size.height() : size.width()));
}

QRectF ToQRectF(const TBarRect& r) { return QRectF(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top); }

}  // namespace

// Draws a one-pixel frame just inside rect. Right and bottom are computed from the size because
// QRect::right() is one less than left plus width.
void DrawBevel(QPainter& canvas, const QRect& rect, const QColor& light, const QColor& dark) {
  const int left = rect.left(), top = rect.top(), right = rect.left() + rect.width(), bottom = rect.top() + rect.height();
  if (right < left) return;
  // Each segment stops one pixel short of its end point, as a pen's LineTo does.
  auto segment = [&](int x1, int y1, int x2, int y2, const QColor& c) {
    canvas.setPen(c);
    if (x1 == x2 && y1 == y2) return;
    const int dx = (x2 > x1) - (x2 < x1), dy = (y2 > y1) - (y2 < y1);
    canvas.drawLine(x1, y1, x2 - dx, y2 - dy);
  };
  // The four segments run head to tail, so the pixel each one leaves out is the first of the next.
  // Every corner is thus drawn once: the two top ones light, the two bottom ones dark.
  segment(right - 1, top, left, top, light);
  segment(left, top, left, bottom - 1, light);
  segment(left, bottom - 1, right - 1, bottom - 1, dark);
  segment(right - 1, bottom - 1, right - 1, top, dark);
}

TGlyphScrollBar::TGlyphScrollBar(QWidget* parent) : TControllerWidget(parent) {
  // The opaque attribute means Qt does not clear the background first, so paintEvent has to fill
  // the whole widget itself. Mouse tracking lets OnMouseMove hear moves with no button down.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  resize(121, 16);
}

TGlyphScrollBar::~TGlyphScrollBar() { HideHint(); }

TPopupEdit* TGlyphScrollBar::PopupEditor() const { return editor_.data(); }

// The mirror is its own inverse, so SetValue uses the same formula: in a range of 0 to 10 a
// reversed value of 3 is position 7.
int32_t TGlyphScrollBar::GetValue() const { return Reverse ? min_ + max_ - position_ : position_; }

void TGlyphScrollBar::SetPosition(int32_t v) {
  // The bounds are sorted first because std::clamp is undefined when its low bound is above its
  // high one.
  v = std::clamp(v, std::min(min_, max_), std::max(min_, max_));
  if (v == position_) return;
  position_ = v;
  if (auto* single = dynamic_cast<TControlledParameterSingle*>(Parameter())) {
    // While LockCount is raised, SetControllerValueS returns at once, so a parameter that reports
    // the new value back cannot move the bar again. The write comes before the Loading test, so it
    // happens during loading too.
    ++LockCount;
    single->SetValue(GetControllerValueS());
    --LockCount;
  }
  if (Loading) return;
  update();
  if (OnChange) OnChange(this);
}

void TGlyphScrollBar::SetPositionSilent(int32_t v) {
  v = std::clamp(v, std::min(min_, max_), std::max(min_, max_));
  if (v == position_) return;
  position_ = v;
  update();
}

void TGlyphScrollBar::SetValue(int32_t v) { SetPosition(Reverse ? min_ + max_ - v : v); }
void TGlyphScrollBar::SetValueSilent(int32_t v) { SetPositionSilent(Reverse ? min_ + max_ - v : v); }

void TGlyphScrollBar::SetSPosition(float x) {
  if (GetIsolate()) return;
  // NaN passes through std::clamp unchanged, so it is turned into 0 before the fraction becomes an
  // integer.
  const float f = std::isnan(x) ? 0.0f : std::clamp(x, 0.0f, 1.0f);
  SetPosition(GlyphScrollBarPositionFromFraction(min_, max_, Reverse ? 1.0f - f : f));
}

void TGlyphScrollBar::SetSPositionSilent(float x) {
  if (GetIsolate()) return;
  const float f = std::isnan(x) ? 0.0f : std::clamp(x, 0.0f, 1.0f);
  SetPositionSilent(GlyphScrollBarPositionFromFraction(min_, max_, Reverse ? 1.0f - f : f));
}

// Keeps the range ordered by pushing the other bound along. With 0 to 10 and position 5,
// SetMin(20) raises the maximum to 20 and then moves the position to 20.
void TGlyphScrollBar::SetMin(int32_t v) {
  min_ = v;
  if (max_ < v) SetMax(v);
  if (position_ < min_) SetPosition(min_);
  update();
}

void TGlyphScrollBar::SetMax(int32_t v) {
  max_ = v;
  // The new bound is already stored here, so the nested SetMin finds the range in order and does
  // not call back.
  if (v < min_) SetMin(v);
  if (position_ > max_) SetPosition(max_);
  update();
}

void TGlyphScrollBar::SetKind(TScrollBarKind kind) {
  kind_ = kind;
  update();
}

void TGlyphScrollBar::SetColor(TColor c) {
  if (c == color_) return;
  color_ = c;
  update();
}

void TGlyphScrollBar::SetPicRail(const QImage& picture) {
  rail_ = picture;
  update();
}

void TGlyphScrollBar::SetPicRailShadow(const QImage& picture) {
  railShadow_ = picture;
  update();
}

void TGlyphScrollBar::SetPicThumb(const QImage& picture) {
  // The ratio is read from the given picture and set again afterwards, so the thumb keeps its
  // logical size even if the keyed picture comes back without it.
  const qreal ratio = picture.devicePixelRatio();
  thumb_ = PicThumbTransparent && !picture.hasAlphaChannel() ? AutoTransparent(picture) : picture;
  thumb_.setDevicePixelRatio(ratio);
  update();
}

void TGlyphScrollBar::SetPicThumbImageList(const TImageList* list) {
  thumbList_ = list;
  update();
}

// Only records which size and ratio the pictures were made for; paintEvent compares them and asks
// the skin again on a difference. A null skin turns that off.
void TGlyphScrollBar::SetSkinPictures(TGUISkinner* skin, QSize size, qreal ratio) {
  skin_ = skin;
  skinSize_ = size;
  skinRatio_ = ratio;
}

int32_t TGlyphScrollBar::GetControllerValue() { return GetValue(); }
void TGlyphScrollBar::SetControllerValue(int32_t v) { SetValue(v); }

float TGlyphScrollBar::GetControllerValueS() {
  if (max_ == min_) return 0.0f;
  const float f = static_cast<float>((double(position_) - min_) / (double(max_) - min_));
  return Reverse ? 1.0f - f : f;
}

// An isolated bar keeps its position, yet OnChange is still called.
void TGlyphScrollBar::SetControllerValueS(float x) {
  if (LockCount > 0 || x == GetControllerValueS()) return;
  if (!GetIsolate()) SetSPosition(x);
  if (OnChange) OnChange(this);
}

void TGlyphScrollBar::SetControllerValueSSilent(float x) {
  if (!GetIsolate()) SetSPositionSilent(x);
}

TGlyphScrollBarRects TGlyphScrollBar::GetRects() {
  const bool vertical = kind_ == TScrollBarKind::sbVertical;
  int32_t t = LogicalLength(thumb_, vertical);
  // An image list decides the thumb length even when a single thumb picture is set as well.
  if (thumbList_) t = vertical ? thumbList_->Height : thumbList_->Width;
  thumbSize_ = t;
  TGlyphScrollBarGeometry g;
  g.Width = width();
  g.Height = height();
  g.Vertical = vertical;
  g.ThumbLength = t;
  g.HasButtons = HasButtons;
  g.ButtonsSize = ButtonsSize;
  g.Min = min_;
  g.Max = max_;
  g.Position = position_;
  g.Stretched = Stretched;
  g.ThumbArea = ThumbArea;
  g.ShadowSize = ShadowSize;
  return GlyphScrollBarRects(g);
}

void TGlyphScrollBar::ShowHintText(const std::u16string& text) {
  Hint = text;
  if (hint_) hint_->ShowBelow(ToQString(Hint));
}

void TGlyphScrollBar::ShowPressHint() {
  HideHint();
  hint_ = new THintWindow(this);
  hint_->ShowBelow(ToQString(Hint));
}

// May be called with no hint open, since deleting null does nothing; clearing the pointer keeps
// ShowHintText off a deleted window.
void TGlyphScrollBar::HideHint() {
  delete hint_;
  hint_ = nullptr;
}

void TGlyphScrollBar::mousePressEvent(QMouseEvent* event) {
  if (OnMouseDown) OnMouseDown(this, event);
  event->accept();
  setFocus(Qt::MouseFocusReason);
  // Control with any button restores the default and ends here, so no drag begins and
  // OnChangeStart is not called.
  if (event->modifiers() & Qt::ControlModifier) {
    SetValue(defaultValue_);
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  fineDrag_ = (event->modifiers() & Qt::ShiftModifier) != 0;
  if (max_ == min_) return;
  const TGlyphScrollBarRects r = GetRects();
  const bool vertical = kind_ == TScrollBarKind::sbVertical;
  const QPoint p = event->position().toPoint();
  const int32_t along = vertical ? p.y() : p.x();
  // The thumb can be grabbed one pixel outside its edges.
  const TBarRect grown{r.Thumb.Left - 1, r.Thumb.Top - 1, r.Thumb.Right + 1, r.Thumb.Bottom + 1};
  if (grown.Contains(p.x(), p.y())) {
    dragging_ = true;
    pressPosition_ = position_;
    // A normal drag keeps the offset inside the thumb, so the thumb does not jump to the pointer;
    // a fine drag keeps the press point itself and measures from pressPosition_. With the thumb at
    // 40 and a press at 45, grab_ is 5 or 45.
    grab_ = fineDrag_ ? along : along - (vertical ? r.Thumb.Top : r.Thumb.Left);
  }
  if (dragging_ && HintShowOnPress) {
    // The value is reported before the hint opens, so a handler can set the text through
    // ShowHintText first.
    if (OnControllerChange) OnControllerChange(this, GetControllerNumber(), float(GetControllerValue()));
    ShowPressHint();
  }
  if (!dragging_) {
    const int32_t firstEnd = vertical ? r.FirstButton.Bottom : r.FirstButton.Right;
    const int32_t secondStart = vertical ? r.SecondButton.Top : r.SecondButton.Left;
    const int32_t thumbStart = vertical ? r.Thumb.Top : r.Thumb.Left;
    const int32_t thumbEnd = vertical ? r.Thumb.Bottom : r.Thumb.Right;
    // A click on the rail pages towards the pointer. It steps the position, not the value, so the
    // direction holds with Reverse too.
    if (along >= firstEnd && along < thumbStart)
      SetPosition(position_ - LargeChange);
    else if (along >= thumbEnd && along < secondStart)
      SetPosition(position_ + LargeChange);
    if (HasButtons && r.FirstButton.Contains(p.x(), p.y())) {
      SetPosition(position_ - SmallChange);
      heldButton_ = 1;
    } else if (HasButtons && r.SecondButton.Contains(p.x(), p.y())) {
      SetPosition(position_ + SmallChange);
      heldButton_ = 2;
    }
  }
  update();
  if (OnChangeStart) OnChangeStart();
}

void TGlyphScrollBar::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_) {
    const TGlyphScrollBarRects r = GetRects();
    const bool vertical = kind_ == TScrollBarKind::sbVertical;
    const QPoint p = event->position().toPoint();
    const int32_t along = vertical ? p.y() : p.x();
    // Without travel the thumb has nowhere to go, so the position stays.
    if (r.Travel > 0) {
      SetPosition(fineDrag_ ? GlyphScrollBarFineDragPosition(pressPosition_, along, grab_, r.Travel, min_, max_)
                            : GlyphScrollBarDragPosition(along, grab_, r.RailStart, r.Travel, min_, max_));
    }
    // Paints at once instead of queuing, so the thumb keeps up with the pointer.
    repaint();
  }
  if (OnMouseMove) OnMouseMove(this, event);
}

void TGlyphScrollBar::mouseReleaseEvent(QMouseEvent* event) {
  if (OnMouseUp) OnMouseUp(this, event);
  HideHint();
  heldButton_ = 0;
  update();
  if (OnChangeEnd) OnChangeEnd(this);
  dragging_ = false;
  event->accept();
}

// Qt sends this in place of the second press, so OnMouseDown is called here as well. Without the
// editor, it moves to defaultValue_, or to defaultValue2_ if the bar is already there.
void TGlyphScrollBar::mouseDoubleClickEvent(QMouseEvent* event) {
  if (OnMouseDown) OnMouseDown(this, event);
  event->accept();
  if (event->button() != Qt::LeftButton) return;
  dragging_ = false;
  if (OnDblClick) OnDblClick(this);
  if (PopupEditorEnable)
    OpenEditor();
  else
    SetValue(GetValue() == defaultValue_ ? defaultValue2_ : defaultValue_);
}

void TGlyphScrollBar::OpenEditor() {
  // The editor is placed in its host's coordinates, so the bar's own x and y count only when the
  // host is the parent.
  QWidget* host = parentWidget() ? parentWidget() : this;
  const int left = host == this ? (width() - TPopupEdit::kWidth) / 2 : x() + (width() - TPopupEdit::kWidth) / 2;
  const int top = host == this ? 0 : y();
  if (editor_)
    editor_->Open(left, top, float(min_), float(max_), float(GetValue()));
  else
    editor_ = CreatePopupEdit(host, left, top, this, float(min_), float(max_), float(GetValue()));
}

void TGlyphScrollBar::ControllerMessage(uint32_t message, int32_t) {
  if (message != TControllerMessage::kEditorLostFocus || !editor_) return;
  // Focus is taken back before hiding, because Qt moves the focus elsewhere when a focused widget
  // is hidden.
  if (editor_->hasFocus()) setFocus(Qt::OtherFocusReason);
  editor_->hide();
  unsetCursor();
  if (OnChangeEnd) OnChangeEnd(this);
}

void TGlyphScrollBar::wheelEvent(QWheelEvent* event) {
  const int dy = event->angleDelta().y();
  // Turning the wheel up raises the value in either direction: with Reverse the position goes down
  // by one, which mirrors to one more.
  if (dy != 0) SetPosition(position_ + ((dy > 0) != Reverse ? 1 : -1));
  // Reported as not handled: the container may scroll as well.
  event->ignore();
}

// Steps the value, not the position, and reports the end of a change only if the bar moved, so a
// key pressed at the end of the range stays quiet.
void TGlyphScrollBar::KeyStep(int32_t delta) {
  const int32_t before = position_;
  SetValue(GetValue() + delta);
  if (position_ != before && OnChangeEnd) OnChangeEnd(this);
}

void TGlyphScrollBar::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Right: KeyStep(1); break;
    case Qt::Key_Down:
    case Qt::Key_Left: KeyStep(-1); break;
    case Qt::Key_PageUp: KeyStep(LargeChange); break;
    case Qt::Key_PageDown: KeyStep(-LargeChange); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (PopupEditorEnable) OpenEditor();
      break;
    // Other keys go to the base class, and the return keeps them from being accepted below.
    default: TControllerWidget::keyPressEvent(event); return;
  }
  event->accept();
}

void TGlyphScrollBar::enterEvent(QEnterEvent*) {
  hover_ = true;
  update();
}

void TGlyphScrollBar::leaveEvent(QEvent*) {
  hover_ = false;
  update();
}

void TGlyphScrollBar::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) update();
  TControllerWidget::changeEvent(event);
}

void TGlyphScrollBar::focusInEvent(QFocusEvent* event) {
  update();
  TControllerWidget::focusInEvent(event);
}

void TGlyphScrollBar::focusOutEvent(QFocusEvent* event) {
  update();
  TControllerWidget::focusOutEvent(event);
}

void TGlyphScrollBar::DrawButton(QPainter& canvas, int which, bool pressed) {
  const TGlyphScrollBarRects r = GetRects();
  const TBarRect& b = which == 1 ? r.FirstButton : r.SecondButton;
  QRect rect(b.Left, b.Top, b.Right - b.Left, b.Bottom - b.Top);
  if (rect.isEmpty()) return;
  QColor fill = ColorToQColor(ButtonColor);
  if (pressed) {
    canvas.setPen(Qt::black);
    canvas.setBrush(Qt::NoBrush);
    // A one-pixel pen draws the right and bottom edges one pixel beyond the given size, hence the
    // reduction.
    canvas.drawRect(rect.adjusted(0, 0, -1, -1));
    rect.adjust(1, 1, -1, -1);
    fill = ColorToQColor(color_);
  }
  DrawBevel(canvas, rect, ColorToQColor(0xE0E0E0), ColorToQColor(0x202020));
  rect.adjust(1, 1, -1, -1);
  DrawBevel(canvas, rect, ColorToQColor(0xB0B0B0), ColorToQColor(0x505050));
  // Two bevels take two pixels from each side and the pressed frame one more: a 16 by 16 button
  // has a 12 by 12 face, or 10 by 10 when pressed.
  rect.adjust(1, 1, -1, -1);
  canvas.fillRect(rect, fill);
}

void TGlyphScrollBar::DrawThumb(QPainter& canvas, const TBarRect& thumb) {
  if (thumb_.isNull() && !thumbList_) return;
  if (!thumb_.isNull()) {
    // RGB32 has no alpha, so the thumb is drawn as a solid rectangle when transparency is off.
    const QImage shown = PicThumbTransparent ? thumb_ : thumb_.convertToFormat(QImage::Format_RGB32);
    if (!Stretched) {
      canvas.drawImage(QPointF(thumb.Left, thumb.Top), shown);
    } else {
      const qreal r = shown.devicePixelRatio();
      const int half = shown.width() / 2;
      const QSizeF logical = shown.deviceIndependentSize();
      // The one-pixel middle column is stretched over the whole thumb, then the two halves are
      // laid unscaled over its ends. Source rectangles are in picture pixels and targets in
      // logical ones, so a 20-pixel picture at ratio 2 gives ends of 5 each.
      canvas.drawImage(ToQRectF(thumb), shown, QRect(half, 0, 1, shown.height()));
      canvas.drawImage(QRectF(thumb.Left, thumb.Top, half / r, logical.height()), shown, QRect(0, 0, half, shown.height()));
      canvas.drawImage(QRectF(thumb.Right - (shown.width() - half) / r, thumb.Top, (shown.width() - half) / r, logical.height()),
                       shown, QRect(half, 0, shown.width() - half, shown.height()));
    }
  }
  if (thumbList_ && thumbList_->Count() > 0) {
    // Picks a frame by value, the first at 0 and the last at 1; four frames at 0.5 give 1.5, which
    // rounds to 2.
    const int index = static_cast<int>(std::nearbyint((thumbList_->Count() - 1) * double(GetControllerValueS())));
    thumbList_->Draw(canvas, thumb.Left, thumb.Top, index, PicThumbTransparent);
  }
}

void TGlyphScrollBar::paintEvent(QPaintEvent*) {
  // Skin pictures belong to one size and ratio: another asks the skin again.
  if (TGUISkinner* skin = skin_; skin && (skinSize_ != size() || std::fabs(skinRatio_ - devicePixelRatioF()) > 1e-3)) {
    // Cleared before the call, so a skin that does not register again through SetSkinPictures is
    // not asked at every paint. The call also comes before the painter opens, so new pictures
    // already count in this paint.
    skin_ = nullptr;
    skin->SkinControl(this, false, kSkinBackgroundColor);
  }
  QPainter canvas(this);
  const TGlyphScrollBarRects r = GetRects();
  canvas.fillRect(rect(), ColorToQColor(color_));
  if (!rail_.isNull()) canvas.drawImage(QPointF(0, 0), rail_);
  if (HasButtons) {
    DrawButton(canvas, 1, heldButton_ == 1);
    DrawButton(canvas, 2, heldButton_ == 2);
  }
  if (ShadowSize > 0 && !railShadow_.isNull()) {
    const qreal ratio = railShadow_.devicePixelRatio();
    // The shadow is the matching piece of the shadowed rail, shown where the moved thumb falls.
    // With the thumb at 40, ShadowSize 3 and ratio 2, the target starts at 43 and the source at
    // 86.
    const QRectF target = ToQRectF(r.Thumb).translated(ShadowSize, ShadowSize);
    const QRectF source(target.left() * ratio, target.top() * ratio, target.width() * ratio, target.height() * ratio);
    canvas.drawImage(target, railShadow_, source);
  }
  // A disabled bar shows its rail and buttons but no thumb or ring.
  if (!isEnabled()) return;
  DrawThumb(canvas, r.Thumb);
  // What the pictures do not show: a darker thumb while held, a ring while hovered or focused.
  const QRectF thumbRect = ToQRectF(r.Thumb);
  // Five twelfths of the shorter side: a 24-pixel thumb gets a radius of 10 and a ring at 11.5.
  const qreal radius = std::min(thumbRect.width(), thumbRect.height()) * 5.0 / 12.0;
  const QPointF centre = thumbRect.center();
  canvas.setRenderHint(QPainter::Antialiasing);
  TGUISkinner* skin = skin_;
  if (dragging_) {
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(QColor(0, 0, 0, 70));
    canvas.drawEllipse(centre, radius, radius);
  }
  if (hasFocus() || hover_) {
    // Focus wins over hover, and fixed greys serve when no skin is set.
    const QColor ring = hasFocus() ? (skin ? skin->FocusColor() : QColor(0xA8, 0xA8, 0xA8))
                                   : (skin ? skin->HoverColor() : QColor(0x70, 0x70, 0x70));
    canvas.setPen(QPen(ring, 1.0));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawEllipse(centre, radius + 1.5, radius + 1.5);
  }
}

}  // namespace chromlet
