// The picture control of the scopes and previews: a 32-bit background picture at (Bevel,
// Bevel), the rest in Color, an optional caption centred 9 pixels above the bottom, and a frame
// of Bevel pixels in BevelColor; the owner draws over it in OnPaint. TKivImageDraggable adds a
// drag that sums the horizontal moves (XShift, unbounded) and keeps the vertical ones in
// YMin..YMax (YShift). Colours are TColor ($00BBGGRR). Main thread only.
#pragma once

#include <QImage>
#include <QWidget>

#include <functional>
#include <string>

#include "core/Images.h"

class QPainter;

namespace chromlet {

class TKivImage : public QWidget {
  Q_OBJECT
  Q_PROPERTY(uint Color READ Color WRITE SetColor)

 public:
  explicit TKivImage(QWidget* parent = nullptr);

  const QImage& Background() const { return background_; }
  // A 32-bit copy of the picture; repaints.
  void SetBackground(const QImage& picture);
  int32_t Bevel() const { return bevel_; }
  void SetBevel(int32_t width);
  TColor BevelColor() const { return bevelColor_; }
  void SetBevelColor(TColor c);
  const std::u16string& Caption() const { return caption_; }
  void SetCaption(const std::u16string& text);
  TColor Color() const { return color_; }
  void SetColor(TColor c);
  int32_t Tag = 0;

  // After the picture, the fills, the caption and the frame; the handler draws over them.
  std::function<void(TKivImage* sender, QPainter& canvas)> OnPaint;
  std::function<void(TKivImage*)> OnMouseEnter;
  std::function<void(TKivImage*)> OnMouseLeave;
  std::function<void(TKivImage*)> OnClick;
  std::function<void(TKivImage*)> OnDblClick;
  std::function<void(TKivImage*, QMouseEvent*)> OnMouseDown;
  std::function<void(TKivImage*, QMouseEvent*)> OnMouseUp;
  std::function<void(TKivImage*, QMouseEvent*)> OnMouseMove;

  // Paint requests made since the control was made (for the tests: an unchanged value asks
  // for none).
  int32_t RepaintRequests() const { return repaints_; }

 protected:
  void Invalidate();
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  QImage background_;
  int32_t bevel_ = 0;
  TColor bevelColor_ = 8421504;  // gray
  std::u16string caption_;
  TColor color_ = 0xFFFFFF;      // the window colour
  int32_t repaints_ = 0;
  bool pressedInside_ = false;
};

class TKivImageDraggable : public TKivImage {
  Q_OBJECT

 public:
  explicit TKivImageDraggable(QWidget* parent = nullptr);

  int32_t XShift = 0;
  int32_t YShift = 0;
  int32_t YMin = 0;
  int32_t YMax = 100;
  bool DragRightClick = false;
  bool DragBothButtons = false;
  // On every press, every move while dragging and every release.
  std::function<void(TKivImageDraggable*)> OnDragged;
  bool Dragging() const { return dragging_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool dragging_ = false;
  QPoint last_;
};

}  // namespace chromlet
