/*
 * Lets the user move a point with a brightness over a two-dimensional field by mouse or keyboard,
 * and paints it. Edits go through pointRef_, which leads either to the bound parameter's point or
 * to the widget's own, so the code never needs to know which is in use. plot_ holds the bounds and
 * the mapping between values and pixels and must match the widget's size and caption before it is
 * used. Painting goes into bitmap_ first and from there to the screen. Listeners hear of edits
 * through OnChangeStart, OnChangeStep, OnChange and OnChangeEnd.
 */
#include "components/gui/ColorWheelController.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <exception>

#include "components/gui/DisplacementGrid.h"
#include "components/gui/HintWindow.h"
#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "core/gui/Images_Qt.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {

// Seen only while no background picture is set.
constexpr TColor kEmptyBackground = 0xFFF0E8;
constexpr TColor kRulerColor = 0x606060;

QString ToQString(const std::u16string& text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// The black strokes go first and one pixel lower, so they show as a shadow under the white ones
// and the cross stands out on light and dark ground alike.
void DrawCrossMarker(QPainter& canvas, int x, int y, int r) {
  canvas.setPen(Qt::black);
  DrawPixelLine(canvas, {x - r, y - r + 1}, {x + r + 1, y + r + 2});
  DrawPixelLine(canvas, {x + r, y - r + 1}, {x - r - 1, y + r + 2});
  canvas.setPen(Qt::white);
  DrawPixelLine(canvas, {x - r, y - r}, {x + r + 1, y + r + 1});
  DrawPixelLine(canvas, {x + r, y - r}, {x - r - 1, y + r + 1});
}

TColorWheelController::TColorWheelController(QWidget* parent)
    : TControllerWidget(parent), pointRef_(&ownPoint_), random_(std::random_device{}()) {
  controllersCount_ = 3;
  // Promises Qt that each paint covers the whole widget, so Qt does not clear it first. paintEvent
  // keeps this by copying the full bitmap.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  // Makes moves arrive without a pressed button as well; the hover branch of mouseMoveEvent
  // depends on it.
  setMouseTracking(true);
  setAccessibleName(QString::fromStdString(_("Colour wheel")));
  plot_.MinX = plot_.MinY = 0;
  plot_.MaxX = plot_.MaxY = 100;
  plot_.ZoomX = plot_.ZoomY = 200;
  try {
    BoxOnResize();
  } catch (const std::exception&) {
    ShowMessage("Exception in TColorWheelController.Create");
  }
}

// No hint may exist at this point; deleting null does nothing.
TColorWheelController::~TColorWheelController() { delete hint_.data(); }

// --- Binding and values ---

void TColorWheelController::ConnectToParameter(TControlledParameter* p, bool pull) {
  // Binding the same parameter again changes nothing, so a drag in progress is not disturbed.
  if (p && p == Parameter()) return;
  TControllerWidget::ConnectToParameter(p, pull);
  auto* wheel = dynamic_cast<TControlledParameterColorWheel*>(p);
  // A null parameter or one of another type leaves the widget on its own point. Otherwise this
  // points into the parameter, which must therefore stay alive until it is disconnected or
  // replaced.
  pointRef_ = wheel ? &wheel->Point : &ownPoint_;
  if (p) p->OnChange = [this](TControlledParameter*) { ParameterChangedHere(); };
  update();
}

void TColorWheelController::DisconnectParameter(TControlledParameter* parameter) {
  // A parameter that is not the bound one is ignored, so a late call cannot undo a newer binding.
  if (parameter != Parameter()) return;
  TControllerWidget::DisconnectParameter(parameter);
  // Back to the own point, so that nothing here refers to the parameter once it is gone. The drag
  // flags go too, as a drag must not carry on into another point.
  pointRef_ = &ownPoint_;
  moving_ = brightnessDrag_ = false;
  update();
}

// Reached through the parameter's OnChange. It sends OnChange but no OnChangeEnd, unlike an edit
// that finishes in this widget.
void TColorWheelController::ParameterChangedHere() {
  update();
  if (OnChange) OnChange(this);
}

float TColorWheelController::GetSubValue(int32_t index) { return WheelSubValue(*pointRef_, plot_, index); }

void TColorWheelController::SetSubValue(int32_t index, float value) {
  // When the call reports no success, neither a repaint nor an event follows.
  if (!SetWheelSubValue(*pointRef_, plot_, index, value)) return;
  update();
  if (OnChange) OnChange(this);
  if (OnChangeEnd) OnChangeEnd(this);
}

// The step used by the keyboard: OnChangeStep comes before OnChange, and no OnChangeEnd is sent.
void TColorWheelController::MovePoint(int32_t dx, int32_t dy, int32_t dv) {
  MoveWheelPoint(*pointRef_, plot_, dx, dy, dv);
  update();
  if (OnChangeStep) OnChangeStep(this);
  if (OnChange) OnChange(this);
}

void TColorWheelController::Changed() {
  update();
  if (OnChange) OnChange(this);
  if (OnChangeEnd) OnChangeEnd(this);
}

void TColorWheelController::ResetPoint() {
  *pointRef_ = TCWDotPoint{};
  Changed();
}

// Picks a position in the inner half of a range centred on 0 and leaves the brightness alone. For
// -100..100, r is 0..199 and (r - 100) / 2 lies in -50..49. An empty or reversed range has nothing
// to draw from and gives lo / 2.
void TColorWheelController::Randomize() {
  auto half = [&](int32_t lo, int32_t hi) {
    const int64_t span = int64_t(hi) - lo;
    const int64_t r = span > 0 ? std::uniform_int_distribution<int64_t>(0, span - 1)(random_) : 0;
    return int32_t((r + lo) / 2);
  };
  pointRef_->X = half(plot_.MinX, plot_.MaxX);
  pointRef_->Y = half(plot_.MinY, plot_.MaxY);
  Changed();
}

bool TColorWheelController::IsNeutral() const {
  return pointRef_->X == 0 && pointRef_->Y == 0 && pointRef_->Brightness == 0;
}

// Brings the mapping up to date when it is needed, even from const methods. It notices a new size
// but not a new caption, which is why SetCaption calls CalcZero itself.
void TColorWheelController::SyncPlot() const {
  if (plot_.Width == width() && plot_.Height == height()) return;
  plot_.Width = width();
  plot_.Height = height();
  CalcWheelPlot(plot_, !caption_.empty());
}

// With toPixels, x and y are values and p is a pixel; without it the other way round. After an
// exception p is a default point, so callers do not go on with a half-filled one.
void TColorWheelController::Calibrate(int32_t x, int32_t y, TGridPoint& p, bool toPixels) const {
  SyncPlot();
  try {
    p = GridCalibrate(plot_, x, y, toPixels);
  } catch (const std::exception&) {
    p = {};
    ShowMessage("TDisplacementGrid: Exception in Calibrate");
  }
}

// Recalculates the mapping whether or not the size has changed, as new bounds, margin or caption
// alter it at the same size.
void TColorWheelController::CalcZero() {
  try {
    plot_.Width = width();
    plot_.Height = height();
    CalcWheelPlot(plot_, !caption_.empty());
    update();
  } catch (const std::exception&) {
    ShowMessage("Exception in CalcZero");
  }
}

void TColorWheelController::BoxOnResize() {
  try {
    CalcZero();
    const qreal ratio = devicePixelRatioF();
    // Rounded up to whole device pixels: a width of 101 at a ratio of 1.5 needs 152. At least 1,
    // because a QImage without pixels is null and cannot be painted on.
    const QSize size(std::max(1, int(std::ceil(width() * ratio))), std::max(1, int(std::ceil(height() * ratio))));
    if (bitmap_.size() != size) bitmap_ = QImage(size, QImage::Format_RGB32);
    // Set even when the bitmap is kept, since the same pixel size can come from another ratio.
    bitmap_.setDevicePixelRatio(ratio);
    if (OnResize) OnResize(this);
    update();
  } catch (const std::exception&) {
    ShowMessage("Exception in ColorWheelController.BoxOnResize");
  }
}

void TColorWheelController::resizeEvent(QResizeEvent*) { BoxOnResize(); }

// Generates the four setters for the bounds. Each one recomputes the zoom of its own axis from
// both bounds, so after setting a minimum and a maximum the second call settles it. The point is
// not pulled into the new bounds.
#define CHROMLET_WHEEL_BOUND(Setter, Field, Zoom) \
  void TColorWheelController::Setter(int32_t v) { \
    plot_.Field = v;                              \
    Zoom;                                         \
    CalcZero();                                   \
  }
CHROMLET_WHEEL_BOUND(SetMinX, MinX, plot_.ZoomX = plot_.MaxX - plot_.MinX)
CHROMLET_WHEEL_BOUND(SetMaxX, MaxX, plot_.ZoomX = plot_.MaxX - plot_.MinX)
CHROMLET_WHEEL_BOUND(SetMinY, MinY, plot_.ZoomY = plot_.MaxY - plot_.MinY)
CHROMLET_WHEEL_BOUND(SetMaxY, MaxY, plot_.ZoomY = plot_.MaxY - plot_.MinY)
#undef CHROMLET_WHEEL_BOUND

void TColorWheelController::SetMargin(int32_t v) {
  // Goes through BoxOnResize, so OnResize is sent although the widget keeps its size.
  plot_.Margin = v;
  BoxOnResize();
}

void TColorWheelController::SetCaption(const std::u16string& text) {
  caption_ = text;
  CalcZero();
  update();
}

void TColorWheelController::SetAllowBrightnessEdit(bool v) {
  allowBrightnessEdit_ = v;
  update();
}

void TColorWheelController::SetRulerShowCenter(bool v) {
  rulerShowCenter_ = v;
  update();
}

void TColorWheelController::SetShowStartDotsPos(bool v) {
  showStartDotsPos_ = v;
  update();
}

void TColorWheelController::SetShowStartDotsPosOnlyTouched(bool v) {
  showStartDotsPosOnlyTouched_ = v;
  update();
}

void TColorWheelController::SetCurrentPosition(int32_t v) {
  if (v == currentPosition_) return;
  currentPosition_ = v;
  update();
}

void TColorWheelController::SetBackground(const QImage& picture) {
  background_ = picture;
  update();
}

// --- Painting ---

void TColorWheelController::PaintBitmap() {
  if (bitmap_.isNull()) return;
  QPainter canvas(&bitmap_);
  DrawInto(canvas);
}

// Paints from back to front: background, ruler lines, point, caption band, frame. The nested try
// blocks limit a failure to its own layer, so the caption and frame are still drawn when the point
// fails, and step tells in the message how far the painting got.
void TColorWheelController::DrawInto(QPainter& canvas) {
  const int W = width(), H = height();
  const bool focused = hasFocus();
  try {
    int step = 1;
    try {
      canvas.setRenderHint(QPainter::Antialiasing, false);
      canvas.setFont(font());
      if (background_.isNull())
        canvas.fillRect(QRect(0, 0, W, H), ColorToQColor(kEmptyBackground));
      else
        canvas.drawImage(QPoint(0, 0), background_);
      step = 2;
      // Turns a position in values into a pixel, so the lines and the point below share one
      // mapping.
      auto pixel = [&](int32_t x, int32_t y) {
        TGridPoint p;
        Calibrate(x, y, p, true);
        return QPoint(p.X, p.Y);
      };
      canvas.setPen(ColorToQColor(kRulerColor));
      const int32_t minX = plot_.MinX, maxX = plot_.MaxX, minY = plot_.MinY, maxY = plot_.MaxY;
      if (rulerShowCenter_) {
        // 64 bits because sy * 3 and the difference of two distant bounds can exceed 32. Bounds
        // 0..100 give lines at 50, 25 and 75.
        const int64_t sx = int64_t(maxX) - minX, sy = int64_t(maxY) - minY;
        for (int32_t y : {int32_t(minY + sy / 2), int32_t(minY + sy / 4), int32_t(minY + sy * 3 / 4)})
          DrawPixelLine(canvas, pixel(minX, y), pixel(maxX, y));
        for (int32_t x : {int32_t(minX + sx / 2), int32_t(minX + sx / 4), int32_t(minX + sx * 3 / 4)})
          DrawPixelLine(canvas, pixel(x, minY), pixel(x, maxY));
      }
      if (RulerShowDiagonal) {
        DrawPixelLine(canvas, pixel(minX, minY), pixel(maxX, maxY));
        DrawPixelLine(canvas, pixel(maxX, minY), pixel(minX, maxY));
      }
      step = 3;
      try {
        const TCWDotPoint point = *pointRef_;
        const QPoint p = pixel(point.X, point.Y);
        // Brightness 0 is mid grey 128 and -128 is black. The upper limit 128 would give 256 and
        // is held to 255.
        const int grey = std::clamp(point.Brightness + 128, 0, 255);
        canvas.setPen(ColorToQColor(CursorColor));
        canvas.setBrush(allowBrightnessEdit_ ? QColor(grey, grey, grey) : ColorToQColor(PointColor));
        DrawPixelRectangle(canvas, p.x() - 5, p.y() - 5, p.x() + 5, p.y() + 5);
        canvas.setBrush(Qt::NoBrush);
        canvas.setPen(focused ? QColor(Qt::white) : QColor(0x80, 0x80, 0x80));
        DrawPixelRectangle(canvas, p.x() - 9, p.y() - 9, p.x() + 9, p.y() + 9);
        if (brightnessDrag_) {
          // The number stands below the point unless that comes within 10 pixels of the bottom. At
          // height 200 a point at y = 180 has it at 190, one at 181 has it above, at 159.
          const int ty = p.y() + 10 > H - 10 ? p.y() - 22 : p.y() + 10;
          canvas.setPen(Qt::white);
          canvas.drawText(QRect(p.x() - 10, ty, 200, 40), Qt::AlignLeft | Qt::AlignTop, QString::number(point.Brightness));
        }
      } catch (const std::exception&) {
        ShowMessage("TColorWheelController: Exception in Paint3");
      }
    } catch (const std::exception&) {
      ShowMessage("TColorWheelController: Exception in Paint2 " + std::to_string(step));
    }
    if (!caption_.empty()) {
      const QRect band(0, H - kWheelCaptionHeight, W, kWheelCaptionHeight);
      canvas.fillRect(band, Qt::black);
      QFont f = font();
      f.setPixelSize(12);
      canvas.setFont(f);
      canvas.setPen(Qt::white);
      const QString text = ToQString(caption_);
      const int tw = canvas.fontMetrics().horizontalAdvance(text);
      // A caption wider than the widget gets a negative left edge and loses the same amount on
      // both sides. The clip is lifted again for the frame, which runs around the whole widget.
      canvas.setClipRect(band);
      canvas.drawText(QRect((W - tw) / 2, H - 14, tw + 2, 14), Qt::AlignLeft | Qt::AlignTop, text);
      canvas.setClipping(false);
    }
    canvas.setPen(focused ? QColor(Qt::white) : QColor(Qt::black));
    canvas.setBrush(Qt::NoBrush);
    DrawPixelRectangle(canvas, 0, 0, W, H);
  } catch (const std::exception&) {
    ShowMessage("TColorWheelController: Exception in Paint");
  }
}

void TColorWheelController::paintEvent(QPaintEvent*) {
  ++repaintDepth_;
  // A move to a screen with another scale can change the ratio without a resize event, so the
  // bitmap is checked here too.
  if (bitmap_.isNull() || std::abs(bitmap_.devicePixelRatio() - devicePixelRatioF()) > 1e-6) BoxOnResize();
  PaintBitmap();
  QPainter screen(this);
  screen.drawImage(QPoint(0, 0), bitmap_);
  // Ended before OnPaint is sent, because a widget takes one painter at a time and the handler may
  // want to open its own.
  screen.end();
  --repaintDepth_;
  if (OnPaint) OnPaint(this);
}

// --- Mouse and keys ---

void TColorWheelController::ResetFromMouse(bool brightnessOnly) {
  if (!brightnessOnly) {
    pointRef_->X = 0;
    pointRef_->Y = 0;
  }
  pointRef_->Brightness = 0;
  update();
  if (OnChange) OnChange(this);
  if (OnChangeEnd) OnChangeEnd(this);
  moving_ = brightnessDrag_ = false;
}

// Starts a drag without moving the point yet. Alt starts none, Shift drags the brightness, and a
// double click or Ctrl resets, with Shift just the brightness. ResetOnClick turns the Ctrl reset
// off.
void TColorWheelController::Press(QMouseEvent* event, bool doubleClick) {
  const Qt::KeyboardModifiers mods = event->modifiers();
  setFocus(Qt::MouseFocusReason);
  dragOffset_ = {};
  press_ = event->position().toPoint();
  firstMovePending_ = true;
  // Sent before a reset or drag changes anything, so a listener can still read the old value.
  if (OnChangeStart) OnChangeStart(this);
  moving_ = !(mods & Qt::AltModifier);
  brightnessDrag_ = (mods & Qt::ShiftModifier) && moving_;
  brightnessStartY_ = press_.y();
  if (doubleClick || ((mods & Qt::ControlModifier) && !ResetOnClick)) ResetFromMouse(mods & Qt::ShiftModifier);
  if (OnMouseDown) OnMouseDown(this, event);
}

void TColorWheelController::mousePressEvent(QMouseEvent* event) { Press(event, false); }
void TColorWheelController::mouseDoubleClickEvent(QMouseEvent* event) { Press(event, true); }

void TColorWheelController::mouseMoveEvent(QMouseEvent* event) {
  const Qt::KeyboardModifiers mods = event->modifiers();
  QPoint at = event->position().toPoint();
  // The first move with a button held settles the kind of drag anew from the keys held then, so a
  // modifier pressed just after the click counts. Later moves keep that choice. It also starts a
  // drag again after a double click has reset the point.
  if (firstMovePending_ && AllowPointsMove && event->buttons() != Qt::NoButton) {
    firstMovePending_ = false;
    moving_ = !(mods & Qt::AltModifier);
    brightnessDrag_ = (mods & Qt::ShiftModifier) && moving_;
    // From the press: the first move's own distance counts (Qt sends no move at the press).
    brightnessStartY_ = press_.y();
    if ((mods & Qt::ControlModifier) && !ResetOnClick) ResetFromMouse(mods & Qt::ShiftModifier);
  }
  if (moving_) at += dragOffset_;
  if (!isVisible() || !isEnabled() || focusPolicy() == Qt::NoFocus) return;
  // Plain hovering or a press with Alt: listeners get the move, the point stays.
  if (!moving_ && !brightnessDrag_) {
    hover_ = {-1, -1};
    if (OnMouseMove) OnMouseMove(this, event);
    return;
  }
  if (brightnessDrag_) {
    // Upwards is brighter: from y = 100 to 90 adds 10. The start follows the mouse, so each move
    // adds just its own distance, and turning back at a limit takes effect at once.
    pointRef_->Brightness = std::clamp(pointRef_->Brightness + brightnessStartY_ - at.y(), -128, 128);
    brightnessStartY_ = at.y();
    // Paints at once instead of waiting for the event loop, so the listeners called next find the
    // widget already up to date.
    repaint();
    if (OnMouseMove) OnMouseMove(this, event);
    if (OnChange) OnChange(this);
    return;
  }
  TGridPoint v;
  Calibrate(at.x(), at.y(), v, false);
  if (ShowValues) {
    if (!hint_) hint_ = new THintWindow(this);
    // Shows Y as the mouse gives it, before the clamp below; 32767 reads as 100.
    hint_->ShowBelow(QString::fromStdString(FloatToStrDec1(float(v.Y / 327.67))));
    const QPoint topLeft = mapToGlobal(QPoint(0, 0));
    // Replaces the position ShowBelow chose: centred on the widget's left edge, directly under its
    // bottom.
    hint_->move(topLeft.x() - hint_->width() / 2, topLeft.y() + height());
  }
  // The bounds may be set the wrong way round, and std::clamp needs the lower one first.
  pointRef_->X = std::clamp(v.X, std::min(plot_.MinX, plot_.MaxX), std::max(plot_.MinX, plot_.MaxX));
  pointRef_->Y = std::clamp(v.Y, std::min(plot_.MinY, plot_.MaxY), std::max(plot_.MinY, plot_.MaxY));
  repaint();
  if (OnMouseMove) OnMouseMove(this, event);
  if (OnChange) OnChange(this);
}

void TColorWheelController::mouseReleaseEvent(QMouseEvent* event) {
  firstMovePending_ = false;
  // A press sets moving_ too, so a plain click without a move also reports an end. Here
  // OnChangeEnd comes first and a last OnChange follows.
  if (moving_ || brightnessDrag_) {
    moving_ = brightnessDrag_ = false;
    update();
    if (OnChangeEnd) OnChangeEnd(this);
    if (OnChange) OnChange(this);
  }
  delete hint_.data();
  hint_ = nullptr;
  if (OnMouseUp) OnMouseUp(this, event);
  dragOffset_ = {};
}

// Accepted without effect, so turning the wheel over the field does not scroll a parent widget.
void TColorWheelController::wheelEvent(QWheelEvent* event) { event->accept(); }

void TColorWheelController::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers mods = event->modifiers();
  // Combinations with Alt are not used for moving and go on to the base class.
  if (mods & Qt::AltModifier) {
    if (OnKeyDown) OnKeyDown(this, event);
    TControllerWidget::keyPressEvent(event);
    return;
  }
  // Ctrl or Shift gives the fine step of 1, otherwise a key moves by 10.
  const int32_t step = (mods & (Qt::ControlModifier | Qt::ShiftModifier)) ? 1 : 10;
  const bool keypad = mods & Qt::KeypadModifier, ctrl = mods & Qt::ControlModifier;
  switch (event->key()) {
    case Qt::Key_Left: MovePoint(-step, 0, 0); break;
    case Qt::Key_Right: MovePoint(step, 0, 0); break;
    // Up raises Y: values grow upwards although pixels count downwards.
    case Qt::Key_Up: MovePoint(0, step, 0); break;
    case Qt::Key_Down: MovePoint(0, -step, 0); break;
    case Qt::Key_Plus:
      // Brightness answers to the keypad's plus and minus alone, and not with Ctrl.
      if (keypad && !ctrl) MovePoint(0, 0, step);
      break;
    case Qt::Key_Minus:
      if (keypad && !ctrl) MovePoint(0, 0, -step);
      break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      // The focus chain stays the toolkit's.
      TControllerWidget::keyPressEvent(event);
      return;
    default: break;
  }
  update();
  // Keys without a meaning here are accepted as well, so they do not travel on to the parent.
  event->accept();
}

void TColorWheelController::focusInEvent(QFocusEvent* event) {
  TControllerWidget::focusInEvent(event);
  // The ring around the point and the outer frame change colour with the focus, so both focus
  // events must repaint.
  update();
}

void TColorWheelController::focusOutEvent(QFocusEvent* event) {
  TControllerWidget::focusOutEvent(event);
  update();
}

}  // namespace chromlet
