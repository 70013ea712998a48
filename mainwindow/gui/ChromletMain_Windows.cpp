// The main window's side of the Look Manager, the send-to-host commands, the smoothing and
// MIDI assignment dialogs and the separate image window: the hosts those windows talk to and
// the menu items that open them. The windows are made once, at the end of FormCreate, and
// freed before the toolkit frees the main window's children.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSplitter>
#include <QTimer>

#include "components/gui/ImageWithZoom.h"
#include "components/gui/KivPanel.h"
#include "connections/ChromletOnlineLUTStorage.h"
#include "connections/ChromletSharedMemory.h"
#include "core/Images_FreeImage.h"
#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "grading/LUTProcessing_ExtLUT.h"
#include "mainwindow/gui/ChromletMain.h"
#include "platform/Translation.h"
#include "windows/ChromletLoadSave.h"
#include "windows/gui/ChromletControls.h"
#include "windows/gui/ChromletImageWindow.h"
#include "windows/gui/ChromletLutManager.h"
#include "windows/gui/ChromletPreferences.h"
#include "windows/gui/ChromletSmoothDlg.h"

namespace chromlet {

namespace {

// Fallback for the tools panel's limit on docking back, used when TSecondaryWindows holds no saved
// width (zero).
constexpr int kToolsPanelDockedMaxWidth = 800;
// Lowest widths of the main window. The smaller one applies while the image panel sits in its own
// window, the larger one comes back on docking.
constexpr int kMinWidthSeparate = 520;
constexpr int kMinWidthDocked = 600;

// Borrowed pointer into the current preset's step, null without a preset or without that step. It
// goes stale when the preset or its step is replaced, so callers fetch it anew for each use and
// don't keep it.
T3DLut* ExternalStepLut(TChromletMainForm& form) {
  if (!form.State.Preset || form.State.Preset->ExternalLUT == nullptr) return nullptr;
  return &form.State.Preset->ExternalLUT->ExternalLUT;
}

// A LUT file into the External LUT step, switched on, the calculator held meanwhile.
bool LoadIntoExternalStep(TChromletMainForm& form, T3DLUTWithStatistics& lut, const std::u16string& name) {
  // Both refusals come before BeginStructureChange, so no path leaves the change open without its
  // EndStructureChange.
  T3DLut* step = ExternalStepLut(form);
  if (step == nullptr || IsLutEmpty(&lut)) return false;
  form.State.BeginStructureChange();
  step->CopyFrom(&lut);
  // Set after the copy, so the caller's name stands whatever CopyFrom did to the field.
  step->Name = name;
  form.State.Preset->ExternalLUT->SetEnabled(true);
  form.State.InvalidateStages(0);
  form.State.EndStructureChange();
  return true;
}

// Adapter that turns the Look Manager's requests into calls on the main form. It owns nothing and
// holds a reference, so the form has to outlive it. Prefs() is looked up on each call, so a
// preferences window made later is picked up without further wiring.
class TLookHost : public TLutManagerHost {
 public:
  explicit TLookHost(TChromletMainForm& form) : form_(form) {}
  const TImageVBPP* WorkingImage() override {
    // Gives the view's live image, not a copy; null until the view exists.
    return form_.ImageWithZoom1 != nullptr ? &form_.ImageWithZoom1->Source : nullptr;
  }
  // The preferences window's values; its defaults until it exists.
  bool LoadLutsAsPresets() override { return !Prefs() || Prefs()->LoadLutsAsPresets(); }
  int32_t ThumbnailSizePreference() override { return Prefs() ? Prefs()->LutManagerThumbnailSize() : 300; }
  // Without a preferences window the size is dropped, and the getter goes on answering 300.
  void SetThumbnailSizePreference(int32_t size) override {
    if (Prefs()) Prefs()->SetLutManagerThumbnailSize(size);
  }
  std::u16string FavoriteFolder(int index) override { return Prefs() ? Prefs()->FavoriteLUTFolder(index) : std::u16string(); }
  void SetFavoriteFolder(int index, const std::u16string& folder) override {
    if (Prefs()) Prefs()->SetFavoriteLUTFolder(index, folder);
  }
  bool LoadPresetFile(const std::u16string& fileName) override { return form_.LoadPresetFile(fileName, true); }
  void AddRecentPreset(const std::u16string& fileName) override { form_.AddRecentPreset(fileName); }
  void NewPreset() override { form_.NewPreset(false); }
  bool LoadExternalLut(const std::u16string& fileName) override { return form_.LoadExternalLut(fileName); }
  bool LoadPresetFromStream(std::istream& stream, const std::string& name) override {
    return form_.LoadPresetFromStream(stream, UTF8ToWide(name), false);
  }
  bool LoadExternalLutFromStream(std::istream& stream, const std::u16string& name) override {
    T3DLUTWithStatistics lut;
    // The stream is read into a local LUT first. If the read fails, && stops there and the
    // External LUT step keeps its contents.
    return lut.LoadFromCompactStream(stream) && LoadIntoExternalStep(form_, lut, name);
  }
  bool ExportLut(const std::u16string& fileName) override { return form_.ExportLut(fileName); }
  void AddUndoStep(const std::string& name) override { form_.AddUndoStep(name); }
  // One name goes to both the working image and the preset, so the two stay in step.
  void SetWorkingAndPresetName(const std::string& name) override {
    form_.SetWorkingImageFileName(name);
    form_.SetPresetFileName(name);
  }
  void ShowNotification(const std::string& text) override { form_.ShowNotification(text); }
  TLoadSaveMainWindow* LoadSave() override { return &form_; }
  std::string AccountEmail() override { return LutStorageAccountEmail(); }
  std::string AccountPassword() override { return form_.AccountPassword(); }

 private:
  TChromletPreferencesForm* Prefs() const { return form_.OutputForms.Preferences; }
  TChromletMainForm& form_;
};

class TSmoothHost : public TSmoothingHost {
 public:
  explicit TSmoothHost(TChromletMainForm& form) : form_(form) {}
  T3DLut* ExternalLutOfStep() override { return ExternalStepLut(form_); }
  // MainAwake comes before Block, so the document lock is claimed for the main thread before the
  // calculator is held. UnblockCalculator undoes just the Block; giving up the lock is left to the
  // event loop.
  void BlockCalculator() override {
    form_.State.DocumentMutex.MainAwake();
    if (form_.State.LutCalculator) form_.State.LutCalculator->Block();
  }
  void UnblockCalculator() override {
    if (form_.State.LutCalculator) form_.State.LutCalculator->Unblock();
  }
  void InvalidateAllStages() override { form_.State.InvalidateStages(0); }
  void DrawSignalPath() override { form_.DrawSignalPath(); }
  void UpdateImageShown() override { form_.State.UpdateImage(true, false); }
  void UpdateExtLutName() override { form_.UpdateExtLutName(); }
  void AddUndoStep(const std::string& name) override { form_.AddUndoStep(name); }

 private:
  TChromletMainForm& form_;
};

class TSendHost : public TSendLutHost {
 public:
  explicit TSendHost(TChromletMainForm& form) : form_(form) {}
  std::u16string LinkedLutFileName() override { return form_.LinkedLutFileName; }
  void SetPresetBaseName(const std::u16string& name) override { form_.PresetBaseName = name; }
  bool ExportLut(const std::u16string& fileName) override { return form_.ExportLut(fileName); }
  void ShowNotification(const std::string& text) override { form_.ShowNotification(text); }
  void UpdateImage() override { form_.State.UpdateImage(true, false); }
  bool ExperimentalG() override { return form_.ExperimentalG; }
  TPhotoshopConnection PhotoshopConnection() override {
    return Prefs() ? Prefs()->PhotoshopConnection() : TPhotoshopConnection::CustomPhotoshop;
  }
  std::u16string CustomPhotoshopExePath() override { return Prefs() ? Prefs()->CustomPhotoshopExePath() : std::u16string(); }
  // Without a preferences window this reports success and makes no connection attempt, because ||
  // stops at the first test.
  bool ConnectToPhotoshop() override { return !Prefs() || form_.ConnectToPhotoshop(); }
  std::u16string WorkingImageFileName() override { return form_.WorkingImageFileNameW; }
  std::u16string BackupImageFileName() override { return form_.BackupImageFileName; }
  std::u16string PresetFileName() override { return form_.PresetFileName; }
  void SetPhotoshopImageFileName(const std::u16string& name) override { form_.PhotoshopImageFileName = name; }
  // False when there is no image view. The file is written from the view's source image with an
  // empty profile blob.
  bool SaveWorkingImage(const std::u16string& fileName) override {
    return form_.ImageWithZoom1 != nullptr && SaveImageVBPPToFile(form_.ImageWithZoom1->Source, fileName, TICCProfileBlob{});
  }
  const T3DLut* ResultLut() override { return form_.State.ResultLut.get(); }
  // The chromlet:: prefix is needed: inside this class the plain name finds this method, which
  // takes no argument, and hides the free function.
  void ReportLutExport() override { chromlet::ReportLutExport(form_); }
  // Qt keeps override cursors on a stack, so two calls with true need two with false before the
  // normal pointer returns. A false on an empty stack does nothing.
  void SetBusyCursor(bool busy) override {
    if (busy)
      QApplication::setOverrideCursor(Qt::WaitCursor);
    else if (QApplication::overrideCursor() != nullptr)
      QApplication::restoreOverrideCursor();
  }

 private:
  TChromletPreferencesForm* Prefs() const { return form_.OutputForms.Preferences; }
  TChromletMainForm& form_;
};

}  // namespace

// Holds the hosts by value beside the windows that are constructed with references to them. The
// struct therefore has to stay at one address and outlive those windows, which is why it is made
// on the heap and deleted last in FreeSecondaryWindows.
struct TChromletMainForm::TSecondaryWindows {
  explicit TSecondaryWindows(TChromletMainForm& form) : LookHost(form), SmoothHost(form), SendHost(form) {}
  TLookHost LookHost;
  TSmoothHost SmoothHost;
  TSendHost SendHost;
  TChromletControlsForm* Controls = nullptr;
  TChromletSmoothDlg* Smooth = nullptr;
  TChromletLutManagerForm* LookManager = nullptr;
  TChromletImageWindowForm* ImageWindow = nullptr;
  TChromletMainForm* Form = nullptr;
  int DockedToolsMaxWidth = 0;  // the tools panel's limit while docked, restored on return
  QList<int> DockedSizes;        // the splitter's division while docked
};

// Accepts null. Otherwise Form must be set, since it is dereferenced unchecked;
// SetupSecondaryWindows fills it straight after creating the struct.
void TChromletMainForm::FreeSecondaryWindows(TSecondaryWindows* windows) {
  if (windows == nullptr) return;
  TChromletMainForm& form = *windows->Form;
  // The image panel goes home before its host window goes.
  if (windows->ImageWindow != nullptr && windows->ImageWindow->Panel() != nullptr) {
    QWidget* panel = windows->ImageWindow->TakePanelBack();
    if (form.Splitter1 != nullptr) {
      // Slot 1 of the splitter is the same place MenuViewSeparateimageWindowClick returns the
      // panel to.
      form.Splitter1->insertWidget(1, panel);
      panel->show();
    }
  }
  // The windows have the main form as parent. Deleting one takes it off the form's list of
  // children, so Qt does not delete it a second time. The struct goes last because the windows
  // were given its hosts.
  delete windows->ImageWindow;
  delete windows->LookManager;
  delete windows->Smooth;
  delete windows->Controls;
  delete windows;
}

void TChromletMainForm::SetupSecondaryWindows() {
  SecondaryWindows.reset(new TSecondaryWindows(*this));
  TSecondaryWindows& w = *SecondaryWindows;
  w.Form = this;
  w.Controls = new TChromletControlsForm(this);
  w.Smooth = new TChromletSmoothDlg(w.SmoothHost, this);
  w.LookManager = new TChromletLutManagerForm(w.LookHost, this);
  w.ImageWindow = new TChromletImageWindowForm(this);
  w.ImageWindow->MainFormShown = [this] { return State.FormShown.load(); };
  w.ImageWindow->OnEndOfMoveOrSize = [this] { ManageColorProfile(true); };
  // The item is unchecked first because the click handler reads the wanted state from it. The
  // handler is then called by hand: setChecked emits toggled, not triggered, and triggered is the
  // signal the menu item is hooked to.
  w.ImageWindow->OnHideByUser = [this] {
    QAction* item = Action("MenuViewSeparateimageWindow");
    if (item != nullptr && item->isChecked()) {
      item->setChecked(false);
      MenuViewSeparateimageWindowClick();
    }
  };
  // Enables a menu action and routes its trigger to the handler. A name without an action is
  // skipped silently, so a misspelt one shows up just as a dead menu item.
  const auto hook = [this](const char* name, std::function<void()> handler) {
    if (QAction* a = Action(name)) {
      a->setEnabled(true);
      connect(a, &QAction::triggered, this, [handler = std::move(handler)] { handler(); });
    }
  };
  hook("Lookmanager1", [this] { MenuLookmanagerClick(); });
  hook("MenuViewSeparateimageWindow", [this] { MenuViewSeparateimageWindowClick(); });
  hook("MenuFileControllerassignment", [this] { MenuFileControllerassignmentClick(); });
  hook("Send3DLUTtoPhotoshop1", [this] { LUTToPhotoshopButtonClick(false); });
  hook("Send3DLUTtoPhotoshopwithcustomname1", [this] { LUTToPhotoshopButtonClick(true); });
  // Their menus were disabled while they held no working item.
  for (const char* menu : {"MenuFileExport"})
    if (QMenu* m = Menu(menu)) m->menuAction()->setEnabled(true);
}

// These four accessors give null until SetupSecondaryWindows has run. The windows stay owned by
// SecondaryWindows, so callers must not delete them.
QWidget* TChromletMainForm::LookManagerWindow() const { return SecondaryWindows ? SecondaryWindows->LookManager : nullptr; }
QWidget* TChromletMainForm::SeparateImageWindow() const { return SecondaryWindows ? SecondaryWindows->ImageWindow : nullptr; }
QWidget* TChromletMainForm::ControlsDialog() const { return SecondaryWindows ? SecondaryWindows->Controls : nullptr; }
QWidget* TChromletMainForm::SmoothDialog() const { return SecondaryWindows ? SecondaryWindows->Smooth : nullptr; }

// Works as a toggle: a visible window is closed, a hidden one is shown, then raised and activated
// so that it does not stay behind others.
void TChromletMainForm::MenuLookmanagerClick() {
  if (!SecondaryWindows) return;
  TChromletLutManagerForm* look = SecondaryWindows->LookManager;
  if (look->isVisible()) {
    look->close();
    return;
  }
  look->show();
  look->raise();
  look->activateWindow();
}

// A visible Look Manager is refreshed at once; a hidden one just gets its ImageChanged mark, which
// puts the work off.
void TChromletMainForm::LookManagerImageChanged() {
  if (!SecondaryWindows) return;
  TChromletLutManagerForm* look = SecondaryWindows->LookManager;
  if (look->isVisible()) {
    look->SetImage(ImageWithZoom1 != nullptr ? &ImageWithZoom1->Source : nullptr);
    look->ArrangeImages(true);
  } else {
    look->ImageChanged = true;
  }
}

// Compares the wanted state (the item's check mark) with the actual one (whether the window holds
// the panel) and acts when they differ. Checked with no panel in the window moves it out,
// unchecked with a panel there brings it back, and the other two cases return before the refresh
// at the end. A missing action counts as unchecked.
void TChromletMainForm::MenuViewSeparateimageWindowClick() {
  if (!SecondaryWindows || ImagePanel == nullptr) return;
  TChromletImageWindowForm* window = SecondaryWindows->ImageWindow;
  QAction* item = Action("MenuViewSeparateimageWindow");
  const bool separate = item != nullptr && item->isChecked();
  if (separate && window->Panel() == nullptr) {
    window->setWindowTitle(QString::fromStdString(_("Chromlet image window")));
    // Read before HostPanel takes the image panel out of the splitter; afterwards the division
    // between the two parts is gone.
    SecondaryWindows->DockedSizes = Splitter1->sizes();
    window->HostPanel(ImagePanel);
    window->show();
    // Saved before the limit is lifted, so that docking can restore it. While the image is away
    // the tools panel may grow without limit.
    SecondaryWindows->DockedToolsMaxWidth = ToolsPanel->maximumWidth();

    ToolsPanel->setMaximumWidth(QWIDGETSIZE_MAX);
    setMinimumWidth(kMinWidthSeparate);
  } else if (!separate && window->Panel() != nullptr) {
    QWidget* panel = window->TakePanelBack();
    Splitter1->insertWidget(1, panel);
    // The factor belongs to the widget at that index, so it is set after the panel is back in slot
    // 1.
    Splitter1->setStretchFactor(1, 1);
    panel->show();
    window->hide();
    const int docked = SecondaryWindows->DockedToolsMaxWidth;
    ToolsPanel->setMaximumWidth(docked > 0 ? docked : kToolsPanelDockedMaxWidth);
    // After the splitter has taken the panel in, which it lays out on the next pass.
    if (SecondaryWindows->DockedSizes.size() == 2) {
      // A copy, captured by value below, so the delayed call does not reach into SecondaryWindows.
      // The sizes are applied now and once more after the pending layout pass, which could
      // otherwise override them.
      const QList<int> sizes = SecondaryWindows->DockedSizes;
      Splitter1->setSizes(sizes);
      // With the splitter as context object, Qt drops the call if the splitter is destroyed first.
      QTimer::singleShot(0, Splitter1, [this, sizes] {
        Splitter1->setSizes(sizes);
        ImagePanelResize();
      });
    }
    setMinimumWidth(kMinWidthDocked);
  } else {
    return;
  }
  ImagePanelResize();
  ManageColorProfile(true);
  State.UpdateImage(true, false);
}

void TChromletMainForm::MenuFileControllerassignmentClick() {
  if (!SecondaryWindows) return;
  TChromletControlsForm* dialog = SecondaryWindows->Controls;
  // Pointed at the current objects on each opening. Both stay owned by the main form and must live
  // until exec returns.
  dialog->Controllers = State.Controllers.get();
  dialog->Listener = MidiListener.get();
  dialog->exec();
}

void TChromletMainForm::SmoothExtLutClick() {
  if (!SecondaryWindows) return;
  TChromletSmoothDlg* dialog = SecondaryWindows->Smooth;
  // The dialog goes in as a callback, so the command decides whether and when it runs. Both share
  // the one SmoothHost.
  SmoothExternalLutCommand(SecondaryWindows->SmoothHost, [dialog] { return dialog->Execute(); });
}

// Plug-in mode wins; otherwise the linked file is written without testing LinkedFileMode here, so
// that choice is the caller's. False also when the windows do not exist yet.
bool TChromletMainForm::SendLutToHostForClose() {
  if (!SecondaryWindows) return false;
  if (PluginMode) return ApplyLutToPlugin();
  return SendLutToLinkedFile(SecondaryWindows->SendHost);
}

bool TChromletMainForm::ApplyLutToPlugin() {
  if (!SecondaryWindows) return false;
  // The plug-in gets the grade at the size it is saved at, not the preview's working LUT.
  const std::unique_ptr<T3DLUTWithStatistics> compiled = CompileLut(LutSizeForSaving(), true, false);
  // CompileLut has reported why; a hand-over without its LUT would leave the host's old one.
  if (!compiled) return false;
  // Published before the send, so that the plug-in finds the new grade when it is told of it.
  PublishLutToPlugin(*compiled);
  const bool sent = SendLutToPlugin(SecondaryWindows->SendHost, true);
  // Reported after a successful send, and just with ModalPluginMode set.
  if (sent && Preferences().ModalPluginMode) chromlet::ReportLutExport(*this);
  return sent;
}

// The order of tests sets the priority: plug-in, linked file, then Photoshop. customName matters
// on the Photoshop route alone; the other two ignore it.
void TChromletMainForm::LUTToPhotoshopButtonClick(bool customName) {
  if (!SecondaryWindows) return;
  TSendLutHost& host = SecondaryWindows->SendHost;
  if (PluginMode) {
    if (ApplyLutToPlugin()) {
      // The host has the grade (and the document counts as saved): the window's work is done.
      close();
    } else {
      ShowMessageProc(_("Failed to send LUT Preset to Plug-in"));
    }
  } else if (LinkedFileMode) {
    SendLutToLinkedFile(host);
  } else {
    SendLutToPhotoshop(host, customName);
  }
}

}  // namespace chromlet
