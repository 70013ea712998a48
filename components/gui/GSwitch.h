// The program's button, toggle and multi-position selector. It draws itself only from
// pictures: the form's, an image list's, a list of full-size backgrounds, or, when none is
// given, the skin's (components/gui/StyleGUI.h), drawn from the caption at the size and
// device-pixel ratio the switch has. A controller: it binds to an integer parameter.
// Main thread only.
#pragma once

#include <QImage>
#include <QPointer>

#include <array>
#include <string>

#include "components/GSwitch.h"
#include "core/Images.h"
#include "grading/gui/Controller_Qt.h"

namespace chromlet {

class TGUISkinner;
struct TImageList;

// A count and four pictures the owner fills; a switch uses them when the count is above 1.
struct TBitmapsArray {
  int32_t Count = 0;
  std::array<const QImage*, 4> Bitmaps{};
};

class TGlyphSwitch : public TControllerWidget {
  Q_OBJECT
  Q_PROPERTY(uint Color READ Color WRITE SetColor)

 public:
  explicit TGlyphSwitch(QWidget* parent = nullptr);
  ~TGlyphSwitch() override;

  // The seven pictures. A selector's pictures hold one frame per position, stacked.
  enum TGlyph { OnGlyph, OffGlyph, DownOnGlyph, DownOffGlyph, GlyphHoverOn, GlyphHoverOff, IconGlyph };
  static constexpr int kGlyphCount = 7;
  const QImage& Glyph(TGlyph which) const { return glyphs_[which]; }
  void SetGlyph(TGlyph which, const QImage& picture);
  // The skin's six pictures (off, on, down-off, down-on, hover-off, hover-on), drawn for the
  // given size and ratio; the switch asks for new ones when its size or ratio changes.
  void SetSkinGlyphs(const std::array<QImage, 6>& pictures, QSize size, qreal ratio);
  // Forgets pictures the skin drew (its palette changed); the form's own stay.
  void DropSkinGlyphs();

  bool Hold = false;
  const TImageList* GlyphList() const { return glyphList_; }
  void SetGlyphList(const TImageList* list);
  const TBitmapsArray* FullSizeBackgroundList() const { return backgrounds_; }
  void SetFullSizeBackgroundList(const TBitmapsArray* list);
  TSwitchKind Kind() const { return kind_; }
  void SetKind(TSwitchKind kind);

  int32_t SelectorPosition() const { return selectorPosition_; }
  void SetSelectorPosition(int32_t v);
  int32_t ItemIndex() const { return selectorPosition_; }
  void SetItemIndex(int32_t v) { SetSelectorPosition(v); }
  void SetSelectorPositionSilent(int32_t v);
  int32_t PreviousItemIndex() const { return previousItemIndex_; }
  int32_t SelectorModesCount = 2;
  int32_t StateOrder = 0;

  TGUISkinner* Skinner() const;
  void SetSkinner(TGUISkinner* skin);

  bool HasSwitch() const { return inner_ != nullptr; }
  void SetHasSwitch(bool flag);
  TGlyphSwitch* SwitchControl() const { return inner_; }
  bool SwitchState() const;
  void SetSwitchState(bool state);
  int32_t SwitchControllerNumber() const { return switchControllerNumber_; }
  void SetSwitchControllerNumber(int32_t n);
  void SetOnSwitchClick(TControllerEvent e);
  void SetOnSwitchChange(TControllerEvent e);

  const std::u16string& Caption() const { return caption_; }
  virtual void SetCaption(const std::u16string& text);

  bool Transparent() const { return transparent_; }
  void SetTransparent(bool flag);
  TColor Color() const { return color_; }
  void SetColor(TColor c);
  bool State() const { return state_; }
  void SetState(bool b);
  void SetStateSilent(bool b);
  int32_t Tag = 0;
  // Set by the window while it builds the switch from its layout: no repaint, no OnChange.
  bool Loading = false;

  std::u16string Hint;
  TControllerEvent OnChange;
  TControllerEvent OnClick;

  // The click of a released left button, also what Space and Enter do; the combo box replaces it.
  virtual void Click();
  bool Pressed() const { return pressed_; }
  bool Hover() const { return hover_; }

  // Controller slots: the position is SelectorPosition for a selector, else State as 0 or 1.
  int32_t GetControllerValue() override;
  void SetControllerValue(int32_t v) override;
  void SetControllerValueSilent(int32_t v) override;
  float GetControllerValueS() override;
  void SetControllerValueS(float x) override;
  void SetControllerValueSSilent(float x) override;
  // None or an integer parameter; any other class is reported and the binding stays.
  void ConnectToParameter(TControlledParameter* p, bool pull) override;
  std::string GetText() const override;

  QSize sizeHint() const override { return {75, 25}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void WriteParameter(int32_t value);
  void PaintBitmaps(QPainter& canvas);
  void PaintState(QPainter& canvas);

  std::array<QImage, kGlyphCount> glyphs_;
  bool skinDrawn_ = false;
  QSize skinSize_;
  qreal skinRatio_ = 1.0;
  bool pressed_ = false;
  bool hover_ = false;
  const TImageList* glyphList_ = nullptr;
  const TBitmapsArray* backgrounds_ = nullptr;
  TSwitchKind kind_ = TSwitchKind::skTumbler;
  int32_t selectorPosition_ = 0;
  int32_t previousItemIndex_ = 0;
  QPointer<TGUISkinner> skinner_;
  TGlyphSwitch* inner_ = nullptr;
  TControllerEvent onSwitchClick_;
  TControllerEvent onSwitchChange_;
  int32_t switchControllerNumber_ = 0;
  std::u16string caption_;
  bool transparent_ = false;
  TColor color_ = 0x0B0B0B;
  bool colourSet_ = false;
  bool state_ = false;
};

}  // namespace chromlet
