// "Save ICC profile as...": the profile's class, its input-profile options and the base
// profile. Made once, kept. Main thread only.
#pragma once

#include <QDialog>

#include <cstdint>

#include "windows/ChromletICCSaveDialog.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace chromlet {

class TKivSettingsFileSelector;
class TRadioGroupBox;
class TStyleGui;

class TChromletICCSaveDialogForm : public QDialog {
  Q_OBJECT

 public:
  explicit TChromletICCSaveDialogForm(QWidget* parent = nullptr);

  TRadioGroupBox* ICCTypeRadioGroup = nullptr;
  QCheckBox* LogCLutCheckBox = nullptr;
  QCheckBox* ResetWhiteBalanceCheckBox = nullptr;
  QCheckBox* Gamma18CheckBox = nullptr;
  QCheckBox* CreateCostyleCheckBox = nullptr;
  QCheckBox* BaseOnICCProfileCheckBox = nullptr;
  TKivSettingsFileSelector* BaseICCFileSelector = nullptr;
  QLabel* LutSizeLabel = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  int32_t LutSizeShown = 0;

  void ICCTypeRadioGroupClick();
  // Keeps the dialog open (message and beep) while "Base on profile:" names no file.
  void OKBtnClick();
  TICCSaveOptions Options() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  TStyleGui* skin_ = nullptr;
};

}  // namespace chromlet
