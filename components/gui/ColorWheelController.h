// The colour wheel control: a small square on which the user drags one wheel point (x, y)
// and, with Shift, its brightness. A controller of three numbers (x, y, brightness as
// sub-values 0, 1, 2), so presets and MIDI reach each; bound to a colour-wheel parameter it
// edits that parameter's point in place. Its mapping is the grid box's with one dot
// (components/ColorWheelController.h). Also DrawCrossMarker, the white X with a shadow that
// the main window puts on other pictures. Main thread only.
#pragma once

#include <QImage>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <random>
#include <string>

#include "components/ColorWheelController.h"
#include "core/Images.h"
#include "grading/ControlledParameter.h"
#include "grading/gui/Controller_Qt.h"

class QKeyEvent;
class QMouseEvent;
class QPainter;

namespace chromlet {

class THintWindow;

// A white X of half-size R at (X, Y) over a black one a pixel lower.
void DrawCrossMarker(QPainter& canvas, int x, int y, int r);

class TColorWheelController : public TControllerWidget {
  Q_OBJECT

 public:
  using TWheelEvent = std::function<void(TColorWheelController* sender)>;
  using TWheelMouseEvent = std::function<void(TColorWheelController* sender, QMouseEvent* event)>;
  using TWheelKeyEvent = std::function<void(TColorWheelController* sender, QKeyEvent* event)>;

  explicit TColorWheelController(QWidget* parent = nullptr);
  ~TColorWheelController() override;

  // --- Binding: the point is the parameter's while bound, else the control's own ---
  void ConnectToParameter(TControlledParameter* p, bool pull) override;
  void ConnectToParameter(TControlledParameterColorWheel* p) { ConnectToParameter(p, true); }
  void DisconnectParameter(TControlledParameter* parameter) override;
  TCWDotPoint& Point() const { return *pointRef_; }
  TCWDotPoint& OwnPoint() { return ownPoint_; }

  float GetSubValue(int32_t index) override;
  void SetSubValue(int32_t index, float value) override;

  void MovePoint(int32_t dx, int32_t dy, int32_t dv);
  void ResetPoint();
  void Randomize();
  bool IsNeutral() const;
  void Calibrate(int32_t x, int32_t y, TGridPoint& p, bool toPixels) const;
  void CalcZero();
  void BoxOnResize();

  // --- Properties ---
  int32_t MinX() const { return plot_.MinX; }
  int32_t MaxX() const { return plot_.MaxX; }
  int32_t MinY() const { return plot_.MinY; }
  int32_t MaxY() const { return plot_.MaxY; }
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
  const std::u16string& Caption() const { return caption_; }
  virtual void SetCaption(const std::u16string& text);
  const TGridPlot& Plot() const {
    SyncPlot();
    return plot_;
  }
  int32_t PlotWidth() const { return Plot().PlotWidth; }
  int32_t PlotHeight() const { return Plot().PlotHeight; }
  int32_t OriginX() const { return Plot().OriginX; }
  int32_t OriginY() const { return Plot().OriginY; }

  TColor CursorColor = 12632256;  // clSilver
  // The fill while brightness editing is off (the stored point has no colour of its own).
  TColor PointColor = 0x808080;
  int32_t DotSize = 3;            // stored only
  bool AllowBrightnessEdit() const { return allowBrightnessEdit_; }
  void SetAllowBrightnessEdit(bool v);
  bool AllowPointsMove = true;
  bool AllowDisabling = false;  // stored only
  bool RulerShowCenter() const { return rulerShowCenter_; }
  void SetRulerShowCenter(bool v);
  bool RulerShowDiagonal = false;
  bool ShowValues = false;
  bool ShowStartDotsPos() const { return showStartDotsPos_; }
  void SetShowStartDotsPos(bool v);
  bool ShowStartDotsPosOnlyTouched() const { return showStartDotsPosOnlyTouched_; }
  void SetShowStartDotsPosOnlyTouched(bool v);
  bool Rotated() const { return false; }
  void SetRotated(bool) { update(); }
  int32_t NumberOfButtons = 7;  // stored only
  int32_t CurrentPosition() const { return currentPosition_; }
  void SetCurrentPosition(int32_t v);
  // The start-restore option: off, Ctrl at the press resets as a double click does.
  bool ResetOnClick = true;
  const QImage& Background() const { return background_; }
  void SetBackground(const QImage& picture);

  TWheelEvent OnChangeStart, OnChange, OnChangeStep, OnChangeEnd, OnPaint, OnResize;
  TWheelMouseEvent OnMouseDown, OnMouseMove, OnMouseUp;
  TWheelKeyEvent OnKeyDown;

  bool Moving() const { return moving_; }
  bool BrightnessDrag() const { return brightnessDrag_; }
  const QImage& GraphBoxBitmap() const { return bitmap_; }
  void PaintBitmap();

  QSize sizeHint() const override { return {81, 65}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void Press(QMouseEvent* event, bool doubleClick);
  void ResetFromMouse(bool brightnessOnly);
  void ParameterChangedHere();
  void DrawInto(QPainter& canvas);
  void Changed();
  void SyncPlot() const;

  TCWDotPoint ownPoint_;
  TCWDotPoint* pointRef_;
  // Kept in step with the widget's size by SyncPlot (a hidden control gets no resize event).
  mutable TGridPlot plot_;
  std::u16string caption_;
  QImage bitmap_, background_;
  QPointer<THintWindow> hint_;
  std::mt19937 random_;
  bool allowBrightnessEdit_ = true, rulerShowCenter_ = true;
  bool showStartDotsPos_ = false, showStartDotsPosOnlyTouched_ = false;
  int32_t currentPosition_ = -1;
  QPoint dragOffset_, press_;
  bool firstMovePending_ = false, moving_ = false, brightnessDrag_ = false;
  QPoint hover_{-1, -1};
  int32_t brightnessStartY_ = 0;
  int32_t repaintDepth_ = 0;
};

}  // namespace chromlet
