// The setting controls of a window kept in the settings store, one value per control under
// the control's value name (core/RegistryConfig.h ControlValueName), all in the key
// "Software\" + key name + "\". Only these exact classes are kept (a derived class is not):
// the labelled slider (its fraction, a Double), QComboBox (the index, at least 0), QLineEdit
// (the text), QSlider (the position), the folder and file selectors (UTF-8 paths) and
// QCheckBox (a Boolean); the dialogs' radio groups (class chromlet::TRadioGroupBox, met by name)
// keep their ItemIndex property (at least 0). A control whose "NotStored" property is true is
// left out both ways. A QTabWidget's pages are walked into with the same key. Texts and paths
// are UTF-8, so nothing is lost. Failures are shown (ShowMessage) with the key name in front;
// the walk goes on. Main thread only.
#pragma once

#include <string>

class QWidget;

namespace chromlet {

void SaveControlsToRegistry(QWidget* parent, const std::string& keyName);
void LoadControlsFromRegistry(QWidget* parent, const std::string& keyName);

}  // namespace chromlet
