// The Basic and log panel of the Transform page: the white-balance picker and automatic white
// balance with their checks, the log selectors with the custom 1D LUT, the clipping colour and
// the colour model selector.
#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QEvent>
#include <QMouseEvent>

#include <algorithm>
#include <sstream>
#include <cmath>

#include "components/gui/ColorChooser.h"
#include "components/gui/GSwitch.h"
#include "components/gui/GlyphScrollBarWithCaption.h"
#include "components/gui/KivColorPlate.h"
#include "components/gui/KivComboBox.h"
#include "components/gui/KivPanel.h"
#include "core/UnicodeText.h"
#include "core/WindowHelpers.h"
#include "core/gui/Images_Qt.h"
#include "core/gui/WindowHelpers_Qt.h"
#include "components/gui/DisplacementGrid.h"
#include "components/Histograms.h"
#include "core/DebugLog.h"
#include "core/LogGamma.h"
#include "core/ShowMessageUniversal.h"
#include "grading/ChromletPresets.h"
#include "grading/LUTProcessing_Basic.h"
#include "grading/LUTProcessing_ABGrid.h"
#include "grading/LUTProcessing_CLGrid.h"
#include "grading/LUTProcessing_EffectChain.h"
#include "grading/LUTProcessing_ModelCurves.h"
#include "grading/LUTProcessing_LogDecoder.h"
#include "colour/LibColorModels.h"
#include "colour/RGBLabXYZ.h"
#include "windows/ChromletAnalyzerWindow.h"
#include "windows/gui/ChromletAnalyzerWindow.h"
#include "lut/Lib3DLUT.h"
#include "mainwindow/ChromletMain_BasicPanel.h"
#include "mainwindow/ChromletMain_Presets.h"
#include "mainwindow/gui/ChromletMain.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {

// The identity LUT the picked colour is decoded through.
constexpr int32_t kLinearLutSize = 25;
// Linear channels below this cannot be balanced.
constexpr float kLinearFloor = 0.001f;

std::u16string U(const std::string& text) { return UTF8ToWide(text); }

// A selector's change the user made (its popup open or its keys), not a preset's write reaching
// it through its parameter: only those record an undo step.
bool UserChoice(const QWidget* selector) {
  // A null selector counts as no user choice. The popup test covers the whole application and the
  // focus test covers keys pressed with no popup open; the handlers below also require a free
  // update lock before they record anything.
  return selector != nullptr && (QApplication::activePopupWidget() != nullptr || selector->hasFocus());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Building the panel's own controls

void TChromletMainForm::CreateBasicPanelTools() {
  // Without the panel nothing is created and the handlers are never attached, which is why those
  // handlers check their controls for null.
  if (BasicPanel == nullptr) return;
  // Takes the form's pointer by reference, so one call both creates the switch and fills the
  // field. The panel becomes the Qt parent and owns the switch. The object name matters beyond
  // this function, because BoundControl finds controls by it.
  auto button = [this](TGlyphSwitch*& field, const char* name, const char* caption, TSwitchKind kind, const char* hint) {
    field = new TGlyphSwitch(BasicPanel);
    field->setObjectName(QString::fromLatin1(name));
    field->SetKind(kind);
    field->SetCaption(U(_(caption)));
    field->setToolTip(QString::fromUtf8(_(hint)));
  };
  button(WhiteBalancePickerGlyphSwitch, "WhiteBalancePickerGlyphSwitch", "P", TSwitchKind::skTumbler,
         "Pick a neutral color on the image for white balance");
  button(BasicWhiteBalanceAutoGlyphSwitch, "BasicWhiteBalanceAutoGlyphSwitch", "A", TSwitchKind::skButton,
         "Automatic white balance");
  button(AutomaticallyMaximumGlyphSwitch, "AutomaticallyMaximumGlyphSwitch", "A", TSwitchKind::skButton,
         "Find the maximum value of the image");
  // The picker is a tumbler whose handler reads the state it ended in, so it listens to OnChange.
  // The other two run a single action per press and listen to OnClick.
  WhiteBalancePickerGlyphSwitch->OnChange = [this](TController*) { WhiteBalancePickerGlyphSwitchClick(); };
  BasicWhiteBalanceAutoGlyphSwitch->OnClick = [this](TController*) { BasicWhiteBalanceAutoGlyphSwitchClick(); };
  AutomaticallyMaximumGlyphSwitch->OnClick = [this](TController*) { AutomaticallyMaximumGlyphSwitchClick(); };

  // The semicolon-separated items are passed as the caption, and this must come before ItemsCount
  // is read for the number of selector positions. OnChange is attached only after this lambda has
  // returned, so the setup here cannot start a render or an undo step.
  auto combo = [this](TKivComboBoxController*& field, const char* name, const std::string& items, int32_t number,
                      const char* hint) {
    field = new TKivComboBoxController(BasicPanel);
    field->setObjectName(QString::fromLatin1(name));
    field->SetCaption(U(items));
    // The selector's positions are its items: a preset's value beyond them would be clipped.
    field->SelectorModesCount = field->ItemsCount();
    field->SetSelectorPositionSilent(0);
    field->SetControllerNumber(number);
    field->setToolTip(QString::fromUtf8(_(hint)));
  };
  // The loader entry has to stay last and directly after the custom curve's entry:
  // InputLogComboBoxChange recognises it as the final position, and InputLogComboBoxClick then
  // moves the selector one position back.
  combo(InputLogComboBox, "InputLogComboBox", GetLogKindNames(true) + ";" + _("Load Custom 1DLUT"), 25, "Input log decoding");
  combo(OutputLogComboBox, "OutputLogComboBox", GetLogKindNames(false), 73, "Output log encoding");
  combo(FilmCurveComboBoxController, "FilmCurveComboBoxController", "Off;ACR2012;Exp+1;Exp+2", 105, "Film curve");
  InputLogComboBox->OnChange = [this](TController*) { InputLogComboBoxChange(); };
  OutputLogComboBox->OnChange = [this](TController*) { OutputLogComboBoxChange(); };
  FilmCurveComboBoxController->OnChange = [this](TController*) { FilmCurveComboBoxControllerChange(); };

  LogMaximumColorShape = new TKivColorPlate(BasicPanel);
  LogMaximumColorShape->setObjectName(QStringLiteral("LogMaximumColorShape"));
  LogMaximumColorShape->setToolTip(QString::fromUtf8(_("Maximum value of the image where sensor clipping occured")));
  LogMaximumColorShape->SetColor(0x00FFFFFF);
  // Pressing the plate only invalidates from tag 0 and renders again. The colour dialog opens on
  // release, and not for the right button, so a right click refreshes the image without editing.
  LogMaximumColorShape->OnMouseDown = [this](TController*, QMouseEvent*) {
    InvalidateStages(0);
    State.UpdateImage(true, false);
  };
  LogMaximumColorShape->OnMouseUp = [this](TController*, QMouseEvent* e) {
    if (e != nullptr && e->button() != Qt::RightButton) LogMaximumColorShapeEdit();
  };

  // The raw row: highlight and colour recovery, blacks and dynamic range.
  const TPageSliderLayout raw[] = {
      {&LogRecoveryGlyphScrollBar, "LogRecoveryGlyphScrollBar", "Whites", 0, 100, 100, 26, 1.0f},
      {&ColorRecoveryGlyphScrollBar, "ColorRecoveryGlyphScrollBar", "Color recover", 0, 100, 0, 52, 1.0f},
      {&BlacksGlyphScrollBar, "BlacksGlyphScrollBar", "Blacks", -1000, 1000, 0, 55, 0.1f},
      {&DynamicRangeScrollBar, "DynamicRangeScrollBar", "Dynamic range", -100, 100, 0, 104, 1.0f},
  };
  AddPageSliders(BasicPanel, raw, [this](TController* sender) { TransformBrightnessKnobChange(sender); });
  // These two knobs are not created here and may still be null. They get their own handler because
  // a white balance change also has to drop the mask LUTs.
  for (TGlyphScrollBarWithCaption* knob : {TransformWhiteBalanceKnob, TransformTintKnob})
    if (knob != nullptr) knob->OnChange = [this](TController* sender) { TransformWhiteBalanceKnob1Change(sender); };

  // Built without the combo helper because it starts on position 10 instead of 0. The position is
  // set silently and before OnChange is attached, so ColorModelRadioGroupClick does not run while
  // the panel is being built.
  ColorModelComboBox = new TKivComboBoxController(BasicPanel);
  ColorModelComboBox->setObjectName(QStringLiteral("ColorModelComboBox"));
  ColorModelComboBox->SetCaption(U(kGridColorModelCaptions));
  ColorModelComboBox->SelectorModesCount = ColorModelComboBox->ItemsCount();
  ColorModelComboBox->SetSelectorPositionSilent(10);
  ColorModelComboBox->SetControllerNumber(6);
  ColorModelComboBox->setToolTip(QString::fromUtf8(_("Grid color model")));
  ColorModelComboBox->OnChange = [this](TController*) { ColorModelRadioGroupClick(); };

  // Places the controls from the panel's current width. With a width of 415, col is 200 and w is
  // (415 - 10 - 24 - 56 - 78) / 3 = 82: the white balance buttons start at x 210 and 238, the
  // three selectors at 5, 93 and 181, the plate at 269 and its button at 299.
  auto layout = [this] {
    const int32_t bw = BasicPanel->width();
    const int32_t col = std::max(0, (bw - 15) / 2);
    // The free cell of the right column: the white-balance buttons; the row below: the log row.
    WhiteBalancePickerGlyphSwitch->setGeometry(10 + col, 6 + 3 * 24, 24, 20);
    BasicWhiteBalanceAutoGlyphSwitch->setGeometry(38 + col, 6 + 3 * 24, 24, 20);
    int32_t y = 6 + 4 * 24;
    constexpr int32_t kModelWidth = 78;
    // The three selectors share what remains after margins, gaps, plate, button and model
    // selector, but never shrink below 60 pixels each.
    const int32_t w = std::max(60, (bw - 10 - 4 * 6 - 56 - kModelWidth) / 3);
    InputLogComboBox->setGeometry(5, y, w, 22);
    OutputLogComboBox->setGeometry(5 + w + 6, y, w, 22);
    FilmCurveComboBoxController->setGeometry(5 + 2 * (w + 6), y, w, 22);
    LogMaximumColorShape->setGeometry(5 + 3 * (w + 6), y + 1, 28, 20);
    AutomaticallyMaximumGlyphSwitch->setGeometry(5 + 3 * (w + 6) + 30, y, 22, 22);
    // Kept at the right edge when there is room, otherwise pushed right so that it stays 6 pixels
    // clear of the button before it. At a width of 415 the choice is between 327 and 332, and 332
    // wins.
    ColorModelComboBox->setGeometry(std::max(5 + 3 * (w + 6) + 58, bw - 5 - kModelWidth), y, kModelWidth, 22);
    // The raw rows, in the columns of the sliders above.
    y += 26;
    LogRecoveryGlyphScrollBar->setGeometry(5, y, col, 20);
    ColorRecoveryGlyphScrollBar->setGeometry(10 + col, y, col, 20);
    BlacksGlyphScrollBar->setGeometry(5, y + 24, col, 20);
    DynamicRangeScrollBar->setGeometry(10 + col, y + 24, col, 20);
    LogImageToolRects();
  };
  InstallSheetResize(BasicPanel, layout);
  // Run once now, so the controls have their places before the first resize of the panel.
  layout();
}

// ---------------------------------------------------------------------------------------------
// White balance

void TChromletMainForm::WhiteBalancePickerGlyphSwitchClick() {
  if (WhiteBalancePickerGlyphSwitch == nullptr) return;
  // The state is the one after the click. Switching on suspends the other image tools, switching
  // off resets the pickers, and the cursor is refreshed in both cases.
  if (WhiteBalancePickerGlyphSwitch->State()) SuspendImageTools();
  else ResetPickers();
  UpdateToolCursor();
}

void TChromletMainForm::BasicWhiteBalanceAutoGlyphSwitchClick() {
  try {
    // Works on a 32-bit copy, so the loaded image stays untouched. When the calculator's mask
    // source LUT is valid, the copy is first run through it; otherwise the pixels are averaged as
    // loaded.
    TChromletPresetCalculator* calc = State.PresetCalculator.get();
    if (ImageWithZoom1 == nullptr || ImageWithZoom1->Source.Image64.IsEmpty() || calc == nullptr) return;
    TImage32 image;
    image.Init();
    ImageWithZoom1->Source.Image64.CopyToImage32(image);
    // The grade's input side: the mask-key LUT of the calculator.
    if (calc->MaskSourceLut.Valid)
      for (int32_t i = 0; i < image.Size; ++i)
        image.Data[i] = PackedToPixel((calc->MaskSourceLut.ProcessColorBGRA32(PixelToPacked(image.Data[i])) & 0x00FFFFFFu) |
                                      0xFF000000u);
    // Position 0 means no log decoding, and a missing selector is treated the same way. The answer
    // only chooses the number passed to the averaging call.
    const bool logOff = InputLogComboBox == nullptr || InputLogComboBox->SelectorPosition() == 0;
    // The average has red in the low byte, while WhiteBalancePick expects red in bits 16 to 23, so
    // the outer bytes change places below. For example 0x00102030 becomes 0xFF302010. The false
    // passed along makes the pick use the image's gamma kind instead of the log decoder.
    const TColor neutral = CalcAverageNeutralColor(image, logOff ? 128 : 192);
    image.Dispose();
    // TColor (red low) to packed BGRA.
    WhiteBalancePick(0xFF000000u | ((neutral & 0xFF) << 16) | (neutral & 0xFF00) | ((neutral >> 16) & 0xFF), false);
  } catch (...) {
    ShowMessageProc("Exception in BasicWhiteBalanceAutoGlyphSwitchClick");
  }
}

// ---------------------------------------------------------------------------------------------
// The log selectors and the clipping colour

void TChromletMainForm::InputLogComboBoxChange() {
  if (InputLogComboBox == nullptr) return;
  const int32_t item = InputLogComboBox->SelectorPosition();
  // The last entry is a command, not a decoding: it asks for a curve file and returns before any
  // stage or knob is touched. With 10 items that is position 9.
  if (item == InputLogComboBox->ItemsCount() - 1) {
    InputLogComboBoxClick();
    return;
  }
  // The mask LUT is dropped and the knobs are switched before the FormShown check, so a preset
  // applied while the window is still hidden also leaves the matching knob visible: brightness for
  // position 0, exposure for all others.
  if (State.PresetCalculator) State.PresetCalculator->MaskLut.Valid = false;
  if (TransformBrightnessKnob != nullptr) TransformBrightnessKnob->setVisible(item == 0);
  if (TransformExposureKnob != nullptr) TransformExposureKnob->setVisible(item != 0);
  if (!State.FormShown.load()) return;
  // Every plotted distribution depends on the decoded input, so all of them are marked for
  // recalculation before the render is requested.
  Distributions.ABDirty = Distributions.CLDirty = Distributions.SatLumDirty = Distributions.RGBDirty = true;
  Distributions.Curves2DDirty = Distributions.ExtLutDirty = Distributions.MaskDirty = true;
  ImageChanged();
  InvalidateStages(1);
  State.UpdateImage(true, false);
  // A preset's write still gets the render above, but only a choice made by the user outside an
  // update lock adds an undo step and redraws the page and signal path.
  if (State.UpdateLock.load() <= 0 && UserChoice(InputLogComboBox)) {
    PageControl1Change(nullptr);
    RecordUndoStep(_("Switch Log decoding"));
    DrawSignalPath();
  }
}

void TChromletMainForm::InputLogComboBoxClick() {
  if (InputLogComboBox == nullptr) return;
  const int32_t last = InputLogComboBox->ItemsCount() - 1;
  // The method only acts while the loader entry is selected, so a call at another position opens
  // no dialog.
  if (InputLogComboBox->SelectorPosition() != last) return;
  const char* filter = "CUBE 1D LUT (*.cube)|*.cube|*.*|*.*";
  // When AskCurveFileName is set it supplies the name in place of the dialog. An empty name means
  // cancelled: nothing is loaded, yet the selector still leaves the loader entry.
  const std::u16string name =
      AskCurveFileName ? AskCurveFileName(false, filter) : NewOpenFileDialog(this, U(filter), LastImageFolder);
  TChromletPreset* preset = State.Preset.get();
  bool loaded = false;
  if (!name.empty() && preset != nullptr && preset->LogDecoder != nullptr) {
    // A scratch curve first: a broken file leaves the decoder's curve as it was.
    T1DLut scratch;
    if (scratch.LoadFromCUBE(name, true)) {
      // The document mutex is taken first and the calculator blocked second, so no bake reads the
      // custom curve while it is being replaced. The file itself was parsed before this, outside
      // the lock.
      const TDocumentMutex::TMainScope held(State.DocumentMutex, true);
      if (State.LutCalculator) State.LutCalculator->Block();
      // The curve is handed over in its stream form: the scratch curve is written to a buffer and
      // the decoder's own curve reads it back. The result of that read decides whether the change
      // counts as loaded.
      std::stringstream record;
      scratch.SaveToStream(record);
      bool changed = false;
      loaded = preset->LogDecoder->CustomLog.LoadFromStream(record, changed);
      if (State.LutCalculator) State.LutCalculator->Unblock();
    }
  }
  // In every case the selector ends on "Custom".
  InputLogComboBox->SetSelectorPosition(last - 1);
  // A cancelled dialog, an unreadable file or a missing decoder ends without an undo step, because
  // the curve has not changed.
  if (loaded) {
    ToolKivRadioGroupChange();
    InvalidateStages(1);
    RecordUndoStep(_("Switch Log decoding"));
    State.UpdateImage(true, false);
  }
}

void TChromletMainForm::OutputLogComboBoxChange() {
  // Follows the input selector's path without a loader entry or knobs to switch. The mask LUT is
  // dropped even before the window is shown, while everything after the check needs a visible
  // form.
  if (State.PresetCalculator) State.PresetCalculator->MaskLut.Valid = false;
  if (!State.FormShown.load()) return;
  Distributions.ABDirty = Distributions.CLDirty = Distributions.SatLumDirty = Distributions.RGBDirty = true;
  Distributions.Curves2DDirty = Distributions.ExtLutDirty = Distributions.MaskDirty = true;
  ImageChanged();
  InvalidateStages(1);
  State.UpdateImage(true, false);
  if (State.UpdateLock.load() <= 0 && UserChoice(OutputLogComboBox)) {
    PageControl1Change(nullptr);
    RecordUndoStep(_("Switch Log encoding"));
    DrawSignalPath();
  }
}

void TChromletMainForm::FilmCurveComboBoxControllerChange() {
  // Sets no distribution flags itself: InvalidateStages applies those that belong to the tag, and
  // does nothing until the form is shown.
  InvalidateStages(1);
  State.UpdateImage(true, false);
  if (State.UpdateLock.load() <= 0 && UserChoice(FilmCurveComboBoxController)) {
    PageControl1Change(nullptr);
    RecordUndoStep(_("Switch Film Curve"));
    DrawSignalPath();
  }
}

std::vector<uint32_t> TChromletMainForm::GlobalSwatchColours() const {
  // Without an analyzer window the list is empty. Swatches marked as local are left out, and the
  // top byte is cleared so that only the three colour channels remain.
  std::vector<uint32_t> colours;
  if (AnalyzerForm == nullptr) return colours;
  for (const TSwatchState& s : AnalyzerForm->SwatchStates())
    if (!s.Local) colours.push_back(s.Color1 & 0x00FFFFFFu);
  return colours;
}

void TChromletMainForm::SetSwatchCustomColours() {
  const std::vector<uint32_t> globals = GlobalSwatchColours();
  // Stops at whichever is smaller, the number of global swatches or of custom slots. Slots beyond
  // the last swatch keep what they held, since Qt stores custom colours for the whole application.
  for (size_t i = 0; i < globals.size() && i < kCustomColourCount; ++i)
    QColorDialog::setCustomColor(int(i), ColorToQColor(globals[i]));
  // The lambda is called inside the condition's statement, so the text is only put together when
  // debug mode is on.
  if (DebugMode) DebugLogAdd("CHMF.Custom colours " + [&] {
    std::string line;
    for (const std::string& t : GlobalSwatchCustomColors(globals)) line += t + " ";
    return line;
  }());
}

void TChromletMainForm::LogMaximumColorShapeEdit() {
  if (LogMaximumColorShape == nullptr) return;
  // Has to run before the dialog opens, so that the global swatches are offered among its custom
  // colours.
  SetSwatchCustomColours();
  TColor chosen = LogMaximumColorShape->Color();
  // Cancelling returns before the plate, the stages or the undo history are touched.
  if (!ChooseColor(this, LogMaximumColorShape->Color(), chosen)) return;
  // A chosen value of -1 is stored as 0, which is black.
  if (chosen == static_cast<TColor>(-1)) chosen = 0;
  LogMaximumColorShape->SetColor(chosen);
  if (State.PresetCalculator) State.PresetCalculator->MaskLut.Valid = false;
  InvalidateStages(0);
  RecordUndoStep(_("Set LOG clipping color"));
  State.UpdateImage(true, false);
}

void TChromletMainForm::AutomaticallyMaximumGlyphSwitchClick() {
  try {
    if (ImageWithZoom1 == nullptr || ImageWithZoom1->Source.Image64.IsEmpty() || LogMaximumColorShape == nullptr) return;
    TImage32 image;
    image.Init();
    ImageWithZoom1->Source.Image64.CopyToImage32(image);
    // Three minimum filters: isolated bright pixels vanish before the brightest block is taken.
    for (int i = 0; i < 3; ++i) image.FilterMin();
    TColor darkest = 0, brightest = 0;
    CalcAverageColor(image, true, darkest, brightest);
    image.Dispose();
    // Only the three colour channels are stored on the plate; the top byte of the measured colour
    // is cleared.
    LogMaximumColorShape->SetColor(brightest & 0x00FFFFFFu);
    InvalidateStages(0);
    State.UpdateImage(true, false);
    RecordUndoStep(_("Calculate maximum RAW brightness point"));
  } catch (...) {
    ShowMessageProc("Exception in AutomaticallyMaximumGlyphSwitchClick");
  }
}

bool TChromletMainForm::PickedColorToLinear(uint32_t colour, float& r, float& g, float& b, bool throughLogDecoder) {
  // Unpacks red from bits 16 to 23, green from 8 to 15 and blue from 0 to 7 into the range 0 to 1.
  // A byte of 128 becomes about 0.502.
  r = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
  g = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
  b = static_cast<float>(colour & 0xFF) / 255.0f;
  TChromletPreset* preset = State.Preset.get();
  // Without the decoder path, or when the preset lacks one of the two steps, each channel is
  // linearised alone by the image's gamma kind and neither the lock nor a LUT is needed.
  if (!throughLogDecoder || preset == nullptr || preset->LogDecoder == nullptr || preset->Basic == nullptr) {
    const uint8_t kind = GetImageColorSpace();
    r = GammaToLinearByKind(kind, r);
    g = GammaToLinearByKind(kind, g);
    b = GammaToLinearByKind(kind, b);
    return true;
  }
  // The calculator reads and writes the Basic step's run-time fields: it is held while the
  // window borrows them, and they go back as they were.
  const TDocumentMutex::TMainScope held(State.DocumentMutex, true);
  if (State.LutCalculator) State.LutCalculator->Block();
  TBasicAdjustments& basic = *preset->Basic;
  // These four fields are saved before the try block, so that the restore after it has the true
  // values whichever way the block ends.
  const float offR = basic.ChannelOffsetR, offG = basic.ChannelOffsetG, offB = basic.ChannelOffsetB;
  const bool skipWB = basic.SkipWhiteBalance;
  bool ok = false;
  try {
    // An identity LUT is run through the log decoder and then the Basic step, and the colour is
    // looked up in the result. This applies the same step code as the grade to a single colour.
    // With 25 nodes per axis the nodes are 1/24 apart, and values between them are interpolated.
    T3DLut lut;
    if (lut.SetSize(kLinearLutSize)) {
      lut.SetDefault();
      TColorModelPreferences prefs{};
      prefs.GammaKind = BakeInputs().ImageGammaKind;  // as the calculator converts
      preset->LogDecoder->Process(&lut, &lut, prefs);
      // Zero offsets and a skipped white balance give the colour as it is before balancing.
      // Otherwise the balance already set would enter the measurement and picking the same point
      // twice would give different results.
      basic.ChannelOffsetR = basic.ChannelOffsetG = basic.ChannelOffsetB = 0;
      basic.SkipWhiteBalance = true;
      basic.Process(&lut, &lut, prefs);
      lut.ProcessColorTetrahedralSingle(r, g, b);
      // The lookup writes back into r, g and b. An infinite or undefined channel makes the pick
      // fail instead of reaching the preset.
      ok = std::isfinite(r) && std::isfinite(g) && std::isfinite(b);
    }
  } catch (...) {
    ShowMessageProc("Exception in PickedColorToLinear");
  }
  // Stands after the catch, so the borrowed fields are restored on success and on failure alike.
  // The calculator is unblocked only afterwards and therefore never sees the temporary values.
  basic.ChannelOffsetR = offR;
  basic.ChannelOffsetG = offG;
  basic.ChannelOffsetB = offB;
  basic.SkipWhiteBalance = skipWB;
  if (State.LutCalculator) State.LutCalculator->Unblock();
  return ok;
}

bool TChromletMainForm::WhiteBalancePick(uint32_t colour, bool throughLogDecoder) {
  try {
    TChromletPreset* preset = State.Preset.get();
    if (preset == nullptr || preset->Basic == nullptr) return false;
    // An empty text means the colour is acceptable; any other text is the message shown to the
    // user. The test comes first because it needs only the packed colour.
    if (const std::string refusal = WhiteBalanceRefusal(colour); !refusal.empty()) {
      ShowMessageProc(refusal);
      return false;
    }
    float r = 0, g = 0, b = 0;
    if (!PickedColorToLinear(colour, r, g, b, throughLogDecoder)) return false;
    // One channel under the floor is enough to refuse. Linear 0.2, 0.1, 0.0005 is reported as too
    // saturated, while 0.0005 in all three channels is reported as too dark.
    if (r < kLinearFloor || g < kLinearFloor || b < kLinearFloor) {
      const bool dark = r < kLinearFloor && g < kLinearFloor && b < kLinearFloor;
      ShowMessageProc(dark ? _("Point is too dark for white balance") : _("Point is too saturated for white balance"));
      return false;
    }
    {
      // Setting the colour may move the bound temperature and tint controls. Under the lock their
      // handler stops before rendering, so the pick gives one undo step and one render, both made
      // after this scope has ended.
      const TUpdateLockGuard lock(State.UpdateLock);
      preset->Basic->SetWhiteBalanceFromColor(false, false, r, g, b, 0.0f, false);
    }
    RecordUndoStep(_("White balance pick"));
    InvalidateStages(0);
    State.UpdateImage(true, false);
    PlotABDistribution(true);
    // The point under the picker is converted again, so that UpdatePicker shows its graded colour
    // for the new balance. The result LUT is read under the document mutex.
    if (State.ResultLut) {
      const TDocumentMutex::TMainScope held(State.DocumentMutex, true);
      PickerResultColor = State.ResultLut->ProcessColorBGRA32(PickerColor);
    }
    UpdatePicker();
    return true;
  } catch (...) {
    ShowMessageProc("Exception in WhiteBalancePick");
    return false;
  }
}

// ---------------------------------------------------------------------------------------------
// Temperature and tint, and the grid colour model

void TChromletMainForm::TransformWhiteBalanceKnob1Change(TController* sender) {
  try {
    Distributions.ABDirty = Distributions.CLDirty = Distributions.SatLumDirty = Distributions.RGBDirty = true;
    Distributions.Curves2DDirty = Distributions.ExtLutDirty = true;
    ImageChanged();
    auto* widget = dynamic_cast<QWidget*>(sender);
    // The control's object name decides which stages are dropped; a sender that is not a widget
    // falls back to tag 1.
    InvalidateStages(widget != nullptr ? ControlTag(widget->objectName().toStdString()) : 1);
    // Under an update lock the flags and stages are already marked, but the mask LUTs and the
    // render are left to the code that holds the lock.
    if (State.UpdateLock.load() > 0) return;
    // The mask key is taken after the white balance: key and mask are made again by the bake.
    DropMaskLuts(true, true, true);
    State.UpdateImage(true, false);
  } catch (...) {
    ShowMessageProc("Exception in TransformWhiteBalanceKnob1Change");
  }
}

void TChromletMainForm::ColorModelRadioGroupClick() {
  if (ColorModelComboBox == nullptr) return;
  try {
    // The conversion function is remembered, not the position: two positions that share one
    // function do not count as a change and leave the grids alone.
    const TRGBToModelProc before = CurrentColorModel().RGBToModel;
    const int32_t position = ColorModelComboBox->SelectorPosition();
    // Clamped before the cast to a byte, as a position of -1 would otherwise turn into 255 instead
    // of 0. The model is selected even while the form is hidden; the rest waits for a visible
    // form.
    SelectColorModel(uint8_t(std::clamp(position, 0, 15)));
    if (!State.FormShown.load()) return;
    {
      const TUpdateLockGuard lock(State.UpdateLock);
      CLGridRotationGlyphScrollBarChange();
    }
    const bool changed = CurrentColorModel().RGBToModel != before;
    if (changed && DisplacementGridBox1 != nullptr && DisplacementGridBox2 != nullptr) {
      Distributions.ABDirty = Distributions.CLDirty = Distributions.SatLumDirty = Distributions.RGBDirty = true;
      Distributions.Curves2DDirty = true;
      const bool circular = DisplacementGridBox1->EditedGrid()->Circular;
      // The grid's reach follows the model for circular grids and is fixed at 1000 for the others.
      // With a scale of 0.5 a circular grid gets 585.
      const int32_t bound = circular ? int32_t(std::lround(1170.0f * ColorModelScale())) : 1000;
      RelayoutHeld([&] {
        for (TDisplacementGridBox* box : {DisplacementGridBox1, DisplacementGridBox2}) {
          T2DEnvelopeDots& g = *box->EditedGrid();
          // Has to be read before Resample alters the grid. Columns and rows stay the same and
          // only the bound changes; a grid that was still at its start is initialised again for
          // the new bound, while an edited one keeps its resampled dots.
          const bool atStart = g.IsAtStart();
          g.Resample(g.Cols, g.Rows, bound, g.Circular);
          if (atStart) g.Initialize();
        }
      });
      PinAllButtonChange(nullptr);
      DisplacementGridBox1->ZoomToGridBounds();
      DisplacementGridBox2->ZoomToGridBounds();
      TChromletPreset* preset = State.Preset.get();
      if (preset != nullptr && preset->Chain != nullptr) {
        // These three steps depend on the colour model, so their cached results in the chain are
        // dropped under the document mutex. A step the preset lacks is skipped.
        const TDocumentMutex::TMainScope held(State.DocumentMutex, true);
        for (const TLUTProcessingUnit* step :
             {static_cast<const TLUTProcessingUnit*>(preset->ABGrid), static_cast<const TLUTProcessingUnit*>(preset->CLGrid),
              static_cast<const TLUTProcessingUnit*>(preset->ModelCurves)})
          if (step != nullptr) preset->Chain->ResetCache(step);
      }
    }
    InvalidateStages(0);
    // When a preset sets the model, its own update does the rendering and no undo step is recorded
    // here. The heavier replots are also limited to a real change of the conversion.
    if (State.UpdateLock.load() <= 0) {
      RecordUndoStep(_("Set Color model to ") + ColorModelComboBox->GetItemText(position));
      State.UpdateImage(true, true);
      if (changed) {
        PlotABDistribution(true);
        PageControl1Change(nullptr);
      }
    }
    DrawCLAxisPlane();
  } catch (...) {
    ShowMessageProc("Exception in ColorModelRadioGroupClick");
  }
}

}  // namespace chromlet
