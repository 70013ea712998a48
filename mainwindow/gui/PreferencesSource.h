// The main window's preferences read from the preferences window, once it exists (until then
// its defaults). Main thread only.
#pragma once

#include "mainwindow/ChromletMain.h"

namespace chromlet {

class TChromletPreferencesForm;

class TPreferencesFormSource : public TPreferencesSource {
 public:
  TChromletPreferencesForm* Form = nullptr;
  TChromletPreferences Preferences() const override;
};

}  // namespace chromlet
