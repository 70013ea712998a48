/*
 * Draws a sample view as one vertical bar per pixel column and lets the mouse change the visible
 * range and the markers. Zooming, scrolling and SetRange go through RangeChanged, which limits the
 * range, has Update rebuild the envelope and then calls OnScroll; painting only reads the finished
 * envelope. Marker editing runs from press through move to release and shares grabbed_, dragging_
 * and moved_, where grabbed_ is an index into a list the viewer does not own.
 */
#include "components/gui/WaveFormViewer.h"

#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "core/ShowMessageUniversal.h"
#include "core/gui/Images_Qt.h"

namespace chromlet {

namespace {
constexpr TColor kCentreLine = 5263440;  // $505050
constexpr TColor kLevelLines = 4210752;  // $404040
constexpr int kGrabPixels = 4;
constexpr int kBand = 10;  // the top and bottom bands where range markers are grabbed
constexpr int kFlag = 5;
}  // namespace

TWaveFormViewer::TWaveFormViewer(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  // Without tracking, Qt sends moves only while a button is down, and OnMouseMove would miss plain
  // hovering.
  setMouseTracking(true);
  // Qt then does not clear the background first, so paintEvent has to cover the whole widget.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TWaveFormViewer::SetColor(TColor c) {
  color_ = c;
  update();
}

void TWaveFormViewer::SetPlayCursor(int32_t sample) {
  playCursor_ = sample;
  update();
}

void TWaveFormViewer::SetView(const TSampleView& view) {
  view_ = view;
  // End -1 stands for no range yet. Update turns it into the whole length, so it must be set
  // before that call; OnScroll is not called on this path.
  range_ = {0, -1};
  Update();
}

void TWaveFormViewer::SetTrackList(const TTrackList& list) { SetView(SampleViewOfTrackList(list)); }

void TWaveFormViewer::SetRange(const TWaveRange& range) { RangeChanged(range); }

void TWaveFormViewer::Update() {
  try {
    const int32_t length = SampleViewLength(view_);
    if (length > 0) {
      if (range_.End == -1) range_ = {0, length};
      // End is the last visible sample, not one past it: a fresh view of 1000 samples ends at 999.
      range_.End = std::min(range_.End, length - 1);
      CalcWaveEnvelope(view_, range_.Start, range_.End, width(), SoftScale, minimum_, maximum_);
    } else {
      // An empty envelope makes paintEvent draw no columns, so nothing of the former samples stays
      // visible.
      minimum_.clear();
      maximum_.clear();
    }
  } catch (...) {
    ShowMessage("Waveform viewer update error");
  }
  // This is QWidget's repaint request, not a call to itself; it runs after a failure too.
  update();
}

// Does nothing without samples. Otherwise OnScroll is called even when the limited range equals
// the old one.
void TWaveFormViewer::RangeChanged(const TWaveRange& range) {
  const int32_t length = SampleViewLength(view_);
  if (length <= 0) return;
  range_ = WaveKeepInside(range, width(), length);
  Update();
  if (OnScroll) OnScroll(this);
}

void TWaveFormViewer::ZoomIn() {
  if (SampleViewLength(view_) > 0) RangeChanged(WaveZoom(range_, true, width(), SampleViewLength(view_)));
}

void TWaveFormViewer::ZoomOut() {
  if (SampleViewLength(view_) > 0) RangeChanged(WaveZoom(range_, false, width(), SampleViewLength(view_)));
}

int32_t TWaveFormViewer::SampleAtX(int32_t x) const { return WaveSampleAtX(range_, width(), SampleViewLength(view_), x); }

int32_t TWaveFormViewer::XAtSample(int32_t s) const { return WaveXAtSample(range_, width(), s); }

void TWaveFormViewer::resizeEvent(QResizeEvent*) { Update(); }

void TWaveFormViewer::paintEvent(QPaintEvent*) {
  const int w = width(), h = height(), half = h / 2;
  const qreal ratio = devicePixelRatioF();
  // The sheet has device pixels while drawing stays in widget units. Rounding up keeps the edge
  // covered: a width of 101 at ratio 1.5 gives 152 pixels.
  QImage sheet(int(std::ceil(w * ratio)), int(std::ceil(h * ratio)), QImage::Format_RGB32);
  sheet.setDevicePixelRatio(ratio);
  sheet.fill(Qt::black);
  {
    // The inner block ends this painter before the sheet itself is drawn to the screen.
    QPainter canvas(&sheet);
    canvas.fillRect(0, half, w, 1, ColorToQColor(kCentreLine));
    const int level = int(std::lround(half * 0.8));
    canvas.fillRect(0, half - level, w, 1, ColorToQColor(kLevelLines));
    canvas.fillRect(0, half + level, w, 1, ColorToQColor(kLevelLines));
    if (!Background.isNull()) canvas.drawImage(QPoint(0, 0), Background);
    canvas.setCompositionMode(GraphDrawMode);
    const QColor graph = ColorToQColor(color_);
    // The envelope can be shorter than the widget is wide, or empty. Both vectors are read with
    // the same index, so they must have the same length.
    const int columns = std::min(w, int(minimum_.size()));
    for (int x = 0; x < columns; ++x) {
      int y1, y2;
      if (Bipolar) {
        // half - 1 keeps full scale inside the widget: at height 200 the value 1 lands on row 1
        // and -1 on row 199.
        y1 = half - int(std::lround((half - 1) * minimum_[size_t(x)]));
        y2 = half - int(std::lround((half - 1) * maximum_[size_t(x)]));
      } else {
        // Values from 0 up use the whole height: at height 200, 0 lies on the bottom edge at 200
        // and 1 at row 2.
        y1 = h - int(std::lround((half - 1) * minimum_[size_t(x)] * 2));
        y2 = h - int(std::lround((half - 1) * maximum_[size_t(x)] * 2));
      }
      // Rows count downwards, so the minimum normally has the larger y. The + 1 below keeps a
      // column visible when both ends fall on the same row.
      if (y1 > y2) std::swap(y1, y2);
      canvas.fillRect(x, y1, 1, y2 - y1 + 1, graph);
    }
    canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (ShowMarkers && SampleViewLength(view_) > 0) {
      if (playCursor_ >= 0) canvas.fillRect(XAtSample(playCursor_), 0, 1, h, Qt::red);
      if (Markers != nullptr) {
        QFont small = font();
        small.setPixelSize(10);
        canvas.setFont(small);
        for (int32_t i = 0; i < Markers->Count(); ++i) {
          const TWavMarker& m = (*Markers)[i];
          if (m.Kind == 6) continue;
          const int x = XAtSample(m.Position);
          const QColor c = ColorToQColor(WavMarkerColor(m.Kind));
          if (m.Kind != 1 && m.Kind != 2) {
            // Exclusive-or: the line shows over the graph and over other markers.
            canvas.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            canvas.setPen(QPen(c, 1));
            // Kind 13 may slant, from Position at the top to Position2 at the bottom; a negative
            // Position2 leaves it upright.
            const int bottomX = m.Kind == 13 && m.Position2 >= 0 ? XAtSample(m.Position2) : x;
            canvas.drawLine(QPointF(x + 0.5, 0), QPointF(bottomX + 0.5, h - 1));
            canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
            if (!m.Name.empty()) {
              canvas.setPen(c);
              canvas.drawText(x + 1, 1 + QFontMetrics(small).ascent(), QString::fromStdString(m.Name));
            }
          }
          // Start flags point right into their pair, end flags left.
          const int dir = m.Kind == 3 || m.Kind == 1 ? 1 : -1;
          // Flags of kinds 3 and 4 sit at the bottom and those of 1 and 2 at the top, the same
          // edges where MarkerAt lets them be grabbed.
          if (m.Kind == 3 || m.Kind == 4) {
            const QPolygon flag({QPoint(x, h - 1 - kFlag), QPoint(x + dir * kFlag, h - 1), QPoint(x, h - 1)});
            canvas.setPen(c);
            canvas.setBrush(c);
            canvas.drawPolygon(flag);
          } else if (m.Kind == 1 || m.Kind == 2) {
            const QPolygon flag({QPoint(x, 0), QPoint(x + dir * kFlag, 0), QPoint(x, kFlag)});
            canvas.setPen(c);
            canvas.setBrush(c);
            canvas.drawPolygon(flag);
          }
        }
      }
    }
  }
  QPainter screen(this);
  screen.drawImage(QPoint(0, 0), sheet);
}

void TWaveFormViewer::wheelEvent(QWheelEvent* event) {
  const int32_t length = SampleViewLength(view_);
  event->accept();
  if (length <= 0) return;
  const int delta = event->angleDelta().y();
  // A purely sideways turn has no vertical part, and with Ctrl held a 0 would count as zooming
  // out.
  if (delta == 0) return;
  if (event->modifiers().testFlag(Qt::ControlModifier)) {
    RangeChanged(WaveZoom(range_, delta > 0, width(), length));
  } else {
    RangeChanged(WaveScroll(range_, delta, width(), length));
  }
}

// Returns the first marker in list order within reach, not the nearest. At height 200, kinds 1 and
// 2 answer above row 10, kinds 3 and 4 below row 190, and kinds 0 and 5 in between; other kinds
// cannot be grabbed.
int32_t TWaveFormViewer::MarkerAt(QPoint p) const {
  if (Markers == nullptr) return -1;
  const int h = height();
  const double perPixel = width() > 1 ? double(range_.End - range_.Start) / (width() - 1) : 0.0;
  // The reach is in samples: 0..9990 across 1000 pixels is 10 samples per pixel, so 44. The added
  // 4 keeps markers within reach when one sample spans many pixels.
  const double reach = kGrabPixels * perPixel + 4;
  const int32_t s = SampleAtX(p.x());
  for (int32_t i = 0; i < Markers->Count(); ++i) {
    const TWavMarker& m = (*Markers)[i];
    bool band = false;
    if (m.Kind == 0 || m.Kind == 5) band = p.y() >= kBand && p.y() <= h - kBand;
    if (m.Kind == 3 || m.Kind == 4) band = p.y() > h - kBand;
    if (m.Kind == 1 || m.Kind == 2) band = p.y() < kBand;
    if (band && std::abs(double(m.Position) - s) <= reach) return i;
  }
  return -1;
}

void TWaveFormViewer::mousePressEvent(QMouseEvent* event) {
  if (MarkersActive() && SampleViewLength(view_) > 0) {
    const QPoint p = event->position().toPoint();
    grabbed_ = MarkerAt(p);
    moved_ = false;
    if (event->button() == Qt::RightButton) {
      if (grabbed_ >= 0) {
        const int32_t kind = (*Markers)[grabbed_].Kind;
        // Range markers, kinds 1 to 4, are not deleted by a right click; they go on to be dragged.
        if (kind < 1 || kind > 4) {
          Markers->Delete(grabbed_);
          // The index no longer names the deleted marker, so it is cleared before the handler
          // runs.
          grabbed_ = -1;
          update();
          if (OnMarkersChange) OnMarkersChange(this);
          return;
        }
      } else {
        grabbed_ = Markers->Add(SampleAtX(p.x()), -1, "", 0, 0, 0);
        // A new marker counts as moved, so the release sorts and reports it even if the mouse
        // stays still. It can be dragged at once with the same press.
        moved_ = true;
        update();
      }
    }
    if (grabbed_ >= 0) {
      dragging_ = true;
      return;  // a grabbed marker keeps the press to itself
    }
  }
  QWidget::mousePressEvent(event);
}

void TWaveFormViewer::mouseMoveEvent(QMouseEvent* event) {
  // The list belongs to someone else and may have shrunk since the press, so the index is checked
  // on each move.
  if (dragging_ && grabbed_ >= 0 && Markers != nullptr && grabbed_ < Markers->Count()) {
    const int32_t s = SampleAtX(int32_t(event->position().x()));
    TWavMarker& m = (*Markers)[grabbed_];
    m.Position = s;
    // A start marker pushes its end along, an end marker its start.
    if (m.Kind == 3 || m.Kind == 1) {
      // Kinds pair as 1 with 2 and 3 with 4. A start dragged to 500 past an end at 400 takes the
      // end to 500, so the two never cross here.
      const int32_t end = Markers->FindKind(0, m.Kind + 1);
      if (end >= 0 && (*Markers)[end].Position < s) (*Markers)[end].Position = s;
    } else if (m.Kind == 4 || m.Kind == 2) {
      const int32_t start = Markers->FindKind(0, m.Kind - 1);
      if (start >= 0 && (*Markers)[start].Position > s) (*Markers)[start].Position = s;
    }
    moved_ = true;
    update();
    return;
  }
  if (OnMouseMove) OnMouseMove(this, event);
  QWidget::mouseMoveEvent(event);
}

void TWaveFormViewer::mouseReleaseEvent(QMouseEvent* event) {
  if (dragging_) {
    dragging_ = false;
    grabbed_ = -1;
    if (moved_ && Markers != nullptr) {
      // Sorting waits for the release because it can change indices, and grabbed_ must keep naming
      // the same marker during the drag. A click that moved nothing neither sorts nor reports.
      Markers->Sort();
      update();
      if (OnMarkersChange) OnMarkersChange(this);
    }
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

void TWaveFormViewer::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  // Takes the keyboard focus from whichever widget had it as soon as the pointer enters; a focus
  // policy of NoFocus turns this off.
  if (isVisible() && isEnabled() && focusPolicy() != Qt::NoFocus) setFocus(Qt::MouseFocusReason);
}

}  // namespace chromlet
