// The "Wave" window of the developer views: a distribution shown as a waveform, read as a
// sound from 40 Hz to 22050 Hz on a logarithmic axis. The mouse names the frequency and the
// note under it; the detune bar (−100..100 cents) moves the 89 semitone markers from 55 Hz.
// The marker list is made with the window; the markers show once ShowMarkers is set.
// Main thread only.
#pragma once

#include <QDialog>

#include "components/WavMarkersList.h"
#include "core/Sample32.h"

class QLabel;
class QPushButton;

namespace chromlet {

class TGlyphScrollBar;
class TStyleGui;
class TWaveFormViewer;

class TWaveWindowForm : public QDialog {
  Q_OBJECT

 public:
  static constexpr double kRate = 44100.0;
  static constexpr double kLowest = 40.0;

  explicit TWaveWindowForm(QWidget* parent = nullptr);

  // A copy of the values is shown.
  void SetSamples(const TSample32& samples);
  // The labels for the sample under x (with data).
  void ReadAt(int x);
  // The detune bar's change: the label and the 89 markers.
  void DetuneChanged();

  TWaveFormViewer* WaveFormViewer1() const { return viewer_; }
  TWavMarkersList& Markers() { return markers_; }
  QLabel* FreqLabel() const { return freqLabel_; }
  QLabel* NoteLabel() const { return noteLabel_; }
  QLabel* DetuneLabel() const { return detuneLabel_; }
  TGlyphScrollBar* TuneScrollBar() const { return tune_; }
  QPushButton* CloseButton() const { return close_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  TWaveFormViewer* viewer_;
  QWidget* panel_;
  QPushButton* close_;
  QLabel* freqLabel_;
  QLabel* noteLabel_;
  QLabel* detuneLabel_;
  TGlyphScrollBar* tune_;
  TStyleGui* skin_;
  TSample32 samples_;
  TWavMarkersList markers_;
};

}  // namespace chromlet
