// The spectrum dialog of the developer views: the equaliser plot, used for display only (no band
// handles), showing one spectrum between two frequencies, its readout in periods when a rate is
// given, over OK and Cancel. Made on
// first use and kept. Main thread only.
#pragma once

#include <QDialog>

#include "core/Sample32.h"

class QPushButton;
class QFrame;

namespace chromlet {

class TEQFrequencyPlot;
class TGraphBox;
class TStyleGui;
class TWaveFormViewer;

class TSampleModalDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TSampleModalDlg(QWidget* parent = nullptr);

  // The plot set to lowest .. highest with the spectrum as its first analyzer curve; a rate
  // above 0 makes the readout periods (rate / frequency).
  void Prepare(const TSample32& spectrum, double rate, double highest, double lowest);

  TEQFrequencyPlot* EQFrequencyPlot1() const { return plot_; }
  TGraphBox* GraphBox1() const { return graph_; }
  TWaveFormViewer* WaveFormViewer1() const { return viewer_; }
  QPushButton* OKButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }

 private:
  QFrame* frame_;
  TGraphBox* graph_;
  TWaveFormViewer* viewer_;
  TEQFrequencyPlot* plot_;
  QPushButton* ok_;
  QPushButton* cancel_;
  TStyleGui* skin_;
  TSample32 spectrum_;
};

// The dialog (made on first use) shown modally over owner; the modal result.
int ShowSampleModal(const TSample32& spectrum, QWidget* owner, double rate, double highest, double lowest);
// The kept dialog, or none before the first use.
TSampleModalDlg* SampleModalDlg();

}  // namespace chromlet
