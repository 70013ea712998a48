// The colour chart tool of the main window: the chart panel over the image (type and method
// selectors, the measurements, the grid reset, Match, Close and the popup menu), the grid
// editor laid over the image view, and the chart commands: measuring after every bake,
// locating the chart, the matching LUT into the External LUT step, adding the chart colours to
// the swatches and the HALD capture. The chart arithmetic is mainwindow/ChromletMain_Chart.
#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QEventLoop>
#include <QEvent>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>

#include "components/gui/DisplacementGrid.h"
#include "components/gui/GSwitch.h"
#include "components/gui/KivColorWatch.h"
#include "components/gui/LabelBox.h"
#include "components/gui/KivComboBox.h"
#include "components/gui/KivRadioGroup.h"
#include "components/gui/KivPanel.h"
#include "core/DebugLog.h"
#include "core/Images.h"
#include "core/Images_FreeImage.h"
#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "core/WindowHelpers.h"
#include "colour/RGBLabXYZ.h"
#include "components/gui/GlyphScrollBarWithCaption.h"
#include "matching/PatchgridDetector.h"
#include "core/UnicodeText.h"
#include "grading/ChromletPresets.h"
#include "grading/LUTProcessing_ExtLUT.h"
#include "mainwindow/ChromletMain_Chart.h"
#include "mainwindow/gui/ChromletMain.h"
#include "matching/ColorPairs.h"
#include "matching/LutProfileMaking.h"
#include "matching/NNPatchgrid.h"
#include "matching/PatchgridUtils.h"
#include "mainwindow/ChromletMain_OnImageTools.h"
#include "platform/Translation.h"
#include "windows/gui/ChromletAnalyzerWindow.h"

namespace chromlet {

namespace {

constexpr int32_t kChartToolIndex = 7;
// Positions the External LUT step can take in ExternalLUTPosition. At kExtLutInput the LUT sees
// the photo itself and at kExtLutOutput the finished grade; MakeMatchingLUT treats a value in
// between as sitting behind stage 0.
constexpr int32_t kExtLutInput = 0;
constexpr int32_t kExtLutOutput = 3;
constexpr int32_t kMatchingLutSize = 33;

// Delta is passed on to DebugLogAdd. MakeMatchingLUT passes 1 at its start and -1 at its end, so a
// caller that raises it has to lower it again on every path out.
void Debug(const std::string& text, int delta = 0) {
  if (DebugMode) DebugLogAdd(text, delta);
}

QString Q8(const std::string& text) { return QString::fromUtf8(text.c_str()); }
std::u16string U(const std::string& text) { return UTF8ToWide(text); }

// Translates each item on its own and joins the results with semicolons, the form the combo boxes
// get as their caption: "A" and "B" become "A;B". The order of the items is kept, because the
// selectors' item indices are compared with constants later.
std::string Joined(const std::vector<std::string>& items) {
  std::string s;
  for (const std::string& item : items) s += (s.empty() ? "" : ";") + std::string(_(item.c_str()));
  return s;
}

// Packs the Qt modifiers into the tool bits that the colour source handlers take, so the colour
// watch plates report modifiers in the same form as the image tools.
int32_t ShiftBitsOf(Qt::KeyboardModifiers m) {
  return ((m & Qt::ShiftModifier) ? kToolShift : 0) | ((m & Qt::AltModifier) ? kToolAlt : 0) |
         ((m & Qt::ControlModifier) ? kToolCtrl : 0);
}

// Packs a float colour with red in the low byte. Channels are clamped to 0..1 first, so values
// outside the range can't spill into a neighbouring byte. R 1, G 0.5, B 0 gives 255, 128 and 0,
// packed as 0x0080FF.
TColor PackedOf(const TBGRAPixel128& c) {
  const auto byte = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
  return TColor(byte(c.R) | (byte(c.G) << 8) | (byte(c.B) << 16));
}

// Reads the same byte order that PackedOf writes, with red in the low byte.
QColor LabelColor(uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

void SetLabel(QLabel* label, const std::string& text) {
  if (label != nullptr) label->setText(Q8(text));
}

// Keeps the window's busy state balanced on every path out of a chart command: the calculator
// unblocked, the window enabled, the cursor back and the Match button enabled.
class TChartCommandGuard {
 public:
  // Remembers whether it really blocked the calculator, so that the destructor undoes just that.
  // The Match button is disabled at once, while the window itself stays usable until Busy, because
  // the command may still have questions to ask.
  TChartCommandGuard(TChromletMainForm& form, bool blockCalculator) : form_(form) {
    if (blockCalculator && form_.State.LutCalculator) {
      form_.State.LutCalculator->Block();
      blocked_ = true;
    }
    if (form_.ColorCheckerMatchGlyphSwitch != nullptr) form_.ColorCheckerMatchGlyphSwitch->setEnabled(false);
  }
  // Runs on every return and exception inside the guarded scope. Each step is undone only if it
  // was done: the unblocking depends on blocked_, and the window and cursor on busy_.
  ~TChartCommandGuard() {
    if (blocked_ && form_.State.LutCalculator) form_.State.LutCalculator->Unblock();
    if (busy_) {
      form_.setEnabled(true);
      form_.unsetCursor();
    }
    if (form_.ColorCheckerMatchGlyphSwitch != nullptr) form_.ColorCheckerMatchGlyphSwitch->setEnabled(true);
  }
  // Disables the window for the long part of a command and may be called more than once. Call it
  // after the last question to the user, since the window takes no input from here until the guard
  // is destroyed.
  void Busy() {
    if (busy_) return;
    busy_ = true;
    form_.setCursor(Qt::WaitCursor);
    form_.setEnabled(false);
  }
  TChartCommandGuard(const TChartCommandGuard&) = delete;
  TChartCommandGuard& operator=(const TChartCommandGuard&) = delete;

 private:
  TChromletMainForm& form_;
  bool blocked_ = false;
  bool busy_ = false;
};

}  // namespace

// Returns the pressed button as an int. When the ChartAsk hook is set it answers instead and no
// message box opens, so callers must compare the result with the button they need and not count on
// a dialog having been shown.
int TChromletMainForm::ChartQuestion(const std::string& text, const std::string& caption, int buttons) {
  if (ChartAsk) return ChartAsk(text, caption, buttons);
  return QMessageBox::question(this, Q8(caption), Q8(text), QMessageBox::StandardButtons(buttons));
}

// Builds the tool in dependency order: the TChartTool first, then the grid box whose grid it uses,
// then the panel's controls, their handlers and the popup menu. The handlers dereference ChartTool
// and the controls without checking each one, so new controls belong before the LayoutChartPanel
// call at the end.
void TChromletMainForm::CreateChartTool() {
  ChartTool = std::make_unique<TChartTool>();
  ChartTool->CollectSwatchColors = [this](TImage128& source, TImage128& reference) {
    CollectSwatchColors(source, reference);
  };
  ColorCheckerDisplacementGridBox = new TDisplacementGridBox(ImagePanel);
  ColorCheckerDisplacementGridBox->setObjectName(QStringLiteral("ColorCheckerDisplacementGridBox"));
  ColorCheckerDisplacementGridBox->SetMargin(0);
  ColorCheckerDisplacementGridBox->SetAllowBrightnessEdit(false);
  // Over the photo only the dots: no rulers.
  ColorCheckerDisplacementGridBox->SetRulerShowCenter(false);
  ColorCheckerDisplacementGridBox->SetRulerShowZero(false);
  ColorCheckerDisplacementGridBox->AllowDisabling = true;
  ColorCheckerDisplacementGridBox->hide();
  // The tool works directly on the grid owned by the box, not on a copy. Dots dragged on screen
  // are therefore the dots that get sampled, and changes made through ChartTool->Grid() show up
  // after the box is invalidated. The box has to live as long as the tool uses its grid.
  ChartTool->UseGrid(&ColorCheckerDisplacementGridBox->OwnGrid());
  // Runs the relayout straight away, with nothing wrapped around it.
  ColorCheckerDisplacementGridBox->RelayoutGuard = [](const std::function<void()>& relayout) { relayout(); };
  // Measures during a drag as well as at its end, so the Delta E labels follow the dots. A changed
  // selection also measures, because the selected patch has its own label and colour plates.
  ColorCheckerDisplacementGridBox->OnChange = [this](TDisplacementGridBox*) { CalculateColorCheckerDeltaE(); };
  ColorCheckerDisplacementGridBox->OnChangeEnd = [this](TDisplacementGridBox*) { CalculateColorCheckerDeltaE(); };
  ColorCheckerDisplacementGridBox->OnSelectDots = [this](TDisplacementGridBox*) { CalculateColorCheckerDeltaE(); };

  TKivPanel* panel = ColorCheckerGridKivPanel;
  // Creates a push button in the panel and stores it in the given member, so the member is set
  // before any handler is attached. The caption and hint go through translation; a null hint
  // leaves the button without a tooltip.
  auto button = [panel](TGlyphSwitch*& field, const char* name, const char* caption, const char* hint) {
    field = new TGlyphSwitch(panel);
    field->setObjectName(QString::fromLatin1(name));
    field->SetKind(TSwitchKind::skButton);
    field->SetCaption(U(_(caption)));
    if (hint != nullptr) field->setToolTip(Q8(_(hint)));
  };
  auto label = [panel](QLabel*& field, const char* name, const char* text) {
    field = new QLabel(Q8(text), panel);
    field->setObjectName(QString::fromLatin1(name));
  };
  ColorCheckerTypeComboBox = new TKivComboBoxController(panel);
  ColorCheckerTypeComboBox->setObjectName(QStringLiteral("ColorCheckerTypeComboBox"));
  // The position of each item is its meaning: ColorCheckerTypeComboBoxChange compares the index
  // with kChartCustom, kChartLoad, kChartSave and kChartSwatches. Reordering the list means
  // changing those constants as well.
  ColorCheckerTypeComboBox->SetCaption(U(Joined(ChartTypeItems())));
  ColorCheckerTypeComboBox->SelectorModesCount = kChartTypeItemCount;
  ColorCheckerTypeComboBox->EntriesPerColumn = kChartTypeItemCount;
  // Set before OnChange is attached further down, so choosing the first chart here does not run
  // the change handler while the panel is half built.
  ColorCheckerTypeComboBox->SetItemIndex(0);
  ColorCheckerMatchingModeComboBox = new TKivComboBoxController(panel);
  ColorCheckerMatchingModeComboBox->setObjectName(QStringLiteral("ColorCheckerMatchingModeComboBox"));
  ColorCheckerMatchingModeComboBox->SetCaption(U(Joined(ChartMatchingMethodItems())));
  ColorCheckerMatchingModeComboBox->SelectorModesCount = int32_t(ChartMatchingMethodItems().size());
  ColorCheckerMatchingModeComboBox->SetItemIndex(kChartDefaultMatchingMethod);
  button(ColorCheckerGridEditResetGlyphSwitch, "ColorCheckerGridEditResetGlyphSwitch", "Reset",
         "Place the grid anew (Shift: locate the chart, Ctrl: locate with the network)");
  button(ColorCheckerMatchGlyphSwitch, "ColorCheckerMatchGlyphSwitch", "Match",
         "Match source colors to reference with the selected matching method");
  button(ColorCheckerRotateCCWGlyphSwitch, "ColorCheckerRotateCCWGlyphSwitch", "\u21BA", "Rotate grid counter-clockwise");
  button(ColorCheckerRotateCWGlyphSwitch, "ColorCheckerRotateCWGlyphSwitch", "\u21BB", "Rotate grid clockwise");
  // Both rotate buttons share one handler, and the tag tells it the direction: 1 for clockwise and
  // -1 for counter-clockwise.
  ColorCheckerRotateCWGlyphSwitch->Tag = 1;
  ColorCheckerRotateCCWGlyphSwitch->Tag = -1;
  button(PatchgridPopupMenuGlyphSwitch, "PatchgridPopupMenuGlyphSwitch", "...", nullptr);
  button(ColorCheckerGridEditDoneGlyphSwitch, "ColorCheckerGridEditDoneGlyphSwitch", "Close", nullptr);
  button(ColorCheckerPanelPinGlyphSwitch, "ColorCheckerPanelPinGlyphSwitch", "Pin", nullptr);
  ColorCheckerPanelPinGlyphSwitch->SetKind(TSwitchKind::skTumbler);
  label(DeltaELabel, "DeltaELabel", "---");
  label(MaxDeltaELabel, "MaxDeltaELabel", "---");
  label(SelectedDeltaELabel, "SelectedDeltaELabel", "");
  SelectedDeltaELabel->hide();
  label(ColorCheckerNoiseLabel, "ColorCheckerNoiseLabel", "Noise: ");
  label(CheckerContrastLabel, "CheckerContrastLabel", "Contrast: N/A");
  label(ColorCheckerExposureLabel, "ColorCheckerExposureLabel", "Exposure: -");
  label(ColorCheckerDeviationLabel, "ColorCheckerDeviationLabel", "Deviation: ---");
  label(PatchgridPatchNeutralLabel, "PatchgridPatchNeutralLabel", "No selection");
  ColorCheckerSelectedColorWatch = new TKivColorWatch(panel);
  ColorCheckerSelectedColorWatch->setObjectName(QStringLiteral("ColorCheckerSelectedColorWatch"));
  ColorCheckerSelectedColorWatch->SetShowSecondColorPlate(true);
  ColorCheckerSelectedColorWatch->SetColorPlatesTogether(true);
  ColorCheckerSelectedColorWatch->SetColor1Title(_("Ref:"));
  ColorCheckerSelectedColorWatch->SetColor2Title(_("Cur:"));
  ColorCheckerSelectedColorWatch->Editable = false;
  ColorCheckerSelectedColorWatch->hide();  // shown with a current patch
  // A readout of the patch, not a swatch: no delete or status box.
  ColorCheckerSelectedColorWatch->DeleteBox()->hide();
  ColorCheckerSelectedColorWatch->StatusBox()->hide();
  // The first plate shows the reference colour and the second the current one. The flag passed on
  // makes the press and the release of a plate report the same side.
  ColorCheckerSelectedColorWatch->OnColorMouseDown = [this](TKivColorWatch*, QMouseEvent* e, QPoint) {
    ChartWatchPlateDown(true, ShiftBitsOf(e->modifiers()));
  };
  ColorCheckerSelectedColorWatch->OnColor2MouseDown = [this](TKivColorWatch*, QMouseEvent* e, QPoint) {
    ChartWatchPlateDown(false, ShiftBitsOf(e->modifiers()));
  };
  ColorCheckerSelectedColorWatch->OnColorMouseUp = [this](TKivColorWatch*, QMouseEvent* e, QPoint) {
    ChartWatchPlateUp(true, ShiftBitsOf(e->modifiers()));
  };
  ColorCheckerSelectedColorWatch->OnColor2MouseUp = [this](TKivColorWatch*, QMouseEvent* e, QPoint) {
    ChartWatchPlateUp(false, ShiftBitsOf(e->modifiers()));
  };
  // QLabel has no click signal, so the labels are watched for mouse releases, which
  // ChartEventFilter turns into commands. The panel is watched too, for its resizes.
  for (QLabel* l : {DeltaELabel, MaxDeltaELabel, SelectedDeltaELabel}) l->installEventFilter(this);
  ColorCheckerExposureLabel->installEventFilter(this);
  ColorCheckerDeviationLabel->installEventFilter(this);
  PatchgridPatchNeutralLabel->installEventFilter(this);
  panel->installEventFilter(this);

  ColorCheckerTypeComboBox->OnChange = [this](TController*) { ColorCheckerTypeComboBoxChange(); };
  // Keeps the tool's method in step with the selector. The Match command reads the selector
  // itself, so it does not depend on this handler having run.
  ColorCheckerMatchingModeComboBox->OnChange = [this](TController*) {
    ChartTool->MatchingMethod = ColorCheckerMatchingModeComboBox->ItemIndex();
  };
  ColorCheckerGridEditResetGlyphSwitch->OnClick = [this](TController*) {
    ColorCheckerGridEditResetGlyphSwitchClick(IsShiftDown(), IsCtrlDown());
  };
  ColorCheckerMatchGlyphSwitch->OnClick = [this](TController*) {
    ColorCheckerMatchGlyphSwitchClick(IsShiftDown(), IsAltDown(), IsCtrlDown());
  };
  // The loop variable is captured by value, so each handler keeps its own button and reads the
  // direction from that button's tag.
  for (TGlyphSwitch* rotate : {ColorCheckerRotateCWGlyphSwitch, ColorCheckerRotateCCWGlyphSwitch})
    rotate->OnClick = [this, rotate](TController*) { ColorCheckerRotateCWGlyphSwitchClick(rotate->Tag); };
  // "Close" selects the palette's first tool, whose change hides the grid.
  ColorCheckerGridEditDoneGlyphSwitch->OnClick = [this](TController*) {
    // Without a palette there is no tool change to react to, so the chart tool is deselected
    // directly.
    if (ToolKivRadioGroup == nullptr) {
      SelectChartTool(false);
      return;
    }
    ToolKivRadioGroup->SetItemIndex(0);
    ToolKivRadioGroupChange();
  };
  // The palette reports every change of tool here; a press on the image with the chart tool
  // goes on to the colour tools.
  ChartTools.Down = [this](const TToolEvent&) {
    const bool chart = ToolCode() == kToolChart;
    // Only a real change goes through. Otherwise each press on the image with the chart tool would
    // place the grid box, set up the grid and measure again.
    if (chart != ChartToolSelected) SelectChartTool(chart);
    return false;
  };
  // The swatch tool's colours arrive packed BGRA; Ctrl or a reference colour gives a "G" swatch.
  AddColorToSwatches = [this](uint32_t colour, bool fromReference, bool ctrl) {
    AddSwatchColor(BGRAToColor(colour), fromReference || ctrl);
  };
  // The menu commands are looked up by object name, and one that isn't found is skipped. They are
  // enabled here because their handlers need the chart tool to exist.
  if (QAction* palette = Action("CreateColorPaletteFromImage1")) {
    palette->setEnabled(true);
    connect(palette, &QAction::triggered, this, [this] { MenuEditCreateColorPaletteFromImageClick(); });
  }
  if (QAction* points = Action("ColorCheckerpoints1")) {
    points->setEnabled(true);
    connect(points, &QAction::triggered, this, [this] { ColorCheckerpoints1Click(); });
  }
  ColorCheckerPanelPinGlyphSwitch->OnChange = [this](TController*) { UpdateChartToolVisibility(); };

  PatchgridPopupMenu = new QMenu(this);
  PatchgridPopupMenu->setObjectName(QStringLiteral("PatchgridPopupMenu"));
  // Adds a menu entry and passes its own action to the callback, so a checkable entry can read its
  // new state. Qt emits triggered for a user's choice but not for setChecked, so setting a check
  // mark from code does not run the callback.
  auto item = [this](const char* name, const char* caption, bool checkable, std::function<void(QAction*)> run) {
    QAction* a = PatchgridPopupMenu->addAction(Q8(_(caption)));
    a->setObjectName(QString::fromLatin1(name));
    a->setCheckable(checkable);
    connect(a, &QAction::triggered, this, [a, run] { run(a); });
    return a;
  };
  item("ChartMenuAutopreserveexposure", "Auto preserve exposure", true, [this](QAction* a) {
    ChartTool->AutoPreserveExposure = a->isChecked();
    CalculateColorCheckerDeltaE();
  });
  item("PatchgridMarkbigDeltaE1", "Mark patches with big Delta E", true, [this](QAction* a) {
    ChartTool->MarkBigDeltaE = a->isChecked();
    CalculateColorCheckerDeltaE();
  });
  // The action is kept in a member because its caption shows the current shift and is rewritten
  // each time the menu opens.
  PatchgridExposureCompensationMenuItem =
      item("PatchgridExposureCompensationMenuItem", "Reference exposure shift: 0 ...", false, [this](QAction*) {
        char buffer[32];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, ChartTool->ExposureShift, std::chars_format::fixed, 2).ptr;
        std::string text(buffer, end);
        // A cancelled question or an empty answer leaves the shift as it was. The text starts from
        // the current value with two decimals, so 0.5 is offered as "0.50".
        if (!AskChartText(_("Enter color chart exposure shift"), text) || text.empty()) return;
        // The grid is set up again before measuring, so that the comparison uses references with
        // the new shift.
        if (ChartTool->SetExposureShiftFromText(text)) {
          InitializeColorCheckerGrid();
          CalculateColorCheckerDeltaE();
        }
      });
  item("ColorCheckerGridEditAddWatchGlyphSwitch", "Add colors to swatches", false,
       [this](QAction*) { ColorCheckerGridEditAddWatchGlyphSwitchClick(IsShiftDown()); });
  item("PatchgridCaptureHALDtoExtLUT1", "Capture HALD to Ext. LUT", false,
       [this](QAction*) { PatchgridCaptureHALDtoExtLUT1Click(IsShiftDown()); });
  // Unlike the Delta E marks, which only need a new measurement, the tags need the grid to be set
  // up again.
  item("PatchgridShowPatchestags1", "Show patches tags", true, [this](QAction* a) {
    ChartTool->ShowPatchTags = a->isChecked();
    InitializeColorCheckerGrid();
  });
  item("PatchgridSamplegreys1", "Sample greys", false, [this](QAction*) { SampleChartLevels(1); });
  item("PatchgridSampleblacks1", "Sample blacks", false, [this](QAction*) { SampleChartLevels(0); })->setVisible(false);
  item("PatchgridSamplewhites1", "Sample whites", false, [this](QAction*) { SampleChartLevels(2); })->setVisible(false);
  item("PatchgridApplyBWcompensation1", "Apply Black/White compensation to image", false,
       [this](QAction*) { ApplyChartCompensationToImage(); })
      ->setVisible(false);
  QMenu* whitePoint = PatchgridPopupMenu->addMenu(Q8(_("White point...")));
  whitePoint->setObjectName(QStringLiteral("PatchgridWhitepoint1"));
  whitePoint->menuAction()->setVisible(false);
  // The group makes the three white points exclude each other, and the first one, D50, starts
  // checked. The running number is captured by value and is the index that SetChartWhitePoint
  // expects.
  auto* whitePoints = new QActionGroup(whitePoint);
  int32_t which = 0;
  for (const char* caption : {"D50", "D60", "D65"}) {
    QAction* a = whitePoint->addAction(QString::fromLatin1(caption));
    a->setObjectName(QStringLiteral("PatchgridWhitepoint") + QString::fromLatin1(caption));
    a->setCheckable(true);
    a->setChecked(which == 0);
    whitePoints->addAction(a);
    connect(a, &QAction::triggered, this, [this, which] { SetChartWhitePoint(which); });
    ++which;
  }
  // The caption is rebuilt on every opening because the shift can also change outside this menu,
  // when the exposure label is Shift-clicked. The menu opens just below its button.
  PatchgridPopupMenuGlyphSwitch->OnClick = [this](TController*) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, ChartTool->ExposureShift, std::chars_format::fixed, 2).ptr;
    PatchgridExposureCompensationMenuItem->setText(Q8(_("Reference exposure shift: ") + std::string(buffer, end) + " ..."));
    PatchgridPopupMenu->popup(PatchgridPopupMenuGlyphSwitch->mapToGlobal(QPoint(0, PatchgridPopupMenuGlyphSwitch->height())));
  };
  LayoutChartPanel();
  SetupABEqualizeCommands();
}

// Text carries the proposed answer in and the user's answer out. On cancel the result is false and
// the text stays unchanged. The ChartAskText hook, when set, replaces the dialog.
bool TChromletMainForm::AskChartText(const std::string& caption, std::string& text) {
  if (ChartAskText) return ChartAskText(caption, text);
  bool ok = false;
  const QString answer = QInputDialog::getText(this, QStringLiteral("Chromlet"), Q8(caption), QLineEdit::Normal, Q8(text), &ok);
  if (ok) text = answer.toStdString();
  return ok;
}

// Lays the panel out from left to right with a wrap at the row's end and then fits the panel's
// height to the rows. It runs again whenever the panel's width changes or a control appears or
// disappears, so it must give the same result for the same width and visibility.
void TChromletMainForm::LayoutChartPanel() {
  TKivPanel* p = ColorCheckerGridKivPanel;
  if (p == nullptr || ColorCheckerTypeComboBox == nullptr) return;
  // The controls flow in rows as wide as the image area; the buttons that close and pin the
  // panel end the first row at its right edge.
  const int width = std::max(p->width(), 300);
  // Room kept free on the first rows for the three right-hand buttons: their widths 26, 36 and 52
  // plus three gaps of 4 make 126.
  const int right = 3 * 4 + 26 + 36 + 52;
  int x = 4, y = 3;
  const auto place = [&](QWidget* w, int wanted, int limit) {
    // Tests for an explicit hide and not for visibility: while the panel itself is hidden none of
    // its children is visible, and the layout would otherwise skip them all.
    if (w->isHidden()) return;
    // The first control of a row is never wrapped, even if it is too wide, because that would only
    // leave an empty row. At width 300 the limit is 174: the 180 wide type selector stays at x 4,
    // and the Reset button, which would end at 240, moves to the next row.
    if (x > 4 && x + wanted > limit) {
      x = 4;
      y += 24;
    }
    w->setGeometry(x, y, wanted, 22);
    x += wanted + 6;
  };
  place(ColorCheckerTypeComboBox, 180, width - right);
  place(ColorCheckerGridEditResetGlyphSwitch, 50, width - right);
  place(ColorCheckerRotateCCWGlyphSwitch, 24, width - right);
  place(ColorCheckerRotateCWGlyphSwitch, 24, width - right);
  place(ColorCheckerMatchingModeComboBox, 110, width - right);
  place(ColorCheckerMatchGlyphSwitch, 52, width - right);
  place(DeltaELabel, 120, width - right);
  const int firstRowY = 3;
  // The buttons start at width - 126 and take 26 + 4 + 36 + 4 + 52 = 122, so the last one ends 4
  // pixels before the panel's edge. Their row is fixed, however many rows the controls on the left
  // take.
  int bx = width - right;
  for (auto [w, wanted] : {std::pair<QWidget*, int>{PatchgridPopupMenuGlyphSwitch, 26}, {ColorCheckerPanelPinGlyphSwitch, 36},
                           {ColorCheckerGridEditDoneGlyphSwitch, 52}}) {
    w->setGeometry(bx, firstRowY, wanted, 22);
    bx += wanted + 4;
  }
  // The measurements begin on a fresh row and may use the full width, since the buttons on the
  // right stand only in the first row.
  x = 4;
  y += 24;
  place(MaxDeltaELabel, 150, width);
  place(SelectedDeltaELabel, 150, width);
  place(ColorCheckerNoiseLabel, 95, width);
  place(CheckerContrastLabel, 200, width);
  place(ColorCheckerExposureLabel, 160, width);
  place(ColorCheckerDeviationLabel, 230, width);
  place(PatchgridPatchNeutralLabel, 90, width);
  place(ColorCheckerSelectedColorWatch, 245, width);
  // The watch's two lines need its full height.
  int height = y + 24;
  // The flow gives each control a height of 22, but the watch gets 34, and the panel grows with it
  // to the watch's top plus 36. This works because the watch is placed last, with no row below it
  // to overlap.
  if (!ColorCheckerSelectedColorWatch->isHidden()) {
    const QRect r = ColorCheckerSelectedColorWatch->geometry();
    ColorCheckerSelectedColorWatch->setGeometry(r.x(), r.y(), r.width(), 34);
    height = std::max(height, r.y() + 36);
  }
  // Resizing the panel sends a resize event, and ChartEventFilter answers it by calling this
  // method again. The test ends that loop: the second pass has the same width, arrives at the same
  // height and does not resize.
  if (p->height() != height) p->resize(p->width(), height);
  if (DebugMode && p->isVisible())
    for (QWidget* w : {static_cast<QWidget*>(ColorCheckerGridEditResetGlyphSwitch),
                       static_cast<QWidget*>(ColorCheckerMatchGlyphSwitch)}) {
      // Logs the two buttons' places in screen coordinates, which are meaningful only while the
      // panel is visible.
      const QPoint at = w->mapToGlobal(QPoint(0, 0));
      DebugLogAdd("CHMF.Rect " + w->objectName().toStdString() + " " + std::to_string(at.x()) + " " +
                  std::to_string(at.y()) + " " + std::to_string(w->width()) + " " + std::to_string(w->height()));
    }
}

// Returns true only for label clicks it has handled, which stops the event there. A resize returns
// false, so the panel still processes it. Events that come before the tool exists are ignored.
bool TChromletMainForm::ChartEventFilter(QObject* watched, QEvent* event) {
  if (ChartTool == nullptr) return false;
  if (watched == ColorCheckerGridKivPanel && event->type() == QEvent::Resize) {
    // A new panel height can move the image area, so the grid box is placed again after the
    // layout.
    LayoutChartPanel();
    PlaceChartGridBox();
    return false;
  }
  if (event->type() != QEvent::MouseButtonRelease) return false;
  if (watched == DeltaELabel || watched == MaxDeltaELabel || watched == SelectedDeltaELabel) {
    DeltaELabelClick(IsShiftDown());
    return true;
  }
  if (event->type() == QEvent::MouseButtonRelease &&
      (watched == ColorCheckerExposureLabel || watched == ColorCheckerDeviationLabel)) {
    ApplyChartExposure(IsShiftDown());
    return true;
  }
  if (watched == PatchgridPatchNeutralLabel) {
    PatchgridPatchNeutralLabelClick();
    return true;
  }
  return false;
}

// Shift switches LabelMode between 0 and 1; a plain click steps the Delta E kind through 0, 1, 2
// and back to 0.
void TChromletMainForm::DeltaELabelClick(bool shift) {
  if (shift)
    ChartTool->LabelMode = 1 - ChartTool->LabelMode;
  else
    ChartTool->DeltaEKind = (ChartTool->DeltaEKind + 1) % 3;
  // CalculateColorCheckerDeltaE loads the tool's kind from DeltaEType, so the new kind has to be
  // stored there first. Without this line the measurement would put the old kind back and the
  // click would have no effect.
  DeltaEType = ChartTool->DeltaEKind;
  CalculateColorCheckerDeltaE();
}

// Toggles the neutral mark of the current patch, or sets one common value on several selected
// patches. It ends with a measurement, which renews the labels.
void TChromletMainForm::PatchgridPatchNeutralLabelClick() {
  TPatchgridTable& t = ChartTool->Table;
  const int32_t current = ChartTool->SelectedIndex();
  T2DEnvelopeDots& g = ChartTool->Grid();
  // With fewer than two dots selected the current patch alone is flipped. The bounds check matters
  // because the grid may have more dots than the table has patches, or no current dot at all.
  if (current >= 0 && current < t.Count && g.SelectedCount() < 2) {
    t.Patches[size_t(current)].Neutral = !t.Patches[size_t(current)].Neutral;
  } else {
    bool first = true, value = false;
    for (int32_t r = 0; r < g.Rows; ++r)
      for (int32_t c = 0; c < g.Cols; ++c) {
        // Patches are numbered row by row, while the dots are stored as column and then row. With
        // 6 columns, column 2 of row 1 is patch 8.
        const int32_t k = r * g.Cols + c;
        if (g.Dots[size_t(c)][size_t(r)].Selected == 0 || k >= t.Count) continue;
        // The first selected patch decides for all: they take the opposite of its flag instead of
        // being flipped one by one. Flags of true, false, false all become false, and a second
        // click makes them all true.
        if (first) value = !t.Patches[size_t(k)].Neutral, first = false;
        t.Patches[size_t(k)].Neutral = value;
      }
  }
  CalculateColorCheckerDeltaE();
}

void TChromletMainForm::SelectChartTool(bool selected) {
  ChartToolSelected = selected;
  UpdateChartToolVisibility();
}

// Handles both real chart types and the commands that share the list, such as loading and saving.
// A raised UpdateLock means the index was set by code, and the handler then does nothing.
void TChromletMainForm::ColorCheckerTypeComboBoxChange() {
  if (State.UpdateLock.load() > 0 || ChartTool == nullptr) return;
  const int32_t pos = ColorCheckerTypeComboBox->ItemIndex();
  // Changes the selector under the lock, so that this handler does not start again from inside
  // itself.
  const auto setSilently = [this](int32_t index) {
    ++State.UpdateLock;
    ColorCheckerTypeComboBox->SetItemIndex(index);
    --State.UpdateLock;
  };
  // An exception must not leave a handler that Qt's event loop called, so it ends here with a
  // message.
  try {
    if (pos >= 0 && pos < kChartCustom) {
      ChartTool->ChartType = pos;
      ChartTool->ApplyBuiltInType(pos);
      InitializeColorCheckerGrid();
    } else if (pos == kChartCustom) {
      std::string text = "6";
      int32_t cols = 0, rows = 0;
      // Cancelling or an unusable column count gives up the custom chart and goes back to the
      // first built-in one, so the selector does not stay on a custom chart that was never made.
      if (!AskChartText(_("Number of grid columns:"), text) || !ParseCustomChartSide(text, cols)) {
        ColorCheckerTypeComboBox->SetItemIndex(0);
        if (ColorCheckerTypeComboBox->ItemIndex() == 0) {
          ChartTool->ApplyBuiltInType(0);
          InitializeColorCheckerGrid();
        }
        return;
      }
      text = "4";
      if (!AskChartText(_("Number of grid rows:"), text)) {
        ColorCheckerTypeComboBox->SetItemIndex(0);
        ChartTool->ApplyBuiltInType(0);
        InitializeColorCheckerGrid();
        return;
      }
      if (!ParseCustomChartSide(text, rows)) return;
      ChartTool->MakeCustom(cols, rows);
      InitializeColorCheckerGrid();
    } else if (pos == kChartLoad) {
      // Load and save are commands, not chart types, so the selector is set to the custom entry
      // before the dialog opens. If the dialog is cancelled the table is left as it was.
      setSilently(kChartCustom);
      ChartTool->ChartType = kChartCustom;
      const QString name = QFileDialog::getOpenFileName(this, QString(), QString(),
                                                        QStringLiteral("Color chart files (*.cie *.txt);;All files (*)"));
      if (!name.isEmpty()) LoadChartFile(UTF8ToWide(name.toStdString()));
    } else if (pos == kChartSave) {
      setSilently(kChartCustom);
      ChartTool->ChartType = kChartCustom;
      const QString name = QFileDialog::getSaveFileName(
          this, QString(), QString(),
          QStringLiteral("Color chart files (*.cie *.txt);;Color chart image (*.png);;All files (*)"));
      if (!name.isEmpty()) SaveChartFile(UTF8ToWide(name.toStdString()), IsShiftDown());
    } else if (pos == kChartSwatches) {
      ChartTool->ChartType = kChartSwatches;
    }
    // Swatch mode has no grid over the image, so the visibility is worked out again to hide the
    // grid box.
    if (ChartTool->SwatchMode()) UpdateChartToolVisibility();
    State.UpdateImage(true, false);
  } catch (...) {
    ShowMessageProc("Exception in ColorCheckerTypeComboBoxChange");
  }
}

// Reads a chart file into the tool's table and selects the custom entry. On failure the chart
// type, the selector and the grid setup are left untouched and false is returned.
bool TChromletMainForm::LoadChartFile(const std::u16string& fileName) {
  if (ChartTool == nullptr) return false;
  const bool ok = ChartTool->LoadChartFile(fileName);
  if (ok) {
    ChartTool->ChartType = kChartCustom;
    // The lock keeps the type handler from taking this for a user's choice of a custom chart and
    // asking for columns and rows.
    ++State.UpdateLock;
    ColorCheckerTypeComboBox->SetItemIndex(kChartCustom);
    --State.UpdateLock;
    InitializeColorCheckerGrid();
  }
  return ok;
}

// Samples the chart in the working image and then writes either a picture of the patches or the
// patch table as text, depending on the file name. Returns whether the writing succeeded.
bool TChromletMainForm::SaveChartFile(const std::u16string& fileName, bool blackLevels) {
  TPatchgridTable& t = ChartTool->Table;
  const T2DEnvelopeDots& g = ChartTool->Grid();
  // Samples and patches are matched by index alone, so a grid of another size would give colours
  // to the wrong patches. A 6 by 4 grid needs a table of exactly 24.
  if (g.Cols * g.Rows != t.Count) {
    ShowMessageProc(_("Save color chart: number of samples mismatch"));
    return false;
  }
  TChartPairs pairs;
  ChartTool->SampleChartColors(WorkingImage(), nullptr, ChartTool->BlackWhiteInterpolation, pairs);
  if (blackLevels) SampleBlacks(t, pairs.Source);
  std::string name = WideToUTF8(fileName);
  std::string upper = name;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  // The test runs on an upper-case copy, so "chart.png" and "chart.PNG" are treated alike while
  // the name itself keeps its letters.
  if (upper.find(".PNG") != std::string::npos) {
    // Removes up to two extensions before adding one, so "chart.cie.png" becomes "chart.cie", then
    // "chart", and is saved as "chart.png". A dot before the last slash belongs to a folder and is
    // left alone.
    for (int k = 0; k < 2; ++k) {
      const size_t dot = name.find_last_of('.'), slash = name.find_last_of('/');
      if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.erase(dot);
    }
    name += ".png";
    TImage64 image{};
    image.Alloc(pairs.Source.Width, pairs.Source.Height);
    pairs.Source.CopyToImage64(image);
    const bool ok = SaveImage64ToFile(image, UTF8ToWide(name), ImageProfileBlob);
    // The image's memory is released by hand, after the last use of the buffer.
    image.Dispose();
    // After the picture is written, the table takes over the sampled colours as they look after
    // the current grade, with Lab values to match. The loop stops at the shorter of the table and
    // the sample list, and empty patches keep their values.
    for (int32_t i = 0; i < t.Count && i < pairs.Source.Size; ++i) {
      TPatchgridPatch& p = t.Patches[size_t(i)];
      if (p.Empty) continue;
      TBGRAPixel128 c = pairs.Source.Data[i];
      if (State.ResultLut) State.ResultLut->ProcessColorTetrahedralSingle(c.R, c.G, c.B);
      p.Red = c.R, p.Green = c.G, p.Blue = c.B;
      RGBSingleToLABCMS(c, MoreLabTransforms[0], p.L, p.A, p.B);
    }
    return ok;
  }
  const bool ok = t.SavePatchgrid(fileName, ImageProfileName.empty() ? std::string() : WideToUTF8(ImageProfileName));
  InitializeColorCheckerGrid();
  return ok;
}

// Hands the tool the current colour transforms and gamma kind before setting up the grid, so they
// fit the image now open. It works on the existing table; a change of chart type has to fill the
// table first.
void TChromletMainForm::InitializeColorCheckerGrid() {
  if (ChartTool == nullptr) return;
  ChartTool->Transforms.ImageToLab = MoreLabTransforms[0];
  ChartTool->Transforms.LabToImage = MoreLabTransforms[4];
  ChartTool->GammaKind = BakeInputs().ImageGammaKind;
  ChartTool->InitializeGrid();
  ColorCheckerDisplacementGridBox->Invalidate();
}

// Lays the grid box exactly over the image pane and matches the grid's coordinate range to the
// part of the image in view. This has to run after each scroll, zoom or resize, or the dots would
// stand over the wrong pixels.
void TChromletMainForm::PlaceChartGridBox() {
  if (ChartTool == nullptr || ImageWithZoom1 == nullptr) return;
  const TViewPane& pane = ImageWithZoom1->Pane1;
  const TViewZoom& view = ImageWithZoom1->ViewZoomMain;
  const QPoint origin = ImageWithZoom1->geometry().topLeft();
  // A pane without size still gives a box of at least 1 by 1.
  ColorCheckerDisplacementGridBox->setGeometry(origin.x() + pane.X, origin.y() + pane.Y, std::max(pane.Width, 1),
                                               std::max(pane.Height, 1));
  // The visible rectangle goes to the tool first; the range the box takes over below is read from
  // the grid afterwards.
  ChartTool->SetVisibleRect(view.Left, view.Top, view.Right, view.Bottom);
  T2DEnvelopeDots& g = ChartTool->Grid();
  ColorCheckerDisplacementGridBox->SetMinX(g.MinX);
  ColorCheckerDisplacementGridBox->SetMaxX(g.MaxX);
  ColorCheckerDisplacementGridBox->SetMinY(g.MinY);
  ColorCheckerDisplacementGridBox->SetMaxY(g.MaxY);
}

// Decides what is shown from the selected tool, the held space key, swatch mode and the pin. It
// also sets up the grid and measures, so it serves as the general refresh after the chart's state
// changes.
void TChromletMainForm::UpdateChartToolVisibility() {
  if (ChartTool == nullptr) return;
  const bool gridShown = ChartToolSelected && !SpaceHeld && !ChartTool->SwatchMode();
  if (gridShown) {
    PlaceChartGridBox();
    const TViewZoom& view = ImageWithZoom1->ViewZoomMain;
    // The first placement waits until the view shows at least 6 units of width and the grid has
    // dots. The flag then stops later calls from placing the grid anew over corners the user has
    // moved.
    if (!ChartGridPlacedOnView && view.Right - view.Left >= 6 && !ChartTool->Grid().Dots.empty()) {
      ChartTool->PlaceGrid();
      ChartGridPlacedOnView = true;
    }
    ColorCheckerDisplacementGridBox->show();
    ColorCheckerDisplacementGridBox->raise();
    // Has to follow show(), because the background update returns at once while the box is not
    // visible.
    UpdateColorCheckerGridBackground();
    InitializeColorCheckerGrid();
  } else {
    ColorCheckerDisplacementGridBox->hide();
  }
  // The pin keeps the panel open while another tool is active; the grid still goes, since it
  // depends on the chart tool alone.
  const bool panelShown = ChartToolSelected || ColorCheckerPanelPinGlyphSwitch->State();
  ColorCheckerGridKivPanel->setVisible(panelShown);
  if (panelShown) {
    ColorCheckerGridKivPanel->raise();
    LayoutChartPanel();
    // The panel must be visible before this call, as the measurement returns early for a hidden
    // panel.
    CalculateColorCheckerDeltaE();
  }
}

void TChromletMainForm::UpdateColorCheckerGridBackground() {
  if (ColorCheckerDisplacementGridBox == nullptr || !ColorCheckerDisplacementGridBox->isVisible()) return;
  try {
    const TViewZoom& view = ImageWithZoom1->ViewZoomMain;
    // While the view has no bitmap yet, the box keeps the background it has.
    if (!view.Bitmap.isNull()) ColorCheckerDisplacementGridBox->SetBackground(view.Bitmap);
    ColorCheckerDisplacementGridBox->Invalidate();
  } catch (...) {
    ShowMessageProc("Exception in UpdateColorCheckerGridBackground");
  }
}

// Follows a change of the view: the box is placed again and its background renewed. It also makes
// the first grid placement if the view was too small for it when the tool was selected.
void TChromletMainForm::ChartViewRefresh() {
  if (ColorCheckerDisplacementGridBox == nullptr || !ColorCheckerDisplacementGridBox->isVisible()) return;
  PlaceChartGridBox();
  const TViewZoom& view = ImageWithZoom1->ViewZoomMain;
  if (!ChartGridPlacedOnView && view.Right - view.Left >= 6 && !ChartTool->Grid().Dots.empty()) {
    ChartTool->PlaceGrid();
    ChartGridPlacedOnView = true;
    CalculateColorCheckerDeltaE();
  }
  UpdateColorCheckerGridBackground();
}

// Measures the chart with the current settings and spreads the result over the labels, the colour
// plates and the grid. It returns without measuring before the form is shown or while the panel is
// hidden, so callers may call it freely.
void TChromletMainForm::CalculateColorCheckerDeltaE() {
  if (ChartTool == nullptr || !State.FormShown.load() || !ColorCheckerGridKivPanel->isVisible()) return;
  ChartTool->DeltaEKind = std::clamp(DeltaEType, 0, 2);
  ChartTool->Transforms.ImageToLab = MoreLabTransforms[0];
  ChartTool->Transforms.LabToImage = MoreLabTransforms[4];
  ChartTool->GammaKind = BakeInputs().ImageGammaKind;
  // Stage 0 is missing until a preset calculator exists; the measurement then gets a null pointer
  // for it.
  const T3DLut* stage0 = State.PresetCalculator ? &State.PresetCalculator->StageLuts[0] : nullptr;
  // The ungraded picture counts only when it fills the view. With split compare on, the
  // measurement stays with the graded one, even if Before is checked.
  const bool before = Action("MenuViewShowBefore1") != nullptr && Action("MenuViewShowBefore1")->isChecked() &&
                      !(Action("Splitcompare1") != nullptr && Action("Splitcompare1")->isChecked());
  const TChartMeasurement m = ChartTool->Measure(WorkingImage(), stage0, State.ResultLut.get(), before);
  LastChartMeasurement = m;
  if (DebugMode && m.Valid) DebugLogAdd("CHMF.Chart " + m.DeltaELabel + " " + m.MaxDeltaELabel);
  SetLabel(DeltaELabel, m.DeltaELabel);
  SetLabel(MaxDeltaELabel, m.MaxDeltaELabel);
  SetLabel(ColorCheckerNoiseLabel, ChartTool->NoiseLabel);
  // An invalid result still updates the labels above, but the selection, contrast, exposure and
  // deviation readouts keep what they last showed.
  if (m.Valid) {
    QPalette palette = MaxDeltaELabel->palette();
    // A colour of 0 means no warning colour, so the text takes the normal colour from the
    // neighbouring label. Without this an earlier warning colour would stay.
    palette.setColor(QPalette::WindowText, m.MaxDeltaEColor != 0 ? LabelColor(m.MaxDeltaEColor)
                                                                 : DeltaELabel->palette().color(QPalette::WindowText));
    MaxDeltaELabel->setPalette(palette);
    SetLabel(SelectedDeltaELabel, m.SelectedDeltaELabel);
    // Hidden and wanted, or shown and not wanted: the two values are equal exactly when the
    // visibility has to change. The layout is redone only then and not on every measurement during
    // a drag.
    if (SelectedDeltaELabel->isHidden() == m.SelectedVisible) {
      SelectedDeltaELabel->setVisible(m.SelectedVisible);
      LayoutChartPanel();
    }
    SetLabel(CheckerContrastLabel, m.ContrastLabel);
    SetLabel(ColorCheckerExposureLabel, m.ExposureLabel);
    SetLabel(ColorCheckerDeviationLabel, m.DeviationLabel);
    SetLabel(PatchgridPatchNeutralLabel, m.NeutralLabel);
    if (m.SelectedVisible) {
      ColorCheckerSelectedColorWatch->SetColor1(PackedOf(m.SelectedReference));
      ColorCheckerSelectedColorWatch->SetColor2(PackedOf(m.SelectedCurrent));
    }
    if (ColorCheckerSelectedColorWatch->isHidden() == m.SelectedVisible) {
      ColorCheckerSelectedColorWatch->setVisible(m.SelectedVisible);
      LayoutChartPanel();
    }
  }
  if (ColorCheckerDisplacementGridBox->isVisible()) ColorCheckerDisplacementGridBox->Invalidate();
}

// The fit runs on the main thread, so the label is repainted only if events are processed here.
// User input is left out, which keeps a click or key from starting another command in the middle
// of the fit. The next measurement writes the Delta E text back.
void TChromletMainForm::ShowChartMatchProgress(int32_t percent) {
  SetLabel(DeltaELabel, "Matching: " + std::to_string(percent) + "%");
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Places the grid over the visible image first, so there is a usable grid even when the detection
// finds nothing. Shift takes precedence over Ctrl when both are held.
void TChromletMainForm::ColorCheckerGridEditResetGlyphSwitchClick(bool shift, bool ctrl) {
  if (ChartTool == nullptr) return;
  PlaceChartGridBox();
  ChartTool->PlaceGrid();
  ChartGridPlacedOnView = true;
  if (shift) {
    DetectPatchgrid();
  } else if (ctrl) {
    // The button stays disabled while the network runs, so the command can't be started a second
    // time.
    ColorCheckerGridEditResetGlyphSwitch->setEnabled(false);
    DetectPatchgridNN();
    ColorCheckerGridEditResetGlyphSwitch->setEnabled(true);
  }
  ColorCheckerDisplacementGridBox->Invalidate();
  CalculateColorCheckerDeltaE();
}

// Looks for the chart in a copy of the view's source image and measures again if it was found. The
// copy is released by hand after the call.
void TChromletMainForm::DetectPatchgrid() {
  if (!PatchgridAvailable) {
    ShowMessageProc(_("Color chart detector library not available."));
    return;
  }
  setCursor(Qt::WaitCursor);
  TImage32 copy{};
  ImageWithZoom1->Source.CopyToImage32(copy);
  const bool found = ChartTool->DetectPatchgrid(copy);
  copy.Dispose();
  unsetCursor();
  if (found) CalculateColorCheckerDeltaE();
}

// Finds the chart's four corners with the network and derives the other dots from them. The
// network is created for this one call and freed on return, and its weights are read from the
// program's folder each time.
void TChromletMainForm::DetectPatchgridNN() {
  try {
    auto network = std::make_unique<TPatchgridCNN>();
    const std::u16string weights = GetExeFolderW() + u"ColorChecker";
    if (!network->LoadWeights(weights)) {
      ShowMessageProc(_(kNNDataNotAvailable));
      return;
    }
    setCursor(Qt::WaitCursor);
    TImage32 copy{};
    ImageWithZoom1->Source.CopyToImage32(copy);
    const bool found = network->DetectCorners(copy);
    copy.Dispose();
    unsetCursor();
    if (!found) return;
    const auto& k = network->Corners;
    T2DEnvelopeDots& g = ChartTool->Grid();
    if (g.Cols < 1 || g.Rows < 1) return;
    // Moves one corner dot and pins it. Image coordinates are rounded to whole numbers, and y is
    // converted with GridY to the grid's own axis.
    const auto put = [&](int32_t c, int32_t r, float x, float y) {
      TDotPoint& d = g.Dots[size_t(c)][size_t(r)];
      d.X = int32_t(std::lround(x));
      d.Y = TChartTool::GridY(int32_t(std::lround(y)));
      d.Pinned = 1;
    };
    // The network's corners come in the opposite order to the grid's: its last pair belongs to the
    // first dot, and its first pair to the dot in the last column and row.
    put(0, 0, float(k[6]), float(k[7]));
    put(g.Cols - 1, 0, float(k[4]), float(k[5]));
    put(0, g.Rows - 1, float(k[2]), float(k[3]));
    put(g.Cols - 1, g.Rows - 1, float(k[0]), float(k[1]));
    // Needs the four pinned corners from above, because the remaining dots are computed from them.
    g.InterpolateUntouchedDots();
    CalculateColorCheckerDeltaE();
  } catch (...) {
    unsetCursor();
    ShowMessageProc("Exception in DetectPatchgridNN");
  }
}

// Fills the pairs for a matching command from the grid or from the swatches, and returns false
// after telling the user what is missing. Grid samples use stage 0 and the chart's black and white
// setting; swatch colours are taken without either.
bool TChromletMainForm::ChartPairsForMatching(TChartPairs& pairs) {
  if (!ChartTool->SwatchMode()) {
    ChartTool->SampleChartColors(WorkingImage(), State.PresetCalculator ? &State.PresetCalculator->StageLuts[0] : nullptr,
                                 ChartTool->BlackWhiteInterpolation, pairs);
    return true;
  }
  ChartTool->SampleChartColors(WorkingImage(), nullptr, false, pairs);
  const int32_t s = pairs.Source.Size, r = pairs.Reference.Size;
  // Each side needs at least two colours. The case where both fall short comes first, otherwise
  // the user would be told about the references alone.
  if (s <= 1 && r <= 1) {
    ShowMessageProc(_("Not enough color pairs in the swatches panel. Please add more source and reference color pairs."));
    return false;
  }
  if (r <= 1) {
    ShowMessageProc(_("Not enough reference color in the swatches panel. Please add more reference colors."));
    return false;
  }
  if (s <= 1) {
    ShowMessageProc(_("Not enough source colors in the swatches panel. Please add more source colors."));
    return false;
  }
  // Swatches carry no neutral marks, so each pair gets a false flag. Only complete pairs count: 5
  // sources and 3 references give 3 flags.
  pairs.NeutralFlags.assign(size_t(std::min(s, r)), false);
  return true;
}

// Runs the selected matching method: collect the pairs, ask the questions that may cancel, fit,
// and then update the image and record one undo step. The modifiers change the fit, and their
// meaning depends on the method.
void TChromletMainForm::ColorCheckerMatchGlyphSwitchClick(bool shift, bool alt, bool ctrl) {
  if (ChartTool == nullptr || !State.Preset) return;
  const int32_t method = ColorCheckerMatchingModeComboBox->ItemIndex();
  TChartPairs pairs;
  try {
    if (!ChartPairsForMatching(pairs)) return;
  } catch (...) {
    ShowMessageProc("Exception in Matching 1");
    return;
  }
  TControlledParameterInteger* position = State.Preset->ExternalLUTPosition;
  // Kept so that a cancelled command can put the External LUT step back where it was.
  const int32_t positionBefore = position != nullptr ? position->Value() : 0;
  bool positionMoved = false;
  bool done = false;
  {
    // The guard lives only in this inner block. The calculator is therefore unblocked and the
    // window enabled again before the image update and the undo step below.
    TChartCommandGuard guard(*this, true);
    try {
      Debug("CCMGSC.Step 1");
      // The two LUT methods can't leave the External LUT at the input when log decoding is
      // selected there, so the step is moved to the output. The user is asked first if the step is
      // already in use.
      if ((method == 6 || method == 7) && position != nullptr && position->Value() == kExtLutInput &&
          ChartLogDecodingSelected()) {
        TExternalLUT* ext = State.Preset->ExternalLUT;
        if (ext != nullptr && ext->ExtLUTSwitch->Value() != 0 &&
            ChartQuestion(_("Warning! Ext. LUT is already used. It will be reset, and your final result can be "
                            "incorrect. Do you want to continue?"),
                          _("Warning"), int(QMessageBox::Ok | QMessageBox::Cancel)) != QMessageBox::Ok)
          return;
        ++State.UpdateLock;
        position->SetValue(kExtLutOutput);
        State.Preset->UpdateChain();
        --State.UpdateLock;
        positionMoved = true;
      }
      if (method == 6 || method == 7) {
        // The clipped-patches check maps the sources through the stage in front of the LUT.
        TImage128 mapped{};
        mapped.Alloc(pairs.Source.Width, pairs.Source.Height);
        mapped.Copy(pairs.Source);
        if (State.PresetCalculator && State.PresetCalculator->StageLuts[0].PlaneR != nullptr)
          for (int32_t k = 0; k < mapped.Size; ++k)
            State.PresetCalculator->StageLuts[0].ProcessColorTetrahedralSingle(mapped.Data[k].R, mapped.Data[k].G,
                                                                               mapped.Data[k].B);
        const auto clipped = [](const TImage128& list) {
          int32_t n = 0;
          for (int32_t k = 0; k < list.Size; ++k) {
            const TBGRAPixel128& c = list.Data[k];
            // A patch counts as clipped when at least two of its channels are above 0.999999: (1,
            // 1, 0.4) counts, (1, 0.5, 0.4) does not, since one full channel also occurs in strong
            // colours.
            n += (c.R > 0.999999f) + (c.G > 0.999999f) + (c.B > 0.999999f) >= 2 ? 1 : 0;
          }
          return n;
        };
        const int32_t sourceClipped = clipped(mapped), referenceClipped = clipped(pairs.Reference);
        mapped.Dispose();
        // Asks only if more source patches than reference patches are clipped. A chart whose own
        // white is at the limit therefore gives no warning by itself.
        if (referenceClipped < sourceClipped &&
            ChartQuestion(_("Warning! Source image has clipped patches. It would be better to lower the exposure before "
                            "creating the matching 3DLUT. You can use exposure slider if using LOG mode, or reshoot the "
                            "image with the lower exposure. Do you still want to continue?"),
                          _("Warning"), int(QMessageBox::Ok | QMessageBox::Cancel)) != QMessageBox::Ok) {
          // What moved before the question goes back, so a cancelled command leaves the preset.
          if (positionMoved && position != nullptr) {
            ++State.UpdateLock;
            position->SetValue(positionBefore);
            State.Preset->UpdateChain();
            --State.UpdateLock;
          }
          return;
        }
      }
      // Cuts both lists and the flags to the number of complete pairs, because the methods below
      // go through them with one index. 24 sources and 20 references leave 20 pairs.
      const int32_t n = std::min(pairs.Source.Size, pairs.Reference.Size);
      pairs.Source.Resize(n, 1);
      pairs.Reference.Resize(n, 1);
      pairs.NeutralFlags.resize(size_t(n));
      Debug("CCMGSC.Step 2");
    } catch (...) {
      ShowMessageProc("Exception in Matching 1");
      return;
    }
    try {
      // Shift, Alt and Ctrl together skip the matrix fit.
      const bool doMatrix = !(shift && alt && ctrl);
      // Each method reports in done whether it changed the grade. If it stays false, there is no
      // image update and no undo step.
      switch (method) {
        case 0:
          done = MatchColorPairs(pairs, false, false, true, false);
          break;
        case 1:
          done = MatchColorPairs(pairs, false, false, false, doMatrix);
          break;
        case 2:
          done = MatchColorPairs(pairs, false, true, false, doMatrix);
          break;
        case 3:
          done = LinearizeColorPairs(pairs, true, !shift);
          break;
        case 4:
          done = MatchCurvesAndMatrix(pairs, doMatrix, shift);
          break;
        case 5: {
          // For this method the sources are first moved through stage 1, when it is baked, so the
          // fit compares them with the references behind that stage.
          const T3DLut* toAB = State.PresetCalculator ? &State.PresetCalculator->StageLuts[1] : nullptr;
          if (toAB != nullptr && toAB->PlaneR != nullptr)
            for (int32_t k = 0; k < pairs.Source.Size; ++k)
              toAB->ProcessColorTetrahedralSingle(pairs.Source.Data[k].R, pairs.Source.Data[k].G, pairs.Source.Data[k].B);
          done = MatchABGridToChart(pairs);
          break;
        }
        case 6:
          // The callback lets MakeMatchingLUT disable the window at the right moment, after its
          // own last question and before the long fit.
          done = MakeMatchingLUT(pairs, shift, [&guard] { guard.Busy(); });
          // Only the chain engine has blocks to select; a version-1 preset keeps its page.
          if (done && UseEffectChain.load() && State.Preset->Chain != nullptr)
            SelectChainEffect(State.Preset->Chain->FindFirstBlockOfType(16));
          break;
        case 7: {
          // Linearizes with the curves first and then makes the LUT for what is left. The LUT step
          // is set to the output and switched on beforehand, so MakeMatchingLUT finds it in use at
          // the output and maps the sources through the grade with the new curves in it.
          TExternalLUT* ext = State.Preset->ExternalLUT;
          if (ext == nullptr || position == nullptr) break;
          ++State.UpdateLock;
          position->SetValue(kExtLutOutput);
          State.Preset->UpdateChain();
          --State.UpdateLock;
          ext->ExtLUTSwitch->SetValue(1);
          InvalidateStages(0);
          LinearizeColorPairs(pairs, true, !shift);
          if (CurvesRGBDepthGlyphScrollBar != nullptr) {
            CurvesRGBDepthGlyphScrollBar->SetValue(100);
            CurvesRGBDepthGlyphScrollBarChange();
          }
          done = MakeMatchingLUT(pairs, shift, [&guard] { guard.Busy(); });
          break;
        }
        default:
          ShowMessageProc(_("This matching method is not available yet: ") + ChartMatchingUndoName(method));
      }
    } catch (...) {
      ShowMessageProc("Exception in Matching 3");
    }
  }
  try {
    Debug("CCMGSC.Step 3");
    // Reached after the guard has released the calculator, so the update can be worked out
    // normally.
    if (done) {
      State.UpdateImage(true, false);
      RecordUndoStep("Match Color Chart with method " + ChartMatchingUndoName(method));
    }
  } catch (...) {
    ShowMessageProc("Exception in Matching");
  }
}

// Builds a LUT that takes the chart's sources, as they arrive at the External LUT step, to the
// references, and installs it in that step. The caller must have the calculator blocked. Pairs are
// changed in place. Returning false leaves the old LUT in place and its switch as found.
bool TChromletMainForm::MakeMatchingLUT(TChartPairs& pairs, bool shift, const std::function<void()>& busy) {
  Debug("MakeMatchingLUT start", 1);
  // Its destructor writes the closing log entry on each return, which keeps the log's nesting
  // balanced.
  struct TEnd {
    ~TEnd() { Debug("MakeMatchingLUT finish", -1); }
  } end;
  TExternalLUT* ext = State.Preset->ExternalLUT;
  TControlledParameterInteger* position = State.Preset->ExternalLUTPosition;
  if (ext == nullptr || position == nullptr) return false;
  const int32_t wasOn = ext->ExtLUTSwitch->Value();
  // The sources go through what lies in front of the LUT where it will sit: an External LUT
  // that is off goes to the output, behind the whole grade, baked here with the step off; one
  // at the input sees the photo itself.
  const int32_t finalPosition = wasOn == 0 ? kExtLutOutput : position->Value();
  // The step is switched off for the bake, so a LUT already loaded there does not take part in the
  // colours the new one is fitted to.
  if (position->Value() == kExtLutInput || finalPosition == kExtLutOutput) {
    ext->ExtLUTSwitch->SetValue(0);
    State.InvalidateStages(0);
  }
  // The bake runs here, on the main thread, while the calculator thread stays blocked.
  State.UpdateImage(true, true);
  // The stage the sources pass before the LUT: the whole bake for the output, nothing for the
  // input, and stage 0 for a position in between.
  const T3DLut* front = finalPosition == kExtLutOutput ? static_cast<const T3DLut*>(State.ResultLut.get())
                        : finalPosition == kExtLutInput
                            ? nullptr
                            : (State.PresetCalculator ? &State.PresetCalculator->StageLuts[0] : nullptr);
  TImage128& s = pairs.Source;
  if (front != nullptr && front->PlaneR != nullptr)
    for (int32_t k = 0; k < s.Size; ++k) front->ProcessColorTetrahedralSingle(s.Data[k].R, s.Data[k].G, s.Data[k].B);
  // An empty text means the sources can be used; otherwise it is the message for the user.
  const std::string zero = CheckMatchingSources(s);
  // Puts the switch back and marks the stages as outdated, since they were baked with the step
  // off. Every failing return from here on has to call it.
  const auto restore = [&] {
    if (ext->ExtLUTSwitch->Value() != wasOn) {
      ext->ExtLUTSwitch->SetValue(wasOn);
      State.InvalidateStages(0);
    }
  };
  if (!zero.empty()) {
    Debug("MakeMatchingLUT cancel");
    ShowMessageProc(_(zero.c_str()));
    restore();
    return false;
  }
  if (pairs.Reference.Size < 4) {
    ShowMessageProc(_("Not enough color points for creating the LUT"));
    restore();
    return false;
  }
  // Patch names in the warning depend on the chart's column count; swatches form no grid, so 0 is
  // passed for them.
  const int32_t columns = ChartTool->SwatchMode() ? 0 : ChartTool->Table.Columns;
  const bool swatches = ChartTool->SwatchMode();
  // The callback asks about two pairs that contradict each other, naming both patches. An answer
  // other than OK cancels the whole command.
  const bool go = DropContradictingPairs(s, pairs.Reference, [&](int32_t i, int32_t j) {
    const std::string text = DuplicateColorsWarning(s, pairs.Reference, i, j, PatchgridPatchIndexToName(i, columns, swatches),
                                                    PatchgridPatchIndexToName(j, columns, swatches));
    return ChartQuestion(text, _("Warning"), int(QMessageBox::Ok | QMessageBox::Cancel)) == QMessageBox::Ok;
  });
  if (!go) {
    restore();
    return false;
  }
  // No more questions follow, so the window can be disabled for the fit.
  if (busy) busy();
  Debug("Starting CreateProfileLUT");
  const auto started = std::chrono::steady_clock::now();
  T3DLUTWithStatistics lut;
  lut.SetSize(kMatchingLutSize);
  // With the option on, 0.15 is passed as the saturation threshold for the fit; 0 turns the limit
  // off.
  const float lowSaturation = ChartIgnoreLowSaturatedPatches ? 0.15f : 0.0f;
  const float limit = MatchingExtrapolationLimit(ChartExtrapolationLimitPosition);
  const bool ok = CreateProfileLUT(lut, s, pairs.Reference, pairs.NeutralFlags, ExperimentalG, true, ExperimentalG,
                                   ExperimentalSteps, limit, lowSaturation, MatchingSortOrder,
                                   [this](int percent) { ShowChartMatchProgress(percent); }, !shift);
  if (!ok) {
    restore();
    return false;
  }
  // Milliseconds spent in the fit alone, without the bake and the questions before it.
  LastChartMatchTime = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  // The LUT, its name, its position and the switch are changed as one step between the begin and
  // end calls; the stages are marked as outdated after that.
  State.BeginStructureChange();
  ext->ExternalLUT.CopyFrom(&lut);
  ext->ExternalLUT.Name = u"Color chart matching LUT";
  // Only a step that was off moves to the output. One that was on stays where it is, because the
  // sources were mapped for that position.
  if (wasOn == 0) {
    ++State.UpdateLock;
    position->SetValue(kExtLutOutput);
    State.Preset->UpdateChain();
    --State.UpdateLock;
  }
  ext->ExtLUTSwitch->SetValue(1);
  State.EndStructureChange();
  State.InvalidateStages(0);
  DrawSignalPath();
  return true;
}

// Reads a photographed HALD through the grid into a LUT and puts it into the External LUT step.
// The capture goes into a local LUT first, so a refusal, returned as a text, leaves the preset as
// it was.
void TChromletMainForm::PatchgridCaptureHALDtoExtLUT1Click(bool shift) {
  if (ChartTool == nullptr || !State.Preset || State.Preset->ExternalLUT == nullptr) return;
  T3DLUTWithStatistics lut;
  const std::string refusal = ChartTool->CaptureHald(WorkingImage(), shift, lut);
  if (!refusal.empty()) {
    ShowMessageProc(_(refusal.c_str()));
    return;
  }
  State.BeginStructureChange();
  TExternalLUT* ext = State.Preset->ExternalLUT;
  ext->ExternalLUT.CopyFrom(&lut);
  ext->ExternalLUT.Name = u"Captured HALD";
  ext->ExtLUTSwitch->SetValue(1);
  State.EndStructureChange();
  State.InvalidateStages(0);
  RecordUndoStep("Capture HALD to Ext. LUT");
  InitializeColorCheckerGrid();
  DrawSignalPath();
  State.UpdateImage(true, false);
}

// Uses the exposure difference shown in the label either to shift the reference or to correct the
// image's exposure. The number is parsed from the label's text, so exactly what the user sees is
// applied, and a text without a usable number does nothing.
void TChromletMainForm::ApplyChartExposure(bool shiftReference) {
  if (ChartTool == nullptr) return;
  double value = 0;
  if (!TChartTool::ExposureOfLabel(ColorCheckerExposureLabel->text().toStdString(), value)) return;
  if (shiftReference) {
    ChartTool->ExposureShift += float(value);
    InitializeColorCheckerGrid();
    CalculateColorCheckerDeltaE();
    return;
  }
  if (TransformExposureKnob == nullptr) return;
  // The knob counts in steps of its value scale, so the difference is divided by it. With a scale
  // of 0.01, a knob at 20 and a difference of 0.5 the new value is 20 - 50 = -30. A scale of zero
  // is replaced by 1 to avoid the division by zero.
  const double scale = TransformExposureKnob->ValueScale() != 0 ? TransformExposureKnob->ValueScale() : 1;
  TransformExposureKnob->SetValue(int32_t(std::lround(TransformExposureKnob->GetValue() - value / scale)));
  RecordUndoStep("Set Exposure from color checker");
}

// Adds each sampled patch to the swatches as a source colour followed by its reference. With
// Shift, nearly neutral references are left out.
void TChromletMainForm::ColorCheckerGridEditAddWatchGlyphSwitchClick(bool shift) {
  if (ChartTool == nullptr || AnalyzerForm == nullptr) return;
  if (AnalyzerForm->SwatchCount() > 0) {
    const int answer = ChartQuestion(_("You have colors in your color swatches panel, and adding a new colors set. Do you "
                                       "want to clear your current colors list?"),
                                     _("Confirmation"), int(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel));
    // Cancel adds nothing, Yes clears the list first, and No adds the new colours behind the
    // existing ones.
    if (answer == QMessageBox::Cancel) return;
    if (answer == QMessageBox::Yes) AnalyzerForm->ClearSwatches(false);
  }
  TChartPairs pairs;
  try {
    ChartTool->SampleChartColors(WorkingImage(), nullptr, ChartTool->BlackWhiteInterpolation, pairs);
    const auto black = [](const TBGRAPixel128& c) { return c.R <= 0 && c.G <= 0 && c.B <= 0; };
    // Alpha 1 marks the sources that have a real reference. The loop below drops sources whose
    // alpha is not above zero, as well as pairs with a black reference.
    for (int32_t k = 0; k < pairs.Source.Size && k < pairs.Reference.Size; ++k)
      if (!black(pairs.Reference.Data[k])) pairs.Source.Data[k].A = 1;
    ColorPairsAverageDuplicates(pairs.Source, pairs.Reference, pairs.NeutralFlags);
  } catch (...) {
    ShowMessageProc("Exception in ColorCheckerGridEditAddWatchGlyphSwitchClick 1");
    return;
  }
  try {
    // The lock is up while many swatches are added; the analyzer window is then refreshed once at
    // the end, apart from the progress updates inside the loop.
    ++State.UpdateLock;
    const int32_t n = std::min(pairs.Source.Size, pairs.Reference.Size);
    for (int32_t i = 0; i < n; ++i) {
      const TBGRAPixel128& ref = pairs.Reference.Data[i];
      const TBGRAPixel128& src = pairs.Source.Data[i];
      if ((ref.R <= 0 && ref.G <= 0 && ref.B <= 0) || src.A <= 0) continue;
      if (shift) {
        const float mx = std::max({ref.R, ref.G, ref.B}), mn = std::min({ref.R, ref.G, ref.B});
        // Measures how colourful the reference is. (0.50, 0.49, 0.48) gives 0.02 / 0.85 = 0.024
        // and is skipped, (0.50, 0.45, 0.40) gives 0.118 and stays. The added 0.35 keeps dark
        // patches from counting as colourful through tiny differences.
        if ((mx - mn) / (mx + 0.35f) <= 0.03f) continue;
      }
      // Shows progress at patches 9, 29, 49 and so on, unless that patch was skipped above. User
      // input stays out, so the list can't be edited in the middle of the loop.
      if (i % 20 == 9) {
        UpdateAnalyzerWindow();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
      }
      // The order matters: CollectSwatchColors fills sources and references in swatch order, and
      // the matching pairs them by index.
      AddSwatchColor(PackedOf(src), false);
      AddSwatchColor(PackedOf(ref), true);
    }
    --State.UpdateLock;
    UpdateAnalyzerWindow();
  } catch (...) {
    State.UpdateLock = std::max(0, State.UpdateLock.load() - 1);
    ShowMessageProc("Exception in ColorCheckerGridEditAddWatchGlyphSwitchClick");
  }
}

// Splits the swatches into two one-row images, local ones as sources and the others as references.
// Both outputs are emptied first, so they stay empty when there is no analyzer window.
void TChromletMainForm::CollectSwatchColors(TImage128& source, TImage128& reference) {
  source.Dispose();
  reference.Dispose();
  if (AnalyzerForm == nullptr) return;
  const std::vector<TSwatchState> states = AnalyzerForm->SwatchStates();
  int32_t local = 0, global = 0;
  // Counts both kinds before the allocation, so the second pass can fill the images without
  // growing them. A kind with no swatches gets an image of 0 by 0.
  for (const TSwatchState& s : states) (s.Local ? local : global) += 1;
  source.Alloc(local, local > 0 ? 1 : 0);
  reference.Alloc(global, global > 0 ? 1 : 0);
  int32_t i = 0, j = 0;
  for (const TSwatchState& s : states) {
    // Each byte of the packed colour is divided by 255, so 0x80 becomes about 0.502. Alpha is
    // always 1.
    const TBGRAPixel128 c{float((s.Color1 >> 16) & 0xFF) / 255, float((s.Color1 >> 8) & 0xFF) / 255,
                          float(s.Color1 & 0xFF) / 255, 1};
    if (s.Local)
      source.Data[i++] = c;
    else
      reference.Data[j++] = c;
  }
}

void TChromletMainForm::ColorCheckerRotateCWGlyphSwitchClick(int32_t tag) {
  if (ChartTool == nullptr) return;
  ChartTool->RotateGrid(tag);
  // Counts as a placement, so the next view refresh does not replace the rotated grid with a newly
  // placed one.
  ChartGridPlacedOnView = true;
  ColorCheckerDisplacementGridBox->Invalidate();
  CalculateColorCheckerDeltaE();
}

// Kind is 0 for blacks, 1 for greys and 2 for whites, as the menu entries pass it. Swatch mode has
// no grid to sample, so nothing happens there; the display is refreshed only if the table took the
// new levels.
void TChromletMainForm::SampleChartLevels(int32_t kind) {
  if (ChartTool == nullptr || ChartTool->SwatchMode()) return;
  try {
    if (ChartTool->SampleLevelsIntoTable(kind, WorkingImage(), State.ResultLut.get())) UpdateChartToolVisibility();
  } catch (...) {
    ShowMessageProc("Exception in SampleChartLevels");
  }
}

// Index 0 is D50, taken from the library's constant; 1 and 2 are computed from 6000 K and 6504 K
// for D60 and D65. If the computation fails the old white point stays and false is returned.
bool TChromletMainForm::SetChartWhitePoint(int32_t which) {
  if (ChartTool == nullptr) return false;
  cmsCIExyY white = *cmsD50_xyY();
  if (which > 0 && !cmsWhitePointFromTemp(&white, which == 1 ? 6000.0 : 6504.0)) {
    ShowMessageProc("!");
    return false;
  }
  ChartTool->WhitePoint = white;
  InitializeColorCheckerGrid();
  CalculateColorCheckerDeltaE();
  return true;
}

// Works on the working image itself. SourceImageChanged follows only when the compensation was
// applied, so a refusal causes no new processing of the source.
void TChromletMainForm::ApplyChartCompensationToImage() {
  if (ChartTool == nullptr || ChartTool->SwatchMode()) return;
  try {
    TChartPairs pairs;
    ChartTool->SampleChartColors(WorkingImage(), nullptr, true, pairs);
    if (!PatchgridApplyCompensationToImage(WorkingImage(), ChartTool->Table, ChartTool->Grid())) return;
    SourceImageChanged();
  } catch (...) {
    ShowMessageProc("Exception in ApplyChartCompensationToImage");
  }
}

void TChromletMainForm::ColorCheckerpoints1Click() {
  // Both distributions are marked as outdated before the page handler runs, so the plots are made
  // again with or without the chart's points.
  Distributions.ABDirty = Distributions.CLDirty = true;
  PageControl1Change(nullptr);
}

// Gives the chart's reference colours as points for the plots, or an empty list while the menu
// entry is unchecked or the tool does not exist.
std::vector<TModelPoint> TChromletMainForm::ChartPatchesForPlots() const {
  std::vector<TModelPoint> points;
  const QAction* item = Action("ColorCheckerpoints1");
  if (ChartTool == nullptr || item == nullptr || !item->isChecked()) return points;
  for (const TBGRAPixel128& c : ChartTool->ShiftedKeptReferences()) {
    TModelPoint m;
    // The grid model reads red from bits 16..23, a TColor keeps it in the low byte.
    const uint32_t colour = PackedOf(c);
    // Swaps the outer bytes and leaves green in place: pure red, packed as 0x0000FF, is passed as
    // 0xFF0000.
    ColorToGridModel(((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF), m.L, m.X, m.Y);
    points.push_back(m);
  }
  return points;
}

// A press on a colour plate acts like picking that colour with the left button. The reference
// plate passes the colour it shows; the other one passes the sampled source colour and not the
// colour on the plate.
void TChromletMainForm::ChartWatchPlateDown(bool reference, int32_t shift) {
  if (ChartTool == nullptr || ColorCheckerSelectedColorWatch == nullptr) return;
  if (reference) {
    ColorSourceMouseDown(ColorToBGRA(ColorCheckerSelectedColorWatch->Color1()), Qt::LeftButton, 0, 0, true, shift);
    return;
  }
  // The colour of the patch as photographed, when the current dot was sampled.
  const int32_t index = ChartTool->SelectedIndex();
  // The current dot may lie outside the kept samples, for instance when nothing is selected, and
  // the press is then ignored.
  if (index < 0 || index >= ChartTool->Kept.Source.Size) return;
  ColorSourceMouseDown(ColorToBGRA(PackedOf(ChartTool->Kept.Source.Data[index])), Qt::LeftButton, 0, 0, false, shift);
}

// Mirrors ChartWatchPlateDown and looks up the colour the same way, so a release reports the same
// source as its press if the selection has not changed.
void TChromletMainForm::ChartWatchPlateUp(bool reference, int32_t shift) {
  if (ChartTool == nullptr || ColorCheckerSelectedColorWatch == nullptr) return;
  if (reference) {
    ColorSourceMouseUp(ColorToBGRA(ColorCheckerSelectedColorWatch->Color1()), shift);
    return;
  }
  const int32_t index = ChartTool->SelectedIndex();
  if (index < 0 || index >= ChartTool->Kept.Source.Size) return;
  ColorSourceMouseUp(ColorToBGRA(PackedOf(ChartTool->Kept.Source.Data[index])), shift);
}

// Applies the chart options of the command line: the chart type or file, the matching method and
// the grid corners.
void TChromletMainForm::ChartCommandLine(TCommandLineSwitch which, const std::u16string& value) {
  if (ChartTool == nullptr) return;
  if (which == TCommandLineSwitch::Chart) {
    // One or two characters are read as an index into the type list, anything longer as a file
    // name. So "3" selects entry 3, while "chart.cie" is loaded.
    if (value.size() < 3) {
      int32_t n = 0;
      const std::string v = WideToUTF8(value);
      // A text that is not a number leaves n at 0, which selects the first entry. The clamp below
      // keeps larger numbers inside the list.
      std::from_chars(v.data(), v.data() + v.size(), n);
      n = std::clamp(n, 0, kChartTypeItemCount - 1);
      ++State.UpdateLock;
      ColorCheckerTypeComboBox->SetItemIndex(n);
      --State.UpdateLock;
      ChartTool->ChartType = n;
      // Only built-in types fill the table here; for the other entries just the type is set, and
      // no question or dialog opens.
      if (n < kChartCustom) ChartTool->ApplyBuiltInType(n);
      InitializeColorCheckerGrid();
    } else {
      std::u16string file = value;
      // The name ends at the first space, and whatever follows it is dropped.
      const size_t space = file.find(u' ');
      if (space != std::u16string::npos) file.erase(space);
      LoadChartFile(file);
    }
    SelectChartTool(true);
  } else if (which == TCommandLineSwitch::ChartMatchMode) {
    int32_t n = 0;
    const std::string v = WideToUTF8(value);
    std::from_chars(v.data(), v.data() + v.size(), n);
    // The limits are the methods that ColorCheckerMatchGlyphSwitchClick knows, 0 to 7.
    ColorCheckerMatchingModeComboBox->SetItemIndex(std::clamp(n, 0, 7));
    ChartTool->MatchingMethod = ColorCheckerMatchingModeComboBox->ItemIndex();
  } else if (which == TCommandLineSwitch::ChartXY) {
    int32_t corners[8];
    // Corners that can't be parsed leave the grid and the tool selection unchanged.
    if (!ParseChartCorners(value, corners)) return;
    // The grid is set up before its corners are moved, so the dots exist. The placed flag is set
    // before the tool is selected, because selecting it would otherwise place the grid anew and
    // lose the given corners.
    InitializeColorCheckerGrid();
    ChartTool->SetGridCorners(corners);
    ChartGridPlacedOnView = true;
    SelectChartTool(true);
    ChartMatchAfterCommandLine = true;
  }
}

}  // namespace chromlet
