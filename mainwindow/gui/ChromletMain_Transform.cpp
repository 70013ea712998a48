// The Transform page: the A/B grids with their selectors, switches, Hue/Sat/Lum boxes and
// popup menu, and the sliders of its basic panel.
#include <QAction>
#include <QInputDialog>
#include <QMenu>
#include <QTabWidget>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "colour/LibColorModels.h"
#include "colour/RGBLabXYZ.h"
#include "components/gui/DisplacementGrid.h"
#include "components/gui/GSwitch.h"
#include "components/gui/GlyphScrollBar.h"
#include "components/gui/GlyphScrollBarWithCaption.h"
#include "components/gui/KivComboBox.h"
#include "components/gui/KivImage.h"
#include "components/gui/KivPanel.h"
#include "components/gui/KivRadioGroup.h"
#include "components/gui/LabelBox.h"
#include "core/DebugLog.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "core/WindowHelpers.h"
#include "grading/ChromletPresets.h"
#include "grading/LUTProcessing_ABGrid.h"
#include "mainwindow/ChromletMain_Presets.h"
#include "mainwindow/gui/ChromletMain.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {

constexpr double kPi = std::numbers::pi;

std::u16string U(const std::string& text) { return UTF8ToWide(text); }

// Fixed-point text for the entry dialogs and undo names: 123.4 with 2 places gives "123.40".
std::string Decimals(double v, int places) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", places, v);
  return buffer;
}

// Hue in tenths of a degree, 0 lying 45 degrees from the +y axis.
int32_t DotHue(double x, double y) {
  // atan2 takes x first, so the angle is measured from the +y axis, and 1800 / pi turns radians
  // into tenths of a degree. A dot at (0, 1000) gives 450, or 45.0 degrees; (1000, 0) gives 450 -
  // 900 = -450, which wraps to 3150. The raw result lies between -1350 and 2250, so one addition
  // of 3600 is enough.
  int32_t h = static_cast<int32_t>(std::lround(450.0 - std::atan2(x, y) * 1800.0 / kPi));
  if (h < 0) h += 3600;
  return h;
}

double Radius(double x, double y) { return std::sqrt(x * x + y * y); }

// A circular grid's row-0 dot is the centre every spoke shares.
void ShareCentre(T2DEnvelopeDots& g, int32_t col) {
  // Copies the whole dot, with its value, pin and selection as well as its position. The edit
  // loops call it after each change in row 0, because otherwise the spokes would disagree about
  // their common point. Square grids are left alone.
  if (!g.Circular || col < 0 || col >= g.Cols || g.Rows <= 0) return;
  const TDotPoint centre = g.Dots[size_t(col)][0];
  for (int32_t c = 0; c < g.Cols; ++c) g.Dots[size_t(c)][0] = centre;
}

// The leading number of a typed text (blanks first; "," taken as "."); false without one.
bool LeadingNumber(const std::u16string& text, double& value) {
  // Parsing stops at the first character that does not belong to the number, so " 12,5 deg" gives
  // 12.5.
  std::string s = WideToUTF8(text);
  size_t i = s.find_first_not_of(" \t");
  if (i == std::string::npos) return false;
  s = s.substr(i);
  for (char& c : s)
    if (c == ',') c = '.';
  // std::from_chars accepts a minus sign but no plus sign, so a leading plus is taken off first.
  if (!s.empty() && s.front() == '+') s.erase(0, 1);
  const auto result = std::from_chars(s.data(), s.data() + s.size(), value);
  // from_chars also reads words such as "inf" and "nan"; isfinite turns them down, since the
  // callers go on to round the value to an integer.
  return result.ec == std::errc() && std::isfinite(value);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Building the page

void TChromletMainForm::CreateTransformPage() {
  // Creates the widgets first and attaches their handlers near the end, so the starting values set
  // on the way do not reach handlers that use widgets not yet created. The Qt parents own
  // everything made here.
  ABPanel = new TKivPanel(ABGridTabSheet);
  ABPanel->setObjectName(QStringLiteral("ABPanel"));
  BasicPanel = new TKivPanel(ABGridTabSheet);
  BasicPanel->setObjectName(QStringLiteral("BasicPanel"));

  // Takes the member pointer by reference, so the new switch is stored in the form's own field.
  // The caption is also the translation key.
  auto button = [this](TGlyphSwitch*& field, const char* name, const char* caption, TSwitchKind kind) {
    field = new TGlyphSwitch(ABPanel);
    field->setObjectName(QString::fromLatin1(name));
    field->SetKind(kind);
    field->SetCaption(U(_(caption)));
  };
  DisplacementGridBox1 = new TDisplacementGridBox(ABPanel);
  DisplacementGridBox1->setObjectName(QStringLiteral("DisplacementGridBox1"));
  DisplacementGridBox2 = new TDisplacementGridBox(ABPanel);
  DisplacementGridBox2->setObjectName(QStringLiteral("DisplacementGridBox2"));
  // Both boxes get the same coordinate range and ruler settings, since dots are copied, swapped
  // and selected between them by plain coordinates and indices.
  for (TDisplacementGridBox* box : {DisplacementGridBox1, DisplacementGridBox2}) {
    box->SetMinX(-1000);
    box->SetMaxX(1000);
    box->SetMinY(-1000);
    box->SetMaxY(1000);
    box->SetMargin(3);
    box->SetRulerShowCenter(true);
    box->RulerShowDiagonal = true;
    box->SetShowStartDotsPos(true);
    SetupGridBox(box);
  }
  DisplacementGridBox2->hide();
  // The label boxes and most commands act on ActiveGridBox. It starts as the first grid, the only
  // one visible until Double is on.
  ActiveGridBox = DisplacementGridBox1;

  GridSizeRadioGroup = new TKivRadioGroup(ABPanel);
  GridSizeRadioGroup->setObjectName(QStringLiteral("GridSizeRadioGroup"));
  GridSizeRadioGroup->SetColumns(8);
  GridSizeRadioGroup->Items().BeginUpdate();
  // GridSizeRadioGroupClick converts the chosen text back to a number, so each entry must remain a
  // plain integer.
  for (const char* n : {"4", "6", "8", "12", "16", "20", "24", "32"}) GridSizeRadioGroup->Items().Add(U(n));
  GridSizeRadioGroup->Items().EndUpdate();
  // Index 2 is "8", which makes a square grid of 9 by 9 dots.
  GridSizeRadioGroup->SetItemIndex(2);
  GridSizeRadioGroup->setToolTip(QString::fromUtf8(_("A/B grid division")));
  ABGridShapeRadioGroup = new TKivRadioGroup(ABPanel);
  ABGridShapeRadioGroup->setObjectName(QStringLiteral("ABGridShapeRadioGroup"));
  ABGridShapeRadioGroup->SetColumns(2);
  ABGridShapeRadioGroup->Items().BeginUpdate();
  ABGridShapeRadioGroup->Items().Add(U(_("Square")));
  // The position matters: index 1 is what GridSizeRadioGroupClick tests for a circular grid.
  ABGridShapeRadioGroup->Items().Add(U(_("Circle")));
  ABGridShapeRadioGroup->Items().EndUpdate();
  ABGridShapeRadioGroup->SetItemIndex(0);

  DoubleCheckBox = new TKivCheckBox(ABPanel);
  DoubleCheckBox->setObjectName(QStringLiteral("DoubleCheckBox"));
  DoubleCheckBox->SetCaption(U(_("Double")));
  DoubleCheckBox->Switch()->SetControllerNumber(9);

  ShadowsHighlightsBalanceScrollBar = new TGlyphScrollBar(ABPanel);
  ShadowsHighlightsBalanceScrollBar->setObjectName(QStringLiteral("ShadowsHighlightsBalanceScrollBar"));
  ShadowsHighlightsBalanceScrollBar->SetKind(TScrollBarKind::sbVertical);
  // SelectActiveABGrid maps this range of -100 to 100 onto a lightness threshold of 0 to 100.
  ShadowsHighlightsBalanceScrollBar->SetMin(-100);
  ShadowsHighlightsBalanceScrollBar->SetMax(100);
  ShadowsHighlightsBalanceScrollBar->Reverse = true;
  ShadowsHighlightsBalanceScrollBar->HasButtons = false;
  ShadowsHighlightsBalanceScrollBar->SetControllerNumber(10);
  ABGradientImage = new TKivImage(ABPanel);
  ABGradientImage->setObjectName(QStringLiteral("ABGradientImage"));
  ABGradientImage->SetBevel(0);
  ABGradientImage->SetColor(0x606060);
  ABGradientImage->OnPaint = [this](TKivImage*, QPainter& canvas) { ABGradientImagePaint(canvas); };

  button(AffectHighlightsCheckBox, "AffectHighlightsCheckBox", "H", TSwitchKind::skTumbler);
  button(AffectShadowsCheckBox, "AffectShadowsCheckBox", "S", TSwitchKind::skTumbler);
  AffectHighlightsCheckBox->SetControllerNumber(8);
  AffectShadowsCheckBox->SetControllerNumber(7);
  // Both switches start on, set silently because this is a starting state and not a user's change.
  AffectHighlightsCheckBox->SetStateSilent(true);
  AffectShadowsCheckBox->SetStateSilent(true);
  button(DoubleGridCopyDownGlyphSwitch, "DoubleGridCopyDownGlyphSwitch", "Copy Down", TSwitchKind::skButton);
  button(DoubleGridCopyUpGlyphSwitch, "DoubleGridCopyUpGlyphSwitch", "Copy Up", TSwitchKind::skButton);
  button(DoubleGridSwapGlyphSwitch, "DoubleGridSwapGlyphSwitch", "Swap", TSwitchKind::skButton);
  button(ResetGridButton, "ResetGridButton", "Reset", TSwitchKind::skButton);
  button(SmoothButton, "SmoothButton", "Smooth", TSwitchKind::skButton);
  button(PinAllButton, "PinAllButton", "Pin All", TSwitchKind::skTumbler);
  PinAllButton->SetControllerNumber(28);
  button(TransformResetHueGlyphSwitch, "TransformResetHueGlyphSwitch", "R", TSwitchKind::skButton);
  button(TransformResetSaturationGlyphSwitch, "TransformResetSaturationGlyphSwitch", "R", TSwitchKind::skButton);
  button(TransformResetDotLumGlyphSwitch, "TransformResetDotLumGlyphSwitch", "R", TSwitchKind::skButton);
  button(TransformPopupMenuGlyphSwitch, "TransformPopupMenuGlyphSwitch", "...", TSwitchKind::skButton);
  // ABGridTabSheetResize shows these three again when Double is on.
  for (TGlyphSwitch* s : {DoubleGridCopyDownGlyphSwitch, DoubleGridCopyUpGlyphSwitch, DoubleGridSwapGlyphSwitch})
    s->hide();

  auto label = [this](TLabelBox*& field, const char* name, int32_t min, int32_t max, TChangeDirection direction) {
    field = new TLabelBox(ABPanel);
    field->setObjectName(QString::fromLatin1(name));
    field->SetMin(min);
    field->SetMax(max);
    field->ChangeDirection = direction;
    // A double click opens a number entry on these boxes, so the built-in reset must not take it.
    field->ResetOnDoubleClick = false;
  };
  // Hue is in tenths of a degree. A drag starts from a value in 0 to 3599, so this range leaves
  // room for a whole turn either way; HueCaption wraps what is shown.
  label(HueLabelBox, "HueLabelBox", -3600, 7200, TChangeDirection::cdHorizontalInverted);
  // Saturation is the dot's distance from the centre. The corner of the square grid lies at about
  // 1414, which 1500 still covers.
  label(SatLabelBox, "SatLabelBox", 0, 1500, TChangeDirection::cdHorizontal);
  label(LumLabelBox, "LumLabelBox", -128, 128, TChangeDirection::cdHorizontal);

  ABLumaModeComboBox = new TKivComboBoxController(ABPanel);
  ABLumaModeComboBox->setObjectName(QStringLiteral("ABLumaModeComboBox"));
  ABLumaModeComboBox->SetCaption(U(_("Gamma;Multiply;Add;Compress")));
  // Has to match the number of entries in the caption list above, separated by semicolons.
  ABLumaModeComboBox->SelectorModesCount = 4;
  ABLumaModeComboBox->SetControllerNumber(33);

  // The basic panel's sliders (their layout names end in "Knob").
  const TPageSliderLayout sliders[] = {
      {&TransformWhiteBalanceKnob, "TransformWhiteBalanceKnob", "Temp.", -1000, 1000, 0, 1, 0.1f},
      {&TransformTintKnob, "TransformTintKnob", "Tint", -1000, 1000, 0, 2, 0.1f},
      {&TransformBrightnessKnob, "TransformBrightnessKnob", "Brightness", -100, 100, 0, 3, 0.05f},
      {&TransformExposureKnob, "TransformExposureKnob", "Exposure", -100, 100, 0, 106, 0.05f},
      {&TransformContrastKnob, "TransformContrastKnob", "Contrast", -100, 100, 0, 4, 1.0f},
      {&TransformSaturationKnob, "TransformSaturationKnob", "Saturation", 0, 200, 100, 5, 1.0f},
      {&TransformPivotKnob, "TransformPivotKnob", "Pivot", 0, 100, 50, 56, 1.0f},
      {&TransformHueTwistKnob, "TransformHueTwistKnob", "Hue twist", 0, 100, 0, 70, 1.0f},
  };
  // The table holds the addresses of the member pointers, and this call fills them in; the next
  // statement already uses one. All the sliders share one handler, which tells them apart by
  // object name.
  AddPageSliders(BasicPanel, sliders, [this](TController* sender) { TransformBrightnessKnobChange(sender); });
  TransformExposureKnob->hide();  // shown instead of Brightness while a log decoding is on

  // The page's popup menu.
  TransformPopupMenu = new QMenu(this);
  TransformPopupMenu->setObjectName(QStringLiteral("TransformPopupMenu"));
  // Returns the new action, so that an item can be given a check mark or shortcut afterwards.
  auto item = [this](QMenu* menu, const char* name, const char* caption, std::function<void()> handler) {
    return AddGuardedMenuItem(menu, name, caption, std::move(handler));
  };
  item(TransformPopupMenu, "Resetalltransform1", "Reset all", [this] { Resetalltransform1Click(); });
  item(TransformPopupMenu, "ResetLumachanges1", "Reset Luma changes", [this] { ResetLumachanges1Click(); });
  QAction* pinAll = item(TransformPopupMenu, "PinAll1", "Pin All", [this] { PinAll1Click(); });
  pinAll->setCheckable(true);
  pinAll->setShortcut(QKeySequence(QStringLiteral("Ctrl+F")));
  // The action is added to the form as well as to the popup menu, so that Ctrl+F works while the
  // menu is closed.
  addAction(pinAll);
  item(TransformPopupMenu, "Pinallselecteddots1", "Pin All Selected Points", [this] { Pinallselecteddots1Click(); });
  item(TransformPopupMenu, "Selectallpinneddots1", "Select All Pinned Points", [this] { Selectallpinneddots1Click(); });
  item(TransformPopupMenu, "Selectallmoveddots1", "Select All Moved Points", [this] { Selectallmoveddots1Click(); });
  QMenu* select = TransformPopupMenu->addMenu(QString::fromUtf8(_("Select color")));
  select->setObjectName(QStringLiteral("Selectcolor1"));
  static const char* const kHues[] = {"Red", "Orange", "Yellow", "Green", "Aqua", "Blue", "Purple", "Magenta", "Warm", "Cold"};
  // The tag is the index into kBands in MenuEditSelectColorRedClick, so names and bands must keep
  // the same order and count. It is captured by value because the loop variable is gone when the
  // item is chosen.
  for (int32_t tag = 0; tag < 10; ++tag)
    item(select, kHues[tag], kHues[tag], [this, tag] { MenuEditSelectColorRedClick(tag); });
  select->addSeparator();
  static const char* const kSaturations[] = {"Neutrals", "Mid saturation", "High saturation"};
  // These tags choose a distance range in MenuEditSelectColorNeutralsClick, from the centre
  // outward.
  for (int32_t tag = 0; tag < 3; ++tag)
    item(select, kSaturations[tag], kSaturations[tag], [this, tag] { MenuEditSelectColorNeutralsClick(tag); });
  item(TransformPopupMenu, "Expandselection1", "Expand selection", [this] { Expandselection1Click(); });
  item(TransformPopupMenu, "Saveselection1", "Save selection", [this] { Saveselection1Click(); });
  item(TransformPopupMenu, "Restoreselection1", "Restore selection", [this] { Restoreselection1Click(); });
  TransformPopupMenu->addSeparator();
  item(TransformPopupMenu, "TransformSmoothTensionsSelect", "Smooth tensions", [this] { TransformSmoothTensionsSelectClick(); });
  item(TransformPopupMenu, "Removeoverlappings1", "Remove overlappings", [this] { Removeoverlappings1Click(); });
  item(TransformPopupMenu, "RandomizeABgrid", "Randomize A/B grid", [this] { RandomizeABgridClick(); });

  // Events.
  GridSizeRadioGroup->OnChange = [this](TController*) { GridSizeRadioGroupClick(); };
  // Shape and division share one handler, because either choice means working out columns, rows
  // and bounds from both selectors.
  ABGridShapeRadioGroup->OnChange = [this](TController*) { GridSizeRadioGroupClick(); };
  // The change event does the work of switching, also when code sets the box; the click event only
  // records the undo step, so a state set by code adds none.
  DoubleCheckBox->OnChange = [this](TController*) { DoubleCheckBoxChange(); };
  DoubleCheckBox->OnClick = [this](TController*) { DoubleCheckBoxClick(); };
  DoubleGridCopyDownGlyphSwitch->OnClick = [this](TController*) { DoubleGridCopyDownGlyphSwitchClick(); };
  DoubleGridCopyUpGlyphSwitch->OnClick = [this](TController*) { DoubleGridCopyUpGlyphSwitchClick(); };
  DoubleGridSwapGlyphSwitch->OnClick = [this](TController*) { DoubleGridSwapGlyphSwitchClick(); };
  ShadowsHighlightsBalanceScrollBar->OnChange = [this](TController*) { ShadowsHighlightsBalanceScrollBarChange(); };
  ShadowsHighlightsBalanceScrollBar->OnChangeEnd = [this](TController* s) { ShadowsHighlightsBalanceScrollBarChangeEnd(s); };
  ShadowsHighlightsBalanceScrollBar->OnMouseDown = [this](TController*, QMouseEvent*) {
    ShadowsHighlightsBalanceScrollBarMouseDown();
  };
  // One handler serves both switches and learns from its argument which grid is meant.
  AffectShadowsCheckBox->OnClick = [this](TController*) { AffectShadowsCheckBoxClick(AffectShadowsCheckBox); };
  AffectHighlightsCheckBox->OnClick = [this](TController*) { AffectShadowsCheckBoxClick(AffectHighlightsCheckBox); };
  ResetGridButton->OnClick = [this](TController*) { ResetGridButtonClick(); };
  SmoothButton->OnClick = [this](TController*) { SmoothButtonClick(); };
  PinAllButton->OnChange = [this](TController* s) { PinAllButtonChange(s); };
  PinAllButton->OnClick = [this](TController*) { PinAllButtonClick(); };
  // The press stores the values of all three boxes, the change events that follow measure the drag
  // from them, and the end event closes the drag.
  for (TLabelBox* box : {HueLabelBox, SatLabelBox, LumLabelBox})
    box->OnMouseDown = [this](TController*, QMouseEvent*) { HueLabelBoxMouseDown(); };
  HueLabelBox->OnChange = [this](TController*) { HueLabelBoxChange(); };
  HueLabelBox->OnChangeEnd = [this](TController*) { HueLabelBoxChangeEnd(); };
  HueLabelBox->OnDblClick = [this](TController*) { HueLabelBoxDblClick(); };
  SatLabelBox->OnChange = [this](TController*) { SatLabelBoxChange(); };
  SatLabelBox->OnChangeEnd = [this](TController*) { SatLabelBoxChangeEnd(); };
  SatLabelBox->OnDblClick = [this](TController*) { SatLabelBoxDblClick(); };
  LumLabelBox->OnChange = [this](TController*) { LumLabelBoxChange(); };
  LumLabelBox->OnChangeEnd = [this](TController*) { LumLabelBoxChangeEnd(); };
  LumLabelBox->OnDblClick = [this](TController*) { LumLabelBoxDblClick(); };
  TransformResetHueGlyphSwitch->OnClick = [this](TController*) { TransformResetHueGlyphSwitchClick(); };
  TransformResetSaturationGlyphSwitch->OnClick = [this](TController*) { TransformResetSaturationGlyphSwitchClick(); };
  TransformResetDotLumGlyphSwitch->OnClick = [this](TController*) { TransformResetDotLumGlyphSwitchClick(); };
  ABLumaModeComboBox->OnChange = [this](TController*) { ABLumaModeComboBoxChange(); };
  TransformPopupMenuGlyphSwitch->OnClick = [this](TController*) {
    TransformPopupMenu->popup(TransformPopupMenuGlyphSwitch->mapToGlobal(QPoint(0, 0)));
  };
  // Comes last because it writes to the three label boxes and reads ActiveGridBox.
  UpdateHueSat();
}

// The change handler shared by the basic panel's sliders. The stages tied to the sender's tag are
// invalidated before the image update, so that the update does not reuse results computed with the
// old setting. Under the update lock only the invalidation happens.
void TChromletMainForm::TransformBrightnessKnobChange(TController* sender) {
  try {
    // A cross cast: the controller interface has no object name, the widget behind it has. A
    // sender that is no widget gives tag 0.
    auto* widget = dynamic_cast<QWidget*>(sender);
    InvalidateStages(widget != nullptr ? ControlTag(widget->objectName().toStdString()) : 0);
    if (State.UpdateLock.load() <= 0) State.UpdateImage(true, false);
  } catch (...) {
    ShowMessageProc("Exception in TransformBrightnessKnobChange");
  }
}

// ---------------------------------------------------------------------------------------------
// Layout

void TChromletMainForm::ABGridTabSheetResize() {
  // A resize can arrive before CreateTransformPage has made the widgets.
  if (ABPanel == nullptr || DisplacementGridBox1 == nullptr) return;
  const int32_t W = ABPanel->width();
  // The Hue/Sat/Lum row and the buttons share one row below the grids when the panel is wide
  // enough; a narrower panel gives the buttons a row of their own.
  const bool twoRows = W < 600;
  // Taking the second button row off H here lets all the grid arithmetic below ignore it: a panel
  // 580 wide and 500 high is laid out as if it were 474 high.
  const int32_t H = ABPanel->height() - (twoRows ? 26 : 0);
  const bool isDouble = DoubleCheckBox->Checked();
  int32_t w = 0, h = 0;
  if (!isDouble) {
    // The 49 pixels are 5 on the left and 44 on the right for the strip and threshold bar. With W
    // 700 and H 500 the grid is 651 by 443: it ends at x 656, the strip fills 657 to 679 and the
    // bar 679 to 696.
    w = std::max(0, W - 49);
    h = std::max(0, H - 57);
    DisplacementGridBox1->setGeometry(5, 27, w, h);
    DisplacementGridBox2->hide();
    for (TGlyphSwitch* s : {DoubleGridCopyDownGlyphSwitch, DoubleGridCopyUpGlyphSwitch, DoubleGridSwapGlyphSwitch})
      s->hide();
  } else {
    // Double stacks the grids in a tall panel and puts them side by side in a wide one, whichever
    // leaves them the better shape.
    if (W - 11 < H - 57) {
      w = std::max(0, W - 49);
      // Two grids share the height with a gap for the copy buttons. For H 481 each is 200 high:
      // the first spans 27 to 227, the buttons 227 to 249, and the second 251 to 451.
      h = std::max(0, (H - 81) / 2);
      DisplacementGridBox1->setGeometry(5, 27, w, h);
      DisplacementGridBox2->setGeometry(5, (H - 81) / 2 + 51, w, h);
    } else {
      // Side by side the second grid, used for shadows, goes left and the first goes right. For W
      // 661 each is 300 wide, at 5 to 305 and 355 to 655; the gap of 50 holds the strip and the
      // threshold bar.
      w = std::max(0, (W - 61) / 2);
      h = std::max(0, H - 81);
      DisplacementGridBox2->setGeometry(5, 27, w, h);
      DisplacementGridBox1->setGeometry((W - 61) / 2 + 55, 27, w, h);
    }
    int32_t x = 5;
    for (TGlyphSwitch* s : {DoubleGridCopyDownGlyphSwitch, DoubleGridCopyUpGlyphSwitch, DoubleGridSwapGlyphSwitch}) {
      // The buttons sit directly under the upper or left grid, in the space both arrangements
      // above leave free.
      s->setGeometry(x, h + 27, 80, 22);
      x += 84;
      s->show();
    }
    DisplacementGridBox2->show();
  }
  // Placed from the width of one grid, so the strip, the bar and the two switches land right of a
  // single or stacked grid and between two grids side by side.
  ABGradientImage->setGeometry(w + 6, 51, 22, std::max(0, H - 104));
  ShadowsHighlightsBalanceScrollBar->setGeometry(w + 28, 51, 17, std::max(0, H - 104));
  AffectHighlightsCheckBox->setGeometry(w + 5, 27, 40, 20);
  AffectShadowsCheckBox->setGeometry(w + 5, H - 30 - 20, 40, 20);

  // The rows above and below the grids; a narrow panel gets narrower buttons.
  const bool narrow = W < 500;
  GridSizeRadioGroup->setGeometry(5, 2, narrow ? 144 : 200, 22);
  ABGridShapeRadioGroup->setGeometry(GridSizeRadioGroup->x() + GridSizeRadioGroup->width() + 3, 2, narrow ? 92 : 110, 22);
  DoubleCheckBox->setGeometry(ABGridShapeRadioGroup->x() + ABGridShapeRadioGroup->width() + 4, 3, 62, 20);
  TransformPopupMenuGlyphSwitch->setGeometry(std::max(0, W - 27), 2, 22, 22);
  const int32_t comboLeft = DoubleCheckBox->x() + DoubleCheckBox->width() + 3;
  // The combo box takes the room up to the menu button, held between 40 and 96 pixels. At W 400 it
  // starts at 313 and gets 400 - 30 - 313 = 57.
  ABLumaModeComboBox->setGeometry(comboLeft, 2, std::max(40, std::min(96, W - 30 - comboLeft)), 22);
  int32_t y = std::max(0, H - 26);
  int32_t x = 5;
  // Each call moves x on by the widget's width plus 4, so the order of the calls is the order on
  // the screen.
  auto place = [&](QWidget* widget, int32_t width) {
    widget->setGeometry(x, y, width, 22);
    x += width + 4;
  };
  // "Hue 270.0->315.0" and "Sat 83.6->150.0" are the longest texts.
  const int32_t hueWidth = 112, satWidth = 104, lumWidth = 58;
  place(HueLabelBox, hueWidth);
  place(TransformResetHueGlyphSwitch, 20);
  place(SatLabelBox, satWidth);
  place(TransformResetSaturationGlyphSwitch, 20);
  place(LumLabelBox, lumWidth);
  place(TransformResetDotLumGlyphSwitch, 20);
  if (twoRows) {
    y += 26;
    x = 5;
  }
  // Aligns the three buttons to the right edge but never over what was placed before. With W 700
  // the boxes end at 363 and the buttons start at max(367, 495) = 495. On a row of their own x was
  // put back to 5 first.
  x = std::max(x + 4, W - 5 - 3 * 64 - 8);
  place(ResetGridButton, 60);
  place(SmoothButton, 60);
  place(PinAllButton, 64);

  if (BasicPanel != nullptr) {
    // Two columns of sliders.
    const int32_t bw = BasicPanel->width();
    // The 15 pixels are margins of 5 at the left, middle and right: a panel of 315 gives two
    // columns of 150, at 5 and at 160.
    const int32_t col = std::max(0, (bw - 15) / 2);
    TGlyphScrollBarWithCaption* const left[] = {TransformWhiteBalanceKnob, TransformTintKnob,
                                                 TransformBrightnessKnob, TransformContrastKnob};
    TGlyphScrollBarWithCaption* const right[] = {TransformSaturationKnob, TransformPivotKnob, TransformHueTwistKnob};
    for (int32_t i = 0; i < 4; ++i) left[i]->setGeometry(5, 6 + i * 24, col, 20);
    // Exposure lies exactly over Brightness, since only one of the two is meant to show at a time.
    TransformExposureKnob->setGeometry(TransformBrightnessKnob->geometry());
    for (int32_t i = 0; i < 3; ++i) right[i]->setGeometry(10 + col, 6 + i * 24, col, 20);
  }
  // The strip's picture depends on its size, so it is redrawn once the geometry is set.
  DrawABGradientStrip();
  LogControlRects();
}

// Writes control positions to the debug log as global x, y, width and height. Nothing is logged
// before the window is visible, as its screen position means little until then.
void TChromletMainForm::LogControlRects() {
  if (!DebugMode || PagesRadioGroup == nullptr || DisplacementGridBox1 == nullptr || !isVisible()) return;
  LogImageToolRects();
  auto line = [](const std::string& name, const QWidget* w, QRect r) {
    const QPoint at = w->mapToGlobal(r.topLeft());
    DebugLogAdd("CHMF.Rect " + name + " " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " " +
                std::to_string(r.width()) + " " + std::to_string(r.height()));
  };
  for (int32_t i = 0; i < PagesRadioGroup->ButtonCount(); ++i)
    if (TGlyphSwitch* s = PagesRadioGroup->GetSwitchControl(i)) line("PageSwitch" + std::to_string(i), s, s->rect());
  TGlyphScrollBar* bar = TransformSaturationKnob->Bar();
  // The thumb is a part drawn inside the bar and no widget of its own, so its rectangle is built
  // from the edges the bar reports.
  const TGlyphScrollBarRects rects = bar->GetRects();
  line("TransformSaturationKnobThumb", bar,
       QRect(rects.Thumb.Left, rects.Thumb.Top, rects.Thumb.Right - rects.Thumb.Left, rects.Thumb.Bottom - rects.Thumb.Top));
  line("DoubleCheckBox", DoubleCheckBox->Switch(), DoubleCheckBox->Switch()->rect());
  line("ABGradientImage", ABGradientImage, ABGradientImage->rect());
  const T2DEnvelopeDots& g = *DisplacementGridBox1->EditedGrid();
  // Dot [3][5] exists only with at least 4 columns and 6 rows; the smallest square grid, 5 by 5,
  // has none.
  if (g.Cols > 3 && g.Rows > 5) {
    TGridPoint p{};
    DisplacementGridBox1->Calibrate(g.Dots[3][5].X, g.Dots[3][5].Y, p, true);
    line("ABDot3_5", DisplacementGridBox1, QRect(p.X, p.Y, 1, 1));
  }
}

// ---------------------------------------------------------------------------------------------
// Grid division, shape and Double

void TChromletMainForm::GridSizeRadioGroupClick() {
  // Runs for a new division and for a new shape. It reads both selectors, resamples both grids
  // under the update lock, and after the lock is released records one undo step and updates the
  // image.
  try {
    // Under the update lock the selectors are being set to show the grid, not to change it.
    if (DisplacementGridBox1 == nullptr || State.UpdateLock.load() > 0) return;
    // Clamped because a radio group may have no item chosen, and the text at this index is read
    // next.
    const int32_t index = std::clamp(GridSizeRadioGroup->ItemIndex(), 0, GridSizeRadioGroup->Items().Count() - 1);
    const int32_t n = std::stoi(WideToUTF8(GridSizeRadioGroup->Items().Get(index)));
    const bool circular = ABGridShapeRadioGroup->ItemIndex() == 1;
    // A square grid of n cells needs n + 1 dots a side. A circular one has n spokes, since the
    // last meets the first, and at most 12 rings: for n 16 that is 17 by 17 square, or 16 by 12
    // circular.
    int32_t cols = n + 1, rows = n + 1, bound = 1000;
    if (circular) {
      cols = n;
      rows = n < 13 ? n : 12;
      // Stays 1 without a preset or a known colour model, which makes the circular bound 1170.
      float scale = 1.0f;
      if (State.Preset && State.Preset->ColorModelParameter != nullptr)
        if (const TColorModelRecord* model = ColorModelRecordOf(static_cast<uint8_t>(State.Preset->ColorModelParameter->Value())))
          scale = model->Scale;
      bound = static_cast<int32_t>(std::lround(1170.0 * scale));
    }
    {
      // Held only to the end of this block. The test of the lock further down would otherwise fail
      // every time, and neither the undo step nor the image update would happen.
      const TUpdateLockGuard lock(State.UpdateLock);
      Distributions.ABDirty = true;
      RelayoutHeld([&] {
        for (TDisplacementGridBox* box : {DisplacementGridBox1, DisplacementGridBox2}) {
          T2DEnvelopeDots& g = *box->EditedGrid();
          // Asked before Resample changes the dots. An untouched grid is then created afresh, so
          // that it stays exactly at its start position instead of carrying interpolated dots.
          const bool atStart = g.IsAtStart();
          g.Resample(cols, rows, bound, circular);
          if (atStart) box->CreateGrid();
        }
      });
      for (TDisplacementGridBox* box : {DisplacementGridBox1, DisplacementGridBox2}) {
        // The dots may now span another range, 1000 for a square and about 1170 times the model's
        // scale for a circle, so the view has to be fitted again.
        box->ZoomToGridBounds();
        box->update();
      }
      PinAllButtonChange(nullptr);
    }
    PageControl1Change(nullptr);
    if (State.UpdateLock.load() <= 0) {
      RecordUndoStep(_("Switch grid size"));
      State.UpdateImage(true, false);
    }
  } catch (...) {
    ShowMessageProc("Exception in GridSizeRadioGroupClick");
  }
}

// The layout follows the box even under the update lock, because the second grid must show or hide
// whoever set it. The page refresh and image update wait for an unlocked change.
void TChromletMainForm::DoubleCheckBoxChange() {
  ABGridTabSheetResize();
  Distributions.ABDirty = true;
  if (State.UpdateLock.load() <= 0) {
    PagesRadioGroupChange(nullptr);
    State.UpdateImage(true, false);
  }
}

// The box has already changed when the click arrives, so Checked() is the new state and names the
// undo step.
void TChromletMainForm::DoubleCheckBoxClick() {
  if (State.UpdateLock.load() > 0) return;
  RecordUndoStep(DoubleCheckBox->Checked() ? _("Switch Double Grid On") : _("Switch Double Grid Off"));
}

// ---------------------------------------------------------------------------------------------
// Copy, swap, threshold, affect switches

// One A/B grid onto the other; with Shift the target is only pulled 5 % toward the source.
static void CopyABGrid(TChromletMainForm& form, const char* name, TDisplacementGridBox* from, TDisplacementGridBox* to,
                       const std::string& pullStep, const std::string& copyStep) {
  // Both directions of copying end up here. Shift is read when the command runs and picks between
  // a small pull, which can be repeated, and a full copy; each has its own undo name.
  form.RunGridCommand(name, [&] {
    T2DEnvelopeDots& source = *from->EditedGrid();
    T2DEnvelopeDots& target = *to->EditedGrid();
    if (IsShiftDown()) {
      target.BlendWith(source, 0.05f);
      form.RecordUndoStep(pullStep);
    } else {
      // A full copy replaces the target's whole set of dots, so it runs inside RelayoutHeld as
      // resampling and swapping do; the pull needs no such hold.
      form.RelayoutHeld([&] { target.CopyFrom(source); });
      form.RecordUndoStep(copyStep);
    }
    to->update();
    form.State.UpdateImage(true, false);
  });
}

void TChromletMainForm::DoubleGridCopyDownGlyphSwitchClick() {
  // Down is meant as in the stacked layout, where the first grid lies above the second.
  CopyABGrid(*this, "DoubleGridCopyDownGlyphSwitchClick", DisplacementGridBox1, DisplacementGridBox2,
             _("Pull A/B shadows grid to highlights grid"), _("Copy A/B grid down"));
}

void TChromletMainForm::DoubleGridCopyUpGlyphSwitchClick() {
  CopyABGrid(*this, "DoubleGridCopyUpGlyphSwitchClick", DisplacementGridBox2, DisplacementGridBox1,
             _("Pull A/B Highlights grid to Shadows grid"), _("Copy A/B grid up"));
}

void TChromletMainForm::DoubleGridSwapGlyphSwitchClick() {
  // The grids trade contents while the boxes keep theirs, so the first box still stands for
  // highlights. A temporary is needed because the first grid is overwritten before the second has
  // received it.
  RunGridCommand("DoubleGridSwapGlyphSwitchClick", [this] {
    T2DEnvelopeDots& g1 = *DisplacementGridBox1->EditedGrid();
    T2DEnvelopeDots& g2 = *DisplacementGridBox2->EditedGrid();
    RelayoutHeld([&] {
      T2DEnvelopeDots temp;
      temp.CopyFrom(g1);
      g1.CopyFrom(g2);
      g2.CopyFrom(temp);
    });
    DisplacementGridBox1->update();
    DisplacementGridBox2->update();
    State.UpdateImage(true, false);
    RecordUndoStep(_("Swap transform grids"));
  });
}

void TChromletMainForm::ShadowsHighlightsBalanceScrollBarChange() {
  try {
    if (State.Preset && State.Preset->Chain != nullptr) {
      // The chain is touched only under the document mutex. The scope closes before the image
      // update, so the lock is not still held when rendering is asked for.
      const TDocumentMutex::TMainScope held(State.DocumentMutex, true);
      State.Preset->Chain->ResetCache(State.Preset->Chain->GetActiveEffect());
    }
    State.UpdateImage(true, false);
  } catch (...) {
    ShowMessageProc("Exception in ShadowsHighlightsBalanceScrollBarChange");
  }
}

// With Alt held the drag shows visualization mode 14 instead of the normal picture. The mode lasts
// until the end handler puts it back to 0.
void TChromletMainForm::ShadowsHighlightsBalanceScrollBarMouseDown() {
  AltVisualizationMode = IsAltDown() ? 14 : 0;
  InvalidateStages(ControlTag("ShadowsHighlightsBalanceScrollBar"));
  State.UpdateImage(true, false);
}

void TChromletMainForm::ShadowsHighlightsBalanceScrollBarChangeEnd(TController* sender) {
  try {
    // Cleared before the final image update, so that the picture left after the drag is the normal
    // one.
    AltVisualizationMode = 0;
    if (State.UpdateLock.load() <= 0) {
      // The handler also accepts other senders, which take their undo name from ChangeEndUndoName.
      // The cast makes both sides of the comparison TController pointers.
      if (sender == static_cast<TController*>(ShadowsHighlightsBalanceScrollBar))
        RecordUndoStep(_("Set A/B grid Shadows/Highlights threshold"));
      else
        RecordUndoStep(ChangeEndUndoName(sender));
    }
    Distributions.ABDirty = true;
    if (State.UpdateLock.load() == 0) PageControl1Change(nullptr);
    State.UpdateImage(true, false);
  } catch (...) {
    ShowMessageProc("Exception in ShadowsHighlightsBalanceScrollBarChangeEnd");
  }
}

// Picks the grid that governs a given lightness. Without Double that is the first grid whatever
// the lightness; while the page is hidden the choice stays as it was.
void TChromletMainForm::SelectActiveABGrid(bool setFocus, float lightness) {
  if (!PageShown(ABGridTabSheet) || DisplacementGridBox1 == nullptr) return;
  const int32_t balance = ShadowsHighlightsBalanceScrollBar->GetValue();
  // Turns the balance of -100 to 100 into a threshold of 0 to 100 in whole numbers: 0 gives 50,
  // and 25 gives 125 / 2 = 62. A lightness equal to the threshold counts as shadows.
  const bool shadows = DoubleCheckBox->Checked() && lightness <= static_cast<float>((balance + 100) / 2);
  ActiveGridBox = shadows ? DisplacementGridBox2 : DisplacementGridBox1;
  if (setFocus) ActiveGridBox->SetManualFocus(true);
}

// A plain click turns one half of the transform on or off. With Ctrl it resets that half's grid,
// with Shift it smooths it; Ctrl wins when both are held.
void TChromletMainForm::AffectShadowsCheckBoxClick(TGlyphSwitch* sender) {
  if (sender == nullptr) return;
  const bool shadows = sender == AffectShadowsCheckBox;
  TDisplacementGridBox* box = shadows ? DisplacementGridBox2 : DisplacementGridBox1;
  const std::string name = shadows ? "Shadows" : "Highlights";
  RunGridCommand("AffectShadowsCheckBoxClick", [&] {
    const bool shift = IsShiftDown(), ctrl = IsCtrlDown();
    if (shift || ctrl) {
      // The click only chose the command: its switch stays as it was.
      sender->SetState(!sender->State());
      T2DEnvelopeDots& g = *box->EditedGrid();
      if (ctrl) {
        box->CreateGrid();
        // The phrase is joined before translation, so the translation table is searched for the
        // whole text, such as "Reset Transform Shadows".
        RecordUndoStep(_(("Reset Transform " + name).c_str()));
      } else {
        g.Smooth(true, true, false, false, false, true);
        RecordUndoStep(_(("Smooth Transform " + name).c_str()));
      }
      box->update();
      State.UpdateImage(true, false);
      Distributions.CLDirty = Distributions.SatLumDirty = Distributions.RGBDirty = Distributions.Curves2DDirty = true;
      return;
    }
    // By now the switch shows its new state, so "on" here means it was just turned on.
    RecordUndoStep(std::string(sender->State() ? _("Turn on ") : _("Turn off ")) + _(name.c_str()));
    State.UpdateImage(true, false);
    Distributions.ExtLutDirty = true;
  });
}

// ---------------------------------------------------------------------------------------------
// Reset and smooth

namespace {

// Finds the visible, focused box with more than least selected dots, or null. With least 1 a
// single selected dot is not enough, with 0 it is. If both boxes qualify the first wins.
TDisplacementGridBox* FocusedWithSelection(TDisplacementGridBox* a, TDisplacementGridBox* b, int32_t least) {
  for (TDisplacementGridBox* box : {a, b})
    if (box != nullptr && box->isVisible() && (box->hasFocus() || box->ManualFocus()) &&
        box->EditedGrid()->SelectedCount() > least)
      return box;
  return nullptr;
}

}  // namespace

// The keys decide what is reset, tested in this order: Alt moves the dots part of the way to their
// start, Shift clears the brightness values, a selection of two or more focused dots is reset
// alone, and otherwise both grids are created anew. As Alt comes first, Alt with Shift is still
// the partial move, with the shift flag passed on.
void TChromletMainForm::ResetGridButtonClick() {
  RunGridCommand("ResetGridButtonClick", [this] {
    T2DEnvelopeDots& g1 = *DisplacementGridBox1->EditedGrid();
    T2DEnvelopeDots& g2 = *DisplacementGridBox2->EditedGrid();
    const bool unlocked = State.UpdateLock.load() == 0;
    if (IsAltDown()) {
      const bool shift = IsShiftDown();
      // Fewer than two selected dots do not count as a chosen area, so both grids move as a whole
      // by a tenth. One clicked dot is often selected just from being looked at.
      if (ActiveGridBox == nullptr || ActiveGridBox->EditedGrid()->SelectedCount() < 2) {
        g1.BlendToStart(true, shift, 0.1f);
        g2.BlendToStart(true, shift, 0.1f);
      } else {
        ActiveGridBox->EditedGrid()->BlendToStart(false, shift, 0.1f);
      }
      PinAllButtonChange(nullptr);
      if (unlocked) RecordUndoStep(_("Restore transform grid"));
    } else if (IsShiftDown()) {
      g1.ClearValues(false);
      g2.ClearValues(false);
      PinAllButtonChange(nullptr);
      if (unlocked) RecordUndoStep(_("Reset transform grid brightness"));
    } else if (TDisplacementGridBox* box = FocusedWithSelection(DisplacementGridBox1, DisplacementGridBox2, 1)) {
      box->EditedGrid()->ResetSelected(false, g1.PinnedMode);
      if (unlocked) RecordUndoStep(_("Reset grid points"));
      PinAllButtonChange(nullptr);
      UpdateHueSat();
    } else {
      DisplacementGridBox1->CreateGrid();
      DisplacementGridBox2->CreateGrid();
      // Only a full reset turns this page switch off; the label boxes and the randomizer turn the
      // same switch on.
      SetPageSwitch(2, false);
      PinAllButtonChange(nullptr);
      if (unlocked) RecordUndoStep(_("Reset A/B grid"));
    }
    DisplacementGridBox1->update();
    DisplacementGridBox2->update();
    State.UpdateImage(true, false);
  });
}

void TChromletMainForm::SmoothButtonClick() {
  // Ctrl hands over to the tension command before RunGridCommand is entered, so one click does not
  // run one guarded command inside another.
  if (IsCtrlDown()) {
    TransformSmoothTensionsSelectClick();
    return;
  }
  RunGridCommand("SmoothButtonClick", [this] {
    const bool shift = IsShiftDown();
    std::string name;
    // With two or more dots selected only the active grid is smoothed, limited to the selection;
    // otherwise both grids are smoothed whole. Shift switches off the first two flags, and the
    // undo name then speaks of brightness alone.
    if (ActiveGridBox == nullptr || ActiveGridBox->EditedGrid()->SelectedCount() < 2) {
      for (TDisplacementGridBox* box : {DisplacementGridBox1, DisplacementGridBox2})
        box->EditedGrid()->Smooth(!shift, !shift, false, false, false, true);
      name = shift ? _("Smooth A/B grid brightness") : _("Smooth A/B grid");
    } else {
      ActiveGridBox->EditedGrid()->Smooth(!shift, !shift, true, false, false, true);
      name = shift ? _("Smooth A/B grid brightness") : _("Smooth selected A/B grid points");
    }
    RecordUndoStep(name);
    DisplacementGridBox1->update();
    DisplacementGridBox2->update();
    State.UpdateImage(true, false);
  });
}

// ---------------------------------------------------------------------------------------------
// Hue, Sat and Lum boxes

void TChromletMainForm::HueLabelBoxMouseDown() {
  // Values and dots are captured together, and every drag step is computed from them rather than
  // from the step before. Rounding therefore does not build up, and dragging back to the start
  // value brings the dots back to where they were, up to one rounding.
  BoxDragStart = {HueLabelBox->Value(), SatLabelBox->Value(), LumLabelBox->Value()};
  BoxDragActive = true;
  if (ActiveGridBox != nullptr) ActiveGridBox->UpdateBackupGrid();
}

namespace {

// A drag step redraws these captions: written into buffers kept from step to step, so that
// the step allocates nothing.
const std::u16string& AsciiCaption(std::u16string& out, const char* text) {
  // clear() leaves the string's storage in place, which is what spares the allocation. Each byte
  // becomes one UTF-16 unit, so the text must be plain ASCII.
  out.clear();
  for (; *text != 0; ++text) out.push_back(char16_t(uint8_t(*text)));
  return out;
}
const std::u16string& HueCaption(int32_t def, int32_t value) {
  // The result refers to this static buffer, so the next call overwrites it; use or copy it before
  // then. The Sat and Lum versions work the same way.
  static std::u16string caption;
  char text[64];
  // Adding 7200 keeps the remainder positive across the box's range: -100 shows as 7100 % 3600 =
  // 3500, or 350.0, and 3700 shows as 10.0. The starting hue is printed as it is.
  std::snprintf(text, sizeof text, "Hue %.1f->%.1f", def / 10.0, ((value + 7200) % 3600) / 10.0);
  return AsciiCaption(caption, text);
}
const std::u16string& SatCaption(int32_t def, int32_t value) {
  static std::u16string caption;
  char text[64];
  std::snprintf(text, sizeof text, "Sat %.1f->%.1f", def / 10.0, value / 10.0);
  return AsciiCaption(caption, text);
}
const std::u16string& LumCaption(int32_t value) {
  static std::u16string caption;
  char text[32];
  // The sign is printed apart from the number, so a raised value shows its plus: 12 gives "+12",
  // -5 gives "-5", and 0 gets a blank in the sign's place.
  std::snprintf(text, sizeof text, "Lum %s%d", value > 0 ? "+" : value < 0 ? "-" : " ", std::abs(value));
  return AsciiCaption(caption, text);
}

}  // namespace

// Turns the selected dots around the origin by the distance the box was dragged, each keeping its
// radius. The caption is refreshed in any case, but the grid changes only when the update lock is
// free.
void TChromletMainForm::HueLabelBoxChange() {
  RunGridEdit("HueLabelBoxChange", [this] {
    if (State.UpdateLock.load() == 0) SetPageSwitch(2, true);
    HueLabelBox->SetCaption(HueCaption(HueLabelBox->DefaultValue(), HueLabelBox->Value()));
    // UpdateHueSat holds the lock while it fills the boxes. Without this return, showing a dot
    // would write it back to the grid and pin it.
    if (State.UpdateLock.load() >= 1 || ActiveGridBox == nullptr) return;
    const TUpdateLockGuard lock(State.UpdateLock);
    if (!BoxDragActive) ActiveGridBox->UpdateBackupGrid();
    T2DEnvelopeDots& g = *ActiveGridBox->EditedGrid();
    const T2DEnvelopeDots& b = ActiveGridBox->BackupGrid();
    const int32_t start = BoxDragActive ? BoxDragStart[0] : HueLabelBox->Value();
    // The box counts tenths of a degree, so 3600 is a full turn: a drag from 2700 to 3150 gives 2
    // * pi * 450 / 3600, a quarter of pi.
    const double turn = 2.0 * kPi * (HueLabelBox->Value() - start) / 3600.0;
    // The backup's own sizes are checked too, because its dots are read with indices that come
    // from the edited grid.
    for (int32_t c = 0; c < g.Cols && size_t(c) < b.Dots.size(); ++c)
      for (int32_t r = 0; r < g.Rows && size_t(r) < b.Dots[size_t(c)].size(); ++r) {
        TDotPoint d = g.Dots[size_t(c)][size_t(r)];
        if (!d.Selected) continue;
        const TDotPoint o = b.Dots[size_t(c)][size_t(r)];
        // This angle runs from the +y axis toward -x, the direction in which DotHue grows. A dot
        // at (0, 1000) turned by 45 degrees goes to (-707, 707), and its hue rises from 45.0 to
        // 90.0.
        const double theta = std::atan2(-double(o.X), double(o.Y)) + turn;
        const double radius = Radius(o.X, o.Y);
        d.X = static_cast<int32_t>(std::lround(-radius * std::sin(theta)));
        d.Y = static_cast<int32_t>(std::lround(radius * std::cos(theta)));
        // Pinned marks the dot as placed by hand, so that interpolation works around it.
        d.Pinned = 1;
        g.Dots[size_t(c)][size_t(r)] = d;
        if (r == 0) ShareCentre(g, c);
      }
    // The dots were written directly, so the grid is marked as changed here; the Sat and Lum
    // handlers call InterpolateUntouchedDots at this point instead.
    g.Dirty = true;
    ActiveGridBox->update();
    InvalidateStages(999);
    State.UpdateImage(true, false);
  });
}

// Scales the selected dots' distances from the origin by the ratio of the box's value to its value
// at the press, and keeps their angles. With a start of 500 and a value of 750, a dot at radius
// 400 goes to 600.
void TChromletMainForm::SatLabelBoxChange() {
  RunGridEdit("SatLabelBoxChange", [this] {
    if (State.UpdateLock.load() == 0) SetPageSwitch(2, true);
    SatLabelBox->SetCaption(SatCaption(SatLabelBox->DefaultValue(), SatLabelBox->Value()));
    if (State.UpdateLock.load() >= 1 || ActiveGridBox == nullptr) return;
    const TUpdateLockGuard lock(State.UpdateLock);
    if (!BoxDragActive) ActiveGridBox->UpdateBackupGrid();
    T2DEnvelopeDots& g = *ActiveGridBox->EditedGrid();
    const T2DEnvelopeDots& b = ActiveGridBox->BackupGrid();
    const int32_t value = SatLabelBox->Value();
    // At least 10, because the start is a divisor and a drag can begin on a dot at the centre,
    // where it would be 0.
    const int32_t start = std::max(10, BoxDragActive ? BoxDragStart[1] : value);
    for (int32_t c = 0; c < g.Cols && size_t(c) < b.Dots.size(); ++c)
      for (int32_t r = 0; r < g.Rows && size_t(r) < b.Dots[size_t(c)].size(); ++r) {
        TDotPoint d = g.Dots[size_t(c)][size_t(r)];
        if (!d.Selected) continue;
        const TDotPoint o = b.Dots[size_t(c)][size_t(r)];
        const double theta = std::atan2(-double(o.X), double(o.Y));
        // The current dot is the one whose radius the box displays, so it takes the value exactly;
        // the ratio would miss it whenever the start was raised to 10.
        double radius = (c == g.CurrentCol && r == g.CurrentRow) ? double(value)
                                                                 : double(value) / start * Radius(o.X, o.Y);
        radius = std::max(0.0, radius);
        d.X = static_cast<int32_t>(std::lround(-radius * std::sin(theta)));
        d.Y = static_cast<int32_t>(std::lround(radius * std::cos(theta)));
        d.Pinned = 1;
        g.Dots[size_t(c)][size_t(r)] = d;
        if (r == 0) ShareCentre(g, c);
      }
    g.InterpolateUntouchedDots();
    ActiveGridBox->update();
    InvalidateStages(999);
    State.UpdateImage(true, false);
  });
}

// Adds the dragged distance to each selected dot's value from the backup, so differences between
// the dots stay. A drag from 10 to 25 takes a dot from -20 to -5. Values are not limited here;
// LumLabelBoxChangeEnd does that.
void TChromletMainForm::LumLabelBoxChange() {
  RunGridEdit("LumLabelBoxChange", [this] {
    if (State.UpdateLock.load() == 0) SetPageSwitch(2, true);
    LumLabelBox->SetCaption(LumCaption(LumLabelBox->Value()));
    if (State.UpdateLock.load() >= 1 || ActiveGridBox == nullptr) return;
    const TUpdateLockGuard lock(State.UpdateLock);
    if (!BoxDragActive) ActiveGridBox->UpdateBackupGrid();
    T2DEnvelopeDots& g = *ActiveGridBox->EditedGrid();
    const T2DEnvelopeDots& b = ActiveGridBox->BackupGrid();
    const int32_t start = BoxDragActive ? BoxDragStart[2] : LumLabelBox->Value();
    const int32_t delta = LumLabelBox->Value() - start;
    for (int32_t c = 0; c < g.Cols && size_t(c) < b.Dots.size(); ++c)
      for (int32_t r = 0; r < g.Rows && size_t(r) < b.Dots[size_t(c)].size(); ++r) {
        TDotPoint d = g.Dots[size_t(c)][size_t(r)];
        if (!d.Selected) continue;
        d.Value = b.Dots[size_t(c)][size_t(r)].Value + delta;
        d.Pinned = 1;
        g.Dots[size_t(c)][size_t(r)] = d;
        if (r == 0) ShareCentre(g, c);
      }
    g.InterpolateUntouchedDots();
    ActiveGridBox->update();
    InvalidateStages(999);
    State.UpdateImage(true, false);
  });
}

// Ends the drag, records it as one undo step, and lets the grid be fixed with its angles kept.
// UpdateHueSat comes last because the fix may move dots, and the boxes should show where they
// ended up.
void TChromletMainForm::HueLabelBoxChangeEnd() {
  BoxDragActive = false;
  if (ActiveGridBox == nullptr) return;
  if (State.UpdateLock.load() == 0) RecordUndoStep(_("A/B Hue Rotate"));
  ActiveGridBox->EditedGrid()->FixGridSavingAngle();
  ActiveGridBox->update();
  UpdateHueSat();
}

void TChromletMainForm::SatLabelBoxChangeEnd() {
  // Cleared before the early return, so a drag cannot remain marked as active when there is no
  // active grid.
  BoxDragActive = false;
  if (ActiveGridBox == nullptr) return;
  if (State.UpdateLock.load() == 0) RecordUndoStep(_("A/B Saturation scale"));
  ActiveGridBox->EditedGrid()->FixGridSavingAngle();
  ActiveGridBox->update();
  UpdateHueSat();
}

void TChromletMainForm::LumLabelBoxChangeEnd() {
  BoxDragActive = false;
  if (ActiveGridBox == nullptr) return;
  if (State.UpdateLock.load() == 0) RecordUndoStep(_("A/B Luminance change"));
  // Only values have changed, so they are brought into range and no dot is moved, unlike after a
  // hue or saturation drag.
  ActiveGridBox->EditedGrid()->ClampValues();
  ActiveGridBox->update();
  UpdateHueSat();
}

namespace {

// The text is both the suggestion shown and the answer, and is left alone when the dialog is
// cancelled. A function passed in ask takes the place of the dialog.
bool AskText(const std::function<bool(const std::u16string&, std::u16string&)>& ask, QWidget* parent,
             const char* caption, std::u16string& text) {
  const std::u16string title = U(_(caption));
  if (ask) return ask(title, text);
  bool ok = false;
  const QString answer = QInputDialog::getText(parent, QString::fromStdU16String(title), QString::fromStdU16String(title),
                                               QLineEdit::Normal, QString::fromStdU16String(text), &ok);
  if (ok) text = answer.toStdU16String();
  return ok;
}

}  // namespace

// The box counts in tenths, so 1234 is offered as "123.40". Accepting the text unchanged does
// nothing, which keeps the dots from being rewritten, pinned and recorded as an undo step.
void TChromletMainForm::HueLabelBoxDblClick() {
  std::u16string text = U(Decimals(HueLabelBox->Value() / 10.0, 2));
  const std::u16string before = text;
  if (AskText(AskNumberText, this, "Enter Hue Value", text) && text != before) SetHueFromText(text);
}

void TChromletMainForm::SatLabelBoxDblClick() {
  std::u16string text = U(Decimals(SatLabelBox->Value() / 10.0, 2));
  const std::u16string before = text;
  if (AskText(AskNumberText, this, "Enter Saturation Value", text) && text != before) SetSatFromText(text);
}

void TChromletMainForm::LumLabelBoxDblClick() {
  std::u16string text = U(std::to_string(LumLabelBox->Value()));
  const std::u16string before = text;
  if (AskText(AskNumberText, this, "Enter Lum Value", text) && text != before) SetLumFromText(text);
}

// Gives all the selected dots the same hue and leaves each its own radius. This sets an absolute
// angle, where dragging the box turns the dots by a difference.
void TChromletMainForm::SetHueFromText(const std::u16string& text) {
  double degrees = 0;
  // A text without a number is no hue: nothing changes.
  if (ActiveGridBox == nullptr || !LeadingNumber(text, degrees)) return;
  RunGridCommand("HueLabelBoxDblClick", [&] {
    ActiveGridBox->UpdateBackupGrid();
    const int32_t def = static_cast<int32_t>(std::lround(degrees * 10.0));
    HueLabelBox->SetDefaultValue(def);
    T2DEnvelopeDots& g = *ActiveGridBox->EditedGrid();
    const T2DEnvelopeDots& b = ActiveGridBox->BackupGrid();
    // The reverse of DotHue: hue 45 lies on the +y axis and gives angle 0, while hue 135 gives 90
    // degrees and puts a dot of radius 500 at (-500, 0).
    const double theta = (degrees - 45.0) * kPi / 180.0;
    for (int32_t c = 0; c < g.Cols; ++c)
      for (int32_t r = 0; r < g.Rows; ++r) {
        TDotPoint d = g.Dots[size_t(c)][size_t(r)];
        if (!d.Selected) continue;
        const TDotPoint o = b.Dots[size_t(c)][size_t(r)];
        const double radius = Radius(o.X, o.Y);
        d.X = static_cast<int32_t>(std::lround(-radius * std::sin(theta)));
        d.Y = static_cast<int32_t>(std::lround(radius * std::cos(theta)));
        d.Pinned = 1;
        g.Dots[size_t(c)][size_t(r)] = d;
        // On a circular grid the moved centre has to reach the other spokes before the dots in
        // between are interpolated.
        if (r == 0) ShareCentre(g, c);
      }
    RecordUndoStep(_("Set Hue to ") + Decimals(def / 10.0, 2));
    // The dots set above are pinned by now, so this works out only those that have not been
    // placed.
    g.InterpolateUntouchedDots();
    DisplacementGridBox1Change(ActiveGridBox);
    ActiveGridBox->update();
    UpdateHueSat();
    State.UpdateImage(true, false);
  });
}

// Puts all the selected dots at one distance from the origin, each along its own direction. The
// typed number is a tenth of the grid's unit: 83.6 becomes radius 836.
void TChromletMainForm::SetSatFromText(const std::u16string& text) {
  double value = 0;
  if (ActiveGridBox == nullptr || !LeadingNumber(text, value)) return;
  RunGridCommand("SatLabelBoxDblClick", [&] {
    ActiveGridBox->UpdateBackupGrid();
    const int32_t def = static_cast<int32_t>(std::lround(value * 10.0));
    SatLabelBox->SetDefaultValue(def);
    T2DEnvelopeDots& g = *ActiveGridBox->EditedGrid();
    const T2DEnvelopeDots& b = ActiveGridBox->BackupGrid();
    for (int32_t c = 0; c < g.Cols; ++c)
      for (int32_t r = 0; r < g.Rows; ++r) {
        TDotPoint d = g.Dots[size_t(c)][size_t(r)];
        const TDotPoint o = b.Dots[size_t(c)][size_t(r)];
        // A dot at the origin has no direction to move in, so it is skipped and not even pinned.
        if (!d.Selected || Radius(o.X, o.Y) <= 0.001) continue;
        const double theta = std::atan2(-double(o.X), double(o.Y));
        d.X = static_cast<int32_t>(std::lround(-def * std::sin(theta)));
        d.Y = static_cast<int32_t>(std::lround(def * std::cos(theta)));
        d.Pinned = 1;
        g.Dots[size_t(c)][size_t(r)] = d;
        if (r == 0) ShareCentre(g, c);
      }
    RecordUndoStep(_("Set Saturation to ") + Decimals(def / 10.0, 2));
    g.InterpolateUntouchedDots();
    DisplacementGridBox1Change(ActiveGridBox);
    ActiveGridBox->update();
    UpdateHueSat();
    State.UpdateImage(true, false);
  });
}

// Unlike the hue and saturation entries, this one goes on without a valid number and sets the
// selected dots to 0.
void TChromletMainForm::SetLumFromText(const std::u16string& text) {
  if (ActiveGridBox == nullptr) return;
  // The number is limited to a million either way before the conversion, as a double beyond the
  // range of int32_t must not be cast to it. The fraction is cut off: 12.9 becomes 12 and -12.9
  // becomes -12.
  double typed = 0;
  // Not a number reads as 0 here.
  const int32_t value = LeadingNumber(text, typed) ? static_cast<int32_t>(std::trunc(std::clamp(typed, -1e6, 1e6))) : 0;
  RunGridCommand("LumLabelBoxDblClick", [&] {
    ActiveGridBox->UpdateBackupGrid();
    T2DEnvelopeDots& g = *ActiveGridBox->EditedGrid();
    for (int32_t c = 0; c < g.Cols; ++c)
      for (int32_t r = 0; r < g.Rows; ++r) {
        TDotPoint d = g.Dots[size_t(c)][size_t(r)];
        if (!d.Selected) continue;
        // Sets the value itself rather than a difference, so selected dots that had different
        // values end up equal.
        d.Value = value;
        d.Pinned = 1;
        g.Dots[size_t(c)][size_t(r)] = d;
        if (r == 0) ShareCentre(g, c);
      }
    RecordUndoStep(_("Set Points Luminance to ") + std::string(value > 0 ? "+" : value < 0 ? "-" : "") + std::to_string(std::abs(value)));
    g.InterpolateUntouchedDots();
    DisplacementGridBox1Change(ActiveGridBox);
    ActiveGridBox->update();
    UpdateHueSat();
    State.UpdateImage(true, false);
  });
}

// ---------------------------------------------------------------------------------------------
// Reset hue, saturation, luminance

namespace {

// Applies op to the selected dots of the focused grid when there is at least one, and otherwise to
// both grids entirely. The flag passed to op says which case it is. Only selected dots are pinned
// afterwards, to hold them where they were just put.
template <typename F>
void ForResetTarget(TDisplacementGridBox* a, TDisplacementGridBox* b, const F& op) {
  if (TDisplacementGridBox* box = FocusedWithSelection(a, b, 0)) {
    op(*box->EditedGrid(), true);
    box->EditedGrid()->PinSelected();
    return;
  }
  op(*a->EditedGrid(), false);
  op(*b->EditedGrid(), false);
}

}  // namespace

void TChromletMainForm::TransformResetHueGlyphSwitchClick() {
  RunGridCommand("TransformResetHueGlyphSwitchClick", [this] {
    // Read once before either grid is handled, so both get the same treatment. With Alt the angles
    // go only a tenth of the way back, and the command can be repeated for more.
    const bool alt = IsAltDown();
    ForResetTarget(DisplacementGridBox1, DisplacementGridBox2, [alt](T2DEnvelopeDots& g, bool selected) {
      if (alt) g.BlendAnglesToStart(selected, 0.1f);
      else g.ResetAngles(selected);
    });
    AfterTransformGridReset(_("Reset transform grid hue"));
  });
}

// Resets only the distances from the centre and leaves the hue to its own button.
void TChromletMainForm::TransformResetSaturationGlyphSwitchClick() {
  RunGridCommand("TransformResetSaturationGlyphSwitchClick", [this] {
    ForResetTarget(DisplacementGridBox1, DisplacementGridBox2,
                   [](T2DEnvelopeDots& g, bool selected) { g.ResetRadii(selected); });
    AfterTransformGridReset(_("Reset transform grid saturation"));
  });
}

// Clears only the dots' values; positions, and with them hue and saturation, stay.
void TChromletMainForm::TransformResetDotLumGlyphSwitchClick() {
  RunGridCommand("TransformResetDotLumGlyphSwitchClick", [this] {
    ForResetTarget(DisplacementGridBox1, DisplacementGridBox2,
                   [](T2DEnvelopeDots& g, bool selected) { g.ClearValues(selected); });
    AfterTransformGridReset(_("Reset transform grid luminance"));
  });
}

// The common end of the three partial resets. It refreshes both boxes because, without a
// selection, the reset reached both grids.
void TChromletMainForm::AfterTransformGridReset(const std::string& undoName) {
  RecordUndoStep(undoName);
  PinAllButtonChange(nullptr);
  UpdateHueSat();
  DisplacementGridBox1->update();
  DisplacementGridBox2->update();
  State.UpdateImage(true, false);
}

// Fills the three boxes from the current dot of the active grid. It may be called before the page
// exists, which the null check allows for.
void TChromletMainForm::UpdateHueSat() {
  if (HueLabelBox == nullptr) return;
  try {
    // Setting a value can fire the boxes' change handlers. With the lock held they refresh their
    // captions and return without touching the grid.
    const TUpdateLockGuard lock(State.UpdateLock);
    bool shown = false;
    if (ActiveGridBox != nullptr) {
      T2DEnvelopeDots& g = *ActiveGridBox->EditedGrid();
      // With dots selected but none current, the farthest selected one becomes current. The two
      // fields are passed as outputs, so the choice stays with the grid and also steers the next
      // saturation drag.
      if (g.CurrentCol < 0 && g.SelectedCount() > 0) g.FarthestSelectedDot(g.CurrentCol, g.CurrentRow);
      const int32_t c = g.CurrentCol, r = g.CurrentRow;
      // The current position can be out of date after a change of division, so it is checked
      // against the counts and the real sizes of both arrays before either is read.
      if (c >= 0 && r >= 0 && c < g.Cols && r < g.Rows && size_t(c) < g.Dots.size() && size_t(r) < g.Dots[size_t(c)].size() &&
          size_t(c) < g.StartDots.size() && size_t(r) < g.StartDots[size_t(c)].size()) {
        const TDotPoint d = g.Dots[size_t(c)][size_t(r)];
        const TDotPoint s = g.StartDots[size_t(c)][size_t(r)];
        // The default is the dot's start and the value its present place, which the caption shows
        // as a pair such as "Hue 270.0->315.0".
        HueLabelBox->SetDefaultValue(DotHue(s.X, s.Y));
        HueLabelBox->SetValue(DotHue(d.X, d.Y));
        SatLabelBox->SetDefaultValue(static_cast<int32_t>(std::lround(Radius(s.X, s.Y))));
        SatLabelBox->SetValue(static_cast<int32_t>(std::lround(Radius(d.X, d.Y))));
        LumLabelBox->SetValue(d.Value);
        HueLabelBox->SetCaption(HueCaption(HueLabelBox->DefaultValue(), HueLabelBox->Value()));
        SatLabelBox->SetCaption(SatCaption(SatLabelBox->DefaultValue(), SatLabelBox->Value()));
        LumLabelBox->SetCaption(LumCaption(LumLabelBox->Value()));
        shown = true;
      }
    }
    if (!shown) {
      HueLabelBox->SetCaption(u"Hue -");
      SatLabelBox->SetCaption(u"Sat -");
      LumLabelBox->SetCaption(u"Lum -");
    }
    // Without a current dot there is nothing to drag or type into, so the boxes are disabled along
    // with showing a dash.
    for (TLabelBox* box : {HueLabelBox, SatLabelBox, LumLabelBox}) box->setEnabled(shown);
  } catch (...) {
    ShowMessageProc("Exception in UpdateHueSat");
  }
}

// ---------------------------------------------------------------------------------------------
// The popup menu

void TChromletMainForm::Resetalltransform1Click() {
  // Starts both grids anew whatever is selected and whichever keys are held, unlike the Reset
  // button.
  RunGridCommand("Resetalltransform1Click", [this] {
    DisplacementGridBox1->CreateGrid();
    DisplacementGridBox2->CreateGrid();
    RecordUndoStep(_("Reset grid"));
    PinAllButtonChange(nullptr);
    State.UpdateImage(true, false);
  });
}

void TChromletMainForm::ResetLumachanges1Click() {
  RunGridCommand("ResetLumachanges1Click", [this] {
    // The argument false means the whole grid and not just the selection; the dots keep their
    // positions.
    DisplacementGridBox1->EditedGrid()->ClearValues(false);
    DisplacementGridBox2->EditedGrid()->ClearValues(false);
    RecordUndoStep(_("Reset Luma changes on AB grid"));
    DisplacementGridBox1->update();
    DisplacementGridBox2->update();
    State.UpdateImage(true, false);
  });
}

void TChromletMainForm::TransformSmoothTensionsSelectClick() {
  RunGridCommand("TransformSmoothTensionsSelectClick", [this] {
    for (TDisplacementGridBox* box : {DisplacementGridBox1, DisplacementGridBox2}) {
      T2DEnvelopeDots& g = *box->EditedGrid();
      // The limit is four fifths of the grid's present highest tension: 50 gives 40. As it is
      // taken from the current state, repeating the command smooths further, and each grid has a
      // limit of its own.
      g.SmoothTensions(g.MaxTension() * 4 / 5);
      box->update();
    }
    RecordUndoStep(_("A/B grid smooth tensions"));
    State.UpdateImage(true, false);
  });
}

void TChromletMainForm::Removeoverlappings1Click() {
  RunGridCommand("Removeoverlappings1Click", [this] {
    // Both grids are treated even when the second is hidden, so it is in order when Double is
    // turned on.
    for (TDisplacementGridBox* box : {DisplacementGridBox1, DisplacementGridBox2}) {
      box->EditedGrid()->RemoveOverlappings();
      box->update();
    }
    RecordUndoStep(_("Remove overlappings on A/B grid"));
    State.UpdateImage(true, false);
  });
}

void TChromletMainForm::RandomizeABgridClick() {
  RunGridCommand("RandomizeABgridClick", [this] {
    T2DEnvelopeDots& g1 = *DisplacementGridBox1->EditedGrid();
    T2DEnvelopeDots& g2 = *DisplacementGridBox2->EditedGrid();
    // Starting from the start positions keeps repeated use from piling one random change on
    // another.
    g1.ResetToStart();
    g2.ResetToStart();
    // The first grid's shape decides for both, which holds because the shape selector resamples
    // them together.
    if (g1.Circular) {
      g1.RandomizeSpokes(Random);
      g2.RandomizeSpokes(Random);
    } else {
      // Both limits are included, so the draw is 0, 1 or 2. It is made once for both grids: they
      // get the same kind of change, though each draws its own random numbers.
      const uint32_t method = std::uniform_int_distribution<uint32_t>(0, 2)(Random);
      for (T2DEnvelopeDots* g : {&g1, &g2}) {
        if (method == 0) g->RandomJitter(3, 400, Random);
        else if (method == 1) g->RandomizeCorners(600, false, Random);
        else g->RandomizeCornerRegions(600, false, Random);
      }
    }
    SetPageSwitch(2, true);
    DisplacementGridBox1->update();
    DisplacementGridBox2->update();
    RecordUndoStep(_("Randomize A/B grid"), true);
    State.UpdateImage(true, false);
  });
}

// Selects the dots whose starting hue falls in the band of the chosen colour. Dots outside the
// band are deselected, so the result replaces the old selection instead of adding to it.
void TChromletMainForm::MenuEditSelectColorRedClick(int32_t tag) {
  struct TBand {
    double Centre, HalfWidth;
  };
  // Centres and half widths in radians, in the order of the menu. Neighbouring bands may overlap:
  // Yellow covers 33.75 to 78.75 degrees and Green 67.5 to 135. Warm covers -45 to 90 and Cold 90
  // to 315, so together they go round the circle.
  static const TBand kBands[] = {{0, kPi / 16},           {kPi / 8, kPi / 16},       {5 * kPi / 16, kPi / 8},
                                 {9 * kPi / 16, 3 * kPi / 16}, {15 * kPi / 16, 3 * kPi / 16}, {5 * kPi / 4, 3 * kPi / 16},
                                 {3 * kPi / 2, kPi / 8},  {7 * kPi / 4, kPi / 8},    {kPi / 8, 3 * kPi / 8},
                                 {9 * kPi / 8, 5 * kPi / 8}};
  if (tag < 0 || tag > 9 || DisplacementGridBox1 == nullptr) return;
  if (!PageShown(CurvesTabSheet) && PagesRadioGroup != nullptr) {
    PagesRadioGroup->SetItemIndex(2);
    PagesRadioGroupChange(nullptr);
  }
  T2DEnvelopeDots& g = *DisplacementGridBox1->EditedGrid();
  for (int32_t c = 0; c < g.Cols; ++c)
    for (int32_t r = 0; r < g.Rows; ++r) {
      // The start position is used, so a dot is chosen by the colour it stands for and not by
      // where it has been moved.
      const TDotPoint s = g.StartDots[size_t(c)][size_t(r)];
      // The centre has no hue, so its selection stays as it was.
      if (s.X == 0 && s.Y == 0) continue;
      // The difference between the dot's hue, measured as in DotHue, and the centre of the band.
      // The wrap below makes bands near 360 degrees work: hue -40 against Magenta's 315 gives
      // -355, then 5, inside its 22.5. One turn is enough for all these centres.
      double e = kPi / 4 - std::atan2(double(s.X), double(s.Y)) - kBands[tag].Centre;
      if (e < -kPi) e += 2 * kPi;
      else if (e > kPi) e -= 2 * kPi;
      TDotPoint d = g.Dots[size_t(c)][size_t(r)];
      d.Selected = std::abs(e) <= kBands[tag].HalfWidth ? 1 : 0;
      g.Dots[size_t(c)][size_t(r)] = d;
    }
  UpdateHueSat();
  DisplacementGridBox1->update();
}

void TChromletMainForm::MenuEditSelectColorNeutralsClick(int32_t tag) {
  if (tag < 0 || tag > 2 || DisplacementGridBox1 == nullptr) return;
  if (!PageShown(CurvesTabSheet) && PagesRadioGroup != nullptr) {
    PagesRadioGroup->SetItemIndex(2);
    PagesRadioGroupChange(nullptr);
  }
  T2DEnvelopeDots& g1 = *DisplacementGridBox1->EditedGrid();
  T2DEnvelopeDots& g2 = *DisplacementGridBox2->EditedGrid();
  // The second grid follows only when it is in use and has the same size, since the same indices
  // are used for both.
  const bool both = DoubleCheckBox->Checked() && g2.Cols == g1.Cols && g2.Rows == g1.Rows;
  for (int32_t c = 0; c < g1.Cols; ++c)
    for (int32_t r = 0; r < g1.Rows; ++r) {
      const TDotPoint s = g1.StartDots[size_t(c)][size_t(r)];
      // Comparing squares avoids a root for every dot, and 64 bits keep the products from
      // overflowing.
      const int64_t r2 = int64_t(s.X) * s.X + int64_t(s.Y) * s.Y;
      // The limits are radii of 150 and 700, squared. A dot at (100, 100) gives 20000 and is
      // neutral; (500, 500) gives 500000 and is highly saturated. Each limit belongs to the range
      // above it, so no dot falls between two.
      const bool on = tag == 0 ? r2 < 22500 : tag == 1 ? (r2 >= 22500 && r2 < 490000) : r2 >= 490000;
      TDotPoint d = g1.Dots[size_t(c)][size_t(r)];
      d.Selected = on ? 1 : 0;
      g1.Dots[size_t(c)][size_t(r)] = d;
      if (both) {
        TDotPoint d2 = g2.Dots[size_t(c)][size_t(r)];
        d2.Selected = d.Selected;
        g2.Dots[size_t(c)][size_t(r)] = d2;
      }
    }
  UpdateHueSat();
  // The reset commands act on a selection only in a box that has focus. The click went to the
  // menu, so the grid is given manual focus here.
  DisplacementGridBox1->SetManualFocus(true);
  SetExclusiveManualFocus(DisplacementGridBox1);
  DisplacementGridBox1->update();
  DisplacementGridBox2->update();
}

void TChromletMainForm::ABLumaModeComboBoxChange() {
  State.UpdateImage(true, false);
  // A mode set by code under the lock still asks for an image update, but leaves no undo step and
  // does not redraw the page or the signal path.
  if (State.UpdateLock.load() == 0) {
    PageControl1Change(nullptr);
    RecordUndoStep(_("Switch A/B Luminance Mode"));
    DrawSignalPath();
  }
}

}  // namespace chromlet
