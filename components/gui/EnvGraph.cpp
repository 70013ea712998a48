/*
 * Shows up to kEnvelopes curves in one box and edits the current one with mouse, wheel, keys,
 * buttons and two number fields. Each slot resolves to its own curve or to that of a bound
 * parameter, and current_ points at the curve being edited, which may also be one handed in by a
 * caller. Most edits change current_ and go through Changed, which recalculates, repaints and then
 * notifies; a mouse drag does the same steps itself in Move and reports its end on release.
 * Painting goes through bitmap_, and the counters repaintDepth_ and editUpdate_ keep painting and
 * field updates from triggering themselves.
 */
#include "components/gui/EnvGraph.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <exception>

#include "components/gui/DisplacementGrid.h"
#include "components/gui/HintWindow.h"
#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "core/gui/Images_Qt.h"
#include "grading/models/gui/EnvGraphDots_Qt.h"
#include "matching/ColorChecker.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {

constexpr int kButtonColumn = 56;
// The order is that of the switch in SetNumberOfButtons, and the untranslated text is also the
// object name that Button() looks for.
const char* const kButtonCaptions[6] = {"Reset", "Invert", "Reverse", "FadeIn", "FadeOut", "Double!"};

QString Tr(const char* text) { return QString::fromStdString(_(text)); }

}  // namespace

TEnvelopeGraphBox::TEnvelopeGraphBox(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(QString::fromStdString(_("Curve editor")));
  // Each own curve starts as a flat bipolar line of two dots at zero. It reports changes with its
  // slot index, so CurveChanged knows which curve called.
  for (int i = 0; i < kEnvelopes; ++i) {
    own_[size_t(i)] = std::make_unique<TEnvelopeDots>();
    backup_[size_t(i)] = std::make_unique<TEnvelopeDots>();
    TEnvelopeDots& c = *own_[size_t(i)];
    c.Count = 2;
    c.Dots[0] = {0, 0, 0};
    c.Dots[1] = {TEnvelopeDots::kMaxX, 0, 0};
    c.Bipolar = true;
    c.SelectedDot = -1;
    c.MarkerX = -1;
    c.Editor = this;
    c.OnChange = [this, i](TEnvelopeDotsEditor*) { CurveChanged(i); };
    c.Recalc();
  }
  own_[0]->LineColor = 0;
  // Has to be set before the buttons are made, as SetNumberOfButtons reads current_->Bipolar.
  current_ = own_[0].get();

  amplitude_ = new QScrollBar(Qt::Vertical, this);
  amplitude_->setObjectName(QStringLiteral("AmplitudeScrollBar"));
  amplitude_->setRange(0, 256);
  amplitude_->setValue(0);
  amplitude_->setGeometry(7, 150, 16, std::max(1, height() - 157));
  amplitude_->setVisible(false);
  amplitude_->setFocusPolicy(Qt::NoFocus);
  connect(amplitude_, &QScrollBar::valueChanged, this, [this](int v) {
    current_->Amplitude = v;
    update();
    if (OnChange) OnChange(this);
  });

  for (QLineEdit** edit : {&xEdit_, &yEdit_}) {
    *edit = new QLineEdit(this);
    (*edit)->setObjectName(edit == &xEdit_ ? QStringLiteral("XEdit") : QStringLiteral("YEdit"));
    (*edit)->setGeometry(edit == &xEdit_ ? 5 : 50, 5, 40, 21);
    (*edit)->hide();
    (*edit)->installEventFilter(this);
    QLineEdit* e = *edit;
    // QLineEdit sends textChanged for setText as well as for typing; editUpdate_ lets EditChange
    // tell the box's own updates from the user's.
    connect(e, &QLineEdit::textChanged, this, [this, e] { EditChange(e); });
  }
  SetNumberOfButtons(6);
  // Allocates the bitmap, so DrawGraph has something to paint into before the first resize event.
  BoxOnResize();
}

// Bound parameters may outlive the box, so their links back to it are cut here. Controller and
// Editor are cleared only where they still name this box, since another one may have taken over.
// Nothing may be thrown out of a destructor, hence the catch.
TEnvelopeGraphBox::~TEnvelopeGraphBox() {
  try {
    HideHint();
    for (TControlledParameterCurve*& p : params_) {
      if (!p) continue;
      if (p->Controller == this) p->Controller = nullptr;
      p->OnChange = nullptr;
      if (p->Curve->Editor == this) p->Curve->Editor = nullptr;
      p = nullptr;
    }
    for (auto& c : own_) c->OnChange = nullptr;
  } catch (const std::exception&) {
    ShowMessage("TEnvelopeGraphBox: Exception in Destroy");
  }
}

// --- Envelopes and binding ---

TEnvelopeDots& TEnvelopeGraphBox::GetEnvelope(int i) const {
  // A bound parameter's curve takes precedence over the slot's own curve, which stays in place for
  // the time after unbinding.
  const int s = Slot(i);
  return params_[size_t(s)] ? *params_[size_t(s)]->Curve : *own_[size_t(s)];
}

// The curve stays the caller's and has to live as long as it is current. Null goes back to the
// curve of the current slot. A running drag ends, because its dot index belongs to the previous
// curve.
void TEnvelopeGraphBox::SetCurrentCurve(TEnvelopeDots* curve) {
  current_ = curve ? curve : &GetEnvelope(currentEnvelope_);
  dragging_ = false;
  update();
}

void TEnvelopeGraphBox::SetCurrentEnvelope(int i) {
  // The count is itself clamped to 1..kEnvelopes first, so a count of 0 still leaves slot 0
  // selectable.
  i = std::clamp(i, 0, std::clamp(numberOfEnvelopes_, 1, kEnvelopes) - 1);
  currentEnvelope_ = i;
  current_ = &GetEnvelope(i);
  update();
}

// Releases the slot's old parameter, makes another controller let go of the new one, then binds
// it. Null just unbinds the slot.
void TEnvelopeGraphBox::ConnectToParameter(int i, TControlledParameterCurve* p) {
  const size_t s = size_t(Slot(i));
  if (TControlledParameterCurve* old = params_[s]; old && old != p) {
    if (old->Controller == this) old->Controller = nullptr;
    old->OnChange = nullptr;
    if (old->Curve->Editor == this) old->Curve->Editor = nullptr;
  }
  // Has to come before the new links are set: DisconnectParameter clears the parameter's OnChange,
  // and would wipe the one installed below.
  if (p && p->Controller && p->Controller != this) p->Controller->DisconnectParameter(p);
  params_[s] = p;
  if (p) {
    p->Curve->Editor = this;
    p->OnChange = [this](TControlledParameter*) { update(); };
    // Registered so that a parameter being freed lets go of the box first.
    p->Controller = this;
  }
  dragging_ = false;
  // The slot may now resolve to another curve, so current_ is looked up again. This also drops a
  // curve given through SetCurrentCurve.
  SetCurrentEnvelope(currentEnvelope_);
}

void TEnvelopeGraphBox::DisconnectParameter(TControlledParameter* parameter) {
  // Every slot, not only the drawn ones: none may keep a parameter that is going away.
  for (size_t s = 0; s < params_.size(); ++s) {
    TControlledParameterCurve* p = params_[s];
    if (!p || p != parameter) continue;
    p->OnChange = nullptr;
    if (p->Controller == this) p->Controller = nullptr;
    if (p->Curve->Editor == this) p->Curve->Editor = nullptr;
    params_[s] = nullptr;
    // Only a box drawing this parameter's curve falls back to its own one; a curve given by a
    // caller stays current.
    if (current_ == p->Curve.get()) {
      current_ = own_[s].get();
      dragging_ = false;
    }
  }
  update();
}

// Repaints even while the curve is locked for a batch of updates, but notifies the owner only when
// the lock count is 0.
void TEnvelopeGraphBox::CurveChanged(int i) {
  update();
  if (own_[size_t(Slot(i))]->UpdateLock == 0 && OnChange) OnChange(this);
}

// Recalculates first, so that both the repaint and the listeners see the finished curve. repaint()
// draws at once, so the edit is on the screen before a slow OnChange handler runs. The flag final
// adds OnChangeEnd, which marks a completed edit.
void TEnvelopeGraphBox::Changed(bool final) {
  current_->Recalc();
  repaint();
  if (OnChange) OnChange(this);
  if (final && OnChangeEnd) OnChangeEnd(this);
}

// --- Properties ---

TColor TEnvelopeGraphBox::Color() const {
  // Until SetColor is called, the colour is read from the parent's palette each time, so a palette
  // change shows at the next paint.
  if (!parentColor_) return color_;
  const QColor c = (parentWidget() ? parentWidget()->palette() : palette()).color(QPalette::Window);
  // TColor holds red in the low byte: red 0x11, green 0x22 and blue 0x33 give 0x332211.
  return TColor(c.red() | (c.green() << 8) | (c.blue() << 16));
}

void TEnvelopeGraphBox::SetColor(TColor c) {
  parentColor_ = false;
  color_ = c;
  update();
}

void TEnvelopeGraphBox::SetShowDiagonal(bool v) {
  showDiagonal_ = v;
  update();
}

void TEnvelopeGraphBox::SetLineColor(TColor c) {
  // Applies to the own curve of slot 0; a bound curve keeps its own LineColor.
  own_[0]->LineColor = int32_t(c);
  update();
}

void TEnvelopeGraphBox::SetBackground(const QImage& picture) {
  background_ = picture;
  update();
}

// Deletes all the buttons and builds them again. As they are deleted at once, this must not run
// from the click of one of them.
void TEnvelopeGraphBox::SetNumberOfButtons(int n) {
  for (QPushButton*& b : buttons_) {
    delete b;
    b = nullptr;
  }
  numberOfButtons_ = n;
  int top = 8;
  for (int k = 0; k < 6; ++k) {
    if (n < k + 1) break;
    // Invert is left out for a unipolar curve. The next button closes the gap, because top
    // advances only for buttons made: Reset is at 8 and Reverse at 32.
    if (k == 1 && !current_->Bipolar) continue;
    auto* b = new QPushButton(Tr(kButtonCaptions[k]), this);
    b->setObjectName(QString::fromLatin1(kButtonCaptions[k]));
    b->setGeometry(7, top, 52, 20);
    b->setFocusPolicy(Qt::NoFocus);
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    b->show();
    top += 24;
    switch (k) {
      case 0: connect(b, &QPushButton::clicked, this, [this] { ResetCurve(); }); break;
      case 1: connect(b, &QPushButton::clicked, this, [this] { InvertCurve(); }); break;
      case 2: connect(b, &QPushButton::clicked, this, [this] { ReverseCurve(); }); break;
      case 3: connect(b, &QPushButton::clicked, this, [this] { FadeInCurve(); }); break;
      case 4: connect(b, &QPushButton::clicked, this, [this] { FadeOutCurve(); }); break;
      default: connect(b, &QPushButton::clicked, this, [this] { DoubleCurve(); }); break;
    }
    buttons_[size_t(k)] = b;
  }
}

QPushButton* TEnvelopeGraphBox::Button(const QString& caption) const {
  for (QPushButton* b : buttons_)
    if (b && b->objectName() == caption) return b;
  return nullptr;
}

// Sets the mode on every slot's curve, bound ones included, and on current_ separately, as that
// may belong to no slot. The current curve is also reset, so its dots are lost. The buttons come
// last because Invert depends on the new mode.
void TEnvelopeGraphBox::SetBipolar(bool v) {
  for (int i = 0; i < kEnvelopes; ++i) GetEnvelope(i).Bipolar = v;
  current_->Bipolar = v;
  ResetCurve();
  SetNumberOfButtons(numberOfButtons_);
}

void TEnvelopeGraphBox::SetMargin(int v) {
  margin_ = v;
  BoxOnResize();
}

void TEnvelopeGraphBox::SetAmplitudeScrollBarVisible(bool v) {
  amplitudeVisible_ = v;
  amplitude_->setVisible(v);
}

void TEnvelopeGraphBox::SetIsolate(bool v) {
  isolate_ = v;
  current_->Isolate = v;
}

// --- Geometry ---

TEnvGraphPlot TEnvelopeGraphBox::CurvePlot() const {
  // From the size the box has now: a hidden box gets its resize event only when shown.
  TEnvGraphPlot p;
  EnvGraphLayout(p, width(), height(), margin_, numberOfButtons_);
  p.Bipolar = current_->Bipolar;
  return p;
}

int TEnvelopeGraphBox::DotAt(int x, int y) const { return EnvGraphDotAt(*current_, CurvePlot(), x, y); }

QPoint TEnvelopeGraphBox::PointPixel(int i) const {
  const TEnvGraphPlot p = CurvePlot();
  // Count is clamped here and in the handlers below before it limits an index into Dots.
  const int n = std::clamp(current_->Count, 0, kEnvGraphMaxDots);
  if (i < 0 || i >= n) return {};
  return {EnvGraphColumn(p, current_->Dots[i].X), EnvGraphRow(p, current_->Dots[i].Y)};
}

void TEnvelopeGraphBox::BoxOnResize() {
  amplitude_->setGeometry(7, 150, 16, std::max(1, height() - margin_ - 150));
  const qreal ratio = devicePixelRatioF();
  // At least 1 × 1, as an empty image could not be painted into. Rounding up covers a fractional
  // ratio: 101 pixels at 1.25 need 127.
  const QSize size(std::max(1, int(std::ceil(width() * ratio))), std::max(1, int(std::ceil(height() * ratio))));
  if (bitmap_.size() != size) bitmap_ = QImage(size, QImage::Format_RGB32);
  bitmap_.setDevicePixelRatio(ratio);
  update();
}

void TEnvelopeGraphBox::resizeEvent(QResizeEvent*) { BoxOnResize(); }

// --- Buttons ---

void TEnvelopeGraphBox::ResetCurve() {
  // The buttons report through OnChange alone; Changed(false) leaves OnChangeEnd out.
  EnvGraphReset(*current_);
  Changed(false);
}

void TEnvelopeGraphBox::InvertCurve() {
  EnvGraphInvert(*current_);
  Changed(false);
}

void TEnvelopeGraphBox::ReverseCurve() {
  EnvGraphReverse(*current_);
  Changed(false);
}

void TEnvelopeGraphBox::FadeInCurve() {
  EnvGraphFadeIn(*current_);
  Changed(false);
}

void TEnvelopeGraphBox::FadeOutCurve() {
  EnvGraphFadeOut(*current_);
  Changed(false);
}

void TEnvelopeGraphBox::DoubleCurve() {
  // Nothing is reported when the curve could not be doubled.
  if (EnvGraphDouble(*current_)) Changed(false);
}

// --- Painting ---

bool TEnvelopeGraphBox::Focused() const { return hasFocus() || xEdit_->hasFocus() || yEdit_->hasFocus(); }

void TEnvelopeGraphBox::Invalidate() {
  try {
    // A request made during DrawGraph is dropped: a change made while painting would otherwise
    // schedule the next paint.
    if (repaintDepth_ > 0) return;
    update();
  } catch (const std::exception&) {
    ShowMessage("TEnvelopeGraphBox: Exception in Invalidate");
  }
}

void TEnvelopeGraphBox::RepairCurrent() {
  if (!EnvGraphNeedsReset(*current_)) return;
  // Inside the paint: the Reset button's action without a repaint of its own.
  EnvGraphReset(*current_);
  current_->Recalc();
  // This handler runs in the middle of a paint, so it must not repaint the box synchronously.
  if (OnChange) OnChange(this);
}

void TEnvelopeGraphBox::DrawGraph() {
  if (bitmap_.isNull()) return;
  ++repaintDepth_;
  QPainter canvas(&bitmap_);
  // Paint catches standard exceptions itself, so the depth count is lowered again after one of
  // them.
  Paint(canvas);
  --repaintDepth_;
}

void TEnvelopeGraphBox::Paint(QPainter& canvas) {
  try {
    const int W = width(), H = height();
    const bool focused = Focused();
    // Comes before the plot is computed and anything is drawn, so this same frame already shows
    // the repaired curve.
    RepairCurrent();
    const TEnvGraphPlot p = CurvePlot();
    const QColor face = ColorToQColor(Color());
    canvas.setRenderHint(QPainter::Antialiasing, false);
    canvas.fillRect(QRect(0, 0, W, H), face);
    if (focused) {
      canvas.setPen(QColor(0x70, 0x70, 0x70));
      canvas.setBrush(Qt::NoBrush);
      DrawPixelRectangle(canvas, 2, 2, W - 2, H - 2);
    }
    if (background_.isNull()) {
      canvas.setPen(QColor(0x39, 0x39, 0x39));
      canvas.setBrush(face);
      DrawPixelRectangle(canvas, p.PlotLeft, p.PlotTop, p.PlotLeft + p.PlotWidth, p.PlotTop + p.PlotHeight);
    } else {
      canvas.drawImage(QPoint(p.PlotLeft, p.PlotTop), background_);
      canvas.setPen(Qt::black);
      canvas.setBrush(Qt::NoBrush);
      DrawPixelRectangle(canvas, p.PlotLeft, p.PlotTop, p.PlotLeft + p.PlotWidth, p.PlotTop + p.PlotHeight);
    }
    canvas.setPen(ColorToQColor(RulerColor));
    const int l = p.PlotLeft, t = p.PlotTop, w = p.PlotWidth, h = p.PlotHeight;
    if (showDiagonal_) DrawPixelLine(canvas, {l + 1, t + h}, {l + w - 1, t + 1});
    for (int row : {t + h / 2 + 1, t + h / 4 + 1, t + h * 3 / 4 + 1}) DrawPixelLine(canvas, {l + 1, row}, {l + w - 1, row});
    DrawPixelLine(canvas, {l + w / 2, t + 1}, {l + w / 2, t + h + 1});
    // Multiplying before dividing spreads the rounding: a width of 100 puts the first lines at 12,
    // 25, 37 and 50.
    for (int k = 1; k <= 7; ++k) DrawPixelLine(canvas, {l + w * k / 8, t + 1}, {l + w * k / 8, t + h + 1});

    if (focused && current_->SelectedDot >= 0 && ShowCurveValues && xEdit_->isHidden()) {
      canvas.setPen(QColor(0xD0, 0xD0, 0xD0));
      canvas.setFont(font());
      canvas.drawText(QRect(l + 2, t + 2, w, 20), Qt::AlignLeft | Qt::AlignTop,
                      QString::fromStdString(EnvGraphValuesText(*current_)));
    }

    const int n = std::clamp(numberOfEnvelopes_, 1, kEnvelopes);
    const int cur = std::clamp(currentEnvelope_, 0, n - 1);
    // Above one device pixel per pixel, the curves' integer strokes through the pixel centres
    // too (at one, a bold pen there would come out ragged).
    const qreal half = bitmap_.devicePixelRatio() > 1.0 ? 0.5 : 0.0;
    canvas.translate(half, half);
    for (int j = 0; j < n; ++j) {
      // The current curve is left for last so that it lies on top. The second test skips another
      // slot that resolves to the same curve, which would be drawn twice.
      if (j == cur) continue;
      TEnvelopeDots& e = GetEnvelope(j);
      if (&e == current_) continue;
      DrawEnvelopeDots(e, canvas, l, t, w, h, p.Range(), p.ZeroRow(), false, true, BoldLines);
    }
    DrawEnvelopeDots(*current_, canvas, l, t, w, h, p.Range(), p.ZeroRow(), focused, false, BoldLines);
    canvas.translate(-half, -half);

    for (int j = 0; j < n; ++j) {
      TEnvelopeDots& e = j == cur ? *current_ : GetEnvelope(j);
      if (e.MarkerX < 0) continue;
      // Takes a quarter of each colour channel and adds 0x54. The mask removes bits shifted in
      // from the neighbouring channel, and the largest sum is 0x93, so no channel carries over:
      // 0xFF8000 becomes 0x3F2000 and then 0x937454.
      const int32_t c = (e.LineColor >> 2) & 0x3F3F3F;
      QPen pen(ColorToQColor(TColor(c + 0x545454)));
      pen.setWidth(j == cur ? 2 : 1);
      pen.setStyle(j == cur ? Qt::SolidLine : Qt::DotLine);
      canvas.setPen(pen);
      // The product is taken in 64 bits, so a far marker on a wide plot cannot overflow.
      const int column = int(l + int64_t(e.MarkerX) * w / TEnvelopeDots::kMaxX);
      DrawPixelLine(canvas, {column, t + 1}, {column, t + h});
      const int row = int(t + p.ZeroRow() - int64_t(e.GetValue(e.MarkerX)) * h / p.Range() + 1);
      DrawPixelLine(canvas, {l, row}, {l + w, row});
    }
  } catch (const std::exception&) {
    ShowMessage("TEnvelopeGraphBox: Exception in Paint");
  }
}

void TEnvelopeGraphBox::paintEvent(QPaintEvent*) {
  // A move to a screen with another pixel ratio need not bring a resize event, so the bitmap is
  // checked here too.
  if (bitmap_.isNull() || std::abs(bitmap_.devicePixelRatio() - devicePixelRatioF()) > 1e-6) BoxOnResize();
  DrawGraph();
  QPainter screen(this);
  screen.drawImage(QPoint(0, 0), bitmap_);
}

// --- Mouse ---

QPoint TEnvelopeGraphBox::EventPosition(QMouseEvent* event) const {
  // In a forwarded drag the event belongs to another widget and its local position means nothing
  // here; the screen position does.
  if (forwarded_) return mapFromGlobal(event->globalPosition().toPoint());
  return event->position().toPoint();
}

// Starts a drag on behalf of another control, which then forwards its moves and the release. An
// index out of range picks the nearest end dot.
void TEnvelopeGraphBox::EditPoint(int i) {
  const TEnvGraphPlot p = CurvePlot();
  if (p.PlotWidth < 1 || p.PlotHeight < 1) return;
  const int n = std::clamp(current_->Count, 0, kEnvGraphMaxDots);
  if (n < 1) return;
  dragging_ = true;
  i = std::clamp(i, 0, n - 1);
  current_->SelectedDot = i;
  // Keeps the distance between dot and pointer, so the dot does not jump. With the dot at (120,
  // 80) and the pointer at (300, 200) the offset is (-180, -120), and a pointer at (310, 200) puts
  // the dot at (130, 80).
  dragOffset_ = PointPixel(i) - mapFromGlobal(QCursor::pos());
  forwarded_ = true;
}

// The gestures are tested from the most specific down: Ctrl+Shift toggles the spline, Shift flips
// a segment, the right button removes or resets a dot, and other presses drag or add one.
// Ctrl+Shift has to come first because the Shift test would match it too.
void TEnvelopeGraphBox::mousePressEvent(QMouseEvent* event) {
  const Qt::KeyboardModifiers mods = event->modifiers();
  const bool shift = mods & Qt::ShiftModifier, ctrl = mods & Qt::ControlModifier;
  const QPoint at = event->position().toPoint();
  dragOffset_ = {};
  forwarded_ = false;
  setFocus(Qt::MouseFocusReason);
  update();
  TEnvelopeDots& c = *current_;
  const TEnvGraphPlot p = CurvePlot();
  const int n = std::clamp(c.Count, 0, kEnvGraphMaxDots);
  if (shift && ctrl) {
    c.NaturalSpline = !c.NaturalSpline;
    Changed(true);
    return;
  }
  if (shift && n > 0 && at.x() < EnvGraphColumn(p, c.Dots[n - 1].X)) {
    // A segment's flag is kept in its left dot. With dots at columns 10, 50 and 90, a press at 60
    // finds the dot at 90 and flips bit 0 of the one at 50. A press to the right of the last dot
    // has no segment and is handled as a plain press.
    for (int i = 1; i < n; ++i)
      if (EnvGraphColumn(p, c.Dots[i].X) > at.x()) {
        c.Dots[i - 1].Flags ^= 1;
        break;
      }
    Changed(true);
    return;
  }
  if (event->button() == Qt::RightButton) {
    c.SelectedDot = DotAt(at.x(), at.y());
    const int k = c.SelectedDot;
    if (k >= 0) {
      // With more than two dots any of them can be deleted, the ends included. With two left, an
      // end dot is reset instead, so this gesture does not take a curve below two dots.
      if ((k > 0 && k < n - 1) || n > 2) {
        c.DeleteDot(k);
        c.SelectedDot = -1;
        Changed(true);
      } else {
        if (k == 0) {
          EnvGraphResetFirstDot(c);
          Changed(true);
        }
        if (k == n - 1) {
          EnvGraphResetLastDot(c);
          Changed(true);
        }
      }
    }
    FillEdits();
    return;
  }
  const int32_t x = p.PlotWidth > 0 ? int32_t(int64_t(at.x() - p.PlotLeft) * TEnvelopeDots::kMaxX / p.PlotWidth) : 0;
  c.SelectedDot = DotAt(at.x(), at.y());
  if (c.SelectedDot >= 0) {
    // The curve as it was before the drag. Move stretches from this copy with Alt held, so
    // repeated moves do not add up their distortion.
    BackupCurve(currentEnvelope_).CopyFrom(c);
    dragging_ = true;
    // Run at once with a zero offset, so the picked dot is handled at the pointer before the mouse
    // moves.
    Move(at, mods, event);
    if (OnMouseDown) OnMouseDown(this, event);
    return;
  }
  if (n == kEnvGraphMaxDots) return;
  const int32_t added = std::clamp(x, 0, int32_t(TEnvelopeDots::kMaxX));
  // The dot is put on the curve's present value at that column, not at the pointer's height.
  c.SelectedDot = c.AddDot(added, c.GetValue(added), 100);
  c.Recalc();
  BackupCurve(currentEnvelope_).CopyFrom(c);
  // If the new dot came out under the pointer, the press goes on as a drag and the release reports
  // the end. Otherwise the edit is complete already and is reported here.
  if (DotAt(at.x(), at.y()) == c.SelectedDot && c.SelectedDot >= 0)
    dragging_ = true;
  else if (OnChangeEnd)
    OnChangeEnd(this);
  FillEdits();
  if (OnMouseDown) OnMouseDown(this, event);
  update();
}

// One step of a drag, used by the press and by each later move. It reports OnChange per step and
// leaves OnChangeEnd to the release, except when the drag deletes the dot, which completes the
// edit.
void TEnvelopeGraphBox::Move(QPoint at, Qt::KeyboardModifiers modifiers, QMouseEvent* event) {
  if (!isVisible() || !isEnabled() || focusPolicy() == Qt::NoFocus || !dragging_) return;
  TEnvelopeDots& c = *current_;
  const int k = c.SelectedDot;
  if (k < 0 || k >= std::clamp(c.Count, 0, kEnvGraphMaxDots)) return;
  const TEnvDragResult result = EnvGraphDragTo(c, CurvePlot(), at.x() + dragOffset_.x(), at.y() + dragOffset_.y());
  if (result == TEnvDragResult::Deleted) {
    Changed(true);
    return;
  }
  if (result != TEnvDragResult::Moved) return;
  // Shown as a percentage: a Y of 32767 reads as 100.
  if (ShowValues) ShowValueHint(QString::fromStdString(FloatToStrDec1(float(c.Dots[k].Y / 327.67))));
  // The copy is usable only while both curves have the same number of dots; otherwise index k
  // would mean different dots.
  if ((modifiers & Qt::AltModifier) && BackupCurve(currentEnvelope_).Count == c.Count)
    c.StretchFromDot(BackupCurve(currentEnvelope_), k);
  c.Recalc();
  repaint();
  FillEdits();
  if (OnMouseMove) OnMouseMove(this, event);
  if (OnChange) OnChange(this);
}

void TEnvelopeGraphBox::mouseMoveEvent(QMouseEvent* event) { Move(EventPosition(event), event->modifiers(), event); }

void TEnvelopeGraphBox::mouseReleaseEvent(QMouseEvent* event) {
  TEnvelopeDots& c = *current_;
  if (dragging_ && c.SelectedDot >= 0 && c.SelectedDot < std::clamp(c.Count, 0, kEnvGraphMaxDots)) {
    EnvGraphSnapOnRelease(c, CurvePlot());
    c.Recalc();
    repaint();
    // Cleared before the callbacks, so a move caused by a handler does not continue the finished
    // drag.
    dragging_ = false;
    if (OnChange) OnChange(this);
    if (OnChangeEnd) OnChangeEnd(this);
  }
  // Also reached when nothing was dragged, so that a forwarded gesture does not affect the next
  // press.
  dragging_ = false;
  forwarded_ = false;
  dragOffset_ = {};
  HideHint();
  if (OnMouseUp) OnMouseUp(this, event);
}

void TEnvelopeGraphBox::wheelEvent(QWheelEvent* event) {
  const QPoint at = mapFromGlobal(event->globalPosition().toPoint());
  const int i = DotAt(at.x(), at.y());
  if (i >= 0) {
    TEnvelopeDots& c = *current_;
    // Moves the dot under the pointer, selected or not. A usual notch adds 120 to Y, and the
    // 64-bit sum is limited to ±kMaxY before it is stored.
    c.Dots[i].Y = int32_t(std::clamp<int64_t>(int64_t(c.Dots[i].Y) + event->angleDelta().y(), -TEnvelopeDots::kMaxY,
                                              TEnvelopeDots::kMaxY));
    Changed(false);
  }
  event->accept();
}

void TEnvelopeGraphBox::ShowValueHint(const QString& text) {
  if (!hint_) hint_ = new THintWindow(this);
  hint_->ShowBelow(text);
  const QPoint topLeft = mapToGlobal(QPoint(0, 0));
  // Centres the hint on the box's left edge, just below the box.
  hint_->move(topLeft.x() - hint_->width() / 2, topLeft.y() + height());
}

void TEnvelopeGraphBox::HideHint() {
  delete hint_.data();
  hint_ = nullptr;
}

// --- Keys and edit fields ---

void TEnvelopeGraphBox::NudgeSelectedDot(int dx, int dy) {
  // A nudge that changed nothing causes no repaint and no notification.
  if (!EnvGraphNudge(*current_, dx, dy)) return;
  Changed(false);
}

void TEnvelopeGraphBox::FillEdits() {
  // While the count is raised, EditChange ignores the new texts. Otherwise filling a field would
  // write its coarse 0..255 value back and shift a dot that lies between two steps.
  ++editUpdate_;
  const TEnvelopeDots& c = *current_;
  const bool valid = c.SelectedDot >= 0 && c.SelectedDot < std::clamp(c.Count, 0, kEnvGraphMaxDots);
  if (valid) {
    xEdit_->setText(QString::number(EnvGraphXToEdit(c.Dots[c.SelectedDot].X)));
    yEdit_->setText(QString::number(EnvGraphYToEdit(c.Dots[c.SelectedDot].Y)));
  } else {
    xEdit_->clear();
    yEdit_->clear();
  }
  xEdit_->setEnabled(valid);
  yEdit_->setEnabled(valid);
  --editUpdate_;
}

void TEnvelopeGraphBox::EditChange(QLineEdit* edit) {
  TEnvelopeDots& c = *current_;
  if (editUpdate_ > 0 || c.SelectedDot < 0 || c.SelectedDot >= std::clamp(c.Count, 0, kEnvGraphMaxDots)) return;
  // Out-of-range input is limited, so 300 counts as 255; the typed text itself is left as it is.
  const int32_t v = std::clamp(StrToIntLenient(edit->text().toStdString()), 0, 255);
  if (edit == xEdit_)
    c.Dots[c.SelectedDot].X = EnvGraphEditToX(v);
  else
    c.Dots[c.SelectedDot].Y = EnvGraphEditToY(v);
  Changed(false);
}

void TEnvelopeGraphBox::SetEditsShown(bool shown) {
  xEdit_->setVisible(shown);
  yEdit_->setVisible(shown);
  xEdit_->setEnabled(shown);
  yEdit_->setEnabled(shown);
  if (shown) {
    // The fields overlap the first button, and buttons rebuilt later are stacked above them
    // without this.
    xEdit_->raise();
    yEdit_->raise();
  }
}

void TEnvelopeGraphBox::keyPressEvent(QKeyEvent* event) {
  TEnvelopeDots& c = *current_;
  const bool keypad = event->modifiers() & Qt::KeypadModifier;
  switch (event->key()) {
    case Qt::Key_Down: NudgeSelectedDot(0, -50); break;
    case Qt::Key_Up: NudgeSelectedDot(0, 50); break;
    case Qt::Key_Left: NudgeSelectedDot(-50, 0); break;
    case Qt::Key_Right: NudgeSelectedDot(50, 0); break;
    case Qt::Key_Plus:
    case Qt::Key_Minus:
      // Only the keypad signs step through the dots; those of the main keyboard go on to the owner
      // and the base class.
      if (!keypad) {
        if (OnKeyDown) OnKeyDown(this, event);
        QWidget::keyPressEvent(event);
        return;
      }
      // The selection stops at the ends instead of wrapping. From no selection (-1), either key
      // selects dot 0 of a non-empty curve.
      if (event->key() == Qt::Key_Plus)
        c.SelectedDot = std::min(c.SelectedDot + 1, std::clamp(c.Count, 0, kEnvGraphMaxDots) - 1);
      else
        c.SelectedDot = std::max(c.SelectedDot - 1, 0);
      update();
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
      c.SelectedDot = std::max(c.SelectedDot, 0);
      FillEdits();
      const bool show = xEdit_->isHidden();
      SetEditsShown(show);
      if (show) {
        // Moving the focus to the field takes it from the box, and focusOutEvent would hide the
        // fields again if the count were 0.
        ++editUpdate_;
        xEdit_->setFocus(Qt::OtherFocusReason);
        --editUpdate_;
      }
      update();
      break;
    }
    default:
      if (OnKeyDown) OnKeyDown(this, event);
      QWidget::keyPressEvent(event);
      return;
  }
  event->accept();
}

void TEnvelopeGraphBox::keyReleaseEvent(QKeyEvent* event) {
  if (OnKeyUp) OnKeyUp(this, event);
  QWidget::keyReleaseEvent(event);
}

// Gives the two fields the box's own keys. Returning true keeps a key from the field, so its usual
// handling does not run as well.
bool TEnvelopeGraphBox::eventFilter(QObject* watched, QEvent* event) {
  auto* edit = qobject_cast<QLineEdit*>(watched);
  if (!edit || (edit != xEdit_ && edit != yEdit_)) return QWidget::eventFilter(watched, event);
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool keypad = key->modifiers() & Qt::KeypadModifier;
    TEnvelopeDots& c = *current_;
    switch (key->key()) {
      case Qt::Key_Up:
      case Qt::Key_Down: {
        const int v = std::clamp(StrToIntLenient(edit->text().toStdString()) + (key->key() == Qt::Key_Up ? 1 : -1), 0, 255);
        // Unlike FillEdits, this leaves editUpdate_ alone, so the new text reaches EditChange and
        // moves the dot.
        edit->setText(QString::number(v));
        return true;
      }
      case Qt::Key_Plus:
      case Qt::Key_Minus:
        if (keypad) {
          if (key->key() == Qt::Key_Plus)
            c.SelectedDot = std::min(c.SelectedDot + 1, std::clamp(c.Count, 0, kEnvGraphMaxDots) - 1);
          else
            c.SelectedDot = std::max(c.SelectedDot - 1, 0);
          FillEdits();
          update();
        }
        return true;  // typed signs are dropped
      case Qt::Key_Return:
      case Qt::Key_Enter:
        SetEditsShown(false);
        setFocus(Qt::OtherFocusReason);
        update();
        return true;
      default: break;
    }
    // Catches signs that arrive under another key code, depending on the keyboard layout.
    if (key->text() == QLatin1String("+") || key->text() == QLatin1String("-")) return true;
  } else if (event->type() == QEvent::FocusOut) {
    const auto reason = static_cast<QFocusEvent*>(event)->reason();
    // The fields stay open while the focus moves between them, when the whole window loses
    // activation and when a popup such as the context menu opens. In other cases leaving them
    // closes both.
    if (editUpdate_ == 0 && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
        !xEdit_->hasFocus() && !yEdit_->hasFocus() && !xEdit_->isHidden()) {
      SetEditsShown(false);
      setFocus(Qt::OtherFocusReason);
    }
    update();
  }
  return QWidget::eventFilter(watched, event);
}

void TEnvelopeGraphBox::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
}

void TEnvelopeGraphBox::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  // Hides the fields when the focus leaves for somewhere else, but not when it has gone to one of
  // them.
  if (editUpdate_ == 0 && !xEdit_->hasFocus() && !yEdit_->hasFocus()) SetEditsShown(false);
  update();
}

// --- The debug window ---

void ShowCurveDebugWindow(const TEnvelopeDots& curve, const std::string& caption) {
  QDialog form;
  form.setWindowTitle(QString::fromStdString(caption));
  form.resize(1100, 800);
  // The window works on a copy, so edits made in it do not reach the caller's curve.
  auto copy = std::make_unique<TEnvelopeDots>();
  copy->CopyFrom(curve);
  copy->Bipolar = curve.Bipolar;
  copy->Kind = curve.Kind;
  copy->Spline = curve.Spline;
  copy->Amplitude = curve.Amplitude;
  copy->LineColor = curve.LineColor;
  copy->MarkerX = curve.MarkerX;
  copy->SelectedDot = -1;
  auto* box = new TEnvelopeGraphBox(&form);
  box->setObjectName(QStringLiteral("CurveDebugBox"));
  box->setGeometry(10, 10, 1000, 700);
  box->SetCurrentCurve(copy.get());
  copy->Recalc();
  form.exec();
  // Deleted by hand because the box points at the copy: locals are destroyed in reverse order, so
  // the copy would go first and the box only later, with the form.
  delete box;
}

namespace {
void CurveDebugView(const TEnvelopeDots& curve, const std::string& caption) { ShowCurveDebugWindow(curve, caption); }
}  // namespace

// Routes the CurveDebugViewProc hook to this window, so code calling the hook needs no knowledge
// of the widgets.
void InstallCurveDebugWindow() { CurveDebugViewProc = &CurveDebugView; }

}  // namespace chromlet
