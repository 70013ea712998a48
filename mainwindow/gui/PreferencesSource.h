// The main window's preferences read from the preferences window, once it exists (until then
// its defaults). Main thread only.
#pragma once

#include "mainwindow/ChromletMain.h"

namespace chromlet {

class TChromletPreferencesForm;

class TPreferencesFormSource : public TPreferencesSource {
 public:
  TChromletPreferencesForm* Form = nullptr;
  // The values the window has no control for yet (and, before it exists, all of them).
  TChromletPreferences Values;
  TChromletPreferences Preferences() const override;
  void SetPreferences(const TChromletPreferences& values) override;
  bool HasWindow() const override { return Form != nullptr; }
  bool ShowModal() override;
  void LoadFromSettings() override;
  void SaveToSettings() override;
};

}  // namespace chromlet
