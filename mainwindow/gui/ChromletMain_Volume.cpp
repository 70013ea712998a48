// The Volume page: the luminance-weights wheel with its readout and numeric entry, the mode
// selector, the reset, the sliders and "Make Luminance curve".
#include <QAction>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

#include "colour/ChannelMixerCircular.h"
#include "colour/RGBLabXYZ.h"
#include "components/gui/DisplacementGrid.h"
#include "components/gui/EnvGraph.h"
#include "components/gui/GSwitch.h"
#include "components/gui/GlyphScrollBarWithCaption.h"
#include "components/gui/KivComboBox.h"
#include "components/gui/KivPanel.h"
#include "components/gui/KivRadioGroup.h"
#include "components/gui/LabelBox.h"
#include "core/ShowMessageUniversal.h"
#include "core/gui/Images_Qt.h"
#include "core/gui/WindowHelpers_Qt.h"
#include "mainwindow/ChromletMain_Distributions.h"
#include "core/UnicodeText.h"
#include "core/WindowHelpers.h"
#include "grading/ChromletPresets.h"
#include "grading/LUTProcessing_2DCurves.h"
#include "grading/LUTProcessing_ABGrid.h"
#include "grading/LUTProcessing_CLGrid.h"
#include "grading/LUTProcessing_EffectChain.h"
#include "grading/LUTProcessing_Masks.h"
#include "grading/LUTProcessing_ModelCurves.h"
#include "grading/LUTProcessing_Volume.h"
#include "grading/models/EnvGraphDots.h"
#include "mainwindow/ChromletMain_Presets.h"
#include "mainwindow/gui/ChromletMain.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {

// Page indices passed to SetPageSwitch. Edits on the wheel and the sliders switch the Volume page
// on, while the luminance curve command switches on the Curves page, because its result is stored
// there.
constexpr int32_t kVolumePage = 1;
constexpr int32_t kCurvesPage = 4;

std::u16string U(const std::string& text) { return UTF8ToWide(text); }

// Strips spaces and tabs from the end only; leading blanks are kept, and a string of nothing but
// blanks becomes empty.
std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}

}  // namespace

// Turns a stored dot back into channel weights for the label. X and Y are held as thousandths, so
// X = 250 is passed on as 0.25. Each weight is rounded to a whole percent on its own, so the three
// need not add up to 100: three equal thirds read 33%, 33% and 33%.
std::string TChromletMainForm::VolumeReadoutText(const TDotPoint& dot) {
  float r = 0, g = 0, b = 0;
  CircularDotToRGB(r, g, b, float(dot.X) / 1000.0f, float(dot.Y) / 1000.0f, float(dot.Value) / 128.0f, true, true, false);
  auto pc = [](float v) { return std::to_string(std::lround(double(v) * 100.0)); };
  return std::string(_("Red:   ")) + pc(r) + "%\t\t" + _("Green: ") + pc(g) + "%\t\t" + _("Blue:  ") + pc(b) + "%";
}

// Creates the controls and wires their handlers but gives them no positions; VolumeTabSheetResize
// does that. Most handlers test State.UpdateLock, so that values set by the program neither record
// undo steps nor trigger a render.
void TChromletMainForm::CreateVolumePage() {
  QWidget* sheet = VolumeTabSheet;
  VolumeDisplacementGridBox = new TDisplacementGridBox(sheet);
  VolumeDisplacementGridBox->setObjectName(QStringLiteral("VolumeDisplacementGridBox"));
  // Dot coordinates are thousandths, so this range lets the dot travel from -2.0 to 2.0 on both
  // axes.
  VolumeDisplacementGridBox->SetMinX(-2000);
  VolumeDisplacementGridBox->SetMaxX(2000);
  VolumeDisplacementGridBox->SetMinY(-2000);
  VolumeDisplacementGridBox->SetMaxY(2000);
  // The page starts with a single dot. VolumeModeComboBoxChange widens the preset's grid to two
  // columns when the mode selector changes.
  VolumeDisplacementGridBox->SetNumberOfDotsCol(1);
  VolumeDisplacementGridBox->SetNumberOfDotsRow(1);
  VolumeDisplacementGridBox->AllowMultiSelect = false;
  VolumeDisplacementGridBox->SetAllowBrightnessEdit(true);
  // Routes the box's own relayouts through RelayoutHeld, the same wrapper the handlers below put
  // around their writes to the dots and the curve.
  VolumeDisplacementGridBox->RelayoutGuard = [this](const std::function<void()>& relayout) { RelayoutHeld(relayout); };
  VolumeDisplacementGridBox->OnChange = [this](TDisplacementGridBox* b) { VolumeDisplacementGridBoxChange(b); };
  // OnChange above refreshes the image while the dot moves and records nothing. The undo step is
  // taken here, once the change ends, so a whole drag becomes one step.
  VolumeDisplacementGridBox->OnChangeEnd = [this](TDisplacementGridBox*) {
    if (State.UpdateLock.load() > 0) return;
    InvalidateStages(1);
    RecordUndoStep(_("Volume move"));
  };
  VolumeDisplacementGridBox->OnMouseDown = [this](TDisplacementGridBox*, QMouseEvent* e) { VolumeDisplacementGridBoxMouseDown(e); };
  VolumeDisplacementGridBox->OnMouseUp = [this](TDisplacementGridBox*, QMouseEvent*) { VolumeDisplacementGridBoxMouseUp(); };

  // The pointer member is taken by reference so that the new switch is stored in the form. A
  // number of 0 means that no controller number is assigned.
  auto sw = [sheet](TGlyphSwitch*& field, const char* name, const char* caption, TSwitchKind kind, int32_t n) {
    field = new TGlyphSwitch(sheet);
    field->setObjectName(QString::fromLatin1(name));
    field->SetKind(kind);
    field->SetCaption(U(_(caption)));
    if (n > 0) field->SetControllerNumber(n);
  };
  sw(VolumeCheckBox, "VolumeCheckBox", "Volume", TSwitchKind::skTumbler, 115);
  VolumeCheckBox->hide();
  sw(VolumeResetGlyphSwitch, "VolumeResetGlyphSwitch", "Reset", TSwitchKind::skButton, 0);
  VolumeResetGlyphSwitch->setToolTip(QString::fromUtf8(_("Reset Volume settings")));
  sw(MakeLightnessCurveGlyphSwitch, "MakeLightnessCurveGlyphSwitch", "Make Luminance curve", TSwitchKind::skButton, 0);
  // The button stays hidden, but the same command can be reached from the popup menu built below.
  MakeLightnessCurveGlyphSwitch->hide();
  sw(VolumePopupMenuGlyphSwitch, "VolumePopupMenuGlyphSwitch", "...", TSwitchKind::skButton, 0);

  VolumeLabelBox = new TLabelBox(sheet);
  VolumeLabelBox->setObjectName(QStringLiteral("VolumeLabelBox"));
  VolumeLabelBox->Locked = true;
  VolumeLabelBox->ResetOnDoubleClick = false;
  // Initial text only; VolumeTabSheetResize and VolumeDisplacementGridBoxChange replace it with
  // the weights of the preset's first dot.
  VolumeLabelBox->SetCaption(U("Red: 33%    Green: 33%    Blue: 33%"));
  VolumeLabelBox->OnDblClick = [this](TController*) { VolumeLabelBoxDblClick(); };

  // Each row passes the address of a member pointer, so the helper can store the slider it creates
  // there.
  const TPageSliderLayout sliders[] = {
      {&VolumeLightenGlyphScrollBar, "VolumeLightenGlyphScrollBar", "Lighten", 0, 200, 100, 18, 1.0f},
      {&VolumeDarkenGlyphScrollBar, "VolumeDarkenGlyphScrollBar", "Darken", 0, 200, 100, 19, 1.0f},
      {&VolumeGammaGlyphScrollBar, "VolumeGammaGlyphScrollBar", "Gamma", 50, 400, 240, 20, 0.01f},
      {&VolumeChangeLimitGlyphScrollBar, "VolumeChangeLimitGlyphScrollBar", "Limit", 0, 100, 100, 108, 0.01f},
  };
  // All four sliders share one handler, which therefore does not know which of them moved and
  // treats every move alike.
  AddPageSliders(sheet, sliders, [this](TController*) { VolumeLightenGlyphScrollBarChange(); });
  VolumeLumaModeComboBox = new TKivComboBoxController(sheet);
  VolumeLumaModeComboBox->setObjectName(QStringLiteral("VolumeLumaModeComboBox"));
  VolumeLumaModeComboBox->SetCaption(U(_("Add;Multiply;Gamma")));
  // Must match the number of entries in the semicolon-separated caption above.
  VolumeLumaModeComboBox->SelectorModesCount = 3;
  VolumeLumaModeComboBox->SetControllerNumber(32);
  // Positions count from 0, so 2 selects Gamma. The position is set before OnChange is attached.
  VolumeLumaModeComboBox->SetSelectorPositionSilent(2);
  VolumeLumaModeComboBox->OnChange = [this](TController*) { VolumeLumaModeComboBoxChange(); };
  // Work is split between two events: OnChange marks the cached results stale, and OnClick records
  // the undo step and renders, unless the update lock is held.
  VolumeLumaModeComboBox->OnClick = [this](TController*) {
    if (State.UpdateLock.load() > 0) return;
    RecordUndoStep(_("Change Volume Luminance mode"));
    State.UpdateImage(true, false);
  };
  VolumeModeComboBox = new TKivComboBoxController(sheet);
  VolumeModeComboBox->setObjectName(QStringLiteral("VolumeModeComboBox"));
  VolumeModeComboBox->SetCaption(U(_("Single;Shadows-Highlights;Darkest;Lightest")));
  VolumeModeComboBox->SelectorModesCount = 4;
  VolumeModeComboBox->SetControllerNumber(72);
  // Unlike the luminance selector, this one has no OnClick; its change handler also records the
  // undo step and renders.
  VolumeModeComboBox->OnChange = [this](TController*) { VolumeModeComboBoxChange(); };

  VolumeCheckBox->OnClick = [this](TController*) { VolumeCheckBoxClick(); };
  VolumeResetGlyphSwitch->OnClick = [this](TController*) { VolumeResetGlyphSwitchClick(); };
  MakeLightnessCurveGlyphSwitch->OnClick = [this](TController*) { MakeLightnessCurveGlyphSwitchClick(); };

  VolumePopupMenu = new QMenu(this);
  VolumePopupMenu->setObjectName(QStringLiteral("VolumePopupMenu"));
  auto item = [this](const char* name, const char* caption, std::function<void()> handler) {
    AddGuardedMenuItem(VolumePopupMenu, name, caption, std::move(handler));
  };
  item("Resetvolume1", "Reset volume", [this] { VolumeResetGlyphSwitchClick(); });
  item("MakeLuminancecurve1", "Make Luminance curve", [this] { MakeLightnessCurveGlyphSwitchClick(); });
  // The handler receives the item's own object name, which TabPresetStep uses to find the step to
  // save. The two strings must stay the same.
  item("mnuVolumeSavePagePresetToFile", "Save Tab preset to file...",
       [this] { mnuVolumeSavePagePresetToFileClick("mnuVolumeSavePagePresetToFile"); });
  VolumePopupMenuGlyphSwitch->OnClick = [this](TController*) {
    VolumePopupMenu->popup(VolumePopupMenuGlyphSwitch->mapToGlobal(QPoint(0, 0)));
  };
  InstallSheetResize(sheet, [this] { VolumeTabSheetResize(); });
}

// The step is looked up before a name is asked for, so an unknown sender ends the command without
// a dialog. If the AskTabPresetFileName hook is set, it supplies the name in place of the file
// dialog. An empty name saves nothing.
void TChromletMainForm::mnuVolumeSavePagePresetToFileClick(const std::string& senderName) {
  const TControlledParameter* step = TabPresetStep(senderName);
  if (step == nullptr) return;
  const std::string filter = "Chromlet XML Preset (*.lux)|*.lux|*.*|*.*";
  std::u16string filterText;
  const std::u16string name = AskTabPresetFileName
                                  ? AskTabPresetFileName(filter)
                                  : NewSaveFileDialog(this, UTF8ToWide(filter), LastImageFolder, u"", 0, filterText);
  if (!name.empty()) SaveTabPreset(name, step);
}

void TChromletMainForm::VolumeTabSheetResize() {
  QWidget* sheet = VolumeTabSheet;
  if (sheet == nullptr || VolumeDisplacementGridBox == nullptr) return;
  const int32_t W = sheet->width(), H = sheet->height();
  // The wheel is the largest square that leaves 30 pixels above it and 104 below, and never has a
  // negative side. For a sheet of 400 by 500 the side is min(390, 366) = 366, the left edge is at
  // 17 and the readout starts at y = 400.
  const int32_t side = std::max(0, std::min(W - 10, H - 30 - 4 * 24 - 8));
  VolumeModeComboBox->setGeometry(5, 4, 170, 22);
  VolumeLumaModeComboBox->setGeometry(179, 4, 100, 22);
  VolumeResetGlyphSwitch->setGeometry(std::max(0, W - 92), 4, 60, 22);
  VolumePopupMenuGlyphSwitch->setGeometry(std::max(0, W - 28), 4, 22, 22);
  VolumeDisplacementGridBox->setGeometry((W - side) / 2, 30, side, side);
  // The plane is redrawn only when the side has changed, so a resize that leaves the square alone
  // keeps the existing picture. A side of 0 draws nothing.
  if (side > 0 && VolumeDisplacementGridBox->Background().width() != side) {
    TImage32 plane{};
    DrawVolumePlane(plane, side, side, false);
    QImage picture(1, 1, QImage::Format_RGB32);
    Image32CopyTo(plane, picture);
    // The plane is a temporary buffer owned by this block, and it is released once its pixels have
    // been copied into the picture.
    plane.Dispose();
    VolumeDisplacementGridBox->SetBackground(picture);
  }
  if (TChromletPreset* preset = State.Preset.get(); preset != nullptr && preset->Volume != nullptr) {
    const T2DEnvelopeDots& g = *preset->Volume->VolumeGrid->Grid;
    if (g.Cols > 0 && g.Rows > 0) VolumeLabelBox->SetCaption(U(VolumeReadoutText(g.Dots[0][0])));
  }
  int32_t y = 30 + side + 4;
  VolumeLabelBox->setGeometry(5, y, std::max(0, W - 10), 20);
  y += 24;
  // Two equal columns with 5 pixels at the left, between them and at the right. For W = 400 each
  // is 192 wide and the second starts at 202.
  const int32_t col = std::max(0, (W - 15) / 2);
  VolumeLightenGlyphScrollBar->setGeometry(5, y, col, 20);
  VolumeDarkenGlyphScrollBar->setGeometry(10 + col, y, col, 20);
  y += 24;
  VolumeGammaGlyphScrollBar->setGeometry(5, y, col, 20);
  VolumeChangeLimitGlyphScrollBar->setGeometry(10 + col, y, col, 20);
}

// Common path for a moved dot, for typed values and for the reset, which passes null. The readout
// and the stage invalidation are refreshed even under the update lock, since they must follow the
// preset however it was changed.
void TChromletMainForm::VolumeDisplacementGridBoxChange(TDisplacementGridBox* sender) {
  try {
    ImageChanged();
    InvalidateStages(sender != nullptr ? 1 : 1);
    TChromletPreset* preset = State.Preset.get();
    if (preset != nullptr && preset->Volume != nullptr && VolumeLabelBox != nullptr) {
      const T2DEnvelopeDots& g = *preset->Volume->VolumeGrid->Grid;
      if (g.Cols > 0 && g.Rows > 0) VolumeLabelBox->SetCaption(U(VolumeReadoutText(g.Dots[0][0])));
    }
    // Only a change made outside the lock may switch the page on, enable the active effect and
    // render. Without this test, loading values from code would turn the page on by itself.
    if (State.UpdateLock.load() == 0) {
      SetPageSwitch(kVolumePage, true);
      if (preset != nullptr && preset->Chain != nullptr) preset->Chain->EnableActiveEffect();
      State.UpdateImage(true, false);
      Distributions.ABDirty = Distributions.CLDirty = Distributions.SatLumDirty = Distributions.RGBDirty = true;
      Distributions.Curves2DDirty = true;
    }
  } catch (...) {
    ShowMessageProc("Exception in VolumeDisplacementGridBoxChange");
  }
}

void TChromletMainForm::VolumeDisplacementGridBoxMouseDown(QMouseEvent* event) {
  if (event == nullptr) return;
  const Qt::KeyboardModifiers m = event->modifiers();
  // The preview needs Alt held without Shift; any other press is left to ordinary dragging.
  if (!(m & Qt::AltModifier) || (m & Qt::ShiftModifier)) return;
  SetPageSwitch(kVolumePage, true);
  Distributions.ABDirty = Distributions.CLDirty = Distributions.SatLumDirty = Distributions.RGBDirty = true;
  Distributions.Curves2DDirty = true;
  // Set before the invalidation and the render, so that the new image is built in the preview
  // mode. Releasing the mouse button clears it.
  AltVisualizationMode = 1;
  InvalidateStages(1);
  State.UpdateImage(true, false);
}

void TChromletMainForm::VolumeDisplacementGridBoxMouseUp() {
  // Ordinary drags end here, with no second render; only a release that ends the Alt preview has
  // to restore the normal image.
  if (AltVisualizationMode == 0) return;
  AltVisualizationMode = 0;
  InvalidateStages(1);
  State.UpdateImage(true, false);
}

void TChromletMainForm::VolumeLabelBoxDblClick() {
  try {
    if (VolumeLabelBox == nullptr) return;
    std::string text = WideToUTF8(VolumeLabelBox->Caption());
    // Anything ahead of an "R:" is dropped from the suggested answer. A caption without that pair
    // of characters is offered whole.
    if (const size_t at = text.find("R:"); at != std::string::npos) text = text.substr(at);
    std::u16string answer = U(Trimmed(text));
    if (!AskPageText(u"Enter RGB Values", answer)) return;
    SetVolumeFromText(WideToUTF8(answer));
  } catch (...) {
    ShowMessageProc("Exception in VolumeLabelBoxDblClick");
  }
}

// Returns false and leaves the preset untouched when there is no Volume preset, when the text
// cannot be parsed or when the weights give no finite dot. The last two cases also show a message.
bool TChromletMainForm::SetVolumeFromText(const std::string& text) {
  TChromletPreset* preset = State.Preset.get();
  if (preset == nullptr || preset->Volume == nullptr) return false;
  float r = 0, g = 0, b = 0;
  if (!ParseRGBValuesText(text, r, g, b)) {
    ShowMessageProc(_("Can not find Red, Green and Blue values in your input"));
    return false;
  }
  float x = 0, y = 0, brightness = 0;
  // The text holds percentages and the conversion takes fractions, so 33 is passed as 0.33.
  RGBToCircularDot(x, y, brightness, r / 100.0f, g / 100.0f, b / 100.0f, true);
  // Checked before rounding, because lround gives no defined result for NaN or infinity.
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(brightness)) {
    ShowMessageProc(_("Can not find Red, Green and Blue values in your input"));
    return false;
  }
  RelayoutHeld([&] {
    T2DEnvelopeDots& grid = *preset->Volume->VolumeGrid->Grid;
    if (grid.Cols < 1 || grid.Rows < 1) return;
    TDotPoint& d = grid.Dots[0][0];
    d.X = int32_t(std::lround(double(x) * 1000.0));
    d.Y = int32_t(std::lround(double(y) * 1000.0));
    d.Value = int32_t(std::lround(double(brightness) * 25.0));
  });
  if (VolumeDisplacementGridBox != nullptr) VolumeDisplacementGridBox->update();
  // Writing to the dots directly raises no change event, so the handler is called by hand to
  // refresh the readout, the page switch and the image. The undo step follows, when the new state
  // is complete.
  VolumeDisplacementGridBoxChange(VolumeDisplacementGridBox);
  RecordUndoStep(_("Change Volume numeric values"));
  return true;
}

void TChromletMainForm::VolumeModeComboBoxChange() {
  try {
    TChromletPreset* preset = State.Preset.get();
    if (preset == nullptr || preset->Volume == nullptr || VolumeModeComboBox == nullptr) return;
    const int32_t mode = VolumeModeComboBox->SelectorPosition();
    RelayoutHeld([&] {
      T2DEnvelopeDots& g = *preset->Volume->VolumeGrid->Grid;
      // The grid only ever grows here. Going back to Single keeps the second dot and merely
      // disables it, so its position is still there when another mode is chosen.
      if (g.Cols < 2) g.SetSize(2, std::max(1, g.Rows));
      TDotPoint& second = g.Dots[1][0];
      second.Disabled = mode == 0 ? 1 : 0;
      second.Reserved8 = 0;
      // Tags are indexed by column and then row, like the dots. Both columns need at least one
      // entry before the two assignments below may index them.
      if (g.Tags.size() < 2) g.Tags.resize(2);
      for (auto& column : g.Tags)
        if (column.empty()) column.resize(1);
      // Only mode 1, Shadows-Highlights, labels its dots; the other modes clear both tags. The
      // labels are cut to 20 bytes.
      g.Tags[0][0] = mode == 1 ? std::string(_("Highlights")).substr(0, 20) : std::string();
      g.Tags[1][0] = mode == 1 ? std::string(_("Shadows")).substr(0, 20) : std::string();
    });
    if (VolumeDisplacementGridBox != nullptr) VolumeDisplacementGridBox->update();
    InvalidateStages(1);
    // Under the lock the dots and tags have already been brought into line with the selector; only
    // the undo step and the render are left out.
    if (State.UpdateLock.load() > 0) return;
    RecordUndoStep(_("Change Volume mode"));
    State.UpdateImage(true, false);
  } catch (...) {
    ShowMessageProc("Exception in VolumeModeComboBoxChange");
  }
}

void TChromletMainForm::VolumeResetGlyphSwitchClick() {
  try {
    TChromletPreset* preset = State.Preset.get();
    if (preset == nullptr || preset->Volume == nullptr) return;
    const bool single = VolumeModeComboBox == nullptr || VolumeModeComboBox->SelectorPosition() == 0;
    RelayoutHeld([&] {
      T2DEnvelopeDots& g = *preset->Volume->VolumeGrid->Grid;
      for (int32_t c = 0; c < std::min(2, g.Cols); ++c) {
        if (g.Rows < 1) break;
        TDotPoint& d = g.Dots[size_t(c)][0];
        // The assignment copies the whole start dot, flags included, so Pinned and Disabled have
        // to be set after it. The second dot stays enabled unless the mode is Single.
        d = g.StartDots[size_t(c)][0];
        d.Pinned = 1;
        d.Disabled = (c == 1 && single) ? 1 : 0;
      }
    });
    // Outside the lock this call switches the page on, so it has to come before the block below,
    // which switches it off again.
    VolumeDisplacementGridBoxChange(nullptr);
    if (VolumeDisplacementGridBox != nullptr) VolumeDisplacementGridBox->update();
    {
      // Resetting a slider can run its change handler, which would switch the page back on and
      // render for each slider. The lock suppresses both, and it ends with this block so that the
      // single render below takes place after it.
      const TUpdateLockGuard lock(State.UpdateLock);
      for (TGlyphScrollBarWithCaption* s : {VolumeLightenGlyphScrollBar, VolumeDarkenGlyphScrollBar, VolumeGammaGlyphScrollBar,
                                            VolumeChangeLimitGlyphScrollBar})
        if (s != nullptr) s->ResetToDefault();
      SetPageSwitch(kVolumePage, false);
    }
    InvalidateStages(1);
    RecordUndoStep(_("Volume Reset"));
    State.UpdateImage(true, false);
  } catch (...) {
    ShowMessageProc("Exception in VolumeResetGlyphSwitchClick");
  }
}

void TChromletMainForm::VolumeCheckBoxClick() {
  // A click with Ctrl held resets the page instead of being recorded as a switch change.
  if (IsCtrlDown()) {
    VolumeResetGlyphSwitchClick();
    return;
  }
  RecordUndoStep(_("Switch Volume"));
  Distributions.ExtLutDirty = true;
  InvalidateStages(2);
  State.UpdateImage(true, false);
}

// Stale marks are set even under the lock, so that the next render picks up the new values.
// Switching the page on and rendering are kept for changes made outside it.
void TChromletMainForm::VolumeLightenGlyphScrollBarChange() {
  if (State.UpdateLock.load() == 0) SetPageSwitch(kVolumePage, true);
  Distributions.ABDirty = Distributions.CLDirty = Distributions.SatLumDirty = Distributions.RGBDirty = true;
  InvalidateStages(2);
  if (State.UpdateLock.load() == 0) State.UpdateImage(true, false);
}

// Only marks results stale; the selector's OnClick handler does the rendering and records the undo
// step.
void TChromletMainForm::VolumeLumaModeComboBoxChange() {
  InvalidateStages(2);
  Distributions.ABDirty = Distributions.CLDirty = Distributions.SatLumDirty = Distributions.RGBDirty = true;
  Distributions.MaskDirty = Distributions.Curves2DDirty = true;
}

// Measures how the current grading changes lightness and expresses it as a curve. Source pixels
// are sorted into 16 bins by lightness, each bin averages the ratio of graded to original
// lightness, and the averages become dots. It returns false only when the preset, calculator or
// model curves are missing; with no usable pixels it still returns true and yields the plain
// two-dot curve.
bool TChromletMainForm::MakeLuminanceCurveInto(TEnvelopeDots& curve) {
  TChromletPreset* preset = State.Preset.get();
  TChromletPresetCalculator* calc = State.PresetCalculator.get();
  if (preset == nullptr || calc == nullptr || preset->ModelCurves == nullptr) return false;
  TEnvelopeDots& current = *preset->ModelCurves->Luminance->Curve;
  // Side effect on the preset: its own Luminance curve is reset before measuring, so that its
  // previous shape does not enter the result. The caller then has to store the new curve.
  RelayoutHeld([&] { current.ResetDots(2); });
  // The stage LUTs the bins read must be current.
  State.UpdateImage(true, true);
  const TImageVBPP& source = State.ViewSource;
  const int32_t w = source.GetWidth(), h = source.GetHeight();
  double sums[16] = {};
  int64_t counts[16] = {};
  if (w > 0 && h > 0 && calc->StageLuts[3].Valid) {
    const TImage64& s16 = source.Image64;
    // An empty 16-bit image means that the source is held in 8 bits per channel.
    const bool eight = source.Image64.Width == 0;
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        uint32_t bgra = 0;
        if (eight) {
          bgra = PixelToPacked(source.Image32.Pixel(x, y));
        } else {
          const TRGBAPixel64& p = s16.Pixel(x, y);
          // The table is fed 8-bit channels, so the high byte of each 16-bit value is used: 0xABCD
          // becomes 0xAB.
          bgra = (uint32_t(p.A >> 8) << 24) | (uint32_t(p.R >> 8) << 16) | (uint32_t(p.G >> 8) << 8) | uint32_t(p.B >> 8);
        }
        // Fully transparent pixels do not count. For a 16-bit source this covers any alpha below
        // 256, since only the high byte is tested.
        if ((bgra >> 24) == 0) continue;
        const uint32_t mapped = calc->StageLuts[3].ProcessColorBGRA32(bgra);
        auto lightness = [](uint32_t c) {
          float L = 0, a = 0, b = 0;
          RGBtoLABSingle(float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f, float(c & 0xFF) / 255.0f, L, a, b);
          return double(L);
        };
        double L0 = eight ? lightness(bgra) : 0;
        // For 16-bit sources the original lightness is taken from the full values, not from the
        // high bytes sent to the table.
        if (!eight) {
          const TRGBAPixel64& p = s16.Pixel(x, y);
          float L = 0, a = 0, b = 0;
          RGBtoLABSingle(float(p.R) / 65535.0f, float(p.G) / 65535.0f, float(p.B) / 65535.0f, L, a, b);
          L0 = L;
        }
        const double L1 = lightness(mapped);
        // A lightness of 50 goes to bin 8. A lightness of 100 would give 16, so the clamp puts it
        // in bin 15.
        const int32_t bin = std::clamp(int32_t(std::lround(16.0 * L0 / 100.0)), 0, 15);
        // Near-black pixels would otherwise divide by zero or produce huge ratios that swamp the
        // average of their bin.
        if (L0 < 1) L0 = 1;
        sums[bin] += L1 / L0;
        ++counts[bin];
      }
    }
  }
  curve.ResetDots(2);
  bool any = false;
  // Bin 0 is left out because its position factor of 0 would put the dot at the origin whatever
  // its average. Bins without pixels add no dot, which also avoids dividing by zero.
  for (int32_t j = 1; j <= 15; ++j) {
    if (counts[j] == 0) continue;
    const double mean = sums[j] / double(counts[j]);
    // X spans 16384 units and Y 32768, so a ratio of 1 gives a Y of about twice X. Bin 8 with an
    // average of 1.2 yields X = 8738 and Y = 20972.
    curve.AddDot(int32_t(std::lround(j / 15.0 * 16384.0)), int32_t(std::lround(j / 15.0 * mean * 32768.0)), 0);
    any = true;
  }
  if (any) {
    curve.SmoothXY();
    curve.Transpose();
    curve.SmoothXY();
    curve.ThinOut();
  }
  curve.Recalc();
  return true;
}

void TChromletMainForm::MakeLightnessCurveGlyphSwitchClick() {
  try {
    TChromletPreset* preset = State.Preset.get();
    if (preset == nullptr || preset->ModelCurves == nullptr) return;
    // Built in a local curve, because the call resets the preset's Luminance curve while
    // measuring. The result is copied in under RelayoutHeld only after it is complete.
    TEnvelopeDots made;
    if (!MakeLuminanceCurveInto(made)) return;
    RelayoutHeld([&] { preset->ModelCurves->Luminance->Curve->CopyFrom(made); });
    SetPageSwitch(kCurvesPage, true);
    InvalidateStages(3);
    // Recorded after both the copy and the page switch, so that one undo step covers the whole
    // command.
    RecordUndoStep(_("Make Luminance curve"));
    State.UpdateImage(true, false);
  } catch (...) {
    ShowMessageProc("Exception in MakeLightnessCurveGlyphSwitchClick");
  }
}

}  // namespace chromlet
