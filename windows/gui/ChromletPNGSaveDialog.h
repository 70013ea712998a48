// "Save PNG 3DLUT as...": the layout and the LUT size of a PNG LUT. Made once, kept; the
// choices stay from one export to the next. Main thread only.
#pragma once

#include <QDialog>

#include "windows/ChromletPNGSaveDialog.h"

class QPushButton;

namespace chromlet {

class TRadioGroupBox;
class TStyleGui;

class TChromletPNGSaveDialogForm : public QDialog {
  Q_OBJECT

 public:
  explicit TChromletPNGSaveDialogForm(QWidget* parent = nullptr);

  TRadioGroupBox* PNGFormatRadioGroup = nullptr;
  TRadioGroupBox* LUTSizeRadioGroup = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;

  void PNGFormatRadioGroupClick();
  TPNGSaveOptions Options() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  TStyleGui* skin_ = nullptr;
};

}  // namespace chromlet
