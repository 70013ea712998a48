// Binding of the tool pages' controls to the preset, the stage invalidation behind them and
// the change handlers the pages share.
#include <QString>

#include "components/gui/DisplacementGrid.h"
#include "components/gui/EnvGraph.h"
#include "components/gui/GlyphScrollBarWithCaption.h"
#include "components/gui/KivComboBox.h"
#include "components/gui/KivPanel.h"
#include "components/gui/KivRadioGroup.h"
#include "components/gui/GSwitch.h"
#include "core/DebugLog.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "grading/ChromletPresets.h"
#include "grading/LUTProcessing_Master.h"
#include "grading/gui/Controller_Qt.h"
#include "mainwindow/ChromletMain_Presets.h"
#include "mainwindow/gui/ChromletMain.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {

// The delta is passed on to the log. BindControlsToPreset gives 1 at its start and -1 at its end,
// so the two calls must stay paired.
void Debug(const std::string& text, int delta = 0) {
  if (DebugMode) DebugLogAdd(text, delta);
}

// Holds the window's update lock for its life, whatever leaves the scope.
}  // namespace

QWidget* TChromletMainForm::BoundControl(std::string_view name) const {
  // Searches all descendants of the tools panel by object name, so a control is found on whichever
  // page it sits. The length is passed along because a string_view need not end in a zero. Null
  // means the control does not exist yet.
  if (ToolsPanel == nullptr) return nullptr;
  return ToolsPanel->findChild<QWidget*>(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
}

std::vector<std::string> TChromletMainForm::WaitingBindings() const {
  // Lists the table's controls that cannot be found. Only neighbouring repeats are merged: rows A,
  // A, B give A, B, so the rows of one control need to stand together in the table.
  std::vector<std::string> waiting;
  for (const TBindingRow& row : BindingTable())
    if (BoundControl(row.Control) == nullptr &&
        (waiting.empty() || waiting.back() != row.Control))
      waiting.emplace_back(row.Control);
  return waiting;
}

void TChromletMainForm::BindRow(const TBindingRow& row) {
  TChromletPreset* preset = State.Preset.get();
  // A missing preset, step or control ends the call quietly, so rows can be bound while some pages
  // or steps do not exist.
  if (preset == nullptr || !StepExists(*preset, row.Step)) return;
  QWidget* control = BoundControl(row.Control);
  if (control == nullptr) return;
  // One row can stand for several parameters, resolved by their index. A parameter that resolves
  // to null is skipped and the remaining ones are still bound.
  for (int32_t i = 0; i < row.Bindings; ++i) {
    TControlledParameter* p = row.Resolve(*preset, i);
    if (p == nullptr) continue;
    switch (row.Kind) {
      case TBindingKind::Controller:
      case TBindingKind::Wheel:
      case TBindingKind::Range:
        // A check box's value is its switch.
        if (auto* check = qobject_cast<TKivCheckBox*>(control)) check->Switch()->ConnectToParameter(p, true);
        else if (auto* c = dynamic_cast<TController*>(control)) c->ConnectToParameter(p, true);
        break;
      case TBindingKind::PageSwitch:
        // The named control is the whole group, and the row's index selects the switch inside it.
        if (auto* group = qobject_cast<TKivRadioGroup*>(control))
          if (TGlyphSwitch* s = group->GetSwitchControl(row.Index)) s->ConnectToParameter(p, true);
        break;
      case TBindingKind::Grid:
        if (auto* box = qobject_cast<TDisplacementGridBox*>(control))
          if (auto* grid = dynamic_cast<TControlledParameterGrid*>(p)) box->ConnectToParameter(grid);
        break;
      case TBindingKind::Curve:
        // The row's index is the first curve slot of the box: index 2 with three bindings connects
        // slots 2, 3 and 4. A parameter of another type is left unconnected.
        if (auto* box = qobject_cast<TEnvelopeGraphBox*>(control))
          if (auto* curve = dynamic_cast<TControlledParameterCurve*>(p)) box->ConnectToParameter(row.Index + i, curve);
        break;
    }
  }
}

void TChromletMainForm::BindStepRows(TBindingStep step) {
  // Ordinary controls are bound in a first pass and radio-group switches in a second, each in
  // table order. The switches of PagesRadioGroup are left out because BindControlsToPreset binds
  // them by index.
  for (const TBindingRow& row : BindingTable())
    if (row.Step == step && row.Kind != TBindingKind::PageSwitch) BindRow(row);
  // Radio-group switches inside a step's page (Sat/Lum, MRGB) belong to that step's binder.
  for (const TBindingRow& row : BindingTable())
    if (row.Step == step && row.Kind == TBindingKind::PageSwitch && row.Control != "PagesRadioGroup") BindRow(row);
}

void TChromletMainForm::BindControlsToPreset() {
  if (!State.Preset) return;
  Debug("BindControlsToPreset start", 1);
  // Held for the whole binding, so handlers that check the lock neither render nor record undo
  // steps when a control takes over its parameter's value.
  const TUpdateLockGuard lock(State.UpdateLock);
  // An exception leaves the later binders undone and is reported. It does not leave the method, so
  // the closing debug line below is still written.
  try {
    const auto table = BindingTable();
    auto pageSwitch = [&](int32_t index) {
      for (const TBindingRow& row : table)
        if (row.Control == "PagesRadioGroup" && row.Index == index) BindRow(row);
    };
    // The page switches are connected before any control on the pages themselves.
    for (int32_t index : {4, 5, 6, 0, 1, 2, 3}) pageSwitch(index);
    BindChannelMixerControls();
    BindVolumeControls();
    BindTransformPageControls();
    Bind2DCurvesControls();
    BindMaskControls();
    BindExternalLutControls();
    if (const TBindingRow* row = FindBindingRow("UtilityLUTModeComboBox")) BindRow(*row);
    BindMasterControls();
    if (const TBindingRow* row = FindBindingRow("MaskDestinationComboBox")) BindRow(*row);
  } catch (...) {
    ShowMessageProc("Exception in BindControlsToPreset");
  }
  Debug("BindControlsToPreset end", -1);
}

void TChromletMainForm::BindChannelMixerControls() { BindStepRows(TBindingStep::ChannelMixer); }

void TChromletMainForm::BindVolumeControls() {
  // This binder also has to undo its work: when the preset has no volume step, the grid is
  // disconnected rather than left on a parameter of an earlier preset.
  if (State.Preset && State.Preset->Volume == nullptr) {
    // Without the step the grid edits its own dots again.
    if (auto* box = qobject_cast<TDisplacementGridBox*>(BoundControl("VolumeDisplacementGridBox"))) box->Disconnect();
    return;
  }
  BindStepRows(TBindingStep::Volume);
}

void TChromletMainForm::BindTransformPageControls() {
  BindLogDecoderControls();
  BindStepRows(TBindingStep::Clipping);
  BindLogEncoderControls();
  BindStepRows(TBindingStep::FilmCurve);
  BindBasicControls();
  BindModelSaturationControls();
  BindRGBContrastControls();
  BindABGridControls();
  BindCLGridControls();
  BindModelCurvesControls();
  BindRGBCurvesControls();
  // These two rows are looked up by control name after the step binders have run; a name without a
  // row is skipped.
  if (const TBindingRow* row = FindBindingRow("ColorModelComboBox")) BindRow(*row);
  if (const TBindingRow* row = FindBindingRow("TransformHueTwistKnob")) BindRow(*row);
}

void TChromletMainForm::BindABGridControls() {
  BindStepRows(TBindingStep::ABGrid);
  // The bound Double switch decides the page's layout and the grids the selectors show;
  // binding fires no change.
  ABGridTabSheetResize();
  PageControl1Change(nullptr);
}
// This and the following one-line binders differ only in the step they pass on, so the controls of
// one step can be bound again without touching the others.
void TChromletMainForm::BindCLGridControls() { BindStepRows(TBindingStep::CLGrid); }
void TChromletMainForm::BindModelCurvesControls() { BindStepRows(TBindingStep::ModelCurves); }
void TChromletMainForm::BindRGBCurvesControls() { BindStepRows(TBindingStep::Curves); }
void TChromletMainForm::Bind2DCurvesControls() { BindStepRows(TBindingStep::Curves2D); }
void TChromletMainForm::BindMaskControls() { BindStepRows(TBindingStep::Mask); }
void TChromletMainForm::BindExternalLutControls() { BindStepRows(TBindingStep::ExternalLUT); }
void TChromletMainForm::BindMasterControls() { BindStepRows(TBindingStep::Master); }
void TChromletMainForm::BindBasicControls() { BindStepRows(TBindingStep::Basic); }
void TChromletMainForm::BindLogEncoderControls() { BindStepRows(TBindingStep::LogEncoder); }
void TChromletMainForm::BindLogDecoderControls() { BindStepRows(TBindingStep::LogDecoder); }
void TChromletMainForm::BindModelSaturationControls() { BindStepRows(TBindingStep::ModelSaturation); }
void TChromletMainForm::BindRGBContrastControls() { BindStepRows(TBindingStep::RGBContrast); }

void TChromletMainForm::InvalidateStages(int32_t tag) {
  // Before the form is shown, or without a calculator, nothing is marked at all, not even the
  // distributions.
  if (!State.FormShown.load()) return;
  TChromletPresetCalculator* calc = State.PresetCalculator.get();
  if (calc == nullptr) return;
  // Translates the tag into what has to be dropped. With five stages and a first stage of 2,
  // stages 2, 3 and 4 lose their valid flag while 0 and 1 are kept. A first stage past the end
  // drops no stage, but the distributions are still marked.
  const TStageDrop drop = StageDropOf(tag);
  if (drop.MaskKey) {
    // Every stage, the mask LUTs and the chain's cache, under the document.
    State.InvalidateStages(0);
  } else if (drop.FirstStage < static_cast<int32_t>(calc->StageLuts.size())) {
    // The calculator reads the flags while it bakes, which it does holding the document.
    const TDocumentMutex::TMainScope held(State.DocumentMutex, true);
    for (size_t i = static_cast<size_t>(drop.FirstStage); i < calc->StageLuts.size(); ++i) calc->StageLuts[i].Valid = false;
  }
  drop.Apply(Distributions);
}

void TChromletMainForm::PresetParameterChanged(TChromletPreset* /*preset*/, int32_t stage) {
  // The stage number is used as the invalidation tag. No render is requested here, so that remains
  // the caller's task.
  InvalidateStages(stage);
  DrawSignalPath();
}

void TChromletMainForm::RecordUndoStep(const std::string& name, bool notify) {
  // The name and the counter are updated before the step is added, so they already describe this
  // step while AddUndoStep runs.
  LastUndoStepName = name;
  ++UndoStepsRecorded;
  Debug("CHMF.Undo step " + name);
  AddUndoStep(name, notify);
}

std::string TChromletMainForm::ChangeEndUndoName(TController* sender) const {
  // A captioned slider gives its caption and formatted value, such as "Change Whites to" and the
  // value. Any other control is named by its number, and a null sender gives number 0.
  if (auto* captioned = dynamic_cast<TGlyphScrollBarWithCaption*>(sender))
    return std::string(_("Change ")) + WideToUTF8(captioned->Caption()) + _(" to ") + captioned->FormatValue();
  return std::string(_("Set controller ")) + std::to_string(sender != nullptr ? sender->GetControllerNumber() : 0);
}

void TChromletMainForm::GrandMasterOpacityScrollBarChange(TController* sender) {
  try {
    auto* widget = dynamic_cast<QWidget*>(sender);
    // A sender that is not a widget falls back to tag 0.
    InvalidateStages(widget != nullptr ? ControlTag(widget->objectName().toStdString()) : 0);
    // Moving the slider by hand also turns the master switch on, so the new opacity takes effect.
    // Under an update lock the switch is left alone, which keeps the state a preset has set.
    if (State.UpdateLock.load() <= 0) {
      if (auto* master = dynamic_cast<TGlyphSwitch*>(BoundControl("MasterGlyphSwitch"))) master->SetState(true);
      State.UpdateImage(true, false);
    }
  } catch (...) {
    ShowMessageProc("Exception in GrandMasterOpacityScrollBarChange");
  }
}

void TChromletMainForm::GrandMasterOpacityScrollBarChangeEnd(TController* sender) {
  try {
    // The end of a change made under an update lock records nothing. Rendering is left to the
    // change handler; only the hue twist knob needs its distribution plotted again.
    if (State.UpdateLock.load() > 0) return;
    RecordUndoStep(ChangeEndUndoName(sender));
    if (TransformHueTwistKnob != nullptr && sender == static_cast<TController*>(TransformHueTwistKnob))
      PlotABDistribution(true);
  } catch (...) {
    ShowMessageProc("Exception in GrandMasterOpacityScrollBarChangeEnd");
  }
}

void TChromletMainForm::ScaleBPlusKnobChangeEnd(TController* sender) {
  try {
    if (State.UpdateLock.load() > 0) return;
    RecordUndoStep(ChangeEndUndoName(sender));
    // Unlike the handler above, this one renders at the end of the change as well, and does so
    // before the plots that follow.
    State.UpdateImage(true, false);
    auto* widget = dynamic_cast<QWidget*>(sender);
    // A sender that is not a widget gives an empty name, which matches none of the knobs below, so
    // only the undo step and the render remain.
    const QString name = widget != nullptr ? widget->objectName() : QString();
    if (name == QLatin1String("TransformWhiteBalanceKnob") || name == QLatin1String("TransformTintKnob"))
      PlotABDistribution(true);
    if (name == QLatin1String("CLGridRotationGlyphScrollBar")) {
      PlotCLDistribution(true);
      DrawCLAxisPlane();
    }
  } catch (...) {
    ShowMessageProc("Exception in ScaleBPlusKnobChangeEnd");
  }
}

}  // namespace chromlet
