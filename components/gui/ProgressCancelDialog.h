// The progress window of long operations: a gauge 0..100 and a Cancel button. It is
// application-modal while shown, so the events its SetProgress lets through reach only it
// (Cancel, repaints) and no other window can change what the running operation reads. Closing
// it means cancelling: the close is refused and the flag set. Main thread only.
#pragma once

#include <QDialog>

#include <string>

#include "lut/Lib3DLUT.h"

class QProgressBar;
class QPushButton;

namespace chromlet {

class TStyleGui;

class TProgressCancelDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TProgressCancelDialog(QWidget* mainWindow = nullptr);

  // Clears the flag, sets the caption and shows the dialog (centred on its main window).
  void StartProgress(const std::u16string& caption);
  // When value differs from the gauge's: sets it and lets the pending events run. The
  // cancelled flag as it is afterwards.
  bool SetProgress(int value);
  // SetProgress as the LUT operations take it.
  TLutProgressCallback ProgressCallback();
  bool Cancelled() const { return cancelled_; }

  QProgressBar* ProgressGauge() const { return gauge_; }
  QPushButton* CancelButton() const { return cancelButton_; }

 public slots:
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QProgressBar* gauge_;
  QPushButton* cancelButton_;
  TStyleGui* skin_;
  bool cancelled_ = false;
};

}  // namespace chromlet
