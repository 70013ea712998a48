/*
 * Shows a sample array over a logarithmic frequency axis and reads off the frequency and note
 * under the pointer. The viewer's mouse callback leads to ReadAt, while the detune bar and new
 * samples lead to DetuneChanged, which rebuilds the semitone markers. Both use the same axis
 * formula in opposite directions, so a change to one needs the same change in the other.
 */
#include "components/gui/WaveWindow.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include <cmath>
#include <string>

#include "components/gui/GlyphScrollBar.h"
#include "components/gui/StyleGUI.h"
#include "components/gui/WaveFormViewer.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {
constexpr int kPanelHeight = 44;
// The axis runs from kLowest to half of kRate; this is its length in octaves.
double AxisOctaves() { return std::log2(TWaveWindowForm::kRate / 2 / TWaveWindowForm::kLowest); }
QString Tr(const char* text) { return QString::fromStdString(_(text)); }
}  // namespace

TWaveWindowForm::TWaveWindowForm(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::WindowMinMaxButtonsHint),
      viewer_(new TWaveFormViewer(this)),
      panel_(new QWidget(this)),
      close_(new QPushButton(panel_)),
      freqLabel_(new QLabel(panel_)),
      noteLabel_(new QLabel(panel_)),
      detuneLabel_(new QLabel(panel_)),
      tune_(new TGlyphScrollBar(panel_)) {
  setObjectName(QStringLiteral("Wave"));
  setWindowTitle(Tr("Wave"));
  resize(734, 471);
  viewer_->setObjectName(QStringLiteral("WaveFormViewer1"));
  viewer_->MoveMarkers = true;
  // The viewer keeps only this pointer, and DetuneChanged refills the list behind it.
  viewer_->Markers = &markers_;
  viewer_->OnMouseMove = [this](TWaveFormViewer*, QMouseEvent* e) { ReadAt(int(e->position().x())); };
  panel_->setObjectName(QStringLiteral("Panel1"));
  close_->setObjectName(QStringLiteral("CloseButton"));
  close_->setText(Tr("Close"));
  connect(close_, &QPushButton::clicked, this, [this] { done(1); });
  freqLabel_->setObjectName(QStringLiteral("FreqLabel"));
  noteLabel_->setObjectName(QStringLiteral("NoteLabel"));
  detuneLabel_->setObjectName(QStringLiteral("DetuneLabel"));
  freqLabel_->setText(Tr("Freq: "));
  detuneLabel_->setText(Tr("Detune: ") + QStringLiteral("0"));
  tune_->setObjectName(QStringLiteral("TuneScrollBar"));
  tune_->SetMin(-100);
  tune_->SetMax(100);
  tune_->SetPositionSilent(0);
  tune_->setToolTip(Tr("Detune in cents"));
  tune_->OnChange = [this](TController*) { DetuneChanged(); };
  // Comes last so that the child controls exist when the skin is applied to them.
  skin_ = ApplyOwnSkin(this, TStyleType::stBlack);
}

void TWaveWindowForm::resizeEvent(QResizeEvent*) {
  const int w = width(), h = height();
  viewer_->setGeometry(0, 0, w, std::max(1, h - kPanelHeight));
  panel_->setGeometry(0, h - kPanelHeight, w, kPanelHeight);
  freqLabel_->setGeometry(12, 13, 110, 18);
  noteLabel_->setGeometry(128, 13, 130, 18);
  detuneLabel_->setGeometry(264, 13, 90, 18);
  // The bar takes the width left between the labels and the button, 278 pixels in a window 734
  // wide, and never less than 60.
  tune_->setGeometry(356, 14, std::max(60, w - 356 - 100), 17);
  close_->setGeometry(w - 87, 10, 75, 25);
}

void TWaveWindowForm::SetSamples(const TSample32& samples) {
  // The viewer does not own its samples, so the window keeps a copy for it to point at. SetView
  // comes before DetuneChanged because marker positions depend on the new length.
  samples_.CopyFrom(samples);
  viewer_->SetView(SampleViewOf(samples_));
  DetuneChanged();
}

void TWaveWindowForm::ReadAt(int x) {
  const int32_t length = SampleViewLength(viewer_->View());
  if (length <= 0) return;
  const int32_t i = viewer_->SampleAtX(x);
  // Equal steps along the array are equal musical intervals: on a 10-octave axis the middle would
  // be 32 times kLowest.
  const double f = kLowest * std::exp2(double(i) / length * AxisOctaves());
  freqLabel_->setText(Tr("Freq: ") + QString::number(std::lround(f)));
  // 1200 cents make an octave. Only the note uses the detuned value; the frequency label shows the
  // plain one.
  const double detuned = f * std::exp2(tune_->Position() / 1200.0);
  noteLabel_->setText(QString::fromStdString(NoteText(detuned)));
}

void TWaveWindowForm::DetuneChanged() {
  const int detune = tune_->Position();
  detuneLabel_->setText(Tr("Detune: ") + QString::number(detune));
  markers_.Clear();
  const int32_t length = SampleViewLength(viewer_->View());
  if (length > 0) {
    for (int i = 0; i <= 88; ++i) {
      // Semitones from 55 Hz (A) up, divided by the detune so that each marker sits where ReadAt
      // finds the exact note. At +100 cents the 110 Hz marker moves to about 103.8 Hz.
      const double f = 55.0 * std::exp2(i / 12.0) / std::exp2(detune / 1200.0);
      const auto position = int32_t(std::lround(std::log2(f / kLowest) * length / AxisOctaves()));
      // Three semitones above A is C, so each C gets kind 12 and the other notes kind 8.
      markers_.Add(position, -1, "", 0, 0, i % 12 == 3 ? 12 : 8);
    }
  }
  viewer_->Update();
}

}  // namespace chromlet
