// The "3DLUT Smoothing" dialog: method, iterations and the two protections over a copy of the
// External LUT step's LUT, the smoothed or the unsmoothed LUT shown live in the step while it
// is open. The recipe and the host are Qt-free (windows/ChromletSmoothDlg.h).
#pragma once

#include <QDialog>

#include <memory>

#include "windows/ChromletSmoothDlg.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;

namespace chromlet {

class TChromletSmoothDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TChromletSmoothDlg(TSmoothingHost& host, QWidget* parent = nullptr);
  ~TChromletSmoothDlg() override;

  QComboBox* LutSmoothingMethodComboBox = nullptr;
  QLabel* ColorModelLabelBox = nullptr;
  QLabel* SmoothIterationsLabel = nullptr;
  QSlider* SmoothIterationsScrollBar = nullptr;
  QCheckBox* ProtectNeutralsGlyphSwitch = nullptr;
  QCheckBox* ProtectBlacksGlyphSwitch = nullptr;
  QCheckBox* ShowEffectCheckBox = nullptr;
  QPushButton* MatchOKButton = nullptr;
  QPushButton* MatchCancelButton = nullptr;

  std::unique_ptr<T3DLut> UnsmoothedLut;
  std::unique_ptr<T3DLut> SmoothedLut;

  TSmoothSettings Settings() const;
  void ApplyLutSmoothing();
  void ShowSmoothingEffect();
  // Runs the dialog modally over the step's LUT: true on OK (the command of the main window
  // wraps it in SmoothExternalLutCommand).
  bool Execute();

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

 private:
  void UpdateIterationsCaption();
  TSmoothingHost& host_;
};

}  // namespace chromlet
