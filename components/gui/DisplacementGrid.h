// The displacement grid editor: a panel showing a grid's dots over a background picture (a
// colour plane from the main window) with rulers, start positions, labels, selection and
// focus marks, on which the user drags, selects, brightens, resets, pins and disables dots
// with the mouse and the keys. It edits its own grid or the grid of a bound grid parameter in
// place, as that parameter's control (TBoundControl) and its grid's editor. The geometry and
// the dot edits are components/DisplacementGrid.h. Main thread only.
//
// The preview calculation reads the bound grid on its own thread. Moving dots only changes
// values, but a re-layout re-allocates the dot arrays: every re-layout of the box runs inside
// RelayoutGuard, where the main window holds its calculator.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

#include "components/DisplacementGrid.h"
#include "grading/ControlledParameter.h"
#include "grading/models/DisplacementGridDots.h"

class QKeyEvent;
class QMouseEvent;
class QPainter;

namespace chromlet {

class THintWindow;

// The editors' strokes, through the pixel centres so a one-pixel pen covers exactly its pixels
// at every device-pixel ratio. The rectangle is filled with the brush over x1..x2 - 1,
// y1..y2 - 1 and outlined with the pen on that area's edge.
void DrawPixelLine(QPainter& canvas, QPoint a, QPoint b);
void DrawPixelRectangle(QPainter& canvas, int x1, int y1, int x2, int y2);

class TDisplacementGridBox : public QWidget, public TBoundControl, public T2DEnvelopeDotsEditor {
  Q_OBJECT

 public:
  using TBoxEvent = std::function<void(TDisplacementGridBox* sender)>;
  using TBoxMouseEvent = std::function<void(TDisplacementGridBox* sender, QMouseEvent* event)>;
  using TBoxKeyEvent = std::function<void(TDisplacementGridBox* sender, QKeyEvent* event)>;
  // Runs the re-layout it is given (and nothing else) while the caller holds what reads the grid.
  using TRelayoutGuard = std::function<void(const std::function<void()>& relayout)>;

  explicit TDisplacementGridBox(QWidget* parent = nullptr);
  ~TDisplacementGridBox() override;

  // --- The grid ---
  T2DEnvelopeDots* EditedGrid() const { return edited_; }
  T2DEnvelopeDots& OwnGrid() const { return *ownGrid_; }
  T2DEnvelopeDots& BackupGrid() const { return *backupGrid_; }
  TControlledParameterGrid* Parameter() const { return parameter_; }
  void ConnectToParameter(TControlledParameterGrid* parameter);
  void Disconnect() { ConnectToParameter(nullptr); }
  void DisconnectParameter(TControlledParameter* parameter) override;

  int32_t NumberOfDotsCol() const { return edited_->Cols; }
  int32_t NumberOfDotsRow() const { return edited_->Rows; }
  void SetNumberOfDotsCol(int32_t n);
  void SetNumberOfDotsRow(int32_t n);
  int32_t MinX() const { return edited_->MinX; }
  int32_t MaxX() const { return edited_->MaxX; }
  int32_t MinY() const { return edited_->MinY; }
  int32_t MaxY() const { return edited_->MaxY; }
  void SetMinX(int32_t v);
  void SetMaxX(int32_t v);
  void SetMinY(int32_t v);
  void SetMaxY(int32_t v);
  int32_t ZoomX() const { return plot_.ZoomX; }
  int32_t ZoomY() const { return plot_.ZoomY; }
  void SetZoomX(int32_t v) { plot_.ZoomX = v; }
  void SetZoomY(int32_t v) { plot_.ZoomY = v; }
  int32_t Margin() const { return plot_.Margin; }
  void SetMargin(int32_t v);
  bool Rotated() const { return edited_->Rotated; }
  void SetRotated(bool v);

  // --- Display and editing switches ---
  bool RulerShowCenter() const { return rulerShowCenter_; }
  void SetRulerShowCenter(bool v);
  bool RulerShowZero() const { return rulerShowZero_; }
  void SetRulerShowZero(bool v);
  bool RulerShowDiagonal = false;
  bool ShowStartDotsPos() const { return showStartDotsPos_; }
  void SetShowStartDotsPos(bool v);
  bool ShowStartDotsPosOnlyTouched() const { return showStartDotsPosOnlyTouched_; }
  void SetShowStartDotsPosOnlyTouched(bool v);
  int32_t DotSize = 3;  // half-size of a dot square
  bool AllowBrightnessEdit() const { return allowBrightnessEdit_; }
  void SetAllowBrightnessEdit(bool v);
  bool AllowPointsMove = true;
  bool AllowMultiSelect = true;
  bool AllowDisabling = false;
  bool ShowValues = false;
  bool StopMoveangle = false;  // the four corners cannot be picked
  bool ManualFocus() const { return manualFocus_; }
  void SetManualFocus(bool v);
  int32_t NumberOfButtons = 7;  // stored only
  int32_t CurrentPosition() const { return currentPosition_; }
  void SetCurrentPosition(int32_t v);
  const QImage& Background() const { return background_; }
  // Drawn at (0, 0) one picture pixel to one control pixel.
  void SetBackground(const QImage& picture);

  TBoxEvent OnChangeStart, OnChange, OnChangeStep, OnChangeEnd, OnSelectDots, OnPaint, OnManualFocusChange, OnResize;
  TBoxMouseEvent OnMouseDown, OnMouseMove, OnMouseUp;
  TBoxKeyEvent OnKeyDown;
  TRelayoutGuard RelayoutGuard;

  // --- Geometry ---
  const TGridPlot& Plot() const {
    SyncPlot();
    return plot_;
  }
  int32_t PlotWidth() const { return Plot().PlotWidth; }
  int32_t PlotHeight() const { return Plot().PlotHeight; }
  int32_t OriginX() const { return Plot().OriginX; }
  int32_t OriginY() const { return Plot().OriginY; }
  void Calibrate(int32_t x, int32_t y, TGridPoint& p, bool toPixels) const;
  void CalcPlotArea();
  void BoxOnResize();
  void ZoomToGridBounds();

  // --- Layout and selection ---
  void CreateGrid();
  void SetGridSize(int32_t cols, int32_t rows);
  void UpdateBackupGrid();
  void SaveSelection();
  void LoadSelection();
  void SelectMovedDots();
  void SelectPinnedDots();
  void SelectDotsInRect(int32_t x1, int32_t y1, int32_t y2, int32_t x2);
  void ExpandSelection();
  void SelectDotAt(int32_t x, int32_t y, bool select);
  void NotifyChange(bool final);
  // The toolkit's focus, and the focus marks with it.
  void SetFocus();

  // --- Picking and the image tools ---
  void DotAt(int32_t x, int32_t y, int32_t& col, int32_t& row) const;
  void CellAt(double x, double y, int32_t& col, int32_t& row) const;
  // Starts dragging the dot nearest the grid point; the later moves and the release may be
  // forwarded from another control with their screen positions. Returns the dot's position
  // on the screen.
  TGridPoint EditPoint(int32_t x, int32_t y);
  // The same through a box that may be missing: without one it reports and returns (0, 0).
  static TGridPoint EditPoint(TDisplacementGridBox* box, int32_t x, int32_t y);
  void EditFourPoints(int32_t x, int32_t y);
  void ApplyToolAt(float l1, float x, float y, float l0, float tx, float ty, bool move, bool scale, bool setValue);
  void MoveSelection(int32_t dx, int32_t dy, int32_t dv);
  void DragSelection();

  // --- The gesture, as the main window reads and clears it ---
  bool Moving() const { return moving_; }
  bool BrightnessDrag() const { return brightnessDrag_; }
  void ClearMoving() { moving_ = false; }
  void ClearBrightnessDrag() { brightnessDrag_ = false; }
  bool Banding() const { return banding_; }
  int32_t HoverCol() const { return hoverCol_; }
  int32_t HoverRow() const { return hoverRow_; }

  // The off-screen picture the box paints into (device pixels).
  const QImage& GraphBoxBitmap() const { return bitmap_; }
  // Paints the picture now, without drawing it on the screen.
  void PaintBitmap();
  // The grid's repaint request; ignored while one is under way.
  void Invalidate() override;

  QSize sizeHint() const override { return {200, 200}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void Press(QMouseEvent* event, bool doubleClick);
  void StartDotDrag(Qt::KeyboardModifiers modifiers, int32_t y);
  void FirstMove(QMouseEvent* event);
  // The control position of an event: forwarded events carry only their screen position.
  QPoint EventPosition(QMouseEvent* event) const;
  void ShowValueHint(const QString& text);
  void HideHint();
  void Relayout(const std::function<void()>& relayout);
  void GridChanged();
  void ParameterChanged();
  void HookGrid(T2DEnvelopeDots* grid);
  bool HasFocusMarks() const;
  void DrawInto(QPainter& canvas);
  TDotPoint Dot(int32_t c, int32_t r) const { return edited_->Dots[size_t(c)][size_t(r)]; }
  void SetDot(int32_t c, int32_t r, const TDotPoint& d) { edited_->Dots[size_t(c)][size_t(r)] = d; }
  bool ValidDot(int32_t c, int32_t r) const;
  void ClearGesture();
  void SyncPlot() const;

  std::unique_ptr<T2DEnvelopeDots> ownGrid_;
  std::unique_ptr<T2DEnvelopeDots> backupGrid_;
  T2DEnvelopeDots* edited_;
  TControlledParameterGrid* parameter_ = nullptr;
  // Kept in step with the widget's size by SyncPlot (a hidden box gets no resize event).
  mutable TGridPlot plot_;
  QImage bitmap_;
  QImage background_;
  QPointer<THintWindow> hint_;

  bool rulerShowCenter_ = true, rulerShowZero_ = false;
  bool showStartDotsPos_ = false, showStartDotsPosOnlyTouched_ = false;
  bool allowBrightnessEdit_ = true, manualFocus_ = false;
  int32_t currentPosition_ = -1;

  QPoint dragOffset_;
  bool forwarded_ = false;  // after EditPoint and EditFourPoints: positions from the screen
  QPoint press_;
  bool firstMovePending_ = false;
  Qt::MouseButton pressButton_ = Qt::NoButton;
  int32_t brightnessStartY_ = 0;
  bool banding_ = false, moving_ = false, movingSelection_ = false, brightnessDrag_ = false;
  int32_t bandX1_ = 0, bandY1_ = 0, bandX2_ = 0, bandY2_ = 0;
  int32_t hoverCol_ = -1, hoverRow_ = -1;
  int32_t repaintDepth_ = 0;
  int32_t relayoutDepth_ = 0;
};

}  // namespace chromlet
