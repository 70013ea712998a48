// Undo, redo, history and versions of the main window: every edit ends in a snapshot of the
// whole preset on the current version's list. Main thread only.
#include "mainwindow/gui/ChromletMain.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>

#include <algorithm>
#include <sstream>

#include "colour/RGBLabXYZ.h"
#include "components/gui/ChromletHistory.h"
#include "connections/ChromletOnlineLUTStorage.h"
#include "components/gui/KivRadioGroup.h"
#include "core/DebugLog.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "core/gui/RecentFiles_Qt.h"
#include "mainwindow/ChromletMain_Presets.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {

QString Q8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// "Undo %s" with the step's caption.
std::string WithCaption(const std::string& format, const std::string& caption) {
  std::string text = _(format.c_str());
  if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, caption);
  return text;
}

}  // namespace

// Serialises the preset into memory and appends the bytes to the current version's list under the
// step's name. Callers change the preset first, because the snapshot is of the state after the
// edit. If the writer fails, the list and the menu captions stay as they were.
void TChromletMainForm::AddUndoStep(const std::string& name, bool notify) {
  try {
    if (notify) ShowNotification(UTF8ToWide(name));
    ImageChanged();
    std::ostringstream stream(std::ios::binary);
    if (!WritePresetToStream(stream, true)) return;  // the writer has reported
    // The snapshot is binary and may hold zero bytes, so it travels with its explicit size, not as
    // a terminated string.
    const std::string bytes = stream.str();
    CurrentUndoList->AddState(bytes.data(), bytes.size(), name);
    UpdateCaptionUndo();
  } catch (...) {
    ShowMessageProc("Exception in AddUndoStep");
  }
}

void TChromletMainForm::Undo() {
  std::vector<uint8_t> state;
  std::string caption;
  // Read before the list moves: Undo() changes Current, and this index is the way back if the
  // state it hands out can't be loaded.
  const int32_t before = CurrentUndoList->Current;
  if (CurrentUndoList->Undo(state, caption)) {
    if (LoadPresetFromBytes(state, UTF8ToWide(caption), false)) {
      ShowNotification(WithCaption("Undo %s", caption));
    } else {
      // The list moved; the preset did not: both go back to the step we were at.
      std::vector<uint8_t> ignored;
      CurrentUndoList->GoTo(before, ignored);
      RestoreCurrentUndoEntry();
    }
  } else {
    ShowNotification(_("No undo steps available"));
  }
  UpdateCaptionUndo();
}

// The picture update is requested here, after Undo() has returned, and also when there was no step
// to undo.
void TChromletMainForm::MenuEditUndoClick() {
  Undo();
  State.UpdateImage(true, false);
}

void TChromletMainForm::MenuEditRedoClick() {
  std::vector<uint8_t> state;
  std::string caption;
  const int32_t before = CurrentUndoList->Current;
  if (CurrentUndoList->Redo(state, caption)) {
    if (LoadPresetFromBytes(state, UTF8ToWide(caption), false)) {
      ShowNotification(WithCaption("Redo %s", caption));
    } else {
      std::vector<uint8_t> ignored;
      CurrentUndoList->GoTo(before, ignored);
      RestoreCurrentUndoEntry();
    }
  } else {
    ShowNotification(_("No redo steps available"));
  }
  UpdateCaptionUndo();
}

// Brings the Undo and Redo items and the history window in line with the current list. Whatever
// moves the list or swaps it for another version's has to end here, or the menu would name the
// wrong step. Without a step the item is disabled and shows the bare word.
void TChromletMainForm::UpdateCaptionUndo() {
  try {
    const TUndoRedoList& list = *CurrentUndoList;
    if (QAction* undo = Action("MenuEditUndo1")) {
      undo->setEnabled(list.CanUndo());
      std::string caption = _("Undo ");
      if (list.CanUndo()) caption += list.UndoCaption();
      undo->setText(Q8(caption));
    }
    if (QAction* redo = Action("MenuEditRedo1")) {
      redo->setEnabled(list.CanRedo());
      std::string caption = _("Redo ");
      if (list.CanRedo()) caption += list.RedoCaption();
      redo->setText(Q8(caption));
    }
    if (Forms.History != nullptr) Forms.History->ShowHistory(list);
  } catch (...) {
    ShowMessageProc("Exception in UpdateCaptionUndo");
  }
}

// Jumps to a step by its index. Choosing the step already current loads nothing. If GoTo refuses
// the index, the && stops before the load and there is nothing to roll back; if the load fails,
// the list returns to the step it left. The captions are refreshed in each case.
void TChromletMainForm::SelectHistoryStep(int32_t index) {
  TUndoRedoList& list = *CurrentUndoList;
  if (index != list.Current && list.Count() > 0) {
    const int32_t before = list.Current;
    std::vector<uint8_t> state;
    if (list.GoTo(index, state) && !LoadPresetFromBytes(state, u"History step", false)) {
      std::vector<uint8_t> ignored;
      list.GoTo(before, ignored);
      RestoreCurrentUndoEntry();
    }
  }
  UpdateCaptionUndo();
}

// Swaps the working preset for the state at the chosen version's current position. This records no
// undo step, and an empty list leaves the preset as it is.
void TChromletMainForm::SelectVersion(int32_t version) {
  version = std::clamp(version, 0, 2);
  if (version == CurrentVersion) return;
  // CurrentVersion and CurrentUndoList must change together, since AddUndoStep writes through the
  // pointer. Setting the version first also means that a nested call from the radio group below
  // would meet the early return.
  CurrentVersion = version;
  CurrentUndoList = &UndoLists[static_cast<size_t>(version)];
  std::vector<uint8_t> state;
  if (CurrentUndoList->GetCurrentState(state)) LoadPresetFromBytes(state, u"Version preset", false);
  if (VersionRadioGroup != nullptr) VersionRadioGroup->SetItemIndex(version);
  static const char* const kItems[] = {"MenuEditVersion1", "MenuEditVersion2", "MenuEditVersion3"};
  for (int32_t i = 0; i < 3; ++i)
    if (QAction* item = Action(kItems[i])) item->setChecked(i == version);
  UpdateCaptionUndo();
}

// Loads the other version's current state, then records it as a new step on this version's list,
// so the copy can itself be undone. The snapshot has to follow the load, or it would hold the
// state from before the copy.
void TChromletMainForm::CopyFromVersion(int32_t version) {
  const size_t from = static_cast<size_t>(std::clamp(version, 0, 2));
  std::vector<uint8_t> state;
  if (UndoLists[from].GetCurrentState(state)) LoadPresetFromBytes(state, u"Version preset", false);
  AddUndoStep(_("Copy state from the other version"), false);
  UpdateCaptionUndo();
}

// While EmptyPresetStream is still empty, NewPreset skips its load and lays out the grids on the
// preset that exists. That result is then saved as the template for later new presets and as the
// base step of all the version lists. A LUT size preference below 3 is raised to 3.
void TChromletMainForm::SetupDefaultPreset() {
  SetLUTSize(std::max(3, Preferences().LUTSize));
  NewPreset(false);
  std::ostringstream stream(std::ios::binary);
  if (WritePresetToStream(stream, true)) EmptyPresetStream = stream.str();
  for (TUndoRedoList& list : UndoLists) list.AddState(EmptyPresetStream.data(), EmptyPresetStream.size(), "Default preset");
  UpdateCaptionUndo();
}

void TChromletMainForm::NewPreset(bool maskPageOn) {
  {
    const TUpdateLockGuard lock(State.UpdateLock);
    // Read before the load replaces the preset. A user working in mode 2 stays there: if the
    // template comes in with another mode, it is converted below.
    const int32_t mode = State.Preset ? State.Preset->Mode : 1;
    if (!EmptyPresetStream.empty()) {
      std::istringstream stream(EmptyPresetStream, std::ios::binary);
      LoadPresetFromStream(stream, u"Empty preset", maskPageOn);
      PresetFileName = u"Empty preset";
      if (mode == 2 && State.Preset && State.Preset->Mode != 2) State.Preset->ConvertToV2();
    }
    LayOutNewPresetGrids();
    InvalidateStages(0);
    State.InvalidateStages(0);
  }
  // The inner braces have released the update lock by now; inside them this request would be made
  // with the lock still held.
  State.UpdateImage(true, false);
  // The grid selectors show the new grids.
  PageControl1Change(nullptr);
}

void TChromletMainForm::LayOutNewPresetGrids() {
  TChromletPreset* preset = State.Preset.get();
  if (preset == nullptr) return;
  const TChromletPreferences prefs = Preferences();
  // A preference outside 0 to 15 leaves the preset's own colour model in place. The model is then
  // read back from the preset, so the scale used for the grids belongs to the model really set.
  if (prefs.DefaultColorModel >= 0 && prefs.DefaultColorModel < 16 && preset->ColorModelParameter != nullptr)
    preset->ColorModelParameter->SetValue(prefs.DefaultColorModel);
  const int32_t model = preset->ColorModelParameter != nullptr ? preset->ColorModelParameter->Value() : 0;
  const TColorModelRecord* record = ColorModelRecordOf(static_cast<uint8_t>(std::clamp(model, 0, 15)));
  // The chromlet:: prefix is needed: inside this method the plain name finds the member of the
  // same name, which hides the free function.
  chromlet::LayOutNewPresetGrids(*preset, ParseDefaultGridSize(DefaultGridSizeText(prefs.DefaultGridSize)), record != nullptr ? record->Scale : 1.0f);
}

void TChromletMainForm::MenuFileNew1Click() {
  if (QMessageBox::question(this, Q8(_("Confirmation")), Q8(_("Start new LUT?")), QMessageBox::Ok | QMessageBox::Cancel) !=
      QMessageBox::Ok)
    return;
  NewPreset(false);
  State.UpdateImage(true, false);
  // The name is set after NewPreset, and the snapshot comes last. The list isn't cleared, so Undo
  // can bring back the preset that was replaced.
  SetPresetName(u"Empty preset");
  CurrentOnlineLutId = -1;
  AddUndoStep(_("Start new preset"), false);
}

// To be run once, after the actions and widgets exist: a second run would connect each handler
// again, and one click would then act twice. Actions that can't be found are skipped.
void TChromletMainForm::SetupPresetAndUndoCommands() {
  auto hook = [this](const char* name, auto handler) {
    if (QAction* a = Action(name)) {
      a->setEnabled(true);
      connect(a, &QAction::triggered, this, handler);
    }
  };
  hook("MenuEditUndo1", [this] { MenuEditUndoClick(); });
  hook("MenuEditRedo1", [this] { MenuEditRedoClick(); });
  // The items' Tags are 0, 1 and 3; the 3 is clamped to the last version.
  hook("MenuEditVersion1", [this] { SelectVersion(0); });
  hook("MenuEditVersion2", [this] { SelectVersion(1); });
  hook("MenuEditVersion3", [this] { SelectVersion(3); });
  if (QMenu* versions = Menu("MenuEditVersions")) versions->menuAction()->setEnabled(true);
  if (QAction* copy = Action("Copyfromotherversion1")) {
    auto* sub = new QMenu(this);
    sub->setObjectName(QStringLiteral("CopyFromOtherVersionMenu"));
    static const char* const kCopyItems[][2] = {
        {"CopyFromVersion1", "From version 1"}, {"CopyFromVersion12", "From version 2"}, {"CopyFromVersion3", "From Version 3"}};
    // The row number is also the version index given to CopyFromVersion, so the rows must stay in
    // version order. The lambda captures tag by value; a reference would dangle once the loop
    // ends.
    for (int32_t tag = 0; tag < 3; ++tag) {
      QAction* item = sub->addAction(Q8(_(kCopyItems[tag][1])));
      item->setObjectName(QString::fromLatin1(kCopyItems[tag][0]));
      connect(item, &QAction::triggered, this, [this, tag] { CopyFromVersion(tag); });
    }
    copy->setMenu(sub);
    copy->setEnabled(true);
  }
  hook("MenuFileNew1", [this] { MenuFileNew1Click(); });
  hook("MenuFileLoadPreset1", [this] { LoadPresetClick(); });
  hook("MenuFileSavePresetAs1", [this] { MenuPresetSaveButtonClick(); });
  hook("Import3DLFileexperimental1", [this] { Import3DLFileexperimental1Click(); });
  // Both recent lists are loaded before the submenu is built from RecentPresets below; with no
  // files in it, the menu item is disabled.
  RecentPresets.LoadFromRegistry("Chromlet", "Presets");
  RecentPresets.OnOpenFile = [this](const std::u16string& name) { LoadRecentPreset(name); };
  RecentChannelMixerPresets.LoadFromRegistry("Chromlet", "ChannelMixerPresets");
  RecentChannelMixerPresets.OnOpenFile = [this](const std::u16string& name) { LoadRecentChannelMixerPreset(name); };
  if (QAction* recent = Action("MenuFileRecentPresets")) {
    auto* sub = new QMenu(this);
    sub->setObjectName(QStringLiteral("FileMenuRecentPresets"));
    recent->setMenu(sub);
    UpdateMenu(RecentPresets, sub);
    recent->setEnabled(RecentPresets.Files.Count() > 0);
  }
  if (VersionRadioGroup != nullptr) {
    VersionRadioGroup->setEnabled(true);
    VersionRadioGroup->OnClick = [this](TController*) { SelectVersion(VersionRadioGroup->ItemIndex()); };
  }
  if (Forms.History != nullptr) Forms.History->SelectHistoryStep = [this](int index) { SelectHistoryStep(index); };
}

}  // namespace chromlet
