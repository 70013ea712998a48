// The channel mixer page: the three-dot wheel of the mixer matrix, its row readouts and
// numeric entry, the matrix commands of its popup menu, the hue and saturation buttons and the
// options.
#include <QAction>
#include <QInputDialog>
#include <QMenu>


#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "colour/ChannelMixerCircular.h"
#include "components/gui/DisplacementGrid.h"
#include "components/gui/GSwitch.h"
#include "components/gui/GlyphScrollBarWithCaption.h"
#include "components/gui/KivComboBox.h"
#include "components/gui/KivPanel.h"
#include "components/gui/KivRadioGroup.h"
#include "components/gui/LabelBox.h"
#include "core/Images.h"
#include "core/Images128.h"
#include "core/LogGamma.h"
#include "core/ShowMessageUniversal.h"
#include "core/gui/Images_Qt.h"
#include "core/UnicodeText.h"
#include "core/WindowHelpers.h"
#include "grading/ChromletPresets.h"
#include "grading/LUTProcessing_Basic.h"
#include "grading/LUTProcessing_ChannelMixer.h"
#include "grading/LUTProcessing_EffectChain.h"
#include "mainwindow/ChromletMain_OnImageTools.h"
#include "mainwindow/ChromletMain_Presets.h"
#include "mainwindow/gui/ChromletMain.h"
#include "platform/Translation.h"
#include "windows/gui/ChromletColorMatrixDialog.h"

namespace chromlet {

namespace {

// Edits a 3 x 3 colour matrix that is kept as three dots on a wheel and read and written through
// the mixer's GetMatrix and SetMatrix. Many commands hand a small transform to
// ChannelMixerMatrixCommand, which applies it, records the undo step and asks for the image.
// ChannelMixerDisplacementGridBoxChange is the usual end of a matrix edit: it refreshes the labels
// and marks the distributions dirty, and a non-null sender lets it switch the mixer on. Dots
// change inside RelayoutHeld, and State.UpdateLock is raised around grouped control changes to
// keep their handlers quiet. CurrentChannelMixer can return null, so its callers test for that
// first.
constexpr int32_t kChannelsPage = 0;
constexpr int32_t kChannelMixerType = 5;

std::u16string U(const std::string& text) { return UTF8ToWide(text); }

// Gives 33.333 as "33.3" and -0.04 as "0.0". The bounded print cuts a very long number short and
// does not overrun the buffer.
std::string OneDecimal(double v) {
  char buffer[64];
  // No "-0.0" for a weight that rounds to nothing.
  if (std::fabs(v) < 0.05) v = 0;
  std::snprintf(buffer, sizeof buffer, "%.1f", v);
  return buffer;
}

// Takes spaces and tabs off the end; the front is left as it is.
std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}

}  // namespace

// A preset with an effect chain is answered from the chain alone, so the result is null when the
// chain holds no mixer, even if the preset has one of its own. The pointer is borrowed from the
// preset and goes stale when the preset is replaced.
TChannelMixerAdjustments* TChromletMainForm::CurrentChannelMixer() const {
  TChromletPreset* preset = State.Preset.get();
  if (preset == nullptr) return nullptr;
  if (preset->Chain != nullptr)
    return dynamic_cast<TChannelMixerAdjustments*>(preset->Chain->GetEffectOfType(kChannelMixerType));
  return preset->ChannelMixer;
}

// Creates the controls, then the menu, the rule groups and the layout hook. The order matters
// because ChannelMixerTabSheetResize tests little more than the wheel for null and relies on the
// other controls being there.
void TChromletMainForm::CreateChannelMixerPage() {
  QWidget* sheet = ChannelMixerTabSheet;
  ChannelMixerDisplacementGridBox = new TDisplacementGridBox(sheet);
  ChannelMixerDisplacementGridBox->setObjectName(QStringLiteral("ChannelMixerDisplacementGridBox"));
  for (TDisplacementGridBox* box : {ChannelMixerDisplacementGridBox}) {
    // The start dots lie at radius 1000, so this range leaves as much room again outside them.
    box->SetMinX(-2000);
    box->SetMaxX(2000);
    box->SetMinY(-2000);
    box->SetMaxY(2000);
    box->SetRulerShowCenter(false);
    // One dot for each output channel, in a single row; ChannelMixerResetGlyphSwitchClick restores
    // the same 3 x 1 shape.
    box->SetNumberOfDotsCol(3);
    box->SetNumberOfDotsRow(1);
    box->AllowMultiSelect = false;
    // Lets the box change its dot layout under the same hold as the commands on this page.
    box->RelayoutGuard = [this](const std::function<void()>& relayout) { RelayoutHeld(relayout); };
  }
  ChannelMixerDisplacementGridBox->OnChange = [this](TDisplacementGridBox* b) { ChannelMixerDisplacementGridBoxChange(b); };
  ChannelMixerDisplacementGridBox->OnChangeEnd = [this](TDisplacementGridBox*) {
    if (State.UpdateLock.load() <= 0) RecordUndoStep(_("Channel mixer move"));
  };

  auto label = [sheet](TLabelBox*& field, const char* name, const char* caption) {
    field = new TLabelBox(sheet);
    field->setObjectName(QString::fromLatin1(name));
    field->SetCaption(U(_(caption)));
  };
  label(ChannelMixerRedLabelBox, "ChannelMixerRedLabelBox", "Red:");
  label(ChannelMixerGreenLabelBox, "ChannelMixerGreenLabelBox", "Green:");
  label(ChannelMixerBlueLabelBox, "ChannelMixerBlueLabelBox", "Blue:");
  label(ChannelMixerTotalRLabelBox, "ChannelMixerTotalRLabelBox", "Total: 100%");
  label(ChannelMixerTotalGLabelBox, "ChannelMixerTotalGLabelBox", "Total: 100%");
  label(ChannelMixerTotalBLabelBox, "ChannelMixerTotalBLabelBox", "Total: 100%");
  int32_t tag = 0;
  for (TLabelBox* box : {ChannelMixerRedLabelBox, ChannelMixerGreenLabelBox, ChannelMixerBlueLabelBox}) {
    box->Locked = true;
    box->ResetOnDoubleClick = false;
    // A copy per label, captured by value. Capturing tag itself would leave the handlers with a
    // reference to a local that is gone when they run.
    const int32_t row = tag++;
    box->OnDblClick = [this, row](TController*) { ChannelMixerRedLabelBoxDblClick(row); };
  }
  label(ChannelMixerRedOffsetLabelBox, "ChannelMixerRedOffsetLabelBox", "Red offset:");
  label(ChannelMixerGreenOffsetLabelBox, "ChannelMixerGreenOffsetLabelBox", "Green offset:");
  label(ChannelMixerBlueOffsetLabelBox, "ChannelMixerBlueOffsetLabelBox", "Blue offset:");
  int32_t number = 67;
  for (TLabelBox* box : {ChannelMixerRedOffsetLabelBox, ChannelMixerGreenOffsetLabelBox, ChannelMixerBlueOffsetLabelBox}) {
    // The offsets are whole numbers in steps of 0.0001, so this range means -1 to 1. The zero is
    // set before OnChange is hooked and so does not reach ChannelMixerRedOffsetLabelBoxChange.
    box->SetMin(-10000);
    box->SetMax(10000);
    box->SetValue(0);
    box->ChangeSpeed = 100;
    // Red, green and blue get 67, 68 and 69, so the order of the loop is part of the numbering.
    box->SetControllerNumber(number++);
    box->OnChange = [this](TController* s) { ChannelMixerRedOffsetLabelBoxChange(s); };
    box->OnChangeEnd = [this](TController* s) { ChannelMixerRedOffsetLabelBoxChangeEnd(s); };
  }

  // Each entry passes the address of the member that receives the new slider. The gamma slider
  // counts in hundredths: its default 240 is an exponent of 2.4, and ChannelMixerDecodePicked
  // divides by 100 to match.
  const TPageSliderLayout sliders[] = {
      {&ChannelMixerLightenGlyphScrollBar, "ChannelMixerLightenGlyphScrollBar", "Lighten", 0, 200, 100, 22, 1.0f},
      {&ChannelMixerDarkenGlyphScrollBar, "ChannelMixerDarkenGlyphScrollBar", "Darken", 0, 200, 100, 23, 1.0f},
      {&ChannelMixerGammaGlyphScrollBar, "ChannelMixerGammaGlyphScrollBar", "Gamma", 50, 400, 240, 24, 0.01f},
      {&ChannelMixerSaturationLimitGlyphScrollBar, "ChannelMixerSaturationLimitGlyphScrollBar", "Saturation limit", 0, 100,
       100, 57, 1.0f},
  };
  AddPageSliders(sheet, sliders, [this](TController* sender) { ChannelMixerLightenGlyphScrollBarChange(sender); });

  auto combo = [sheet](TKivComboBoxController*& field, const char* name, const char* items, int32_t count, int32_t n,
                       const char* hint) {
    field = new TKivComboBoxController(sheet);
    field->setObjectName(QString::fromLatin1(name));
    field->SetCaption(U(_(items)));
    field->SelectorModesCount = count;
    field->SetControllerNumber(n);
    field->setToolTip(QString::fromUtf8(_(hint)));
  };
  combo(ChannelMixerLumaModeComboBox, "ChannelMixerLumaModeComboBox", "Gamma;Multiply;Add", 3, 53,
        "Type of curve applied to color channel when brightness of channel is changed");
  // Position 1 is "Multiply", the value Resetall1Click goes back to.
  ChannelMixerLumaModeComboBox->SetSelectorPositionSilent(1);
  combo(ChannelMixerModeComboBox, "ChannelMixerModeComboBox", "RGB Matrix;Camera calibration", 2, 76,
        "Mode of channel mixer points display");
  ChannelMixerLumaModeComboBox->OnChange = [this](TController*) { ChannelMixerLumaModeComboBoxChange(); };
  ChannelMixerModeComboBox->OnChange = [this](TController*) { ChannelMixerModeComboBoxChange(); };

  auto sw = [sheet](TGlyphSwitch*& field, const char* name, const char* caption, TSwitchKind kind, int32_t n) {
    field = new TGlyphSwitch(sheet);
    field->setObjectName(QString::fromLatin1(name));
    field->SetKind(kind);
    field->SetCaption(U(_(caption)));
    if (n > 0) field->SetControllerNumber(n);
  };
  sw(ChannelMixerResetGlyphSwitch, "ChannelMixerResetGlyphSwitch", "Reset", TSwitchKind::skButton, 0);
  sw(ChannelMixerClipProtectGlyphSwitch, "ChannelMixerClipProtectGlyphSwitch", "Clip protect", TSwitchKind::skTumbler, 58);
  sw(ChannelMixerClipMaskGlyphSwitch, "ChannelMixerClipMaskGlyphSwitch", "Clip mask", TSwitchKind::skTumbler, 79);
  ChannelMixerClipMaskGlyphSwitch->hide();
  sw(ChannelMixerAutoGammaGlyphSwitch, "ChannelMixerAutoGammaGlyphSwitch", "Auto", TSwitchKind::skTumbler, 71);
  ChannelMixerAutoGammaGlyphSwitch->SetStateSilent(true);
  ChannelMixerAutoGammaGlyphSwitch->setToolTip(QString::fromUtf8(_("Automatically use gamma from image color profile")));
  sw(ChannelMixerSatMinusGlyphSwitch, "ChannelMixerSatMinusGlyphSwitch", "Sat -", TSwitchKind::skButton, 0);
  sw(ChannelMixerSatPlusGlyphSwitch, "ChannelMixerSatPlusGlyphSwitch", "Sat +", TSwitchKind::skButton, 0);
  sw(ChannelMixerHueLeftGlyphSwitch, "ChannelMixerHueLeftGlyphSwitch", "Hue -", TSwitchKind::skButton, 0);
  sw(ChannelMixerHueRightGlyphSwitch, "ChannelMixerHueRightGlyphSwitch", "Hue +", TSwitchKind::skButton, 0);
  sw(ChannelMixerRandomizeButton, "ChannelMixerRandomizeButton", "Randomize", TSwitchKind::skButton, 0);
  ChannelMixerRandomizeButton->hide();
  sw(ChannelMixerPopupMenuGlyphSwitch, "ChannelMixerPopupMenuGlyphSwitch", "...", TSwitchKind::skButton, 0);
  ChannelMixerAutoGammaLabel = new TLabelBox(sheet);
  ChannelMixerAutoGammaLabel->setObjectName(QStringLiteral("ChannelMixerAutoGammaLabel"));
  ChannelMixerAutoGammaLabel->SetCaption(U(_("Linear")));
  ChannelMixerAutoGammaLabel->Locked = true;

  ChannelMixerResetGlyphSwitch->OnClick = [this](TController*) { ChannelMixerResetGlyphSwitchClick(IsShiftDown()); };
  ChannelMixerClipProtectGlyphSwitch->OnChange = [this](TController*) { ChannelMixerOptionChange(); };
  ChannelMixerClipProtectGlyphSwitch->OnClick = [this](TController*) { ChannelMixerSwitchClick(_("Channel mixer clip protect switch")); };
  ChannelMixerClipMaskGlyphSwitch->OnChange = [this](TController*) { ChannelMixerOptionChange(); };
  ChannelMixerClipMaskGlyphSwitch->OnClick = [this](TController*) { ChannelMixerSwitchClick(_("Channel mixer clip mask switch")); };
  ChannelMixerAutoGammaGlyphSwitch->OnChange = [this](TController*) { ChannelMixerAutoGammaGlyphSwitchChange(); };
  ChannelMixerAutoGammaGlyphSwitch->OnClick = [this](TController*) { ChannelMixerSwitchClick(_("Switch Channel Mixer Auto gamma")); };
  ChannelMixerSatMinusGlyphSwitch->OnClick = [this](TController*) { ChannelMixerSatMinusGlyphSwitchClick(false); };
  ChannelMixerSatPlusGlyphSwitch->OnClick = [this](TController*) { ChannelMixerSatMinusGlyphSwitchClick(true); };
  ChannelMixerHueLeftGlyphSwitch->OnClick = [this](TController*) { ChannelMixerHueLeftGlyphSwitchClick(false, IsShiftDown()); };
  ChannelMixerHueRightGlyphSwitch->OnClick = [this](TController*) { ChannelMixerHueLeftGlyphSwitchClick(true, IsShiftDown()); };
  ChannelMixerRandomizeButton->OnClick = [this](TController*) { ChannelMixerRandomizeButtonClick(IsShiftDown()); };

  ChannelMixerPopupMenu = new QMenu(this);
  ChannelMixerPopupMenu->setObjectName(QStringLiteral("ChannelMixerPopupMenu"));
  auto item = [this](const char* name, const char* caption, std::function<void()> handler) {
    AddGuardedMenuItem(ChannelMixerPopupMenu, name, caption, std::move(handler));
  };
  item("Resetall1", "Reset all", [this] { Resetall1Click(); });
  item("ChannelMixerResetExposure", "Reset exposure", [this] { ChannelMixerResetExposureGlyphSwitchClick(); });
  item("Resetchannelmixerwhitebalance1", "Reset channel mixer white balance", [this] { Resetchannelmixerwhitebalance1Click(); });
  item("ChannelMixerInverse", "Invert matrix", [this] { ChannelMixerInverseButtonClick(); });
  item("ChannelMixerRandomize", "Randomize matrix", [this] { ChannelMixerRandomizeButtonClick(IsShiftDown()); });
  item("Autooffset1", "Auto offset", [this] { Autooffset1Click(); });
  item("Createcolorspacetransformmatrix1", "Create color space transform matrix...",
       [this] { Createcolorspacetransformmatrix1Click(IsShiftDown()); });
  ChannelMixerPopupMenu->addSeparator();
  item("MenuLoadchannelmixerSettings", "Load channel mixer settings...", [this] { MenuLoadchannelmixerSettingsClick(); });
  item("MenuSavechannelmixersettings", "Save channel mixer settings...", [this] { MenuSavechannelmixersettingsClick(); });
  ChannelMixerRecentMenu = ChannelMixerPopupMenu->addMenu(QString::fromUtf8(_("Recent channel mixer presets")));
  ChannelMixerRecentMenu->setObjectName(QStringLiteral("RecentChannelMixerPresets"));
  // The list is rebuilt whenever the submenu opens, so it shows the recent files as they are then;
  // clear() first drops the entries of the previous opening.
  connect(ChannelMixerRecentMenu, &QMenu::aboutToShow, this, [this] {
    ChannelMixerRecentMenu->clear();
    for (int32_t i = 0; i < RecentChannelMixerPresets.Files.Count(); ++i) {
      // Copied because the handler runs later, when the list may have other contents under the
      // same index.
      const std::u16string name = RecentChannelMixerPresets.Files.Get(i);
      QAction* a = ChannelMixerRecentMenu->addAction(QString::fromStdU16String(name));
      connect(a, &QAction::triggered, this, [this, name] { LoadRecentChannelMixerPreset(name); });
    }
  });
  ChannelMixerPopupMenuGlyphSwitch->OnClick = [this](TController*) {
    ChannelMixerPopupMenu->popup(ChannelMixerPopupMenuGlyphSwitch->mapToGlobal(QPoint(0, 0)));
  };

  // The rule groups have to exist before the first layout, which places them over the ends of the
  // rows.
  CreateChannelMixerTools();
  InstallSheetResize(sheet, [this] { ChannelMixerTabSheetResize(); });
  UpdateChannelMixerLabels();
}

// Adds the three rule groups and connects the on-image tools. Down tells through its result
// whether a drag has begun, Move turns the pointer's path into a matrix, and Up closes the drag
// with a single undo step.
void TChromletMainForm::CreateChannelMixerTools() {
  auto rules = [this](TKivRadioGroup*& field, const char* name) {
    field = new TKivRadioGroup(ChannelMixerTabSheet);
    field->setObjectName(QString::fromLatin1(name));
    field->Items().BeginUpdate();
    // The position in this list is the rule number handed to ChannelMixerApplyRules, with 0 for no
    // rule.
    for (const char* item : {"Off", "R^", "Rv", "G^", "Gv", "B^", "Bv"}) field->Items().Add(U(_(item)));
    field->Items().EndUpdate();
    field->SetColumns(7);
    field->SetItemIndex(0);
    field->OnClick = [this](TController* s) { PagesRadioGroupChange(s); };
    field->hide();
  };
  rules(CMRedRuleRadioGroup, "CMRedRuleRadioGroup");
  rules(CMGreenRuleRadioGroup, "CMGreenRuleRadioGroup");
  rules(CMBlueRuleRadioGroup, "CMBlueRuleRadioGroup");
  ChannelMixerTools.Down = [this](const TToolEvent& e) {
    return ChannelMixerColorSourceDown(e.Colour, e.Shift, e.Tool, e.X, e.Y);
  };
  ChannelMixerTools.Move = [this](const TToolEvent& e) {
    ChannelMixerColorDragMove(e.X, e.Y);
    return true;
  };
  // The moves record no undo themselves, so a whole drag can be taken back in one step.
  ChannelMixerTools.Up = [this](const TToolEvent&) {
    RecordUndoStep(_("Change color hue/saturation with Channel Mixer"));
    State.UpdateImage(true, false);
    return true;
  };
}

// Turns a packed colour with red in bits 16 to 23 into linear channels from 0 to 1. With the
// exponent at 2.4, 0xFF8000 gives about 1, 0.19 and 0.
void TChromletMainForm::ChannelMixerDecodePicked(uint32_t colour, float c[3]) {
  c[0] = float((colour >> 16) & 0xFF) / 255.0f;
  c[1] = float((colour >> 8) & 0xFF) / 255.0f;
  c[2] = float(colour & 0xFF) / 255.0f;
  // A missing switch counts as automatic, which matches the state it is created with.
  const bool autoGamma = ChannelMixerAutoGammaGlyphSwitch == nullptr || ChannelMixerAutoGammaGlyphSwitch->State();
  if (autoGamma) {
    const uint8_t kind = GetImageColorSpace();
    for (int i = 0; i < 3; ++i) c[i] = GammaToLinearByKind(kind, c[i]);
  } else {
    const float power = ChannelMixerGammaGlyphScrollBar != nullptr ? float(ChannelMixerGammaGlyphScrollBar->GetValue()) / 100.0f : 2.4f;
    for (int i = 0; i < 3; ++i) c[i] = std::pow(std::max(c[i], 0.0f), power);
  }
}

// Returns true for the move-point tool alone, which stores the state ChannelMixerColorDragMove
// needs. The other matrix tools finish their work on the press and return false, as do unknown
// tools.
bool TChromletMainForm::ChannelMixerColorSourceDown(uint32_t colour, int32_t shift, int32_t tool, int32_t x, int32_t y) {
  TChannelMixerAdjustments* mixer = CurrentChannelMixer();
  if (mixer == nullptr) return false;
  float c[3];
  ChannelMixerDecodePicked(colour, c);
  const bool alt = (shift & kToolAlt) != 0;
  if (tool == kToolMovePoint) {
    TChannelMixerColorDrag& d = ChannelMixerColorDrag;
    // The matrix at the press is kept as the base of the drag, so that later moves start from it
    // and do not add up.
    mixer->GetMatrix(d.Matrix);
    std::copy(c, c + 3, d.First);
    TBGRAPixel128 turned{};
    turned.R = c[0];
    turned.G = c[1];
    turned.B = c[2];
    // One colour does not settle how the matrix should change. The same colour turned by a quarter
    // circle serves as the second reference for MatrixFitTwoColors.
    Pixel128RotateHue(turned, float(std::numbers::pi / 2));
    d.Second[0] = turned.R;
    d.Second[1] = turned.G;
    d.Second[2] = turned.B;
    d.X = x;
    d.Y = y;
    ImageMouse.ChannelMixerDrag = true;
    ImageMouse.ChannelMixerDragShift = (shift & kToolShift) != 0;
    return true;
  }
  const bool pullPush = tool == kToolPullIn || tool == kToolPushOut;
  if (tool != kToolMoveFourPoints && !pullPush) return false;
  // A group that is missing or has nothing selected counts as rule 0, "Off".
  const auto rule = [](const TKivRadioGroup* g) { return g != nullptr ? std::max(0, g->ItemIndex()) : 0; };
  // Pull takes the colour down its rules, push up; Alt swaps them.
  const float step = (tool == kToolPushOut) != alt ? 0.01f : -0.01f;
  ChannelMixerMatrixCommand(
      [&](TColorMatrix& m) {
        if (tool == kToolMoveFourPoints)
          MatrixRandomizeKeepingColor(m, c[0], c[1], c[2]);
        else
          ChannelMixerApplyRules(m, rule(CMRedRuleRadioGroup), rule(CMGreenRuleRadioGroup), rule(CMBlueRuleRadioGroup),
                                 c[0], c[1], c[2], step);
        return true;
      },
      _("Channel mixer hue rotate"), true);
  return false;
}

// Works out where the two stored colours should go, fits a matrix that takes them there and
// combines it with the matrix from the press. The result depends on the pointer's present place
// and not on the path it took.
void TChromletMainForm::ChannelMixerColorDragMove(int32_t x, int32_t y) {
  TChannelMixerAdjustments* mixer = CurrentChannelMixer();
  if (mixer == nullptr || !ImageMouse.ChannelMixerDrag) return;
  const TChannelMixerColorDrag& d = ChannelMixerColorDrag;
  const float dy = float(d.Y - y), dx = float(d.X - x);
  // Dragging up raises the factor: 150 pixels give 1.5. It stops at 2 and at 0 after 300 pixels
  // either way, so channel differences do not change sign.
  const float factor = std::clamp(1.0f + dy / 300.0f, 0.0f, 2.0f);
  auto pixel = [](const float* c) {
    TBGRAPixel128 p{};
    p.R = c[0];
    p.G = c[1];
    p.B = c[2];
    return p;
  };
  auto target = [&](const float* c) {
    TBGRAPixel128 p = pixel(c);
    if (ImageMouse.ChannelMixerDragShift) {
      p.R *= factor;
      p.G *= factor;
      p.B *= factor;
    } else {
      // Scales the distance from the grey of the channel mean, which changes saturation and keeps
      // the sum. At factor 1.5 the colour (0.6, 0.3, 0.3) has grey 0.4 and becomes (0.7, 0.25,
      // 0.25). The sideways distance then turns the hue.
      const float grey = (p.R + p.G + p.B) / 3.0f;
      p.R = grey + (p.R - grey) * factor;
      p.G = grey + (p.G - grey) * factor;
      p.B = grey + (p.B - grey) * factor;
      Pixel128RotateHue(p, dx / 400.0f);
    }
    return p;
  };
  TColorMatrix fit;
  // When no matrix can be fitted the move is dropped, and the wheel stays as the last good move
  // left it.
  if (MatrixFitTwoColors(fit, pixel(d.First), pixel(d.Second), target(d.First), target(d.Second), 1e-6) == 0) return;
  TColorMatrix m = d.Matrix;
  // Works on a copy, because the stored matrix has to stay as the base for the next move.
  MatrixMultiply(m, fit);
  RelayoutHeld([&] { mixer->SetMatrix(m); });
  if (ChannelMixerDisplacementGridBox != nullptr) ChannelMixerDisplacementGridBox->update();
  ChannelMixerDisplacementGridBoxChange(ChannelMixerDisplacementGridBox);
}

// The wheel is a square that takes what seven rows of 24 pixels below it leave free. On a 400 x
// 600 sheet bottom is 176 and side is min(390, 600 - 176 - 32) = 390, so the first row starts at
// 30 + 390 + 4 = 424.
void TChromletMainForm::ChannelMixerTabSheetResize() {
  QWidget* sheet = ChannelMixerTabSheet;
  if (sheet == nullptr || ChannelMixerDisplacementGridBox == nullptr) return;
  const int32_t W = sheet->width(), H = sheet->height();
  const int32_t bottom = 7 * 24 + 8;
  const int32_t side = std::max(0, std::min(W - 10, H - bottom - 32));
  ChannelMixerLumaModeComboBox->setGeometry(5, 4, 110, 22);
  ChannelMixerModeComboBox->setGeometry(119, 4, 150, 22);
  ChannelMixerClipProtectGlyphSwitch->setGeometry(273, 4, 96, 22);
  ChannelMixerResetGlyphSwitch->setGeometry(std::max(0, W - 92), 4, 60, 22);
  ChannelMixerPopupMenuGlyphSwitch->setGeometry(std::max(0, W - 28), 4, 22, 22);
  ChannelMixerDisplacementGridBox->setGeometry((W - side) / 2, 30, side, side);
  // Drawing the wheel is repeated only when its size differs from the background in place; other
  // resizes reuse the picture.
  if (side > 0 && ChannelMixerDisplacementGridBox->Background().width() != side) {
    TImage32 wheel{};
    DrawChannelMixerWheelImage(wheel, side, side, true);
    QImage picture(1, 1, QImage::Format_RGB32);
    Image32CopyTo(wheel, picture);
    wheel.Dispose();
    ChannelMixerDisplacementGridBox->SetBackground(picture);
  }
  int32_t y = 30 + side + 4;
  const int32_t totalWidth = 110;
  const int32_t rowWidth = std::max(0, W - 15 - totalWidth);
  const std::array<TKivRadioGroup*, 3> ruleGroups = {CMRedRuleRadioGroup, CMGreenRuleRadioGroup, CMBlueRuleRadioGroup};
  int32_t ruleRow = 0;
  for (auto [row, total] : {std::pair{ChannelMixerRedLabelBox, ChannelMixerTotalRLabelBox},
                            std::pair{ChannelMixerGreenLabelBox, ChannelMixerTotalGLabelBox},
                            std::pair{ChannelMixerBlueLabelBox, ChannelMixerTotalBLabelBox}}) {
    row->setGeometry(5, y, rowWidth, 20);
    total->setGeometry(10 + rowWidth, y, totalWidth, 20);
    // The rules take the "Total" place and what they need of the row's end.
    if (TKivRadioGroup* rules = ruleGroups[size_t(ruleRow++)]; rules != nullptr) {
      // Seven columns of 28 pixels make 196, one for each rule, less on a narrow sheet. The group
      // overlaps the labels, hence the raise().
      const int32_t width = std::min(W - 10, 7 * 28);
      rules->setGeometry(W - 5 - width, y, width, 20);
      rules->raise();
    }
    y += 24;
  }
  const int32_t col = std::max(0, (W - 15) / 2);
  ChannelMixerLightenGlyphScrollBar->setGeometry(5, y, col, 20);
  ChannelMixerDarkenGlyphScrollBar->setGeometry(10 + col, y, col, 20);
  y += 24;
  ChannelMixerGammaGlyphScrollBar->setGeometry(5, y, std::max(0, col - 120), 20);
  ChannelMixerAutoGammaGlyphSwitch->setGeometry(std::max(0, col - 110), y, 50, 20);
  ChannelMixerAutoGammaLabel->setGeometry(std::max(0, col - 56), y, 56, 20);
  ChannelMixerSaturationLimitGlyphScrollBar->setGeometry(10 + col, y, col, 20);
  y += 24;
  const int32_t third = std::max(0, (W - 20) / 3);
  int32_t x = 5;
  for (TLabelBox* box : {ChannelMixerRedOffsetLabelBox, ChannelMixerGreenOffsetLabelBox, ChannelMixerBlueOffsetLabelBox}) {
    box->setGeometry(x, y, third, 20);
    x += third + 5;
  }
  y += 24;
  x = 5;
  for (TGlyphSwitch* s : {ChannelMixerHueLeftGlyphSwitch, ChannelMixerHueRightGlyphSwitch, ChannelMixerSatMinusGlyphSwitch,
                          ChannelMixerSatPlusGlyphSwitch}) {
    s->setGeometry(x, y, 60, 22);
    x += 64;
  }
  // Sets which of the gamma controls show, so the layout also puts the switch state from creation
  // into effect.
  ChannelMixerAutoGammaGlyphSwitchChange();
}

// Rewrites the captions from the matrix and the offset boxes. Without a mixer the rows and totals
// show dashes, while the offsets still show their numbers.
void TChromletMainForm::UpdateChannelMixerLabels() {
  if (ChannelMixerRedLabelBox == nullptr) return;
  // The offsets show their positions x 0.0001 after their words.
  {
    TLabelBox* const boxes[3] = {ChannelMixerRedOffsetLabelBox, ChannelMixerGreenOffsetLabelBox, ChannelMixerBlueOffsetLabelBox};
    const char* const names[3] = {"Red offset:", "Green offset:", "Blue offset:"};
    for (int32_t i = 0; i < 3; ++i) {
      if (boxes[i] == nullptr) continue;
      char number[32];
      // A position of 2500 reads as 0.2500.
      std::snprintf(number, sizeof number, " %.4f", boxes[i]->Value() * 0.0001);
      boxes[i]->SetCaption(U(std::string(_(names[i])) + number));
    }
  }
  TLabelBox* const rows[3] = {ChannelMixerRedLabelBox, ChannelMixerGreenLabelBox, ChannelMixerBlueLabelBox};
  TLabelBox* const totals[3] = {ChannelMixerTotalRLabelBox, ChannelMixerTotalGLabelBox, ChannelMixerTotalBLabelBox};
  const std::string words[3] = {_("Red:"), _("Green:"), _("Blue: ")};
  TChannelMixerAdjustments* mixer = CurrentChannelMixer();
  if (mixer == nullptr) {
    const char* const plain[3] = {"Red:  ", "Green:  ", "Blue:  "};
    for (int32_t i = 0; i < 3; ++i) {
      rows[i]->SetCaption(U(std::string(_(plain[i])) + "---"));
      totals[i]->SetCaption(U(std::string(_("Total: ")) + "---"));
    }
    return;
  }
  TColorMatrix m;
  mixer->GetMatrix(m);
  for (int32_t i = 0; i < 3; ++i) {
    // The matrix is stored row by row, so row i starts at index 3 * i and holds the shares of red,
    // green and blue in that output channel.
    const double* r = &m.M[size_t(i) * 3];
    // ChannelMixerRedLabelBoxDblClick cuts this text at "R:" and replaces the double tabs, so a
    // change of format has to be made there too. A row of 1.2, -0.1 and -0.1 reads 120.0%, -10.0%
    // and -10.0%, with a total of 100.0%.
    rows[i]->SetCaption(U(words[i] + "\t\t  R: " + OneDecimal(100 * r[0]) + "%  \t\tG: " + OneDecimal(100 * r[1]) +
                          "%  \t\tB: " + OneDecimal(100 * r[2]) + "%  "));
    totals[i]->SetCaption(U(std::string(_("Total: ")) + OneDecimal(100 * (r[0] + r[1] + r[2])) + "%"));
  }
}

// A null sender marks a call made by code: labels, dirty flags and image are seen to, but the
// mixer is not switched on and no stage is invalidated here.
void TChromletMainForm::ChannelMixerDisplacementGridBoxChange(TDisplacementGridBox* sender) {
  try {
    TChannelMixerAdjustments* mixer = CurrentChannelMixer();
    if (sender != nullptr && State.UpdateLock.load() == 0 && mixer != nullptr) {
      // Held while the mixer and its page switch are turned on, so that their handlers start no
      // update of their own. It is released before the test at the end, which would otherwise find
      // the lock taken.
      const TUpdateLockGuard lock(State.UpdateLock);
      mixer->Enabled->SetValue(1);
      SetPageSwitch(kChannelsPage, true);
      DrawSignalPath();
    }
    if (mixer == nullptr) {
      UpdateChannelMixerLabels();
      return;
    }
    UpdateChannelMixerLabels();
    Distributions.ABDirty = Distributions.CLDirty = Distributions.SatLumDirty = Distributions.RGBDirty = true;
    Distributions.Curves2DDirty = true;
    if (sender != nullptr) {
      ImageChanged();
      // The tag is looked up by the control's name, so renaming the wheel would break the link to
      // its stage.
      InvalidateStages(ControlTag("ChannelMixerDisplacementGridBox"));
    }
    if (State.UpdateLock.load() == 0) State.UpdateImage(true, false);
  } catch (...) {
    ShowMessageProc("Exception in ChannelMixerDisplacementGridBoxChange");
  }
}

// Reads the matrix, lets transform change it and writes it back if transform returns true. A false
// result leaves the stored matrix as it was and is passed on to the caller. An empty undo text
// records no step, and wheelSender makes the edit count as one made on the wheel, which can switch
// the mixer on.
bool TChromletMainForm::ChannelMixerMatrixCommand(const std::function<bool(TColorMatrix&)>& transform,
                                                  const std::string& undo, bool wheelSender) {
  TChannelMixerAdjustments* mixer = CurrentChannelMixer();
  if (mixer == nullptr) return false;
  bool changed = false;
  // Reading, changing and writing are done under one hold, so the calculator does not meet the
  // dots halfway through.
  RelayoutHeld([&] {
    TColorMatrix m;
    mixer->GetMatrix(m);
    changed = transform(m);
    if (changed) mixer->SetMatrix(m);
  });
  if (ChannelMixerDisplacementGridBox != nullptr) ChannelMixerDisplacementGridBox->update();
  if (changed) ChannelMixerDisplacementGridBoxChange(wheelSender ? ChannelMixerDisplacementGridBox : nullptr);
  InvalidateStages(1);
  if (!undo.empty()) RecordUndoStep(undo);
  State.UpdateImage(true, false);
  return changed;
}

// Turns the row's caption into an editable line and hands the answer to
// SetChannelMixerRowFromText. The word in front of "R:" is cut off, and a cancelled dialog changes
// nothing.
void TChromletMainForm::ChannelMixerRedLabelBoxDblClick(int32_t row) {
  try {
    TLabelBox* const rows[3] = {ChannelMixerRedLabelBox, ChannelMixerGreenLabelBox, ChannelMixerBlueLabelBox};
    if (row < 0 || row > 2 || rows[row] == nullptr) return;
    std::string text = WideToUTF8(rows[row]->Caption());
    if (const size_t at = text.find("R:"); at != std::string::npos) text = text.substr(at);
    text = Trimmed(text);
    // Each pass turns one pair of tabs into two spaces, so the loop ends once no pair is left.
    for (size_t at = text.find("\t\t"); at != std::string::npos; at = text.find("\t\t")) text.replace(at, 2, "  ");
    std::u16string answer = U(text);
    if (!AskPageText(u"Enter RGB Values", answer)) return;
    SetChannelMixerRowFromText(row, WideToUTF8(answer));
  } catch (...) {
    ShowMessageProc("Exception in ChannelMixerRedLabelBoxDblClick");
  }
}

// Takes three numbers as percentages or as fractions and writes them as one row of the matrix. row
// has to be 0 to 2, since it is used as an index without a test; the double-click handler checks
// it. Text that cannot be read gives a message and false.
bool TChromletMainForm::SetChannelMixerRowFromText(int32_t row, const std::string& text) {
  float r = 0, g = 0, b = 0;
  if (!ParseRGBValuesText(text, r, g, b)) {
    ShowMessageProc(_("Can not find Red, Green and Blue values in your input"));
    return false;
  }
  // Small numbers are taken for fractions: 0.3, 0.6 and 0.1 sum to 1 and become 30, 60 and 10,
  // while 30, 60 and 10 sum to 100 and stay. The magnitudes are summed so that negative weights do
  // not hide the size of the others.
  if (std::fabs(r) + std::fabs(g) + std::fabs(b) < 5) {
    r *= 100;
    g *= 100;
    b *= 100;
  }
  return ChannelMixerMatrixCommand(
      [&](TColorMatrix& m) {
        m.M[size_t(row) * 3 + 0] = r / 100.0;
        m.M[size_t(row) * 3 + 1] = g / 100.0;
        m.M[size_t(row) * 3 + 2] = b / 100.0;
        return true;
      },
      _("Change Channel mixer numeric values"), true);
}

// If AskNumberText is set, it answers in place of the dialog. When the dialog is cancelled, text
// keeps its old contents and the result is false.
bool TChromletMainForm::AskPageText(const std::u16string& caption, std::u16string& text) {
  if (AskNumberText) return AskNumberText(caption, text);
  bool ok = false;
  const QString q = QInputDialog::getText(this, QString::fromStdU16String(caption), QString::fromStdU16String(caption),
                                          QLineEdit::Normal, QString::fromStdU16String(text), &ok);
  if (ok) text = q.toStdU16String();
  return ok;
}

void TChromletMainForm::ChannelMixerResetExposureGlyphSwitchClick() {
  ChannelMixerMatrixCommand(
      [](TColorMatrix& m) {
        // With rows that sum to 1.2 on average, the matrix is divided by 1.2 and the mean comes
        // back to 1, while the proportions between the weights stay.
        const float s = MatrixMeanRowSum(m);
        // A mean near zero or below it would give a huge factor or turn the signs, so the matrix
        // is then left alone.
        if (s <= 0.01f) return false;
        MatrixScaleDouble(m, 1.0 / double(s));
        return true;
      },
      _("Reset channel mixer exposure"), false);
}

// Takes the white balance out of the matrix and gives it to the basic step, so it moves from one
// place to the other. The gains leave the lambda through g0 to g2, which start at the neutral 1.
void TChromletMainForm::Resetchannelmixerwhitebalance1Click() {
  float g0 = 1, g1 = 1, g2 = 1;
  bool split = false;
  ChannelMixerMatrixCommand(
      [&](TColorMatrix& m) {
        split = MatrixExtractWhiteBalance(m, g0, g1, g2);
        return split;
      },
      _("Reset channel mixer white balance"), false);
  TChromletPreset* preset = State.Preset.get();
  // Nothing is passed on unless the split succeeded and the preset has a basic step.
  if (split && preset != nullptr && preset->Basic != nullptr) {
    RelayoutHeld([&] { preset->Basic->SetWhiteBalanceFromColor(true, true, g0, g1, g2, 0, true); });
    InvalidateStages(0);
    State.UpdateImage(true, false);
  }
}

void TChromletMainForm::ChannelMixerInverseButtonClick() {
  TChannelMixerAdjustments* mixer = CurrentChannelMixer();
  if (mixer == nullptr) return;
  // Read before the command runs. Under a lock the undo text is empty, so
  // ChannelMixerMatrixCommand inverts without recording a step.
  const bool unlocked = State.UpdateLock.load() == 0;
  ChannelMixerMatrixCommand(
      [&](TColorMatrix& m) {
        // The inverse goes to a matrix of its own, so that m is still whole while it is being
        // read.
        TColorMatrix inverse;
        MatrixInverse(m, inverse);
        m = inverse;
        return true;
      },
      unlocked ? _("Invert channel mixer matrix") : std::string(), false);
  // Runs after the new matrix is set, because it works on the dots that SetMatrix has placed.
  RelayoutHeld([&] { mixer->ChannelMixerGrid->Grid->FixGridSavingAngle(); });
  if (ChannelMixerDisplacementGridBox != nullptr) ChannelMixerDisplacementGridBox->update();
}

void TChromletMainForm::ChannelMixerHueLeftGlyphSwitchClick(bool plus, bool inputSide) {
  try {
    ChannelMixerMatrixCommand(
        [&](TColorMatrix& m) {
          const double a = plus ? 0.05 : -0.05;
          // Shift at the buttons chooses the turn on the input side of the matrix; a plain click
          // uses the other one with the same angle.
          if (inputSide) MatrixRotateHueInput(m, a);
          else MatrixRotateHue(m, a);
          return true;
        },
        _("Channel mixer hue rotate"), true);
  } catch (...) {
    ShowMessageProc("Exception in ChannelMixerHueLeftGlyphSwitchClick");
  }
}

void TChromletMainForm::ChannelMixerSatMinusGlyphSwitchClick(bool plus) {
  try {
    ChannelMixerMatrixCommand(
        [&](TColorMatrix& m) {
          // The two factors are reciprocal: 1.1 times 1 / 1.1 is 1, so Sat + followed by Sat -
          // does not drift by one percent as 1.1 and 0.9 would.
          MatrixSaturationRec709(m, plus ? 1.1f : 1.0f / 1.1f);
          return true;
        },
        _("Channel mixer saturation change"), true);
  } catch (...) {
    ShowMessageProc("Exception in ChannelMixerSatMinusGlyphSwitchClick");
  }
}

// Resets the wheel, the offsets and the sliders. A partial reset, from Shift, moves the dots a
// step of 0.1 towards the start and leaves the page switch on, but the offsets and sliders go back
// in full.
void TChromletMainForm::ChannelMixerResetGlyphSwitchClick(bool partial) {
  try {
    TChannelMixerAdjustments* mixer = CurrentChannelMixer();
    if (mixer == nullptr) return;
    {
      const TUpdateLockGuard lock(State.UpdateLock);
      for (TLabelBox* box : {ChannelMixerRedOffsetLabelBox, ChannelMixerGreenOffsetLabelBox, ChannelMixerBlueOffsetLabelBox})
        if (box != nullptr) box->SetValue(0);
      // The parameters run from 0 to 1, so 0.5 is the middle and matches the 0 in a box that runs
      // from -10000 to 10000.
      mixer->OffsetR->SetValue(0.5f);
      mixer->OffsetG->SetValue(0.5f);
      mixer->OffsetB->SetValue(0.5f);
    }
    RelayoutHeld([&] {
      T2DEnvelopeDots& g = *mixer->ChannelMixerGrid->Grid;
      // The start dots written below need three columns and one row, so a grid of another shape is
      // brought to that size first.
      if (g.Cols != 3 || g.Rows != 1) g.SetSize(3, 1);
      // An equilateral triangle of radius 1000 with red at the top: 866 is 1000 times the sine of
      // 60 degrees and 500 is 1000 times its cosine.
      const int32_t start[3][2] = {{0, 1000}, {-866, -500}, {866, -500}};
      for (int32_t i = 0; i < 3; ++i) {
        g.StartDots[size_t(i)][0].X = start[i][0];
        g.StartDots[size_t(i)][0].Y = start[i][1];
        g.StartDots[size_t(i)][0].Value = 0;
      }
      if (partial) g.BlendToStart(true, false, 0.1f);
      else g.ResetToStart();
    });
    // The null sender matters here: with the wheel as sender this call would switch the mixer on
    // in the middle of its reset.
    ChannelMixerDisplacementGridBoxChange(nullptr);
    if (ChannelMixerDisplacementGridBox != nullptr) ChannelMixerDisplacementGridBox->update();
    {
      // The sliders' change handler would switch the page on and start an update for every slider;
      // under the lock it just marks the distributions. The page can then be switched off without
      // being turned on again.
      const TUpdateLockGuard lock(State.UpdateLock);
      for (TGlyphScrollBarWithCaption* s : {ChannelMixerLightenGlyphScrollBar, ChannelMixerDarkenGlyphScrollBar,
                                            ChannelMixerGammaGlyphScrollBar, ChannelMixerSaturationLimitGlyphScrollBar})
        if (s != nullptr) s->ResetToDefault();
      if (!partial) SetPageSwitch(kChannelsPage, false);
    }
    RecordUndoStep(partial ? _("Channel mixer partial reset") : _("Channel mixer reset"));
    InvalidateStages(1);
    State.UpdateImage(true, false);
  } catch (...) {
    ShowMessageProc("Exception in ChannelMixerResetGlyphSwitchClick");
  }
}

void TChromletMainForm::Resetall1Click() {
  {
    // The lock ends with this block, so the reset that follows can start its own image update.
    const TUpdateLockGuard lock(State.UpdateLock);
    if (ChannelMixerLumaModeComboBox != nullptr) ChannelMixerLumaModeComboBox->SetSelectorPosition(1);
    if (ChannelMixerClipProtectGlyphSwitch != nullptr) ChannelMixerClipProtectGlyphSwitch->SetState(false);
    if (ChannelMixerAutoGammaGlyphSwitch != nullptr) ChannelMixerAutoGammaGlyphSwitch->SetState(true);
  }
  ChannelMixerResetGlyphSwitchClick(false);
}

// Throws each dot to a random angle and radius around the centre, with Shift adding a fixed shift
// per channel. The order is dots, labels, then sliders, all under the lock, with one image update
// at the end.
void TChromletMainForm::ChannelMixerRandomizeButtonClick(bool shift) {
  try {
    TChannelMixerAdjustments* mixer = CurrentChannelMixer();
    if (mixer == nullptr) return;
    {
      const TUpdateLockGuard lock(State.UpdateLock);
      SetPageSwitch(kChannelsPage, true);
      std::uniform_real_distribution<double> angle(0.0, 2 * std::numbers::pi);
      // The largest radius of 1299 plus the largest shift of 500 stays inside the wheel's limit of
      // 2000.
      std::uniform_int_distribution<int32_t> radius(0, 1299);
      const int32_t offset[3][2] = {{0, 500}, {-300, 200}, {-300, -200}};
      RelayoutHeld([&] {
        T2DEnvelopeDots& g = *mixer->ChannelMixerGrid->Grid;
        // Guards against a grid with fewer than three columns.
        for (int32_t i = 0; i < std::min(3, g.Cols); ++i) {
          const double t = angle(Random);
          const int32_t r = radius(Random);
          TDotPoint& d = g.Dots[size_t(i)][0];
          d.X = int32_t(std::lround(r * std::sin(t))) + (shift ? offset[i][0] : 0);
          d.Y = int32_t(std::lround(r * std::cos(t))) + (shift ? offset[i][1] : 0);
        }
      });
      ChannelMixerDisplacementGridBoxChange(nullptr);
      if (ChannelMixerDisplacementGridBox != nullptr) ChannelMixerDisplacementGridBox->update();
      // One of three equally likely cases: 0 leaves both sliders at 100, 1 sets Darken to 0 and 2
      // sets Lighten to 0. The two are not at 0 together.
      const int32_t pick = std::uniform_int_distribution<int32_t>(0, 2)(Random);
      ChannelMixerLightenGlyphScrollBar->SetValue(pick == 2 ? 0 : 100);
      ChannelMixerDarkenGlyphScrollBar->SetValue(pick == 1 ? 0 : 100);
    }
    InvalidateStages(0);
    State.UpdateImage(true, false);
    RecordUndoStep(_("Randomize Channel Mixer"));
  } catch (...) {
    ShowMessageProc("Exception in ChannelMixerRandomizeButtonClick");
  }
}

// Measures the darkest part of the source image, brings it to linear light and sets the three
// offsets to cancel it. An image without pixels ends the command before anything changes.
void TChromletMainForm::Autooffset1Click() {
  try {
    TChannelMixerAdjustments* mixer = CurrentChannelMixer();
    if (mixer == nullptr || ImageWithZoom1 == nullptr) return;
    const TImageVBPP& source = ImageWithZoom1->Source;
    // Widened before multiplying, since the pixel count of a large image can pass the 32-bit
    // range.
    const int64_t pixels = int64_t(source.GetWidth()) * source.GetHeight();
    if (pixels <= 0) return;
    float c[3] = {0, 0, 0};
    RelayoutHeld([&] {
      const TRGBAPixel64 dark = source.AverageDarkest(pixels <= 2000000 ? 20 : 5250);
      c[0] = float(dark.R) / 65535.0f;
      c[1] = float(dark.G) / 65535.0f;
      c[2] = float(dark.B) / 65535.0f;
    });
    const bool logOn = InputLogComboBox != nullptr && InputLogComboBox->SelectorPosition() != 0;
    // The result for a log input can fail, and the method then ends with the offsets untouched.
    // This step stands outside RelayoutHeld because the decoder takes the hold itself.
    if (logOn) {
      // Through the log decoder as a picked colour is (which holds the calculator itself).
      const auto byte = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
      // The decoder expects a packed colour, so the averages are rounded to 8 bits per channel;
      // clamping first keeps a channel from spilling into its neighbour's bits.
      const uint32_t colour = 0xFF000000u | byte(c[0]) << 16 | byte(c[1]) << 8 | byte(c[2]);
      if (!PickedColorToLinear(colour, c[0], c[1], c[2], true)) return;
    } else {
      for (float& v : c) v = LinearOfPickedChannel(v);
    }
    // The calculator reads the offsets: they are written while it is held.
    RelayoutHeld([&] {
      const TUpdateLockGuard lock(State.UpdateLock);
      TLabelBox* const boxes[3] = {ChannelMixerRedOffsetLabelBox, ChannelMixerGreenOffsetLabelBox, ChannelMixerBlueOffsetLabelBox};
      TControlledParameterSingle* const params[3] = {mixer->OffsetR, mixer->OffsetG, mixer->OffsetB};
      for (int32_t i = 0; i < 3; ++i) {
        // The offset is the negative of the dark level on a scale where 0.5 is zero. A level of
        // 0.04 gives position 0.48, which is -400 in the box's range, or -0.0400. Levels of 1 and
        // above end at position 0.
        const float position = std::clamp(0.5f - 0.5f * c[i], 0.0f, 1.0f);
        params[i]->SetValue(position);
        if (boxes[i] != nullptr) boxes[i]->SetFractionSilent(position);
      }
    });
    InvalidateStages(1);
    RecordUndoStep(_("Channel Mixer Auto Offset"));
    State.UpdateImage(true, false);
  } catch (...) {
    ShowMessageProc("Exception in Autooffset1Click");
  }
}

float TChromletMainForm::LinearOfPickedChannel(float v) const {
  // The image's gamma decodes the channel to linear light (2.4 and the sRGB toe; 1 is linear).
  if (ImageGamma <= 1.0f) return v;
  // Near black a straight line replaces the power curve. With a gamma of 2.4 a value of 0.5
  // becomes about 0.214, and the two branches meet at about 0.0031.
  return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, ImageGamma);
}

bool TChromletMainForm::ColorSpaceTransformMatrix(const TMatrixSide& in, const TMatrixSide& out, TColorMatrix& result) {
  // Only the input side's missing white becomes D50-ish daylight; an output without one is refused.
  if (out.Wy == 0) return false;
  result = SideConversion(in, out);
  return true;
}

// Asks for an input and an output colour space and makes the matrix between them the mixer's own.
// With compose, from Shift, the conversion is put on top of the present matrix; otherwise it
// replaces it. A cancelled choice or a refused pair leaves the mixer unchanged.
void TChromletMainForm::Createcolorspacetransformmatrix1Click(bool compose) {
  try {
    TChannelMixerAdjustments* mixer = CurrentChannelMixer();
    if (mixer == nullptr) return;
    TColorMatrix current;
    mixer->GetMatrix(current);
    TMatrixSide in, out;
    // If AskColorSpaceSides is set, it supplies both sides and the dialog is not used. It gets the
    // present matrix when composing and null otherwise, where the dialog gets a zero matrix.
    if (AskColorSpaceSides) {
      if (!AskColorSpaceSides(compose ? &current : nullptr, in, out)) return;
    } else {
      if (ColorMatrixDlg == nullptr) return;
      TColorMatrix given;
      if (compose) given = current;
      else MatrixZero(given);
      ColorMatrixDlg->GivenMatrix = given;
      if (ColorMatrixDlg->exec() != QDialog::Accepted) return;
      in = ColorMatrixDlg->Input();
      out = ColorMatrixDlg->Output();
    }
    TColorMatrix result;
    if (!ColorSpaceTransformMatrix(in, out, result)) return;
    if (compose) {
      TColorMatrix composed = current;
      // The order counts, as matrix products do not commute: the present mixer acts first and the
      // conversion on its output.
      MatrixMultiply(composed, result);  // result x current
      result = composed;
    }
    RelayoutHeld([&] { mixer->SetMatrix(result); });
    if (ChannelMixerDisplacementGridBox != nullptr) ChannelMixerDisplacementGridBox->update();
    ChannelMixerDisplacementGridBoxChange(ChannelMixerDisplacementGridBox);
    State.UpdateImage(true, false);
    RecordUndoStep(_("Create color space transform matrix"));
  } catch (...) {
    ShowMessageProc("Exception in Createcolorspacetransformmatrix1Click");
  }
}

void TChromletMainForm::ChannelMixerLightenGlyphScrollBarChange(TController*) {
  try {
    // Marked before the lock is tested, so that values set by code under the lock still make the
    // plots stale.
    Distributions.ABDirty = Distributions.CLDirty = Distributions.SatLumDirty = Distributions.RGBDirty = true;
    Distributions.Curves2DDirty = true;
    if (State.UpdateLock.load() > 0) return;
    SetPageSwitch(kChannelsPage, true);
    InvalidateStages(1);
    State.UpdateImage(true, false);
  } catch (...) {
    ShowMessageProc("Exception in ChannelMixerLightenGlyphScrollBarChange");
  }
}

// Shared by the three offset boxes. With Shift held the box being moved carries the other two
// along, and one image update serves them all.
void TChromletMainForm::ChannelMixerRedOffsetLabelBoxChange(TController* sender) {
  try {
    auto* moved = dynamic_cast<TLabelBox*>(sender);
    if (State.UpdateLock.load() == 0 && IsShiftDown() && moved != nullptr) {
      // Setting the other boxes can call this method again for each of them. The lock makes those
      // calls skip the copying, which would otherwise recurse, as well as the image update.
      const TUpdateLockGuard lock(State.UpdateLock);
      for (TLabelBox* box : {ChannelMixerRedOffsetLabelBox, ChannelMixerGreenOffsetLabelBox, ChannelMixerBlueOffsetLabelBox})
        if (box != nullptr && box != moved) box->SetValue(moved->Value());
    }
    UpdateChannelMixerLabels();
    Distributions.ABDirty = Distributions.CLDirty = Distributions.SatLumDirty = Distributions.RGBDirty = true;
    Distributions.Curves2DDirty = true;
    if (State.UpdateLock.load() == 0) SetPageSwitch(kChannelsPage, true);
    InvalidateStages(1);
    if (State.UpdateLock.load() == 0) State.UpdateImage(true, false);
  } catch (...) {
    ShowMessageProc("Exception in ChannelMixerRedOffsetLabelBoxChange");
  }
}

// Runs when a drag of an offset ends, so the whole drag is one undo step. A sender that is neither
// the green nor the blue box is named as red.
void TChromletMainForm::ChannelMixerRedOffsetLabelBoxChangeEnd(TController* sender) {
  if (State.UpdateLock.load() > 0) return;
  const char* name = sender == static_cast<TController*>(ChannelMixerGreenOffsetLabelBox) ? "Channel Mixer Green offset change"
                     : sender == static_cast<TController*>(ChannelMixerBlueOffsetLabelBox) ? "Channel Mixer Blue offset change"
                                                                                           : "Channel Mixer Red offset change";
  RecordUndoStep(_(name));
}

// Marks data and stages as stale but does not ask for an image; for a click,
// ChannelMixerSwitchClick does that and records the undo step.
void TChromletMainForm::ChannelMixerOptionChange() {
  Distributions.ABDirty = Distributions.CLDirty = Distributions.SatLumDirty = Distributions.RGBDirty = true;
  Distributions.Curves2DDirty = true;
  InvalidateStages(1);
}

void TChromletMainForm::ChannelMixerSwitchClick(const std::string& undo) {
  try {
    RecordUndoStep(undo);
    InvalidateStages(1);
    State.UpdateImage(true, false);
  } catch (...) {
    ShowMessageProc("Exception in ChannelMixerSwitchClick");
  }
}

// The manual exponent has no effect in automatic mode, where ChannelMixerDecodePicked goes by the
// image's colour space, so its slider gives way to the label.
void TChromletMainForm::ChannelMixerAutoGammaGlyphSwitchChange() {
  if (ChannelMixerAutoGammaGlyphSwitch == nullptr) return;
  const bool automatic = ChannelMixerAutoGammaGlyphSwitch->State();
  ChannelMixerGammaGlyphScrollBar->setEnabled(!automatic);
  ChannelMixerGammaGlyphScrollBar->setVisible(!automatic);
  ChannelMixerAutoGammaLabel->setVisible(automatic);
}

void TChromletMainForm::ChannelMixerLumaModeComboBoxChange() {
  try {
    Distributions.ABDirty = Distributions.CLDirty = Distributions.SatLumDirty = Distributions.RGBDirty = true;
    Distributions.Curves2DDirty = Distributions.MaskDirty = Distributions.ExtLutDirty = true;
    InvalidateStages(1);
    // Under the lock no undo step is recorded and the wheel handler is not called, though the
    // stages are still marked.
    if (State.UpdateLock.load() == 0) {
      RecordUndoStep(_("Switch Channel Mixer Luminance mode"));
      DrawSignalPath();
      ChannelMixerDisplacementGridBoxChange(nullptr);
    }
    State.UpdateImage(true, false);
  } catch (...) {
    ShowMessageProc("Exception in ChannelMixerLumaModeComboBoxChange");
  }
}

// Reads the matrix out of the dots by the old layout and puts it back by the new one, so that
// switching the display moves the dots and not the colours. Under a lock the conversion is skipped
// and just the marking is done.
void TChromletMainForm::ChannelMixerModeComboBoxChange() {
  try {
    Distributions.ABDirty = Distributions.CLDirty = Distributions.SatLumDirty = Distributions.RGBDirty = true;
    Distributions.Curves2DDirty = Distributions.MaskDirty = Distributions.ExtLutDirty = true;
    InvalidateStages(1);
    TChannelMixerAdjustments* mixer = CurrentChannelMixer();
    const bool unlocked = State.UpdateLock.load() == 0;
    if (unlocked && mixer != nullptr && ChannelMixerModeComboBox != nullptr) {
      // The matrix stays the one it was; its dots move to the new layout.
      const bool previousColumns = ChannelMixerModeComboBox->PreviousItemIndex() == 1;
      const bool columns = ChannelMixerModeComboBox->SelectorPosition() == 1;
      // Both halves have to stay in one hold: between them the dots still follow the old layout
      // while the control already shows the new one.
      RelayoutHeld([&] {
        T2DEnvelopeDots& g = *mixer->ChannelMixerGrid->Grid;
        TColorMatrix m;
        GridBoxToChannelMixer(&g, m, mixer->LumaMode->Value() == 1, true, previousColumns);
        ChannelMixerToGridBox(m, &g, true, columns);
      });
      if (ChannelMixerDisplacementGridBox != nullptr) ChannelMixerDisplacementGridBox->update();
      {
        // The first call runs under the lock: it reports the wheel as changed and invalidates its
        // stage, but does not switch the mixer on or start an update. The second call, after the
        // undo step and with a null sender, finds the lock released and asks for the image.
        const TUpdateLockGuard lock(State.UpdateLock);
        ChannelMixerDisplacementGridBoxChange(ChannelMixerDisplacementGridBox);
      }
      RecordUndoStep(_("Switch Channel Mixer mode"));
      DrawSignalPath();
      ChannelMixerDisplacementGridBoxChange(nullptr);
    }
    State.UpdateImage(true, false);
  } catch (...) {
    ShowMessageProc("Exception in ChannelMixerModeComboBoxChange");
  }
}

}  // namespace chromlet
