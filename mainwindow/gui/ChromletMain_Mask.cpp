// The Mask page (the mask panel of the Tools sheet) and the master section below it: their
// controls, MaskChanged, the key histograms behind the mask curves, the 3D mask view and the
// mask commands; the master section's switches, selectors and reset.
#include <QAction>
#include <QImage>
#include <QMenu>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <vector>

#include "components/Histograms.h"
#include "components/gui/EnvGraph.h"
#include "components/gui/GSwitch.h"
#include "components/gui/GlyphScrollBarWithCaption.h"
#include "components/gui/KivColorPlate.h"
#include "components/gui/KivComboBox.h"
#include "components/gui/KivImage.h"
#include "components/gui/KivPanel.h"
#include "components/gui/KivRadioGroup.h"
#include "core/ImagesColorModels.h"
#include "core/ImagesVBPP.h"
#include "core/ParallelLoops.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "core/WindowHelpers.h"
#include "core/gui/Images_Qt.h"
#include "grading/ChromletPresets.h"
#include "grading/LUTProcessing_EffectChain.h"
#include "grading/LUTProcessing_Masks.h"
#include "grading/LUTProcessing_Master.h"
#include "grading/gui/LutMasks.h"
#include "grading/models/EnvGraphDots.h"
#include "lut/Lib3DLUT.h"
#include "lut/Lib3DLUT_HSLMask.h"
#include "mainwindow/ChromletMain_Mask.h"
#include "mainwindow/ChromletMain_OnImageTools.h"
#include "matching/GradientAnalyzer.h"
#include "windows/gui/ChromletAnalyzerWindow.h"
#include "mainwindow/ChromletMain_Presets.h"
#include "mainwindow/gui/ChromletMain.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {

// Edits the colour mask and the master blend of the current preset, from the Tools sheet and from
// clicks on the image. A typical handler changes the mask, drops the cached mask LUTs that depend
// on it, calls MaskChanged, records an undo step and asks State for a new image. Those LUTs belong
// to the shared calculator, so DropMaskLuts and the colour lookups take the document mutex.
// State.UpdateLock marks changes made by code: while it is held, MaskChanged leaves the page
// switch alone and several handlers skip undo and rendering.
constexpr int32_t kMaskPage = 6;
// The effect type number under which the chain is searched for its mask block.
constexpr int32_t kMaskEffectType = 17;

std::u16string U(const std::string& text) { return UTF8ToWide(text); }

}  // namespace

// Finds the mask being edited. A preset with a chain answers from the chain alone, even if its own
// Mask is set. Null means no preset, no mask effect in the chain, or an effect of another class,
// so callers have to test the result.
TMaskAdjustments* TChromletMainForm::CurrentMask() const {
  TChromletPreset* preset = State.Preset.get();
  if (preset == nullptr) return nullptr;
  if (preset->Chain != nullptr) return dynamic_cast<TMaskAdjustments*>(preset->Chain->GetEffectOfType(kMaskEffectType));
  return preset->Mask;
}

// Builds the controls first and connects their events afterwards, so setting start values runs
// none of the handlers below. The widgets get the panel or the sheet as Qt parent, which owns and
// deletes them.
void TChromletMainForm::CreateMaskPanel() {
  MaskPanel = new TKivPanel(ToolsTabSheet);
  MaskPanel->setObjectName(QStringLiteral("MaskPanel"));
  QWidget* p = MaskPanel;
  auto sw = [p](TGlyphSwitch*& field, const char* name, const char* caption, TSwitchKind kind, int32_t n) {
    field = new TGlyphSwitch(p);
    field->setObjectName(QString::fromLatin1(name));
    field->SetKind(kind);
    field->SetCaption(U(_(caption)));
    // A number of 0 means the control gets no controller number.
    if (n > 0) field->SetControllerNumber(n);
  };
  sw(ToolsMaskEnableGlyphSwitch, "ToolsMaskEnableGlyphSwitch", "Mask", TSwitchKind::skTumbler, 137);
  ToolsMaskEnableGlyphSwitch->hide();
  sw(MaskPreviewGlyphSwitch, "MaskPreviewGlyphSwitch", "Preview", TSwitchKind::skTumbler, 48);
  sw(ToolsMask1ColorPickerButton, "ToolsMask1ColorPickerButton", "P", TSwitchKind::skTumbler, 0);
  sw(MaskHueMinusGlyphSwitch, "MaskHueMinusGlyphSwitch", "H-", TSwitchKind::skButton, 0);
  sw(MaskHuePlusGlyphSwitch, "MaskHuePlusGlyphSwitch", "H+", TSwitchKind::skButton, 0);
  sw(MaskSatMinusGlyphSwitch, "MaskSatMinusGlyphSwitch", "S-", TSwitchKind::skButton, 0);
  sw(MaskSatPlusGlyphSwitch, "MaskSatPlusGlyphSwitch", "S+", TSwitchKind::skButton, 0);
  sw(MaskInvertGlyphSwitch, "MaskInvertGlyphSwitch", "Invert", TSwitchKind::skTumbler, 38);
  sw(MaskDirectOutGlyphSwitch, "MaskDirectOutGlyphSwitch", "Direct Out", TSwitchKind::skTumbler, 118);
  MaskDirectOutGlyphSwitch->hide();
  sw(MaskRandomizeGlyphSwitch, "MaskRandomizeGlyphSwitch", "Randomize", TSwitchKind::skButton, 0);
  sw(Mask1EnableCurveGlyphSwitch, "Mask1EnableCurveGlyphSwitch", "1", TSwitchKind::skTumbler, 62);
  sw(Mask2EnableCurveGlyphSwitch, "Mask2EnableCurveGlyphSwitch", "2", TSwitchKind::skTumbler, 63);
  sw(Mask3EnableCurveGlyphSwitch, "Mask3EnableCurveGlyphSwitch", "3", TSwitchKind::skTumbler, 64);
  // The three curve switches start in the on state, so a new mask uses its curves until the user
  // turns one off.
  for (TGlyphSwitch* s : {Mask1EnableCurveGlyphSwitch, Mask2EnableCurveGlyphSwitch, Mask3EnableCurveGlyphSwitch})
    s->SetStateSilent(true);
  sw(MaskCurveResetGlyphSwitch, "MaskCurveResetGlyphSwitch", "Reset", TSwitchKind::skButton, 0);
  sw(MasksPopupMenuGlyphSwitch, "MasksPopupMenuGlyphSwitch", "...", TSwitchKind::skButton, 0);

  auto combo = [p](TKivComboBoxController*& field, const char* name, const std::string& items, int32_t count, int32_t n) {
    field = new TKivComboBoxController(p);
    field->setObjectName(QString::fromLatin1(name));
    field->SetCaption(U(items));
    field->SelectorModesCount = count;
    field->SetControllerNumber(n);
  };
  std::string types;
  // The items are joined with semicolons in the order of the type numbers, so the selector
  // position is the mask type itself. Reordering the list would change what existing positions
  // mean.
  for (int32_t t = 0; t < kMaskTypeCount; ++t) types += (t ? ";" : "") + std::string(_(std::string(MaskTypeName(t)).c_str()));
  combo(Mask1ChannelComboBoxController, "Mask1ChannelComboBoxController", types, kMaskTypeCount, 36);
  // The same type, 8, is what CalcMaskChannelHistogram assumes when there is no mask.
  Mask1ChannelComboBoxController->SetSelectorPositionSilent(8);
  combo(MaskMethodComboBox, "MaskMethodComboBox", _("Fade;Limit;Fit"), 3, 42);
  // Positions count from 0 in this list. LayOutMaskPanel relies on 7 and 8 being the two image
  // destinations, and ToolsMaskEnableGlyphSwitchClick on 0 being the whole chain of adjustments.
  combo(MaskDestinationComboBox, "MaskDestinationComboBox",
        _("All;Channel mixer;CM+Vol;CM-CL;CM-Curves;Curves;All except ExtLUT;To Image Input;To Image Output"), 9, 40);
  auto caption = [p](TLabelBox*& field, const char* name, const char* text) {
    field = new TLabelBox(p);
    field->setObjectName(QString::fromLatin1(name));
    field->SetCaption(U(_(text)));
    field->Locked = true;
  };
  caption(MaskMethodLabelBox, "MaskMethodLabelBox", "Mask Method");
  caption(MaskDestinationLabelBox, "MaskDestinationLabelBox", "Mask Destination");

  ToolsMask1ColorShape = new TKivColorPlate(p);
  ToolsMask1ColorShape->setObjectName(QStringLiteral("ToolsMask1ColorShape"));

  auto curve = [p](TEnvelopeGraphBox*& field, const char* name) {
    field = new TEnvelopeGraphBox(p);
    field->setObjectName(QString::fromLatin1(name));
    field->SetShowDiagonal(false);
    field->SetBipolar(false);
    field->SetNumberOfButtons(0);
    field->SetAmplitudeScrollBarVisible(false);
    field->SetLineColor(11579568);
    field->RulerColor = 3289650;
  };
  curve(Mask1CurveEnvelopeGraphBox, "Mask1CurveEnvelopeGraphBox");
  curve(Mask2CurveEnvelopeGraphBox, "Mask2CurveEnvelopeGraphBox");
  curve(Mask3CurveEnvelopeGraphBox, "Mask3CurveEnvelopeGraphBox");

  Mask3DPanel = new TKivPanel(p);
  Mask3DPanel->setObjectName(QStringLiteral("Mask3DPanel"));
  // The row number is the command number passed to Mask3DExpandGlyphSwitchClick, whose switch and
  // undo texts use the same order: 0 expands, 6 inverts.
  const char* const names3D[7][2] = {{"Mask3DExpandGlyphSwitch", "Expand"}, {"Mask3DContractGlyphSwitch", "Contract"},
                                     {"Mask3DClearGlyphSwitch", "Clear"},   {"Mask3DFillGlyphSwitch", "Fill"},
                                     {"Mask3DSmoothGlyphSwitch", "Smooth"}, {"Mask3DSharpenGlyphSwitch", "Sharpen"},
                                     {"Mask3DInvertGlyphSwitch", "Invert"}};
  for (int32_t i = 0; i < 7; ++i) {
    auto* s = new TGlyphSwitch(Mask3DPanel);
    s->setObjectName(QString::fromLatin1(names3D[i][0]));
    s->SetKind(TSwitchKind::skButton);
    s->SetCaption(U(_(names3D[i][1])));
    // The index is captured by value; a reference to the loop variable would be dangling by the
    // time of the click.
    s->OnClick = [this, i](TController*) { Mask3DExpandGlyphSwitchClick(i); };
    Mask3DButtons[size_t(i)] = s;
  }
  LutHSLMaskImage = new TKivImageDraggable(p);
  LutHSLMaskImage->setObjectName(QStringLiteral("LutHSLMaskImage"));
  // The vertical drag runs from 0 to 300, which DrawHSLMaskImage divides by 100, giving the
  // drawing a value from 0 to 3.
  LutHSLMaskImage->YMin = 0;
  LutHSLMaskImage->YMax = 300;
  LutHSLMaskImage->DragBothButtons = true;
  LutHSLMaskImage->OnDragged = [this](TKivImageDraggable*) { LutHSLMaskImageDragged(); };

  // Events.
  ToolsMaskEnableGlyphSwitch->OnClick = [this](TController*) { ToolsMaskEnableGlyphSwitchClick(); };
  ToolsMaskEnableGlyphSwitch->OnChange = [this](TController*) { DrawSignalPath(); };
  MaskPreviewGlyphSwitch->OnChange = [this](TController*) { MaskPreviewGlyphSwitchChange(); };
  MaskPreviewGlyphSwitch->OnClick = [this](TController*) { DrawSignalPath(); };
  // One handler serves all three selectors, so a new method or destination also goes through the
  // layout, the histogram and the chain update.
  for (TKivComboBoxController* c : {Mask1ChannelComboBoxController, MaskMethodComboBox, MaskDestinationComboBox})
    c->OnChange = [this](TController* s) { Mask1ChannelComboBoxControllerChange(s); };
  ToolsMask1ColorShape->OnChange = [this](TController*) { ToolsMask1ColorShapeChange(); };
  // Numbers the buttons by their place in the list: 0 and 1 step the hue down and up, 2 and 3 the
  // saturation. StepMaskReferenceColor receives this number.
  int32_t button = 0;
  for (TGlyphSwitch* s : {MaskHueMinusGlyphSwitch, MaskHuePlusGlyphSwitch, MaskSatMinusGlyphSwitch, MaskSatPlusGlyphSwitch}) {
    const int32_t b = button++;
    s->OnClick = [this, b](TController*) { MaskHueMinusGlyphSwitchChange(b); };
  }
  MaskInvertGlyphSwitch->OnClick = [this](TController*) { MaskInvertGlyphSwitchClick(); };
  MaskDirectOutGlyphSwitch->OnClick = [this](TController*) { MaskInvertGlyphSwitchClick(); };
  MaskRandomizeGlyphSwitch->OnClick = [this](TController*) { MaskRandomizeGlyphSwitchClick(); };
  for (TGlyphSwitch* s : {Mask1EnableCurveGlyphSwitch, Mask2EnableCurveGlyphSwitch, Mask3EnableCurveGlyphSwitch})
    s->OnClick = [this, s](TController*) { Mask1EnableCurveGlyphSwitchClick(s); };
  // The button and the menu item run the same reset; the flag only picks the undo text.
  MaskCurveResetGlyphSwitch->OnClick = [this](TController*) { MaskCurveResetGlyphSwitchClick(false); };
  for (TEnvelopeGraphBox* box : {Mask1CurveEnvelopeGraphBox, Mask2CurveEnvelopeGraphBox, Mask3CurveEnvelopeGraphBox}) {
    // While a curve is dragged the image follows each change, but the undo step waits for the end
    // of the drag. One drag is thus one step in the history.
    box->OnChange = [this](TEnvelopeGraphBox*) {
      MaskChanged();
      if (State.UpdateLock.load() == 0) State.UpdateImage(true, false);
    };
    box->OnChangeEnd = [this](TEnvelopeGraphBox*) {
      if (State.UpdateLock.load() == 0) RecordUndoStep(_("Mask curve change"));
    };
  }

  MasksPopupMenu = new QMenu(this);
  MasksPopupMenu->setObjectName(QStringLiteral("MasksPopupMenu"));
  auto item = [this](const char* name, const char* text, std::function<void()> handler) {
    AddGuardedMenuItem(MasksPopupMenu, name, text, std::move(handler));
  };
  item("ResetTab1", "Reset Mask", [this] { MaskCurveResetGlyphSwitchClick(true); });
  item("MenuMaskSavePagePresetToFile", "Save Tab preset to file...",
       [this] { mnuVolumeSavePagePresetToFileClick("MenuMaskSavePagePresetToFile"); });
  item("Create3DHSLMaskfromAlphaSelection1", "Create 3DHSL Mask from Alpha Selection",
       [this] { Create3DHSLMaskfromAlphaSelection1Click(); });
  item("Create3DHLSMaskfromLocalSwatches1", "Create 3DHLS Mask from Local Swatches",
       [this] { Create3DHLSmaskfromLocalswatches1Click(); });
  MasksPopupMenuGlyphSwitch->OnClick = [this](TController*) {
    MasksPopupMenu->popup(MasksPopupMenuGlyphSwitch->mapToGlobal(QPoint(0, 0)));
  };

  // The master panel has to exist before the resize hook is installed, because ToolsTabSheetResize
  // checks the sheet and the mask panel for null but uses the master controls directly.
  CreateMasterPanel();
  InstallSheetResize(ToolsTabSheet, [this] { ToolsTabSheetResize(); });

  // The image tools' dispatch points (mainwindow/gui/ChromletMain_OnImageTools.cpp).
  ToolsMask1ColorPickerButton->OnChange = [this](TController*) { ToolsMask1ColorPickerButtonChange(ToolsMask1ColorPickerButton); };
  // Reads the selector and not the mask, so the image tools follow what the panel shows.
  MaskTypeIs3DHSL = [this] {
    return Mask1ChannelComboBoxController != nullptr && Mask1ChannelComboBoxController->SelectorPosition() == 22;
  };
  // The order decides who gets a click: an active picker comes first, then painting in the 3D
  // mask, then the key ranges of the curves. The returned bool tells the image whether to keep the
  // mouse for a drag.
  MaskTools.Down = [this](const TToolEvent& e) {
    if (ToolsMask1ColorPickerButton != nullptr && ToolsMask1ColorPickerButton->State()) return MaskPickerDown(e.Colour);
    if (MaskTypeIs3DHSL()) return Mask3DSplat(e.Colour, e.Shift, e.Tool, true);
    return MaskKeyRangesDown(e.Colour, e.Shift);
  };
  // Paints only while a drag started by a successful splat is running.
  MaskTools.Move = [this](const TToolEvent& e) {
    if (ImageMouse.Mask3DPaintDrag) Mask3DSplat(e.Colour, e.Shift, e.Tool, false);
    return true;
  };
  // Painting records no undo step and asks for no image of its own, so both happen once here, when
  // the button is let go.
  MaskTools.Up = [this](const TToolEvent&) {
    if (!ImageMouse.Mask3DPaintDrag) return false;
    RecordUndoStep(_("Change 3D Mask"));
    State.UpdateImage(true, false);
    return true;
  };
}

// Paints the clicked colour into the 3D mask. The colour is packed with red in bits 16 to 23:
// 0xFF8000 gives r 1.0, g 128/255 or about 0.502, and b 0. Returns false without a mask or after
// an exception, so no drag begins.
bool TChromletMainForm::Mask3DSplat(uint32_t colour, int32_t shift, int32_t tool, bool begin) {
  try {
    TMaskAdjustments* mask = CurrentMask();
    if (mask == nullptr) return false;
    const float r = float((colour >> 16) & 0xFF) / 255.0f, g = float((colour >> 8) & 0xFF) / 255.0f,
                b = float(colour & 0xFF) / 255.0f;
    // Alt erases by writing 0; otherwise the mask is set to 1.
    const float value = (shift & kToolAlt) != 0 ? 0.0f : 1.0f;
    // The four-point move tool paints with radius 1 on all three axes, the other tools with radius
    // 0.
    const int32_t radius = tool == kToolMoveFourPoints ? 1 : 0;
    RelayoutHeld([&] {
      SplatHSLNeighbourhood(mask->Mask3D, radius, radius, radius, value, value, value, r, g, b);
      NotifyLutChanged(mask->Mask3D);
    });
    // The first mask LUT is made from the mask, so it is stale now. The key LUT describes the
    // colours going into the mask and stays valid.
    DropMaskLuts(false, true, false);
    MaskChanged();
    DrawHSLMaskImage();
    // Set last, so a splat that throws leaves no drag behind for Move and Up to act on.
    if (begin) ImageMouse.Mask3DPaintDrag = true;
    return true;
  } catch (...) {
    ShowMessageProc("Exception in Mask3DSplat");
    return false;
  }
}

// HSP and LCH masks key their three curves from the picked colour's hue, saturation (chroma)
// and lightness (luma); Shift widens the windows, Alt narrows them. False: the mouse is
// released, and also for the other types.
bool TChromletMainForm::MaskKeyRangesDown(uint32_t colour, int32_t shift) {
  try {
    TMaskAdjustments* mask = CurrentMask();
    if (mask == nullptr) return false;
    const int32_t type = mask->MaskType->Value();
    // The other mask types have no hue, saturation and lightness keys to set from a colour.
    if (type != kMaskHSPType && type != kMaskLCHType) return false;
    float r = float((colour >> 16) & 0xFF) / 255.0f, g = float((colour >> 8) & 0xFF) / 255.0f, b = float(colour & 0xFF) / 255.0f;
    // The mask looks at colours after the stages in front of it. The picked colour is sent through
    // the same key LUT, or used as it is while that LUT is not valid.
    if (TChromletPresetCalculator* calc = State.PresetCalculator.get()) {
      const TDocumentMutex::TMainScope held(State.DocumentMutex, true);
      if (calc->MaskSourceLut.Valid && calc->MaskSourceLut.PlaneR != nullptr) calc->MaskSourceLut.ProcessColorTetrahedralSingle(r, g, b);
    }
    const TMaskKey key = MaskKeyOfColor(type, r, g, b);
    // Other modifier or tool bits are masked out, so they cannot reach KeyRangesFromColor.
    const uint8_t bits = uint8_t(shift & (kToolShift | kToolAlt));
    RelayoutHeld([&] { mask->KeyRangesFromColor(bits, key.Lightness, key.Saturation, key.Hue); });
    // The curves were changed in the data behind the boxes, so the boxes have to be told to
    // repaint.
    for (TEnvelopeGraphBox* box : {Mask1CurveEnvelopeGraphBox, Mask2CurveEnvelopeGraphBox, Mask3CurveEnvelopeGraphBox})
      if (box != nullptr) box->update();
    MaskChanged();
  } catch (...) {
    ShowMessageProc("Exception in MaskKeyRangesDown");
  }
  return false;
}

// The mask picker on the image: the reference colour is the picked colour through the mask-key
// LUT; the first mask LUT is dropped, the curves' backgrounds redrawn, one undo step. False: the
// mouse is released (the picker takes no drag).
bool TChromletMainForm::MaskPickerDown(uint32_t colour) {
  try {
    if (ToolsMask1ColorPickerButton == nullptr || !ToolsMask1ColorPickerButton->State() || ToolsMask1ColorShape == nullptr)
      return false;
    // Packed BGRA, blue in the low byte.
    float r = float((colour >> 16) & 0xFF) / 255.0f, g = float((colour >> 8) & 0xFF) / 255.0f, b = float(colour & 0xFF) / 255.0f;
    // The mutex covers both the validity test and the lookup; otherwise the LUT could be dropped
    // or rebuilt between the two.
    if (TChromletPresetCalculator* calc = State.PresetCalculator.get()) {
      const TDocumentMutex::TMainScope held(State.DocumentMutex, true);
      if (calc->MaskSourceLut.Valid && calc->MaskSourceLut.PlaneR != nullptr) calc->MaskSourceLut.ProcessColorTetrahedralSingle(r, g, b);
    }
    // The LUT can return values outside 0 to 1, so the byte is clamped after rounding: 0.5 gives
    // 127.5 and rounds to 128, and 1.02 gives 260 and becomes 255.
    auto byte = [](float v) { return uint32_t(std::clamp(std::lround(v * 255.0f), 0L, 255L)); };
    {
      const TUpdateLockGuard lock(State.UpdateLock);
      // The colour plate wants red in the low byte, the reverse of the packed pixel: r 255, g 128,
      // b 0 becomes 0x0080FF. With the lock held, ToolsMask1ColorShapeChange adds no undo step or
      // render, so the single step below covers the pick.
      ToolsMask1ColorShape->SetColor(TColor(byte(r) | byte(g) << 8 | byte(b) << 16));
    }
    DropMaskLuts(false, true, false);
    MaskChanged();
    CalcMaskChannelHistogram();
    RecordUndoStep(_("Pick mask color"));
    State.UpdateImage(true, false);
  } catch (...) {
    ShowMessageProc("Exception in MaskPickerDown");
  }
  return false;
}

// Builds the master section: the switches, four sliders from one table, and the two selectors.
// Events are connected after the start values are set, as in the mask panel.
void TChromletMainForm::CreateMasterPanel() {
  MasterPanel = new TKivPanel(ToolsTabSheet);
  MasterPanel->setObjectName(QStringLiteral("MasterPanel"));
  QWidget* p = MasterPanel;
  MasterGlyphSwitch = new TGlyphSwitch(p);
  MasterGlyphSwitch->setObjectName(QStringLiteral("MasterGlyphSwitch"));
  MasterGlyphSwitch->SetKind(TSwitchKind::skTumbler);
  MasterGlyphSwitch->SetCaption(U(_("Master")));
  MasterGlyphSwitch->SetControllerNumber(47);
  MasterSmoothGlyphSwitch = new TGlyphSwitch(p);
  MasterSmoothGlyphSwitch->setObjectName(QStringLiteral("MasterSmoothGlyphSwitch"));
  MasterSmoothGlyphSwitch->SetKind(TSwitchKind::skTumbler);
  MasterSmoothGlyphSwitch->SetCaption(U(_("Smooth")));
  MasterSmoothGlyphSwitch->SetControllerNumber(107);
  MasterResetButton = new TGlyphSwitch(p);
  MasterResetButton->setObjectName(QStringLiteral("MasterResetButton"));
  MasterResetButton->SetKind(TSwitchKind::skButton);
  MasterResetButton->SetCaption(U(_("Reset")));
  // Each row holds the address of the form's field, so the loop can both create the slider and
  // store it where the other methods look for it.
  const struct {
    TGlyphScrollBarWithCaption** Field;
    const char* Name;
    const char* Caption;
    int32_t Number;
  } sliders[] = {{&GrandMasterOpacityScrollBar, "GrandMasterOpacityScrollBar", "Blend", 46},
                 {&MasterLuminanceScrollBar, "MasterLuminanceScrollBar", "Luminance", 49},
                 {&MasterHueScrollBar, "MasterHueScrollBar", "Hue", 50},
                 {&MasterSaturationScrollBar, "MasterSaturationScrollBar", "Saturation", 51}};
  for (const auto& slider : sliders) {
    auto* s = new TGlyphScrollBarWithCaption(p);
    s->setObjectName(QString::fromLatin1(slider.Name));
    // Loading stays set while the range, default and value are filled in, and is cleared before
    // the handlers are attached.
    s->Loading = true;
    s->SetCaption(U(_(slider.Caption)));
    s->SetMin(-200);
    s->SetMax(200);
    // The default is 100 in a range of -200 to 200. MasterGlyphSwitchClick writes the same 100 on
    // a Ctrl click, so the two have to change together.
    s->SetDefaultValue(100);
    s->SetValueSilent(100);
    s->SetControllerNumber(slider.Number);
    s->Loading = false;
    s->OnChange = [this](TController* sender) { GrandMasterOpacityScrollBarChange(sender); };
    s->OnChangeEnd = [this](TController* sender) { GrandMasterOpacityScrollBarChangeEnd(sender); };
    *slider.Field = s;
  }
  LutModeComboBox = new TKivComboBoxController(p);
  LutModeComboBox->setObjectName(QStringLiteral("LutModeComboBox"));
  LutModeComboBox->SetCaption(
      U(_("Normal;Lighten;Darken;Less Sat;More Sat;Multiply;Screen;Overlay;Soft Light;Linear Light;LL Difference")));
  // Equals the number of names in the caption above; adding a mode means changing both.
  LutModeComboBox->SelectorModesCount = 11;
  LutModeComboBox->SetControllerNumber(45);
  MasterColorModelComboBox = new TKivComboBoxController(p);
  MasterColorModelComboBox->setObjectName(QStringLiteral("MasterColorModelComboBox"));
  MasterColorModelComboBox->SetCaption(U(_("LAB;SXY;HSP;YUV")));
  MasterColorModelComboBox->SelectorModesCount = 4;
  MasterColorModelComboBox->SetControllerNumber(78);

  // Ctrl is read at the moment of the click and handed on, so the handler itself does not depend
  // on the keyboard.
  MasterGlyphSwitch->OnClick = [this](TController*) { MasterGlyphSwitchClick(IsCtrlDown()); };
  MasterGlyphSwitch->OnChange = [this](TController*) { DrawSignalPath(); };
  LutModeComboBox->OnChange = [this](TController*) { LutModeComboBoxChange(); };
  MasterColorModelComboBox->OnChange = [this](TController*) { LutModeComboBoxChange(); };
  MasterSmoothGlyphSwitch->OnClick = [this](TController*) { MasterSmoothGlyphSwitchClick(); };
  MasterResetButton->OnClick = [this](TController*) { MasterResetButtonChange(); };
}

// Splits the sheet from top to bottom into External LUT, mask and master. With a height of 700 and
// an External LUT panel of 60, top is 68, the mask gets 700 - 132 - 8 - 68 = 492, and the master
// starts at 564 and ends at 696, 4 short of the edge.
void TChromletMainForm::ToolsTabSheetResize() {
  if (ToolsTabSheet == nullptr || MaskPanel == nullptr) return;
  const int32_t W = ToolsTabSheet->width(), H = ToolsTabSheet->height();
  // Four slider rows of 24 plus 36 for the row of switches and the margins: 132 in all.
  const int32_t masterHeight = 4 * 24 + 36;
  // The External LUT panel heads the page; the mask panel takes the room below it. The
  // version-2 layout shows one of the three at a time, the External LUT and master at the top.
  int32_t top = 4;
  if (ExternalLutKivPanel != nullptr) {
    ExternalLutKivPanel->move(4, DiagramV2Layout ? 0 : 4);
    top = 4 + ExternalLutKivPanel->height() + 4;
  }
  // On a sheet too small for the three panels the mask shrinks to nothing instead of getting a
  // negative size.
  MaskPanel->setGeometry(4, top, std::max(0, W - 8), std::max(0, H - masterHeight - 8 - top));
  MasterPanel->setGeometry(4, DiagramV2Layout ? 0 : MaskPanel->y() + MaskPanel->height() + 4, std::max(0, W - 8),
                           masterHeight);
  LayOutMaskPanel();
  // The curve backgrounds are pictures of the boxes' exact size, so they are redrawn after the
  // layout has set that size.
  CalcMaskChannelHistogram();
  const int32_t w = MasterPanel->width();
  MasterGlyphSwitch->setGeometry(5, 4, 80, 22);
  LutModeComboBox->setGeometry(90, 4, 120, 22);
  MasterColorModelComboBox->setGeometry(214, 4, 70, 22);
  MasterSmoothGlyphSwitch->setGeometry(288, 4, 70, 22);
  MasterResetButton->setGeometry(std::max(0, w - 65), 4, 60, 22);
  // The sliders sit at 30, 54, 78 and 102, the last ending at 122, inside the panel's 132.
  int32_t y = 30;
  for (TGlyphScrollBarWithCaption* s : {GrandMasterOpacityScrollBar, MasterLuminanceScrollBar, MasterHueScrollBar,
                                        MasterSaturationScrollBar}) {
    s->setGeometry(5, y, std::max(0, w - 10), 20);
    y += 24;
  }
}

// Places the mask controls for the selected type and hides those the type does not use. It must
// run again whenever the type or the destination changes, since both decide what is visible.
void TChromletMainForm::LayOutMaskPanel() {
  if (MaskPanel == nullptr) return;
  // The type comes from the selector, not from the mask, so the layout also works when there is no
  // preset.
  const int32_t type = Mask1ChannelComboBoxController->SelectorPosition();
  const TMaskTypeLayout layout = MaskTypeLayoutOf(type);
  const int32_t W = MaskPanel->width();
  MaskPreviewGlyphSwitch->setGeometry(5, 4, 70, 22);
  Mask1ChannelComboBoxController->setGeometry(79, 4, 150, 22);
  MaskInvertGlyphSwitch->setGeometry(233, 4, 64, 22);
  MaskDirectOutGlyphSwitch->setGeometry(301, 4, 80, 22);
  MaskRandomizeGlyphSwitch->setGeometry(std::max(0, W - 160), 4, 80, 22);
  MaskCurveResetGlyphSwitch->setGeometry(std::max(0, W - 76), 4, 46, 22);
  MasksPopupMenuGlyphSwitch->setGeometry(std::max(0, W - 27), 4, 22, 22);
  int32_t y = 30;
  ToolsMask1ColorShape->setGeometry(5, y, 40, 22);
  ToolsMask1ColorPickerButton->setGeometry(49, y, 26, 22);
  int32_t x = 79;
  for (TGlyphSwitch* s : {MaskHueMinusGlyphSwitch, MaskHuePlusGlyphSwitch, MaskSatMinusGlyphSwitch, MaskSatPlusGlyphSwitch}) {
    s->setGeometry(x, y, 34, 22);
    x += 38;
  }
  for (QWidget* w : {static_cast<QWidget*>(ToolsMask1ColorShape), static_cast<QWidget*>(ToolsMask1ColorPickerButton),
                     static_cast<QWidget*>(MaskHueMinusGlyphSwitch), static_cast<QWidget*>(MaskHuePlusGlyphSwitch),
                     static_cast<QWidget*>(MaskSatMinusGlyphSwitch), static_cast<QWidget*>(MaskSatPlusGlyphSwitch)})
    w->setVisible(layout.ReferencePlate);
  // A hidden picker must not stay on: MaskTools.Down asks it first, so it would go on taking
  // clicks with no visible button to turn it off.
  if (!layout.ReferencePlate && ToolsMask1ColorPickerButton->State()) ToolsMask1ColorPickerButton->SetState(false);
  // Types without a reference colour leave the plate's row out, and the curves move up into its
  // place.
  if (layout.ReferencePlate) y += 26;
  const int32_t curveWidth = std::max(0, W - 40);
  const int32_t curveLeft = layout.ThreeCurves ? 34 : 5;
  // Both layouts end at the same right edge. With W at 400, a single curve starts at 5 and is 360
  // + 30 = 390 wide; with three curves it starts at 34, beside its switch, and is 361 wide. Both
  // end at 395.
  Mask1CurveEnvelopeGraphBox->setGeometry(curveLeft, y, std::max(0, curveWidth - (layout.ThreeCurves ? 29 : 0) + 30), layout.Curve1Height);
  Mask1CurveEnvelopeGraphBox->setVisible(!layout.Show3D);
  TEnvelopeGraphBox* const more[2] = {Mask2CurveEnvelopeGraphBox, Mask3CurveEnvelopeGraphBox};
  TGlyphSwitch* const switches[3] = {Mask1EnableCurveGlyphSwitch, Mask2EnableCurveGlyphSwitch, Mask3EnableCurveGlyphSwitch};
  switches[0]->setGeometry(5, y, 26, 22);
  // Curves 2 and 3 follow at steps of 84, each 80 high. They are placed even when hidden, and cy
  // ends up below the last one.
  int32_t cy = y + layout.Curve1Height + 4;
  for (int32_t i = 0; i < 2; ++i) {
    more[i]->setGeometry(34, cy, Mask1CurveEnvelopeGraphBox->width(), 80);
    switches[i + 1]->setGeometry(5, cy, 26, 22);
    more[i]->setVisible(layout.ThreeCurves);
    cy += 84;
  }
  for (TGlyphSwitch* s : switches) s->setVisible(layout.ThreeCurves);
  // The 3D view takes curve 1's place, its buttons beside it.
  const int32_t side = std::max(0, std::min(W - 110, 230));
  Mask3DPanel->setGeometry(5, y, 96, 7 * 26);
  for (int32_t i = 0; i < 7; ++i) Mask3DButtons[size_t(i)]->setGeometry(2, 2 + i * 26, 92, 22);
  LutHSLMaskImage->setGeometry(105, y, side, side);
  Mask3DPanel->setVisible(layout.Show3D);
  LutHSLMaskImage->setVisible(layout.Show3D);
  // The row below starts under whatever is shown: the taller of the 3D view and its seven buttons
  // (182), the third curve, or the single curve.
  const int32_t below = layout.Show3D ? y + std::max(side, 7 * 26) + 6 : (layout.ThreeCurves ? cy : y + layout.Curve1Height + 6);
  MaskMethodLabelBox->setGeometry(5, below, 110, 20);
  MaskMethodComboBox->setGeometry(119, below, 90, 22);
  MaskDestinationLabelBox->setGeometry(5, below + 26, 110, 20);
  MaskDestinationComboBox->setGeometry(119, below + 26, 150, 22);
  // Destinations 7 and 8 send the mask to the image input or output, where the blend method is not
  // offered.
  const bool methodShown = MaskDestinationComboBox->SelectorPosition() != 7 && MaskDestinationComboBox->SelectorPosition() != 8;
  MaskMethodLabelBox->setVisible(methodShown);
  MaskMethodComboBox->setVisible(methodShown);
  // Curve 1 draws in straight segments for the hue-like keys.
  TMaskAdjustments* mask = CurrentMask();
  if (mask != nullptr) {
    TEnvelopeDots& c1 = *mask->Curve1->Curve;
    const int32_t spline = layout.LinearSegments ? 0 : 1;
    // Recalculates only on a real change, because this method also runs on each resize of the
    // sheet.
    if (c1.Spline != spline) {
      RelayoutHeld([&] {
        c1.Spline = spline;
        c1.Recalc();
      });
    }
  }
}

// Marks the chosen mask LUTs as out of date: key is the colours going into the mask, first the
// mask worked out from them, second the final mask. The memory is kept and only Valid is cleared.
// Without a calculator there is nothing to drop.
void TChromletMainForm::DropMaskLuts(bool key, bool first, bool second) {
  TChromletPresetCalculator* calc = State.PresetCalculator.get();
  if (calc == nullptr) return;
  // Taken for the flags as well, so none of them changes while another holder of the mutex is
  // baking from these LUTs.
  const TDocumentMutex::TMainScope held(State.DocumentMutex, true);
  if (key) calc->MaskSourceLut.Valid = false;
  if (first) calc->MaskWorkLut.Valid = false;
  if (second) calc->MaskLut.Valid = false;
}

// The common last step of a mask edit. It does not render or record undo; callers do that
// themselves. It also does not drop the first mask LUT, so an edit that affects it has to call
// DropMaskLuts beforehand.
void TChromletMainForm::MaskChanged() {
  TMaskAdjustments* mask = CurrentMask();
  if (mask == nullptr) return;
  // A user's edit switches the mask page on. Code that must not do so holds State.UpdateLock
  // around the call, as the reset does.
  if (State.UpdateLock.load() == 0) SetPageSwitch(kMaskPage, true);
  const int32_t type = mask->MaskType->Value();
  // For types 18 and 19 the final mask LUT is left valid.
  if (type != 18 && type != 19) DropMaskLuts(false, false, true);
  InvalidateStages(1);
}

// Runs for a new type, method or destination. The layout, histogram and chain are brought up to
// date even under State.UpdateLock; the page switch, render and undo step are left to whoever
// holds the lock.
void TChromletMainForm::Mask1ChannelComboBoxControllerChange(TController* sender) {
  try {
    // A new destination can change which colours reach the mask, so the key LUT is dropped along
    // with the first mask LUT.
    DropMaskLuts(true, true, false);
    if (State.UpdateLock.load() == 0) {
      SetPageSwitch(kMaskPage, true);
      ImageChanged();
    }
    // The layout comes before the histogram, which draws into boxes of the new size and skips
    // boxes without any size.
    LayOutMaskPanel();
    CalcMaskChannelHistogram();
    InvalidateStages(0);
    Distributions.ExtLutDirty = true;
    if (TChromletPreset* preset = State.Preset.get()) {
      RelayoutHeld([preset] { preset->UpdateChain(); });
    }
    if (State.UpdateLock.load() == 0) {
      MaskChanged();
      PagesRadioGroupChange(sender);
      State.UpdateImage(true, false);
      RecordUndoStep(_("Switch Mask channel"));
    }
  } catch (...) {
    ShowMessageProc("Exception in Mask1ChannelComboBoxControllerChange");
  }
}

// Counts how often each key value occurs in the view's source picture, stores the used range for
// MaskRandomizeGlyphSwitchClick, and draws the scales and histograms behind the curves. It reads
// the key through the first mask LUT as it stands and never bakes it.
void TChromletMainForm::CalcMaskChannelHistogram() {
  try {
    TChromletPresetCalculator* calc = State.PresetCalculator.get();
    TMaskAdjustments* mask = CurrentMask();
    if (!PageShown(ToolsTabSheet) || calc == nullptr || State.ViewSource.IsEmpty() || Mask1CurveEnvelopeGraphBox == nullptr)
      return;
    // Cleared only after the checks above, so a call skipped because the page is hidden leaves
    // MaskDirty as it was.
    Distributions.MaskDirty = false;
    const int32_t type = mask != nullptr ? mask->MaskType->Value() : 8;
    TImage32 work{};
    // Frees the picture on each way out, including an exception. For types that never allocate it,
    // it disposes an empty image.
    struct TDisposeWork {
      TImage32& image;
      ~TDisposeWork() { image.Dispose(); }
    } disposeWork{work};
    // These two types need three histograms, one per channel, so they keep the whole keyed
    // picture; the others need only the counts of one channel.
    const bool rgb = type == 20 || type == 21;
    // One key value per pixel: the key and the count run per band of rows, so the whole
    // keyed picture is never held (at 24 MP most of the time went to touching its pages).
    constexpr int32_t kBandRows = 64;
    // Bins 0 to 255 hold the key values and entry 256 the number of pixels counted. There is one
    // array per run of rows, so the threads share no counters.
    std::vector<std::array<int64_t, 257>> counts;
    bool keyed = false;
    {
      // Before the first bake there is no key yet: the scales show without histograms.
      const TDocumentMutex::TMainScope held(State.DocumentMutex, true);
      // The mutex is held through the parallel loops as well, because the worker threads read the
      // LUT and it must not be rebuilt under them.
      if (calc->MaskWorkLut.Valid && calc->MaskWorkLut.PlaneR != nullptr) {
        keyed = true;
        const int32_t rows = State.ViewSource.GetHeight(), width = State.ViewSource.GetWidth();
        if (rgb) {
          work.Realloc(width, rows);
          ParallelFor(rows, kBandRows, [&](int64_t begin, int64_t end) {
            TImageVBPP from;
            State.ViewSource.ViewRows(from, int32_t(begin), int32_t(end - begin));
            TImage32 to;
            // Each run writes through a view of its own rows of work, so the threads never touch
            // the same pixels.
            to.ViewRows(work, int32_t(begin), int32_t(end - begin));
            calc->MaskWorkLut.ProcessImageVBPP(from, to, false, true);
          });
        } else {
          std::mutex countsLock;
          // Runs are four bands long, 256 rows, so that one band buffer serves several bands
          // before it is freed.
          ParallelFor(rows, kBandRows * 4, [&](int64_t begin, int64_t end) {
            // One band buffer per run of rows, reused band after band.
            std::array<int64_t, 257> c{};
            TImage32 to;
            // Sized for the largest band of the run. A run of 100 rows allocates 64, then handles
            // bands of 64 and 36.
            to.Realloc(width, int32_t(std::min<int64_t>(kBandRows, end - begin)));
            for (int64_t top = begin; top < end; top += kBandRows) {
              const int32_t height = int32_t(std::min<int64_t>(kBandRows, end - top));
              TImageVBPP from;
              State.ViewSource.ViewRows(from, int32_t(top), height);
              TImage32 band;
              // A view cut to the band's height keeps a short last band from counting rows left
              // over from the band before it.
              band.ViewRows(to, 0, height);
              calc->MaskWorkLut.ProcessImageVBPP(from, band, false, true);
              for (int32_t i = 0; i < band.Size; ++i) {
                const TBGRAPixel32& px = band.Data[i];
                // Fully transparent pixels are not part of the picture and count neither in the
                // bins nor in the total.
                if (px.A == 0) continue;
                // For these types the key is read from the red channel.
                ++c[px.R];
                ++c[256];
              }
            }
            to.Dispose();
            // Locked only to hand over the finished array, once per run, so the threads hardly
            // wait for each other.
            const std::lock_guard<std::mutex> hold(countsLock);
            counts.push_back(c);
          });
        }
      }
    }
    for (TSample32& h : MaskHistograms) h.Alloc(256);
    if (!keyed) {
      // Without a key the bins are zeroed, so an old histogram does not stay behind the curves.
      for (TSample32& h : MaskHistograms) std::fill(h.Data, h.Data + 256, 0.0f);
    } else if (rgb) {
      CalcRGBHistograms(work, nullptr, MaskHistograms[0], MaskHistograms[1], MaskHistograms[2], 0);
    } else {
      std::fill(MaskHistograms[0].Data, MaskHistograms[0].Data + 256, 0.0f);
      int64_t counted = 0;
      for (const std::array<int64_t, 257>& c : counts) {
        for (int32_t i = 0; i < 256; ++i) MaskHistograms[0].Data[i] += float(c[size_t(i)]);
        counted += c[256];
      }
      // Limits a bin to a sixteenth of the counted pixels, 16 times the average bin. With
      // 24,000,000 pixels the cap is 1,500,000. Without it, one large flat area would squash the
      // rest of the histogram after Normalize.
      const float cap = float(counted) / 16.0f;
      for (int32_t i = 0; i < 256; ++i) MaskHistograms[0].Data[i] = std::min(MaskHistograms[0].Data[i], cap);
      MaskHistograms[0].Normalize();
    }
    // Start values chosen so that an empty histogram leaves last below first. Bins filled from 20
    // to 180 give the range 20 to 180; no filled bins give 255 and 1, which the test below turns
    // into 0 to 255.
    int32_t first = 255, last = 1;
    for (int32_t i = 0; i < 255; ++i)
      if (MaskHistograms[0].Data[i] != 0) {
        first = i;
        break;
      }
    for (int32_t i = 255; i > 1; --i)
      if (MaskHistograms[0].Data[i] != 0) {
        last = i;
        break;
      }
    if (last < first) {
      first = 0;
      last = 255;
    }
    MaskHistogramRange = {first, last};
    const uint32_t reference = mask != nullptr ? uint32_t(mask->ReferenceColor->Value()) : 0;
    // Draws the type's colour scale, lays the histogram over it and gives the result to the box.
    // The drawing works on a TImage32, so the picture is copied out of the QImage and back.
    auto background = [&](TEnvelopeGraphBox* box, int32_t scale, const TSample32& h) {
      // A box that has not been laid out yet has no size to draw a picture for.
      if (box->width() < 1 || box->height() < 1) return;
      QImage bitmap(box->width(), box->height(), QImage::Format_RGB32);
      GenerateMaskScale(bitmap, scale, reference);
      TImage32 picture{};
      Image32CopyFrom(picture, bitmap);
      DrawSampleHistogram(h, picture, true);
      Image32CopyTo(picture, bitmap);
      picture.Dispose();
      box->SetBackground(bitmap);
      box->update();
    };
    const TMaskTypeLayout layout = MaskTypeLayoutOf(type);
    background(Mask1CurveEnvelopeGraphBox, layout.Scale1, MaskHistograms[0]);
    if (layout.ThreeCurves) {
      background(Mask2CurveEnvelopeGraphBox, 10, MaskHistograms[1]);
      background(Mask3CurveEnvelopeGraphBox, 8, MaskHistograms[2]);
    }
  } catch (...) {
    ShowMessageProc("Exception in CalcMaskChannelHistogram");
  }
}

// The three curve switches share this handler. The sender's state picks the undo text; a null
// sender counts as off.
void TChromletMainForm::Mask1EnableCurveGlyphSwitchClick(TGlyphSwitch* sender) {
  if (Mask1CurveEnvelopeGraphBox != nullptr) Mask1CurveEnvelopeGraphBox->update();
  RecordUndoStep(sender != nullptr && sender->State() ? _("Switch mask curve On") : _("Switch mask curve Off"));
  MaskChanged();
  State.UpdateImage(true, false);
}

void TChromletMainForm::MaskPreviewGlyphSwitchChange() {
  // When code sets the switch under the lock, the preview flag, undo history and image are left
  // alone.
  if (State.UpdateLock.load() > 0 || MaskPreviewGlyphSwitch == nullptr) return;
  if (MaskPreviewGlyphSwitch->State()) {
    if (QAction* a = Action("Showmaskpreview1")) a->setChecked(true);
    // MaskPreview is set before the caption and the image are updated, so both are asked for with
    // the new state in place.
    MaskPreview = true;
  } else {
    MaskPreview = false;
  }
  SetPageSwitch(kMaskPage, true);
  MaskChanged();
  RecordUndoStep(_("Toggle Mask Preview"));
  UpdateViewCaption();
  State.UpdateImage(true, false);
}

void TChromletMainForm::MaskInvertGlyphSwitchClick() {
  RecordUndoStep(_("Change Mask Invert"));
  MaskChanged();
  DrawSignalPath();
  State.UpdateImage(true, false);
}

// Reacts to a new reference colour, whether chosen in the plate or set by code.
void TChromletMainForm::ToolsMask1ColorShapeChange() {
  TChromletPresetCalculator* calc = State.PresetCalculator.get();
  // Before the form is shown or the first mask LUT has memory there is nothing to refresh, and no
  // undo step should come from setting up the controls.
  if (calc == nullptr || !State.FormShown.load() || calc->MaskWorkLut.PlaneR == nullptr) return;
  DropMaskLuts(false, true, false);
  MaskChanged();
  // The reference colour is part of both the scale and the key, so the backgrounds are redrawn
  // even under the lock. Only undo and rendering depend on it.
  CalcMaskChannelHistogram();
  if (State.UpdateLock.load() == 0) {
    RecordUndoStep(_("Change Mask Reference color"));
    State.UpdateImage(true, false);
  }
}

void TChromletMainForm::MaskHueMinusGlyphSwitchChange(int32_t button) {
  try {
    if (ToolsMask1ColorShape == nullptr) return;
    // The step starts from the plate's present colour, so repeated clicks add up.
    ToolsMask1ColorShape->SetColor(TColor(StepMaskReferenceColor(uint32_t(ToolsMask1ColorShape->Color()), button)));
    DropMaskLuts(false, true, false);
    MaskChanged();
    State.UpdateImage(true, false);
  } catch (...) {
    ShowMessageProc("Exception in MaskHueMinusGlyphSwitchChange");
  }
}

// Puts the whole mask back, whichever type is selected: the 3D mask is cleared and the three
// curves go flat, so switching the type afterwards brings up no old settings.
void TChromletMainForm::MaskCurveResetGlyphSwitchClick(bool menu) {
  try {
    TMaskAdjustments* mask = CurrentMask();
    if (mask == nullptr) return;
    RelayoutHeld([&] {
      mask->Mask3D.Clear();
      for (TControlledParameterCurve* c : {mask->Curve1, mask->Curve2, mask->Curve3}) c->Curve->ResetFlatTop(2);
    });
    DropMaskLuts(false, true, false);
    for (TEnvelopeGraphBox* box : {Mask1CurveEnvelopeGraphBox, Mask2CurveEnvelopeGraphBox, Mask3CurveEnvelopeGraphBox})
      if (box != nullptr) box->update();
    {
      const TUpdateLockGuard lock(State.UpdateLock);
      // The page goes off under the lock and before the undo step is recorded, so the switch's new
      // state belongs to that step.
      SetPageSwitch(kMaskPage, false);
    }
    RecordUndoStep(menu ? _("Reset Mask") : _("Reset Mask curve"));
    {
      // A full reset leaves the page off.
      const TUpdateLockGuard lock(State.UpdateLock);
      // Outside the lock MaskChanged would treat this as a user's edit and switch the page on
      // again.
      MaskChanged();
    }
    State.UpdateImage(true, false);
  } catch (...) {
    ShowMessageProc("Exception in MaskCurveResetGlyphSwitchClick");
  }
}

// Picks a random mask type and a random two-point ramp on curve 1. The two halves have separate
// catch blocks, so the mask is still refreshed and rendered if choosing the values fails halfway.
void TChromletMainForm::MaskRandomizeGlyphSwitchClick() {
  TMaskAdjustments* mask = CurrentMask();
  if (mask == nullptr) return;
  try {
    {
      const TUpdateLockGuard lock(State.UpdateLock);
      SetPageSwitch(kMaskPage, true);
      // Both ends are included, so the choice is among types 0 to 7. Under the lock the selector's
      // handler adds no undo step of its own, which leaves one step for the whole action.
      Mask1ChannelComboBoxController->SetSelectorPosition(std::uniform_int_distribution<int32_t>(0, 7)(Random));
    }
    CalcMaskChannelHistogram();
    PagesRadioGroupChange(MaskRandomizeGlyphSwitch);
    // The ramp is drawn from the range stored by the histogram. That range is 0 to 255 when no key
    // was available, so there is a usable span in that case too.
    const TMaskRamp ramp = RandomMaskRamp(MaskHistogramRange[0], MaskHistogramRange[1], Random);
    RelayoutHeld([&] {
      TEnvelopeDots& c = *mask->Curve1->Curve;
      c.ResetDots(2);
      // Guards the two writes below in case the reset gives fewer dots than asked for.
      if (c.Count >= 2) {
        c.Dots[0].X = ramp.X1;
        c.Dots[0].Y = ramp.Y1;
        c.Dots[1].X = ramp.X2;
        c.Dots[1].Y = ramp.Y2;
      }
      // The dots were written directly, so the curve has to be recalculated before anything reads
      // it.
      c.Recalc();
    });
  } catch (...) {
    ShowMessageProc("Chromlet: Exception in MaskRandomize 1");
  }
  try {
    MaskChanged();
    if (Mask1CurveEnvelopeGraphBox != nullptr) Mask1CurveEnvelopeGraphBox->update();
    RecordUndoStep(_("Randomize mask"), true);
    State.UpdateImage(true, false);
  } catch (...) {
    ShowMessageProc("Chromlet: Exception in MaskRandomize 2");
  }
}

// Runs one of the seven 3D mask commands. The button number comes from the table in
// CreateMaskPanel and indexes kUndo too, so the three orders must stay the same.
void TChromletMainForm::Mask3DExpandGlyphSwitchClick(int32_t button) {
  try {
    TMaskAdjustments* mask = CurrentMask();
    if (mask == nullptr) return;
    DropMaskLuts(false, true, false);
    static const char* const kUndo[7] = {"Expand 3D Mask", "Contract 3D Mask", "Clear 3D Mask", "Fill 3D Mask",
                                         "Smooth 3D Mask", "Sharpen 3D Mask", "Invert 3D Mask"};
    RelayoutHeld([&] {
      T3DLut& m = mask->Mask3D;
      switch (button) {
        case 0: MaximumR(m); break;
        case 1: MinimumR(m); break;
        case 2: m.Clear(); break;
        case 3: FillMaskLut(m); break;
        case 4: m.SmoothMaskPlane(m.PlaneR, 0.5f); break;
        case 5:
          m.ScaleAndOffset(2.0f, -0.1f);
          // The stretch in the line above can push values out of the range, so they are clamped
          // back to 0 to 1.
          m.Clamp01();
          break;
        default: InvertLut(m); break;
      }
    });
    // The clamp keeps an index above 6 inside the table, and its text then matches the switch,
    // where such a number falls to the default and inverts.
    RecordUndoStep(_(kUndo[std::clamp(button, 0, 6)]), true);
    DrawHSLMaskImage();
    MaskChanged();
    State.UpdateImage(true, false);
  } catch (...) {
    ShowMessageProc("Exception in Mask3DExpandGlyphSwitchClick");
  }
}

// Redraws the 3D view of the mask from the current drag position. It skips work under
// State.UpdateLock, so code that edits the mask under the lock has to call it again after
// releasing it.
void TChromletMainForm::DrawHSLMaskImage() {
  try {
    TMaskAdjustments* mask = CurrentMask();
    if (State.UpdateLock.load() > 0 || mask == nullptr || LutHSLMaskImage == nullptr) return;
    const int32_t w = LutHSLMaskImage->width(), h = LutHSLMaskImage->height();
    if (w < 1 || h < 1 || mask->Mask3D.PlaneR == nullptr) return;
    // The picture is kept between calls and reallocated only for a new size, because a drag
    // redraws it many times.
    if (MaskViewPicture.Width != w || MaskViewPicture.Height != h) MaskViewPicture.Realloc(w, h);
    // Brings any angle into 0 to 359 before converting to radians, since % keeps the sign in C++.
    // A drag to -90 gives -90 + 360 = 270, or about 4.71 radians.
    const float rotation = float((MaskViewAngle % 360 + 360) % 360) / 360.0f * 2.0f * 3.14159265f;
    Draw3DLUTHSLMask(MaskViewPicture, mask->Mask3D, float(LutHSLMaskImage->YShift) / 100.0f, rotation);
    QImage bitmap(1, 1, QImage::Format_RGB32);
    Image32CopyTo(MaskViewPicture, bitmap);
    LutHSLMaskImage->SetBackground(bitmap);
    LutHSLMaskImage->update();
  } catch (...) {
    ShowMessageProc("Exception in DrawHSLMaskImage");
  }
}

void TChromletMainForm::LutHSLMaskImageDragged() {
  if (LutHSLMaskImage == nullptr) return;
  // Only the horizontal shift is stored; DrawHSLMaskImage reads the vertical one from the control
  // itself.
  MaskViewAngle = LutHSLMaskImage->XShift;
  DrawHSLMaskImage();
}

// Builds a 3D mask from the colours of the analyzer's local swatches. These are laid out as an
// image one row high, so the gradient analyzer can work out their range of levels as it would for
// a picture.
void TChromletMainForm::Create3DHLSmaskfromLocalswatches1Click() {
  try {
    TMaskAdjustments* mask = CurrentMask();
    if (mask == nullptr || AnalyzerForm == nullptr) return;
    UpdateGradientAnalyzer(true);
    // The local swatches as they are (B, G, R singles; TColor has red in the low byte).
    std::vector<TSwatchState> swatches = AnalyzerForm->SwatchStates();
    TImage128 colors{};
    int32_t n = 0;
    // Counted beforehand because the image needs its width when it is allocated.
    for (const TSwatchState& x : swatches) n += x.Local ? 1 : 0;
    TGradientAnalyzer analyzer;
    if (n > 0) {
      colors.Alloc(n, 1);
      int32_t i = 0;
      for (const TSwatchState& x : swatches)
        if (x.Local) {
          const TColor c = x.Color1;
          // The pixel order is blue, green, red, alpha, while TColor has blue in the high byte. A
          // swatch of 0x0080FF becomes 0, 0.502, 1, 1.
          colors.Data[i++] = {float(c >> 16 & 0xFF) / 255, float(c >> 8 & 0xFF) / 255, float(c & 0xFF) / 255, 1};
        }
      analyzer.CalculateGradientBounds(colors);
      colors.Dispose();
    }
    // Without swatches the analyzer was never run, so that case is tested first. Otherwise the
    // levels must span at least 10: 40 to 49 is refused, 40 to 50 accepted. The mask is untouched
    // so far.
    if (n == 0 || analyzer.LastLevel - analyzer.FirstLevel < 10) {
      ShowMessageProc(_("Swatches luminance range is too low to create the mask. Please add more swatches."));
      return;
    }
    {
      // Type and mask change together under the lock, so the handlers reached from here do not
      // record or render a half-made state.
      const TUpdateLockGuard lock(State.UpdateLock);
      RelayoutHeld([&] {
        mask->MaskType->SetValue(kMask3DHSLType);
        MaskFromSwatchGradient(analyzer, mask->Mask3D);
      });
      // The selector is set silently because the mask already has its new type.
      if (Mask1ChannelComboBoxController != nullptr) Mask1ChannelComboBoxController->SetSelectorPositionSilent(kMask3DHSLType);
    }
    // Called by hand after the lock is released, so listeners see the finished mask.
    if (mask->Mask3D.OnChange) mask->Mask3D.OnChange(&mask->Mask3D);
    MaskChanged();
    DrawHSLMaskImage();
    // In a preset with a chain the mask's block is selected as well, which brings the user to the
    // effect that was just changed.
    if (TChromletPreset* p = State.Preset.get(); p != nullptr && p->Chain != nullptr)
      if (const int32_t block = p->Chain->FindFirstBlockOfType(17); block > 0) SelectChainEffect(block);
    RecordUndoStep("Create 3DHLS Mask from Local Swatches");
    State.UpdateImage(true, false);
    UpdateGradientAnalyzer(false);
  } catch (...) {
    ShowMessageProc("Exception in Create3DHLSmaskfromLocalswatches1Click");
  }
}

// Builds the 3D mask from the alpha selection of the image in the view.
void TChromletMainForm::Create3DHSLMaskfromAlphaSelection1Click() {
  try {
    TMaskAdjustments* mask = CurrentMask();
    if (mask == nullptr || ImageWithZoom1 == nullptr) return;
    // The selector is set with its handler, which lays the panel out for the 3D view. This comes
    // before the lock, which would hold back part of that handler.
    if (Mask1ChannelComboBoxController->SelectorPosition() != kMask3DHSLType)
      Mask1ChannelComboBoxController->SetSelectorPosition(kMask3DHSLType);
    {
      const TUpdateLockGuard lock(State.UpdateLock);
      const TImage64& image = ImageWithZoom1->Source.Image64;
      RelayoutHeld([&] { MaskFromAlphaSelection(image, mask->Mask3D); });
    }
    // Drawn after the lock is released, because DrawHSLMaskImage returns at once while it is held.
    DrawHSLMaskImage();
    RecordUndoStep(_("Create 3DHSL Mask from Alpha Selection"));
    MaskChanged();
    State.UpdateImage(true, false);
  } catch (...) {
    ShowMessageProc("Exception in Create3DHSLMaskfromAlphaSelection1Click");
  }
}

void TChromletMainForm::ToolsMaskEnableGlyphSwitchClick() {
  // With Ctrl the switch is flipped silently, and this handler neither records an undo step nor
  // asks for a new image.
  if (IsCtrlDown()) {
    ToolsMaskEnableGlyphSwitch->SetStateSilent(!ToolsMaskEnableGlyphSwitch->State());
  } else {
    RecordUndoStep(_("Switch Mask"));
    State.UpdateImage(true, false);
  }
  // With a destination other than position 0 the mask acts on only part of the adjustments, so the
  // AB and CL distributions are marked for a new calculation.
  if (MaskDestinationComboBox != nullptr && MaskDestinationComboBox->SelectorPosition() != 0)
    Distributions.ABDirty = Distributions.CLDirty = true;
  DrawSignalPath();
}

// ---- Master section ----

void TChromletMainForm::LutModeComboBoxChange() {
  // MasterResetButtonChange sets the mode under the lock; without this test, that would switch the
  // master on and add a second undo step.
  if (State.UpdateLock.load() > 0) return;
  // Choosing a mode or colour model also turns the master on, so the choice shows in the image at
  // once.
  if (MasterGlyphSwitch != nullptr) MasterGlyphSwitch->SetState(true);
  State.UpdateImage(true, false);
  RecordUndoStep(_("Switch Grand Master mode"));
}

// A plain click only records and renders the new state. A Ctrl click also sets the four sliders
// back to 100 and turns the External LUT off.
void TChromletMainForm::MasterGlyphSwitchClick(bool ctrl) {
  if (ctrl) {
    for (TGlyphScrollBarWithCaption* s : {GrandMasterOpacityScrollBar, MasterLuminanceScrollBar, MasterHueScrollBar,
                                          MasterSaturationScrollBar})
      if (s != nullptr) s->SetValue(100);
    // The switch is looked up by name and cast, so a missing control or one of another class is
    // simply passed over.
    if (auto* ext = dynamic_cast<TGlyphSwitch*>(BoundControl("ExternalLUTGlyphSwitch"))) ext->SetState(false);
  }
  DrawSignalPath();
  RecordUndoStep(_("Switch Master"));
  State.UpdateImage(true, false);
}

void TChromletMainForm::MasterSmoothGlyphSwitchClick() {
  // As with the mode selector, changing the smoothing turns the master on first.
  if (MasterGlyphSwitch != nullptr) MasterGlyphSwitch->SetState(true);
  State.UpdateImage(true, false);
  RecordUndoStep(_("Switch Master Smoothing"));
}

// Puts the sliders and the blend mode back to their defaults as one undo step; the lock keeps the
// controls' own handlers from adding more.
void TChromletMainForm::MasterResetButtonChange() {
  {
    const TUpdateLockGuard lock(State.UpdateLock);
    for (TGlyphScrollBarWithCaption* s : {GrandMasterOpacityScrollBar, MasterLuminanceScrollBar, MasterHueScrollBar,
                                          MasterSaturationScrollBar})
      if (s != nullptr) s->ResetToDefault();
    if (LutModeComboBox != nullptr) LutModeComboBox->SetSelectorPosition(0);
  }
  InvalidateStages(0);
  RecordUndoStep(_("Reset Master adjustments"));
  // Outside the effect chain the mask key LUT is recalculated here, before MaskChanged and the new
  // image.
  if (State.PresetCalculator && !UseEffectChain.load()) State.RecalcMaskKeyLut(State.PresetCalculator->MaskSourceLut);
  MaskChanged();
  State.UpdateImage(true, false);
}

}  // namespace chromlet
