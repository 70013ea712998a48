// The Curves page: the model curves and the colour curves with their selectors, the master
// mode, the wheels of the 3-Way and S/M/H modes, the page's buttons and menus, the layout
// rule, the histograms behind the editors, and the curve target tools on the image.
#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTabWidget>

#include <algorithm>
#include <cmath>
#include <random>

#include "colour/LibColorDecisionList.h"
#include "colour/RGBLabXYZ.h"
#include "components/gui/ColorWheelController.h"
#include "components/gui/EnvGraph.h"
#include "components/gui/GSwitch.h"
#include "components/gui/GlyphScrollBar.h"
#include "components/gui/GlyphScrollBarWithCaption.h"
#include "components/gui/KivComboBox.h"
#include "components/gui/KivPanel.h"
#include "components/gui/KivRadioGroup.h"
#include "components/gui/MultiRangeScrollbar.h"
#include "components/gui/StyleGUI.h"
#include "components/Histograms.h"
#include "core/DebugLog.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "core/WindowHelpers.h"
#include "core/gui/Images_Qt.h"
#include "grading/ChromletPresets.h"
#include "lut/Lib3DLUT.h"
#include "grading/LUTProcessing_ModelCurves.h"
#include "grading/LUTProcessing_RGBCurves.h"
#include "mainwindow/ChromletMain_CurveTools.h"
#include "mainwindow/ChromletMain_Presets.h"
#include "mainwindow/gui/ChromletMain.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {

// Captions are kept as UTF-8 in the code, while the controls take UTF-16, so each caption set
// through SetCaption passes through this conversion after translation.
std::u16string U(const std::string& text) { return UTF8ToWide(text); }

constexpr const char* kModelCurveNames[4] = {"Luminance", "Sat/Luma", "Luma/Sat", "Sat/Sat"};
constexpr const char* kColorCurveNames[4] = {"Master", "Red", "Green", "Blue"};
constexpr const char* kCMYKCurveNames[4] = {"Black", "Cyan", "Magenta", "Yellow"};
constexpr const char* kCurveToolNames[8] = {"Grey",       "Exact",     "Color",         "Hue",
                                            "Saturation", "Luminance", "White balance", "Color matrix"};

// Unpacks 0xRRGGBB, with red in the high byte, into fractions of 1: 0xFF8000 becomes {1.0, 0.502,
// 0.0}. This is the reverse of the byte order that Rgb() builds, so the two kinds of packed colour
// must not be mixed.
TRGB RGBOf(uint32_t c) {
  return {static_cast<float>((c >> 16) & 0xFF) / 255.0f, static_cast<float>((c >> 8) & 0xFF) / 255.0f,
          static_cast<float>(c & 0xFF) / 255.0f};
}

// Packs red into the low byte and blue into the third one, the order TColor uses: Rgb(22, 77, 228)
// gives 0x00E44D16.
constexpr TColor Rgb(uint32_t r, uint32_t g, uint32_t b) { return TColor(r | (g << 8) | (b << 16)); }

// 3-Way: lift and gain ends, the middle thumb hidden (-1); S/M/H: each wheel's own colour.
TColor RingThumbColour(int32_t mode, int32_t thumb) {
  // The thumb number is clamped to 0..2 before it indexes a table. Mode 8 takes the S/M/H table
  // and each other mode falls to the 3-Way one, so callers should ask only in the ring modes 7 and
  // 8.
  static constexpr TColor kThreeWay[3] = {Rgb(192, 192, 192), TColor(-1), Rgb(192, 192, 192)};
  static constexpr TColor kSMH[3] = {Rgb(22, 77, 228), Rgb(231, 170, 0), Rgb(224, 64, 42)};
  const int32_t i = thumb < 0 ? 0 : (thumb > 2 ? 2 : thumb);
  return (mode == 8 ? kSMH : kThreeWay)[i];
}

}  // namespace

// Returns four captions for whichever mode is given, so the item numbers mean the same in each
// mode: 0 is the master curve or the black or white one, 1 to 3 are the channel curves. The ring
// modes 7 and 8 leave items 2 and 3 empty, and CurvesMRGBRadioGroupChange turns a choice of them
// back to item 1.
std::vector<std::string> CurvesMRGBItemsOfMode(int32_t mode) {
  if (mode == 3 || mode == 4) return {"[x13]Black ", "[x14]Cyan ", "Magenta ", "Yellow "};
  if (mode == 5 || mode == 6) return {"[x13]White ", "[x14]Red ", "Green ", "Blue "};
  if (mode == 7 || mode == 8) return {"[x13]Master ", "[x14]Rings ", "", ""};
  return {"[x13]Master ", "[x14]Red ", "Green ", "Blue "};
}

// ---------------------------------------------------------------------------------------------
// Building the page

void TChromletMainForm::CreateCurvesPage() {
  QWidget* sheet = CurvesTabSheet;
  // Makes a switch, stores it in the given field and wraps its click in a catch-all, so that an
  // exception ends in a message and does not travel up into Qt's event loop. The name is captured
  // as a bare pointer and read at the time of the click, so it must be a string literal or live as
  // long as the switch. An empty handler leaves OnClick unset, as the tumblers below need.
  auto button = [this, sheet](TGlyphSwitch*& field, const char* name, const char* caption, TSwitchKind kind,
                              std::function<void()> click) {
    field = new TGlyphSwitch(sheet);
    field->setObjectName(QString::fromLatin1(name));
    field->SetKind(kind);
    field->SetCaption(U(_(caption)));
    if (click)
      field->OnClick = [this, click = std::move(click), name](TController*) {
        try {
          click();
        } catch (...) {
          ShowMessageProc(std::string("Exception in ") + name);
        }
      };
  };
  // Puts the items in one row by making as many columns as there are items. Item 0 is selected
  // here, before the change handlers are assigned further down, so building the group starts
  // neither a redraw nor an undo step.
  auto radio = [sheet](TKivRadioGroup*& field, const char* name, const std::vector<std::string>& items) {
    field = new TKivRadioGroup(sheet);
    field->setObjectName(QString::fromLatin1(name));
    field->SetColumns(static_cast<int32_t>(items.size()));
    field->Items().BeginUpdate();
    for (const std::string& item : items) field->Items().Add(UTF8ToWide(item));
    field->Items().EndUpdate();
    field->SetItemIndex(0);
  };

  // The model curves.
  radio(SatLumRadioGroup, "SatLumRadioGroup",
        {std::string("[x11]") + _("Luminance"), std::string("[x12]") + _("Sat/Luma"), std::string("[x91]") + _("Luma/Sat"),
         std::string("[x66]") + _("Sat/Sat")});
  CurvesSaturationLuminanceGraphBox = new TEnvelopeGraphBox(sheet);
  CurvesSaturationLuminanceGraphBox->setObjectName(QStringLiteral("CurvesSaturationLuminanceGraphBox"));
  CurvesSaturationLuminanceGraphBox->SetNumberOfEnvelopes(4);
  CurvesSaturationLuminanceGraphBox->SetShowDiagonal(true);

  // The colour curves.
  radio(CurvesMRGBRadioGroup, "CurvesMRGBRadioGroup", [] {
    // The captions for mode 0 match the selector's starting position. Empty captions are passed on
    // without a translation lookup, the same rule UpdateRGBCurvesNamesAndColors follows when it
    // rebuilds them.
    std::vector<std::string> items;
    for (const std::string& s : CurvesMRGBItemsOfMode(0)) items.push_back(s.empty() ? s : _(s.c_str()));
    return items;
  }());
  CurvesMRGBGraphBox = new TEnvelopeGraphBox(sheet);
  CurvesMRGBGraphBox->setObjectName(QStringLiteral("CurvesMRGBGraphBox"));
  CurvesMRGBGraphBox->SetNumberOfEnvelopes(4);
  CurvesMRGBGraphBox->SetShowDiagonal(true);

  CurvesMasterModeGlyphSwitch = new TGlyphSwitch(sheet);
  CurvesMasterModeGlyphSwitch->setObjectName(QStringLiteral("CurvesMasterModeGlyphSwitch"));
  CurvesMasterModeGlyphSwitch->SetKind(TSwitchKind::skSelector);
  CurvesMasterModeGlyphSwitch->SetCaption(
      U(_("Normal;Uniform;Color;CMYK;CMYK2;RGBW;RGBW2;3-Way;S/M/H")));
  // The count must agree with the number of captions split by semicolons above. The positions 0 to
  // 8 are tested as plain numbers throughout the page (3 and 4 CMYK, 5 and 6 RGBW, 7 3-Way, 8
  // S/M/H), so reordering the captions would change what each test means.
  CurvesMasterModeGlyphSwitch->SelectorModesCount = 9;
  CurvesMasterModeGlyphSwitch->SetControllerNumber(39);
  CurvesMasterModeGlyphSwitch->setToolTip(QString::fromUtf8(_("Master curve mode")));
  button(CurvesMasterBeforeAfterGlyphSwitch, "CurvesMasterBeforeAfterGlyphSwitch", "Before;After", TSwitchKind::skSelector,
         [this] { CurvesMasterBeforeAfterGlyphSwitchClick(); });
  CurvesMasterBeforeAfterGlyphSwitch->SelectorModesCount = 2;
  CurvesMasterBeforeAfterGlyphSwitch->SetControllerNumber(43);

  auto slider = [sheet](TGlyphScrollBarWithCaption*& field, const char* name, const char* caption, int32_t min,
                        int32_t max, int32_t value, int32_t number) {
    field = new TGlyphScrollBarWithCaption(sheet);
    field->setObjectName(QString::fromLatin1(name));
    // Loading is held true while the range, default and value are set, and the value goes in
    // through the silent setter, so that a half-configured slider does not report a change. The
    // range comes before the value, which has to lie inside it.
    field->Loading = true;
    field->SetCaption(U(_(caption)));
    field->SetMin(min);
    field->SetMax(max);
    field->SetDefaultValue(value);
    field->SetValueSilent(value);
    field->SetControllerNumber(number);
    field->Loading = false;
  };
  // 100 % is RGBDepth 0.5, the curves' own strength; 200 % doubles them.
  slider(CurvesRGBDepthGlyphScrollBar, "CurvesRGBDepthGlyphScrollBar", "Blend", 0, 200, 100, 29);
  slider(RGBCurvesHueGlyphScrollBar, "RGBCurvesHueGlyphScrollBar", "Hue", -180, 180, 0, 59);
  slider(RGBCurvesGamutExtensionScrollBar, "RGBCurvesGamutExtensionScrollBar", "Gamut", 0, 100, 0, 90);
  RGBCurvesHueGlyphScrollBar->hide();
  RGBCurvesGamutExtensionScrollBar->hide();

  // Each tuple carries the address of a form field, so one loop body can build the three wheels
  // and store each in its own member. The wheels start hidden; UpdateCurvesWheelsVisibility shows
  // them in the ring modes.
  for (auto [field, name, caption] :
       {std::tuple{&ColorWheelOffset, "ColorWheelOffset", "Offset"}, std::tuple{&ColorWheelGamma, "ColorWheelGamma", "Gamma"},
        std::tuple{&ColorWheelGain, "ColorWheelGain", "Gain"}}) {
    auto* wheel = new TColorWheelController(sheet);
    wheel->setObjectName(QString::fromLatin1(name));
    wheel->SetCaption(U(_(caption)));
    // The step reads each point as x / 100 and y / 100 about the wheel's centre.
    wheel->SetMinX(-100);
    wheel->SetMaxX(100);
    wheel->SetMinY(-100);
    wheel->SetMaxY(100);
    // A drag reports each movement through OnChange, which refreshes the image, and its end
    // through OnChangeEnd, which records a single undo step. The handler for movement doesn't need
    // to know which wheel moved, while the one for the end does, to name the step.
    wheel->OnChange = [this](TColorWheelController*) { ColorWheelOffsetChange(); };
    wheel->OnChangeEnd = [this](TColorWheelController* w) { ColorWheelOffsetChangeEnd(w); };
    wheel->hide();
    *field = wheel;
  }
  RingsMultiRangeScrollBar = new TMultiRangeScrollBar(sheet);
  RingsMultiRangeScrollBar->setObjectName(QStringLiteral("RingsMultiRangeScrollBar"));
  // The step's three splits in thousandths; set before the binding, which keeps them.
  RingsMultiRangeScrollBar->SetMin(0);
  RingsMultiRangeScrollBar->SetMax(1000);
  RingsMultiRangeScrollBar->SetDotCount(3);
  RingsMultiRangeScrollBar->hide();
  RingsMultiRangeScrollBar->OnChange = [this](TController*) {
    DrawRingRail();
    State.UpdateImage(true, false);
  };
  // The rail picture is painted at the exact pixel size of the slider, so a new size needs a new
  // picture.
  RingsMultiRangeScrollBar->OnResize = [this](TController*) { DrawRingRail(); };
  RingsMultiRangeScrollBar->OnChangeEnd = [this](TController*) { RecordUndoStep(_("Change 3-Way correction range")); };

  button(CurvesSaturationLuminocityResetButton, "CurvesSaturationLuminocityResetButton", "Reset", TSwitchKind::skButton,
         [this] { CurvesResetLumaGlyphSwitchClick(true); });
  button(CurvesMRGBResetGlyphSwitch, "CurvesMRGBResetGlyphSwitch", "Reset", TSwitchKind::skButton,
         [this] { CurvesResetLumaGlyphSwitchClick(false); });
  button(CurvesTransposeGlyphSwitch, "CurvesTransposeGlyphSwitch", "Invert", TSwitchKind::skButton,
         [this] { CurvesTransposeGlyphSwitchChange(); });
  button(CurvesSmoothGlyphSwitch, "CurvesSmoothGlyphSwitch", "Smooth", TSwitchKind::skButton,
         [this] { CurvesSmoothGlyphSwitchClick(); });
  button(CurvesRandomizeGlyphSwitch, "CurvesRandomizeGlyphSwitch", "Randomize", TSwitchKind::skButton,
         [this] { Randomizecurves1Click(); });
  button(CurvesGradeGlyphSwitch, "CurvesGradeGlyphSwitch", "Grade", TSwitchKind::skButton,
         [this] { CurvesGradeGlyphSwitchClick(); });
  button(CurvesRGBInvertGlyphSwitch, "CurvesRGBInvertGlyphSwitch", "De-grade", TSwitchKind::skButton,
         [this] { CurvesRGBInvertGlyphSwitchClick(); });
  button(CurvesAutoBlackButton, "CurvesAutoBlackButton", "Auto Black", TSwitchKind::skButton,
         [this] { CurvesAutoBlackButtonClick(true); });
  button(CurvesAutoWhiteButton, "CurvesAutoWhiteButton", "Auto White", TSwitchKind::skButton,
         [this] { CurvesAutoBlackButtonClick(false); });
  button(CurvesMasterToRGBGlyphSwitch, "CurvesMasterToRGBGlyphSwitch", "M->RGB", TSwitchKind::skButton,
         [this] { CurvesMasterToRGBGlyphSwitchClick(); });
  button(CurvesColorPickerGlyphSwitch, "CurvesColorPickerGlyphSwitch", "P", TSwitchKind::skTumbler, nullptr);
  // A tumbler is acted on through its change of state, hence OnChange here and no click handler in
  // the call above.
  CurvesColorPickerGlyphSwitch->OnChange = [this](TController*) { CurvesColorPickerGlyphSwitchChange(); };
  CurvesColorPickerGlyphSwitch->setToolTip(QString::fromUtf8(_("Pick the reference color for the target tools")));
  button(DegradeMaskedSwitch, "DegradeMaskedSwitch", "Masked", TSwitchKind::skTumbler, nullptr);
  button(CurvesImportInvertedGlyphSwitch, "CurvesImportInvertedGlyphSwitch", "Inverted import", TSwitchKind::skTumbler,
         nullptr);
  CurvesExtractorMethodComboBox = new TKivComboBoxController(sheet);
  CurvesExtractorMethodComboBox->setObjectName(QStringLiteral("CurvesExtractorMethodComboBox"));
  CurvesExtractorMethodComboBox->SetCaption(U("Average;MinMaxMid;MinMaxMid 2;MinMax;MinMaxAvg;Red;Green;Blue;Equalize"));
  // Taken from the parsed item list, so adding a method to the caption string needs no second edit
  // here. The first method is then selected silently.
  CurvesExtractorMethodComboBox->SelectorModesCount = CurvesExtractorMethodComboBox->ItemsCount();
  CurvesExtractorMethodComboBox->SetSelectorPositionSilent(0);
  button(CurvesPopupMenuGlyphSwitch, "CurvesPopupMenuGlyphSwitch", "...", TSwitchKind::skButton,
         [this] { CurvesPopupMenu->popup(CurvesPopupMenuGlyphSwitch->mapToGlobal(QPoint(0, 0))); });
  button(CurvesMRGBPopupMenuGlyphSwitch, "CurvesMRGBPopupMenuGlyphSwitch", "...", TSwitchKind::skButton,
         [this] { MRGBCurvesPopupMenu->popup(CurvesMRGBPopupMenuGlyphSwitch->mapToGlobal(QPoint(0, 0))); });

  // Menus.
  auto item = [this](QMenu* menu, const char* name, const char* caption, std::function<void()> handler) {
    return AddGuardedMenuItem(menu, name, caption, std::move(handler));
  };
  CurvesPopupMenu = new QMenu(this);
  CurvesPopupMenu->setObjectName(QStringLiteral("CurvesPopupMenu"));
  item(CurvesPopupMenu, "ResetLabCurvesMenuItem", "Reset all", [this] { ResetLabCurvesMenuItemClick(); });
  item(CurvesPopupMenu, "Loadsinglecurve1", "Load single curve...", [this] { Loadsinglecurve1Click(); });
  item(CurvesPopupMenu, "Savesinglecurve1", "Save single curve...", [this] { Savesinglecurve1Click(); });
  item(CurvesPopupMenu, "Removeshelfareas1", "Remove shelf areas", [this] { Removeshelfareas1Click(0); });
  item(CurvesPopupMenu, "EqualizeLuminancecurve1", "Equalize Luminance curve", [this] { EqualizeLuminancecurve1Click(); });
  item(CurvesPopupMenu, "CurvesMenuApplySaturationcurvetoABgrid", "Apply Saturation curve to A/B grid",
       [this] { CurvesMenuApplySaturationcurvetoABgridClick(); });
  item(CurvesPopupMenu, "ExtractSaturationcurvefromABgrid1", "Extract Saturation curve from A/B grid",
       [this] { ExtractSaturationcurvefromABgrid1Click(); });
  MRGBCurvesPopupMenu = new QMenu(this);
  MRGBCurvesPopupMenu->setObjectName(QStringLiteral("MRGBCurvesPopupMenu"));
  item(MRGBCurvesPopupMenu, "CurvesRGBResetMenuItem", "Reset all Master && RGB curves", [this] { CurvesRGBResetGlyphSwitchClick(false); });
  item(MRGBCurvesPopupMenu, "LoadRGBCurvesMenuItem", "Load curves...", [this] { LoadRGBCurvesMenuItemClick(); });
  item(MRGBCurvesPopupMenu, "SaveRGBCurvesMenuItem", "Save curves...", [this] { SaveRGBCurvesMenuItemClick(); });
  item(MRGBCurvesPopupMenu, "MenuEditImportcurvesfromfile", "Import curves from file...",
       [this] { MenuEditImportcurvesfromfileClick(); });
  item(MRGBCurvesPopupMenu, "Randomizecurves1", "Randomize", [this] { Randomizecurves1Click(); });
  item(MRGBCurvesPopupMenu, "SwapLuminanceMastercurves1", "Swap Luminance && Master curves",
       [this] { SwapLuminanceMastercurves1Click(); });
  item(MRGBCurvesPopupMenu, "Removemastershelfareas1", "Remove Master curve shelf areas", [this] { Removeshelfareas1Click(1); });
  item(MRGBCurvesPopupMenu, "RemoveRGBcurvesshelfareas1", "Remove RGB curves shelf areas", [this] { Removeshelfareas1Click(2); });
  item(MRGBCurvesPopupMenu, "RemoveRGBnonmonotonicdots1", "Remove non-monotonic points in RGB curves",
       [this] { RemoveRGBnonmonotonicdots1Click(); });
  item(MRGBCurvesPopupMenu, "MakeRGBcurvesmonotonous", "Make RGB curves monotonous", [this] { MakeRGBcurvesmonotonousClick(); });

  // Events.
  for (TEnvelopeGraphBox* box : {CurvesSaturationLuminanceGraphBox, CurvesMRGBGraphBox}) {
    box->OnChange = [this](TEnvelopeGraphBox* b) { CurvesLuminanceGraphBoxChange(b); };
    box->OnChangeEnd = [this](TEnvelopeGraphBox* b) { CurvesLuminanceGraphBoxChangeEnd(b); };
    box->OnMouseDown = [this](TEnvelopeGraphBox* b, QMouseEvent* e) {
      // Remembers the editor last pressed, which CurvesMouseDown uses to decide where a colour
      // picked on the image goes when neither editor has the focus.
      ActiveCurveBox = b;
      // Alt without Shift on the model editor switches the image to visualization mode 15 for as
      // long as the mouse button is held. The event may be null, so it is checked before its
      // modifiers are read.
      if (b == CurvesSaturationLuminanceGraphBox && e != nullptr && (e->modifiers() & Qt::AltModifier) &&
          !(e->modifiers() & Qt::ShiftModifier)) {
        AltVisualizationMode = 15;
        State.UpdateImage(true, false);
      }
    };
    box->OnMouseUp = [this](TEnvelopeGraphBox* b, QMouseEvent*) {
      // Ends only the mode started by the press handler above: a release while another mode is set
      // leaves that mode alone. The stages are invalidated before the update so that the normal
      // image is computed again.
      if (b == CurvesSaturationLuminanceGraphBox && AltVisualizationMode == 15) {
        AltVisualizationMode = 0;
        InvalidateStages(1);
        State.UpdateImage(true, false);
      }
    };
  }
  SatLumRadioGroup->OnChange = [this](TController*) { SatLumRadioGroupChange(); };
  SatLumRadioGroup->SetOnSwitchClick([this](TController* s) { SatLumRadioGroupSwitchClick(s); });
  // Turning a curve on or off changes the result without moving a point, so the flag is set here
  // and not left to the editors' own change handlers.
  SatLumRadioGroup->SetOnSwitchChange([this](TController*) { Distributions.ExtLutDirty = true; });
  CurvesMRGBRadioGroup->OnChange = [this](TController*) { CurvesMRGBRadioGroupChange(); };
  CurvesMRGBRadioGroup->SetOnSwitchClick([this](TController* s) { CurvesMRGBRadioGroupSwitchClick(s); });
  CurvesMRGBRadioGroup->SetOnSwitchChange([this](TController*) { Distributions.ExtLutDirty = true; });
  CurvesMasterModeGlyphSwitch->OnChange = [this](TController*) { CurvesMasterModeGlyphSwitchChange(); };
  CurvesMasterModeGlyphSwitch->OnClick = [this](TController*) { CurvesMasterModeGlyphSwitchClick(); };
  CurvesRGBDepthGlyphScrollBar->OnChange = [this](TController*) { CurvesRGBDepthGlyphScrollBarChange(); };
  CurvesRGBDepthGlyphScrollBar->OnChangeEnd = [this](TController* s) { ScaleBPlusKnobChangeEnd(s); };
  RGBCurvesHueGlyphScrollBar->OnChangeEnd = [this](TController* s) { ScaleBPlusKnobChangeEnd(s); };
  RGBCurvesGamutExtensionScrollBar->OnChangeEnd = [this](TController* s) { ScaleBPlusKnobChangeEnd(s); };
  RGBCurvesHueGlyphScrollBar->OnChange = [this](TController*) { RGBCurvesHueGlyphScrollBarChange(true); };
  RGBCurvesGamutExtensionScrollBar->OnChange = [this](TController*) { RGBCurvesHueGlyphScrollBarChange(true); };

  // The image view's mouse events reach the page through these three callbacks. Each returns true
  // when the page has used the event and false when it has not, so a new branch in them must
  // return the right one.
  CurvesTools.Down = [this](const TToolEvent& e) { return CurvesMouseDown(e); };
  CurvesTools.Move = [this](const TToolEvent& e) { return CurvesMouseMove(e); };
  CurvesTools.Up = [this](const TToolEvent& e) { return CurvesMouseUp(e); };

  InstallSheetResize(sheet, [this] { CurvesTabSheetResize(); });
  // The histograms are counted again only when their flags say the input changed.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int) {
    if (PageShown(CurvesTabSheet)) DrawCurvesHistograms(false);
  });
  // The Edit menu's "Curves" items.
  if (QMenu* curves = Menu("MenuEditCurves"); curves != nullptr) {
    curves->menuAction()->setEnabled(true);
    static constexpr const char* kEditItems[5] = {"EditLuminancecurve1", "EditSaturationcurve1", "EditRedcurve1",
                                                  "EditGreencurve1", "EditBluecurve1"};
    for (QAction* a : curves->actions()) {
      const std::string name = a->objectName().toStdString();
      for (int32_t tag = 1; tag <= 5; ++tag)
        if (name == kEditItems[tag - 1]) {
          a->setEnabled(true);
          connect(a, &QAction::triggered, this, [this, tag] { Editmastercurve1Click(tag); });
        }
      if (name == "Randomizecurves1") {
        a->setEnabled(true);
        connect(a, &QAction::triggered, this, [this] { Randomizecurves1Click(); });
      }
    }
  }
  ActiveCurveBox = CurvesMRGBGraphBox;
  // Gives the curves their first colours. The false argument means no slider was moved, so
  // building the page asks for no new image.
  RGBCurvesHueGlyphScrollBarChange(false);
}

// ---------------------------------------------------------------------------------------------
// Layout and pictures

void TChromletMainForm::CurvesTabSheetResize() {
  // Does nothing until the page's editors exist, since the layout below reads and moves them.
  if (CurvesTabSheet == nullptr || CurvesMRGBGraphBox == nullptr) return;
  const int32_t w = CurvesTabSheet->width(), h = CurvesTabSheet->height();
  TChromletPreset* preset = State.Preset.get();
  const bool v1 = preset == nullptr || !UseEffectChain.load();
  const bool showModel = v1, showColor = v1;
  struct TArea {
    int32_t X, Y, W, H;
  };
  TArea model{0, 0, w, h}, color{0, 0, w, h};
  if (showModel && showColor) {
    // Splits the sheet between the two editors, with 118 pixels kept free below for the button
    // rows. They are stacked when the sheet is narrow or taller than wide, else side by side. A
    // 1000 x 618 sheet gives two areas of 480 x 500 at x = 0 and x = 500. At 700 x 618 the width
    // is under 720, so they stack: each is 240 high, at y = 0 and y = 270.
    if (w - 20 < h - 18 || w < 720) {
      const int32_t ah = (h - 118) / 2 - 10;
      model = {0, 0, w, ah};
      color = {0, (h - 118) / 2 + 20, w, ah};
    } else {
      const int32_t aw = (w - 20) / 2 - 10;
      model = {0, 0, aw, h - 118};
      color = {(w - 20) / 2 + 10, 0, aw, h - 118};
    }
  }
  // Negative sizes are raised to zero, because the subtractions below go under zero on a very
  // small sheet. Null widgets are skipped.
  auto place = [](QWidget* widget, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (widget != nullptr) widget->setGeometry(x, y, std::max(0, width), std::max(0, height));
  };
  constexpr int32_t kLeft = 75, kTop = 29, kButton = 22;
  // Model curves: selector above the editor, buttons in the left column.
  place(SatLumRadioGroup, model.X + kLeft, model.Y + 4, model.W - kLeft - 30, kButton);
  place(CurvesPopupMenuGlyphSwitch, model.X + model.W - 26, model.Y + 4, 24, kButton);
  place(CurvesSaturationLuminanceGraphBox, model.X + kLeft, model.Y + kTop, model.W - kLeft, model.H - kTop);
  place(CurvesSaturationLuminocityResetButton, model.X + 5, model.Y + kTop, 65, kButton);
  place(CurvesSmoothGlyphSwitch, model.X + 5, model.Y + kTop + 26, 65, kButton);
  place(CurvesTransposeGlyphSwitch, model.X + 5, model.Y + kTop + 52, 65, kButton);
  // Colour curves.
  const int32_t selectorWidth = std::min(color.W - kLeft - 30 - 180, 4 * 62);
  // The selector takes up to 248 pixels, four times 62, and gives way first when room is short,
  // because 180 pixels are held back for the Blend slider. In a 480 pixel area it gets 480 - 75 -
  // 30 - 180 = 195, and the slider 480 - 75 - 195 - 6 - 32 = 172.
  place(CurvesMRGBRadioGroup, color.X + kLeft, color.Y + 4, selectorWidth, kButton);
  place(CurvesRGBDepthGlyphScrollBar, color.X + kLeft + selectorWidth + 6, color.Y + 4,
        color.W - kLeft - selectorWidth - 6 - 32, kButton);
  place(CurvesMRGBPopupMenuGlyphSwitch, color.X + color.W - 26, color.Y + 4, 24, kButton);
  place(CurvesMasterModeGlyphSwitch, color.X + 5, color.Y + kTop, 65, kButton);
  place(CurvesMasterBeforeAfterGlyphSwitch, color.X + 5, color.Y + kTop + 26, 65, kButton);
  place(CurvesMRGBResetGlyphSwitch, color.X + 5, color.Y + kTop + 52, 65, kButton);
  place(CurvesMasterToRGBGlyphSwitch, color.X + 5, color.Y + kTop + 78, 65, kButton);
  place(CurvesColorPickerGlyphSwitch, color.X + 5, color.Y + kTop + 104, 30, kButton);
  const int32_t ew = color.W - kLeft, eh = color.H - kTop;
  place(CurvesMRGBGraphBox, color.X + kLeft, color.Y + kTop, ew, eh);
  // The wheels share the editor's width in thirds; the ring slider below them.
  const int32_t third = ew / 3;
  // The height may exceed the width by up to 14 pixels. With an editor of 600 x 400 a third is
  // 200, so wheel is 214 and each control becomes 200 wide and 214 high. 25 pixels of the height
  // are held back so the ring slider fits under the wheels.
  const int32_t wheel = std::min(third, eh - 25) + 14;
  int32_t i = 0;
  for (TColorWheelController* w3 : {ColorWheelOffset, ColorWheelGamma, ColorWheelGain})
    place(w3, color.X + kLeft + (i++) * third, color.Y + kTop, std::min(wheel, third), std::min(wheel, eh - 25));
  place(RingsMultiRangeScrollBar, color.X + kLeft, color.Y + kTop + std::min(wheel, eh - 25), ew, 25);
  // The bottom rows: extraction and automatic points.
  const int32_t bottom = h - 112;
  int32_t x = 5;
  for (TGlyphSwitch* b : {CurvesGradeGlyphSwitch, CurvesRGBInvertGlyphSwitch, CurvesAutoBlackButton, CurvesAutoWhiteButton,
                          CurvesRandomizeGlyphSwitch}) {
    place(b, x, bottom + 8, 86, kButton);
    x += 90;
  }
  place(CurvesExtractorMethodComboBox, 5, bottom + 36, 120, kButton);
  place(DegradeMaskedSwitch, 130, bottom + 36, 70, kButton);
  place(CurvesImportInvertedGlyphSwitch, 205, bottom + 36, 120, kButton);
  // These come last because the wheel background, the rail and the histograms are painted to the
  // sizes just set.
  UpdateCurvesWheelsVisibility();
  DrawCurvesHistograms(false);
}

// Refreshes the pictures behind both editors. With recompute false, a histogram is counted anew
// only if its dirty flag is set; the drawing is done either way, since the size or the selected
// curve may have changed. On a hidden page it returns at once, which is why showing the tab calls
// it again.
void TChromletMainForm::DrawCurvesHistograms(bool recompute) {
  if (!PageShown(CurvesTabSheet) || CurvesMRGBGraphBox == nullptr) return;
  try {
    TChromletPreset* preset = State.Preset.get();
    // A missing preset gives null input LUTs, which are passed on as they are, so the histograms
    // can also be asked for before a preset exists.
    const T3DLut* modelInput = preset != nullptr ? EffectInputLut(preset->ModelCurves) : nullptr;
    const T3DLut* curvesInput = preset != nullptr ? EffectInputLut(preset->Curves) : nullptr;
    const int32_t mode = CurvesMasterModeGlyphSwitch != nullptr ? CurvesMasterModeGlyphSwitch->SelectorPosition() : 0;
    {
      // The stage LUTs are the calculator's: read between its passes.
      const TDocumentMutex::TMainScope held(State.DocumentMutex, true);
      CalcCurvesHistograms(State.ViewSource, modelInput, curvesInput, mode, recompute || Distributions.SatLumDirty,
                           recompute || Distributions.RGBDirty, Distributions, CurvesHistograms);
    }
    // Draws at the exact size of the plot area, so the bars line up with the curve's pixels. Plots
    // of two pixels or less are skipped, as happens before the first layout.
    auto draw = [](TEnvelopeGraphBox* box, const TSample32& hist) {
      if (box == nullptr || box->PlotWidth() <= 2 || box->PlotHeight() <= 2) return;
      TImage32 picture;
      picture.Init();
      if (!picture.Alloc(box->PlotWidth(), box->PlotHeight())) return;
      DrawSampleHistogram(hist, picture, false);
      // The histogram leaves its alpha bytes clear: shown opaque.
      QImage image(picture.Width, picture.Height, QImage::Format_RGB32);
      if (image.isNull()) return;
      Image32CopyTo(picture, image);
      picture.Dispose();
      box->SetBackground(image);
    };
    // The item number can be -1 when nothing is selected; it is raised to 0 so that the first
    // curve's histogram is shown.
    draw(CurvesSaturationLuminanceGraphBox, SatLumHistogramFor(CurvesHistograms, std::max(0, SatLumRadioGroup->ItemIndex())));
    draw(CurvesMRGBGraphBox, MasterRGBHistogramFor(CurvesHistograms, std::max(0, CurvesMRGBRadioGroup->ItemIndex())));
  } catch (...) {
    ShowMessageProc("Exception in DrawCurvesHistograms");
  }
}

// The wheels and the colour curve editor share the same place, so exactly one of the two sets is
// shown. The wheels need a ring mode and item 1: in 3-Way with item 0 selected the Master curve
// editor stays, and choosing item 1 swaps it for the wheels and the ring slider.
void TChromletMainForm::UpdateCurvesWheelsVisibility() {
  const int32_t mode = CurvesMasterModeGlyphSwitch != nullptr ? CurvesMasterModeGlyphSwitch->SelectorPosition() : 0;
  const bool wheels = (mode == 7 || mode == 8) && CurvesMRGBRadioGroup != nullptr && CurvesMRGBRadioGroup->ItemIndex() == 1;
  for (QWidget* w : {static_cast<QWidget*>(ColorWheelOffset), static_cast<QWidget*>(ColorWheelGamma),
                     static_cast<QWidget*>(ColorWheelGain), static_cast<QWidget*>(RingsMultiRangeScrollBar)})
    if (w != nullptr) w->setVisible(wheels);
  if (CurvesMRGBGraphBox != nullptr) CurvesMRGBGraphBox->setVisible(!wheels);
  if (wheels) {
    // Painted only when the wheels are shown, as the loop over the pixels is costly and its result
    // would not be seen.
    DrawCurvesWheelBackground();
    LogImageToolRects();
  }
}

void TChromletMainForm::DrawCurvesWheelBackground() {
  if (ColorWheelOffset == nullptr) return;
  // The layout gives all three wheels the same size, so the first one stands for the others and a
  // single picture serves them. Fifteen rows of the control's height are left out, which makes the
  // picture nearly square: 200 x 214 gives 200 x 199.
  const int32_t w = ColorWheelOffset->width(), h = ColorWheelOffset->height() - 15;
  if (w < 8 || h < 8) return;
  // Each point painted with the cast the wheels give it: the hues lie where the grade puts them.
  QImage wheel(w, h, QImage::Format_RGB32);
  wheel.fill(QColor(0x20, 0x20, 0x20));
  const float cx = float(w - 1) / 2, cy = float(h - 1) / 2;
  const float radius = std::max(1.0f, float(std::min(w, h)) / 2 - float(ColorWheelOffset->Margin()));
  auto byte = [](float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // Turns the pixel into a point on a unit disc, with v pointing up while y counts down.
      // Points beyond radius 1 keep the grey fill. The wheel's own margin is taken off the radius,
      // so the disc fits the area where the handle moves.
      const float u = (float(x) - cx) / radius, v = (cy - float(y)) / radius;
      if (u * u + v * v > 1.0f) continue;
      float r = 0, g = 0, b = 0;
      WheelDotToRGBOffsets(r, g, b, u, v, 0.0f);
      // The offsets tint a mid grey of 0.55. An offset of 1 reaches 1.0 and one of -1 reaches
      // 0.10, so offsets from -1 to 1 show without clipping.
      wheel.setPixel(x, y, qRgb(byte(0.55f + 0.45f * r), byte(0.55f + 0.45f * g), byte(0.55f + 0.45f * b)));
    }
  for (TColorWheelController* c : {ColorWheelOffset, ColorWheelGamma, ColorWheelGain})
    if (c != nullptr) c->SetBackground(wheel);
}

// Brings the captions, colours and visible controls of the colour half into line with the master
// mode. The order matters: the selector is rebuilt first, because the colouring and the choice
// between editor and wheels at the end read its selected item.
void TChromletMainForm::UpdateRGBCurvesNamesAndColors() {
  const int32_t mode = CurvesMasterModeGlyphSwitch->SelectorPosition();
  // The order of the Master and RGB curves is offered in modes 0 to 2 and in the ring modes; the
  // switch is hidden in the CMYK and RGBW modes 3 to 6.
  CurvesMasterBeforeAfterGlyphSwitch->setVisible(mode <= 2 || mode == 7 || mode == 8);
  const std::vector<std::string> items = CurvesMRGBItemsOfMode(mode);
  std::u16string joined;
  for (const std::string& s : items) joined += UTF8ToWide(s.empty() ? s : _(s.c_str())) + u"\n";
  // The joined text is compared first so that the buttons are rebuilt only when the captions
  // really change, for example from Normal to CMYK but not from CMYK to CMYK2. The newline after
  // each item has to match the form GetText returns, or each call would rebuild them.
  if (CurvesMRGBRadioGroup->Items().GetText() != joined) {
    const int32_t index = CurvesMRGBRadioGroup->ItemIndex();
    // Refilling the list and selecting an item again can run the change handlers; while this lock
    // is held they do not treat it as an edit by the user.
    const TUpdateLockGuard lock(State.UpdateLock);
    CurvesMRGBRadioGroup->Items().BeginUpdate();
    CurvesMRGBRadioGroup->Items().Clear();
    for (const std::string& s : items) CurvesMRGBRadioGroup->Items().Add(UTF8ToWide(s.empty() ? s : _(s.c_str())));
    CurvesMRGBRadioGroup->Items().EndUpdate();
    // Keeps the user's selection across the rebuild. The ring modes have just two usable items, so
    // Green (2) becomes Rings (1) there.
    CurvesMRGBRadioGroup->SetItemIndex((mode == 7 || mode == 8) ? std::min(index, 1) : index);
    // The switches are new buttons: bind them again.
    BindStepRows(TBindingStep::Curves);
    if (StyleGui1 != nullptr) StyleGui1->UpdateGui(CurvesMRGBRadioGroup, false, StyleGui1->BackgroundColor());
  }
  if (mode == 7 || mode == 8) {
    for (int32_t i = 0; i < 3; ++i) RingsMultiRangeScrollBar->SetDotColor(i, RingThumbColour(mode, i));
  }
  if (mode == 7) {
    ColorWheelOffset->SetCaption(U(_("Offset")));
    ColorWheelGamma->SetCaption(U(_("Gamma")));
    ColorWheelGain->SetCaption(U(_("Gain")));
  } else if (mode == 8) {
    ColorWheelOffset->SetCaption(U(_("Shadows")));
    ColorWheelGamma->SetCaption(U(_("Midtones")));
    ColorWheelGain->SetCaption(U(_("Highlights")));
  }
  // The rail shows the graded grey axis, and the two ring modes grade differently, so a change of
  // mode needs a new rail even when no thumb moved.
  if (mode == 7 || mode == 8) DrawRingRail();
  RGBCurvesHueGlyphScrollBarChange(false);
  UpdateCurvesWheelsVisibility();
}

// Paints the slider's rail as a grey ramp seen through the current curves step, so the user sees
// which tones each split touches. It is called on each ring movement, which is why it works on a
// small LUT and not on the image.
void TChromletMainForm::DrawRingRail() {
  if (RingsMultiRangeScrollBar == nullptr) return;
  const int32_t w = RingsMultiRangeScrollBar->width(), h = RingsMultiRangeScrollBar->height();
  TChromletPreset* preset = State.Preset.get();
  // The minimum width of 4 also keeps the divisor w - 3 below at 1 or more.
  if (w < 4 || h < 4 || preset == nullptr || preset->Curves == nullptr) return;
  try {
    // The step on a small identity LUT, read along its grey axis.
    constexpr int32_t kRailLutSize = 25;
    T3DLut lut;
    if (!lut.SetSize(kRailLutSize)) return;
    lut.SetDefault();
    {
      // The step is shared with the calculator, so it is run under the document lock; the scope
      // ends before the painting, which needs only the local LUT. Process reads and writes the
      // same LUT.
      const TDocumentMutex::TMainScope held(State.DocumentMutex, true);
      TColorModelPreferences prefs{};
      prefs.GammaKind = BakeInputs().ImageGammaKind;
      preset->Curves->Process(&lut, &lut, prefs);
    }
    QImage rail(w, h, QImage::Format_RGB32);
    rail.fill(QColor(0x20, 0x20, 0x20));
    const int32_t top = h / 2 - 4, bottom = h / 2 + 4;
    auto byte = [](float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    // One column on each side is left for the frame. The ramp runs from exactly 0 at x = 1 to
    // exactly 1 at x = w - 2, because (w - 3) / (w - 3) is 1.
    for (int32_t x = 1; x < w - 1; ++x) {
      float r = float(x - 1) / float(w - 3), g = r, b = r;
      lut.ProcessColorTetrahedralSingle(r, g, b);
      const QRgb c = qRgb(byte(r), byte(g), byte(b));
      // With h = 25 the band runs from row 8 to row 16; the frame takes these two rows and the
      // ramp fills rows 9 to 15 between them.
      for (int32_t y = top + 1; y < bottom; ++y) rail.setPixel(x, y, c);
    }
    QPainter frame(&rail);
    frame.setPen(QColor(96, 96, 96));
    frame.drawRect(0, top, w - 1, bottom - top);
    // The painter is ended before the image is handed over, so that no painter is still active on
    // it.
    frame.end();
    RingsMultiRangeScrollBar->SetPicRail(rail);
  } catch (...) {
    ShowMessageProc("Exception in DrawRingRail");
  }
}

void TChromletMainForm::Editmastercurve1Click(int32_t tag) {
  if (tag < 1 || tag > 5 || CurvesMRGBGraphBox == nullptr) return;
  // Brings the Curves page forward before a curve is chosen, so that the change handlers find the
  // page shown and the focus at the end lands on a visible editor.
  PagesRadioGroup->SetItemIndex(4);
  ShowPage(4);
  if (tag == 1) {
    SatLumRadioGroup->SetItemIndex(0);
    ActiveCurveBox = CurvesSaturationLuminanceGraphBox;
  } else {
    // Tags 2 to 5 select colour items 0 to 3. In the ring modes the items above 1 do not exist as
    // curves, and CurvesMRGBRadioGroupChange brings the choice back to 1.
    CurvesMRGBRadioGroup->SetItemIndex(tag - 2);
    ActiveCurveBox = CurvesMRGBGraphBox;
  }
  ActiveCurveBox->setFocus();
}

// Gives the four curves their line colours. fromSlider tells a user's movement, which also needs a
// new image, from a plain refresh after a change of mode or selection.
void TChromletMainForm::RGBCurvesHueGlyphScrollBarChange(bool fromSlider) {
  if (CurvesMRGBGraphBox == nullptr) return;
  const int32_t mode = CurvesMasterModeGlyphSwitch->SelectorPosition();
  const bool masterSelected = CurvesMRGBRadioGroup->ItemIndex() == 0;
  // The slider is in degrees and the polar hue in whole turns, with the opposite sign: 90 becomes
  // -0.25.
  const float turn = -static_cast<float>(RGBCurvesHueGlyphScrollBar->GetValue()) / 360.0f;
  // $00BBGGRR colours of the R, G, B curves (C, M, Y in the CMYK modes), turned in hue.
  const bool cmyk = mode == 3 || mode == 4;
  const TRGB base[3] = {cmyk ? TRGB{0, 1, 1} : TRGB{1, 0, 0}, cmyk ? TRGB{1, 0, 1} : TRGB{0, 1, 0},
                        cmyk ? TRGB{1, 1, 0} : TRGB{0, 0, 1}};
  // The grey Master line is brighter while its item is selected; the loop below does the reverse
  // for the three channel lines.
  CurvesMRGBGraphBox->GetEnvelope(0).LineColor = masterSelected ? 0x00B0B0B0 : 0x00808080;
  for (int c = 0; c < 3; ++c) {
    float hue = 0, chroma = 0, l = 0;
    RGBtoSXYePolarSingle(base[c][0], base[c][1], base[c][2], hue, chroma, l);
    float r = base[c][0], g = base[c][1], b = base[c][2];
    // With no turn the base colour is used as it stands, which avoids small rounding differences
    // from the trip through the polar form.
    if (turn != 0) SXYePolartoRGBSingle(hue + turn, chroma, l, r, g, b);
    auto byte = [](float v) { return static_cast<int32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    int32_t rr = byte(r), gg = byte(g), bb = byte(b);
    if (masterSelected) {
      // Dims the channel lines to a quarter while the Master curve is selected: 255 becomes 252 /
      // 4 = 63.
      rr = (rr & 252) / 4;
      gg = (gg & 252) / 4;
      bb = (bb & 252) / 4;
    }
    CurvesMRGBGraphBox->GetEnvelope(c + 1).LineColor = rr | (gg << 8) | (bb << 16);
  }
  CurvesMRGBGraphBox->Invalidate();
  // While the update lock is held, the caller asks for the image itself once its whole change is
  // done.
  if (fromSlider && State.UpdateLock.load() <= 0) {
    InvalidateStages(0);
    State.UpdateImage(true, false);
  }
}

// ---------------------------------------------------------------------------------------------
// Handlers

void TChromletMainForm::CurvesLuminanceGraphBoxChange(TEnvelopeGraphBox* sender) {
  try {
    // Changes that arrive before the form is shown come from setting up the page, not from the
    // user, and are dropped.
    if (!State.FormShown.load() || sender == nullptr) return;
    ActiveCurveBox = sender;
    // Moving a point also turns on what is needed to see it: the curve's switch, the page's switch
    // and the active effect of the chain. Under the update lock this is skipped, so that loading a
    // preset or an undo step does not turn on curves that were saved as off.
    if (State.UpdateLock.load() <= 0) {
      if (sender == CurvesMRGBGraphBox) {
        // The colour group has two switches for four curves: 0 for envelope 0 and 1 shared by
        // envelopes 1 to 3.
        CurvesMRGBRadioGroup->SetSwitchState(sender->CurrentEnvelope() == 0 ? 0 : 1, true);
      } else if (sender == CurvesSaturationLuminanceGraphBox) {
        SatLumRadioGroup->SetSwitchState(std::clamp(SatLumRadioGroup->ItemIndex(), 0, 3), true);
      }
      SetPageSwitch(4, true);
      if (State.Preset && State.Preset->Chain != nullptr) State.Preset->Chain->EnableActiveEffect();
    }
    ImageChanged();
    sender->Invalidate();
    InvalidateStages(0);
    State.UpdateImage(true, false);
  } catch (...) {
    ShowMessageProc("Exception in CurvesLuminanceGraphBoxChange");
  }
}

// Gives the translated name used in undo steps. The index is clamped to 0..3. Modes 3 and 4 name
// the curves by ink; each other mode uses Master, Red, Green and Blue.
std::string TChromletMainForm::CurveName(TEnvelopeGraphBox* box, int32_t index) const {
  index = std::clamp(index, 0, 3);
  if (box == CurvesSaturationLuminanceGraphBox) return _(kModelCurveNames[index]);
  const int32_t mode = CurvesMasterModeGlyphSwitch != nullptr ? CurvesMasterModeGlyphSwitch->SelectorPosition() : 0;
  return _((mode == 3 || mode == 4) ? kCMYKCurveNames[index] : kColorCurveNames[index]);
}

void TChromletMainForm::CurvesLuminanceGraphBoxChangeEnd(TEnvelopeGraphBox* sender) {
  try {
    if (sender == nullptr) return;
    // Runs the change handler once more, so that the last position is applied and the switches are
    // on before the undo step stores the state.
    CurvesLuminanceGraphBoxChange(sender);
    if (State.UpdateLock.load() > 0) return;
    const std::string name = CurveName(sender, sender->CurrentEnvelope());
    const TEnvelopeDots& curve = sender->CurrentCurve();
    // The translated formats must keep %s and %d in this order. The length is bounded, so a long
    // translation is cut and does not overrun the buffer. Points are counted from 1 for the user:
    // dot 2 on the Red curve gives "Red curve point 3 change".
    char text[128];
    if (curve.SelectedDot >= 0 && curve.SelectedDot < curve.Count)
      std::snprintf(text, sizeof text, _("%s curve point %d change").c_str(), name.c_str(), curve.SelectedDot + 1);
    else
      std::snprintf(text, sizeof text, _("%s curve change").c_str(), name.c_str());
    RecordUndoStep(text);
    Distributions.Curves2DDirty = true;
  } catch (...) {
    ShowMessageProc("Exception in CurvesLuminanceGraphBoxChangeEnd");
  }
}

void TChromletMainForm::SatLumRadioGroupChange() {
  if (CurvesSaturationLuminanceGraphBox == nullptr) return;
  CurvesSaturationLuminanceGraphBox->SetCurrentEnvelope(std::clamp(SatLumRadioGroup->ItemIndex(), 0, 3));
  DrawCurvesHistograms(false);
}

// Changes the curve alone. Switches, repainting, undo and the image are left to the callers, which
// often reset several curves and want one undo step for them together.
void TChromletMainForm::ResetModelCurve(int32_t index) {
  TEnvelopeDots& c = CurvesSaturationLuminanceGraphBox->GetEnvelope(index);
  // Luminance and Sat/Sat on the diagonal; Sat/Luma and Luma/Sat flat in the middle.
  if (index == 1 || index == 2) c.ResetFlat(16387, 2);
  else c.ResetDots(2);
  c.Recalc();
}

void TChromletMainForm::SatLumRadioGroupSwitchClick(TController* sender) {
  try {
    int32_t button = -1;
    // Finds which switch was clicked by comparing control addresses; a sender that is not one of
    // the four ends the handler without effect.
    for (int32_t i = 0; i < 4; ++i)
      if (static_cast<TController*>(SatLumRadioGroup->GetSwitchControl(i)) == sender) button = i;
    if (button < 0) return;
    const std::string name = _(kModelCurveNames[button]);
    // Ctrl wins over Shift when both are held. It resets the curve and forces the switch off, and
    // Shift smooths the curve and forces the switch on, so in both cases the toggle made by the
    // click itself is overridden.
    if (IsCtrlDown()) {
      ResetModelCurve(button);
      SatLumRadioGroup->SetSwitchState(button, false);
      RecordUndoStep(_("Reset ") + name + _(" curve"));
    } else if (IsShiftDown()) {
      TEnvelopeDots& c = CurvesSaturationLuminanceGraphBox->GetEnvelope(button);
      c.SmoothXY();
      c.ThinOut();
      c.Recalc();
      SatLumRadioGroup->SetSwitchState(button, true);
      RecordUndoStep(_("Smooth ") + name + _(" curve"));
    } else {
      SetPageSwitch(4, true);
      // Read after the click, so this is the new state, and the undo text names what the user has
      // just done.
      const bool on = SatLumRadioGroup->GetSwitchState(button);
      RecordUndoStep((on ? _("Turn on ") : _("Turn off ")) + name + _(" curve"));
    }
    CurvesSaturationLuminanceGraphBox->Invalidate();
    InvalidateStages(0);
    State.UpdateImage(true, false);
  } catch (...) {
    ShowMessageProc("Exception in SatLumRadioGroupSwitchClick");
  }
}

void TChromletMainForm::CurvesMRGBRadioGroupChange() {
  try {
    if (CurvesMRGBGraphBox == nullptr) return;
    const int32_t mode = CurvesMasterModeGlyphSwitch->SelectorPosition();
    int32_t index = CurvesMRGBRadioGroup->ItemIndex();
    // Items 2 and 3 have empty captions in the ring modes, so choosing one is replaced by item 1
    // and this call ends without touching the editor.
    if ((mode == 7 || mode == 8) && index > 1) {
      CurvesMRGBRadioGroup->SetItemIndex(1);
      return;
    }
    CurvesMRGBGraphBox->SetCurrentEnvelope(std::clamp(index, 0, 3));
    RGBCurvesHueGlyphScrollBarChange(false);
    DrawCurvesHistograms(false);
    UpdateCurvesWheelsVisibility();
    // The focus decides which editor receives a colour picked on the image, see CurvesMouseDown,
    // so choosing a curve also moves the focus. It is skipped while the wheels cover the editor or
    // another page is shown.
    if (CurvesMRGBGraphBox->isVisible() && PageShown(CurvesTabSheet)) CurvesMRGBGraphBox->setFocus();
  } catch (...) {
    ShowMessageProc("Exception in CurvesMRGBRadioGroupChange");
  }
}

void TChromletMainForm::ResetColorCurves(bool master, bool rgb) {
  // The flags choose the range: master alone gives index 0, rgb alone gives 1 to 3, and both give
  // 0 to 3. With neither the loop starts at 1 and ends before 1, so nothing is reset.
  for (int32_t i = master ? 0 : 1; i < (rgb ? 4 : 1); ++i) {
    TEnvelopeDots& c = CurvesMRGBGraphBox->GetEnvelope(i);
    c.ResetDots(2);
    c.Recalc();
  }
}

void TChromletMainForm::CurvesMRGBRadioGroupSwitchClick(TController* sender) {
  try {
    int32_t button = -1;
    // Only the first two items carry switches: 0 for Master, 1 for the three channel curves
    // together.
    for (int32_t i = 0; i < 2; ++i)
      if (static_cast<TController*>(CurvesMRGBRadioGroup->GetSwitchControl(i)) == sender) button = i;
    if (button < 0) return;
    if (IsCtrlDown()) {
      CurvesMRGBRadioGroup->SetSwitchState(button, false);
      ResetColorCurves(button == 0, button == 1);
      RecordUndoStep(button == 0 ? _("Reset Master curve") : _("Reset RGB curves"));
    } else if (IsShiftDown()) {
      CurvesMRGBRadioGroup->SetSwitchState(button, true);
      for (int32_t i = button == 0 ? 0 : 1; i < (button == 0 ? 1 : 4); ++i) {
        TEnvelopeDots& c = CurvesMRGBGraphBox->GetEnvelope(i);
        c.SmoothXY();
        c.ThinOut();
        c.Recalc();
      }
      RecordUndoStep(button == 0 ? _("Smooth Master curve") : _("Smooth RGB curves"));
    } else {
      // Alt on the Master switch is a gentle reset: each click pulls the curve a tenth of the way
      // to the diagonal. The click has already toggled the switch, so it is set back to on, or the
      // softened curve would not be applied. Alt on the RGB switch acts as a plain click.
      if (IsAltDown() && button == 0) {
        CurvesMRGBRadioGroup->SetSwitchState(0, true);
        CurvesMRGBGraphBox->GetEnvelope(0).BlendTowardDiagonal(0.1f);
        CurvesMRGBGraphBox->GetEnvelope(0).Recalc();
        RecordUndoStep(_("Partial Master curve Reset"));
      } else {
        SetPageSwitch(4, true);
        Distributions.Curves2DDirty = Distributions.ExtLutDirty = true;
        const bool on = CurvesMRGBRadioGroup->GetSwitchState(button);
        RecordUndoStep(std::string(button == 0 ? _("Switch Master curve ") : _("Switch RGB curves ")) +
                       (on ? _("On") : _("Off")));
      }
    }
    CurvesMRGBGraphBox->Invalidate();
    InvalidateStages(0);
    State.UpdateImage(true, false);
  } catch (...) {
    ShowMessageProc("Exception in CurvesMRGBRadioGroupSwitchClick");
  }
}

void TChromletMainForm::CurvesMasterModeGlyphSwitchChange() {
  try {
    // The captions and wheels are brought up to date before the histograms, since the histogram
    // shown depends on the selected item, which the rebuild may change.
    UpdateRGBCurvesNamesAndColors();
    Distributions.RGBDirty = true;
    PageControl1Change(nullptr);
    DrawCurvesHistograms(false);
  } catch (...) {
    ShowMessageProc("Exception in TChromletMainForm.CurvesMasterModeGlyphSwitchChange");
  }
}

// Handles the part of a mode change that belongs to the user's click: saving the wheels' look, the
// undo step and the new image. The appearance is refreshed separately in
// CurvesMasterModeGlyphSwitchChange.
void TChromletMainForm::CurvesMasterModeGlyphSwitchClick() {
  try {
    const int32_t now = CurvesMasterModeGlyphSwitch->SelectorPosition();
    const int32_t before = CurvesMasterModeGlyphSwitch->PreviousItemIndex();
    TChromletPreset* preset = State.Preset.get();
    // Baking happens only from a ring mode to Normal or Uniform. Going from 3-Way to S/M/H, or to
    // modes 2 to 6, leaves both the wheels and the curves as they are. It is done before the undo
    // step, so that the step contains the baked curves.
    if ((before == 7 || before == 8) && (now == 0 || now == 1) && preset != nullptr && preset->Curves != nullptr) {
      // The wheels' look goes into the R, G and B curves so that leaving the mode keeps it.
      BakeWheelsIntoCurves(before);
      CurvesMRGBGraphBox->Invalidate();
    }
    RecordUndoStep(_("Switch curves mode"));
    InvalidateStages(0);
    State.UpdateImage(true, false);
  } catch (...) {
    ShowMessageProc("Exception in CurvesMasterModeGlyphSwitchClick");
  }
}

void TChromletMainForm::BakeWheelsIntoCurves(int32_t mode) {
  TChromletPreset* preset = State.Preset.get();
  if (preset == nullptr || preset->Curves == nullptr) return;
  TRGBCurvesAdjustments& step = *preset->Curves;
  // With all three wheels neutral there is no look to carry over, so the function returns early
  // and the existing R, G and B curves are kept and not overwritten.
  bool rest = true;
  for (TColorWheelController* w : {ColorWheelOffset, ColorWheelGamma, ColorWheelGain}) rest = rest && w->IsNeutral();
  if (rest) return;
  TEnvelopeDots& r = CurvesMRGBGraphBox->GetEnvelope(1);
  TEnvelopeDots& g = CurvesMRGBGraphBox->GetEnvelope(2);
  TEnvelopeDots& b = CurvesMRGBGraphBox->GetEnvelope(3);
  // The mode left, not the new one, decides how the wheel points are read: 3-Way turns them into
  // lift, gamma and gain values, and S/M/H into colour offsets weighted by the three splits.
  if (mode == 7) {
    TLGGValues values{};
    ColorWheelsToLGG(step.Offset->Point, step.Gamma->Point, step.Gain->Point, values);
    SOPToCurves(values, r, g, b);
  } else {
    TWheelOffsets wheels;
    ColorWheelsToRGBOffsets(step.Offset->Point, step.Gamma->Point, step.Gain->Point, wheels.Wheels);
    // The slider counts in thousandths, so a thumb at 333 gives a split of 0.333.
    for (int i = 0; i < 3; ++i) wheels.Splits[i] = static_cast<float>(step.Ranges->GetValue(i)) / 1000.0f;
    SMHWheelsToCurves(wheels, r, g, b);
  }
  for (TEnvelopeDots* c : {&r, &g, &b}) c->Recalc();
  // Centred after the curves have been written, since the conversion above reads the points. From
  // here on the look is held by the curves alone, and a later bake finds neutral wheels and
  // changes nothing.
  for (TColorWheelController* w : {ColorWheelOffset, ColorWheelGamma, ColorWheelGain}) w->ResetPoint();
}

void TChromletMainForm::CurvesMasterBeforeAfterGlyphSwitchClick() {
  // Swapping the order moves no point, yet it changes the combined result, so both flags are set
  // by hand here.
  Distributions.Curves2DDirty = Distributions.ExtLutDirty = true;
  RecordUndoStep(_("Switch Master/RGB curve order"));
  InvalidateStages(0);
  State.UpdateImage(true, false);
}

void TChromletMainForm::CurvesRGBDepthGlyphScrollBarChange() {
  Distributions.Curves2DDirty = true;
  ImageChanged();
  InvalidateStages(0);
  if (State.UpdateLock.load() <= 0) State.UpdateImage(true, false);
}

void TChromletMainForm::ColorWheelOffsetChange() {
  // While the lock is held the wheels are being set by code, by a reset for instance. The rail is
  // still redrawn, but no switch is turned on and no image is asked for.
  if (State.UpdateLock.load() > 0) return DrawRingRail();
  CurvesMRGBRadioGroup->SetSwitchState(1, true);
  SetPageSwitch(4, true);
  if (State.Preset && State.Preset->Chain != nullptr) {
    State.Preset->Chain->EnableActiveEffect();
    State.Preset->Chain->InvalidateActiveBlock();
  }
  // After the switch: the rail shows the wheels as the grade applies them.
  DrawRingRail();
  InvalidateStages(0);
  State.UpdateImage(true, false);
}

void TChromletMainForm::ColorWheelOffsetChangeEnd(TColorWheelController* wheel) {
  if (State.UpdateLock.load() > 0) return;
  const bool threeWay = CurvesMasterModeGlyphSwitch->SelectorPosition() == 7;
  // A wheel that is neither of the first two counts as the third, so the index stays within the
  // name tables.
  const int32_t i = wheel == ColorWheelOffset ? 0 : wheel == ColorWheelGamma ? 1 : 2;
  static const char* const kThreeWay[3] = {"Change Offset ring", "Change Gamma ring", "Change Gain ring"};
  static const char* const kSMH[3] = {"Change Shadows ring", "Change Midtones ring", "Change Highlights ring"};
  RecordUndoStep(_(threeWay ? kThreeWay[i] : kSMH[i]));
}

// Resets one half of the page: true for the four model curves, false for the colour curves, wheels
// and splits. Each branch also turns its switches off and records its own undo step; the image
// update is shared at the end.
void TChromletMainForm::CurvesResetLumaGlyphSwitchClick(bool model) {
  try {
    if (model) {
      for (int32_t i = 0; i < 4; ++i) {
        ResetModelCurve(i);
        SatLumRadioGroup->SetSwitchState(i, false);
      }
      CurvesSaturationLuminanceGraphBox->Invalidate();
      RecordUndoStep(_("Reset Model curves"));
    } else {
      ResetColorCurves(true, true);
      {
        // Without this lock each ResetPoint could reach ColorWheelOffsetChange as a user's
        // movement, which would turn the RGB switch back on and ask for an image per wheel.
        const TUpdateLockGuard lock(State.UpdateLock);
        for (TColorWheelController* w : {ColorWheelOffset, ColorWheelGamma, ColorWheelGain}) w->ResetPoint();
        // Ends first, so the middle thumb always lands between them.
        TMultiRangeScrollBar& rings = *RingsMultiRangeScrollBar;
        rings.Loading = true;
        rings.SetDotPosition(0, rings.Min());
        rings.SetDotPosition(2, rings.Max());
        // The slider runs from 0 to 1000, so the middle split returns to 500.
        rings.SetDotPosition(1, rings.Max() / 2);
        rings.Loading = false;
        rings.update();
      }
      DrawRingRail();
      for (int32_t i = 0; i < 2; ++i) CurvesMRGBRadioGroup->SetSwitchState(i, false);
      CurvesMRGBGraphBox->Invalidate();
      RecordUndoStep(_("Reset Master & RGB curves"));
    }
    InvalidateStages(0);
    State.UpdateImage(true, false);
  } catch (...) {
    ShowMessageProc("Exception in CurvesResetLumaGlyphSwitchClick");
  }
}

void TChromletMainForm::CurvesRGBResetGlyphSwitchClick(bool fromPageSwitch) {
  // Read before the guard below takes the lock, because afterwards the count is above zero in any
  // case. If a caller already holds the lock, the undo step and the new image are left to that
  // caller.
  const bool wasLocked = State.UpdateLock.load() > 0;
  {
    const TUpdateLockGuard lock(State.UpdateLock);
    if (fromPageSwitch) {
      for (int32_t i = 0; i < 4; ++i) {
        ResetModelCurve(i);
        SatLumRadioGroup->SetSwitchState(i, false);
      }
    }
    ResetColorCurves(true, true);
    // 100 is the slider's default, at which the curves work at their own strength. Under the lock
    // this change asks for no image of its own.
    CurvesRGBDepthGlyphScrollBar->SetValue(100);
    SatLumRadioGroup->SetSwitchState(1, false);
    CurvesMRGBRadioGroup->SetSwitchState(0, false);
    CurvesMRGBRadioGroup->SetSwitchState(1, false);
    SetPageSwitch(4, false);
  }
  CurvesSaturationLuminanceGraphBox->Invalidate();
  CurvesMRGBGraphBox->Invalidate();
  Distributions.ABDirty = Distributions.CLDirty = true;
  if (!wasLocked) {
    RecordUndoStep(_("Curves Reset"));
    InvalidateStages(0);
    State.UpdateImage(true, false);
  }
}

void TChromletMainForm::ResetLabCurvesMenuItemClick() {
  // The same scheme as in CurvesRGBResetGlyphSwitchClick: a caller that holds the lock gets the
  // reset without an undo step or a new image.
  const bool wasLocked = State.UpdateLock.load() > 0;
  {
    const TUpdateLockGuard lock(State.UpdateLock);
    for (int32_t i = 0; i < 4; ++i) {
      ResetModelCurve(i);
      SatLumRadioGroup->SetSwitchState(i, false);
    }
    CurvesRGBDepthGlyphScrollBar->SetValue(100);
  }
  CurvesSaturationLuminanceGraphBox->Invalidate();
  Distributions.ABDirty = Distributions.CLDirty = true;
  if (!wasLocked) {
    RecordUndoStep(_("Model Curves Reset"));
    InvalidateStages(0);
    State.UpdateImage(true, false);
  }
}

void TChromletMainForm::CurvesTransposeGlyphSwitchChange() {
  // Item 0 inverts the Master curve alone; with another item selected the three channel curves are
  // inverted together, whichever of them is shown. The matching switch is turned on so that the
  // result is seen.
  if (CurvesMRGBRadioGroup->ItemIndex() == 0) {
    CurvesMRGBGraphBox->GetEnvelope(0).Transpose();
    CurvesMRGBGraphBox->GetEnvelope(0).Recalc();
    CurvesMRGBRadioGroup->SetSwitchState(0, true);
    RecordUndoStep(_("Master curve Invert"));
  } else {
    for (int32_t i = 1; i < 4; ++i) {
      CurvesMRGBGraphBox->GetEnvelope(i).Transpose();
      CurvesMRGBGraphBox->GetEnvelope(i).Recalc();
    }
    CurvesMRGBRadioGroup->SetSwitchState(1, true);
    RecordUndoStep(_("RGB curves Invert"));
  }
  SetPageSwitch(4, true);
  CurvesMRGBGraphBox->Invalidate();
  InvalidateStages(0);
  State.UpdateImage(true, false);
}

void TChromletMainForm::CurvesSmoothGlyphSwitchClick() {
  // Shift smooths the Master curve even when a channel item is selected. Unlike a Shift click on
  // the curve's switch, this button does not thin out the points and leaves the switches as they
  // are.
  if (IsShiftDown() || CurvesMRGBRadioGroup->ItemIndex() == 0) {
    TEnvelopeDots& c = CurvesMRGBGraphBox->GetEnvelope(0);
    c.SmoothXY();
    c.Recalc();
    RecordUndoStep(_("Smooth Master curve"));
  } else {
    {
      const TUpdateLockGuard lock(State.UpdateLock);
      for (int32_t i = 1; i < 4; ++i) {
        CurvesMRGBGraphBox->GetEnvelope(i).SmoothXY();
        CurvesMRGBGraphBox->GetEnvelope(i).Recalc();
      }
    }
    RecordUndoStep(_("Smooth RGB curves"));
  }
  CurvesMRGBGraphBox->Invalidate();
  InvalidateStages(0);
  State.UpdateImage(true, false);
}

void TChromletMainForm::Randomizecurves1Click() {
  const int32_t mode = CurvesMasterModeGlyphSwitch->SelectorPosition();
  {
    // Holds back the handlers while points, selection and switches are changed, so that the whole
    // action gives one undo step and one image at the end.
    const TUpdateLockGuard lock(State.UpdateLock);
    if (mode != 7 && mode != 8) {
      std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
      for (int32_t i = 1; i < 4; ++i) {
        TEnvelopeDots& c = CurvesMRGBGraphBox->GetEnvelope(i);
        // Makes three points, whose positions are then overwritten. X counts to 16384 and Y to
        // 32767. A draw of 0.5 puts the first point at Y = 0.05 * 32767 = 1638 and the middle one
        // at X = 0.65 * 16384 = 10650. The middle X stays between 0.2 and 0.8 of the range, so the
        // points keep their order.
        c.ResetDots(3);
        // Ends moved by up to 10 %, the middle point within 0.3 of the centre.
        c.Dots[0].Y = static_cast<int32_t>(std::lround(std::fabs(unit(Random)) * 0.1f * 32767.0f));
        c.Dots[2].Y = static_cast<int32_t>(std::lround((1.0f - std::fabs(unit(Random)) * 0.1f) * 32767.0f));
        c.Dots[1].X = static_cast<int32_t>(std::lround((0.5f + unit(Random) * 0.3f) * 16384.0f));
        c.Dots[1].Y = static_cast<int32_t>(std::lround((0.5f + unit(Random) * 0.3f) * 32767.0f));
        c.Recalc();
      }
    } else {
      std::uniform_int_distribution<int32_t> spot(-30, 30);
      for (TColorWheelController* w : {ColorWheelOffset, ColorWheelGamma, ColorWheelGain}) {
        w->ResetPoint();
        // Each wheel is moved from its centre by at most 30 of its 100 units per axis, which keeps
        // the random look moderate.
        w->MovePoint(spot(Random), spot(Random), 0);
      }
    }
    // Leaves the Master item, so that the curves or wheels just changed are the ones on view.
    if (CurvesMRGBRadioGroup->ItemIndex() == 0) CurvesMRGBRadioGroup->SetItemIndex(1);
    CurvesMRGBRadioGroup->SetSwitchState(1, true);
    SetPageSwitch(4, true);
  }
  CurvesMRGBGraphBox->Invalidate();
  RecordUndoStep(_("Randomize curves"), true);
  InvalidateStages(0);
  State.UpdateImage(true, false);
}

void TChromletMainForm::SwapLuminanceMastercurves1Click() {
  TEnvelopeDots swap;
  // Needs a third copy, because each CopyFrom overwrites its target. Both curves are recalculated
  // afterwards. Their switches are not swapped, so a curve moved to a side that is off has no
  // effect until that side is turned on.
  swap.CopyFrom(CurvesMRGBGraphBox->GetEnvelope(0));
  CurvesMRGBGraphBox->GetEnvelope(0).CopyFrom(CurvesSaturationLuminanceGraphBox->GetEnvelope(0));
  CurvesSaturationLuminanceGraphBox->GetEnvelope(0).CopyFrom(swap);
  CurvesMRGBGraphBox->GetEnvelope(0).Recalc();
  CurvesSaturationLuminanceGraphBox->GetEnvelope(0).Recalc();
  CurvesMRGBGraphBox->Invalidate();
  CurvesSaturationLuminanceGraphBox->Invalidate();
  RecordUndoStep(_("Swap Master and Luminance curves"));
  InvalidateStages(0);
  State.UpdateImage(true, false);
}

void TChromletMainForm::Removeshelfareas1Click(int32_t which) {
  static const char* const kNames[3] = {"Remove Luminance curve shelf areas", "Remove Master curve shelf areas",
                                        "Remove RGB curves shelf areas"};
  if (which == 0) {
    CurvesSaturationLuminanceGraphBox->GetEnvelope(0).RemoveShelfAreas();
    CurvesSaturationLuminanceGraphBox->GetEnvelope(0).Recalc();
  } else {
    // A value of 1 covers envelope 0 and a value of 2 covers envelopes 1 to 3, the same split as
    // the two switches of the colour group.
    for (int32_t i = which == 1 ? 0 : 1; i < (which == 1 ? 1 : 4); ++i) {
      CurvesMRGBGraphBox->GetEnvelope(i).RemoveShelfAreas();
      CurvesMRGBGraphBox->GetEnvelope(i).Recalc();
    }
    Distributions.Curves2DDirty = true;
  }
  CurvesMRGBGraphBox->Invalidate();
  CurvesSaturationLuminanceGraphBox->Invalidate();
  RecordUndoStep(_(kNames[std::clamp(which, 0, 2)]));
  InvalidateStages(0);
  State.UpdateImage(true, false);
}

void TChromletMainForm::RemoveRGBnonmonotonicdots1Click() {
  // The Master curve at index 0 is left out, here and in MakeRGBcurvesmonotonousClick. This one
  // works by taking points away, the other by making the curve monotonous.
  for (int32_t i = 1; i < 4; ++i) {
    CurvesMRGBGraphBox->GetEnvelope(i).RemoveNonMonotonicDots();
    CurvesMRGBGraphBox->GetEnvelope(i).Recalc();
  }
  CurvesMRGBGraphBox->Invalidate();
  RecordUndoStep(_("Remove non-monotonic points in RGB curves"));
  InvalidateStages(0);
  State.UpdateImage(true, false);
}

void TChromletMainForm::MakeRGBcurvesmonotonousClick() {
  for (int32_t i = 1; i < 4; ++i) {
    CurvesMRGBGraphBox->GetEnvelope(i).MakeMonotonous();
    CurvesMRGBGraphBox->GetEnvelope(i).Recalc();
  }
  CurvesMRGBGraphBox->Invalidate();
  RecordUndoStep(_("Make RGB curves monotonous"));
  InvalidateStages(0);
  State.UpdateImage(true, false);
}

// ---------------------------------------------------------------------------------------------
// The curve target tools on the image

TCurveSet TChromletMainForm::ColorCurveSet() const {
  // The set holds pointers into the editor and no copies: what a tool writes through it changes
  // the editor's curves at once. It is built anew for each mouse event. Index 0 is the Master
  // curve, 1 to 3 the channels, and the backups use the same order.
  TCurveSet set;
  for (int i = 0; i < 4; ++i) {
    set.Curves[size_t(i)] = &CurvesMRGBGraphBox->GetEnvelope(i);
    set.Backups[size_t(i)] = &CurvesMRGBGraphBox->BackupCurve(i);
  }
  return set;
}

// Takes a press on the image in one of three ways, in this order: a selected target tool sets or
// drags points, Shift with Ctrl pins the curves at the colour, and otherwise the colour's point is
// selected in the editor in use. An active tool therefore takes Shift and Ctrl for itself.
bool TChromletMainForm::CurvesMouseDown(const TToolEvent& e) {
  if (CurvesMRGBGraphBox == nullptr) return false;
  if (ActiveCurveBox != CurvesMRGBGraphBox && ActiveCurveBox != CurvesSaturationLuminanceGraphBox)
    ActiveCurveBox = CurvesMRGBGraphBox->hasFocus() ? CurvesMRGBGraphBox : CurvesSaturationLuminanceGraphBox;
  // The focus has the last word: the remembered editor is used only when neither of the two has
  // it.
  if (CurvesSaturationLuminanceGraphBox->hasFocus()) ActiveCurveBox = CurvesSaturationLuminanceGraphBox;
  else if (CurvesMRGBGraphBox->hasFocus()) ActiveCurveBox = CurvesMRGBGraphBox;
  const int32_t mode = CurvesMasterModeGlyphSwitch->SelectorPosition();
  const int32_t tool = Selected3(CurvesTATTypeRadioGroup);
  const TRGB stage3 = RGBOf(e.Colour);
  const bool shift = (e.Shift & kToolShift) != 0, ctrl = (e.Shift & kToolCtrl) != 0;
  if (tool >= 0) {
    CurvesMRGBRadioGroup->SetSwitchState(1, true);
    // In the CMYK and RGBW modes the black or white part lies in curve 0, so the tool needs both
    // switches on there; in the other modes the channel switch is enough.
    if (mode >= 3 && mode <= 6) CurvesMRGBRadioGroup->SetSwitchState(0, true);
    SetPageSwitch(4, true);
    // The colour and height of the press are kept, because CurvesMouseMove measures the whole drag
    // from them.
    CurveToolOrigin = stage3;
    CurveToolPressY = e.Y;
    TCurveSet set = ColorCurveSet();
    // Only the hue, saturation and luminance tools can be dragged, and only with Shift. The other
    // cases set a point that takes the clicked colour towards the brush colour and go on doing so
    // as the mouse moves.
    if (shift && (tool == kCurveHue || tool == kCurveSat || tool == kCurveLum)) {
      ImageMouse.CurveTargetDrag = true;
      CurveToolCurrent = CurvesSetPoint(set, mode, tool, stage3, stage3, true, true);
      // The drag sets its points itself: the curves stay as they were at the press.
      for (int i = 0; i < 4; ++i) set.Curves[size_t(i)]->CopyFrom(*set.Backups[size_t(i)]);
      UpdateToolCursor();
    } else {
      ImageMouse.CurveSetPointDrag = true;
      CurveToolCurrent = CurvesSetPoint(set, mode, tool, stage3, RGBOf(BrushColor), true, false);
    }
    CurvesMRGBGraphBox->Invalidate();
    InvalidateStages(0);
    State.UpdateImage(true, false);
    return true;
  }
  if (shift && ctrl) {
    TCurveSet set = ColorCurveSet();
    PinCurvesAtColor(set, (e.Colour >> 16) & 0xFF, (e.Colour >> 8) & 0xFF, e.Colour & 0xFF);
    CurvesMRGBGraphBox->Invalidate();
    InvalidateStages(0);
    State.UpdateImage(true, false);
    ReleaseImageMouse();
    return true;
  }
  // Select (or make) the curve point of the colour in the editor in use.
  TEnvelopeGraphBox* box = ActiveCurveBox;
  float x = 0;
  if (box == CurvesSaturationLuminanceGraphBox) {
    float l = 0, a = 0, b = 0;
    ColorToGridModel(e.In, l, a, b);
    const int32_t item = std::clamp(SatLumRadioGroup->ItemIndex(), 0, 3);
    // Gives the position along the curve's own input axis: lightness for Luminance and Sat/Luma,
    // the distance from grey for Luma/Sat and Sat/Sat. With a = 39 and b = 52 the distance is 65,
    // so x = 65 / 130 = 0.5.
    x = (item == 0 || item == 1) ? l / 100.0f : std::sqrt(a * a + b * b) / 130.0f;
  } else {
    float parts[3], master = 0;
    // The colour is split by the current mode, so that the position found is the one where that
    // mode's curve is really read. Envelope 0 takes the master part, 1 to 3 the channel parts.
    CurvesMasterModeSplit(stage3[0], stage3[1], stage3[2], mode, parts[0], parts[1], parts[2], master);
    const int32_t index = box->CurrentEnvelope();
    x = index == 0 ? master : parts[std::clamp(index - 1, 0, 2)];
  }
  // Clamped first, as a strong colour can exceed 1; then scaled to the curve's X range, so 0.5
  // becomes 8192.
  const int32_t px = static_cast<int32_t>(std::lround(std::clamp(x, 0.0f, 1.0f) * 16384.0f));
  TEnvelopeDots& curve = box->CurrentCurve();
  curve.SetMarkerX(px);
  // An existing point within 321 units, about 2 % of the range, is taken over, so repeated clicks
  // on similar colours do not pile up points. If there is none, the new point is placed on the
  // curve's present value and the curve keeps passing through it.
  int32_t dot = curve.FindDotNear(px, 321);
  if (dot < 0) {
    dot = curve.AddDot(px, curve.GetValue(px), 100);
    curve.Recalc();
  }
  box->EditPoint(dot);
  SetPickerTarget(box, px, 0);
  ImageWithZoom1->MouseForwardControl = box;
  return true;
}

// A missing group counts as nothing selected, so callers need just the one test for a negative
// number.
int32_t TChromletMainForm::Selected3(const TKivRadioGroup* group) const {
  return group != nullptr ? group->ItemIndex() : -1;
}

bool TChromletMainForm::CurvesMouseMove(const TToolEvent& e) {
  if (CurvesMRGBGraphBox == nullptr) return false;
  const int32_t mode = CurvesMasterModeGlyphSwitch->SelectorPosition();
  const int32_t tool = Selected3(CurvesTATTypeRadioGroup);
  TCurveSet set = ColorCurveSet();
  if (ImageMouse.CurveTargetDrag) {
    // The distance is taken from the press and not from the last event, so the steps do not add up
    // errors: pressed at 200 and now at 170 gives -30, whatever lay between.
    CurveTargetDrag(set, mode, tool, CurveToolOrigin, CurveToolCurrent, e.Y - CurveToolPressY);
  } else if (ImageMouse.CurveSetPointDrag && tool >= 0) {
    // The first flag is false here and true at the press, which tells the tool that this continues
    // a point already begun.
    CurveToolCurrent = CurvesSetPoint(set, mode, tool, RGBOf(e.Colour), RGBOf(BrushColor), false, false);
  } else {
    // No drag of this page is under way, so the event is left to others and nothing is redrawn.
    return false;
  }
  CurvesMRGBGraphBox->Invalidate();
  InvalidateStages(0);
  State.UpdateImage(true, false);
  return true;
}

bool TChromletMainForm::CurvesMouseUp(const TToolEvent& e) {
  // The curves picker's colour is the reference: show it.
  if (e.Shift == -1) return true;
  if (!ImageMouse.CurveTargetDrag && !ImageMouse.CurveSetPointDrag) return false;
  const int32_t tool = std::clamp(Selected3(CurvesTATTypeRadioGroup), 0, 7);
  // Recorded once at the release, so the whole drag is a single undo step. The flags are cleared
  // afterwards, and the cursor is updated last because it follows them.
  RecordUndoStep(_("Change RGB curves ") + _(kCurveToolNames[tool]));
  ImageMouse.CurveTargetDrag = ImageMouse.CurveSetPointDrag = false;
  UpdateToolCursor();
  return true;
}

}  // namespace chromlet
