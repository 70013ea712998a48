// The main window's External LUT: the preset's step read and loaded through the toolkit-free
// loader, whose window side this is.
#include "mainwindow/gui/ChromletMain.h"

#include "components/gui/DisplacementGrid.h"
#include "components/gui/ProgressCancelDialog.h"
#include "grading/LUTProcessing_ChannelMixer.h"
#include "grading/LUTProcessing_ExtLUT.h"
#include "mainwindow/gui/DocumentMutex_Qt.h"

namespace chromlet {

namespace {

class TFormExtLutHost : public TExternalLutHost {
 public:
  explicit TFormExtLutHost(TChromletMainForm& form) : form_(form) {}
  TExtLutReadContext ReadContext() override {
    TExtLutReadContext c;
    c.ImageGammaKind = form_.BakeInputs().ImageGammaKind;
    return c;
  }
  T3DLut* ExternalLutStep() override { return form_.ExternalLutStep(); }
  void ApplyCameraMatrix(const TColorMatrix& matrix) override { form_.ApplyCameraMatrixToMixer(matrix); }
  void AfterExternalLutRead() override {
    form_.Distributions.ExtLutDirty = true;
    form_.InvalidateStages(1);
  }
  void SwitchExternalLutOn() override {
    if (form_.State.Preset && form_.State.Preset->ExternalLUT) {
      form_.State.UpdateLock++;
      form_.State.Preset->ExternalLUT->ExtLUTSwitch->SetValue(1);
      form_.State.UpdateLock--;
    }
  }
  void DrawSignalPath() override { form_.DrawSignalPath(); }
  void UpdateImage() override { form_.State.UpdateImage(true, false); }
  void AddUndoStep(const std::string& name) override { form_.AddUndoStep(name); }
  void Notify(const std::string& text) override { form_.ShowNotification(text); }

 private:
  TChromletMainForm& form_;
};

}  // namespace

void TChromletMainForm::ApplyCameraMatrixToMixer(const TColorMatrix& matrix) {
  TChromletPreset* preset = State.Preset.get();
  if (preset == nullptr) return;
  if (preset->ExternalLUTPosition) preset->ExternalLUTPosition->SetValue(3);
  TChannelMixerAdjustments* mixer = CurrentChannelMixer();
  if (mixer == nullptr) return;
  {
    // The file's read may hold the calculator already: only the document lock here.
    const TDocumentMutex::TMainScope held(State.DocumentMutex, true);
    mixer->SetMatrix(matrix);
  }
  if (ChannelMixerDisplacementGridBox != nullptr) ChannelMixerDisplacementGridBox->update();
  ChannelMixerDisplacementGridBoxChange(ChannelMixerDisplacementGridBox);
  SetPageSwitch(0, true);
}

T3DLut* TChromletMainForm::ExternalLutStep() {
  if (!State.Preset || State.Preset->ExternalLUT == nullptr) return nullptr;
  return &State.Preset->ExternalLUT->ExternalLUT;
}

bool TChromletMainForm::ReadExternalLutFile(const std::u16string& fileName) {
  TFormExtLutHost host(*this);
  // The calculator reads the step's LUT: it waits while the file replaces it.
  State.BeginStructureChange();
  const bool ok = chromlet::ReadExternalLutFile(host, fileName, LastExtLutFileName);
  State.EndStructureChange();
  return ok;
}

bool TChromletMainForm::LoadExternalLut(const std::u16string& fileName) {
  TFormExtLutHost host(*this);
  State.BeginStructureChange();
  const bool ok = chromlet::LoadExternalLut(host, fileName, LastExtLutFileName);
  State.EndStructureChange();
  if (ok) {
    RememberExtLutFile(fileName);
    // The panel names what the file opener, a drop or the command line loaded.
    UpdateExtLutName();
  }
  return ok;
}

bool TChromletMainForm::ExtLUTCalculateReverseLUTClick() {
  T3DLut* lut = State.Preset && State.Preset->ExternalLUT ? &State.Preset->ExternalLUT->ExternalLUT : nullptr;
  if (lut == nullptr) return false;
  TProgressCancelDialog* dialog = Forms.ProgressCancel;
  TLutProgressCallback progress = [](int) { return false; };
  if (dialog != nullptr) {
    dialog->StartProgress(u"Calculating Reverse LUT...");
    progress = dialog->ProgressCallback();
  }
  // The calculator reads the step's LUT: it waits until the inverse has replaced it.
  State.BeginStructureChange();
  const bool reversed = ReverseExternalLut(*lut, progress);
  State.EndStructureChange();
  if (dialog != nullptr) dialog->hide();
  if (!reversed) return false;
  Distributions.ExtLutDirty = true;
  InvalidateStages(0);
  AddUndoStep("Reverse Ext. LUT");
  State.UpdateImage(true, false);
  return true;
}

}  // namespace chromlet
