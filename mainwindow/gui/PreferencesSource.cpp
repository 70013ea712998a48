/*
 * Moves preference values between a plain struct and the controls of the preferences window.
 * Values keeps the last set given; Preferences starts from it and overwrites what the window has
 * controls for, so other fields keep their stored value. Without a window Values alone answers,
 * and ShowModal counts as not accepted.
 */
#include "mainwindow/gui/PreferencesSource.h"

#include <QCheckBox>
#include <QComboBox>

#include "windows/gui/ChromletPreferences.h"

namespace chromlet {

namespace {

// The check boxes the window reads its preferences from, by their members.
struct TCheckField {
  // Pairs a control's name with a pointer to member, so one table drives both directions; a new
  // check box needs just one more row.
  const char* Name;
  bool TChromletPreferences::*Field;
};
constexpr TCheckField kChecks[] = {
    {"OpenCLEnableCheckBox", &TChromletPreferences::OpenCLEnable},
    {"ClipToWhiteCheckBox", &TChromletPreferences::ClipToWhite},
    {"ModalPluginModeCheckBox", &TChromletPreferences::ModalPluginMode},
    {"ConfirmExitCheckBox", &TChromletPreferences::ConfirmExit},
    {"SaveReferenceImageCheckBox", &TChromletPreferences::SaveReferenceImage},
    {"SaveSwatchesOnCloseCheckBox", &TChromletPreferences::SaveSwatchesOnClose},
    {"DisablePopupNotifiersCheckBox", &TChromletPreferences::DisablePopupNotifiers},
    {"BorderColorPlanesCheckBox", &TChromletPreferences::BorderColorPlanes},
};

}  // namespace

void TPreferencesFormSource::SetPreferences(const TChromletPreferences& values) {
  // Stored before the window test, so the values hold even when there are no controls to fill.
  Values = values;
  if (Form == nullptr) return;
  for (const TCheckField& c : kChecks)
    if (QCheckBox* box = Form->CheckBox(c.Name)) box->setChecked(values.*c.Field);
  if (QComboBox* box = Form->ComboBox("LanguageComboBox")) box->setCurrentIndex(values.Language);
  if (QComboBox* box = Form->ComboBox("DefaultPickerModeComboBox")) box->setCurrentIndex(values.DefaultPickerMode);
  if (QComboBox* box = Form->ComboBox("BackgroundColorComboBox")) box->setCurrentIndex(values.BackgroundColor);
  Form->RawSettingsChanged = values.RawSettingsChanged;
}

bool TPreferencesFormSource::ShowModal() { return Form != nullptr && Form->exec() == QDialog::Accepted; }

void TPreferencesFormSource::LoadFromSettings() {
  if (Form != nullptr) Form->LoadFromRegistry();
}

void TPreferencesFormSource::SaveToSettings() {
  if (Form != nullptr) Form->SaveToRegistry();
}

TChromletPreferences TPreferencesFormSource::Preferences() const {
  TChromletPreferences p = Values;
  if (Form == nullptr) return p;
  // A combo box without a selection has index -1 in Qt; it is read as the first entry, 0.
  p.Language = std::max(Form->Index("LanguageComboBox"), 0);
  p.LUTSize = Form->LutSize();
  p.DefaultPickerMode = std::max(Form->Index("DefaultPickerModeComboBox"), 0);
  p.BackgroundColor = std::max(Form->Index("BackgroundColorComboBox"), 0);
  for (const TCheckField& c : kChecks) p.*c.Field = Form->Checked(c.Name);
  p.RawSettingsChanged = Form->RawSettingsChanged;
  return p;
}

}  // namespace chromlet
