/*
 * Lets the user drag or step several thumbs along one bar, and stores their positions either in
 * the bar's own array or in a bound integer-array parameter. Readers and writers reach the store
 * through Positions, so binding swaps it without changing the rest. A press picks active_ and
 * records where it was grabbed, moves turn the pointer into a position for SetDotPosition, and the
 * release closes the gesture. Geometry gathers the layout settings that hit testing, dragging and
 * painting share, so the three agree on where a thumb is.
 */
#include "components/gui/MultiRangeScrollbar.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

#include "components/gui/HintWindow.h"
#include "components/gui/ImageList.h"
#include "core/ShowMessageUniversal.h"
#include "core/gui/Images_Qt.h"
#include "grading/ControlledParameter.h"

namespace chromlet {

namespace {

QString ToQString(const std::u16string& text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

constexpr TColor kDotFill = 4210752;  // $404040
constexpr TColor kHeldDotFill = 0x707070;

// Returns the picture's size along the bar in logical pixels: 32 device pixels at a ratio of 2
// count as 16.
int32_t Logical(const QImage& picture, bool vertical) {
  if (picture.isNull()) return 0;
  const QSizeF size = picture.deviceIndependentSize();
  return static_cast<int32_t>(std::lround(vertical ? size.height() : size.width()));
}

}  // namespace

TMultiRangeScrollBar::TMultiRangeScrollBar(QWidget* parent) : TControllerWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  // The controller count follows the thumb count, so that each thumb can be addressed through
  // GetSubValue and SetSubValue.
  controllersCount_ = dotCount_;
  resize(200, 16);
}

TMultiRangeScrollBar::~TMultiRangeScrollBar() {
  HideHint();
  // It leaves its array first, then lets go of its parameter.
  SetControllersArray(nullptr);
  // The qualified name calls the base version directly and so skips the array handling and repaint
  // of the override.
  if (Parameter()) TController::ConnectToParameter(nullptr, false);
}

TControlledParameterIntegerArray* TMultiRangeScrollBar::BoundArray() const {
  // Gives null both when nothing is bound and when the bound parameter is of another kind; the bar
  // then uses its own positions.
  return dynamic_cast<TControlledParameterIntegerArray*>(Parameter());
}

// Fetch the span again for each use instead of keeping it: a resize of the bound Values can leave
// an old one dangling.
std::span<int32_t> TMultiRangeScrollBar::Positions() {
  if (TControlledParameterIntegerArray* array = BoundArray()) return {array->Values.data(), array->Values.size()};
  return own_;
}

void TMultiRangeScrollBar::ConnectToParameter(TControlledParameter* p, bool pull) {
  // Null takes the array path too, which unbinds. For arrays pull is not consulted; ConnectToArray
  // passes true itself.
  if (auto* array = dynamic_cast<TControlledParameterIntegerArray*>(p); array || !p) {
    ConnectToArray(array);
    return;
  }
  TController::ConnectToParameter(p, pull);
}

void TMultiRangeScrollBar::ConnectToArray(TControlledParameterIntegerArray* p) {
  // The size is checked before the old binding is dropped, so a refused array leaves the bar
  // connected as it was.
  if (p && p->Values.size() < size_t(dotCount_)) {
    ShowMessageProc("TMultiRangeScrollBar.ConnectToParameter error: " + p->Name + " holds " +
                    std::to_string(p->Values.size()) + " values, " + std::to_string(dotCount_) + " thumbs");
    return;
  }
  TController::ConnectToParameter(nullptr, false);
  if (p) {
    TController::ConnectToParameter(p, true);
    // This replaces the handler the parameter had. The capture of this means the handler must not
    // be called after the bar is gone.
    p->OnChange = [this](TControlledParameter*) {
      update();
      if (OnChange) OnChange(this);
    };
  }
  update();
}

TMultiRangeGeometry TMultiRangeScrollBar::Geometry() const {
  TMultiRangeGeometry g;
  g.Width = width();
  g.Height = height();
  g.Vertical = Kind == TScrollBarKind::sbVertical;
  // A thumb picture decides the size; the ThumbSize setting counts only without one.
  g.ThumbSize = thumb_.isNull() ? ThumbSize : Logical(thumb_, g.Vertical);
  g.Stretched = Stretched;
  g.ThumbArea = ThumbArea;
  g.ShadowSize = ShadowSize;
  g.Min = min_;
  g.Max = max_;
  g.DotCount = dotCount_;
  return g;
}

TMultiRangeThumb TMultiRangeScrollBar::GetThumbRect(int32_t i) {
  // Writes the picture's size back to the public field, which Geometry cannot do because it is
  // const.
  if (!thumb_.isNull()) ThumbSize = Logical(thumb_, Kind == TScrollBarKind::sbVertical);
  return MultiRangeThumbRect(Geometry(), i, GetDotPosition(i));
}

void TMultiRangeScrollBar::SetDotCount(int32_t n) {
  n = std::clamp(n, 1, kMultiRangeMaxDots);
  // An array may have become shorter since it was bound, so its size limits the count as well,
  // with 1 as the floor. The size is capped before the cast to keep it within int32_t.
  if (TControlledParameterIntegerArray* array = BoundArray())
    n = std::min(n, std::max<int32_t>(1, static_cast<int32_t>(std::min<size_t>(array->Values.size(), kMultiRangeMaxDots))));
  dotCount_ = n;
  controllersCount_ = n;
  update();
}

void TMultiRangeScrollBar::SetMin(int32_t v) {
  min_ = v;
  // The other limit is pulled along when the two would cross. With 0..100 and positions 0 and 100,
  // SetMin(120) gives the range 120..120 and both thumbs at 120.
  if (max_ < v) SetMax(v);
  // This writes straight into the store, so a bound array's values change too, and OnChange is not
  // called. Limiting all positions to the same bound keeps their order.
  for (int32_t& p : Positions())
    if (p < min_) p = min_;
  update();
}

void TMultiRangeScrollBar::SetMax(int32_t v) {
  max_ = v;
  if (v < min_) SetMin(v);
  for (int32_t& p : Positions())
    if (p > max_) p = max_;
  update();
}

void TMultiRangeScrollBar::SetDotPosition(int32_t i, int32_t v) {
  // A false result ends the call with no event and no repaint.
  if (!MultiRangeSetDotPosition(Positions(), dotCount_, i, v, min_, max_)) return;
  if (Loading) return;
  if (OnChange) OnChange(this);
  update();
}

void TMultiRangeScrollBar::SetDotPositionFromFraction(int32_t i, float x) {
  // An isolated bar ignores values that arrive as fractions; SetDotPosition itself has no such
  // check, so the mouse and keys still work.
  if (GetIsolate()) return;
  SetDotPosition(i, MultiRangePositionFromFraction(min_, max_, x, Reverse));
}

void TMultiRangeScrollBar::SetDotPositionSilent(int32_t i, float x) {
  if (GetIsolate()) return;
  std::span<int32_t> positions = Positions();
  // Without this check the upper bound below would be -1, under the lower one, which std::clamp
  // does not allow.
  if (positions.empty()) return;
  // An index outside the store goes to its nearest end: with five positions, 7 becomes 4 and -1
  // becomes 0.
  i = std::clamp<int32_t>(i, 0, std::min<int32_t>(kMultiRangeMaxDots, int32_t(positions.size())) - 1);
  const int32_t v = MultiRangePositionFromFraction(min_, max_, x, Reverse);
  if (positions[size_t(i)] == v) return;
  positions[size_t(i)] = v;
  update();
}

int32_t TMultiRangeScrollBar::GetDotPosition(int32_t i) {
  std::span<int32_t> positions = Positions();
  return i >= 0 && size_t(i) < positions.size() ? positions[size_t(i)] : 0;
}

// This fraction ignores Reverse; GetControllerValueS and GetSubValue flip it for their callers.
float TMultiRangeScrollBar::GetDotSPosition(int32_t i) { return MultiRangeFraction(GetDotPosition(i), min_, max_); }

TColor TMultiRangeScrollBar::DotColor(int32_t i) const {
  return i >= 0 && i < kMultiRangeMaxDots ? colours_[size_t(i)] : 0;
}

void TMultiRangeScrollBar::SetDotColor(int32_t i, TColor c) {
  if (i < 0 || i >= kMultiRangeMaxDots) return;
  colours_[size_t(i)] = c;
  update();
}

void TMultiRangeScrollBar::SetPicRail(const QImage& picture) {
  rail_ = picture;
  update();
}

void TMultiRangeScrollBar::SetPicRailShadow(const QImage& picture) {
  railShadow_ = picture;
  update();
}

void TMultiRangeScrollBar::SetPicThumb(const QImage& picture) {
  const qreal ratio = picture.devicePixelRatio();
  // PicThumbTransparent is read here, so set it before the picture. A picture with its own alpha
  // channel is kept as it is.
  thumb_ = PicThumbTransparent && !picture.isNull() && !picture.hasAlphaChannel() ? AutoTransparent(picture) : picture;
  // The ratio is put back after the conversion, because Logical derives the thumb's size from it.
  thumb_.setDevicePixelRatio(ratio);
  update();
}

int32_t TMultiRangeScrollBar::GetControllerValue() { return GetDotPosition(0); }
void TMultiRangeScrollBar::SetControllerValue(int32_t v) { SetDotPosition(0, v); }

float TMultiRangeScrollBar::GetControllerValueS() {
  // An empty range reads as 0 in both directions; without this check Reverse would turn a fraction
  // of 0 into 1.
  if (min_ == max_) return 0.0f;
  const float f = GetDotSPosition(0);
  return Reverse ? 1.0f - f : f;
}

void TMultiRangeScrollBar::SetControllerValueS(float x) {
  if (!GetIsolate()) SetDotPositionFromFraction(0, x);
}

void TMultiRangeScrollBar::SetControllerValueSSilent(float x) {
  if (!GetIsolate()) SetDotPositionSilent(0, x);
}

float TMultiRangeScrollBar::GetSubValue(int32_t index) {
  index = std::clamp(index, 0, std::max(ControllersCount() - 1, 0));
  const float f = GetDotSPosition(index);
  return Reverse ? 1.0f - f : f;
}

void TMultiRangeScrollBar::SetSubValue(int32_t index, float x) {
  index = std::clamp(index, 0, std::max(ControllersCount() - 1, 0));
  SetDotPositionFromFraction(index, x);
}

void TMultiRangeScrollBar::HideHint() {
  delete hint_;
  hint_ = nullptr;
}

void TMultiRangeScrollBar::mousePressEvent(QMouseEvent* event) {
  if (OnMouseDown) OnMouseDown(this, event);
  event->accept();
  const bool vertical = Kind == TScrollBarKind::sbVertical;
  const QPoint p = event->position().toPoint();
  const int32_t along = vertical ? p.y() : p.x();
  active_ = MultiRangeHitThumb(Geometry(), Positions(), along);
  setFocus(Qt::MouseFocusReason);
  if (active_ < 0) return;
  // active_ becomes -1 when a press misses, while keyThumb_ keeps the last thumb hit, so the arrow
  // keys still have a target.
  keyThumb_ = active_;
  // Works with any mouse button and starts no drag. Three thumbs over 0..100 go to 0, 50 and 100;
  // the 64-bit product keeps wide ranges from overflowing.
  if (event->modifiers() & Qt::ControlModifier) {
    // Ctrl+click spreads the thumb to its even share of the range.
    if (dotCount_ >= 2)
      SetDotPosition(active_, static_cast<int32_t>(int64_t(min_) + int64_t(active_) * (int64_t(max_) - min_) / (dotCount_ - 1)));
    else
      SetDotPosition(active_, 0);
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  fineDrag_ = (event->modifiers() & Qt::ShiftModifier) != 0;
  if (min_ == max_) return;
  const TBarRect r = GetThumbRect(active_).Rect;
  // The hit test can choose a thumb that is not under the pointer. A drag starts only within one
  // pixel of its rectangle.
  const TBarRect grown{r.Left - 1, r.Top - 1, r.Right + 1, r.Bottom + 1};
  if (grown.Contains(p.x(), p.y())) {
    // A normal drag keeps the offset inside the thumb, a fine drag the press point itself. A thumb
    // at 40 pressed at 45 gives 5 or 45; mouseMoveEvent must read it in the same mode.
    grab_ = fineDrag_ ? along : along - (vertical ? r.Top : r.Left);
    dragging_ = true;
    pressPosition_ = GetDotPosition(active_);
  }
  if (dragging_ && HintShowOnPress) {
    if (OnControllerChange) OnControllerChange(this, GetControllerNumber(), float(GetControllerValue()));
    HideHint();
    hint_ = new THintWindow(this);
    hint_->ShowBelow(ToQString(Hint));
  }
  if (OnChangeStart) OnChangeStart();
}

// The second press of a double click starts nothing.
void TMultiRangeScrollBar::mouseDoubleClickEvent(QMouseEvent* event) {
  if (OnMouseDown) OnMouseDown(this, event);
  event->accept();
}

void TMultiRangeScrollBar::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_ && active_ >= 0) {
    const bool vertical = Kind == TScrollBarKind::sbVertical;
    const QPoint p = event->position().toPoint();
    const int32_t along = vertical ? p.y() : p.x();
    const TMultiRangeThumb t = GetThumbRect(active_);
    // The room taken by the thumbs before this one: 32 pixels for the third thumb when each is 16
    // wide.
    const int32_t slot = active_ * (vertical ? t.ThumbHeight : t.ThumbWidth);
    // Without travel there is no scale from pixels to positions, so the thumb stays put.
    if (t.Travel > 0) {
      SetDotPosition(active_, fineDrag_ ? GlyphScrollBarFineDragPosition(pressPosition_, along, grab_, t.Travel, min_, max_)
                                        : GlyphScrollBarDragPosition(along, grab_, slot, t.Travel, min_, max_));
    }
    repaint();
  }
  if (OnMouseMove) OnMouseMove(this, event);
}

void TMultiRangeScrollBar::mouseReleaseEvent(QMouseEvent* event) {
  if (OnMouseUp) OnMouseUp(this, event);
  HideHint();
  update();
  // Called on every release, even if nothing moved, and before dragging_ is cleared, so a handler
  // still sees Dragging() as true if a drag was under way.
  if (OnChangeEnd) OnChangeEnd(this);
  dragging_ = false;
  event->accept();
}

// Ignored so that Qt passes the wheel on to the parent, which can scroll.
void TMultiRangeScrollBar::wheelEvent(QWheelEvent* event) { event->ignore(); }

// Up and Down step the last grabbed thumb by one, each step a whole gesture.
void TMultiRangeScrollBar::keyPressEvent(QKeyEvent* event) {
  int32_t step = 0;
  if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Right) step = 1;
  if (event->key() == Qt::Key_Down || event->key() == Qt::Key_Left) step = -1;
  if (step == 0) {
    TControllerWidget::keyPressEvent(event);
    return;
  }
  const int32_t before = GetDotPosition(keyThumb_);
  // Reverse swaps the direction. At a limit the position stays the same, and OnChangeEnd is then
  // not called.
  SetDotPosition(keyThumb_, before + (Reverse ? -step : step));
  if (GetDotPosition(keyThumb_) != before && OnChangeEnd) OnChangeEnd(this);
  event->accept();
}

void TMultiRangeScrollBar::resizeEvent(QResizeEvent* event) {
  TControllerWidget::resizeEvent(event);
  if (OnResize) OnResize(this);
}

void TMultiRangeScrollBar::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) update();
  TControllerWidget::changeEvent(event);
}

void TMultiRangeScrollBar::focusInEvent(QFocusEvent* event) {
  update();
  TControllerWidget::focusInEvent(event);
}

void TMultiRangeScrollBar::focusOutEvent(QFocusEvent* event) {
  update();
  TControllerWidget::focusOutEvent(event);
}

void TMultiRangeScrollBar::DrawDot(QPainter& canvas, const TBarRect& r, TColor colour, int shape, bool held) {
  // Hides the drawing only; the thumb keeps its position and its place in the hit test.
  if (colour == TColor(-1)) return;
  if (!thumb_.isNull()) {
    // RGB32 has no alpha, so the picture is drawn as a full rectangle. With a picture, neither the
    // colour nor the held state shows.
    const QImage shown = PicThumbTransparent ? thumb_ : thumb_.convertToFormat(QImage::Format_RGB32);
    if (Stretched)
      canvas.drawImage(QRectF(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top), shown);
    else
      canvas.drawImage(QPointF(r.Left, r.Top), shown);
    return;
  }
  const int32_t l = r.Left, t = r.Top, right = r.Right, b = r.Bottom;
  QPolygon triangle;
  // The first thumb has its upright edge on the left, the last on the right, and those between are
  // symmetrical. In a 16 by 16 rectangle the two legs are 13 pixels long.
  if (shape < 0) {
    triangle << QPoint(l + (b - t - 3), b) << QPoint(l, b) << QPoint(l, t + 3);
  } else if (shape > 0) {
    triangle << QPoint(right - (b - t - 3), b) << QPoint(right, b) << QPoint(right, t + 3);
  } else {
    const int32_t c = (l + right) / 2, h = (b - t - 3) / 2;
    triangle << QPoint(c - h - 1, b) << QPoint(c + h + 1, b) << QPoint(c, t + 3);
  }
  canvas.setPen(ColorToQColor(colour));
  // A held thumb is lighter, so the one being dragged shows.
  canvas.setBrush(ColorToQColor(held ? kHeldDotFill : kDotFill));
  canvas.drawPolygon(triangle);
}

void TMultiRangeScrollBar::paintEvent(QPaintEvent*) {
  try {
    QPainter canvas(this);
    if (rail_.isNull()) {
      // The widget is opaque to Qt, so the whole area is filled before anything else, also under a
      // rail that may not cover it.
      canvas.fillRect(rect(), ColorToQColor(BackgroundColor));
    } else {
      canvas.fillRect(rect(), ColorToQColor(BackgroundColor));
      canvas.drawImage(QPointF(0, 0), rail_);
      // Copies the part of the shadow picture that lies under the first thumb, shifted by
      // ShadowSize. The source rectangle is in device pixels, so at a ratio of 2 a target at 10
      // reads from 20.
      if (ShadowSize >= 1 && !railShadow_.isNull()) {
        const TBarRect r = GetThumbRect(0).Rect;
        const qreal ratio = railShadow_.devicePixelRatio();
        const QRectF target(r.Left + ShadowSize, r.Top + ShadowSize, r.Right - r.Left, r.Bottom - r.Top);
        canvas.drawImage(target, railShadow_,
                         QRectF(target.left() * ratio, target.top() * ratio, target.width() * ratio, target.height() * ratio));
      }
    }
    // A disabled bar shows its background without thumbs.
    if (!isEnabled()) return;
    // A bound array may now hold fewer values than dotCount_, so only thumbs with a stored
    // position are drawn.
    const auto n = static_cast<int32_t>(std::min<size_t>(size_t(dotCount_), Positions().size()));
    for (int32_t i = 0; i < n; ++i) {
      const int shape = i == 0 ? -1 : (i == dotCount_ - 1 ? 1 : 0);
      DrawDot(canvas, GetThumbRect(i).Rect, colours_[size_t(i)], shape, dragging_ && i == active_);
    }
    // keyThumb_ may point past the end after the thumb count was lowered; no focus frame is drawn
    // then.
    if (hasFocus() && keyThumb_ < n) {
      const TBarRect r = GetThumbRect(keyThumb_).Rect;
      canvas.setPen(QPen(QColor(0xA8, 0xA8, 0xA8), 1, Qt::DotLine));
      canvas.setBrush(Qt::NoBrush);
      canvas.drawRect(QRectF(r.Left + 0.5, r.Top + 0.5, r.Right - r.Left, r.Bottom - r.Top));
    }
  } catch (...) {
    ShowMessage("Exception in TMultiRangeScrollBar.Paint");
  }
}

}  // namespace chromlet
