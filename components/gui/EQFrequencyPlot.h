// The equaliser plot of the developer views: a logarithmic frequency axis, ±ViewDBRange dB,
// one or two analyzer curves, the combined response of the bands' filter stages and a handle
// per band that the mouse drags (gain and frequency), flips (right button: poles) and widens
// (wheel). A controller: band b's sub-value k is index b × ControllersPerBand + k. The filter
// coefficients are the owner's (SetBandFilter); the plot only draws them. Colours are TColor
// ($00BBGGRR). Main thread only.
#pragma once

#include <QImage>

#include <array>
#include <functional>
#include <string>

#include "components/EQFrequencyPlot.h"
#include "core/Images.h"
#include "core/Sample32.h"
#include "grading/gui/Controller_Qt.h"

namespace chromlet {

class TEQFrequencyPlot : public TControllerWidget {
  Q_OBJECT

 public:
  explicit TEQFrequencyPlot(QWidget* parent = nullptr);

  TEQAxis Axis;
  float SampleRate = 44100.0f;
  int32_t NumBands() const { return numBands_; }
  void SetNumBands(int32_t n);  // 1..8
  int32_t ControllersPerBand() const { return controllersPerBand_; }
  void SetControllersPerBand(int32_t n);  // 1..3
  TEQBand& Band(int32_t b) { return bands_[size_t(b)]; }
  const TEQBand& Band(int32_t b) const { return bands_[size_t(b)]; }
  void SetBandFilter(int32_t b, const TEQBandFilter& filter);

  // Not owned; the first is drawn in AnalyzerColor, the second where higher in Analyzer2Color.
  const TSample32* Analyzer = nullptr;
  const TSample32* Analyzer2 = nullptr;
  TColor GraphColor = 5267504;
  TColor AnalyzerColor = 6320192;
  TColor Analyzer2Color = 6320368;
  bool AnalyzerSolid = false;
  bool HighlightSelected = true;
  bool Editable = true;
  bool EditablePoles = true;
  QImage BackBitmap;
  std::u16string Caption;
  // The readout shows periods (rate / frequency, one decimal) while the rate is above 0.
  double PeriodRate = 0;

  int32_t SelectedBand() const { return selected_; }
  // The text at the bottom right for the mouse at x.
  std::u16string ReadoutAt(int32_t x) const;
  QPoint HandleCentre(int32_t band) const;

  std::function<void(TEQFrequencyPlot*, int32_t band, float gain)> OnGainChange;
  std::function<void(TEQFrequencyPlot*, int32_t band, int32_t frequency)> OnFrequencyChange;
  std::function<void(TEQFrequencyPlot*, int32_t frequency)> OnMouseMoveFrequency;
  std::function<void(TEQFrequencyPlot*, int32_t band)> OnBandHover;

  float GetSubValue(int32_t index) override;
  // Ignored while the controller number is below 1.
  void SetSubValue(int32_t index, float value) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  int32_t BandAt(QPoint p) const;
  void FireController(int32_t band, int32_t k);

  int32_t numBands_ = 6;
  int32_t controllersPerBand_ = 2;
  std::array<TEQBand, kEQMaxBands> bands_{};
  std::array<TEQBandFilter, kEQMaxBands> filters_{};
  int32_t selected_ = -1;
  int32_t hovered_ = -1;
  int32_t mouseX_ = -1;
  bool dragging_ = false;
};

}  // namespace chromlet
