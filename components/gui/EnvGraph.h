// The curve editor box: up to four curves ("envelopes") drawn at once, the current one solid
// and edited with the mouse, the wheel and the keys, the others dotted behind it. Each
// envelope is the curve of a bound curve parameter or a spare curve the box owns. A column of
// buttons reshapes the current curve, a vertical scroll bar sets its Amplitude, and two edit
// fields shown by Enter set the selected point on a 0..255 scale. The box is each bound
// parameter's control (TBoundControl) and its curve's editor; it fires its own OnChange and
// OnChangeEnd, never the parameters'. The arithmetic is components/EnvGraph.h.
//
// The isolate walks of grading/gui/Controller_Qt.h find the box by its class name
// chromlet::TEnvelopeGraphBox and its Isolate property. Main thread only.
//
// ShowCurveDebugWindow shows a curve in a large modal box; InstallCurveDebugWindow makes it
// the colour matching's debug view.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "components/EnvGraph.h"
#include "core/Images.h"
#include "grading/ControlledParameter.h"
#include "grading/models/EnvGraphDots.h"

class QKeyEvent;
class QLineEdit;
class QMouseEvent;
class QPainter;
class QPushButton;
class QScrollBar;

namespace chromlet {

class THintWindow;

class TEnvelopeGraphBox : public QWidget, public TBoundControl, public TEnvelopeDotsEditor {
  Q_OBJECT
  Q_PROPERTY(bool Isolate READ Isolate WRITE SetIsolate)

 public:
  static constexpr int kEnvelopes = 4;
  using TBoxEvent = std::function<void(TEnvelopeGraphBox* sender)>;
  using TBoxMouseEvent = std::function<void(TEnvelopeGraphBox* sender, QMouseEvent* event)>;
  using TBoxKeyEvent = std::function<void(TEnvelopeGraphBox* sender, QKeyEvent* event)>;

  explicit TEnvelopeGraphBox(QWidget* parent = nullptr);
  ~TEnvelopeGraphBox() override;

  // --- Envelopes and binding ---
  TEnvelopeDots& GetEnvelope(int i) const;
  TEnvelopeDots& CurrentCurve() const { return *current_; }
  // Shows and edits the given curve (not owned, not bound) until the envelope is reselected.
  void SetCurrentCurve(TEnvelopeDots* curve);
  TEnvelopeDots& OwnCurve(int i) const { return *own_[size_t(Slot(i))]; }
  TEnvelopeDots& BackupCurve(int i) const { return *backup_[size_t(Slot(i))]; }
  TControlledParameterCurve* BoundParameter(int i) const { return params_[size_t(Slot(i))]; }
  void ConnectToParameter(int i, TControlledParameterCurve* p);
  void DisconnectParameter(TControlledParameter* p) override;
  int CurrentEnvelope() const { return currentEnvelope_; }
  void SetCurrentEnvelope(int i);
  int NumberOfEnvelopes() const { return numberOfEnvelopes_; }
  void SetNumberOfEnvelopes(int n) { numberOfEnvelopes_ = n; }

  // --- Properties ---
  TColor Color() const;
  void SetColor(TColor c);
  bool ShowDiagonal() const { return showDiagonal_; }
  void SetShowDiagonal(bool v);
  bool ShowNumbers = false;  // stored only
  TColor LineColor() const { return TColor(own_[0]->LineColor); }
  void SetLineColor(TColor c);
  const QImage& Background() const { return background_; }
  // Drawn unscaled at the plot's top-left corner.
  void SetBackground(const QImage& picture);
  int NumberOfButtons() const { return numberOfButtons_; }
  void SetNumberOfButtons(int n);
  bool Bipolar() const { return current_->Bipolar; }
  void SetBipolar(bool v);
  int Margin() const { return margin_; }
  void SetMargin(int v);
  bool ShowValues = false;
  bool AmplitudeScrollBarVisible() const { return amplitudeVisible_; }
  void SetAmplitudeScrollBarVisible(bool v);
  TColor RulerColor = 0x00FF00;
  bool BoldLines = true;
  bool ShowCurveValues = true;
  bool Isolate() const { return isolate_; }
  void SetIsolate(bool v);

  TBoxEvent OnChange, OnChangeEnd;
  TBoxMouseEvent OnMouseDown, OnMouseMove, OnMouseUp;
  TBoxKeyEvent OnKeyDown, OnKeyUp;

  // --- Geometry and editing ---
  // The plot as the current curve sees it (its Bipolar sets the zero row and the range).
  TEnvGraphPlot CurvePlot() const;
  int PlotLeft() const { return CurvePlot().PlotLeft; }
  int PlotTop() const { return CurvePlot().PlotTop; }
  int PlotWidth() const { return CurvePlot().PlotWidth; }
  int PlotHeight() const { return CurvePlot().PlotHeight; }
  int DotAt(int x, int y) const;
  // Pixel of a curve point in the plot (hit-test row).
  QPoint PointPixel(int i) const;
  void BoxOnResize();
  // Starts a drag of point i that the main window drives with moves forwarded in screen
  // positions.
  void EditPoint(int i);
  bool Dragging() const { return dragging_; }
  void NudgeSelectedDot(int dx, int dy);
  void FillEdits();
  QLineEdit* XEdit() const { return xEdit_; }
  QLineEdit* YEdit() const { return yEdit_; }
  QScrollBar* AmplitudeScrollBar() const { return amplitude_; }
  QPushButton* Button(const QString& caption) const;

  // The buttons' actions on the current curve.
  void ResetCurve();
  void InvertCurve();
  void ReverseCurve();
  void FadeInCurve();
  void FadeOutCurve();
  void DoubleCurve();

  const QImage& TmpBmp() const { return bitmap_; }
  // Paints the picture now, without drawing it on the screen.
  void DrawGraph();
  void Invalidate() override;

  QSize sizeHint() const override { return {300, 200}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  static int Slot(int i) { return i < 0 ? 0 : (i >= kEnvelopes ? kEnvelopes - 1 : i); }
  void Changed(bool final);
  void CurveChanged(int i);
  void Move(QPoint at, Qt::KeyboardModifiers modifiers, QMouseEvent* event);
  QPoint EventPosition(QMouseEvent* event) const;
  void ShowValueHint(const QString& text);
  void HideHint();
  void EditChange(QLineEdit* edit);
  void SetEditsShown(bool shown);
  bool Focused() const;
  void Paint(QPainter& canvas);
  void RepairCurrent();

  std::array<TControlledParameterCurve*, kEnvelopes> params_{};
  std::array<std::unique_ptr<TEnvelopeDots>, kEnvelopes> own_;
  std::array<std::unique_ptr<TEnvelopeDots>, kEnvelopes> backup_;
  TEnvelopeDots* current_;
  QImage bitmap_, background_;
  QPointer<THintWindow> hint_;
  std::array<QPushButton*, 6> buttons_{};
  QScrollBar* amplitude_;
  QLineEdit* xEdit_;
  QLineEdit* yEdit_;
  int editUpdate_ = 0;

  bool parentColor_ = true;
  TColor color_ = 0;
  bool showDiagonal_ = true;
  int numberOfButtons_ = 0;
  int margin_ = 8;
  bool amplitudeVisible_ = false;
  bool isolate_ = false;
  int currentEnvelope_ = 0;
  int numberOfEnvelopes_ = 1;
  QPoint dragOffset_;
  bool forwarded_ = false;
  bool dragging_ = false;
  int repaintDepth_ = 0;
};

// A modal window of 1100 × 800 with a box of 1000 × 700 showing a copy of the curve, titled
// with the caption.
void ShowCurveDebugWindow(const TEnvelopeDots& curve, const std::string& caption = {});
// Makes ShowCurveDebugWindow the colour matching's curve debug view.
void InstallCurveDebugWindow();

}  // namespace chromlet
