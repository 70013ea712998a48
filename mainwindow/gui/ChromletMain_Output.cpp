// The main window's side of the output commands: the forms of the export options, the
// preferences and the batch, the menu items that run them, and what TLoadSaveMainWindow asks.
#include <QAction>
#include <QComboBox>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>

#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "components/gui/SettingsSelectors.h"
#include "connections/gui/ChromletLutSubmitDialog.h"
#include "lut/Lib3DLUT.h"
#include "platform/SettingsStore.h"
#include "mainwindow/gui/ChromletMain.h"
#include "platform/Translation.h"
#include "windows/gui/ChromletBatchProcessing.h"
#include "windows/gui/ChromletDCPSaveDialog.h"
#include "windows/gui/ChromletICCSaveDialog.h"
#include "windows/gui/ChromletPNGSaveDialog.h"
#include "windows/gui/ChromletPreferences.h"
#include "windows/gui/ChromletRetranslate.h"

namespace chromlet {

namespace {

// The export dispatch's questions answered by the option dialogs.
class TOutputFormsExportOptions : public TLutExportOptionsSource {
 public:
  // The set of dialog pointers is copied into forms_, so a later change to the window's
  // OutputForms does not reach this object. AttachOutputForms therefore builds a new one for each
  // set it is given.
  explicit TOutputFormsExportOptions(const TChromletMainForm::TOutputForms& forms) : forms_(forms) {}

  // False covers both a missing dialog and a cancelled one, and in either case the caller's
  // options keep the values they came with. The ICC and DCP questions below follow the same rule.
  bool ShowPng(TPngExportOptions& options) override {
    if (forms_.PNGSave == nullptr || forms_.PNGSave->exec() != QDialog::Accepted) return false;
    const TPNGSaveOptions chosen = forms_.PNGSave->Options();
    options.Format = chosen.Layout;
    options.SizeItem = chosen.SizeItem;
    return true;
  }
  bool ShowIcc(int32_t lutSize, TIccExportOptions& options) override {
    if (forms_.ICCSave == nullptr) return false;
    // Set before exec, because exec blocks until the dialog closes and the size has to be there
    // while the user is choosing.
    forms_.ICCSave->LutSizeShown = lutSize;
    if (forms_.ICCSave->exec() != QDialog::Accepted) return false;
    const TICCSaveOptions chosen = forms_.ICCSave->Options();
    options.Type = chosen.Type;
    options.LogCLut = chosen.LogC;
    options.ResetWhiteBalance = chosen.ResetWhiteBalance;
    options.Gamma18 = chosen.Gamma18;
    options.CreateCostyle = chosen.CreateCostyle;
    options.BaseOnICCProfile = chosen.BaseOnProfile;
    options.BaseICCFile = chosen.BaseProfileToUse();
    return true;
  }
  bool ShowDcp(int32_t lutSize, TDcpExportOptions& options) override {
    if (forms_.DCPSave == nullptr) return false;
    forms_.DCPSave->LutSizeShown = lutSize;
    if (forms_.DCPSave->exec() != QDialog::Accepted) return false;
    const TDCPSaveOptions chosen = forms_.DCPSave->Options();
    options.InheritHSV = chosen.InheritHSV;
    options.InheritLookTable = chosen.InheritLookTable;
    options.InheritToneCurve = chosen.InheritToneCurve;
    options.ResetWhiteBalance = chosen.ResetWhiteBalance;
    options.Hues = chosen.HueDivisions;
    options.Sats = chosen.SatDivisions;
    options.Vals = chosen.ValDivisions;
    options.BaseDCPFile = chosen.BaseProfile;
    options.LightroomPresetsFolder = chosen.LightroomPresetsFolder;
    return true;
  }

 private:
  TChromletMainForm::TOutputForms forms_;
};

}  // namespace

// Any form may be null, and the wiring that needs it is then skipped. Meant to run once per
// window: each call adds another background submenu and another connection to every bound action,
// so after a second call one click would run its handler twice.
void TChromletMainForm::AttachOutputForms(const TOutputForms& forms) {
  OutputForms = forms;
  // The window owns the options object, while LutExportOptions only points at it. Replacing the
  // object destroys the previous one, so the pointer has to be renewed straight after.
  outputFormsExportOptions_ = std::make_unique<TOutputFormsExportOptions>(forms);
  LutExportOptions = outputFormsExportOptions_.get();
  // Needs OutputForms to be set already, since it fills the selectors of the ICC and DCP dialogs.
  // On a first attach the preference callbacks below are not installed yet, so loading cannot set
  // them off.
  LoadPreferencesFromRegistry();
  if (OutputForms.Preferences) {
    // Without a renderer thread this returns false and leaves info unwritten. With one, info is
    // filled even when there is no processor, so the last error is still available. The values are
    // assigned by position and must follow the field order of TOpenCLStatusInfo.
    OutputForms.Preferences->OpenCLStatusSource = [this](TOpenCLStatusInfo& info) {
      if (!State.LutRendererThread) return false;
      const TRendererOpenCLStatus s = State.LutRendererThread->OpenCLStatus();
      info = {s.PlatformName, s.PlatformVersion, s.DeviceName, s.LastError};
      return s.HasProcessor;
    };
    OutputForms.Preferences->ResetOpenCLError = [this] {
      if (State.LutRendererThread) State.LutRendererThread->ResetOpenCLError();
    };
  }
  if (OutputForms.Preferences)
    OutputForms.Preferences->OnLanguageChange = [this] {
      // The language is switched before the forms are retranslated, so that their texts are looked
      // up in the new language.
      SwitchLanguage();
      RetranslateOutputForms();
    };
  if (OutputForms.Preferences)
    OutputForms.Preferences->OnBorderColorPlanesClick = [this] {
      // Both distributions are marked dirty before the page handler is called by hand; nullptr
      // stands for the absent sender.
      Distributions.ABDirty = true;
      Distributions.CLDirty = true;
      PageControl1Change(nullptr);
    };
  if (OutputForms.Batch) {
    // Fills the batch context from the current state of the window at the time of the run. If the
    // table cannot be compiled, the user gets a message, the result is false and the context stays
    // untouched.
    OutputForms.Batch->PrepareRun = [this](TBatchContext& context) {
      const TOutputPreferences prefs = OutputPreferences();
      // With State.LutSize at 32 and SaveLutSize at 64, the batch table is compiled at 64 when
      // AlwaysSave64 is on and at 32 when it is off.
      std::unique_ptr<T3DLUTWithStatistics> lut =
          CompileLut(prefs.AlwaysSave64 ? prefs.SaveLutSize : State.LutSize, false, false);
      if (!lut) {
        ShowMessageProc(_("Failed to compile the 3DLUT"));
        return false;
      }
      // Ownership moves from the unique pointer to the shared one, which keeps the deleter of the
      // derived type, so the whole T3DLUTWithStatistics is destroyed with the last holder.
      context.Lut = std::shared_ptr<const T3DLut>(std::move(lut));
      // Borrowed from the image view, and null when no image is loaded.
      context.WorkingImage = OutputWorkingImage();
      context.JpegFlags = JpegSaveFlags(prefs.JPEGQuality);
      if (const TChromletPreferencesForm* p = OutputForms.Preferences) {
        // A negative index, such as the -1 Qt uses for no selection, becomes 0, so the context
        // always gets a usable item number.
        context.RawColorItem = std::max(p->Index("LibRawColorRadioGroup"), 0);
        context.Demosaic = std::max(p->Index("LibrawDemosaicComboBox"), 0);
        context.Highlights = std::max(p->Index("LibrawHighlightsComboBox"), 0);
        context.Denoise = std::max(p->Index("LibrawDenoiseComboBox"), 0);
        context.UniWB = p->Checked("LibrawUniWBCheckBox");
        context.InputICCForCaptureOne = p->Checked("InputICCForCaptureOneCheckBox");
      }
      return true;
    };
  }
  if (ImagePopupMenu != nullptr && OutputForms.Preferences != nullptr) {
    QMenu* background = ImagePopupMenu->addMenu(QString::fromStdString(_("Change background color")));
    background->setObjectName(QStringLiteral("Changebackgroundcolor1"));
    // The position in this list is the value stored as BackgroundColor and the row selected in the
    // preferences' combo box, so all three must keep one order. "50% grey" stands at position 3,
    // so clicking it stores 3 and selects row 3. The loop bound must match the list's length.
    const char* const items[] = {"Black", "20% grey", "40% grey", "50% grey", "60% grey", "80% grey", "White"};
    for (int32_t tag = 0; tag < 7; ++tag) {
      QAction* item = background->addAction(QString::fromStdString(_(items[tag])));
      // The tag is captured by value because the loop variable is gone by the time the item is
      // clicked.
      connect(item, &QAction::triggered, this, [this, tag] { ChangeBackgroundColorClick(tag); });
    }
  }
  // Enables an action only together with connecting its handler. A name that finds no action is
  // skipped silently, so a misspelt name shows up only as a menu item that does nothing. Passing
  // the window as context ends the connection when the window is destroyed.
  const auto bind = [this](const char* name, std::function<void()> handler) {
    if (QAction* a = Action(name)) {
      a->setEnabled(true);
      connect(a, &QAction::triggered, this, [handler = std::move(handler)] { handler(); });
    }
  };
  bind("MenuFilePreferences", [this] { MenuFilePreferencesClick(); });
  bind("MenuFileBatchprocessing", [this] { MenuFileBatchprocessingClick(); });
  bind("Export3DLUTFile1", [this] { SaveLutWithDialog(); });
  bind("SaveImage1", [this] { SaveImageOverwrite(*this); });
  bind("SaveImageas1", [this] { SaveImageAs(*this); });
  bind("SendProcessedImagetoPhotoshopLayer1", [this] { ExportImageToPhotoshopLayer(*this); });
  bind("Upload3DLUTtoOnline1", [this] { LUTSubmitOnline(*this, nullptr); });
  bind("Copyprocessedimage1", [this] {
    if (CopyProcessedImageToClipboard(*this)) ShowNotification(_("Processed image is copied to the clipboard"));
  });
}

// The preferences' controls, then the export dialogs' base profiles and Lightroom folder.
void TChromletMainForm::LoadPreferencesFromRegistry() {
  // Runs before the store is opened, so the early return below affects only the export dialogs'
  // paths. A value that is absent from the store leaves its selector as it was.
  prefs_->LoadFromSettings();
  TSettingsStore key;
  if (!key.OpenKey("Software\\Chromlet\\", false)) return;
  if (OutputForms.ICCSave)
    if (const auto v = key.ReadString("ICCBaseProfile")) OutputForms.ICCSave->BaseICCFileSelector->SetFileName(UTF8ToWide(*v));
  if (OutputForms.DCPSave) {
    if (const auto v = key.ReadString("DCPBaseProfile")) OutputForms.DCPSave->BaseDCPFileSelector->SetFileName(UTF8ToWide(*v));
    if (const auto v = key.ReadString("DCPLightroomCurvesFolder"))
      OutputForms.DCPSave->LightroomPresetsDirectorySelector->SetDirectory(UTF8ToWide(*v));
  }
}

// The counterpart of LoadPreferencesFromRegistry; the value names must stay identical in both. A
// dialog that is not attached writes nothing, so its stored paths survive.
void TChromletMainForm::SavePreferencesToRegistry() {
  prefs_->SaveToSettings();
  TSettingsStore key;
  if (!key.OpenKey("Software\\Chromlet\\", true)) return;
  if (OutputForms.ICCSave) key.WriteString("ICCBaseProfile", WideToUTF8(OutputForms.ICCSave->BaseICCFileSelector->FileName()));
  if (OutputForms.DCPSave) {
    key.WriteString("DCPBaseProfile", WideToUTF8(OutputForms.DCPSave->BaseDCPFileSelector->FileName()));
    key.WriteString("DCPLightroomCurvesFolder",
                    WideToUTF8(OutputForms.DCPSave->LightroomPresetsDirectorySelector->Directory()));
  }
  key.CloseKey();
}

// Reads the edit box at the moment of the call, and gives an empty string when there is no
// preferences form.
std::string TChromletMainForm::AccountPassword() const {
  return OutputForms.Preferences ? OutputForms.Preferences->PersonalAccountPasswordEdit->text().toStdString() : std::string();
}

// Without a preferences form the answer is true, unlike the other form-backed getters here, which
// fall back to empty or default values.
bool TChromletMainForm::AllowStatistics() const {
  return OutputForms.Preferences == nullptr || OutputForms.Preferences->Checked("AllowStatisticsCheckBox");
}

void TChromletMainForm::MenuFileBatchprocessingClick() {
  if (OutputForms.Batch) OutputForms.Batch->exec();
}

void TChromletMainForm::RetranslateOutputForms() {
  // The open preferences first, so the language box follows at once.
  if (OutputForms.Preferences) OutputForms.Preferences->Retranslate();
  // Null forms are skipped. The preferences are not in this list because they have their own
  // Retranslate.
  for (QWidget* form : std::initializer_list<QWidget*>{OutputForms.ICCSave, OutputForms.DCPSave, OutputForms.PNGSave,
                                                       OutputForms.Batch})
    if (form) RetranslateTexts(form);
}

// The namespace qualifier is needed: inside the class the plain name finds this member, which
// takes no argument, and hides the free function.
bool TChromletMainForm::SaveLutWithDialog() { return chromlet::SaveLutWithDialog(*this); }

TOutputPreferences TChromletMainForm::OutputPreferences() const {
  return OutputForms.Preferences ? OutputForms.Preferences->OutputPreferences() : TOutputPreferences{};
}

// Gathers the names a save starts from. Only the two preset names are written back, through
// SetLutSaveNames.
TLutSaveNames TChromletMainForm::LutSaveNames() const {
  TLutSaveNames names;
  names.WorkingImageFileName = WorkingImageFileNameW;
  names.PresetBaseName = PresetBaseName;
  names.PresetFileName = PresetFileName;
  names.SaveToGiven = SaveToGiven;
  names.SaveToFileName = SaveToFileName;
  names.Experimental = ExperimentalG;
  return names;
}

void TChromletMainForm::SetLutSaveNames(const std::u16string& presetBaseName, const std::u16string& presetFileName) {
  PresetBaseName = presetBaseName;
  PresetFileName = presetFileName;
}

bool TChromletMainForm::ExportLutFile(const std::u16string& fileName) { return ExportLut(fileName); }

void TChromletMainForm::RequestImageUpdate() { State.UpdateImage(true, false); }

// Returns null both without a view and with a view that holds no pixels, so callers need a single
// check. The pointer leads into the view, which keeps ownership.
const TImage64* TChromletMainForm::OutputWorkingImage() const {
  if (ImageWithZoom1 == nullptr || ImageWithZoom1->Source.Image64.Data == nullptr) return nullptr;
  return &ImageWithZoom1->Source.Image64;
}

const TImage64* TChromletMainForm::OutputReferenceImage() const {
  // The reference is the view's own image, the one the user sees.
  if (ImageWithZoom1 == nullptr) return nullptr;
  // Bound as a reference so that the returned address is that of the view's image and not of a
  // local copy.
  const TImage64& reference = ImageWithZoom1->ReferenceImage;
  return reference.Data != nullptr ? &reference : nullptr;
}

TICCProfileBlob TChromletMainForm::OutputImageProfile() const { return ImageProfileBlob; }

bool TChromletMainForm::OutputUseAlphaChannel() const {
  const QAction* a = Action("MenuImageUseAlphaChannel");
  return a != nullptr && a->isChecked();
}

int32_t TChromletMainForm::OutputWorkingLutSize() const { return State.LutSize; }

// State.ResultLut keeps ownership; the result is null while it holds no table.
const T3DLut* TChromletMainForm::OutputPreviewLut() const { return State.ResultLut.get(); }

void TChromletMainForm::SetSavingImage(bool saving) {
  SavingImage = saving;
  UpdateCaption();
}

void TChromletMainForm::SetBackupImageFileName(const std::u16string& name) { BackupImageFileName = name; }

void TChromletMainForm::SetPhotoshopImageFileName(const std::u16string& name) { PhotoshopImageFileName = name; }

// Changes one field in a copy of the current preferences, hands the copy back, then moves the
// combo box to the same row so the form and the menu agree. The settings are applied last, once
// both are up to date.
void TChromletMainForm::ChangeBackgroundColorClick(int32_t tag) {
  TChromletPreferences values = Preferences();
  values.BackgroundColor = tag;
  prefs_->SetPreferences(values);
  if (QComboBox* box = OutputForms.Preferences ? OutputForms.Preferences->ComboBox("BackgroundColorComboBox") : nullptr)
    box->setCurrentIndex(tag);
  ApplySettings();
}

void TChromletMainForm::SetUploadDialogNames(const std::u16string& path) {
  // A path of "luts/Warm.cube" gives "Warm" for both name fields. An empty result returns before
  // the dialog is fetched, leaving its texts alone.
  const std::u16string name = RemoveFileExtW(ExtractFileNameW(path));
  if (name.empty()) return;
  TChromletLutSubmitDlg* dialog = ChromletLutSubmitDlg();
  dialog->LutNameEdit->setText(QString::fromStdU16String(name));
  dialog->LutShortNameEdit->setText(QString::fromStdU16String(name));
}

bool TChromletMainForm::ConnectToPhotoshop() {
  // The custom host needs no connection; Photoshop's own automation does not exist here.
  if (OutputForms.Preferences && OutputForms.Preferences->PhotoshopConnection() == TPhotoshopConnection::CustomPhotoshop)
    return true;
  // Also reached when no preferences form is attached, since the custom host can only be chosen
  // there.
  ShowMessageProc(_("Photoshop is not available on this system."));
  return false;
}

QWidget* TChromletMainForm::DialogOwner() { return this; }

}  // namespace chromlet
