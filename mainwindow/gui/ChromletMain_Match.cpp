// The main window's side of the colour match, gradient matching and colour matrix dialogs and
// of the analyzer window: the forms made after the window, their menu items, and the host the
// dialogs write the document through (update lock, calculator hold, stage LUTs, images).
#include <QAction>
#include <QDialog>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QShortcut>

#include <algorithm>
#include <exception>

#include "colour/ChannelMixerCircular.h"
#include "colour/RGBLabXYZ.h"
#include "components/gui/GSwitch.h"
#include "components/gui/KivColorWatch.h"
#include "core/ShowMessageUniversal.h"
#include "grading/ChromletPresets.h"
#include "grading/ControlledParameter.h"
#include "grading/LUTProcessing_ABGrid.h"
#include "grading/LUTProcessing_ChannelMixer.h"
#include "grading/models/DisplacementGridDots.h"
#include "mainwindow/gui/ChromletMain.h"
#include "platform/Translation.h"
#include "windows/ChromletColorMatrixDialog.h"
#include "windows/gui/ChromletAnalyzerWindow.h"
#include "windows/gui/ChromletColorMatrixDialog.h"
#include "windows/gui/ChromletGradientMatchingDialog.h"
#include "windows/gui/ChromletMatchDialog.h"

namespace chromlet {

namespace {

// The view items of the analyzer's ten displays, in the switches' order.
const char* const kAnalyzerItems[kAnalyzerDisplayCount] = {
    "AnalyzerHistogram1",  "AnalyzerWaveform1",        "AnalyzerVectorscope1",  "AnalyzerAverages1",
    "AnalyzerColorsort1",  "AnalyzerColorcircle1",     "Analyzer3DLUTCurves1",  "Analyzer3DLUTStatistics1",
    "AnalyzerGradientAnalyzer1", "AnalyzerColorSwatches1"};
constexpr int32_t kDefaultDegradePoints = 10;  // "De-grade points" until the preferences hold it

// Each 16-bit channel keeps only its high byte, so values are truncated, not rounded: 0x80FF
// becomes 0x80 (128) and 0xFFFF becomes 255. The target is disposed before the source is tested,
// so an empty source does not leave the previous picture in it; WorkingImage32 and
// ReferenceImage32 judge success by whether Data is set afterwards.
void Image64To32(const TImage64& from, TImage32& to) {
  to.Dispose();
  if (!from.Data || from.Width < 1 || from.Height < 1) return;
  to.Alloc(from.Width, from.Height);
  for (int32_t i = 0; i < from.Size; ++i) {
    const TRGBAPixel64 p = from.Data[i];
    to.Data[i] = {uint8_t(p.B >> 8), uint8_t(p.G >> 8), uint8_t(p.R >> 8), uint8_t(p.A >> 8)};
  }
}

}  // namespace

// One object serves both owner interfaces, so the colour match and gradient dialogs act on the
// same document state. It keeps only a reference to the main form and must not be used after the
// form is gone.
class TMainMatchHost : public TMatchDialogOwner, public TGradientDialogOwner {
 public:
  explicit TMainMatchHost(TChromletMainForm& form) : form_(form) {}

  TChromletPreset* MatchPreset() override { return form_.State.Preset.get(); }
  // The lock is a counter, not a flag, so holds can nest; each raise needs exactly one matching
  // lower.
  void RaiseUpdateLock() override { ++form_.State.UpdateLock; }
  void LowerUpdateLock() override { --form_.State.UpdateLock; }
  // The result says whether the calculator is really held, and is false when there is none.
  // MapThroughStage uses it to decide whether it has to unblock at the end.
  bool BlockCalculator() override {
    if (!form_.State.LutCalculator) return false;
    form_.State.LutCalculator->Block();
    return form_.State.LutCalculator->Blocked();
  }
  void UnblockCalculator() override {
    if (form_.State.LutCalculator && form_.State.LutCalculator->Blocked()) form_.State.LutCalculator->Unblock();
  }
  // Tag 999 reaches the form unchanged but counts as stage 2 for the state; another tag, such as
  // 3, goes to both as it is.
  void InvalidateStages(int32_t tag) override {
    form_.InvalidateStages(tag);
    form_.State.InvalidateStages(tag == 999 ? 2 : tag);
  }
  // Accepts stages 0 to 5 and rewrites the image in place. On a false result the pixels are as the
  // caller passed them.
  bool MapThroughStage(int32_t stage, TImage32& image) override {
    TChromletPresetCalculator* calc = form_.State.PresetCalculator.get();
    if (!calc || stage < 0 || stage > 5 || !image.Data) return false;
    const bool held = BlockCalculator();
    {
      // The document scope covers just the validity test and the LUT calculation; it ends before
      // the image is processed.
      const TDocumentMutex::TMainScope document(form_.State.DocumentMutex, true);
      if (!calc->StageLuts[size_t(stage)].Valid) form_.State.CalcLut();
    }
    bool ok = false;
    // Validity is tested again because CalcLut may have run without making this stage valid.
    if (calc->StageLuts[size_t(stage)].Valid) {
      TImage32 out{};
      out.Alloc(image.Width, image.Height);
      calc->StageLuts[size_t(stage)].ProcessImage(image, out, false);
      // The mapping writes to a separate image of the same size, and copying back keeps the
      // caller's own buffer, so pointers to it stay good.
      std::copy(out.Data, out.Data + out.Size, image.Data);
      out.Dispose();
      ok = true;
    }
    if (held) UnblockCalculator();
    return ok;
  }
  void UpdateImageSync() override {
    form_.State.UpdateImage(true, true);
    UnblockCalculator();  // an update that did not run (window hidden, lock held) lets go too
  }
  // Unlike UpdateImageSync, this leaves a hold on the calculator as it is.
  void RequestImage() override { form_.State.UpdateImage(true, false); }

  bool WorkingImage32(TImage32& image) override {
    Image64To32(form_.WorkingImage(), image);
    return image.Data != nullptr;
  }
  bool ReferenceImage32(TImage32& image) override {
    // The reference is the view's own image, the one the user sees.
    Image64To32(form_.ViewReferenceImage(), image);
    return image.Data != nullptr;
  }
  int32_t MainColorModel() override {
    TChromletPreset* p = MatchPreset();
    return p && p->ColorModelParameter ? p->ColorModelParameter->Value() : kDefaultGridColorModel;
  }
  void SetMainColorModel(int32_t model) override {
    TChromletPreset* p = MatchPreset();
    // The lock is up only while the parameter changes. SelectColorModel runs after it is lowered,
    // and also when there is no preset to write to. The cast there means the model number has to
    // fit in 0 to 255.
    ++form_.State.UpdateLock;
    if (p && p->ColorModelParameter) p->ColorModelParameter->SetValue(model);
    --form_.State.UpdateLock;
    SelectColorModel(uint8_t(model));
  }
  bool MainShowReference() override {
    QAction* a = form_.Action("ShowReference1");
    return a && a->isChecked();
  }
  void SetMainShowReference(bool on) override {
    // In Qt, setChecked emits toggled, and only on a real change; it does not emit triggered, so
    // slots connected to triggered are not run by this.
    if (QAction* a = form_.Action("ShowReference1")) a->setChecked(on);
  }
  void SetMainShowBefore(bool on) override {
    if (QAction* a = form_.Action("MenuViewShowBefore1")) a->setChecked(on);
  }
  float ShadowsHighlightsSplit() override {
    TChromletPreset* p = MatchPreset();
    return p && p->ABGrid ? p->ABGrid->HSThreshold->Value() : 0.5f;
  }
  int32_t DegradePoints() override { return kDefaultDegradePoints; }
  void SetLastCalculationTime(double ms) override {
    // Total and count are overwritten, not added to, so the total divided by the count is this one
    // run. Fractions are cut: 12.9 ms is stored as 12.
    form_.State.CalcTimeTotal = int32_t(ms);
    form_.State.CalcCount = 1;
  }
  bool LoadNeighbourReference(int32_t) override { return false; }

  // Turns the analyzer's swatches into two images one pixel high, local and global, with one pixel
  // per swatch in list order. Without an analyzer window both come from an empty list.
  void CollectSwatchColors(TImage128& local, TImage128& global) override {
    std::vector<TSwatchState> s = form_.AnalyzerForm ? form_.AnalyzerForm->SwatchStates() : std::vector<TSwatchState>{};
    auto fill = [&](TImage128& img, bool localKind) {
      const int32_t n = int32_t(std::count_if(s.begin(), s.end(), [&](const TSwatchState& x) { return x.Local == localKind; }));
      // With no swatch of this kind the image is not allocated and stays as the caller passed it.
      if (n == 0) return;
      img.Alloc(n, 1);
      int32_t i = 0;
      // Color1 is unpacked from bits 16-23, 8-15 and 0-7 into floats from 0 to 1, with alpha set
      // to 1: 0xFF8000 gives 1.0, about 0.502 and 0.
      for (const TSwatchState& x : s)
        if (x.Local == localKind)
          img.Data[i++] = {float((x.Color1 >> 16) & 0xFF) / 255, float((x.Color1 >> 8) & 0xFF) / 255,
                           float(x.Color1 & 0xFF) / 255, 1};
    };
    fill(local, true);
    fill(global, false);
  }
  void MapColorsThroughStage1(TImage128& colors) override {
    TChromletPresetCalculator* calc = form_.State.PresetCalculator.get();
    // Unlike MapThroughStage, an invalid LUT is not calculated here; the colours simply stay
    // unmapped and the caller is not told.
    if (!calc || !calc->StageLuts[1].Valid || !colors.Data) return;
    TImage128 out{};
    out.Alloc(colors.Width, colors.Height);
    calc->StageLuts[1].ProcessImage128(colors, out, 1.0f, true);
    std::copy(out.Data, out.Data + out.Size, colors.Data);
    out.Dispose();
  }
  void UseSourceAsReference() override {
    if (!form_.AnalyzerForm) return;
    form_.AnalyzerForm->ClearSwatches(true);
    form_.AnalyzerForm->CopyLocalToGlobalSwatches();
  }
  std::vector<std::u16string> SkinPresetNames() override {
    std::vector<std::u16string> names;
    if (!form_.AnalyzerForm) return names;
    // The menus are built before SkinPresetFiles is read. The names keep that list's order, so a
    // position in the result is also the index of the entry in SkinPresetFiles.
    form_.AnalyzerForm->BuildSkinSwatchMenus();
    for (int i = 0; i < form_.AnalyzerForm->SkinPresetFiles.Count(); ++i)
      names.push_back(form_.AnalyzerForm->SkinPresetFiles.Get(i));
    return names;
  }
  void LoadReferenceSkinPreset(int32_t index) override {
    if (form_.AnalyzerForm) form_.AnalyzerForm->LoadReferenceSkinPreset(index);
  }

 private:
  TChromletMainForm& form_;
};

// Builds the forms, then wires their menu items. The wiring also runs after an exception, which is
// why the click handlers first test the pointer of the form they need.
void TChromletMainForm::CreateMatchingForms() {
  try {
    // The host has to exist before the two dialogs that receive it. They get a bare pointer, so
    // MatchHost must stay alive for as long as they use it.
    MatchHost = std::make_shared<TMainMatchHost>(*this);
    GradientMatchingDlg = new TChromletGradientMatchingDlg(MatchHost.get(), this);
    ColorMatrixDlg = new TChromletColorMatrixDlg(this);
    // The flag is read at each call, so the dialog sees the window's current state and not the one
    // at creation.
    ColorMatrixDlg->MainFormShown = [this] { return State.FormShown.load(); };
    ColorMatrixDlg->WorkingProfile = [] { return cmsHPROFILE(nullptr); };
    ColorMatchDlg = new TChromletColorMatchDlg(MatchHost.get(), this);
    AnalyzerForm = new TChromletAnalyzerForm(this);
    // Copied once at creation; this line does not carry over later changes to the preference.
    AnalyzerForm->DefaultPickerMode = Preferences().DefaultPickerMode;
    AnalyzerForm->OnClosed = [this] {
      if (QMenu* m = Menu("Analyzerwindow1")) m->menuAction()->setChecked(false);
    };
    AnalyzerForm->OnViewItemChanged = [this](TAnalyzerDisplay display, bool on) {
      // The display number indexes kAnalyzerItems, so enum and table must keep the same order. As
      // setChecked does not emit triggered, a switch changed in the analyzer does not come back
      // through MenuViewAveragesClick.
      if (QAction* a = Action(kAnalyzerItems[display])) a->setChecked(on);
    };
  } catch (const std::exception&) {
    ShowMessageProc("Exception in CreateMatchingForms");
  }
  for (const char* name : {"Matchcolorstoreference1", "Matchcolorgradienttoreference1"})
    if (QAction* a = Action(name)) a->setEnabled(true);
  if (QAction* a = Action("Matchcolorstoreference1"))
    connect(a, &QAction::triggered, this, [this] { MenuEditAutoMatchcolorstoReference1Click(); });
  if (QAction* a = Action("Matchcolorgradienttoreference1"))
    connect(a, &QAction::triggered, this, [this] { MenuEditAutoMatchcolorgradienttoReferenceClick(); });
  for (const char* name : kAnalyzerItems)
    if (QAction* a = Action(name)) {
      a->setEnabled(true);
      // All the display items share one handler, which reads every check mark again instead of
      // being told which item was clicked.
      connect(a, &QAction::triggered, this, [this] { MenuViewAveragesClick(); });
    }
  if (QMenu* m = Menu("Analyzerwindow1")) m->menuAction()->setEnabled(true);
  auto* f7 = new QShortcut(QKeySequence(Qt::Key_F7), this);
  connect(f7, &QShortcut::activated, this, [this] { ViewAnalyzerwindowClick(); });
  ConnectAnalyzerFeed();
}

// Runs the colour match dialog modally. Accepting records an undo step; cancelling reloads the
// preset from the current undo entry, which drops what the dialog wrote into the live document.
void TChromletMainForm::MenuEditAutoMatchcolorstoReference1Click() {
  if (!ColorMatchDlg) return;
  if (ColorMatchDlg->isVisible()) {
    ColorMatchDlg->activateWindow();
    return;
  }
  // An empty string means the images can be matched; otherwise the text is the reason shown to the
  // user.
  const std::string refusal = ColorMatchDlg->CheckImages();
  if (!refusal.empty()) {
    ShowMessage(refusal);
    return;
  }
  // The main view leaves the reference display before the dialog opens, unless the dialog's
  // compare box is on.
  if (!ColorMatchDlg->MatchCompareCheckBox->State() && MatchHost->MainShowReference())
    MatchHost->SetMainShowReference(false);
  if (!ColorMatchDlg->PrepareSourceImages()) return;
  const int result = ColorMatchDlg->exec();
  // Pairs with the successful PrepareSourceImages above and comes before the result is examined,
  // so accept and cancel both release the images.
  ColorMatchDlg->ReleaseSourceImages();
  if (result == QDialog::Accepted) {
    // The highlights grid is finished before AddUndoStep, so the recorded step comes after this
    // last change to the preset.
    if (State.Preset && State.Preset->ABGrid) State.Preset->ABGrid->Highlights->Grid->InterpolateAndFixGrid();
    AddUndoStep(_("Match colors to reference"));
    State.UpdateImage(true, false);
  }
  else
    RestorePresetFromCurrentUndoEntry(u"CancelPreset");
  setEnabled(true);
}

void TChromletMainForm::MenuEditAutoMatchcolorgradienttoReferenceClick() {
  if (!GradientMatchingDlg) return;
  const int result = GradientMatchingDlg->exec();
  if (result == QDialog::Accepted) {
    AddUndoStep(_("Match color gradient to reference"));
    State.UpdateImage(true, false);
  }
  else
    RestorePresetFromCurrentUndoEntry(u"Cancel preset");
}

// Works as a cancel because the dialog handlers add an undo step only on accept, so the current
// entry still predates the dialog. Without an entry, or if loading fails, no new image is
// requested.
void TChromletMainForm::RestorePresetFromCurrentUndoEntry(const std::u16string& name) {
  std::vector<uint8_t> state;
  if (CurrentUndoList == nullptr || !CurrentUndoList->GetCurrentState(state)) return;
  if (LoadPresetFromBytes(state, name, false)) State.UpdateImage(true, false);
}

// The menu's check marks are the source here: they are copied to the analyzer's switches, and
// PublishOptions runs once after the loop, when all of them are set. A display whose action is not
// found keeps its switch state.
void TChromletMainForm::MenuViewAveragesClick() {
  if (!AnalyzerForm) return;
  for (int32_t i = 0; i < kAnalyzerDisplayCount; ++i)
    if (QAction* a = Action(kAnalyzerItems[i])) AnalyzerForm->Switches[size_t(i)]->SetStateSilent(a->isChecked());
  AnalyzerForm->PublishOptions();
  AnalyzerForm->show();
  AnalyzerForm->LayoutSwatches();
  RefreshAnalyzer(false);
}

// Toggles the window. Opening goes through MenuViewAveragesClick, not a plain show, so the
// switches match the menu and the content is refreshed each time.
void TChromletMainForm::ViewAnalyzerwindowClick() {
  if (!AnalyzerForm) return;
  if (AnalyzerForm->isVisible())
    AnalyzerForm->hide();
  else
    MenuViewAveragesClick();
}

}  // namespace chromlet
