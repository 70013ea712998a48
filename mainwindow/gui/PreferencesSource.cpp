#include "mainwindow/gui/PreferencesSource.h"

#include "windows/gui/ChromletPreferences.h"

namespace chromlet {

TChromletPreferences TPreferencesFormSource::Preferences() const {
  TChromletPreferences p;
  if (Form == nullptr) return p;
  p.Language = std::max(Form->Index("LanguageComboBox"), 0);
  p.LUTSize = Form->LutSize();
  p.DefaultPickerMode = std::max(Form->Index("DefaultPickerModeComboBox"), 0);
  p.OpenCLEnable = Form->Checked("OpenCLEnableCheckBox");
  p.ClipToWhite = Form->Checked("ClipToWhiteCheckBox");
  p.ModalPluginMode = Form->Checked("ModalPluginModeCheckBox");
  p.ConfirmExit = Form->Checked("ConfirmExitCheckBox");
  p.SaveReferenceImage = Form->Checked("SaveReferenceImageCheckBox");
  p.SaveSwatchesOnClose = Form->Checked("SaveSwatchesOnCloseCheckBox");
  p.DisablePopupNotifiers = Form->Checked("DisablePopupNotifiersCheckBox");
  return p;
}

}  // namespace chromlet
