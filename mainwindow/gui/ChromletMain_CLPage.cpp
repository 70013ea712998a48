// The C/L page: the two C/L grids on rotated lightness planes, the axis angle with
// its picker, the division, pinning, resets, smoothing and the popup menu. The shared grid
// events are the grid boxes' own; the controls bind to the C/L step by name.
#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QTabWidget>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "components/gui/DisplacementGrid.h"
#include "components/gui/GSwitch.h"
#include "components/gui/GlyphScrollBarWithCaption.h"
#include "components/gui/KivComboBox.h"
#include "components/gui/KivImage.h"
#include "core/gui/Images_Qt.h"
#include "core/gui/WindowHelpers_Qt.h"
#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "core/WindowHelpers.h"
#include "grading/ChromletPresets.h"
#include "grading/LUTProcessing_CLGrid.h"
#include "grading/models/DisplacementGridDots.h"
#include "mainwindow/ChromletMain_ImageRecords.h"
#include "mainwindow/ChromletMain_Presets.h"
#include "mainwindow/ChromletMain_OnImageTools.h"
#include "mainwindow/gui/ChromletMain.h"
#include "mainwindow/gui/DocumentMutex_Qt.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {

// Builds the C/L sheet in code and ties its controls to two displacement grids that share one axis
// and one image step. CreateCLPage makes the widgets, hooks their handlers and lays them out; the
// edit commands then change the dots, record an undo step and repaint. CLAxis is shared state:
// CLGridRotationGlyphScrollBarChange refreshes it, and the distribution plot, the axis picture and
// the picker arrow read it. Distributions.CLDirty carries a pending recount to the moment the page
// is next shown. The division and Pin All handlers hold back their undo steps while
// State.UpdateLock is taken.
std::u16string U(const std::string& text) { return UTF8ToWide(text); }

// The centre column (columns - 1) div 2 of every row pinned.
void PinNeutralColumn(T2DEnvelopeDots& g, int32_t col) {
  // Leaves the grid alone when it has no such column, since the caller works out col from grid 1
  // and uses it on grid 2 as well.
  if (col < 0 || col >= g.Cols) return;
  for (int32_t r = 0; r < g.Rows; ++r) g.Dots[size_t(col)][size_t(r)].Pinned = 1;
}

}  // namespace

// Needs CLGridTabSheet and leaves at once without it. The slider, the switches and the combo box
// get their ranges and start values first and their handlers near the end, so that setting them up
// does not call into a half-built page.
void TChromletMainForm::CreateCLPage() {
  QWidget* const sheet = CLGridTabSheet;
  if (sheet == nullptr) return;
  auto grid = [this, sheet](TDisplacementGridBox*& field, const char* name) {
    field = new TDisplacementGridBox(sheet);
    field->setObjectName(QString::fromLatin1(name));
    // Both grids get one coordinate frame: X from -1000 to 1000 with the neutral column in the
    // middle, Y from 0 to 1000 for lightness.
    field->SetMinX(-1000);
    field->SetMaxX(1000);
    field->SetMinY(0);
    field->SetMaxY(1000);
    field->SetMargin(3);
    field->SetRulerShowCenter(true);
    field->SetShowStartDotsPos(true);
    SetupGridBox(field);
  };
  grid(DisplacementGridBoxLA, "DisplacementGridBoxLA");
  grid(DisplacementGridBoxLB, "DisplacementGridBoxLB");
  for (TDisplacementGridBox* box : {DisplacementGridBoxLA, DisplacementGridBoxLB}) {
    box->OnPaint = [this](TDisplacementGridBox* b) { DisplacementGridBoxCLPaint(b); };
    // A resize replots with recalculate false. It can arrive before the second grid exists or
    // while the form is hidden, and PlotCLDistribution tests for both.
    box->OnResize = [this](TDisplacementGridBox*) { PlotCLDistribution(false); };
  }
  CLAxisPositionImage = new TKivImage(sheet);
  CLAxisPositionImage->setObjectName(QStringLiteral("CLAxisPositionImage"));
  CLAxisPositionImage->SetBevel(0);
  CLAxisPositionImage->setToolTip(QString::fromUtf8(_("C/L axis on the chroma plane")));

  CLGridRotationGlyphScrollBar = new TGlyphScrollBarWithCaption(sheet);
  CLGridRotationGlyphScrollBar->setObjectName(QStringLiteral("CLGridRotationGlyphScrollBar"));
  CLGridRotationGlyphScrollBar->Loading = true;
  CLGridRotationGlyphScrollBar->SetCaption(U(_("Axis angle")));
  CLGridRotationGlyphScrollBar->SetMin(-90);
  CLGridRotationGlyphScrollBar->SetMax(90);
  CLGridRotationGlyphScrollBar->SetDefaultValue(0);
  CLGridRotationGlyphScrollBar->SetValueSilent(0);
  CLGridRotationGlyphScrollBar->SetControllerNumber(35);
  CLGridRotationGlyphScrollBar->setProperty("Tag", 1);
  CLGridRotationGlyphScrollBar->Loading = false;

  auto button = [sheet](TGlyphSwitch*& field, const char* name, const char* caption, TSwitchKind kind) {
    field = new TGlyphSwitch(sheet);
    field->setObjectName(QString::fromLatin1(name));
    field->SetKind(kind);
    field->SetCaption(U(_(caption)));
  };
  button(CLGridRotationPickerGSwitch, "CLGridRotationPickerGSwitch", "P", TSwitchKind::skTumbler);
  CLGridRotationPickerGSwitch->setToolTip(QString::fromUtf8(_("Pick a color to turn grid 1 through it")));
  button(GridCLPinAllButton, "GridCLPinAllButton", "Pin All", TSwitchKind::skTumbler);
  GridCLPinAllButton->SetControllerNumber(31);
  button(GridCLPinNeutralsButton, "GridCLPinNeutralsButton", "Pin Neutral", TSwitchKind::skButton);
  button(TransformLCResetGlyphSwitch, "TransformLCResetGlyphSwitch", "Reset", TSwitchKind::skButton);
  button(TransformLCSmoothGlyphSwitch, "TransformLCSmoothGlyphSwitch", "Smooth", TSwitchKind::skButton);
  button(TransformLCResetLGlyphSwitch, "TransformLCResetLGlyphSwitch", "Reset Luma", TSwitchKind::skButton);
  button(TransformLCSmoothLGlyphSwitch, "TransformLCSmoothLGlyphSwitch", "Smooth Luma", TSwitchKind::skButton);
  button(TransformLCResetAGlyphSwitch, "TransformLCResetAGlyphSwitch", "Reset Grid 1", TSwitchKind::skButton);
  button(TransformLCResetBGlyphSwitch, "TransformLCResetBGlyphSwitch", "Reset Grid 2", TSwitchKind::skButton);
  button(TransformLCSmoothAGlyphSwitch, "TransformLCSmoothAGlyphSwitch", "Smooth Grid 1", TSwitchKind::skButton);
  button(TransformLCSmoothBGlyphSwitch, "TransformLCSmoothBGlyphSwitch", "Smooth Grid 2", TSwitchKind::skButton);
  button(CLGridPopupMenuGlyphSwitch, "CLGridPopupMenuGlyphSwitch", "...", TSwitchKind::skButton);

  GridCLSizeComboBox = new TKivComboBoxController(sheet);
  GridCLSizeComboBox->setObjectName(QStringLiteral("GridCLSizeComboBox"));
  GridCLSizeComboBox->SetCaption(U("4;6;8;12;16;24;32"));
  // Must equal the number of entries in the caption above and in kSizes of
  // GridCLSizeComboBoxClick. The start position 2 stands for 8 there, which means 9 x 9 dots.
  GridCLSizeComboBox->SelectorModesCount = 7;
  GridCLSizeComboBox->SetSelectorPositionSilent(2);
  GridCLSizeComboBox->setToolTip(QString::fromUtf8(_("C/L grid division")));

  CLPopupMenu = new QMenu(this);
  CLPopupMenu->setObjectName(QStringLiteral("CLPopupMenu"));
  // Wraps the handler so that an exception ends in a message here, because Qt does not support
  // exceptions that leave a slot. The lambda keeps the caption pointer and no copy of the text, so
  // callers have to pass strings with static lifetime, as the literals and kResets are.
  auto item = [this](const char* caption, std::function<void()> run) {
    QAction* a = CLPopupMenu->addAction(QString::fromUtf8(_(caption)));
    connect(a, &QAction::triggered, this, [run, caption] {
      try {
        run();
      } catch (...) {
        ShowMessageProc(std::string("Exception in C/L menu ") + caption);
      }
    });
    return a;
  };
  // The index is a contract with MenuCLResetAllMenuItemClick, which derives the grid and the kind
  // of reset from it. Reordering these captions alone would make an entry reset something else.
  for (int32_t i = 0; i < 9; ++i) {
    static constexpr const char* kResets[9] = {"Reset all",           "Reset Grid 1",       "Reset Grid 1 Chroma",
                                               "Reset Grid 1 Luma",   "Reset Grid 1 Depth changes", "Reset Grid 2",
                                               "Reset Grid 2 Chroma", "Reset Grid 2 Luma",  "Reset Grid 2 Depth changes"};
    item(kResets[i], [this, i] { MenuCLResetAllMenuItemClick(i); });
  }
  item("Reset Luma changes", [this] { TransformLCResetLGlyphSwitchClick(); });
  CLPopupMenu->addSeparator();
  item("Pin All", [this] { PinAll1Click(); });
  // The selection items act on the C/L grid last edited, grid 1 before any.
  auto onCLGrid = [this](void (TChromletMainForm::*run)()) {
    // The selection handlers take no grid argument, so the target is set through ActiveGridBox,
    // which may still point at a box outside this page.
    if (ActiveGridBox != DisplacementGridBoxLA && ActiveGridBox != DisplacementGridBoxLB)
      ActiveGridBox = DisplacementGridBoxLA;
    (this->*run)();
  };
  item("Select all pinned dots", [onCLGrid] { onCLGrid(&TChromletMainForm::Selectallpinneddots1Click); });
  item("Select all moved dots", [onCLGrid] { onCLGrid(&TChromletMainForm::Selectallmoveddots1Click); });
  item("Expand selection", [onCLGrid] { onCLGrid(&TChromletMainForm::Expandselection1Click); });
  CLPopupMenu->addSeparator();
  item("Smooth tensions", [this] { MenuCLGridSmoothTensionsClick(); });
  item("Remove overlappings", [this] { MenuCLGridRemoveOverlappingsClick(); });
  item("Save C/L grid preset to file...", [this] { MenuCLSavePagePresetToFileClick(); });

  CLGridRotationGlyphScrollBar->OnChange = [this](TController*) { CLGridRotationGlyphScrollBarChange(); };
  CLGridRotationGlyphScrollBar->OnChangeEnd = [this](TController* s) { CLGridRotationGlyphScrollBarChangeEnd(s); };
  // These options change what the plot shows, so the stored distribution is marked stale. On a
  // hidden page the flag stays up and the currentChanged handler below does the recount on return.
  // A name without an action is passed over.
  for (const char* check : {"MenuViewColorPlane", "ColordistributiononABandCLCheckBox", "ColorCheckerpoints1"})
    if (QAction* a = Action(check); a != nullptr)
      connect(a, &QAction::toggled, this, [this] {
        Distributions.CLDirty = true;
        if (PageShown(CLGridTabSheet)) PlotCLDistribution(true);
      });
  CLGridRotationPickerGSwitch->OnChange = [this](TController*) {
    if (CLGridRotationPickerGSwitch->State()) SuspendImageTools();
    else ResetPickers();
    UpdateToolCursor();
  };
  // The work is split: OnChange pins or unpins the dots and OnClick adds the undo step.
  // GridCLSizeComboBoxClick can therefore reuse the pin work without an undo entry of its own.
  GridCLPinAllButton->OnChange = [this](TController* s) { GridCLPinAllButtonChange(s); };
  GridCLPinAllButton->OnClick = [this](TController*) { GridCLPinAllButtonClick(); };
  GridCLPinNeutralsButton->OnClick = [this](TController*) { GridCLPinNeutralsButtonClick(); };
  TransformLCResetGlyphSwitch->OnClick = [this](TController*) { TransformLCResetGlyphSwitchClick(); };
  TransformLCSmoothGlyphSwitch->OnClick = [this](TController*) { TransformLCSmoothGlyphSwitchClick(); };
  TransformLCResetLGlyphSwitch->OnClick = [this](TController*) { TransformLCResetLGlyphSwitchClick(); };
  TransformLCSmoothLGlyphSwitch->OnClick = [this](TController*) { TransformLCSmoothLGlyphSwitchClick(); };
  TransformLCResetAGlyphSwitch->OnClick = [this](TController*) { TransformLCResetAGlyphSwitchClick(); };
  TransformLCResetBGlyphSwitch->OnClick = [this](TController*) { TransformLCResetBGlyphSwitchClick(); };
  TransformLCSmoothAGlyphSwitch->OnClick = [this](TController*) { TransformLCSmoothAGlyphSwitchClick(); };
  TransformLCSmoothBGlyphSwitch->OnClick = [this](TController*) { TransformLCSmoothBGlyphSwitchClick(); };
  GridCLSizeComboBox->OnChange = [this](TController*) { GridCLSizeComboBoxClick(); };
  CLGridPopupMenuGlyphSwitch->OnClick = [this](TController*) {
    CLPopupMenu->popup(CLGridPopupMenuGlyphSwitch->mapToGlobal(QPoint(0, 0)));
  };
  InstallSheetResize(sheet, [this] { CLGridTabSheetResize(); });
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int) {
    if (!PageShown(CLGridTabSheet)) return;
    // Catches up with changes made while another page was in front: a recount if the data are
    // stale or the first picture has no cache yet, otherwise a plain replot.
    PlotCLDistribution(Distributions.CLDirty || CLPictures.CachedFirst.Data == nullptr);
    DrawCLAxisPlane();
  });
  // Comes last because it places the widgets made above.
  CLGridTabSheetResize();
}

// Works from fixed row heights and gives the grids what is left. On a 600 x 500 sheet the button
// rows take 3 * 26 = 78, and the grids start at 30 and get 500 - 30 - 78 - 4 = 388 of height. Side
// by side they are (600 - 15) / 2 = 292 wide, at x 5 and 302.
void TChromletMainForm::CLGridTabSheetResize() {
  QWidget* const sheet = CLGridTabSheet;
  if (sheet == nullptr || DisplacementGridBoxLA == nullptr) return;
  const int32_t w = sheet->width(), h = sheet->height();
  constexpr int32_t kRow = 22, kGap = 4;
  // Passes over controls that do not exist and cuts negative sizes to 0, so a sheet smaller than
  // the fixed parts still gets valid geometry.
  auto place = [](QWidget* widget, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (widget != nullptr) widget->setGeometry(x, y, std::max(0, width), std::max(0, height));
  };
  // Top row: axis angle with its picker, the division, the menu.
  place(CLGridRotationGlyphScrollBar, 5, 4, w - 5 - 26 - 64 - 26 - 12, kRow);
  // The controls on the right are measured from the right edge: picker at w - 120, division at w -
  // 92, menu at w - 26. The slider ends at w - 128, so a wider control here has to be taken off
  // its width too.
  place(CLGridRotationPickerGSwitch, w - 26 - 64 - 26 - 4, 4, 24, kRow);
  place(GridCLSizeComboBox, w - 26 - 64 - 2, 4, 62, kRow);
  place(CLGridPopupMenuGlyphSwitch, w - 26, 4, 24, kRow);
  // Two button rows at the bottom.
  const int32_t buttons = 3 * (kRow + kGap);
  const int32_t top = 4 + kRow + kGap, gridsHeight = std::max(0, h - top - buttons - kGap);
  // The grids side by side when the sheet is wide, else stacked.
  if (w >= 2 * gridsHeight / 2 + 10 && w > h) {
    const int32_t gw = (w - 15) / 2;
    place(DisplacementGridBoxLA, 5, top, gw, gridsHeight);
    place(DisplacementGridBoxLB, 10 + gw, top, gw, gridsHeight);
  } else {
    // Stacked grids share the height less one gap. A 400 x 500 sheet gives (388 - 4) / 2 = 192 for
    // each grid, the second starting at 30 + 192 + 4 = 226.
    const int32_t gh = (gridsHeight - kGap) / 2;
    place(DisplacementGridBoxLA, 5, top, w - 10, gh);
    place(DisplacementGridBoxLB, 5, top + gh + kGap, w - 10, gh);
  }
  // The axis picture is square, as high as the button rows, right of them.
  const int32_t axisSide = buttons - kGap;
  place(CLAxisPositionImage, w - 5 - axisSide, h - buttons, axisSide, axisSide);
  // At w = 600 the picture side is 74 and bw is (600 - 10 - 74 - 16) / 4 = 125, so the fourth
  // button ends at 517, one gap before the picture at 521. The pin buttons use the same width to
  // keep the columns in line.
  const int32_t bw = (w - 10 - axisSide - 4 * kGap) / 4;
  int32_t y = h - buttons;
  int32_t x = 5;
  for (TGlyphSwitch* b : {TransformLCResetGlyphSwitch, TransformLCResetLGlyphSwitch, TransformLCResetAGlyphSwitch,
                          TransformLCResetBGlyphSwitch}) {
    place(b, x, y, bw, kRow);
    x += bw + kGap;
  }
  y += kRow + kGap;
  x = 5;
  for (TGlyphSwitch* b : {TransformLCSmoothGlyphSwitch, TransformLCSmoothLGlyphSwitch, TransformLCSmoothAGlyphSwitch,
                          TransformLCSmoothBGlyphSwitch}) {
    place(b, x, y, bw, kRow);
    x += bw + kGap;
  }
  y += kRow + kGap;
  place(GridCLPinAllButton, 5, y, bw, kRow);
  place(GridCLPinNeutralsButton, 5 + bw + kGap, y, bw, kRow);
}

// Takes the angle from the preset's rotation parameter and not from the slider. Without a preset
// it falls back to position 0.5 and model 0.
void TChromletMainForm::CLGridRotationGlyphScrollBarChange() {
  const int32_t model = State.Preset && State.Preset->ColorModelParameter != nullptr
                            ? static_cast<int32_t>(State.Preset->ColorModelParameter->Value())
                            : 0;
  const float p = State.Preset && State.Preset->CLGrid != nullptr ? State.Preset->CLGrid->GridRotation->Value() : 0.5f;
  // Has to be set before the repaints below, because the arrow in DisplacementGridBoxCLPaint and
  // the axis picture are drawn from it.
  CLAxis = CLAxisOf(p, model);
  if (DisplacementGridBoxLA != nullptr) DisplacementGridBoxLA->update();
  if (DisplacementGridBoxLB != nullptr) DisplacementGridBoxLB->update();
  if (isVisible()) {
    DrawCLAxisPlane();
    // While the lock is held no update starts here, so code that sets several controls under it
    // does not trigger one for this slider.
    if (State.UpdateLock.load() < 1) State.UpdateImage(true, false);
  }
}

void TChromletMainForm::CLGridRotationGlyphScrollBarChangeEnd(TController* sender) {
  ScaleBPlusKnobChangeEnd(sender);
}

// Starts from the shared grid settings and adds the zoom and the axis. The zoom of grid 1 serves
// both pictures.
TDistributionSettings TChromletMainForm::CLDistributionSettings() const {
  TDistributionSettings s = GridPlotSettings();
  if (DisplacementGridBoxLA != nullptr) {
    s.ZoomX = float(DisplacementGridBoxLA->ZoomX());
    s.ZoomY = float(DisplacementGridBoxLA->ZoomY());
  }
  s.AxisAngle = CLAxis.Angle;
  s.AxisScale = CLAxis.Scale;
  return s;
}

// Makes both backgrounds in one call. Grid 1 supplies the size for both, which relies on
// CLGridTabSheetResize giving the two boxes the same size. If nothing was drawn, the old
// backgrounds stay.
void TChromletMainForm::PlotCLDistribution(bool recalculate) {
  if (DisplacementGridBoxLA == nullptr || DisplacementGridBoxLB == nullptr || !isVisible()) return;
  const int32_t w = DisplacementGridBoxLA->width(), h = DisplacementGridBoxLA->height();
  if (w <= 0 || h <= 0) return;
  const bool drawn = PlotStepDistribution(
      State.Preset ? State.Preset->CLGrid : nullptr, CLDistributionSettings(),
      [&](const T3DLut* input, const TDistributionSettings& s) {
        // The qualified name is needed: inside the class the plain one would find this member
        // function and not the free function.
        return chromlet::PlotCLDistribution(recalculate, State.ViewSource, input, s, w, h, Distributions, CLPictures);
      });
  if (!drawn) return;
  DisplacementGridBoxLA->SetBackground(Image32ToOpaqueImage(CLPictures.First));
  DisplacementGridBoxLB->SetBackground(Image32ToOpaqueImage(CLPictures.Second));
  DisplacementGridBoxLA->update();
  DisplacementGridBoxLB->update();
}

void TChromletMainForm::DrawCLAxisPlane() {
  if (CLAxisPositionImage == nullptr) return;
  const int32_t w = CLAxisPositionImage->width(), h = CLAxisPositionImage->height();
  if (w <= 0 || h <= 0) return;
  try {
    TImage32 picture{};
    // Stands before the drawing call so that the picture is released on the way out even when
    // drawing or converting throws.
    const TDisposeAtEnd dispose(picture);
    chromlet::DrawCLAxisPlane(picture, w, h, false, nullptr, CLAxis.Angle, PickerModelColor[0], PickerModelColor[1]);
    CLAxisPositionImage->SetBackground(Image32ToOpaqueImage(picture));
  } catch (...) {
    ShowMessageProc("Exception in DrawCLAxisPlane");
  }
}

// Marks the picked colour with a cross at its own place p and draws a line to d, the place the
// grid moves it to. It has to run from the box's paint handler, since Qt allows a QPainter on a
// widget during its paint event.
void TChromletMainForm::DisplacementGridBoxCLPaint(TDisplacementGridBox* box) {
  try {
    if (box == nullptr) return;
    const bool grid2 = box == DisplacementGridBoxLB;
    const TCLPickerArrow arrow = CLPickerArrow(CLAxis, PickerModelColor[0], PickerModelColor[1], PickerModelColor[2],
                                               grid2, *box->EditedGrid());
    TGridPoint p{}, d{};
    // Grid coordinates go in and widget pixels come out in p and d, so the lengths below are in
    // pixels.
    box->Calibrate(int32_t(std::lround(arrow.AtX)), int32_t(std::lround(arrow.AtY)), p, true);
    box->Calibrate(int32_t(std::lround(arrow.DisplacedX)), int32_t(std::lround(arrow.DisplacedY)), d, true);
    QPainter canvas(box);
    const QColor blue(0, 0, 255);
    canvas.setPen(QPen(blue, 1));
    DrawPixelLine(canvas, QPoint(d.X, d.Y), QPoint(p.X, p.Y));
    DrawPixelLine(canvas, QPoint(p.X - 5, p.Y), QPoint(p.X + 6, p.Y));
    DrawPixelLine(canvas, QPoint(p.X, p.Y - 5), QPoint(p.X, p.Y + 6));
    const double dx = double(p.X - d.X), dy = double(p.Y - d.Y);
    // Under one pixel the line has no usable direction, so the arrow head is left out.
    if (std::hypot(dx, dy) >= 1.0) {
      canvas.setPen(QPen(grid2 ? QColor(Qt::white) : blue, 1));
      // The angle points from d back to p, so both strokes start at the tip and lean 0.3 radians
      // to either side of the shaft. With d at (50, 50) and p at (90, 50) the angle is 0 and the
      // strokes end at (60, 47) and (60, 53).
      const double towards = std::atan2(dy, dx);
      for (double turn : {-0.3, 0.3}) {
        const QPoint end(d.X + int32_t(std::lround(10 * std::cos(towards + turn))),
                         d.Y + int32_t(std::lround(10 * std::sin(towards + turn))));
        DrawPixelLine(canvas, QPoint(d.X, d.Y), end);
      }
    }
    if (PickerActive) {
      // Both start at -1 and are tested against the grid's size before use, so a position without
      // a cell draws no frame and does not index Dots.
      int32_t col = -1, row = -1;
      T2DEnvelopeDots& g = *box->EditedGrid();
      float x = arrow.AtX, y = arrow.AtY;
      g.PositionToCell(x, y, col, row);
      if (col >= 0 && row >= 0 && col < g.Cols && row < g.Rows) {
        const TDotPoint dot = g.Dots[size_t(col)][size_t(row)];
        TGridPoint at{};
        box->Calibrate(dot.X, dot.Y, at, true);
        canvas.setPen(QPen(QColor(0xD0, 0xD0, 0xD0), 1));
        canvas.setBrush(Qt::NoBrush);
        canvas.drawRect(at.X - 7, at.Y - 7, 13, 13);
      }
    }
  } catch (...) {
    ShowMessageProc("Exception in DisplacementGridBoxCLPaint");
  }
}

void TChromletMainForm::MenuCLSavePagePresetToFileClick() {
  if (!State.Preset || State.Preset->CLGrid == nullptr) return;
  std::u16string filterText;
  // If AskCLPresetFileName is set, it takes the place of the file dialog. An empty name saves
  // nothing.
  const std::u16string name =
      AskCLPresetFileName ? AskCLPresetFileName()
                          : NewSaveFileDialog(this, u"Chromlet XML Preset (*.lux)|*.lux|*.*|*.*",
                                              ExtractFilePathW(WorkingImageFileNameW), u"", 0, filterText);
  if (!name.empty()) SaveTabPreset(name, State.Preset->CLGrid);
}

void TChromletMainForm::CLGridTabSheetShow() {}

void TChromletMainForm::RepaintCLGrids() {
  DisplacementGridBoxLA->update();
  DisplacementGridBoxLB->update();
}

// The pins come after the rebuild so that the fresh dots agree with a Pin All switch that is still
// on.
void TChromletMainForm::ReLayCLGrid(TDisplacementGridBox* box) {
  box->CreateGrid();
  if (GridCLPinAllButton->State()) box->EditedGrid()->PinAll();
}

// The modifier picks one of three resets. Alt is tested first, so Alt with Shift counts as Alt and
// blends both grids towards their start by 0.1. Shift clears the dot values, and a plain click
// lays both grids out anew.
void TChromletMainForm::TransformLCResetGlyphSwitchClick() {
  RunGridCommand("TransformLCResetGlyphSwitchClick", [this] {
    T2DEnvelopeDots& g1 = *DisplacementGridBoxLA->EditedGrid();
    T2DEnvelopeDots& g2 = *DisplacementGridBoxLB->EditedGrid();
    if (IsAltDown()) {
      g1.BlendToStart(true, false, 0.1f);
      g2.BlendToStart(true, false, 0.1f);
      RecordUndoStep(_("Restore C/L grid"));
    } else if (IsShiftDown()) {
      g1.ClearValues(false);
      g2.ClearValues(false);
      RecordUndoStep(_("Reset C/L shifts"));
    } else {
      ReLayCLGrid(DisplacementGridBoxLA);
      ReLayCLGrid(DisplacementGridBoxLB);
      RecordUndoStep(_("Reset C/L grid"));
    }
    RepaintCLGrids();
    State.UpdateImage(true, false);
  });
}

// "Smooth" and "Smooth Luma": both grids, or the active grid's selected dots.
void TChromletMainForm::SmoothCLGrids(bool luma) {
  const bool shift = IsShiftDown(), keepNeutral = IsCtrlDown();
  // The active grid is smoothed alone if it is a C/L grid with two or more selected dots; a single
  // selected dot still means both grids. The null test has to come first because the last test
  // follows the pointer.
  const bool both = ActiveGridBox == nullptr ||
                    (ActiveGridBox != DisplacementGridBoxLA && ActiveGridBox != DisplacementGridBoxLB) ||
                    ActiveGridBox->EditedGrid()->SelectedCount() < 2;
  // Plain Smooth covers X, Y and the values, and Shift narrows it to the values. Smooth Luma
  // covers Y alone and ignores Shift.
  const bool x = luma ? false : !shift, y = luma ? true : !shift, values = !luma;
  if (both) {
    for (TDisplacementGridBox* box : {DisplacementGridBoxLA, DisplacementGridBoxLB})
      box->EditedGrid()->Smooth(x, y, false, false, keepNeutral, values);
  } else {
    ActiveGridBox->EditedGrid()->Smooth(x, y, true, false, keepNeutral, values);
  }
  if (luma)
    RecordUndoStep(both ? _("Smooth C/L transform grid luminance") : _("Smooth selected C/L transform grid points luminance"));
  else
    RecordUndoStep(both ? _("Smooth C/L transform grid") : _("Smooth selected C/L transform grid points"));
  RepaintCLGrids();
  State.UpdateImage(true, false);
}

void TChromletMainForm::TransformLCSmoothGlyphSwitchClick() {
  RunGridCommand("TransformLCSmoothGlyphSwitchClick", [this] { SmoothCLGrids(false); });
}

void TChromletMainForm::TransformLCSmoothLGlyphSwitchClick() {
  RunGridCommand("TransformLCSmoothLGlyphSwitchClick", [this] { SmoothCLGrids(true); });
}

void TChromletMainForm::SmoothOneCLGrid(TDisplacementGridBox* box, const std::string& undo) {
  T2DEnvelopeDots& g = *box->EditedGrid();
  // Smooths X and the values but not Y, so lightness edits stay. With fewer than two dots selected
  // in this box the whole grid is smoothed, whichever box is active.
  g.Smooth(true, false, g.SelectedCount() > 1, false, IsCtrlDown(), true);
  RecordUndoStep(undo);
  box->update();
  State.UpdateImage(true, false);
}

void TChromletMainForm::TransformLCSmoothAGlyphSwitchClick() {
  RunGridCommand("TransformLCSmoothAGlyphSwitchClick",
                 [this] { SmoothOneCLGrid(DisplacementGridBoxLA, _("Smooth C/L transform A")); });
}

void TChromletMainForm::TransformLCSmoothBGlyphSwitchClick() {
  RunGridCommand("TransformLCSmoothBGlyphSwitchClick",
                 [this] { SmoothOneCLGrid(DisplacementGridBoxLB, _("Smooth C/L transform B")); });
}

void TChromletMainForm::TransformLCResetLGlyphSwitchClick() {
  RunGridCommand("TransformLCResetLGlyphSwitchClick", [this] {
    // Y carries the lightness. A factor of 1 restores it in one go, while Shift goes a tenth of
    // the way.
    const float f = IsShiftDown() ? 0.1f : 1.0f;
    DisplacementGridBoxLA->EditedGrid()->BlendYToStart(f);
    DisplacementGridBoxLB->EditedGrid()->BlendYToStart(f);
    RecordUndoStep(_("Reset C/L luminance"));
    RepaintCLGrids();
    State.UpdateImage(true, false);
  });
}

void TChromletMainForm::TransformLCResetAGlyphSwitchClick() {
  RunGridCommand("TransformLCResetAGlyphSwitchClick", [this] {
    // X carries the chroma shift, so lightness edits in Y stay. The chroma entries of the popup
    // menu use the same call.
    DisplacementGridBoxLA->EditedGrid()->ResetX();
    RecordUndoStep(_("Reset C/L A"));
    RepaintCLGrids();
    State.UpdateImage(true, false);
  });
}

void TChromletMainForm::TransformLCResetBGlyphSwitchClick() {
  RunGridCommand("TransformLCResetBGlyphSwitchClick", [this] {
    DisplacementGridBoxLB->EditedGrid()->ResetX();
    RecordUndoStep(_("Reset C/L B"));
    RepaintCLGrids();
    State.UpdateImage(true, false);
  });
}

void TChromletMainForm::MenuCLResetAllMenuItemClick(int32_t item) {
  RunGridCommand("MenuCLResetAllMenuItemClick", [this, item] {
    TDisplacementGridBox* const box = item >= 5 ? DisplacementGridBoxLB : DisplacementGridBoxLA;
    const char* const grid = item >= 5 ? "2" : "1";
    // Splits the index into a grid and a kind of reset. Item 7 means grid 2 and (7 - 1) % 4 = 2,
    // its luma; item 3 is the same for grid 1. Item 0 is set apart as -1 and resets both grids.
    const int32_t aspect = item == 0 ? -1 : (item - 1) % 4;
    switch (aspect) {
      case -1:
        ReLayCLGrid(DisplacementGridBoxLA);
        ReLayCLGrid(DisplacementGridBoxLB);
        RecordUndoStep(_("Reset C/L grids"));
        break;
      case 0:
        ReLayCLGrid(box);
        RecordUndoStep(_("Reset C/L grid ") + grid);
        break;
      case 1:
        box->EditedGrid()->ResetX();
        RecordUndoStep(_("Reset C/L grid ") + grid + _(" chroma"));
        break;
      case 2:
        box->EditedGrid()->BlendYToStart(1.0f);
        RecordUndoStep(_("Reset C/L grid ") + grid + _(" luma"));
        break;
      default:
        box->EditedGrid()->ClearValues(false);
        RecordUndoStep(_("Reset C/L grid ") + grid + _(" depth changes"));
        break;
    }
    RepaintCLGrids();
    State.UpdateImage(true, false);
  });
}

// Brings the pins of both grids in line with the switch. With a sender the grids are backed up
// before their pins change; GridCLSizeComboBoxClick passes null and gets the pins without a
// backup.
void TChromletMainForm::GridCLPinAllButtonChange(TController* sender) {
  if (GridCLPinAllButton == nullptr || DisplacementGridBoxLA == nullptr) return;
  if (GridCLPinAllButton->State()) {
    if (sender != nullptr) {
      DisplacementGridBoxLA->UpdateBackupGrid();
      DisplacementGridBoxLB->UpdateBackupGrid();
    }
    DisplacementGridBoxLA->EditedGrid()->PinAll();
    DisplacementGridBoxLB->EditedGrid()->PinAll();
  } else {
    for (TDisplacementGridBox* box : {DisplacementGridBoxLA, DisplacementGridBoxLB}) {
      if (sender != nullptr) box->UpdateBackupGrid();
      box->EditedGrid()->UnPinAll();
    }
  }
  RepaintCLGrids();
}

void TChromletMainForm::GridCLPinAllButtonClick() {
  // While the lock is held the switch adds no step to the undo list.
  if (State.UpdateLock.load() <= 0) RecordUndoStep(_("Set C/L Pin All"));
}

void TChromletMainForm::GridCLPinNeutralsButtonClick() {
  RunGridCommand("GridCLPinNeutralsButtonClick", [this] {
    // With 9 columns this gives (9 - 1) / 2 = 4, the middle one. Grid 1 supplies the number for
    // both grids, which GridCLSizeComboBoxClick resamples to the same division.
    const int32_t col = (DisplacementGridBoxLA->EditedGrid()->Cols - 1) / 2;
    PinNeutralColumn(*DisplacementGridBoxLA->EditedGrid(), col);
    PinNeutralColumn(*DisplacementGridBoxLB->EditedGrid(), col);
    RepaintCLGrids();
    RecordUndoStep(_("C/L Pin Neutrals"));
  });
}

void TChromletMainForm::GridCLSizeComboBoxClick() {
  if (GridCLSizeComboBox == nullptr || DisplacementGridBoxLA == nullptr) return;
  try {
    static constexpr int32_t kSizes[7] = {4, 6, 8, 12, 16, 24, 32};
    // The clamp keeps the index inside the table, whose order has to follow the captions set in
    // CreateCLPage.
    const int32_t index = std::clamp(GridCLSizeComboBox->SelectorPosition(), 0, 6);
    const int32_t n = kSizes[index];
    {
      // Covers resampling and pinning, so that handlers they set off do not start an update
      // halfway. The block has to close before the test below, which would otherwise see this
      // method's own lock.
      const TUpdateLockGuard lock(State.UpdateLock);
      Distributions.CLDirty = true;
      // A division of n needs n + 1 dots along a side, 9 for 8. The dot arrays change size here,
      // hence the call through RelayoutHeld.
      RelayoutHeld([&] {
        for (TDisplacementGridBox* box : {DisplacementGridBoxLA, DisplacementGridBoxLB})
          box->EditedGrid()->Resample(n + 1, n + 1, 0, false);
      });
      // The resampled dots take their pins from the switch again; with the switch off they are
      // unpinned.
      GridCLPinAllButtonChange(nullptr);
    }
    if (State.UpdateLock.load() <= 0) {
      RecordUndoStep(_("Switch C/L grid size"));
      State.UpdateImage(true, false);
    }
  } catch (...) {
    ShowMessageProc("Exception in GridCLSizeComboBoxClick");
  }
}

void TChromletMainForm::MenuCLGridSmoothTensionsClick() {
  RunGridCommand("MenuCLGridSmoothTensionsClick", [this] {
    for (TDisplacementGridBox* box : {DisplacementGridBoxLA, DisplacementGridBoxLB}) {
      T2DEnvelopeDots& g = *box->EditedGrid();
      // Each grid is measured by its own largest tension: 100 gives 80. Multiplying before
      // dividing matters, because 4 / 5 on its own is 0 in whole numbers.
      g.SmoothTensions(g.MaxTension() * 4 / 5);
    }
    RepaintCLGrids();
    RecordUndoStep(_("C/L grid smooth tensions"));
    State.UpdateImage(true, false);
  });
}

void TChromletMainForm::MenuCLGridRemoveOverlappingsClick() {
  RunGridCommand("MenuCLGridRemoveOverlappingsClick", [this] {
    DisplacementGridBoxLA->EditedGrid()->RemoveOverlappings();
    DisplacementGridBoxLB->EditedGrid()->RemoveOverlappings();
    State.UpdateImage(true, false);
    RecordUndoStep(_("C/L grid remove overlappings"));
    RepaintCLGrids();
  });
}

}  // namespace chromlet
