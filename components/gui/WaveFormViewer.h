// The waveform viewer of the developer views: a float array drawn as a min/max envelope per
// pixel column (components/WaveFormViewer.h computes it), zoomed with Ctrl and the wheel and
// scrolled with the wheel alone, with optional markers that the mouse moves, adds and deletes.
// Colours are TColor ($00BBGGRR). Main thread only.
#pragma once

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <functional>
#include <vector>

#include "components/WavMarkersList.h"
#include "components/WaveFormViewer.h"
#include "core/Images.h"

namespace chromlet {

class TWaveFormViewer : public QWidget {
  Q_OBJECT
  Q_PROPERTY(uint Color READ Color WRITE SetColor)

 public:
  explicit TWaveFormViewer(QWidget* parent = nullptr);

  QPainter::CompositionMode GraphDrawMode = QPainter::CompositionMode_SourceOver;
  bool Bipolar = true;
  bool MoveMarkers = true;
  bool ShowMarkers = false;
  bool CreateProfile = false;
  bool SoftScale = true;
  QImage Background;

  TColor Color() const { return color_; }
  void SetColor(TColor c);
  int32_t PlayCursor() const { return playCursor_; }
  void SetPlayCursor(int32_t sample);

  // The samples shown (not owned); a fresh view starts over its whole length.
  void SetView(const TSampleView& view);
  void SetTrackList(const TTrackList& list);
  const TSampleView& View() const { return view_; }
  // Not owned; none by default.
  TWavMarkersList* Markers = nullptr;

  const TWaveRange& Range() const { return range_; }
  void SetRange(const TWaveRange& range);
  const std::vector<float>& EnvelopeMin() const { return minimum_; }
  const std::vector<float>& EnvelopeMax() const { return maximum_; }
  int32_t GrabbedMarker() const { return grabbed_; }

  // Rebuilds the envelope and repaints; reports "Waveform viewer update error" on failure.
  void Update();
  void ZoomIn();
  void ZoomOut();
  int32_t SampleAtX(int32_t x) const;
  int32_t XAtSample(int32_t s) const;

  std::function<void(TWaveFormViewer*)> OnScroll;
  std::function<void(TWaveFormViewer*)> OnMarkersChange;
  std::function<void(TWaveFormViewer*, QMouseEvent*)> OnMouseMove;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;

 private:
  void RangeChanged(const TWaveRange& range);
  int32_t MarkerAt(QPoint p) const;
  bool MarkersActive() const { return Markers != nullptr && MoveMarkers && ShowMarkers; }

  TSampleView view_;
  TWaveRange range_;
  std::vector<float> minimum_, maximum_;
  TColor color_ = 0x00E0C080;
  int32_t playCursor_ = -1;
  int32_t grabbed_ = -1;
  bool dragging_ = false;
  bool moved_ = false;
};

}  // namespace chromlet
