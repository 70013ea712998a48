// "Save DCP profile as...": what a DNG camera profile inherits from its base profile, its
// look-table dimensions, the base profile and the Lightroom preset folder. Made once, kept.
// Main thread only.
#pragma once

#include <QDialog>

#include <cstdint>

#include "windows/ChromletDCPSaveDialog.h"

class QCheckBox;
class QComboBox;
class QPushButton;

namespace chromlet {

class TKivSettingsDirectorySelector;
class TKivSettingsFileSelector;
class TStyleGui;

class TChromletDCPSaveDialogForm : public QDialog {
  Q_OBJECT

 public:
  explicit TChromletDCPSaveDialogForm(QWidget* parent = nullptr);

  QCheckBox* InheritHSVCheckBox = nullptr;
  QCheckBox* InheritLookTableCheckBox = nullptr;
  QCheckBox* InheritToneCurveCheckBox = nullptr;
  QCheckBox* LogCLutCheckBox = nullptr;  // shown, without effect
  QCheckBox* ResetWhiteBalanceCheckBox = nullptr;
  QCheckBox* Gamma18CheckBox = nullptr;  // never visible
  QComboBox* DimensionsComboBox = nullptr;
  TKivSettingsFileSelector* BaseDCPFileSelector = nullptr;
  TKivSettingsDirectorySelector* LightroomPresetsDirectorySelector = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  int32_t LutSizeShown = 0;

  // 180, 16 and 64 with no item chosen.
  int32_t GetHueDivisions() const;
  int32_t GetSatDivisions() const;
  int32_t GetValDivisions() const;
  TDCPSaveOptions Options() const;

 private:
  int32_t Division(int32_t word, int32_t none) const;

  TStyleGui* skin_ = nullptr;
};

}  // namespace chromlet
