// The main window's side of preset storage: the binary preset of the current form in and out of
// streams, the preset files and their menu commands, tab presets and channel-mixer presets.
// Main thread only; the calculator is blocked while a preset is replaced.
#include "mainwindow/gui/ChromletMain.h"

#include <QAction>
#include <QDir>
#include <QMenu>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <istream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string_view>

#include "connections/ChromletOnlineLUTStorage.h"
#include "core/DebugLog.h"
#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "core/UBase64.h"
#include "core/UnicodeText.h"
#include "core/gui/RecentFiles_Qt.h"
#include "core/gui/WindowHelpers_Qt.h"
#include "grading/DisplacementGridTools.h"
#include "grading/LUTProcessing_2DCurves.h"
#include "grading/LUTProcessing_ABGrid.h"
#include "grading/LUTProcessing_CLGrid.h"
#include "grading/LUTProcessing_ChannelMixer.h"
#include "grading/LUTProcessing_EffectChain.h"
#include "grading/LUTProcessing_Masks.h"
#include "grading/LUTProcessing_Volume.h"
#include "lut/Lib3DLUT.h"
#include "mainwindow/ChromletMain_Presets.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {

void Debug(const std::string& text, int delta = 0) {
  if (DebugMode) DebugLogAdd(text, delta);
}

// A read-only stream over bytes the caller keeps alive.
class TByteStreamBuf : public std::streambuf {
 public:
  // The cast is needed because setg takes non-const pointers. Only the read area is set, so the
  // bytes are not written through it. With no bytes the area is empty and the first read reports
  // the end.
  TByteStreamBuf(const uint8_t* data, size_t size) {
    char* begin = const_cast<char*>(reinterpret_cast<const char*>(data));
    setg(begin, begin, begin + size);
  }

 protected:
  // LoadPresetFromStream asks for the position and goes back to it, which the base class answers
  // with failure. In 100 bytes with 4 read, an offset of 0 from the current position gives 4, and
  // -10 from the end gives 90. A target below 0 or past the size returns -1 and leaves the
  // position alone; the size itself is allowed.
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
    const off_type size = egptr() - eback();
    off_type at = dir == std::ios_base::beg ? off : dir == std::ios_base::cur ? (gptr() - eback()) + off : size + off;
    if (at < 0 || at > size) return pos_type(off_type(-1));
    setg(eback(), eback() + at, egptr());
    return pos_type(at);
  }
  pos_type seekpos(pos_type pos, std::ios_base::openmode mode) override {
    return seekoff(off_type(pos), std::ios_base::beg, mode);
  }
};

std::string Utf8(const std::u16string& text) { return WideToUTF8(text); }

// The key under which both the recent presets and the recent channel mixer presets are stored;
// with another name the lists saved so far would no longer be found.
constexpr char kSettingsKeyName[] = "Chromlet";

}  // namespace

// False without a preset. A true result does not yet cover bytes still held in the stream's
// buffer, which is why SavePresetToFile flushes and tests the file afterwards.
bool TChromletMainForm::WritePresetToStream(std::ostream& stream, bool includeExtLutPreset) {
  if (!State.Preset) return false;
  // The writers set the version field (54) and the zeroed edition themselves.
  return SavePresetInCurrentForm(*State.Preset, stream, includeExtLutPreset);
}

// The common way in for binary presets, whether from a file, an undo entry or the lines of a LUT
// file. It adds no undo step and does not set the name, which is left to the caller. After a
// failure the preset may already be changed, so the file loaders go back to the current undo
// entry.
bool TChromletMainForm::LoadPresetFromStream(std::istream& stream, const std::u16string& name, bool maskPageOn) {
  TChromletPreset* preset = State.Preset.get();
  if (preset == nullptr) return false;
  // The +1 here is matched by a -1 on the success path and on the shared failure path, which an
  // exception reaches too.
  Debug("LoadPresetFromStream Start", 1);
  bool loaded = false;
  try {
    // Comes before the steps are replaced, so that the renderer is not working on them meanwhile.
    State.WaitForRenderer();
    int32_t storedVersion = 0;
    {
      // Both guards end with this block, before UpdateImage is called, so the new image is
      // requested with the lock released.
      const TUpdateLockGuard lock(State.UpdateLock);
      const TStructureChangeGuard structure(State);
      // The start is remembered instead of assuming 0, so a preset can also begin in the middle of
      // a stream. The four bytes are only looked at; the reader gets the stream with them still
      // unread.
      const std::istream::pos_type start = stream.tellg();
      char magic[4] = {};
      stream.read(magic, 4);
      const bool whole = stream.gcount() == 4;
      // A stream shorter than four bytes sets the fail state, in which seekg would do nothing, so
      // the state is cleared first.
      stream.clear();
      stream.seekg(start);
      // The readers' texts go to the program's message procedure, which also logs them.
      std::vector<std::string> reports;
      if (whole && std::memcmp(magic, "CHRP", 4) == 0) {
        // A "CHRP" file is read into version-1 steps, so a preset in another mode is rebuilt first
        // and the controls are bound to the new steps. If the effect chain is in use, the result
        // is converted to version 2 after loading.
        if (preset->Mode != 1) preset->CreateV1Preset();
        BindControlsToPreset();
        {
          // The texts are collected during the read and taken over before the collector goes out
          // of scope; they are shown below, after the read has ended, whether it succeeded or not.
          const TReportCollector held;
          loaded = preset->LoadPresetFromStream(stream, name, maskPageOn, storedVersion);
          reports = held.Texts();
        }
        if (loaded && UseEffectChain.load()) preset->ConvertToV2();
      } else if (whole && std::memcmp(magic, "CHP2", 4) == 0) {
        {
          const TReportCollector held;
          loaded = preset->LoadV2PresetFromStream(stream, name, maskPageOn, storedVersion);
          reports = held.Texts();
        }
        if (loaded) preset->FindStepsByType();
      } else {
        ShowMessageProc(_("Failed to load preset from stream, data corrupt"));
      }
      for (const std::string& text : reports) ShowMessageProc(text);
      if (loaded) {
        // Bound again because the load, or the conversion to version 2, can leave other step
        // objects than those the controls were bound to before.
        BindControlsToPreset();
        // The reader recomputed an old file's mixer from its grid: the page shows the new mix.
        if (storedVersion < 20) ChannelMixerDisplacementGridBoxChange(nullptr);
        // Stage 0 is the start of the chain: a new preset can change any step, so nothing computed
        // earlier is kept. The window and the shared state are told separately.
        InvalidateStages(0);
        State.InvalidateStages(0);
      }
    }
    if (loaded) {
      State.UpdateImage(true, false);
      Debug("LoadPresetFromStream Finish", -1);
      return true;
    }
  } catch (...) {
    ShowMessageProc("Exception in LoadPresetFromStream");
    loaded = false;
  }
  Debug("LoadPresetFromStream Failed", -1);
  return false;
}

// The bytes are read in place without a copy; they outlive the stream, which exists only during
// this call.
bool TChromletMainForm::LoadPresetFromBytes(const std::vector<uint8_t>& bytes, const std::u16string& name,
                                            bool maskPageOn) {
  TByteStreamBuf buffer(bytes.data(), bytes.size());
  std::istream stream(&buffer);
  return LoadPresetFromStream(stream, name, maskPageOn);
}

// Keeps the full name and derives the base name by cutting an extension of three or four
// characters: "a/look.chp" gives "a/look" and "look.cube" gives "look". "look.v2" stays whole
// because its ending has two characters, and so does "my.dir/look", whose dot lies before the last
// slash.
void TChromletMainForm::SetPresetName(const std::u16string& fileName) {
  PresetFileName = fileName;
  PresetBaseName = fileName;
  const size_t slash = fileName.find_last_of(u"/\\");
  const size_t dot = fileName.rfind(u'.');
  if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash)) {
    const size_t extension = fileName.size() - dot - 1;
    if (extension == 3 || extension == 4) PresetBaseName = fileName.substr(0, dot);
  }
  SetUploadDialogNames(PresetBaseName);
}

// Puts the preset back to the current undo state after a load that failed. It adds no step itself,
// and does nothing if there is no list or no current entry.
void TChromletMainForm::RestoreCurrentUndoEntry() {
  std::vector<uint8_t> state;
  if (CurrentUndoList == nullptr || !CurrentUndoList->GetCurrentState(state)) return;
  LoadPresetFromBytes(state, u"History step", false);
}

// ---------------------------------------------------------------------------------------------
// Preset files

bool TChromletMainForm::SavePresetToFile(const std::u16string& fileName, bool includeExtLutPreset) {
  // Binary mode matters on Windows, where text mode would add a byte before each line feed and
  // damage the preset.
  std::ofstream file(Utf8(fileName), std::ios::binary | std::ios::trunc);
  if (!file) {
    ShowMessageProc(_("Can not save preset, failed to create file ") + Utf8(fileName));
    return false;
  }
  bool saved = false;
  try {
    saved = WritePresetToStream(file, includeExtLutPreset);
    // Writes are buffered, so a full disk may show only here; without the flush the result could
    // be true for a file that was not completely written.
    file.flush();
    saved = saved && file.good();
  } catch (...) {
    ShowMessageProc(_("Exception while saving preset to ") + Utf8(fileName));
    saved = false;
  }
  return saved;
}

// This short form includes the external LUT's preset.
bool TChromletMainForm::SavePresetToFile(const std::u16string& fileName) { return SavePresetToFile(fileName, true); }

bool TChromletMainForm::SavePresetToFile(const std::string& fileName, bool includeExtLutPreset) {
  return SavePresetToFile(UTF8ToWide(fileName), includeExtLutPreset);
}

bool TChromletMainForm::SavePresetAs(const std::u16string& fileName) {
  // Every opener reads ".lux" as tag text, so that is what a ".lux" name gets; the binary forms
  // go under any other name (their magic tells the versions apart).
  bool saved = false;
  if (UpperFileExtension(fileName) == ".LUX")
    saved = State.Preset && SaveStringToFile(fileName, State.Preset->GetXML(), ShowMessageProc);
  else
    saved = SavePresetToFile(fileName, true);
  ShowNotification(saved ? _("Preset saved.") : _("Failed to save preset."));
  AddRecentPreset(fileName);
  PresetBaseName = fileName;
  return saved;
}

// Proposes the current preset's name without its extension, or the working image's if there is
// none; the folder of the dialog comes from the same text.
void TChromletMainForm::MenuPresetSaveButtonClick() {
  std::u16string defaultName = RemoveFileExtW(PresetBaseName);
  if (defaultName.empty()) defaultName = RemoveFileExtW(WorkingImageFileNameW);
  // Windows does not allow an asterisk in a file name, so such a proposal is dropped and the
  // dialog starts without a name or folder.
  if (defaultName.find(u'*') != std::u16string::npos) defaultName.clear();
  std::u16string filterText;
  std::u16string name = NewSaveFileDialog(this, u"*.chp|*.chp", ExtractFilePathW(defaultName),
                                          ExtractFileNameW(defaultName), 0, filterText);
  if (name.empty()) return;
  // Only a name without an extension is completed. A typed "look.lux" stays as it is, and
  // SavePresetAs then writes tag text.
  if (UpperFileExtension(name).empty()) name += u".chp";
  SavePresetAs(name);
}

// Reads a binary preset file. A missing or unopened file returns early with the preset untouched;
// once the read has begun, a failure leads back to the current undo entry.
bool TChromletMainForm::LoadPreset(const std::u16string& fileName) {
  if (!FileExistsW(fileName)) {
    ShowMessageProc(_("File not found: ") + Utf8(fileName));
    return false;
  }
  std::ifstream file(Utf8(fileName), std::ios::binary);
  if (!file) {
    ShowMessageProc(_("Failed to open preset file: ") + Utf8(fileName) + _(" Error: ") + std::to_string(errno));
    return false;
  }
  bool loaded = false;
  try {
    loaded = LoadPresetFromStream(file, fileName, false);
    if (loaded) {
      if (State.Preset && State.Preset->Mode == 2 && State.Preset->Chain != nullptr) State.Preset->Chain->SetActiveBlockChanged(true);
      // The step is added only after the load, so it holds the new preset. After a failed load the
      // current entry is still the state before it, and that is what the other branch relies on.
      AddUndoStep(_("Load preset: ") + Utf8(fileName));
      AddRecentPreset(fileName);
      SetPresetName(fileName);
      // The preset now comes from disk, so no online LUT is marked as its source.
      CurrentOnlineLutId = -1;
      State.Unmodified = true;
      UpdateCaption();
    } else {
      RestoreCurrentUndoEntry();
    }
    State.UpdateImage(true, false);
  } catch (...) {
    ShowMessageProc(_("Failed to load preset: ") + Utf8(fileName));
  }
  return loaded;
}

// Reads a tag text preset. The text does not pass through LoadPresetFromStream, so the locking,
// binding and invalidating are done here.
bool TChromletMainForm::LoadPresetXML(const std::u16string& fileName) {
  if (!FileExistsW(fileName)) {
    ShowMessageProc(_("File not found: ") + Utf8(fileName));
    return false;
  }
  bool loaded = false;
  {
    const TUpdateLockGuard lock(State.UpdateLock);
    const TStructureChangeGuard structure(State);
    loaded = State.Preset && State.Preset->LoadPresetXMLFromFile(fileName);
    // Done even after a failed read, since the reader may have changed some steps before it
    // stopped; the undo entry is loaded afterwards, outside the guards.
    BindControlsToPreset();
    InvalidateStages(0);
    State.InvalidateStages(0);
  }
  if (loaded) {
    AddUndoStep(_("Load preset: ") + Utf8(fileName));
    AddRecentPreset(fileName);
    PresetFileName = fileName;
    CurrentOnlineLutId = -1;
    State.Unmodified = true;
    UpdateCaption();
  } else {
    ShowMessageProc(_("Failed to load preset: ") + Utf8(fileName));
    RestoreCurrentUndoEntry();
  }
  State.UpdateImage(true, false);
  return loaded;
}

// Loads a preset carried inside a LUT file: the LUT reader hands over the preset lines, these are
// decoded from Base64 to a binary stream, and LoadPresetFromStream reads that. The LUT's own table
// is not used and goes away with the local object.
bool TChromletMainForm::LoadPresetFile(const std::u16string& fileName, bool /*flag*/) {
  T3DLut lut;
  std::unique_ptr<TPresetLines> lines;
  const std::string extension = UpperFileExtension(fileName);
  // Only ".cube" and ".cms" go to the cube reader; any other extension, also none at all, is read
  // as 3DL.
  if (extension == ".CUBE" || extension == ".CMS")
    lut.LoadFromCubeFile(fileName, false, true, &lines);
  else
    lut.LoadFrom3DLFile(fileName, false, true, &lines);
  // A LUT without preset lines ends here without a message. The preset has not been touched yet,
  // so there is nothing to restore.
  if (!lines || lines->empty()) return false;
  std::unique_ptr<std::stringstream> stream = DecodeBase64Lines(lines.get());
  if (!stream) return false;
  // LoadPresetFromStream starts at the current position, so the decoded stream is set to its first
  // byte.
  stream->seekg(0);
  // A preset that does not load keeps the name and adds no step.
  if (!LoadPresetFromStream(*stream, fileName, false)) {
    RestoreCurrentUndoEntry();
    return false;
  }
  AddRecentPreset(fileName);
  SetPresetName(fileName);
  CurrentOnlineLutId = -1;
  AddUndoStep(_("Load preset ") + Utf8(fileName));
  // A loaded file is the document as saved: closing does not ask.
  State.Unmodified = true;
  UpdateCaption();
  return true;
}

// Turns an exception into a message and a false result. The image is updated after a failed load
// too, because the preset may have been restored from the undo entry.
bool TChromletMainForm::Load3DL(const std::u16string& fileName) {
  try {
    const bool loaded = LoadPresetFile(fileName, true);
    if (loaded) SetPresetName(fileName);
    State.UpdateImage(true, false);
    return loaded;
  } catch (...) {
    ShowMessageProc("Exception in Load3DL");
    return false;
  }
}

void TChromletMainForm::Import3DLFileexperimental1Click() {
  const std::u16string name =
      NewOpenFileDialog(this, u"*.3dl;*.cube|*.3dl;*.cube|*.*|*.*", ExtractFilePathW(WorkingImageFileNameW));
  if (!name.empty()) Load3DL(name);
  AddUndoStep(_("Import 3DLUT"));
}

// The extension decides the reader: ".lux" is tag text, ".chp" the binary form, and anything else
// is taken as a LUT file with a preset inside.
void TChromletMainForm::LoadPresetNamed(const std::u16string& fileName) {
  try {
    const std::string extension = UpperFileExtension(fileName);
    if (extension == ".LUX")
      LoadPresetXML(fileName);
    else if (extension == ".CHP")
      LoadPreset(fileName);
    else
      LoadPresetFile(fileName, true);
    AddRecentPreset(fileName);
  } catch (...) {
    ShowMessageProc("Exception in LoadPresetClick");
    ShowMessageProc(_("Current path: ") + QDir::currentPath().toStdString());
  }
}

void TChromletMainForm::LoadPresetClick() {
  if (DebugMode) {
    DebugLogAdd("LoadPreset start", 0);
    DebugLogAdd("Current path: " + QDir::currentPath().toStdString(), 0);
  }
  const std::u16string name = NewOpenFileDialog(
      this, u"Chromlet presets (*.chp;*.lux;*.3dl;*.cube))|*.chp;*.lux;*.3dl;*.cube|All files (*.*)|*.*",
      ExtractFilePathW(WorkingImageFileNameW));
  if (!name.empty()) LoadPresetNamed(name);
}

// Here the LUT extensions are tested first and an unknown extension goes to the binary reader,
// while LoadPresetNamed sends it to the LUT reader. A preset saved under an unusual extension can
// therefore be reopened from the recent list.
void TChromletMainForm::LoadRecentPreset(const std::u16string& fileName) {
  if (IsSupportedLutFile(fileName))
    LoadPresetFile(fileName, true);
  else if (UpperFileExtension(fileName) == ".LUX")
    LoadPresetXML(fileName);
  else
    LoadPreset(fileName);
}

// The list is stored at once, not at exit, and the submenu is then rebuilt from it; if that menu
// does not exist, the list is still kept.
void TChromletMainForm::AddRecentPreset(const std::u16string& fileName) {
  RecentPresets.Add(fileName);
  RecentPresets.SaveToRegistry(kSettingsKeyName, "Presets");
  if (QAction* item = Action("MenuFileRecentPresets"); item != nullptr && item->menu() != nullptr)
    UpdateMenu(RecentPresets, item->menu());
}

// ---------------------------------------------------------------------------------------------
// Tab presets and channel-mixer presets

bool TChromletMainForm::SaveTabPreset(const std::u16string& fileName, const TControlledParameter* step) {
  const bool saved = State.Preset && step != nullptr && State.Preset->SaveTabPresetToFile(fileName, step);
  if (saved)
    ShowNotification(_("Tab preset is saved."));
  else
    ShowMessageProc(_("Failed to save Tab preset to ") + Utf8(fileName));
  return saved;
}

// Finds the step to save from the menu item's object name. The names must match those in
// AddTabPresetMenuItems letter for letter, including the mixed "mnu", "menu" and "Menu"
// beginnings: an unknown or empty name falls through to the Volume step.
TControlledParameter* TChromletMainForm::TabPresetStep(const std::string& itemName) const {
  TChromletPreset* preset = State.Preset.get();
  if (preset == nullptr) return nullptr;
  if (itemName == "mnuCurves2DSavePagePresetToFile") return preset->Curves2D;
  if (itemName == "mnuABSavePagePresetToFile") return preset->ABGrid;
  if (itemName == "menuCLSavePagePresetToFile") return preset->CLGrid;
  if (itemName == "MenuMaskSavePagePresetToFile") return preset->Mask;
  return preset->Volume;
}

TControlledParameter* TChromletMainForm::TabPresetStep(const QAction* item) const {
  return TabPresetStep(item != nullptr ? item->objectName().toStdString() : std::string());
}

void TChromletMainForm::mnuVolumeSavePagePresetToFileClick(const QAction* item) {
  mnuVolumeSavePagePresetToFileClick(item != nullptr ? item->objectName().toStdString() : std::string());
}

// The dialog opens in the folder of the current preset, not in the working image's folder as
// LoadPresetClick does.
void TChromletMainForm::LoadABgridpreset1Click() {
  const std::u16string name = NewOpenFileDialog(this, u"*.lux|*.lux|*.*|*.*", ExtractFilePathW(PresetFileName));
  if (!name.empty()) LoadABGridPreset(name);
}

void TChromletMainForm::AddTabPresetMenuItems() {
  // The handler needs the action, but the action exists only once AddGuardedMenuItem returns.
  // Handler and caller therefore share a slot that is empty at first and filled with the returned
  // action, before the user can choose the item.
  const auto save = [this](QMenu* menu, const char* name, const char* caption) {
    // A page that places the item among its own keeps it there, once.
    if (menu == nullptr || menu->findChild<QAction*>(QString::fromLatin1(name)) != nullptr) return;
    // The separator sets the item apart from the page's own entries; an empty menu gets none, so
    // it does not begin with a line.
    if (!menu->isEmpty()) menu->addSeparator();
    // The handler tells the items apart by the item it is given.
    auto item = std::make_shared<QAction*>(nullptr);
    *item = AddGuardedMenuItem(menu, name, caption, [this, item] { mnuVolumeSavePagePresetToFileClick(*item); });
  };
  save(VolumePopupMenu, "mnuVolumeSavePagePresetToFile", "Save Tab preset to file...");
  save(MasksPopupMenu, "MenuMaskSavePagePresetToFile", "Save Tab preset to file...");
  save(CLPopupMenu, "menuCLSavePagePresetToFile", "Save Tab preset to file...");
  save(Curves2DPopupMenu, "mnuCurves2DSavePagePresetToFile", "Save Tab preset to file...");
  // The null test inside the save helper does not cover the load item, which is added directly, so
  // the menu is tested here as well.
  if (TransformPopupMenu != nullptr) {
    save(TransformPopupMenu, "mnuABSavePagePresetToFile", "Save A/B grid preset to file...");
    AddGuardedMenuItem(TransformPopupMenu, "LoadABgridpreset1", "Load A/B grid preset...", [this] { LoadABgridpreset1Click(); });
  }
}

// Loads into the active effect of the chain, not into the preset's ABGrid step. Without a preset
// or a chain, or with another kind of effect active, the cast gives null and the user is told that
// A/B is not current.
bool TChromletMainForm::LoadABGridPreset(const std::u16string& fileName) {
  TChromletPreset* preset = State.Preset.get();
  TLUTProcessingUnit* active = preset != nullptr && preset->Chain != nullptr ? preset->Chain->GetActiveEffect() : nullptr;
  auto* grid = dynamic_cast<TABGridAdjustments*>(active);
  if (grid == nullptr) {
    ShowMessageProc(_("Error - AB is not current effect"));
    return false;
  }
  bool loaded = false;
  {
    const TUpdateLockGuard lock(State.UpdateLock);
    const TStructureChangeGuard structure(State);
    loaded = grid->LoadXMLFromFile(fileName);
    // Stages are invalidated whether or not the file was read, since a failed read may have
    // changed part of the grid.
    InvalidateStages(0);
    State.InvalidateStages(0);
  }
  if (loaded) {
    AddUndoStep(_("Load A/B preset from ") + Utf8(fileName));
    State.UpdateImage(true, false);
  } else {
    ShowMessageProc(_("Failed to load A/B Grid preset from ") + Utf8(fileName));
  }
  return loaded;
}

// Returns false without a message of its own; the menu command and the recent list report the
// failure.
bool TChromletMainForm::LoadChannelMixerPreset(const std::u16string& fileName) {
  TChromletPreset* preset = State.Preset.get();
  if (preset == nullptr || preset->ChannelMixer == nullptr) return false;
  TChannelMixerAdjustments& mixer = *preset->ChannelMixer;
  bool loaded = false;
  {
    const TUpdateLockGuard lock(State.UpdateLock);
    // The namespace is needed: inside the class the plain name finds this method, which hides the
    // free function. The last argument passes on whether CameraCalibration is 1, as the save does,
    // so both treat the file alike.
    loaded = chromlet::LoadChannelMixerPreset(*mixer.ChannelMixerGrid->Grid, fileName, mixer.CameraCalibration->Value() == 1);
    // A loaded mix would not show while the step is off, so it is turned on; this happens under
    // the lock, and the image is updated once at the end.
    if (loaded) mixer.SetEnabled(true);
  }
  if (!loaded) return false;
  // Starts at stage 1 and not at 0 as for a whole preset, because only the mixer has changed.
  InvalidateStages(1);
  State.InvalidateStages(1);
  AddUndoStep(_("Load channel mixer preset from ") + Utf8(fileName));
  State.UpdateImage(true, false);
  return true;
}

bool TChromletMainForm::SaveChannelMixerPreset(const std::u16string& fileName) {
  TChromletPreset* preset = State.Preset.get();
  // The tests run from left to right, so the grid is reached only when both the preset and its
  // mixer exist; otherwise the save counts as failed.
  const bool saved = preset != nullptr && preset->ChannelMixer != nullptr &&
                     chromlet::SaveChannelMixerPreset(*preset->ChannelMixer->ChannelMixerGrid->Grid, fileName,
                                                      preset->ChannelMixer->CameraCalibration->Value() == 1);
  if (saved) {
    ShowNotification(_("Channel Mixer preset is saved."));
    RecentChannelMixerPresets.Add(fileName);
    RecentChannelMixerPresets.SaveToRegistry(kSettingsKeyName, "ChannelMixerPresets");
  } else {
    ShowMessageProc(_("Failed to save channel mixer preset to ") + Utf8(fileName));
  }
  return saved;
}

void TChromletMainForm::MenuLoadchannelmixerSettingsClick() {
  const std::u16string name = NewOpenFileDialog(this, u"Photoshop Channel Mixer Preset (*.cha)|*.cha|*.*|*.*",
                                                ExtractFilePathW(WorkingImageFileNameW));
  if (name.empty()) return;
  // Only a file that loaded enters the recent list, and a cancelled dialog has already returned.
  if (LoadChannelMixerPreset(name)) {
    RecentChannelMixerPresets.Add(name);
    RecentChannelMixerPresets.SaveToRegistry(kSettingsKeyName, "ChannelMixerPresets");
  } else {
    ShowMessageProc(_("Failed to load channel mixer preset from ") + Utf8(name));
  }
}

void TChromletMainForm::MenuSavechannelmixersettingsClick() {
  std::u16string filterText;
  std::u16string name = NewSaveFileDialog(this, u"Photoshop Channel Mixer Preset (*.cha)|*.cha|*.*|*.*",
                                          ExtractFilePathW(WorkingImageFileNameW), u"", 0, filterText);
  // Nothing more is needed here: SaveChannelMixerPreset reports the result and updates the recent
  // list itself.
  if (!name.empty()) SaveChannelMixerPreset(name);
}

// The file comes from the recent list already, so unlike the menu command this does not add it
// again.
void TChromletMainForm::LoadRecentChannelMixerPreset(const std::u16string& fileName) {
  if (!LoadChannelMixerPreset(fileName)) ShowMessageProc(_("Failed to load channel mixer preset from ") + Utf8(fileName));
}

}  // namespace chromlet
