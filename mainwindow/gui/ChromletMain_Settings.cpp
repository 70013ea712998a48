// The main window's settings in the store: its own values in their order, the recent lists,
// the window placements, the upgrades of older stores and the preview background.
// Values whose owner has no window yet are left in the store as they are.
#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QPointer>
#include <QSplitter>

#include "components/gui/ChromletHistory.h"
#include "components/gui/KivPanel.h"
#include "components/gui/StyleGUI.h"
#include "core/DebugLog.h"
#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "core/gui/RecentFiles_Qt.h"
#include "core/gui/RegistryConfig_Qt.h"
#include "windows/gui/ChromletPreferences.h"
#include "mainwindow/ChromletMain_Settings.h"
#include "connections/HTTPThread.h"
#include "mainwindow/gui/ChromletMain.h"
#include "platform/SettingsStore.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {

// Moves the main window's state between the program and the settings store, and applies what a
// change of it affects. Loading reads the preferences, then the recent lists, then the window's
// own values, and ends by applying the background and laying the window out; saving writes the
// same groups in the same order. The check tables serve both directions, so a menu item's stored
// name is given in one place. A full load also restores analyzer items, window placements and the
// splitter, while a cancelled Preferences dialog uses the partial load to bring the controls back.
// The update check joins in at the end, as a recorded reply triggers a save.
constexpr const char* kSettingsKey = "Software\\Chromlet\\";
constexpr const char* kRecentKeyName = "Chromlet";

void Debug(const std::string& text, int delta = 0) {
  if (DebugMode) DebugLogAdd(text, delta);
}

// The check items stored as Booleans, by value name and menu item; the analyzer's and the
// window flags are restored by a full load only.
struct TCheckValue {
  const char* Value;
  const char* Item;
  // True for rows that a partial load skips; saving writes them regardless.
  bool FullOnly;
};
// One row is read by the load and written by the save, so adding a row here is enough to store
// another item. The item name must match the one in the menu table, or the load skips it and the
// save stores false.
constexpr TCheckValue kCheckValues[] = {
    {"DiscardImageProfile", "MenuFileDiscardImageProfilesForDisplay", false},
    {"MenuViewSwatchesOnVectorscope", "MenuViewSwatchesOnVectorscope", false},
};
// Kept apart from the table above because load and save handle other values between the two.
constexpr TCheckValue kViewValues[] = {
    {"SyncReferenceZoom", "MenuViewSyncReferenceZoom", false},
    {"ColorPlane", "MenuViewColorPlane", false},
};
constexpr TCheckValue kAnalyzerValues[] = {
    {"AnalyzerHistogram", "AnalyzerHistogram1", true},
    {"AnalyzerWaveform", "AnalyzerWaveform1", true},
    {"AnalyzerAverages", "AnalyzerAverages1", true},
    {"AnalyzerVectorscope", "AnalyzerVectorscope1", true},
    {"AnalyzerLUTCurves", "Analyzer3DLUTCurves1", true},
    {"AnalyzerColorCircle", "AnalyzerColorcircle1", true},
    {"AnalyzerColorSort", "AnalyzerColorsort1", true},
    {"AnalyzerLUTStatistics", "Analyzer3DLUTStatistics1", true},
    {"AnalyzerGradient", "AnalyzerGradientAnalyzer1", true},
    {"SeparateImageWindow", "MenuViewSeparateimageWindow", true},
    {"WindowHistory", "MenuWindowHistory", true},
};

}  // namespace

// The three reading blocks fail independently: an exception in one is reported and the next still
// runs. With full false, the analyzer items, the placements and the splitter stay as the user has
// them.
void TChromletMainForm::LoadSettingsFromRegistry(bool full) {
  Debug("MainForm.LoadSettingsFromRegistry start");
  try {
    LoadPreferencesFromRegistry();
  } catch (...) {
    ShowMessageProc("Exception while reading settings");
  }
  // Copied after the preferences were read, so that the upgrade below starts from the stored
  // values and not from the defaults.
  TChromletPreferences prefs = Preferences();
  try {
    const std::pair<TRecentFiles*, const char*> lists[] = {
        {&RecentImages, kRecentListNames[0]},          {&RecentPresets, kRecentListNames[1]},
        {&RecentSwatches, kRecentListNames[2]},        {&RecentLuts, kRecentListNames[3]},
        {&RecentChannelMixerPresets, kRecentListNames[4]}, {&RecentProofingProfiles, kRecentListNames[5]}};
    // The pairing of lists and names must stay the same as in SaveSettingsToRegistry, otherwise
    // one list would come back with the entries of another.
    for (const auto& [list, name] : lists) list->LoadFromRegistry(kRecentKeyName, name);
    if (QMenu* menu = Menu("MenuFileRecentImages")) UpdateMenu(RecentImages, menu);
  } catch (...) {
    ShowMessageProc("Exception while reading settings");
  }
  try {
    TSettingsStore key;
    if (key.OpenKey(kSettingsKey, true)) {
      // Wraps a single read, so that one damaged value costs only itself: its field keeps what it
      // had and the reads after it go on. The failure shows in the debug log alone.
      const auto guard = [](const std::function<void()>& read) {
        try {
          read();
        } catch (...) {
          Debug("Exception while reading a setting");
        }
      };
      // A store without a version counts as current, while a version that exists but gives no
      // number counts as 0, the oldest.
      int32_t version = kSettingsVersion;
      if (key.ValueExists("SettingsVersion")) version = key.ReadInteger("SettingsVersion").value_or(0);
      UpgradeSettings(version, prefs);
      // The upgraded copy must be put back before the reads below, since the save directory is set
      // on a fresh copy of the current preferences.
      prefs_->SetPreferences(prefs);
      guard([&] {
        if (key.ValueExists("CustomICC")) CustomICC = UTF8ToWide(key.ReadString("CustomICC").value_or(""));
      });
      guard([&] {
        // Limited to the four modes that UpdateCaption has menu items for: a stored 7 becomes 3.
        if (key.ValueExists("ICCMode")) ICCMode = std::clamp(key.ReadInteger("ICCMode").value_or(0), 0, 3);
      });
      const auto readChecks = [&](const auto& table) {
        for (const TCheckValue& v : table) {
          if (v.FullOnly && !full) continue;
          guard([&] {
            // A value that the store does not hold leaves the item as it is. Setting the check
            // state does not emit the triggered signal, so what depends on an item has to be
            // brought in line separately.
            if (auto b = key.ReadBool(v.Value))
              if (QAction* a = Action(v.Item)) a->setChecked(*b);
          });
        }
      };
      readChecks(kCheckValues);
      guard([&] {
        if (key.ValueExists("DeltaEType")) DeltaEType = key.ReadInteger("DeltaEType").value_or(0);
      });
      guard([&] {
        if (auto v = key.ReadString("LUTSaveDirectory")) {
          // Only the directory changes in this copy; everything else goes back as it was.
          TChromletPreferences p = Preferences();
          p.LutSaveDirectory = *v;
          prefs_->SetPreferences(p);
        }
      });
      guard([&] {
        if (key.ValueExists("PickerMode")) PickerMode = key.ReadInteger("PickerMode").value_or(0);
      });
      readChecks(kViewValues);
      // The image view keeps its own copy of this setting, so the restored check is passed on to
      // it.
      if (ImageWithZoom1 != nullptr)
        if (QAction* a = Action("MenuViewSyncReferenceZoom")) ImageWithZoom1->SetSyncReferenceZoom(a->isChecked());
      guard([&] {
        if (auto v = key.ReadString("ProofingProfileFileName")) ProofingProfileFileName = UTF8ToWide(*v);
      });
      guard([&] {
        if (auto v = key.ReadString("MIDIMapping"); v && State.Controllers) State.Controllers->MidiMapFromText(*v);
      });
      guard([&] {
        if (auto v = key.ReadInteger("MIDIDevice"); v && MidiListener) MidiListener->DeviceNumber = static_cast<uint32_t>(*v);
      });
      const bool proofingNamed = !ProofingProfileFileName.empty() && ProofingProfileFileName != u"<none>";
      if (QAction* a = Action("Loadproofingprofile1"))
        a->setText(QString::fromStdString(_("Load proofing profile: ")) +
                   QString::fromStdU16String(ExtractFileNameW(ProofingProfileFileName)));
      if (QAction* a = Action("Gamutwarning1")) a->setEnabled(proofingNamed);
      if (QAction* a = Action("Softproofing1")) a->setEnabled(proofingNamed);
      if (full) {
        readChecks(kAnalyzerValues);
        // Restoring the check did not run the item's handler, so the History window is shown or
        // hidden here to match it.
        MenuWindowHistoryClick();
        LoadWindowPlacement(key, this, "", false, true);
        // A true result ticks the menu item as well, which again does not run its handler.
        if (Forms.History != nullptr && LoadWindowPlacement(key, Forms.History, "History", true, false))
          if (QAction* a = Action("MenuWindowHistory")) a->setChecked(true);
        guard([&] {
          if (!key.ValueExists("SplitterLeft") || ToolsPanel == nullptr) return;
          const int32_t left = key.ReadInteger("SplitterLeft").value_or(kSplitterLeftFallback);
          // The left pane gets the stored width and the right one the rest, so their sum is kept:
          // with 560 and 835 on screen, a stored 600 gives 600 and 795. If the splitter does not
          // have two panes, the total falls back to the left width and the rest is 0.
          const QList<int> sizes = Splitter1->sizes();
          const int total = sizes.size() == 2 ? sizes[0] + sizes[1] : left;
          Splitter1->setSizes({left, std::max(0, total - left)});
        });
      }
      guard([&] {
        if (auto v = key.ReadFloat("LastUpdateCheck")) UpdateCheck.LastUpdateCheck = *v;
      });
      // The service addresses are settings of their own, kept beside the window's values.
      guard([&] {
        // An address found in the store replaces the present one; without a stored value the
        // present one stays.
        if (auto v = key.ReadString("UpdateAddress")) UpdateCheck.Address = *v;
        if (auto v = key.ReadString("SiteAddress")) SiteAddress = *v;
        if (auto v = key.ReadString("SiteAddressRU")) SiteAddressRU = *v;
        if (QAction* a = Action("Visitsite1")) a->setEnabled(!SiteAddress.empty());
      });
      // Called after the profile mode and the custom profile name have been read, so it works with
      // the loaded values.
      ManageColorProfile(false, false);
      key.CloseKey();
    }
  } catch (...) {
    ShowMessageProc("Exception while reading settings");
  }
  // This and the layout stand outside the blocks above, so they run even when the store could not
  // be opened.
  ApplySettings();
  FormResize();
  Debug("MainForm.LoadSettingsFromRegistry end");
}

// The preferences and the recent lists are written before the window's own key is opened. If that
// key cannot be opened, the method reports it and returns, and those first two groups have been
// handled already.
void TChromletMainForm::SaveSettingsToRegistry() {
  try {
    SavePreferencesToRegistry();
  } catch (...) {
    ShowMessageProc("Exception while writing settings");
  }
  const std::pair<const TRecentFiles*, const char*> lists[] = {
      {&RecentImages, kRecentListNames[0]},          {&RecentPresets, kRecentListNames[1]},
      {&RecentSwatches, kRecentListNames[2]},        {&RecentLuts, kRecentListNames[3]},
      {&RecentChannelMixerPresets, kRecentListNames[4]}, {&RecentProofingProfiles, kRecentListNames[5]}};
  for (const auto& [list, name] : lists) list->SaveToRegistry(kRecentKeyName, name);
  TSettingsStore key;
  if (!key.OpenKey(kSettingsKey, true)) {
    ShowMessageProc("Exception while writing settings: " + key.LastError());
    return;
  }
  // An item that does not exist is stored as unchecked.
  const auto checked = [this](const char* item) {
    QAction* a = Action(item);
    return a != nullptr && a->isChecked();
  };
  const TChromletPreferences prefs = Preferences();
  // Stamps the store with the present version, which the next load hands to UpgradeSettings.
  key.WriteInteger("SettingsVersion", kSettingsVersion);
  key.WriteString("Version", kProgramVersionText);
  key.WriteString("CustomICC", WideToUTF8(CustomICC));
  key.WriteInteger("ICCMode", ICCMode);
  for (const TCheckValue& v : kCheckValues) key.WriteBool(v.Value, checked(v.Item));
  key.WriteInteger("DeltaEType", DeltaEType);
  key.WriteString("ProgramPath", QCoreApplication::applicationFilePath().toStdString());
  key.WriteString("LUTSaveDirectory", prefs.LutSaveDirectory);
  key.WriteInteger("PickerMode", PickerMode);
  for (const TCheckValue& v : kViewValues) key.WriteBool(v.Value, checked(v.Item));
  key.WriteString("ProofingProfileFileName", WideToUTF8(ProofingProfileFileName));
  if (State.Controllers) key.WriteString("MIDIMapping", State.Controllers->MidiMapToText());
  if (MidiListener) key.WriteInteger("MIDIDevice", static_cast<int32_t>(MidiListener->DeviceNumber));
  for (const TCheckValue& v : kAnalyzerValues) key.WriteBool(v.Value, checked(v.Item));
  SaveWindowPlacement(key, this, "");
  if (Forms.History != nullptr) SaveWindowPlacement(key, Forms.History, "History");
  key.WriteBool("AnalyzerWindowVisible", false);
  // The tools panel is the left pane, so its width is what a full load gives back to the splitter.
  if (ToolsPanel != nullptr) key.WriteInteger("SplitterLeft", ToolsPanel->width());
  key.WriteFloat("LastUpdateCheck", UpdateCheck.LastUpdateCheck);
  if (!key.CloseKey()) ShowMessageProc("Exception while writing settings: " + key.LastError());
}

// Takes a copy of the preferences before the dialog and compares it with the state afterwards, so
// that the costly steps run only for what really changed.
void TChromletMainForm::MenuFilePreferencesClick() {
  if (!prefs_->HasWindow()) return;
  TChromletPreferences before = Preferences();
  // The flag is cleared and stored before the dialog opens; if it is set afterwards, it was set
  // while the dialog was open.
  before.RawSettingsChanged = false;
  prefs_->SetPreferences(before);
  if (!prefs_->ShowModal()) {
    // Cancel: the window's controls return to what the store holds.
    LoadSettingsFromRegistry(false);
    return;
  }
  const TChromletPreferences after = Preferences();
  // Saved before the changes are applied, so the choices are already handed to the store if a
  // later step fails.
  SaveSettingsToRegistry();
  // A session opened with the former password is dropped.
  if (OutputForms.Preferences != nullptr && OutputForms.Preferences->PasswordChanged) LutStorageSession.clear();
  // Sizes below 3 are ignored, and an unchanged size does not set the LUT size again.
  if (after.LUTSize >= 3 && after.LUTSize != State.LutSize) State.SetLutSize(after.LUTSize);
  if (after.CMSIntent != before.CMSIntent) ManageColorProfile(true, false);
  ApplySettings();
  // The image is loaded again only when it came from a RAW file, the user wants the reload and the
  // RAW settings were touched.
  if (!RawSourceFileName.empty() && after.LibrawReloadRaw && after.RawSettingsChanged)
    LoadImage(RawSourceFileName, false, false, false);
  State.UpdateImage(true, false);
}

// Gives the image view the chosen background and renders again only if the colour differs from the
// present one. It runs after each load of the settings, so the early returns spare needless
// renderings.
void TChromletMainForm::ApplySettings() {
  try {
    if (ImageWithZoom1 == nullptr) return;
    const TColor background = BackgroundColorOfItem(Preferences().BackgroundColor);
    // The window's own dark skin colour stands for "Black" until another colour is chosen.
    if (Preferences().BackgroundColor == 0 && StyleGui1 != nullptr &&
        ImageWithZoom1->BackgroundColor() == StyleGui1->BackgroundColor())
      return;
    if (background == ImageWithZoom1->BackgroundColor()) return;
    ImageWithZoom1->SetBackgroundColor(background);
    // While updates are locked the new colour is set but nothing is rendered.
    if (State.UpdateLock.load() == 0) {
      GetProcessingBitmap();
      ImageWithZoom1Resize();
      State.UpdateImage(true, false);
    }
  } catch (...) {
    ShowMessageProc("Exception in ApplySettings");
  }
}

}  // namespace chromlet

namespace chromlet {

// The daily update check's request and its reply: a reply that records the check stores it.
void TChromletMainForm::ConnectUpdateCheck() {
  // A guarded pointer turns null when the window is destroyed. Both callbacks below hold a copy of
  // it and not the bare this, because a reply can arrive after the window has gone.
  const QPointer<TChromletMainForm> self(this);
  UpdateCheck.StartRequest = [self](const std::string& address) {
    StartHttpGetText(address, [self](const std::string& text) {
      // Delivered on the main thread, the window may be gone by then.
      if (self.isNull()) return;
      // A true result leads to a save of all the settings, not just the time of the check.
      if (self->UpdateCheck.HandleUpdateReply(text, NowAsDateTime())) self->SaveSettingsToRegistry();
    });
  };
}

}  // namespace chromlet
