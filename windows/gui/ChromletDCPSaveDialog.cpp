/*
 * Builds a fixed-size modal-style form in its constructor and turns its state into a
 * TDCPSaveOptions value. The constructor lays the widgets out by absolute pixel positions, skins
 * them and records their English texts. OK and Cancel are wired straight to accept and reject, so
 * nothing is checked or written here. The caller reads Options after the dialog has been accepted,
 * and the three division getters share one parser through Division.
 */
#include "windows/gui/ChromletDCPSaveDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "components/gui/SettingsSelectors.h"
#include "components/gui/StyleGUI.h"
#include "platform/Translation.h"
#include "windows/gui/ChromletRetranslate.h"

namespace chromlet {

void CenterOnScreen(QWidget* w);

namespace {
QString T(const char* english) { return TrText(english); }

// The parent owns the returned box, so callers keep the pointer without deleting it. The caption
// goes through the translation, while the object name stays the same in every language.
QCheckBox* NewCheck(QWidget* parent, const char* name, const char* caption, bool on, int x, int y) {
  auto* box = new QCheckBox(T(caption), parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setChecked(on);
  box->setGeometry(x, y, 220, 22);
  return box;
}

QLabel* NewLabel(QWidget* parent, const char* caption, int x, int y) {
  auto* label = new QLabel(T(caption), parent);
  label->setGeometry(x, y, 300, 20);
  return label;
}
}  // namespace

// The explicit window flags list the title, system menu and close button. Widgets are created in
// visual order, since Qt takes the tab order from the order of creation.
TChromletDCPSaveDialogForm::TChromletDCPSaveDialogForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("ChromletDCPSaveDialogForm"));
  setWindowTitle(T("Save DCP profile as..."));
  setFixedSize(480, 330);
  InheritHSVCheckBox = NewCheck(this, "InheritHSVCheckBox", "Inherit HSV", true, 12, 12);
  InheritLookTableCheckBox = NewCheck(this, "InheritLookTableCheckBox", "Inherit LookTable", true, 12, 38);
  InheritToneCurveCheckBox = NewCheck(this, "InheritToneCurveCheckBox", "Inherit Tone Curve", true, 12, 64);
  LogCLutCheckBox = NewCheck(this, "LogCLutCheckBox", "LUT designed for LogC", false, 245, 12);
  ResetWhiteBalanceCheckBox = NewCheck(this, "ResetWhiteBalanceCheckBox", "Reset White Balance", true, 245, 38);
  Gamma18CheckBox = NewCheck(this, "Gamma18CheckBox", "Gamma 1.8 for Capture1", true, 245, 64);
  // The box stays hidden after the dialog is shown, because Qt does not show a child that was
  // hidden explicitly. Options does not read it.
  Gamma18CheckBox->hide();
  NewLabel(this, "Look Table Dimensions", 12, 100);
  DimensionsComboBox = new QComboBox(this);
  DimensionsComboBox->setObjectName(QStringLiteral("DimensionsComboBox"));
  for (const char* item : kDCPDimensionItems) DimensionsComboBox->addItem(QString::fromLatin1(item));
  // The last entry of kDCPDimensionItems is preselected. With four entries, for example, count() -
  // 1 gives index 3. An entry added at the end of that array therefore becomes the new default.
  DimensionsComboBox->setCurrentIndex(DimensionsComboBox->count() - 1);
  DimensionsComboBox->setGeometry(245, 97, 160, 26);
  NewLabel(this, "Base profile:", 12, 136);
  BaseDCPFileSelector = new TKivSettingsFileSelector(this);
  BaseDCPFileSelector->setObjectName(QStringLiteral("BaseDCPFileSelector"));
  // The mask holds pairs of description and pattern divided by bars: the first pair shows *.dcp
  // files, the second shows every file.
  BaseDCPFileSelector->Mask = "DNG Camera Profiles (*.dcp)|*.dcp|All files (*.*)|*.*";
  BaseDCPFileSelector->setGeometry(12, 158, 456, 24);
  NewLabel(this, "Save Lightroom curves preset to:", 12, 196);
  LightroomPresetsDirectorySelector = new TKivSettingsDirectorySelector(this);
  LightroomPresetsDirectorySelector->setObjectName(QStringLiteral("LightroomPresetsDirectorySelector"));
  LightroomPresetsDirectorySelector->setGeometry(12, 218, 456, 24);
  OKBtn = new QPushButton(T("OK"), this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  OKBtn->setDefault(true);
  OKBtn->setGeometry(302, 292, 80, 27);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  CancelBtn = new QPushButton(T("Cancel"), this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  CancelBtn->setGeometry(388, 292, 80, 27);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  CenterOnScreen(this);
  skin_ = ApplyOwnSkin(this, TStyleType::stBlack);
  // This runs last, when every captioned widget above has been created and still carries the text
  // given to it here.
  RememberEnglishTexts(this);
}

// The parameter word picks a number out of the chosen item's text, counted from 1: hue is 1,
// saturation 2, value 3. The parameter none is returned when the combo box has no current item, so
// the parser never sees a missing choice. The item texts are added untranslated, which keeps them
// readable for DCPDivisionOf in every language.
int32_t TChromletDCPSaveDialogForm::Division(int32_t word, int32_t none) const {
  if (DimensionsComboBox->currentIndex() < 0) return none;
  return DCPDivisionOf(DimensionsComboBox->currentText().toStdString(), word);
}

int32_t TChromletDCPSaveDialogForm::GetHueDivisions() const { return Division(1, 180); }
int32_t TChromletDCPSaveDialogForm::GetSatDivisions() const { return Division(2, 16); }
int32_t TChromletDCPSaveDialogForm::GetValDivisions() const { return Division(3, 64); }

// The values are copied out of the widgets, so the result stays usable after the dialog closes.
// Calling it twice simply reads the current state twice.
TDCPSaveOptions TChromletDCPSaveDialogForm::Options() const {
  TDCPSaveOptions o;
  o.InheritHSV = InheritHSVCheckBox->isChecked();
  o.InheritLookTable = InheritLookTableCheckBox->isChecked();
  o.InheritToneCurve = InheritToneCurveCheckBox->isChecked();
  o.ResetWhiteBalance = ResetWhiteBalanceCheckBox->isChecked();
  o.HueDivisions = GetHueDivisions();
  o.SatDivisions = GetSatDivisions();
  o.ValDivisions = GetValDivisions();
  o.BaseProfile = BaseDCPFileSelector->FileName();
  o.LightroomPresetsFolder = LightroomPresetsDirectorySelector->Directory();
  return o;
}

}  // namespace chromlet
