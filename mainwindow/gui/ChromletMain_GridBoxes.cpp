// The handlers the A/B and C/L grid boxes share: the active grid, the readout under the cursor,
// the undo names of grid edits, selection and pinning.
#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "colour/LibColorModels.h"
#include "colour/RGBLabXYZ.h"
#include "components/gui/ColorWheelController.h"
#include "components/gui/DisplacementGrid.h"
#include "components/gui/GSwitch.h"
#include "components/gui/GlyphScrollBar.h"
#include "components/gui/KivComboBox.h"
#include "components/gui/KivRadioGroup.h"
#include "core/DebugLog.h"
#include "core/ShowMessageUniversal.h"
#include "core/WindowHelpers.h"
#include "grading/ChromletPresets.h"
#include "grading/LUTProcessing_CLGrid.h"
#include "mainwindow/ChromletMain_Chart.h"
#include "matching/ColorChecker.h"
#include "mainwindow/gui/ChromletMain.h"
#include "mainwindow/gui/DocumentMutex_Qt.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {

// The text is built by the caller even when DebugMode is off; only the write to the log is
// skipped.
void Debug(const std::string& text, int delta = 0) {
  if (DebugMode) DebugLogAdd(text, delta);
}

// The boxes are told apart by object name, so renaming one in the form silently moves it to the
// A/B branch of the handlers. A null box counts as not C/L.
bool IsCLBox(const TDisplacementGridBox* box) {
  return box != nullptr &&
         (box->objectName() == QLatin1String("DisplacementGridBoxLA") || box->objectName() == QLatin1String("DisplacementGridBoxLB"));
}

}  // namespace

// Gives a box the shared handlers. They receive the box as an argument and must use that, or its
// object name, to know which grid they serve. RelayoutGuard sends the box's own re-layouts through
// RelayoutHeld, so they get the same locking as those started in this class.
void TChromletMainForm::SetupGridBox(TDisplacementGridBox* box) {
  box->OnMouseDown = [this](TDisplacementGridBox* b, QMouseEvent* e) { DisplacementGridBox1MouseDown(b, e); };
  box->OnMouseMove = [this](TDisplacementGridBox* b, QMouseEvent* e) { DisplacementGridBox1MouseMove(b, e); };
  box->OnMouseUp = [this](TDisplacementGridBox* b, QMouseEvent*) { DisplacementGridBox1MouseUp(b); };
  box->OnChangeStart = [this](TDisplacementGridBox* b) { DisplacementGridBox1ChangeStart(b); };
  box->OnChange = [this](TDisplacementGridBox* b) { DisplacementGridBox1Change(b); };
  box->OnChangeEnd = [this](TDisplacementGridBox* b) { DisplacementGridBox1ChangeEnd(b); };
  box->OnSelectDots = [this](TDisplacementGridBox* b) { DisplacementGridBox1SelectDots(b); };
  box->OnManualFocusChange = [this](TDisplacementGridBox* b) { DisplacementGridBox1ManualFocusChange(b); };
  box->OnResize = [this](TDisplacementGridBox*) { PlotABDistribution(false); };
  box->RelayoutGuard = [this](const std::function<void()>& relayout) { RelayoutHeld(relayout); };
}

void TChromletMainForm::RelayoutHeld(const std::function<void()>& relayout) {
  // The calculator reads the grids' dot arrays; a re-layout re-allocates them.
  const TDocumentMutex::TMainScope held(State.DocumentMutex, true);
  TLUTCalculator* calculator = State.LutCalculator.get();
  // Blocked after the mutex is taken and unblocked before it is released, since the scope object
  // is destroyed last. Without a calculator the mutex alone covers the re-layout.
  if (calculator != nullptr) calculator->Block();
  try {
    relayout();
  } catch (...) {
    // A throwing relayout must not leave the calculator blocked. The exception goes on to the
    // caller, because RunGridCommand and RunGridEdit do their own recovery and reporting.
    if (calculator != nullptr) calculator->Unblock();
    throw;
  }
  if (calculator != nullptr) calculator->Unblock();
}

// Runs a command that may touch both A/B grids as all or nothing: both are copied first, and if
// the body throws they are copied back, the image is recalculated and a message is shown. The
// exception ends here, so the caller cannot tell that the command failed. With either box missing
// the body is not run at all.
void TChromletMainForm::RunGridCommand(const char* name, const std::function<void()>& body) {
  if (DisplacementGridBox1 == nullptr || DisplacementGridBox2 == nullptr) return;
  T2DEnvelopeDots before1, before2;
  before1.CopyFrom(*DisplacementGridBox1->EditedGrid());
  before2.CopyFrom(*DisplacementGridBox2->EditedGrid());
  // Remembered so the handler can tell whether the body had already recorded its undo step when it
  // threw. That case is logged, but the step is not taken back.
  const int32_t steps = UndoStepsRecorded;
  try {
    body();
  } catch (...) {
    // The restore can throw as well. Such a second failure is swallowed so that the message about
    // the first one still appears.
    try {
      // A half-done edit is not left in the grids.
      RelayoutHeld([&] {
        DisplacementGridBox1->EditedGrid()->CopyFrom(before1);
        DisplacementGridBox2->EditedGrid()->CopyFrom(before2);
      });
      DisplacementGridBox1->update();
      DisplacementGridBox2->update();
      if (UndoStepsRecorded != steps) Debug("CHMF." + std::string(name) + " failed after its undo step");
      State.UpdateImage(true, false);
    } catch (...) {
    }
    ShowMessageProc(std::string("Exception in ") + name);
  }
}

// Like RunGridCommand, but takes no copy of its own: on failure the active box goes back to its
// BackupGrid, which is as old as the last UpdateBackupGrid. A body that changes the grid therefore
// relies on a backup made just before the edit, as DisplacementGridBox1ChangeStart does for a
// drag. Other boxes are not restored.
void TChromletMainForm::RunGridEdit(const char* name, const std::function<void()>& body) {
  try {
    body();
  } catch (...) {
    try {
      if (ActiveGridBox != nullptr) {
        TDisplacementGridBox* box = ActiveGridBox;
        RelayoutHeld([box] { box->EditedGrid()->CopyFrom(box->BackupGrid()); });
        box->update();
        State.UpdateImage(true, false);
      }
    } catch (...) {
    }
    ShowMessageProc(std::string("Exception in ") + name);
  }
}

// Tells the calculation which grid is being edited and whether a dot is being dragged. Without an
// active box the GridBox fields keep whatever the request already held.
void TChromletMainForm::FillGridRequest(TCalcRequest& request) {
  request.ViewMode = AltVisualizationMode;
  if (ActiveGridBox != nullptr) {
    request.GridBox.Grid = ActiveGridBox->EditedGrid();
    request.GridBox.DotInHand = ActiveGridBox->Moving();
  }
}

void TChromletMainForm::DisplacementGridBox1MouseDown(TDisplacementGridBox* box, QMouseEvent* event) {
  try {
    // Set before anything else, because the selection commands, FillGridRequest and the overlay
    // all work on the box pressed last.
    ActiveGridBox = box;
    if (box == nullptr) return;
    const Qt::KeyboardModifiers m = event != nullptr ? event->modifiers() : Qt::KeyboardModifiers();
    // Alt without Shift starts a temporary visualization that lasts until
    // DisplacementGridBox1MouseUp sets the mode back to 0. The mode is set before the update is
    // requested, since FillGridRequest copies it into the request.
    if ((m & Qt::AltModifier) && !(m & Qt::ShiftModifier)) {
      if (PageShown(ABGridTabSheet) || PageShown(Curves2DTabSheet)) AltVisualizationMode = 2;
      else if (PageShown(CLGridTabSheet))
        AltVisualizationMode = box->objectName() == QLatin1String("DisplacementGridBoxLA") ? 3 : 4;
      InvalidateStages(ControlTag(box->objectName().toStdString()));
      State.UpdateImage(true, false);
      return;
    }
    // The pull-in and push-out tools arrive with the image tools' selector.
  } catch (...) {
    ShowMessageProc("Exception in DisplacementGridBox1MouseDown");
  }
}

void TChromletMainForm::DisplacementGridBox1MouseMove(TDisplacementGridBox* box, QMouseEvent* event) {
  try {
    // Cleared ahead of the checks below, so moving over a grid ends the image picker's dot frames
    // even when no readout can be computed.
    if (box != nullptr) PickerActive = false;
    if (box == nullptr || event == nullptr || !State.ResultLut || !State.Preset) return;
    float u = 0, v = 0;
    const T2DEnvelopeDots& g = *box->EditedGrid();
    // During a drag the readout stays on the colour the dot started from rather than following the
    // cursor. The range tests are needed because -1 means no current dot, and the index goes
    // straight into StartDots.
    if (box->Moving() && g.CurrentCol >= 0 && g.CurrentRow >= 0 && g.CurrentCol < g.Cols && g.CurrentRow < g.Rows) {
      const TDotPoint s = g.StartDots[size_t(g.CurrentCol)][size_t(g.CurrentRow)];
      // Grid units are tenths of a model unit: a dot at X = 250 stands for a = 25.0.
      u = s.X / 10.0f;
      v = s.Y / 10.0f;
    } else {
      TGridPoint p{};
      const QPoint at = event->position().toPoint();
      // With false as the last argument Calibrate turns pixels into grid units; the overlay passes
      // true for the opposite direction.
      box->Calibrate(at.x(), at.y(), p, false);
      u = static_cast<float>(p.X) / 10.0f;
      v = static_cast<float>(p.Y) / 10.0f;
    }
    // A reference, so the assignments below store the picked model colour directly, even if the
    // method then returns for want of a conversion to RGB.
    std::array<float, 3>& m = GridPickerModelColor;
    const QString name = box->objectName();
    if (name == QLatin1String("DisplacementGridBoxLA") || name == QLatin1String("DisplacementGridBoxLB")) {
      // The horizontal position back to (a, b) through the C/L axis.
      const TCLAxis axis = State.Preset->CLGrid != nullptr
                               ? CLAxisOf(State.Preset->CLGrid->GridRotation->Value(),
                                          static_cast<int32_t>(State.Preset->ColorModelParameter->Value()))
                               : TCLAxis{};
      float a = 0, b = 0;
      if (name == QLatin1String("DisplacementGridBoxLA")) CLUnprojectGrid1(axis, u, a, b);
      else CLUnprojectGrid2(axis, u, a, b);
      // The order is a, b, lightness. In a C/L box the vertical position already is the lightness.
      m = {a, b, v};
    } else {
      // An A/B box has no lightness axis, so a fixed middle value of 50 is used.
      m = {u, v, 50.0f};
    }
    const TColorModelRecord* model = ColorModelRecordOf(static_cast<uint8_t>(State.Preset->ColorModelParameter->Value()));
    if (model == nullptr || model->ModelToRGB == nullptr) return;
    float r = 0, gr = 0, b = 0;
    // ModelToRGB takes lightness first, hence index 2 ahead of 0 and 1.
    model->ModelToRGB(m[2], m[0], m[1], r, gr, b);
    // Model colours can fall outside RGB, so the value is clamped before it is scaled: 1.2 gives
    // 255, -0.1 gives 0 and 0.5 gives 128.
    auto byte = [](float x) { return static_cast<uint32_t>(std::lround(std::clamp(x, 0.0f, 1.0f) * 255.0f)); };
    GridPickerColor = 0xFF000000u | (byte(r) << 16) | (byte(gr) << 8) | byte(b);
    GridPickerResultColor = State.ResultLut->ProcessColorBGRA32(GridPickerColor);
    // No nested event loop here: the queued repaints run when this event is done.
  } catch (...) {
    ShowMessageProc("DisplacementGridBox1MouseMove - Exception");
  }
}

// Runs for each release, Alt or not, so the image is recalculated in the normal view after any
// visualization.
void TChromletMainForm::DisplacementGridBox1MouseUp(TDisplacementGridBox* /*box*/) {
  AltVisualizationMode = 0;
  State.UpdateImage(true, false);
}

void TChromletMainForm::DisplacementGridBox1ChangeStart(TDisplacementGridBox* /*box*/) {
  // All four grids are backed up, not just the one being dragged, so that their backups belong to
  // the same moment. A name that yields no grid box is skipped.
  for (const char* name : {"DisplacementGridBox1", "DisplacementGridBox2", "DisplacementGridBoxLA", "DisplacementGridBoxLB"})
    if (auto* b = qobject_cast<TDisplacementGridBox*>(BoundControl(name))) b->UpdateBackupGrid();
}

void TChromletMainForm::DisplacementGridBox1Change(TDisplacementGridBox* box) {
  try {
    // While UpdateLock is held, a change does not switch pages on, mark the image as changed or
    // start a calculation.
    if (State.UpdateLock.load() == 0 && box != nullptr) {
      if (IsCLBox(box)) {
        SetPageSwitch(3, true);
      } else {
        SetPageSwitch(2, true);
        UpdateHueSat();
      }
      if (State.Preset && State.Preset->Chain != nullptr) State.Preset->Chain->EnableActiveEffect();
      ImageChanged();
      State.UpdateImage(true, false);
    }
    // Outside the lock test on purpose of order: the plots are marked stale even when the image is
    // not updated.
    Distributions.CLDirty = Distributions.SatLumDirty = Distributions.RGBDirty = Distributions.Curves2DDirty = true;
  } catch (...) {
    ShowMessageProc("Exception in DisplacementGridBox1Change");
  }
}

// The first match wins, so the order matters: C/L box by name, then brightness drag, then a point
// dragged from the image, and last the dot itself. A current dot in column 3, row 5 gives "A/B
// Grid: move point 3,5"; with no current dot the general name is used.
std::string TChromletMainForm::GridChangeEndUndoName(TDisplacementGridBox* box) const {
  if (box == nullptr) return _("Transform Grid Move");
  if (box->objectName() == QLatin1String("DisplacementGridBoxLA")) return _("Transform AL Grid Move");
  if (box->objectName() == QLatin1String("DisplacementGridBoxLB")) return _("Transform BL Grid Move");
  if (box->BrightnessDrag()) return _("Transform Grid change brightness");
  // A point dragged from the image on the Transform page.
  if (ImageMouse.GridPointDrag && ShownToolPage() == TToolPage::Transform) return _("Move A/B grid point");
  const T2DEnvelopeDots& g = *box->EditedGrid();
  if (g.CurrentCol < 0 || g.CurrentRow < 0) return _("Transform Grid Move");
  return std::string(_("A/B Grid: move point ")) + std::to_string(g.CurrentCol) + "," + std::to_string(g.CurrentRow);
}

void TChromletMainForm::DisplacementGridBox1ChangeEnd(TDisplacementGridBox* box) {
  try {
    // The undo step belongs to the end of the drag, so many Change calls make one step. Nothing is
    // recorded while UpdateLock is held.
    if (State.UpdateLock.load() > 0) return;
    RecordUndoStep(GridChangeEndUndoName(box));
  } catch (...) {
    ShowMessageProc("Exception in DisplacementGridBox1ChangeEnd");
  }
}

// Keeps manual focus on at most one of the grid and curve boxes by switching it off in the others.
// A null box clears it everywhere.
void TChromletMainForm::SetExclusiveManualFocus(TDisplacementGridBox* box) {
  for (const char* name : {"DisplacementGridBox1", "DisplacementGridBox2", "DisplacementGridBoxLA", "DisplacementGridBoxLB",
                           "CurvesRBDisplacementGridBox", "CurvesRGDisplacementGridBox", "CurvesGBDisplacementGridBox"})
    if (auto* b = qobject_cast<TDisplacementGridBox*>(BoundControl(name)); b != nullptr && b != box && b->ManualFocus())
      b->SetManualFocus(false);
}

void TChromletMainForm::DisplacementGridBox1ManualFocusChange(TDisplacementGridBox* box) {
  // Acts only when focus is gained. Switching the other boxes off therefore cannot start another
  // round, even if they report that change here.
  if (box != nullptr && box->ManualFocus()) SetExclusiveManualFocus(box);
}

void TChromletMainForm::DisplacementGridBox1SelectDots(TDisplacementGridBox* box) {
  if (box == nullptr) return;
  SetExclusiveManualFocus(box);
  box->SetManualFocus(true);
  UpdateHueSat();
}

// ---------------------------------------------------------------------------------------------
// Selection

void TChromletMainForm::SelectAll1Click() {
  // Before any grid has been pressed, the first box is taken as the active one, but only while the
  // A/B page is shown.
  if (ActiveGridBox == nullptr && PageShown(ABGridTabSheet)) ActiveGridBox = DisplacementGridBox1;
  if (ActiveGridBox == nullptr) return;
  T2DEnvelopeDots& g = *ActiveGridBox->EditedGrid();
  // -1 marks that no single dot is current, so the whole selection counts and the undo name of a
  // later move does not mention one dot.
  g.CurrentCol = g.CurrentRow = -1;
  g.SelectAll();
  UpdateHueSat();
  ActiveGridBox->update();
}

void TChromletMainForm::MenuEditInverseSelectionClick() {
  if (ActiveGridBox == nullptr && PageShown(ABGridTabSheet)) ActiveGridBox = DisplacementGridBox1;
  if (ActiveGridBox == nullptr) return;
  ActiveGridBox->EditedGrid()->InvertSelection();
  UpdateHueSat();
  ActiveGridBox->update();
}

void TChromletMainForm::Deselect1Click() {
  // Unlike the other selection commands this one ignores ActiveGridBox and clears all four grids.
  for (const char* name : {"DisplacementGridBox1", "DisplacementGridBox2", "DisplacementGridBoxLA", "DisplacementGridBoxLB"})
    if (auto* b = qobject_cast<TDisplacementGridBox*>(BoundControl(name))) {
      b->EditedGrid()->DeselectAll();
      b->update();
    }
}

void TChromletMainForm::Selectallpinneddots1Click() {
  if (ActiveGridBox == nullptr) return;
  ActiveGridBox->SelectPinnedDots();
  ActiveGridBox->update();
}

void TChromletMainForm::Selectallmoveddots1Click() {
  if (ActiveGridBox == nullptr) return;
  ActiveGridBox->SelectMovedDots();
  ActiveGridBox->update();
}

void TChromletMainForm::Expandselection1Click() {
  if (ActiveGridBox == nullptr) return;
  ActiveGridBox->ExpandSelection();
  ActiveGridBox->update();
}

void TChromletMainForm::Saveselection1Click() {
  // Saves and restores both A/B boxes together, whichever is active; the C/L boxes take no part.
  for (TDisplacementGridBox* box : {DisplacementGridBox1, DisplacementGridBox2})
    if (box != nullptr) box->SaveSelection();
}

void TChromletMainForm::Restoreselection1Click() {
  for (TDisplacementGridBox* box : {DisplacementGridBox1, DisplacementGridBox2})
    if (box != nullptr) {
      box->LoadSelection();
      box->update();
    }
}

// ---------------------------------------------------------------------------------------------
// Pinning

void TChromletMainForm::PinAllButtonChange(TController* sender) {
  try {
    if (PinAllButton == nullptr || DisplacementGridBox1 == nullptr) return;
    const bool on = PinAllButton->State();
    // The menu item is brought in line before the early return below, so it follows the button
    // even when the pins already match.
    if (TransformPopupMenu != nullptr)
      if (auto* item = TransformPopupMenu->findChild<QAction*>(QStringLiteral("PinAll1"))) item->setChecked(on);
    T2DEnvelopeDots& g1 = *DisplacementGridBox1->EditedGrid();
    T2DEnvelopeDots& g2 = *DisplacementGridBox2->EditedGrid();
    // The first grid's PinnedMode stands for both. Returning here also keeps a repeated call from
    // overwriting the backups.
    if (on == g1.PinnedMode) return;
    if (on) {
      // The backups are renewed only for a call that names a sender, and before the pins change,
      // so they hold the earlier pins.
      if (sender != nullptr) {
        DisplacementGridBox1->UpdateBackupGrid();
        DisplacementGridBox2->UpdateBackupGrid();
      }
      g1.PinAll();
      for (int32_t k = 0; k < g2.DotCount(); ++k) {
        TDotPoint d = g2.DotAt(k);
        d.Pinned = 1;
        g2.DotAt(k) = d;
      }
      g2.PinAll();
    } else {
      if (sender != nullptr) DisplacementGridBox1->UpdateBackupGrid();
      g1.UnPinAll();
      if (sender != nullptr) DisplacementGridBox2->UpdateBackupGrid();
      g2.UnPinAll();
    }
    DisplacementGridBox1->update();
    DisplacementGridBox2->update();
  } catch (...) {
    ShowMessageProc("Exception in PinAllButtonChange");
  }
}

void TChromletMainForm::PinAllButtonClick() {
  if (PinAllButton == nullptr || State.UpdateLock.load() > 0) return;
  // Only records the step; the pinning itself is done in PinAllButtonChange. The name comes from
  // the button's state, so that must already be the new one.
  RecordUndoStep(PinAllButton->State() ? _("Turn Pin All On") : _("Turn Pin All Off"));
}

void TChromletMainForm::Pinallselecteddots1Click() {
  if (ActiveGridBox == nullptr) return;
  ActiveGridBox->EditedGrid()->PinSelected();
  ActiveGridBox->update();
  RecordUndoStep(_("Pin all selected dots"));
}

// ---------------------------------------------------------------------------------------------
// Overlay of the A/B grids: where the picked colour is and where the grid moves it

void TChromletMainForm::DisplacementGridBox2Paint(TDisplacementGridBox* box) {
  try {
    // Only the active box draws the overlay, so the picked colour is not shown on both A/B grids
    // at once.
    if (box == nullptr || box != ActiveGridBox || !box->isVisible()) return;
    T2DEnvelopeDots& grid = *box->EditedGrid();
    // An empty grid has nothing to interpolate, and the column wrap below divides by Cols.
    if (grid.Cols <= 0 || grid.Rows <= 0) return;
    // P in grid units; D where the grid moves it (the calculator may read the grid meanwhile).
    const float px = PickerModelColor[0] * 10.0f, py = PickerModelColor[1] * 10.0f;
    // Interpolation replaces the two values in place. If it is skipped, D stays equal to P and the
    // arrow shrinks to the cross alone.
    float dx = px, dy = py;
    if (!PickerUndisplaced) {
      // The lock covers just the interpolation and is released before any drawing.
      const TDocumentMutex::TMainScope held(State.DocumentMutex, true);
      grid.Interpolation(dx, dy);
    }
    const auto toPixels = [box](float x, float y) {
      TGridPoint p{};
      box->Calibrate(static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y)), p, true);
      return QPoint(p.X, p.Y);
    };
    QPainter canvas(box);
    const QAction* arrow = Action("ViewABandCLcolorchangearrow1");
    if (arrow != nullptr && arrow->isChecked()) {
      const QPoint p = toPixels(px, py), d = toPixels(dx, dy);
      canvas.setPen(QPen(Qt::white, 1));
      // The cross marks P and the head sits at D, so the arrow points from the picked colour to
      // where the grid moves it.
      DrawPixelLine(canvas, d, p);
      DrawCrossMarker(canvas, p.x(), p.y(), 5);
      // Below one pixel the line has no useful direction, so no head is drawn.
      if (std::hypot(p.x() - d.x(), p.y() - d.y()) >= 1.0) {
        canvas.setPen(QPen(Qt::white, 1));
        // The angle looks from D back to P, and the two strokes lie 0.3 radians to either side of
        // it. With P at (100,100) and D at (140,100) the angle is pi, and the strokes run from D
        // to (130,103) and (130,97).
        const double towards = std::atan2(double(p.y() - d.y()), double(p.x() - d.x()));
        for (const double side : {-0.3, 0.3}) {
          const QPoint end(d.x() + static_cast<int>(std::lround(10.0 * std::cos(towards + side))),
                           d.y() + static_cast<int>(std::lround(10.0 * std::sin(towards + side))));
          DrawPixelLine(canvas, d, end);
        }
      }
    }
    const QAction* chartPoints = Action("ColorCheckerpoints1");
    if (ChartTool && chartPoints != nullptr && chartPoints->isChecked()) {
      const TChartPairs& kept = ChartTool->Kept;
      // The smallest of the four counts, so that index i is valid in both kept colour lists and in
      // the patch table.
      const int32_t n = std::min({kept.Source.Size, kept.Reference.Size, ChartTool->Table.Count,
                                  static_cast<int32_t>(ChartTool->Table.Patches.size())});
      const bool twoGrids = DoubleCheckBox != nullptr && DoubleCheckBox->Checked();
      const int32_t balance = ShadowsHighlightsBalanceScrollBar != nullptr ? ShadowsHighlightsBalanceScrollBar->GetValue() : 0;
      // Packed as the picker's colours: red in bits 16..23.
      const auto packed = [](const TBGRAPixel128& c) {
        const auto byte = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
        return (byte(c.R) << 16) | (byte(c.G) << 8) | byte(c.B) | 0xFF000000u;
      };
      canvas.setPen(QPen(Qt::white, 1));
      for (int32_t i = 0; i < n; ++i) {
        // Patches without a positive lightness are left out.
        if (!(ChartTool->Table.Patches[size_t(i)].L > 0)) continue;
        float rl = 0, ra = 0, rb = 0, sl = 0, sa = 0, sb = 0;
        ColorToGridModel(packed(kept.Reference.Data[i]), rl, ra, rb);
        {
          // Taken anew for each patch, around the stage calculation only, so the lock is not held
          // while the lines are drawn.
          const TDocumentMutex::TMainScope held(State.DocumentMutex, true);
          ColorToGridModel(ColorThroughStage(1, packed(kept.Source.Data[i])), sl, sa, sb);
        }
        // With two grids each patch is drawn on the box its lightness falls to. A balance of 0
        // puts the limit at 50: lightness 30 goes to the second box, 70 to the first. A balance of
        // -40 lowers the limit to 30. The division is on integers, so 51 gives 75.
        if (twoGrids && ((sl < float((balance + 100) / 2)) != (box == DisplacementGridBox2))) continue;
        // With a single grid in use the second box shows no patches.
        if (!twoGrids && box == DisplacementGridBox2) continue;
        // Joins the reference colour to the source colour after stage 1; the factor 10 turns model
        // units into grid units.
        DrawPixelLine(canvas, toPixels(ra * 10.0f, rb * 10.0f), toPixels(sa * 10.0f, sb * 10.0f));
      }
    }
    if (PickerActive) {
      canvas.setPen(QPen(QColor(0xD0, 0xD0, 0xD0), 1));
      canvas.setBrush(Qt::NoBrush);
      const auto frame = [&](int32_t col, int32_t row) {
        // Callers may pass a row or column past the edge; such a dot is simply not framed.
        if (col < 0 || row < 0 || col >= grid.Cols || row >= grid.Rows) return;
        const TDotPoint& dot = grid.Dots[size_t(col)][size_t(row)];
        const QPoint at = toPixels(dot.X, dot.Y);
        DrawPixelRectangle(canvas, at.x() - 7, at.y() - 7, at.x() + 7, at.y() + 7);
      };
      int32_t col = 0, row = 0;
      if (ToolCode() == 1) {
        // "Move four points around current color": the cell's four corners.
        grid.PositionToCellFloor(px, py, col, row);
        // Columns close into a ring while rows do not: with 12 columns, column 11 is followed by
        // 0. A row + 1 beyond the last row is dropped by frame, leaving two corners.
        const int32_t next = (col + 1) % grid.Cols;
        frame(col, row);
        frame(col, row + 1);
        frame(next, row);
        frame(next, row + 1);
      } else {
        // The other tools get a single framed dot, the one PositionToCell finds for the
        // undisplaced colour.
        grid.PositionToCell(px, py, col, row);
        frame(col, row);
      }
    }
  } catch (...) {
    ShowMessageProc("Exception in DisplacementGridBox2Paint");
  }
}

}  // namespace chromlet
