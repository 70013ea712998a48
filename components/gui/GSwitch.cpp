/*
 * Runs a switch that toggles, acts as a push button or steps through a selector's positions, and
 * keeps a bound integer parameter in step with it. A left release over the control, or Space or
 * Enter, ends in Click, which changes state_ or selectorPosition_ through the setters; these write
 * the parameter and fire OnChange, while the silent setters do neither. Painting uses the
 * background list if it has several pictures, else the glyph list, else the single glyph pictures.
 * A null OffGlyph makes the next PaintBitmaps ask the skinner for new pictures, so setters that
 * outdate a skin's pictures clear it.
 */
#include "components/gui/GSwitch.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "components/HexBitmaps.h"
#include "components/StyleGUI.h"
#include "components/gui/GUISkinner.h"
#include "components/gui/ImageList.h"
#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "core/gui/Images_Qt.h"

namespace chromlet {

namespace {

// A picture narrower than minWidth counts as absent, so with 2 a picture one pixel wide is passed
// over and the caller falls back to a plainer one.
bool IsPicture(const QImage& image, int minWidth) { return !image.isNull() && image.width() >= minWidth; }

QString ToQString(const std::u16string& text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

TGlyphSwitch::TGlyphSwitch(QWidget* parent) : TControllerWidget(parent) {
  // Qt no longer clears the widget before a paint, so each way through paintEvent has to fill
  // rect() itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Without tracking, moves would arrive only while a button is held, and hover_ could not follow
  // the pointer.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  resize(75, 25);
}

// Lets go of the parameter and the skinner first, so that neither reaches a switch that is being
// destroyed.
TGlyphSwitch::~TGlyphSwitch() {
  if (Parameter()) TController::ConnectToParameter(nullptr, false);
  if (TGUISkinner* skin = skinner_) skin->Unsubscribe(this);
  skinner_ = nullptr;
}

void TGlyphSwitch::SetGlyph(TGlyph which, const QImage& picture) {
  // Transparency is worked into the picture as it is stored; a later SetTransparent leaves
  // pictures already stored as they are.
  glyphs_[which] = transparent_ ? AutoTransparent(picture) : picture;
  // Once a caller sets a picture of its own, the set no longer counts as the skin's, so a resize
  // or DropSkinGlyphs will not discard it. An icon does not replace the skin's pictures and leaves
  // the mark alone.
  if (which != IconGlyph) skinDrawn_ = false;
  update();
}

void TGlyphSwitch::SetSkinGlyphs(const std::array<QImage, 6>& pictures, QSize size, qreal ratio) {
  static constexpr TGlyph kOrder[6] = {OffGlyph, OnGlyph, DownOffGlyph, DownOnGlyph, GlyphHoverOff, GlyphHoverOn};
  for (int i = 0; i < 6; ++i) glyphs_[kOrder[i]] = pictures[size_t(i)];
  skinDrawn_ = true;
  // PaintBitmaps compares this size and ratio with the widget's and drops the pictures when either
  // differs.
  skinSize_ = size;
  skinRatio_ = ratio;
  update();
}

void TGlyphSwitch::DropSkinGlyphs() {
  if (!skinDrawn_) return;
  // Clearing these two is enough: the null OffGlyph triggers the new request. Pictures set by a
  // caller never get here.
  glyphs_[OffGlyph] = glyphs_[OnGlyph] = QImage();
  skinDrawn_ = false;
  update();
}

void TGlyphSwitch::SetGlyphList(const TImageList* list) {
  // The list is not copied; paintEvent reads it through this pointer at every paint.
  glyphList_ = list;
  update();
}

void TGlyphSwitch::SetFullSizeBackgroundList(const TBitmapsArray* list) {
  backgrounds_ = list;
  update();
}

void TGlyphSwitch::SetKind(TSwitchKind kind) {
  if (kind == kind_) return;
  kind_ = kind;
  if (skinDrawn_) glyphs_[OffGlyph] = glyphs_[OnGlyph] = QImage();
  update();
}

void TGlyphSwitch::WriteParameter(int32_t value) {
  auto* integer = dynamic_cast<TControlledParameterInteger*>(Parameter());
  if (!integer) return;
  // While LockCount is above zero, a call that comes back from the parameter neither writes it
  // again nor overwrites previousItemIndex_.
  ++LockCount;
  integer->SetValue(value);
  --LockCount;
}

void TGlyphSwitch::SetSelectorPosition(int32_t v) {
  try {
    // Taken before the comparison below, so setting the same position again makes the previous
    // index equal to the current one.
    if (LockCount == 0) previousItemIndex_ = selectorPosition_;
    v = std::max(v, 0);
    if (v == selectorPosition_) return;
    // Stored before the parameter is written, so a call coming back with the same value ends at
    // the comparison above. There is no upper limit here; PaintBitmaps caps the position by the
    // caption's fields.
    selectorPosition_ = v;
    WriteParameter(v);
    // During loading the parameter is still written, but there is no repaint and no OnChange.
    if (Loading) return;
    update();
    if (OnChange) OnChange(this);
  } catch (...) {
    ShowMessageProc("Exception in TGlyphSwitch.SetSelectorPosition " + GetName());
  }
}

void TGlyphSwitch::SetSelectorPositionSilent(int32_t v) {
  v = std::max(v, 0);
  if (v == selectorPosition_) return;
  selectorPosition_ = v;
  if (OnSilentChange) OnSilentChange(this);
  update();
}

TGUISkinner* TGlyphSwitch::Skinner() const { return skinner_; }

void TGlyphSwitch::SetSkinner(TGUISkinner* skin) {
  if (skin == skinner_) return;
  if (TGUISkinner* old = skinner_) {
    // Cleared before unsubscribing, so anything the old skinner calls here in the meantime finds
    // no skinner.
    skinner_ = nullptr;
    old->Unsubscribe(this);
  }
  skinner_ = skin;
  if (skin) skin->Subscribe(this);
}

void TGlyphSwitch::SetHasSwitch(bool flag) {
  if (flag == HasSwitch()) return;
  if (!flag) {
    delete inner_;
    inner_ = nullptr;
    return;
  }
  // The inner switch is a child widget, so Qt deletes it with this one. The number and click
  // handler given before it existed were kept in fields and are handed over here.
  inner_ = new TGlyphSwitch(this);
  inner_->setGeometry(2, 5, 10, 15);
  inner_->SetKind(TSwitchKind::skTumbler);
  inner_->Tag = Tag;
  inner_->SetControllersArray(ControllersArray());
  inner_->SetControllerNumber(switchControllerNumber_);
  inner_->OnClick = onSwitchClick_;
  if (TGUISkinner* skin = skinner_) skin->Subscribe(inner_);
  // A child created after its parent became visible stays hidden until it is shown.
  inner_->show();
}

bool TGlyphSwitch::SwitchState() const { return inner_ && inner_->State(); }

void TGlyphSwitch::SetSwitchState(bool state) {
  if (inner_) inner_->SetState(state);
}

void TGlyphSwitch::SetSwitchControllerNumber(int32_t n) {
  switchControllerNumber_ = n;
  if (inner_) inner_->SetControllerNumber(n);
}

void TGlyphSwitch::SetOnSwitchClick(TControllerEvent e) {
  onSwitchClick_ = e;
  if (inner_) inner_->OnClick = std::move(e);
}

void TGlyphSwitch::SetOnSwitchChange(TControllerEvent e) {
  onSwitchChange_ = e;
  if (inner_) inner_->OnChange = std::move(e);
}

void TGlyphSwitch::SetCaption(const std::u16string& text) {
  caption_ = text;
  // The caption is part of what the skinner is asked to draw, so the pictures are dropped for
  // every new text.
  glyphs_[OffGlyph] = QImage();
  glyphs_[OnGlyph] = QImage();
  // Hex picture text would be meaningless when read aloud, so it does not become the accessible
  // name.
  if (!IsHexPictureText(text)) setAccessibleName(ToQString(text));
  update();
}

void TGlyphSwitch::SetTransparent(bool flag) {
  transparent_ = flag;
  update();
}

void TGlyphSwitch::SetColor(TColor c) {
  // Set even if the colour is unchanged: from now on the skinner is given color_ instead of
  // kSkinBackgroundColor.
  colourSet_ = true;
  if (c == color_) return;
  color_ = c;
  // The plain kind paints its Color behind the text: its pictures follow.
  if (skinDrawn_ && kind_ == TSwitchKind::skTumblerWithoutButton) glyphs_[OffGlyph] = glyphs_[OnGlyph] = QImage();
  update();
}

void TGlyphSwitch::SetState(bool b) {
  if (b == state_) return;
  // Changed before the write and the event, so a repeated call with the same value from either one
  // returns at once.
  state_ = b;
  update();
  if (Parameter()) WriteParameter(b ? 1 : 0);
  if (OnChange) OnChange(this);
}

void TGlyphSwitch::SetStateSilent(bool b) {
  if (b == state_) return;
  state_ = b;
  update();
}

void TGlyphSwitch::Click() {
  // A switch without its own controllers array borrows the one of a parent that is itself a
  // controller, as an inner switch may need.
  if (!ControllersArray())
    if (auto* owner = dynamic_cast<TController*>(parentWidget()); owner && owner->ControllersArray())
      SetControllersArray(owner->ControllersArray());
  if (kind_ == TSwitchKind::skSelector) {
    // At least two positions keep the remainder valid and the click effective. With three,
    // position 2 goes back to 0.
    SelectorModesCount = std::max(SelectorModesCount, 2);
    SetSelectorPosition((selectorPosition_ + 1) % SelectorModesCount);
    update();
    if (OnClick) OnClick(this);
    return;
  }
  // These cases report the click without toggling: a button is put back to off, while a held
  // switch or an indicator keeps its state for others to set.
  if (Hold || kind_ == TSwitchKind::skButton || kind_ == TSwitchKind::skIndicator) {
    if (kind_ == TSwitchKind::skButton) SetState(false);
    if (OnClick) OnClick(this);
    if (OnChange) OnChange(this);
    return;
  }
  // SetState writes the parameter and fires OnChange, so OnClick handlers already see the new
  // state.
  SetState(!state_);
  update();
  if (OnClick) OnClick(this);
}

int32_t TGlyphSwitch::GetControllerValue() {
  return kind_ == TSwitchKind::skSelector ? selectorPosition_ : (state_ ? 1 : 0);
}

void TGlyphSwitch::SetControllerValue(int32_t v) {
  if (kind_ == TSwitchKind::skSelector) {
    SetSelectorPosition(v);
    // SetSelectorPosition skips its write when the position is unchanged; this one brings the
    // parameter into line even then, unless the call came from WriteParameter.
    if (Parameter() && LockCount == 0) WriteParameter(selectorPosition_);
    return;
  }
  // Exactly 1 means on here, whereas the silent setter takes any value above 0.
  if ((v == 1) != state_) SetState(v == 1);
}

void TGlyphSwitch::SetControllerValueSilent(int32_t v) {
  if (kind_ == TSwitchKind::skSelector)
    SetSelectorPositionSilent(v);
  else
    SetStateSilent(v > 0);
}

float TGlyphSwitch::GetControllerValueS() {
  if (kind_ != TSwitchKind::skSelector) return state_ ? 1.0f : 0.0f;
  // One position or none has no range to be a fraction of.
  if (SelectorModesCount <= 1) return 0.0f;
  // Of five positions, the one numbered 2 gives 2 / 4 = 0.5, and the last gives 1.
  return float(selectorPosition_) / float(SelectorModesCount - 1);
}

void TGlyphSwitch::SetControllerValueS(float x) {
  if (kind_ == TSwitchKind::skSelector) {
    SetSelectorPosition(SelectorPositionFromFraction(SelectorModesCount, x));
  } else {
    // Exactly 0.5 counts as off.
    if ((x > 0.5f) == state_) return;
    SetState(x > 0.5f);
  }
  if (Parameter() && LockCount == 0) WriteParameter(GetControllerValue());
}

void TGlyphSwitch::SetControllerValueSSilent(float x) {
  if (kind_ == TSwitchKind::skSelector) {
    SetSelectorPositionSilent(SelectorPositionFromFraction(SelectorModesCount, x));
    return;
  }
  if ((x > 0.5f) != state_) {
    // SetStateSilent fires no event, so it is fired here, while state_ still holds the old value.
    if (OnSilentChange) OnSilentChange(this);
    SetStateSilent(x > 0.5f);
  }
}

void TGlyphSwitch::ConnectToParameter(TControlledParameter* p, bool pull) {
  // WriteParameter can only write integer parameters, so another type is refused and the present
  // connection stays. Null passes through and disconnects.
  if (p && !dynamic_cast<TControlledParameterInteger*>(p)) {
    ShowMessageProc("TGlyphSwitch.ConnectToParameter error connecting to " + p->Name);
    return;
  }
  TController::ConnectToParameter(p, pull);
}

std::string TGlyphSwitch::GetText() const { return WideToUTF8(caption_); }

void TGlyphSwitch::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    pressed_ = true;
    hover_ = true;
    update();
  }
  event->accept();
}

// The second press of a double click is a press like the first: two clicks, two toggles.
void TGlyphSwitch::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void TGlyphSwitch::mouseReleaseEvent(QMouseEvent* event) {
  const bool wasPressed = pressed_;
  // Cleared before Click, so handlers find the switch released. A release outside the control
  // cancels the click.
  pressed_ = false;
  update();
  if (event->button() == Qt::LeftButton && wasPressed && rect().contains(event->position().toPoint())) Click();
  event->accept();
}

void TGlyphSwitch::mouseMoveEvent(QMouseEvent* event) {
  // Qt keeps sending moves to the pressed widget when the pointer leaves it, so the pressed
  // picture goes away outside and returns inside.
  const bool inside = rect().contains(event->position().toPoint());
  if (inside != hover_) hover_ = inside;
  update();
  event->accept();
}

void TGlyphSwitch::enterEvent(QEnterEvent*) {
  hover_ = true;
  update();
}

void TGlyphSwitch::leaveEvent(QEvent*) {
  hover_ = false;
  update();
}

void TGlyphSwitch::keyPressEvent(QKeyEvent* event) {
  // Ignoring auto-repeat makes a key held down act once instead of toggling continuously.
  if (!event->isAutoRepeat() &&
      (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    Click();
    event->accept();
    return;
  }
  TControllerWidget::keyPressEvent(event);
}

void TGlyphSwitch::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) update();
  TControllerWidget::changeEvent(event);
}

void TGlyphSwitch::focusInEvent(QFocusEvent* event) {
  update();
  TControllerWidget::focusInEvent(event);
}

void TGlyphSwitch::focusOutEvent(QFocusEvent* event) {
  update();
  TControllerWidget::focusOutEvent(event);
}

void TGlyphSwitch::paintEvent(QPaintEvent*) {
  QPainter canvas(this);
  // A disabled switch is drawn as off here, whatever its state.
  const bool s = state_ && isEnabled();
  const bool p = pressed_;
  const bool h = hover_;
  if (backgrounds_ && backgrounds_->Count > 1) {
    // StateOrder decides which of the two flags counts double. A switch that is on and not pressed
    // takes picture 2 when StateOrder is 0, otherwise picture 1.
    const int index = StateOrder != 0 ? int(s) + 2 * int(p) : int(p) + 2 * int(s);
    canvas.fillRect(rect(), Qt::black);
    // Shifting by the switch's own position lets a picture the size of the parent show just the
    // part under the switch. An index with no picture leaves the black fill.
    if (index < std::min<int>(backgrounds_->Count, 4) && backgrounds_->Bitmaps[size_t(index)])
      canvas.drawImage(QPoint(-x(), -y()), *backgrounds_->Bitmaps[size_t(index)]);
    return;
  }
  if (glyphList_) {
    int index = 0;
    if (kind_ == TSwitchKind::skSelector) {
      // Each position has two pictures, up and pressed: position 3 uses 6 and 7. Past the end of
      // the list the first picture is used.
      index = 2 * selectorPosition_ + (p ? 1 : 0);
      if (index >= glyphList_->Count()) index = 0;
    } else {
      // With two pictures, pressing shows the opposite state. With three, 1 is the pressed picture
      // for both states. With four, an on switch goes from 2 to 1 and an off one from 0 to 3. A
      // button ignores its state.
      int off = 0, on = 1, downOn = 0, downOff = 1;
      if (glyphList_->Count() == 3) on = 2, downOn = 1, downOff = 1;
      if (glyphList_->Count() == 4) on = 2, downOn = 1, downOff = 3;
      if (kind_ == TSwitchKind::skButton) off = 0, on = 0, downOn = 1, downOff = 1;
      if (p && h)
        index = s ? downOn : downOff;
      else
        index = s ? on : off;
    }
    canvas.fillRect(rect(), ColorToQColor(color_));
    glyphList_->Draw(canvas, 0, 0, index, transparent_);
    PaintState(canvas);
    return;
  }
  PaintBitmaps(canvas);
}

void TGlyphSwitch::PaintBitmaps(QPainter& canvas) {
  const qreal ratio = devicePixelRatioF();
  // Skin pictures belong to one size and ratio: another asks the skin again.
  if (skinDrawn_ && (skinSize_ != size() || std::fabs(skinRatio_ - ratio) > 1e-3)) {
    glyphs_[OffGlyph] = glyphs_[OnGlyph] = QImage();
    skinDrawn_ = false;
  }
  // Asked again at each paint for as long as OffGlyph stays null.
  if (glyphs_[OffGlyph].isNull() && skinner_) {
    try {
      skinner_->SkinControl(this, true, colourSet_ ? color_ : kSkinBackgroundColor);
    } catch (...) {
      ShowMessageProc("Exception calling Skinner for GSwitch " + GetName());
    }
  }
  int32_t yOffset = 0;
  try {
    const int fields = CountSemicolonFields(WideToUTF8(caption_));
    // Corrects a position beyond the caption's last field, without an event or a write to the
    // parameter: with three fields, 5 becomes 2.
    if (selectorPosition_ >= fields) selectorPosition_ = std::max(fields - 1, 0);
    const int frame = kind_ == TSwitchKind::skSelector ? selectorPosition_ : 0;
    // Used only in the error message; the row actually drawn is worked out in picture pixels
    // below.
    yOffset = -height() * frame;
    const QImage* picture = &glyphs_[OffGlyph];
    if (!isEnabled()) {
      picture = &glyphs_[OffGlyph];
    } else if (pressed_ && hover_ && IsPicture(glyphs_[DownOnGlyph], 2)) {
      // The pressed picture previews the state that the release will bring, so an on switch takes
      // DownOffGlyph.
      picture = state_ ? &glyphs_[DownOffGlyph] : &glyphs_[DownOnGlyph];
    } else if (state_ || kind_ == TSwitchKind::skButton) {
      picture = hover_ && IsPicture(glyphs_[GlyphHoverOn], 2) ? &glyphs_[GlyphHoverOn] : &glyphs_[OnGlyph];
    } else {
      picture = hover_ && IsPicture(glyphs_[GlyphHoverOff], 2) ? &glyphs_[GlyphHoverOff] : &glyphs_[OffGlyph];
    }
    canvas.fillRect(rect(), Qt::black);
    if (!picture->isNull()) {
      const qreal r = picture->devicePixelRatio();
      const TSkinScale scale{float(r)};
      const int frameRows = scale.Size(height());
      // Selector frames are stacked from top to bottom. At height 25 and ratio 2 a frame has 50
      // rows, so position 2 starts at row 100. The width is limited to what the picture has.
      const QRect source(0, frame * frameRows, std::min(picture->width(), scale.Size(width())), frameRows);
      canvas.drawImage(QRectF(0, 0, source.width() / r, source.height() / r), *picture, source);
    }
    PaintState(canvas);
  } catch (...) {
    ShowMessageProc("Exception in TGlyphSwitch.Paint, " + GetName() + ", Index = 0, Y = " + std::to_string(yOffset));
  }
}

// Marks the pictures do not carry: a veil over a disabled switch, a focus frame.
void TGlyphSwitch::PaintState(QPainter& canvas) {
  TGUISkinner* skin = skinner_;
  if (!isEnabled()) {
    // The container's colour over the picture: the caption fades into what is around it.
    QColor veil = ColorToQColor(color_);
    // At 150 of 255 about two fifths of the picture still shows through.
    veil.setAlpha(150);
    canvas.fillRect(rect(), veil);
  }
  // A control of 8 pixels or less has no room for the frame. The half-pixel offsets centre its
  // thin line on whole pixels.
  if (hasFocus() && width() > 8 && height() > 8) {
    QColor mark = skin ? skin->FocusColor() : QColor(0xA8, 0xA8, 0xA8);
    canvas.setPen(QPen(mark, 1, Qt::DotLine));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawRect(QRectF(2.5, 2.5, width() - 5, height() - 5));
  }
}

}  // namespace chromlet
