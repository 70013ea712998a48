// The program's slider: an integer Position in Min..Max drawn as a thumb picture on a rail
// picture, dragged (ten times finer with Shift held at the press), stepped by the wheel and
// the keys, reset by Ctrl+click, typed into a small floating editor opened by a double click.
// The skin draws its pictures at the bar's size and device-pixel ratio. A controller: it binds
// to a float parameter as the fraction 0..1 of its range. Main thread only.
#pragma once

#include <QImage>
#include <QPointer>

#include <functional>
#include <string>

#include "components/GlyphScrollBar.h"
#include "core/Images.h"
#include "grading/gui/Controller_Qt.h"

class QMouseEvent;
class QPainter;

namespace chromlet {

class TGUISkinner;
class THintWindow;
class TPopupEdit;
struct TImageList;

enum class TScrollBarKind { sbHorizontal, sbVertical };

// Lines from (right − 1, top) to (left, top) to (left, bottom − 1) in the light colour, then on
// to (right − 1, bottom − 1) and back up to (right − 1, top) in the dark one, each without its
// end point; nothing when right is left of left.
void DrawBevel(QPainter& canvas, const QRect& rect, const QColor& light, const QColor& dark);

class TGlyphScrollBar : public TControllerWidget {
  Q_OBJECT
  Q_PROPERTY(uint Color READ Color WRITE SetColor)

 public:
  explicit TGlyphScrollBar(QWidget* parent = nullptr);
  ~TGlyphScrollBar() override;

  int32_t Min() const { return min_; }
  int32_t Max() const { return max_; }
  int32_t Position() const { return position_; }
  void SetMin(int32_t v);
  void SetMax(int32_t v);
  void SetPosition(int32_t v);
  void SetPositionSilent(int32_t v);
  // The user value: Position, or Min + Max − Position when Reverse.
  int32_t GetValue() const;
  void SetValue(int32_t v);
  void SetValueSilent(int32_t v);
  float SPosition() { return GetControllerValueS(); }
  void SetSPosition(float x);
  void SetSPositionSilent(float x);

  int32_t LargeChange = 4;
  int32_t SmallChange = 1;
  TScrollBarKind Kind() const { return kind_; }
  void SetKind(TScrollBarKind kind);
  bool Reverse = false;
  bool HasButtons = true;
  int32_t ButtonsSize = 16;
  TColor ButtonColor = 8947848;  // $888888
  TColor Color() const { return color_; }
  void SetColor(TColor c);

  const QImage& PicRail() const { return rail_; }
  void SetPicRail(const QImage& picture);
  const QImage& PicRailShadow() const { return railShadow_; }
  void SetPicRailShadow(const QImage& picture);
  const QImage& PicThumb() const { return thumb_; }
  void SetPicThumb(const QImage& picture);
  bool PicThumbTransparent = true;
  const TImageList* PicThumbImageList() const { return thumbList_; }
  void SetPicThumbImageList(const TImageList* list);
  // The skin that drew the pictures, asked again when the size or the ratio changes.
  void SetSkinPictures(TGUISkinner* skin, QSize size, qreal ratio);

  int32_t ThumbSize() const { return thumbSize_; }
  bool Stretched = false;
  int32_t ThumbArea = 0;
  int32_t ShadowSize = 0;
  bool HintShowOnPress = false;
  bool PopupEditorEnable = true;
  TColor GradientColor1 = 536870911;  // $1FFFFFFF: none
  TColor GradientColor2 = 536870911;
  std::u16string Hint;
  // Set by the window while it builds the bar from its layout: no OnChange, no repaint.
  bool Loading = false;

  std::function<void()> OnChangeStart;
  TControllerEvent OnChange;
  TControllerEvent OnChangeEnd;
  TControllerEvent OnDblClick;
  std::function<void(TController*, QMouseEvent*)> OnMouseDown;
  std::function<void(TController*, QMouseEvent*)> OnMouseUp;
  std::function<void(TController*, QMouseEvent*)> OnMouseMove;

  // Replaces the hint's text, also of a hint window being shown.
  void ShowHintText(const std::u16string& text);
  bool Dragging() const { return dragging_; }
  TPopupEdit* PopupEditor() const;
  TGlyphScrollBarRects GetRects();

  int32_t GetControllerValue() override;
  void SetControllerValue(int32_t v) override;
  float GetControllerValueS() override;
  void SetControllerValueS(float x) override;
  void SetControllerValueSSilent(float x) override;

  QSize sizeHint() const override { return {150, 16}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void ControllerMessage(uint32_t message, int32_t wParam) override;

 private:
  void ShowPressHint();
  void HideHint();
  void DrawThumb(QPainter& canvas, const TBarRect& thumb);
  void DrawButton(QPainter& canvas, int which, bool pressed);
  void OpenEditor();
  // A keyboard step: the same setter as the mouse, and the gesture ends with it.
  void KeyStep(int32_t delta);

  int32_t min_ = 0, max_ = 100, position_ = 0;
  TScrollBarKind kind_ = TScrollBarKind::sbHorizontal;
  TColor color_ = 0x0B0B0B;
  QImage rail_, railShadow_, thumb_;
  const TImageList* thumbList_ = nullptr;
  QPointer<TGUISkinner> skin_;
  QSize skinSize_;
  qreal skinRatio_ = 1.0;
  int32_t thumbSize_ = 0;
  bool dragging_ = false;
  bool fineDrag_ = false;
  int32_t grab_ = 0;
  int32_t pressPosition_ = 0;
  int heldButton_ = 0;  // 1 first, 2 second
  bool hover_ = false;
  THintWindow* hint_ = nullptr;
  QPointer<TPopupEdit> editor_;
};

}  // namespace chromlet
