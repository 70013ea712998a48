/*
 * An editor for a grid of dots: it draws the grid into an off-screen image and turns mouse and key
 * input into changes of position, value, pinning and selection. All work goes through edited_,
 * which points at the box's own grid or at that of the connected parameter. plot_ holds the
 * mapping between grid units and pixels and has to follow both the grid's bounds and the widget's
 * size. A press picks the dot and sets the gesture flags, moves change the dot and mark the grid
 * dirty, painting fills in the untouched dots, and the release reports the final change.
 */
#include "components/gui/DisplacementGrid.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "components/gui/HintWindow.h"
#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "core/gui/Images_Qt.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {

constexpr TColor kRulerColor = 0x606060;
constexpr TColor kStartLineColor = 0x6060A0;

void Frame(QPainter& canvas, int x1, int y1, int x2, int y2, const QColor& colour) {
  canvas.setPen(colour);
  canvas.setBrush(Qt::NoBrush);
  DrawPixelRectangle(canvas, x1, y1, x2, y2);
}

QPoint ToQPoint(const TGridPoint& p) { return {p.X, p.Y}; }

}  // namespace

// The half pixel puts the line through pixel centres, so a one-pixel pen covers exactly the pixels
// named.
void DrawPixelLine(QPainter& canvas, QPoint a, QPoint b) {
  canvas.drawLine(QPointF(a) + QPointF(0.5, 0.5), QPointF(b) + QPointF(0.5, 0.5));
}

// The right and bottom edges are exclusive: (10, 10, 16, 16) outlines pixels 10 to 15 both ways.
// An empty or reversed rectangle draws nothing. The brush is put back at the end, so callers can
// draw several in a row.
void DrawPixelRectangle(QPainter& canvas, int x1, int y1, int x2, int y2) {
  if (x2 <= x1 || y2 <= y1) return;
  const QBrush brush = canvas.brush();
  if (brush.style() != Qt::NoBrush) canvas.fillRect(QRect(x1, y1, x2 - x1, y2 - y1), brush);
  canvas.setBrush(Qt::NoBrush);
  canvas.drawRect(QRectF(x1 + 0.5, y1 + 0.5, x2 - x1 - 1, y2 - y1 - 1));
  canvas.setBrush(brush);
}

TDisplacementGridBox::TDisplacementGridBox(QWidget* parent)
    : QWidget(parent),
      ownGrid_(std::make_unique<T2DEnvelopeDots>()),
      backupGrid_(std::make_unique<T2DEnvelopeDots>()),
      edited_(ownGrid_.get()) {
  // Qt no longer clears the widget before a paint, so paintEvent has to cover the whole area,
  // which it does by copying the bitmap.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  // Moves arrive without a button held as well; the hover cell in mouseMoveEvent depends on that.
  setMouseTracking(true);
  setAccessibleName(QString::fromStdString(_("Displacement grid editor")));
  ownGrid_->Name = "DisplacementGridBox";
  ownGrid_->Circular = false;
  ownGrid_->Rotated = false;
  ownGrid_->SetNumberOfDotsCol(1);
  ownGrid_->SetNumberOfDotsRow(1);
  ownGrid_->SetBounds(-100, -100, 100, 100);
  HookGrid(ownGrid_.get());
  // Set on the own grid only. A parameter's grid keeps its own OnChange, and its changes come in
  // through the parameter's OnChange instead.
  ownGrid_->OnChange = [this](T2DEnvelopeDots*) { GridChanged(); };
  plot_.Width = width();
  plot_.Height = height();
  ZoomToGridBounds();
  CreateGrid();
  BoxOnResize();
}

TDisplacementGridBox::~TDisplacementGridBox() {
  HideHint();
  // The callbacks stored in the parameter and its grid capture this box, so they are removed
  // before it goes. Controller is cleared only while it still names this box.
  if (parameter_) {
    TControlledParameterGrid* p = parameter_;
    parameter_ = nullptr;
    if (p->Controller == this) p->Controller = nullptr;
    p->OnChange = nullptr;
    p->Grid->Editor = nullptr;
    p->Grid->OnBoundsChange = nullptr;
  }
  ownGrid_->OnChange = nullptr;
  ownGrid_->OnBoundsChange = nullptr;
}

// --- Binding ---

void TDisplacementGridBox::HookGrid(T2DEnvelopeDots* grid) {
  grid->Editor = this;
  grid->OnBoundsChange = [this](T2DEnvelopeDots*) { GridChanged(); };
}

// Binds the box to a parameter's grid, or with null goes back to the own grid. Both ways end by
// hooking the grid now edited and taking over its bounds, so the view fits it at once.
void TDisplacementGridBox::ConnectToParameter(TControlledParameterGrid* parameter) {
  if (parameter) {
    // The call with null takes the hooks off the old parameter and its grid before edited_ moves
    // on.
    if (parameter_ && parameter_ != parameter) ConnectToParameter(nullptr);
    // This has to come before the two assignments below: a box of this class that lets go clears
    // the parameter's OnChange and Controller, and would wipe the new ones.
    if (parameter->Controller && parameter->Controller != this) parameter->Controller->DisconnectParameter(parameter);
    edited_ = parameter->Grid.get();
    parameter->OnChange = [this](TControlledParameter*) { ParameterChanged(); };
    parameter->Controller = this;
  } else {
    if (parameter_) {
      if (parameter_->Controller == this) parameter_->Controller = nullptr;
      parameter_->OnChange = nullptr;
    }
    // The parameter's grid keeps its own change relay; only the box's hooks leave it.
    edited_->Editor = nullptr;
    edited_->OnBoundsChange = nullptr;
    edited_ = ownGrid_.get();
    // A drag or band begun on the parameter's grid must not carry on in the own grid, where the
    // current cell may be another dot or none.
    ClearGesture();
  }
  parameter_ = parameter;
  HookGrid(edited_);
  ZoomToGridBounds();
  CalcPlotArea();
}

void TDisplacementGridBox::DisconnectParameter(TControlledParameter* parameter) {
  // A request for a parameter that is not the bound one is ignored, so a late call cannot break a
  // newer binding.
  if (!parameter || parameter != parameter_) return;
  ConnectToParameter(nullptr);
}

// Handles a change that comes from the parameter. It passes the news on to OnChange but does not
// call OnParameterChange, which NotifyChange uses for edits made in the box.
void TDisplacementGridBox::ParameterChanged() {
  update();
  if (OnChange) OnChange(this);
}

void TDisplacementGridBox::GridChanged() {
  ZoomToGridBounds();
  CalcPlotArea();
  update();
}

void TDisplacementGridBox::NotifyChange(bool final) {
  if (parameter_ && parameter_->OnParameterChange) {
    // The handler is copied before the call, so it stays alive even if it replaces or clears
    // itself or disconnects the parameter.
    TParameterEvent change = parameter_->OnParameterChange;
    change(parameter_->Owner);
  }
  if (OnChange) OnChange(this);
  if (final && OnChangeEnd) OnChangeEnd(this);
}

// --- Properties ---

void TDisplacementGridBox::Relayout(const std::function<void()>& relayout) {
  // Nested re-layouts run inside the outer guard.
  if (relayoutDepth_ > 0 || !RelayoutGuard) {
    ++relayoutDepth_;
    relayout();
    --relayoutDepth_;
    return;
  }
  // Raised before the guard runs, so a re-layout started from inside it takes the direct path
  // above and does not enter the guard a second time.
  ++relayoutDepth_;
  RelayoutGuard(relayout);
  --relayoutDepth_;
}

void TDisplacementGridBox::SetNumberOfDotsCol(int32_t n) {
  Relayout([&] { edited_->SetNumberOfDotsCol(n); });
}

void TDisplacementGridBox::SetNumberOfDotsRow(int32_t n) {
  Relayout([&] { edited_->SetNumberOfDotsRow(n); });
}

// Makes a setter for one bound: it changes the grid, sets the zoom of that axis to the full range
// and recalculates the plot. With MinX −100 and MaxX 100 the zoom becomes 200.
#define CHROMLET_GRID_BOX_BOUND(Setter, Zoom)   \
  void TDisplacementGridBox::Setter(int32_t v) { \
    edited_->Setter(v);                          \
    Zoom;                                        \
    CalcPlotArea();                              \
  }
CHROMLET_GRID_BOX_BOUND(SetMinX, plot_.ZoomX = edited_->MaxX - edited_->MinX)
CHROMLET_GRID_BOX_BOUND(SetMaxX, plot_.ZoomX = edited_->MaxX - edited_->MinX)
CHROMLET_GRID_BOX_BOUND(SetMinY, plot_.ZoomY = edited_->MaxY - edited_->MinY)
CHROMLET_GRID_BOX_BOUND(SetMaxY, plot_.ZoomY = edited_->MaxY - edited_->MinY)
#undef CHROMLET_GRID_BOX_BOUND

void TDisplacementGridBox::SetMargin(int32_t v) {
  plot_.Margin = v;
  // Goes through the resize path, so OnResize also fires for a new margin.
  BoxOnResize();
}

void TDisplacementGridBox::SetRotated(bool v) {
  edited_->Rotated = v;
  CalcPlotArea();
  update();
}

void TDisplacementGridBox::SetRulerShowCenter(bool v) {
  rulerShowCenter_ = v;
  update();
}

void TDisplacementGridBox::SetRulerShowZero(bool v) {
  rulerShowZero_ = v;
  update();
}

void TDisplacementGridBox::SetShowStartDotsPos(bool v) {
  showStartDotsPos_ = v;
  update();
}

void TDisplacementGridBox::SetShowStartDotsPosOnlyTouched(bool v) {
  showStartDotsPosOnlyTouched_ = v;
  update();
}

void TDisplacementGridBox::SetAllowBrightnessEdit(bool v) {
  allowBrightnessEdit_ = v;
  update();
}

void TDisplacementGridBox::SetManualFocus(bool v) {
  manualFocus_ = v;
  if (OnManualFocusChange) OnManualFocusChange(this);
  update();
}

void TDisplacementGridBox::SetCurrentPosition(int32_t v) {
  if (v == currentPosition_) return;
  currentPosition_ = v;
  update();
}

void TDisplacementGridBox::SetBackground(const QImage& picture) {
  background_ = picture;
  update();
}

void TDisplacementGridBox::SetFocus() {
  setFocus(Qt::MouseFocusReason);
  SetManualFocus(true);
}

// --- Geometry ---

void TDisplacementGridBox::SyncPlot() const {
  // Recalculates only when the widget's size differs from the stored one. A hidden widget gets no
  // resize event, so methods that map points call this first instead of relying on resizeEvent.
  if (plot_.Width == width() && plot_.Height == height()) return;
  plot_.Width = width();
  plot_.Height = height();
  CalcGridPlotArea(plot_);
}

// Converts a point between grid units and widget pixels, to pixels when toPixels is set and back
// otherwise. On an exception the result is reset and a message shown, so callers get a point in
// either case.
void TDisplacementGridBox::Calibrate(int32_t x, int32_t y, TGridPoint& p, bool toPixels) const {
  SyncPlot();
  try {
    p = GridCalibrate(plot_, x, y, toPixels);
  } catch (const std::exception&) {
    p = {};
    ShowMessage("TDisplacementGrid: Exception in Calibrate");
  }
}

void TDisplacementGridBox::CalcPlotArea() {
  if (!edited_) return;
  plot_.Width = width();
  plot_.Height = height();
  plot_.MinX = edited_->MinX;
  plot_.MaxX = edited_->MaxX;
  plot_.MinY = edited_->MinY;
  plot_.MaxY = edited_->MaxY;
  plot_.Rotated = edited_->Rotated;
  // When no plot area can be worked out, no repaint is asked for.
  if (!CalcGridPlotArea(plot_)) return;
  update();
}

void TDisplacementGridBox::BoxOnResize() {
  CalcPlotArea();
  const qreal ratio = devicePixelRatioF();
  // The image is sized in device pixels, rounded up: 33 wide at ratio 1.25 gives 42. At least 1 by
  // 1, because a zero size would make a null image and paintEvent would come back here on each
  // paint.
  const QSize size(std::max(1, int(std::ceil(width() * ratio))), std::max(1, int(std::ceil(height() * ratio))));
  if (bitmap_.size() != size) bitmap_ = QImage(size, QImage::Format_RGB32);
  // With the ratio set, all drawing code can go on using widget coordinates.
  bitmap_.setDevicePixelRatio(ratio);
  if (OnResize) OnResize(this);
  update();
}

// Sets the zoom to the full range of both axes. It does not recalculate the plot, so CalcPlotArea
// has to follow before points are mapped.
void TDisplacementGridBox::ZoomToGridBounds() {
  plot_.ZoomY = edited_->MaxY - edited_->MinY;
  plot_.ZoomX = edited_->MaxX - edited_->MinX;
}

void TDisplacementGridBox::resizeEvent(QResizeEvent*) { BoxOnResize(); }

// --- Layout and selection ---

void TDisplacementGridBox::CreateGrid() {
  try {
    Relayout([&] {
      if (edited_->Circular)
        edited_->InitializeCircular(true);
      else
        edited_->InitializeRectangular(true);
      T2DBooleanArray& s = edited_->SavedSelection;
      // Resizing keeps the saved flags of cells that still exist and adds false for new ones.
      s.resize(size_t(std::max(edited_->Cols, 0)));
      for (auto& column : s) column.resize(size_t(std::max(edited_->Rows, 0)), false);
    });
    update();
    NotifyChange(false);
  } catch (const std::exception&) {
    ShowMessage("Exception in TDisplacementGridBox.CreateGrid");
  }
}

void TDisplacementGridBox::SetGridSize(int32_t cols, int32_t rows) {
  // Both counts change inside one Relayout, so a guard is entered once for the pair.
  Relayout([&] {
    edited_->SetNumberOfDotsRow(rows);
    edited_->SetNumberOfDotsCol(cols);
  });
}

// Copies the edited grid as it stands; DragSelection works from this copy, so it must be taken
// before the first dot of a drag moves.
void TDisplacementGridBox::UpdateBackupGrid() { backupGrid_->CopyFrom(*edited_); }

// Tests the counts and the real array sizes, since the two could differ. Most code calls it before
// Dot or SetDot; a cell of −1 means no dot and fails here.
bool TDisplacementGridBox::ValidDot(int32_t c, int32_t r) const {
  return c >= 0 && r >= 0 && c < edited_->Cols && r < edited_->Rows && size_t(c) < edited_->Dots.size() &&
         size_t(r) < edited_->Dots[size_t(c)].size();
}

void TDisplacementGridBox::SaveSelection() {
  T2DEnvelopeDots& g = *edited_;
  g.SavedSelection.assign(size_t(std::max(g.Cols, 0)), std::vector<bool>(size_t(std::max(g.Rows, 0)), false));
  for (int32_t c = 0; c < g.Cols; ++c)
    for (int32_t r = 0; r < g.Rows; ++r)
      if (ValidDot(c, r)) g.SavedSelection[size_t(c)][size_t(r)] = Dot(c, r).Selected != 0;
}

void TDisplacementGridBox::LoadSelection() {
  T2DEnvelopeDots& g = *edited_;
  // Declared outside the try so that the message in the catch can name the cell reached.
  int32_t c = 0, r = 0;
  try {
    bool fits = g.SavedSelection.size() == size_t(std::max(g.Cols, 0));
    for (const auto& column : g.SavedSelection) fits = fits && column.size() == size_t(std::max(g.Rows, 0));
    // A saved selection of another size is refused as a whole, before any dot is touched.
    if (!fits) {
      ShowMessage("Can not restore selection: size is different");
      return;
    }
    for (c = 0; c < g.Cols; ++c)
      for (r = 0; r < g.Rows; ++r) {
        if (!ValidDot(c, r)) continue;
        // The dot is read as a copy, so a change takes effect only when SetDot writes it back. The
        // other edits in this code follow the same pattern.
        TDotPoint d = Dot(c, r);
        d.Selected = g.SavedSelection[size_t(c)][size_t(r)] ? 1 : 0;
        SetDot(c, r, d);
      }
    update();
  } catch (const std::exception&) {
    ShowMessage("Exception in TDisplacementGridBox.LoadSelection X=" + std::to_string(c) + " Y=" + std::to_string(r));
  }
}

void TDisplacementGridBox::SelectMovedDots() {
  T2DEnvelopeDots& g = *edited_;
  g.DeselectAll();
  for (int32_t c = 0; c < g.Cols; ++c)
    for (int32_t r = 0; r < g.Rows; ++r) {
      if (!ValidDot(c, r) || size_t(c) >= g.StartDots.size() || size_t(r) >= g.StartDots[size_t(c)].size()) continue;
      TDotPoint d = Dot(c, r);
      const TDotPoint s = g.StartDots[size_t(c)][size_t(r)];
      // A shift of one unit on either axis does not count, while any difference in Value does:
      // from a start X of 100, 101 is unmoved and 102 is moved. The subtraction is done in 64 bits
      // so that far-apart positions cannot overflow.
      const bool moved = std::llabs(int64_t(d.X) - s.X) > 1 || std::llabs(int64_t(d.Y) - s.Y) > 1 || d.Value != s.Value;
      if (d.Pinned && moved) {
        d.Selected = 1;
        SetDot(c, r, d);
      }
    }
  update();
}

void TDisplacementGridBox::SelectPinnedDots() {
  T2DEnvelopeDots& g = *edited_;
  g.DeselectAll();
  for (int32_t c = 0; c < g.Cols; ++c)
    for (int32_t r = 0; r < g.Rows; ++r) {
      if (!ValidDot(c, r)) continue;
      TDotPoint d = Dot(c, r);
      if (!d.Pinned) continue;
      d.Selected = 1;
      SetDot(c, r, d);
    }
  update();
}

// Adds the dots inside a pixel rectangle, edges included, and leaves the rest of the selection as
// it is. Mind the parameter order: y2 stands before x2. x1 must not exceed x2, but the two y
// values may come in either order. The caller has to repaint.
void TDisplacementGridBox::SelectDotsInRect(int32_t x1, int32_t y1, int32_t y2, int32_t x2) {
  for (int32_t c = 0; c < edited_->Cols; ++c)
    for (int32_t r = 0; r < edited_->Rows; ++r) {
      if (!ValidDot(c, r)) continue;
      TDotPoint d = Dot(c, r);
      TGridPoint p;
      Calibrate(d.X, d.Y, p, true);
      if (x1 <= p.X && p.X <= x2 && std::min(y1, y2) <= p.Y && p.Y <= std::max(y1, y2)) {
        d.Selected = 1;
        SetDot(c, r, d);
      }
    }
}

void TDisplacementGridBox::ExpandSelection() {
  edited_->GrowSelection();
  update();
}

// With select the dot is added to the selection; without it the dot only becomes the current one.
// Where there is no dot nothing changes.
void TDisplacementGridBox::SelectDotAt(int32_t x, int32_t y, bool select) {
  int32_t c = -1, r = -1;
  edited_->PositionToCell(float(x), float(y), c, r);
  if (!ValidDot(c, r)) return;
  if (select) {
    TDotPoint d = Dot(c, r);
    d.Selected = 1;
    SetDot(c, r, d);
  } else {
    edited_->CurrentCol = c;
    edited_->CurrentRow = r;
  }
  update();
}

// --- Picking and the tools ---

void TDisplacementGridBox::DotAt(int32_t x, int32_t y, int32_t& col, int32_t& row) const {
  SyncPlot();
  GridDotAt(*edited_, plot_, x, y, StopMoveangle, col, row);
}

void TDisplacementGridBox::CellAt(double x, double y, int32_t& col, int32_t& row) const {
  GridCellAt(*edited_, x, y, col, row);
}

// Starts a drag of one dot from code, without a press in this box, and returns the dot's screen
// position. The selection is cleared even when no dot is found.
TGridPoint TDisplacementGridBox::EditPoint(int32_t x, int32_t y) {
  T2DEnvelopeDots& g = *edited_;
  moving_ = true;
  movingSelection_ = false;
  g.DeselectAll();
  int32_t c = -1, r = -1;
  g.PositionToCell(float(x), float(y), c, r);
  if (!ValidDot(c, r)) {
    moving_ = false;
    return {};
  }
  g.CurrentCol = c;
  g.CurrentRow = r;
  TDotPoint d = Dot(c, r);
  d.Selected = 1;
  d.Pinned = 1;
  SetDot(c, r, d);
  TGridPoint p;
  Calibrate(d.X, d.Y, p, true);
  // The distance from the pointer to the dot, added to later moves so that the dot does not jump.
  // With the dot at pixel (50, 40) and the pointer at (47, 44) it is (3, −4).
  dragOffset_ = ToQPoint(p) - mapFromGlobal(QCursor::pos());
  // Later mouse events may carry positions local to another widget, so EventPosition takes the
  // global one while this is set.
  forwarded_ = true;
  const QPoint screen = mapToGlobal(ToQPoint(p));
  if (OnSelectDots) OnSelectDots(this);
  return {screen.x(), screen.y()};
}

TGridPoint TDisplacementGridBox::EditPoint(TDisplacementGridBox* box, int32_t x, int32_t y) {
  if (!box) {
    ShowMessageProc("TDisplacementGridBox.EditPoint Self=nil");
    return {};
  }
  return box->EditPoint(x, y);
}

void TDisplacementGridBox::EditFourPoints(int32_t x, int32_t y) {
  T2DEnvelopeDots& g = *edited_;
  if (OnChangeStart) OnChangeStart(this);
  moving_ = true;
  movingSelection_ = true;
  int32_t c = 0, r = 0;
  CellAt(x, y, c, r);
  g.DeselectAll();
  // In a circular grid the last column is next to the first: with 12 columns, cell 11 pairs column
  // 11 with column 0.
  const int32_t c1 = g.Circular && g.Cols > 0 ? (c + 1) % g.Cols : c + 1;
  for (int32_t i : {c, c1})
    for (int32_t j : {r, r + 1})
      if (ValidDot(i, j)) {
        TDotPoint d = Dot(i, j);
        d.Selected = 1;
        SetDot(i, j, d);
      }
  // The cell can lie outside the grid, so the current dot is brought back to an edge, or round to
  // the other end in a circular grid.
  if (g.Circular)
    c = c < 0 ? g.Cols - 1 : (c >= g.Cols ? 0 : c);
  else
    c = std::clamp(c, 0, std::max(g.Cols - 1, 0));
  r = std::clamp(r, 0, std::max(g.Rows - 1, 0));
  g.CurrentCol = c;
  g.CurrentRow = r;
  if (!ValidDot(c, r)) return;
  TDotPoint d = Dot(c, r);
  d.Pinned = 1;
  SetDot(c, r, d);
  TGridPoint p;
  Calibrate(d.X, d.Y, p, true);
  dragOffset_ = ToQPoint(p) - mapFromGlobal(QCursor::pos());
  forwarded_ = true;
}

void TDisplacementGridBox::ApplyToolAt(float l1, float x, float y, float l0, float tx, float ty, bool move, bool scale,
                                       bool setValue) {
  GridApplyToolAt(*edited_, l1, x, y, l0, tx, ty, move, scale, setValue);
}

void TDisplacementGridBox::MoveSelection(int32_t dx, int32_t dy, int32_t dv) {
  GridMoveSelection(*edited_, dx, dy, dv);
  update();
  if (OnChangeStep) OnChangeStep(this);
  if (OnChange) OnChange(this);
}

void TDisplacementGridBox::DragSelection() { GridDragSelection(*edited_, *backupGrid_); }

// --- Painting ---

bool TDisplacementGridBox::HasFocusMarks() const { return hasFocus() || manualFocus_; }

void TDisplacementGridBox::Invalidate() {
  // While paintEvent runs, a request is dropped, because a grid change made during painting would
  // otherwise ask for one paint after another.
  if (repaintDepth_ > 0) return;
  ++repaintDepth_;
  update();
  --repaintDepth_;
}

void TDisplacementGridBox::PaintBitmap() {
  if (bitmap_.isNull()) return;
  QPainter canvas(&bitmap_);
  DrawInto(canvas);
}

void TDisplacementGridBox::DrawInto(QPainter& canvas) {
  T2DEnvelopeDots& g = *edited_;
  if (g.Cols <= 0 || g.Rows <= 0 || g.DotCount() == 0) return;
  const int W = width(), H = height();
  try {
    // The untouched dots are worked out here, so the drag code only has to set Dirty and then
    // paint.
    if (g.Dirty) g.InterpolateUntouchedDots();
    canvas.setRenderHint(QPainter::Antialiasing, false);
    if (background_.isNull())
      canvas.fillRect(QRect(0, 0, W, H), Qt::black);
    else
      canvas.drawImage(QPoint(0, 0), background_);

    auto pixel = [&](int32_t x, int32_t y) {
      TGridPoint p;
      Calibrate(x, y, p, true);
      return ToQPoint(p);
    };
    canvas.setPen(ColorToQColor(kRulerColor));
    const int32_t minX = g.MinX, maxX = g.MaxX, minY = g.MinY, maxY = g.MaxY;
    if (rulerShowZero_) {
      DrawPixelLine(canvas, pixel(minX, 0), pixel(maxX, 0));
      DrawPixelLine(canvas, pixel(0, minY), pixel(0, maxY));
    }
    if (rulerShowCenter_) {
      // Centre and quarter lines: bounds of −100 to 100 give lines at 0, −50 and 50. The range is
      // held in 64 bits because both it and its threefold could exceed 32.
      const int64_t sx = int64_t(maxX) - minX, sy = int64_t(maxY) - minY;
      const int32_t cx = int32_t(minX + sx / 2), cy = int32_t(minY + sy / 2);
      for (int32_t y : {cy, int32_t(minY + sy / 4), int32_t(minY + sy * 3 / 4)})
        DrawPixelLine(canvas, pixel(minX, y), pixel(maxX, y));
      for (int32_t x : {cx, int32_t(minX + sx / 4), int32_t(minX + sx * 3 / 4)})
        DrawPixelLine(canvas, pixel(x, minY), pixel(x, maxY));
    }
    if (RulerShowDiagonal) {
      DrawPixelLine(canvas, pixel(minX, minY), pixel(maxX, maxY));
      DrawPixelLine(canvas, pixel(maxX, minY), pixel(minX, maxY));
    }

    const bool focused = HasFocusMarks();
    const QColor focusColour = focused ? QColor(Qt::white) : QColor(Qt::black);
    canvas.setBrush(Qt::NoBrush);
    canvas.setPen(focusColour);
    if (!g.Rotated) {
      DrawPixelRectangle(canvas, 0, 0, W, H);
    } else {
      // In the rotated view the corners of the bounds form a diamond; the first point is repeated
      // at the end to close the line.
      const QPoint a = pixel(minX, minY) + QPoint(0, 2), b = pixel(maxX, minY) + QPoint(2, 0),
                   c = pixel(maxX, maxY) - QPoint(0, 2), d = pixel(minX, maxY) - QPoint(2, 0);
      const QPointF half(0.5, 0.5);
      const QPointF diamond[5] = {a + half, b + half, c + half, d + half, a + half};
      canvas.drawPolyline(diamond, 5);
    }

    if (showStartDotsPos_) {
      try {
        canvas.setPen(ColorToQColor(kStartLineColor));
        for (int32_t c = 0; c < g.Cols; ++c)
          for (int32_t r = 0; r < g.Rows; ++r) {
            if (!ValidDot(c, r) || size_t(c) >= g.StartDots.size() || size_t(r) >= g.StartDots[size_t(c)].size())
              continue;
            const TDotPoint d = Dot(c, r);
            if (showStartDotsPosOnlyTouched_ && !d.Pinned) continue;
            const TDotPoint s = g.StartDots[size_t(c)][size_t(r)];
            DrawPixelLine(canvas, pixel(s.X, s.Y), pixel(d.X, d.Y));
          }
      } catch (const std::exception&) {
        ShowMessage("TDisplacementGridBox: Exception in Paint3");
      }
    }

    // White: the labels sit on the colour plane.
    canvas.setPen(Qt::white);
    for (int32_t c = 0; c < g.Cols && size_t(c) < g.Tags.size(); ++c)
      for (int32_t r = 0; r < g.Rows && size_t(r) < g.Tags[size_t(c)].size(); ++r) {
        const std::string& tag = g.Tags[size_t(c)][size_t(r)];
        if (tag.empty() || !ValidDot(c, r)) continue;
        const TDotPoint d = Dot(c, r);
        const QPoint p = pixel(d.X, d.Y);
        const QString text = QString::fromUtf8(tag.data(), qsizetype(tag.size()));
        // Shifted left by 3 pixels a character to sit roughly centred: a label of 4 characters
        // starts 12 pixels left of its dot and 6 below it.
        canvas.drawText(QRect(p.x() - 3 * int(text.size()), p.y() + 6, 400, 40), Qt::AlignLeft | Qt::AlignTop, text);
      }

    int32_t c = 0, r = 0;
    try {
      // A circular grid gets one extra pass, in which c % Cols is column 0 again. The pass before
      // it draws the lines that close the ring, and this one paints the dots of column 0 over
      // their ends.
      const int32_t columns = g.Circular ? g.Cols + 1 : g.Cols;
      for (c = 0; c < columns; ++c)
        for (r = 0; r < g.Rows; ++r) {
          const int32_t cc = c % g.Cols;
          if (!ValidDot(cc, r)) continue;
          const TDotPoint d = Dot(cc, r);
          if (!d.Visible) continue;
          try {
            const QPoint p = pixel(d.X, d.Y);
            canvas.setPen(Qt::black);
            if (c + 1 < columns) {
              const int32_t nc = (c + 1) % g.Cols;
              if (ValidDot(nc, r) && Dot(nc, r).Visible) {
                const TDotPoint n = Dot(nc, r);
                DrawPixelLine(canvas, p, pixel(n.X, n.Y));
              }
            }
            if (r + 1 < g.Rows && ValidDot(cc, r + 1) && Dot(cc, r + 1).Visible) {
              const TDotPoint n = Dot(cc, r + 1);
              DrawPixelLine(canvas, p, pixel(n.X, n.Y));
            }
            // Half the side of the dot's square; a pinned dot is larger. With DotSize 3 the
            // squares are 6 and 10 pixels wide.
            const int s = d.Pinned ? DotSize + 2 : DotSize;
            const QColor own = ColorToQColor(TColor(d.Color));
            // Value 0 gives the middle grey 128 and 100 gives 228; the top value 128 would give
            // 256 and is held at 255.
            const int grey = std::clamp(d.Value + 128, 0, 255);
            canvas.setPen(own);
            canvas.setBrush(allowBrightnessEdit_ ? QColor(grey, grey, grey) : own);
            DrawPixelRectangle(canvas, p.x() - s, p.y() - s, p.x() + s, p.y() + s);
            // The selection frame lies 4 pixels outside the square and the mark frame 5, so a dot
            // with both shows both.
            if (d.Selected)
              Frame(canvas, p.x() - s - 4, p.y() - s - 4, p.x() + s + 4, p.y() + s + 4,
                    focused ? QColor(Qt::white) : QColor(0x80, 0x80, 0x80));
            if (d.MarkColor != 0)
              Frame(canvas, p.x() - s - 5, p.y() - s - 5, p.x() + s + 5, p.y() + s + 5,
                    ColorToQColor(TColor(d.MarkColor)));
            if (d.Disabled && AllowDisabling) {
              canvas.setPen(Qt::red);
              DrawPixelLine(canvas, p + QPoint(-7, -7), p + QPoint(7, 7));
              DrawPixelLine(canvas, p + QPoint(-7, 7), p + QPoint(7, -7));
            }
          } catch (const std::exception&) {
            ShowMessage("TDisplacementGridBox: Exception in Paint3");
          }
        }
    } catch (const std::exception&) {
      ShowMessage("TDisplacementGridBox: Exception in Paint2 " + std::to_string(c) + " - " + std::to_string(g.Rows));
    }

    if (brightnessDrag_ && ValidDot(g.CurrentCol, g.CurrentRow)) {
      const TDotPoint d = Dot(g.CurrentCol, g.CurrentRow);
      const QPoint p = pixel(d.X, d.Y);
      // The number goes below the dot unless that comes too near the bottom: at height 200 a dot
      // at y 185 has its text at 163 instead of 195.
      const int ty = p.y() + 10 > H - 10 ? p.y() - 22 : p.y() + 10;
      canvas.setPen(Qt::white);
      canvas.drawText(QRect(p.x() - 10, ty, 200, 40), Qt::AlignLeft | Qt::AlignTop, QString::number(d.Value));
    }

    if (banding_) {
      // Exclusive-or with a middle grey shows the band on dark and light ground alike. The normal
      // mode has to be put back below, as the same painter may be used further.
      canvas.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
      QPen bandPen(QColor(0x7F, 0x7F, 0x7F));
      bandPen.setStyle(Qt::DashDotLine);
      canvas.setPen(bandPen);
      canvas.setBrush(Qt::NoBrush);
      const QRect band = QRect(QPoint(bandX1_, bandY1_), QPoint(bandX2_, bandY2_)).normalized();
      canvas.drawRect(QRectF(band).translated(0.5, 0.5));
      canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
  } catch (const std::exception&) {
    ShowMessage("TDisplacementGridBox: Exception in Paint");
  }
}

void TDisplacementGridBox::paintEvent(QPaintEvent*) {
  ++repaintDepth_;
  // A move to a screen of another density can change the ratio without a resize, so the bitmap is
  // checked here too.
  if (bitmap_.isNull() || std::abs(bitmap_.devicePixelRatio() - devicePixelRatioF()) > 1e-6) BoxOnResize();
  PaintBitmap();
  QPainter screen(this);
  screen.drawImage(QPoint(0, 0), bitmap_);
  // Closed before OnPaint, so that a handler can open its own painter on the widget.
  screen.end();
  --repaintDepth_;
  if (OnPaint) OnPaint(this);
}

// --- Mouse ---

QPoint TDisplacementGridBox::EventPosition(QMouseEvent* event) const {
  if (forwarded_) return mapFromGlobal(event->globalPosition().toPoint());
  return event->position().toPoint();
}

void TDisplacementGridBox::ClearGesture() {
  moving_ = movingSelection_ = brightnessDrag_ = banding_ = false;
  firstMovePending_ = false;
  forwarded_ = false;
  dragOffset_ = {};
}

// Needs a valid current dot; callers test it first. Sets up the gesture from the modifiers: plain
// moves the dot, Shift changes its brightness, Alt only selects.
void TDisplacementGridBox::StartDotDrag(Qt::KeyboardModifiers modifiers, int32_t y) {
  T2DEnvelopeDots& g = *edited_;
  const int32_t c = g.CurrentCol, r = g.CurrentRow;
  if (OnChangeStart) OnChangeStart(this);
  // A selected dot drags the whole selection, which needs the backup. An unselected one is
  // selected alone, so when FirstMove calls this again for the same dot it normally finds it
  // selected and takes the backup then.
  if (Dot(c, r).Selected) {
    UpdateBackupGrid();
    movingSelection_ = true;
  } else {
    g.DeselectAll();
    movingSelection_ = false;
    TDotPoint d = Dot(c, r);
    d.Selected = 1;
    SetDot(c, r, d);
    // In a circular grid row 0 is the centre, one point held once per column, so all its copies
    // are selected together.
    if (g.Circular && r == 0)
      for (int32_t i = 0; i < g.Cols; ++i)
        if (ValidDot(i, 0)) {
          TDotPoint e = Dot(i, 0);
          e.Selected = 1;
          SetDot(i, 0, e);
        }
  }
  moving_ = !(modifiers & Qt::AltModifier);
  brightnessDrag_ = (modifiers & Qt::ShiftModifier) && moving_;
  brightnessStartY_ = y;
}

void TDisplacementGridBox::Press(QMouseEvent* event, bool doubleClick) {
  T2DEnvelopeDots& g = *edited_;
  const Qt::KeyboardModifiers mods = event->modifiers();
  const bool shift = mods & Qt::ShiftModifier, alt = mods & Qt::AltModifier, ctrl = mods & Qt::ControlModifier;
  const QPoint at = event->position().toPoint();
  SetFocus();
  dragOffset_ = {};
  forwarded_ = false;
  // Kept for FirstMove, which picks the dot where the button went down and not where the pointer
  // is by then.
  press_ = at;
  pressButton_ = event->button();
  firstMovePending_ = true;
  // Not every way out calls this: the pinning shortcut and the right button return without
  // OnMouseDown.
  auto done = [&] {
    if (OnMouseDown) OnMouseDown(this, event);
  };
  if (!AllowPointsMove) {
    g.CurrentCol = g.CurrentRow = -1;
    return done();
  }
  int32_t c = -1, r = -1;
  DotAt(at.x(), at.y(), c, r);
  g.CurrentCol = c;
  g.CurrentRow = r;
  if (!ValidDot(c, r)) {
    if (AllowMultiSelect) {
      banding_ = true;
      bandX1_ = bandX2_ = at.x();
      bandY1_ = bandY2_ = at.y();
    }
    return done();
  }
  // Tested before Ctrl alone, which would otherwise catch this combination.
  if (shift && alt && ctrl) {
    g.PinSelected();
    g.InterpolateUntouchedDots();
    NotifyChange(true);
    return;
  }
  if (ctrl) {
    TDotPoint d = Dot(c, r);
    d.Selected = d.Selected ? 0 : 1;
    SetDot(c, r, d);
    // Ctrl only toggles the dot; dropping the pending first move keeps a following move from
    // starting a drag.
    firstMovePending_ = false;
    update();
    return done();
  }
  if (event->button() == Qt::RightButton) {
    // On a selected dot the right button resets the whole selection; on any other it restores only
    // that dot's pin state. The block below then puts the clicked dot itself back to its start,
    // unless Shift is held or the option is off.
    if (Dot(c, r).Selected) {
      g.ResetSelected(shift, g.PinnedMode);
    } else {
      TDotPoint d = Dot(c, r);
      d.Pinned = g.StartDots[size_t(c)][size_t(r)].Pinned;
      SetDot(c, r, d);
    }
    if (!shift && g.ResetDotOnClick) {
      // Each copy of the centre takes position and value from its own start dot but keeps its
      // other fields, whereas the plain case restores the dot as a whole.
      if (g.Circular && r == 0) {
        for (int32_t i = 0; i < g.Cols; ++i) {
          if (!ValidDot(i, 0)) continue;
          TDotPoint d = Dot(i, 0);
          const TDotPoint s = g.StartDots[size_t(i)][0];
          d.X = s.X;
          d.Y = s.Y;
          d.Value = s.Value;
          SetDot(i, 0, d);
        }
      } else {
        SetDot(c, r, g.StartDots[size_t(c)][size_t(r)]);
      }
    }
    g.InterpolateUntouchedDots();
    NotifyChange(true);
    moving_ = brightnessDrag_ = false;
    update();
    if (OnSelectDots) OnSelectDots(this);
    firstMovePending_ = false;
    return;
  }
  StartDotDrag(mods, at.y());
  if (doubleClick) {
    if (g.Circular && r == 0) g.CurrentCol = c = 0;
    TDotPoint d = Dot(c, r);
    // A double click returns the dot to its start position with value 0; with Shift the position
    // stays and only the value is cleared.
    if (!shift) {
      const TDotPoint s = g.StartDots[size_t(c)][size_t(r)];
      d.X = s.X;
      d.Y = s.Y;
    }
    d.Value = 0;
    SetDot(c, r, d);
    if (g.Circular && r == 0) GridCopyCentre(g, c);
    g.InterpolateUntouchedDots();
    update();
    NotifyChange(false);
    if (OnSelectDots) OnSelectDots(this);
    moving_ = brightnessDrag_ = false;
  } else if (moving_) {
    TDotPoint d = Dot(c, r);
    d.Pinned = 1;
    SetDot(c, r, d);
    if (OnSelectDots) OnSelectDots(this);
  }
  done();
}

void TDisplacementGridBox::mousePressEvent(QMouseEvent* event) { Press(event, false); }

void TDisplacementGridBox::mouseDoubleClickEvent(QMouseEvent* event) { Press(event, true); }

void TDisplacementGridBox::FirstMove(QMouseEvent* event) {
  T2DEnvelopeDots& g = *edited_;
  firstMovePending_ = false;
  int32_t c = -1, r = -1;
  DotAt(press_.x(), press_.y(), c, r);
  g.CurrentCol = c;
  g.CurrentRow = r;
  const Qt::KeyboardModifiers mods = event->modifiers();
  if (!ValidDot(c, r)) {
    if (AllowMultiSelect && !g.Rotated) {
      banding_ = true;
      bandX1_ = bandX2_ = press_.x();
      bandY1_ = bandY2_ = press_.y();
    }
    return;
  }
  // Other buttons may draw a band from empty space but do not drag a dot.
  if (pressButton_ != Qt::LeftButton) return;
  // Counted from the press: Qt sends no move at the press point, so the first move's own
  // distance is part of the drag.
  StartDotDrag(mods, press_.y());
  // A press with Ctrl cancels the first move, so this is reached when Ctrl goes down after the
  // press. Position and value are reset, or with Shift only the value, and the drag ends.
  if ((mods & Qt::ControlModifier) && !g.ResetDotOnClick) {
    TDotPoint d = Dot(c, r);
    if (mods & Qt::ShiftModifier) {
      if (movingSelection_)
        g.ResetSelected(true, true);
      else
        d.Value = 0;
    } else {
      const TDotPoint s = g.StartDots[size_t(c)][size_t(r)];
      d.X = s.X;
      d.Y = s.Y;
      d.Value = 0;
    }
    // After ResetSelected the copy in d is out of date, and writing it back would undo the reset
    // for this dot.
    if (!((mods & Qt::ShiftModifier) && movingSelection_)) SetDot(c, r, d);
    g.InterpolateUntouchedDots();
    update();
    NotifyChange(true);
    moving_ = brightnessDrag_ = false;
  } else if (moving_) {
    TDotPoint d = Dot(c, r);
    d.Pinned = 1;
    SetDot(c, r, d);
  }
}

void TDisplacementGridBox::mouseMoveEvent(QMouseEvent* event) {
  T2DEnvelopeDots& g = *edited_;
  if (firstMovePending_ && AllowPointsMove && (event->buttons() != Qt::NoButton)) FirstMove(event);
  QPoint at = EventPosition(event);
  // The offset is zero for an ordinary press and matters for drags started by EditPoint or
  // EditFourPoints.
  if (moving_) at += dragOffset_;
  if (!isVisible() || !isEnabled() || focusPolicy() == Qt::NoFocus) return;
  if (banding_) {
    bandX2_ = at.x();
    bandY2_ = at.y();
    update();
  }
  const bool dot = ValidDot(g.CurrentCol, g.CurrentRow);
  if (!dot || (!moving_ && !brightnessDrag_)) {
    DotAt(at.x(), at.y(), hoverCol_, hoverRow_);
    if (OnMouseMove) OnMouseMove(this, event);
    return;
  }
  const int32_t c = g.CurrentCol, r = g.CurrentRow;
  if (brightnessDrag_) {
    TDotPoint d = Dot(c, r);
    // Moving up brightens: from y 100 to 90 adds 10. The start is then moved to the current y, so
    // each event adds only its own distance, and after hitting a limit the value reacts as soon as
    // the direction turns.
    d.Value = std::clamp<int32_t>(d.Value + brightnessStartY_ - at.y(), -128, 128);
    SetDot(c, r, d);
    if (movingSelection_) DragSelection();
    g.Dirty = true;
    brightnessStartY_ = at.y();
    // Paints at once instead of later, so the untouched dots are already interpolated when
    // NotifyChange tells the listeners.
    repaint();
    if (OnMouseMove) OnMouseMove(this, event);
    NotifyChange(false);
    return;
  }
  TGridPoint v;
  Calibrate(at.x(), at.y(), v, false);
  // The hint shows Y divided by 327.67, so 16384 reads as about 50. It is taken before the clamp
  // below and can pass the bounds.
  if (ShowValues) ShowValueHint(QString::fromStdString(FloatToStrDec1(float(v.Y / 327.67))));
  // The bounds are put in order first, as std::clamp needs its lower limit not above the upper.
  v.X = std::clamp(v.X, std::min(g.MinX, g.MaxX), std::max(g.MinX, g.MaxX));
  v.Y = std::clamp(v.Y, std::min(g.MinY, g.MaxY), std::max(g.MinY, g.MaxY));
  TDotPoint d = Dot(c, r);
  d.X = v.X;
  d.Y = v.Y;
  SetDot(c, r, d);
  if (g.Circular && r == 0) GridCopyCentre(g, c);
  g.Dirty = true;
  // Called after the current dot is written, since DragSelection gets only the grid and the backup
  // and has no other way to learn how far the dot went.
  if (movingSelection_) DragSelection();
  repaint();
  if (OnMouseMove) OnMouseMove(this, event);
  NotifyChange(false);
}

void TDisplacementGridBox::mouseReleaseEvent(QMouseEvent* event) {
  T2DEnvelopeDots& g = *edited_;
  QPoint at = EventPosition(event);
  // Only a band that has been moved selects. A plain click in empty space still has its first move
  // pending, goes on below and leaves the selection alone.
  if (banding_ && !firstMovePending_) {
    bandX2_ = at.x();
    bandY2_ = at.y();
    banding_ = false;
    const int32_t x1 = std::min(bandX1_, bandX2_), x2 = std::max(bandX1_, bandX2_);
    const int32_t y1 = std::max(bandY1_, bandY2_), y2 = std::min(bandY1_, bandY2_);
    // Without Shift or Ctrl the band replaces the selection, with either it adds to it.
    if (!(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))) g.DeselectAll();
    SelectDotsInRect(x1, y1, y2, x2);
    if (OnSelectDots) OnSelectDots(this);
    update();
    return;
  }
  banding_ = false;
  firstMovePending_ = false;
  if (ValidDot(g.CurrentCol, g.CurrentRow) && (moving_ || brightnessDrag_)) {
    update();
    // Cleared before the final notification, so a handler already sees the gesture as ended.
    moving_ = brightnessDrag_ = false;
    NotifyChange(true);
  }
  HideHint();
  if (OnMouseUp) OnMouseUp(this, event);
  dragOffset_ = {};
  forwarded_ = false;
}

void TDisplacementGridBox::ShowValueHint(const QString& text) {
  if (!hint_) hint_ = new THintWindow(this);
  hint_->ShowBelow(text);
  const QPoint topLeft = mapToGlobal(QPoint(0, 0));
  // Placed after the text is set, as the width depends on it. The hint is centred on the box's
  // left edge: 40 wide with the edge at 300, it starts at 280.
  hint_->move(topLeft.x() - hint_->width() / 2, topLeft.y() + height());
}

void TDisplacementGridBox::HideHint() {
  delete hint_.data();
  hint_ = nullptr;
}

// --- Keys ---

void TDisplacementGridBox::keyPressEvent(QKeyEvent* event) {
  T2DEnvelopeDots& g = *edited_;
  const Qt::KeyboardModifiers mods = event->modifiers();
  const int key = event->key();
  const bool arrow = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
  // With Alt or Shift the arrows move the current dot, not its position. Other keys with these
  // modifiers are accepted and do nothing, so they do not reach OnKeyDown.
  if (mods & (Qt::AltModifier | Qt::ShiftModifier)) {
    if (arrow) {
      int32_t c = g.CurrentCol, r = g.CurrentRow;
      // With no current dot the step starts from (0, 0), so Right goes to column 1.
      if (!ValidDot(c, r)) c = r = 0;
      if (key == Qt::Key_Right) ++c;
      if (key == Qt::Key_Left) --c;
      if (key == Qt::Key_Up) ++r;
      if (key == Qt::Key_Down) --r;
      if (g.Circular && g.Cols > 0)
        c = (c % g.Cols + g.Cols) % g.Cols;
      else
        c = std::clamp(c, 0, std::max(g.Cols - 1, 0));
      r = std::clamp(r, 0, std::max(g.Rows - 1, 0));
      // Ctrl keeps the dots already selected, so the arrows extend the selection.
      if (!(mods & Qt::ControlModifier)) g.DeselectAll();
      g.CurrentCol = c;
      g.CurrentRow = r;
      if (ValidDot(c, r)) {
        TDotPoint d = Dot(c, r);
        d.Selected = 1;
        SetDot(c, r, d);
      }
      if (OnSelectDots) OnSelectDots(this);
      update();
    }
    event->accept();
    return;
  }
  if (g.SelectedCount() > 0) {
    const int32_t step = (mods & Qt::ControlModifier) ? 1 : 10;
    const bool keypad = mods & Qt::KeypadModifier;
    bool handled = true;
    switch (key) {
      case Qt::Key_Left: MoveSelection(-step, 0, 0); break;
      case Qt::Key_Right: MoveSelection(step, 0, 0); break;
      case Qt::Key_Up: MoveSelection(0, step, 0); break;
      case Qt::Key_Down: MoveSelection(0, -step, 0); break;
      case Qt::Key_PageUp: MoveSelection(0, 0, step); break;
      case Qt::Key_PageDown: MoveSelection(0, 0, -step); break;
      case Qt::Key_Plus:
      case Qt::Key_Minus:
        // Only the keypad's plus and minus change the value; those of the main keys go on to
        // OnKeyDown. On the keypad with Ctrl they are taken without effect.
        if (!keypad) {
          handled = false;
        } else if (!(mods & Qt::ControlModifier)) {
          MoveSelection(0, 0, key == Qt::Key_Plus ? 10 : -10);
        }
        break;
      case Qt::Key_Backspace: g.ToggleDisabledSelected(); break;
      case Qt::Key_Delete:
        g.UnpinSelected();
        if (g.Editor) g.Editor->Invalidate();
        if (OnChange) OnChange(this);
        if (OnChangeEnd) OnChangeEnd(this);
        break;
      default: handled = false; break;
    }
    if (handled) {
      update();
      event->accept();
      return;
    }
  }
  // Reached with nothing selected or with a key not used above; the base class then lets the event
  // go on to the parent.
  if (OnKeyDown) OnKeyDown(this, event);
  QWidget::keyPressEvent(event);
}

void TDisplacementGridBox::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  // The frame colour depends on the focus, so gaining or losing it needs a repaint.
  update();
}

void TDisplacementGridBox::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

}  // namespace chromlet
