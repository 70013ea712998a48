// The multi-range scroll bar: up to five thumbs on one rail, each an integer position in
// Min..Max kept in ascending order, drawn as small triangles in colours the owner sets per thumb
// (−1 hides one, which can still be grabbed). A controller with one number per thumb. Bound to
// an integer-array parameter its positions are that parameter's Values, reached through the
// parameter at every use (a preset load may resize them); an array shorter than DotCount is
// refused. Main thread only.
#pragma once

#include <QImage>

#include <array>
#include <functional>
#include <span>
#include <string>

#include "components/MultiRangeScrollbar.h"
#include "components/gui/GlyphScrollBar.h"
#include "core/Images.h"
#include "grading/gui/Controller_Qt.h"

class QMouseEvent;
class QPainter;

namespace chromlet {

class THintWindow;
class TControlledParameterIntegerArray;

class TMultiRangeScrollBar : public TControllerWidget {
  Q_OBJECT

 public:
  explicit TMultiRangeScrollBar(QWidget* parent = nullptr);
  ~TMultiRangeScrollBar() override;

  int32_t DotCount() const { return dotCount_; }
  // 1..5, and never more than a bound array holds.
  void SetDotCount(int32_t n);
  int32_t Min() const { return min_; }
  int32_t Max() const { return max_; }
  void SetMin(int32_t v);
  void SetMax(int32_t v);

  void SetDotPosition(int32_t i, int32_t v);
  void SetDotPositionFromFraction(int32_t i, float x);
  void SetDotPositionSilent(int32_t i, float x);
  // 0 outside the positions.
  int32_t GetDotPosition(int32_t i);
  float GetDotSPosition(int32_t i);
  TColor DotColor(int32_t i) const;
  void SetDotColor(int32_t i, TColor c);

  TScrollBarKind Kind = TScrollBarKind::sbHorizontal;
  bool Reverse = false;
  int32_t ThumbSize = 16;
  int32_t ShadowSize = 0;
  bool Stretched = false;
  int32_t ThumbArea = 0;
  const QImage& PicRail() const { return rail_; }
  void SetPicRail(const QImage& picture);
  void SetPicRailShadow(const QImage& picture);
  const QImage& PicThumb() const { return thumb_; }
  void SetPicThumb(const QImage& picture);
  bool PicThumbTransparent = true;
  TColor BackgroundColor = 0;
  bool HintShowOnPress = false;
  std::u16string Hint;
  // Set by the window while it builds the bar from its layout: no OnChange, no repaint.
  bool Loading = false;

  std::function<void()> OnChangeStart;
  TControllerEvent OnChange;
  TControllerEvent OnChangeEnd;
  TControllerEvent OnResize;
  std::function<void(TController*, QMouseEvent*)> OnMouseDown;
  std::function<void(TController*, QMouseEvent*)> OnMouseUp;
  std::function<void(TController*, QMouseEvent*)> OnMouseMove;

  // An integer array binds its Values as the positions; none returns to the own positions;
  // other parameter kinds bind as for every controller.
  void ConnectToParameter(TControlledParameter* p, bool pull) override;
  void ConnectToArray(TControlledParameterIntegerArray* p);
  // The positions now: the bound array's values or the own five.
  std::span<int32_t> Positions();
  int32_t ActiveThumb() const { return active_; }
  bool Dragging() const { return dragging_; }
  TMultiRangeThumb GetThumbRect(int32_t i);

  int32_t GetControllerValue() override;
  void SetControllerValue(int32_t v) override;
  float GetControllerValueS() override;
  void SetControllerValueS(float x) override;
  void SetControllerValueSSilent(float x) override;
  float GetSubValue(int32_t index) override;
  void SetSubValue(int32_t index, float x) override;

  QSize sizeHint() const override { return {200, 16}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  TMultiRangeGeometry Geometry() const;
  TControlledParameterIntegerArray* BoundArray() const;
  void DrawDot(QPainter& canvas, const TBarRect& r, TColor colour, int shape, bool held);
  void HideHint();

  std::array<int32_t, kMultiRangeMaxDots> own_{0, 100, 0, 0, 0};
  std::array<TColor, kMultiRangeMaxDots> colours_{};
  int32_t dotCount_ = 2;
  int32_t min_ = 0, max_ = 100;
  QImage rail_, railShadow_, thumb_;
  int32_t active_ = -1;
  int32_t keyThumb_ = 0;
  bool dragging_ = false;
  bool fineDrag_ = false;
  int32_t grab_ = 0;
  int32_t pressPosition_ = 0;
  THintWindow* hint_ = nullptr;
};

}  // namespace chromlet
