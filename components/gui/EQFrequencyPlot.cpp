/*
 * Paints a logarithmic frequency and decibel plot and turns mouse gestures on the band handles
 * into band values and callbacks. Two sets of per-band data sit side by side: the handles are
 * drawn from bands_, the response curve from filters_. A drag, right click or wheel turn changes
 * bands_ alone, then reports through the controller and band callbacks; the curve follows when the
 * owner answers with SetBandFilter. Each gesture ends in update(), and paintEvent rebuilds the
 * whole picture from the current state.
 */
#include "components/gui/EQFrequencyPlot.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "core/MiscPortable.h"
#include "core/UnicodeText.h"
#include "core/gui/Images_Qt.h"

namespace chromlet {

namespace {
constexpr int kHandle = 9;
// BandAt compares strictly, so an offset of (5, 4) still picks a handle and (5, 5) does not.
constexpr int kGrab = 10;  // Manhattan distance
const QColor kPlotGround(20, 20, 20);
const QColor kGridDim(46, 46, 46);
const QColor kGridBright(70, 70, 70);
const QColor kLabel(130, 130, 130);
}  // namespace

TEQFrequencyPlot::TEQFrequencyPlot(QWidget* parent) : TControllerWidget(parent) {
  // Without tracking, Qt sends moves only while a button is held, and hover and readout would
  // stand still.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  // Qt skips erasing the background, so paintEvent has to cover the whole widget; its sheet does.
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(657, 329);
  SetNumBands(6);
  // The bands start at the centres of six equal slices of the logarithmic axis. An axis from 20 to
  // 1280 Hz spans 6 octaves, so band 0 would start at 20 × 2^0.5 = 28 Hz and band 1 at 57 Hz.
  const double octaves = std::log2(double(Axis.MaxFrequency) / Axis.MinFrequency);
  for (int32_t b = 0; b < kEQMaxBands; ++b) {
    bands_[size_t(b)].Frequency = int32_t(std::lround(Axis.MinFrequency * std::exp2(octaves * (b + 0.5) / 6.0)));
    for (TIIRBand& stage : filters_[size_t(b)].Stages) IIRBandInit(stage);
  }
}

// Bands above the new count keep their values and come back when the count rises. A selection
// beyond the count is dropped, because a drag would go on changing a band that is no longer drawn.
void TEQFrequencyPlot::SetNumBands(int32_t n) {
  numBands_ = std::clamp(n, 1, kEQMaxBands);
  controllersCount_ = numBands_ * controllersPerBand_;
  if (selected_ >= numBands_) selected_ = -1;
  update();
}

// Changing this renumbers the sub-values: the first one of band 1 moves from index 2 to index 3
// when the count goes from 2 to 3.
void TEQFrequencyPlot::SetControllersPerBand(int32_t n) {
  controllersPerBand_ = std::clamp(n, 1, 3);
  controllersCount_ = numBands_ * controllersPerBand_;
}

// Checked against kEQMaxBands rather than numBands_, so the owner can set a filter before its band
// is shown.
void TEQFrequencyPlot::SetBandFilter(int32_t b, const TEQBandFilter& filter) {
  if (b < 0 || b >= kEQMaxBands) return;
  filters_[size_t(b)] = filter;
  update();
}

// With 2 sub-values per band, index 5 is sub-value 1 of band 2. An index out of range gives -1.
float TEQFrequencyPlot::GetSubValue(int32_t index) {
  if (index < 0 || index >= numBands_ * controllersPerBand_) return -1.0f;
  return EQBandSubValue(Axis, bands_[size_t(index / controllersPerBand_)], index % controllersPerBand_, EditablePoles);
}

// Fires no callback, so a value coming in from the controller side is not echoed back to it.
void TEQFrequencyPlot::SetSubValue(int32_t index, float value) {
  if (GetControllerNumber() < 1) return;
  if (index < 0 || index >= numBands_ * controllersPerBand_) return;
  if (EQSetBandSubValue(Axis, bands_[size_t(index / controllersPerBand_)], index % controllersPerBand_, value, EditablePoles))
    update();
}

// The height comes from the band's gain, not from the filters, so a handle need not lie on the
// response curve. The band index is not checked.
QPoint TEQFrequencyPlot::HandleCentre(int32_t band) const {
  const TEQBand& b = bands_[size_t(band)];
  return {EQFrequencyToX(Axis, width(), b.Frequency), EQDBToY(Axis, height(), b.Gain)};
}

// Returns the nearest handle within reach, the lower band on a tie, or -1.
int32_t TEQFrequencyPlot::BandAt(QPoint p) const {
  int32_t best = -1, bestDistance = kGrab;
  for (int32_t b = 0; b < numBands_; ++b) {
    const int32_t d = (HandleCentre(b) - p).manhattanLength();
    if (d < bestDistance) {
      bestDistance = d;
      best = b;
    }
  }
  return best;
}

std::u16string TEQFrequencyPlot::ReadoutAt(int32_t x) const {
  const int32_t f = EQXToFrequency(Axis, width(), x);
  if (PeriodRate > 0) return UTF8ToWide(FloatToStrDec1(float(PeriodRate / f)));
  return UTF8ToWide(std::to_string(f) + " Hz");
}

// Sub-values beyond controllersPerBand_ are dropped, since their index would be that of the next
// band: with 2 per band, k = 2 of band 0 would be reported as k = 0 of band 1.
void TEQFrequencyPlot::FireController(int32_t band, int32_t k) {
  if (k >= controllersPerBand_) return;
  const int32_t index = band * controllersPerBand_ + k;
  if (OnControllerChange) OnControllerChange(this, GetControllerNumber() + index, GetSubValue(index));
}

void TEQFrequencyPlot::paintEvent(QPaintEvent*) {
  const int w = width(), h = height();
  const qreal ratio = devicePixelRatioF();
  // Rounded up so that a fractional ratio leaves no uncovered edge: 657 pixels at 1.5 need 986
  // device pixels. With the ratio set on the image, everything below is drawn in widget pixels.
  QImage sheet(int(std::ceil(w * ratio)), int(std::ceil(h * ratio)), QImage::Format_RGB32);
  sheet.setDevicePixelRatio(ratio);
  sheet.fill(kPlotGround);
  QPainter canvas(&sheet);
  if (!BackBitmap.isNull()) canvas.drawImage(QPoint(0, 0), BackBitmap);
  QFont small(QStringLiteral("Arial"));
  small.setPixelSize(10);
  canvas.setFont(small);
  // Decades and their steps, and the dB lines every 6 dB.
  for (double decade = 10; decade <= 100000; decade *= 10) {
    for (int k = 1; k <= 9; ++k) {
      const double f = decade * k;
      if (f < Axis.MinFrequency || f > Axis.MaxFrequency) continue;
      const int x = EQFrequencyToX(Axis, w, f);
      canvas.fillRect(x, 1, 1, h - 2, k == 1 ? kGridBright : kGridDim);
      if (k == 1) {
        canvas.setPen(kLabel);
        canvas.drawText(x + 3, 12, f >= 1000 ? QStringLiteral("%1k").arg(f / 1000) : QString::number(f));
      }
    }
  }
  // The lines count up from the lower edge, so one falls on 0 dB when the whole part of
  // ViewDBRange is a multiple of 6.
  for (int dB = -int(Axis.ViewDBRange); dB <= int(Axis.ViewDBRange); dB += 6) {
    const int y = EQDBToY(Axis, h, dB);
    canvas.fillRect(1, y, w - 2, 1, dB == 0 ? kGridBright : kGridDim);
    if (dB != 0 && std::abs(dB) != int(Axis.ViewDBRange)) {
      canvas.setPen(kLabel);
      canvas.drawText(4, y - 2, QStringLiteral("%1%2").arg(dB > 0 ? QStringLiteral("+") : QString()).arg(dB));
    }
  }
  canvas.setRenderHint(QPainter::Antialiasing);
  auto drawAnalyzer = [&](const TSample32* s, TColor colour, const TSample32* under) {
    // At least two samples are needed, because the column spacing divides by n - 1.
    if (s == nullptr || s->Data == nullptr || s->Length < 2) return;
    const QColor c = ColorToQColor(colour);
    const int n = s->Length;
    if (AnalyzerSolid) {
      canvas.setRenderHint(QPainter::Antialiasing, false);
      for (int i = 0; i < n; ++i) {
        const float v = std::clamp((*s)[i], 0.0f, 1.0f);
        const float below = under && under->Data && i < under->Length ? std::clamp((*under)[i], 0.0f, 1.0f) : 0.0f;
        if (under && v <= below) continue;  // the second shows only where it is higher
        // For w = 402 and n = 101, sample 50 starts at column 201 and each bar is 4 pixels wide.
        // With more samples than columns the width stays at 1.
        const int x = 1 + i * (w - 2) / (n - 1);
        const int y = int(std::lround((1 - v) * (h - 2) + 1));
        canvas.fillRect(x, y, std::max(1, (w - 2) / (n - 1)), h - 1 - y, c);
      }
      canvas.setRenderHint(QPainter::Antialiasing, true);
      return;
    }
    QPainterPath path;
    for (int i = 0; i < n; ++i) {
      const double x = 1 + double(i) * (w - 2) / (n - 1);
      const double y = (1 - double((*s)[i])) * (h - 2) + 1;
      if (i == 0) path.moveTo(x, y); else path.lineTo(x, y);
    }
    canvas.setPen(QPen(c, 1.2));
    canvas.drawPath(path);
  };
  drawAnalyzer(Analyzer, AnalyzerColor, nullptr);
  // Line curves do not hide each other, so the comparison with the first analyzer is passed in
  // solid mode only.
  drawAnalyzer(Analyzer2, Analyzer2Color, AnalyzerSolid ? Analyzer : nullptr);
  // The combined response of every band's stages.
  QPainterPath response;
  for (int x = 1; x <= w - 2; ++x) {
    const double f = EQXToFrequency(Axis, w, x);
    double magnitude = 1.0;
    // The filters act one after another, so their linear magnitudes multiply: 2 and 0.5 give 1,
    // which is 0 dB.
    for (int32_t b = 0; b < numBands_; ++b) magnitude *= EQFilterMagnitude(filters_[size_t(b)], f, SampleRate);
    // The logarithm of 0 is minus infinity, so a zero magnitude is drawn at the lower edge
    // instead.
    const double dB = magnitude > 0 ? 20.0 * std::log10(magnitude) : -Axis.ViewDBRange;
    const double y = std::clamp<double>(EQDBToY(Axis, h, dB), 1, h - 2);
    if (x == 1) response.moveTo(x, y); else response.lineTo(x, y);
  }
  canvas.setPen(QPen(ColorToQColor(GraphColor).lighter(170), 1.6));
  canvas.drawPath(response);
  canvas.setRenderHint(QPainter::Antialiasing, false);
  if (Editable) {
    for (int32_t b = 0; b < numBands_; ++b) {
      const QPoint c = HandleCentre(b);
      const bool highlight = HighlightSelected && (b == selected_ || b == hovered_);
      const QColor pen = highlight ? QColor(250, 250, 250) : QColor(190, 190, 190);
      const QRect box(c.x() - kHandle / 2, c.y() - kHandle / 2, kHandle, kHandle);
      canvas.setPen(pen);
      if (bands_[size_t(b)].Poles != 0) {
        canvas.drawLine(box.topLeft(), box.bottomRight());
        canvas.drawLine(box.topRight(), box.bottomLeft());
      } else {
        canvas.fillRect(box, highlight && b == selected_ ? ColorToQColor(GraphColor).lighter(200) : kPlotGround);
        // A one-pixel outline covers one pixel more than the rectangle's size, hence the shrink to
        // match the filled square.
        canvas.drawRect(box.adjusted(0, 0, -1, -1));
      }
    }
  }
  QFont text(QStringLiteral("Arial"));
  text.setPixelSize(11);
  canvas.setFont(text);
  canvas.setPen(QColor(200, 200, 200));
  if (mouseX_ >= 0)
    canvas.drawText(QRect(4, h - 18, w - 8, 16), Qt::AlignRight | Qt::AlignVCenter, QString::fromStdU16String(ReadoutAt(mouseX_)));
  if (!Caption.empty())
    canvas.drawText(QRect(4, h - 18, w - 8, 16), Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdU16String(Caption));
  // The frame around the plot area.
  canvas.setPen(kGridBright);
  canvas.drawRect(0, 0, w - 1, h - 1);
  // The painter has to finish with the sheet before the sheet is drawn to the screen.
  canvas.end();
  QPainter screen(this);
  screen.drawImage(QPoint(0, 0), sheet);
}

// A left press on empty ground clears the selection. A right press flips the poles between 0 and 1
// and leaves the selection alone.
void TEQFrequencyPlot::mousePressEvent(QMouseEvent* event) {
  if (!Editable) return;
  const QPoint p = event->position().toPoint();
  const int32_t band = BandAt(p);
  if (event->button() == Qt::LeftButton) {
    selected_ = band;
    dragging_ = band >= 0;
    update();
  } else if (event->button() == Qt::RightButton && band >= 0) {
    bands_[size_t(band)].Poles = bands_[size_t(band)].Poles != 0 ? 0 : 1;
    FireController(band, 2);
    update();
  }
}

void TEQFrequencyPlot::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  mouseX_ = p.x();
  if (dragging_ && selected_ >= 0) {
    TEQBand& b = bands_[size_t(selected_)];
    // Gain and frequency are both stored before the first callback, so a listener reading the band
    // sees one consistent position.
    b.Gain = float(std::clamp<double>(EQYToDB(Axis, height(), p.y()), -Axis.GainDBRange, Axis.GainDBRange));
    b.Frequency = EQXToFrequency(Axis, width(), p.x());
    FireController(selected_, 0);
    FireController(selected_, 1);
    if (OnGainChange) OnGainChange(this, selected_, b.Gain);
    if (OnFrequencyChange) OnFrequencyChange(this, selected_, b.Frequency);
  } else if (Editable) {
    const int32_t band = BandAt(p);
    if (band != hovered_) {
      hovered_ = band;
      if (OnBandHover) OnBandHover(this, band);
    }
  }
  if (OnMouseMoveFrequency) OnMouseMoveFrequency(this, EQXToFrequency(Axis, width(), p.x()));
  update();
}

void TEQFrequencyPlot::mouseReleaseEvent(QMouseEvent*) { dragging_ = false; }

void TEQFrequencyPlot::wheelEvent(QWheelEvent* event) {
  // Accepted even when nothing changes, so that a scrolling parent does not move under the
  // pointer.
  event->accept();
  if (!Editable) return;
  const int32_t band = BandAt(event->position().toPoint());
  if (band < 0) return;
  TEQBand& b = bands_[size_t(band)];
  // A usual wheel notch is 120 units and changes the width by 0.012, for example from 0.5 to
  // 0.512.
  b.Width = std::clamp(b.Width + float(event->angleDelta().y()) * 0.0001f, 0.0f, 1.0f);
  if (!EditablePoles) FireController(band, 2);
  update();
}

void TEQFrequencyPlot::leaveEvent(QEvent*) {
  mouseX_ = -1;
  hovered_ = -1;
  update();
}

}  // namespace chromlet
