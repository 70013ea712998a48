/*
 * Ties four child widgets to one integer value, held by the bar: a caption box that can be
 * dragged, the bar, and on the right a value box that gives way to a line edit while a number is
 * typed. A change in one child goes to its handler here, which brings the others in line, passes
 * the bar's fraction to the controller and raises OnChange. Those updates make the children report
 * back, so the change handlers return at once while updating_ is above 0. The texts are formatted
 * from the caption box's value, which therefore has to be set from the bar first.
 */
#include "components/gui/GlyphScrollBarWithCaption.h"

#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

#include "components/gui/PopUpEdit.h"
#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "core/gui/Images_Qt.h"

namespace chromlet {

namespace {

// Updating + 1 for the life of the guard.
struct TUpdating {
  int32_t& count;
  explicit TUpdating(int32_t& c) : count(c) { ++count; }
  ~TUpdating() { --count; }
};

// Rounds before the cast, halves to the even neighbour in the default rounding mode (2.5 gives 2,
// 3.5 gives 4). The clamp keeps a huge typed number within int32_t, where the cast would otherwise
// be undefined: 1e12 becomes 2147483647.
int32_t RoundToInt32(double v) {
  constexpr double lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(std::clamp(std::nearbyint(v), lo, hi));
}

}  // namespace

TGlyphScrollBarWithCaption::TGlyphScrollBarWithCaption(QWidget* parent)
    : TControllerWidget(parent),
      bar_(new TGlyphScrollBar(this)),
      captionBox_(new TLabelBox(this)),
      edit_(new QLineEdit(this)),
      valueBox_(new TLabelBox(this)) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  bar_->PopupEditorEnable = false;
  bar_->SetMax(100);
  bar_->OnChange = [this](TController*) { BarChange(); };
  bar_->OnChangeEnd = [this](TController*) { BarChangeEnd(); };
  bar_->installEventFilter(this);

  captionBox_->ChangeDirection = TChangeDirection::cdHorizontal;
  captionBox_->setCursor(Qt::SizeHorCursor);
  captionBox_->SetAlignment(TAlignment::taLeftJustify);
  captionBox_->SetFontHeight(-11);
  captionBox_->SetMax(100);
  captionBox_->OnChange = [this](TController*) { CaptionChange(); };
  captionBox_->OnChangeEnd = [this](TController*) { CaptionChangeEnd(); };

  edit_->setFrame(false);
  edit_->hide();
  edit_->setEnabled(false);
  edit_->setCursor(Qt::IBeamCursor);
  QFont editFont(QStringLiteral("Arial"));
  editFont.setPixelSize(11);
  edit_->setFont(editFont);
  edit_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // textEdited comes from the user's typing and not from setText, so the field can be rewritten
  // here without being read back as input.
  connect(edit_, &QLineEdit::textEdited, this, [this](const QString& text) { EditChange(text); });
  edit_->installEventFilter(this);

  valueBox_->SetAlignment(TAlignment::taRightJustify);
  valueBox_->setCursor(Qt::IBeamCursor);
  valueBox_->OnClick = [this](TController*) { ValueClick(); };

  // Focus given to the control lands on the bar, whose Return key eventFilter turns into opening
  // the number field.
  setFocusProxy(bar_);
  resize(250, 17);
  // A hidden widget gets its resize event no earlier than its first show, so the children are
  // placed by hand here: 75 pixels of caption, 35 of value and 140 left for the bar.
  Layout();
  UpdateTexts();
}

TGlyphScrollBarWithCaption::~TGlyphScrollBarWithCaption() {
  // The bar goes first: its last events must not reach a half-destroyed control.
  bar_->OnChange = nullptr;
  bar_->OnChangeEnd = nullptr;
  captionBox_->OnChange = nullptr;
  captionBox_->OnChangeEnd = nullptr;
  edit_->removeEventFilter(this);
  bar_->removeEventFilter(this);
  // Deleting a child takes it out of its parent's list, so QWidget's destructor does not delete it
  // again.
  delete bar_;
}

void TGlyphScrollBarWithCaption::SetCaption(const std::u16string& text) {
  caption_ = text;
  captionBox_->SetCaption(text);
  setAccessibleName(QString::fromUtf16(text.data(), qsizetype(text.size())));
}

int32_t TGlyphScrollBarWithCaption::Min() const { return bar_->Min(); }
int32_t TGlyphScrollBarWithCaption::Max() const { return bar_->Max(); }

void TGlyphScrollBarWithCaption::SetMin(int32_t v) {
  captionBox_->SetMin(v);
  bar_->SetMin(v);
  UpdateTexts();
}

void TGlyphScrollBarWithCaption::SetMax(int32_t v) {
  bar_->SetMax(v);
  captionBox_->SetMax(v);
  UpdateTexts();
  Layout();
}

int32_t TGlyphScrollBarWithCaption::GetValue() const { return bar_->GetValue(); }
void TGlyphScrollBarWithCaption::SetValue(int32_t v) { bar_->SetValue(v); }

void TGlyphScrollBarWithCaption::SetValueSilent(int32_t v) {
  bar_->SetValueSilent(v);
  UpdateTexts();
}

float TGlyphScrollBarWithCaption::SPosition() { return bar_->GetControllerValueS(); }
void TGlyphScrollBarWithCaption::SetSPosition(float x) { bar_->SetSPosition(x); }
void TGlyphScrollBarWithCaption::ResetToDefault() { SetValue(defaultValue_); }

void TGlyphScrollBarWithCaption::SetDefaultValue(int32_t v) {
  TController::SetDefaultValue(v);
  bar_->SetDefaultValue(v);
  captionBox_->SetDefaultValue(v);
}

void TGlyphScrollBarWithCaption::SetDefaultValue2(int32_t v) {
  TController::SetDefaultValue2(v);
  bar_->SetDefaultValue2(v);
  captionBox_->SetDefaultValue2(v);
}

// The scale picks the formatter. With 0.1 a value of 25 goes to FloatToStrDec1 as 2.5; from 1 on
// the integer is shown unscaled. The bound 0.00999 lets a float 0.01 through, which as a double is
// about 0.0099999998.
std::string TGlyphScrollBarWithCaption::FormatValue() const {
  const int32_t v = captionBox_->Value();
  const double s = valueScale_;
  if (s >= 1.0) return std::to_string(v);
  const auto shown = static_cast<float>(s * v);
  if (s >= 0.1) return FloatToStrDec1(shown);
  if (s >= 0.00999) return FloatToStrDec2(shown);
  return FloatToStrDec4(shown);
}

void TGlyphScrollBarWithCaption::UpdateTexts() {
  if (!captionBox_) return;
  TUpdating hold(updating_);
  // First the caption box, because FormatValue reads it; the guard keeps its OnChange from running
  // CaptionChange.
  captionBox_->SetValue(bar_->GetValue());
  const QString text = QString::fromStdString(FormatValue());
  edit_->setText(text);
  valueBox_->SetCaption(UTF8ToWide(FormatValue() + units_));
}

void TGlyphScrollBarWithCaption::SetValueScale(float scale) {
  valueScale_ = scale;
  TUpdating hold(updating_);
  edit_->setText(QString::fromStdString(FormatValue()));
  valueBox_->SetCaption(UTF8ToWide(FormatValue() + units_));
  bar_->SetValue(captionBox_->Value());
}

void TGlyphScrollBarWithCaption::SetUnitsStr(const std::string& units) {
  units_ = units;
  UpdateTexts();
}

void TGlyphScrollBarWithCaption::SetEditWidth(int32_t w) {
  editWidth_ = w;
  Layout();
}

void TGlyphScrollBarWithCaption::SetLabelBoxWidth(int32_t w) {
  labelBoxWidth_ = w;
  Layout();
}

void TGlyphScrollBarWithCaption::SetChangeSpeed(int32_t speed) {
  changeSpeed_ = speed;
  captionBox_->ChangeSpeed = speed;
}

TColor TGlyphScrollBarWithCaption::GradientColor1() const { return bar_->GradientColor1; }
TColor TGlyphScrollBarWithCaption::GradientColor2() const { return bar_->GradientColor2; }

void TGlyphScrollBarWithCaption::SetGradientColors(TColor c1, TColor c2) {
  bar_->GradientColor1 = c1;
  bar_->GradientColor2 = c2;
  bar_->update();
}

void TGlyphScrollBarWithCaption::SetColor(TColor c) {
  if (c == color_) return;
  color_ = c;
  update();
}

void TGlyphScrollBarWithCaption::SetOnChangeStart(std::function<void()> e) { bar_->OnChangeStart = std::move(e); }

int32_t TGlyphScrollBarWithCaption::GetControllerValue() { return bar_->GetControllerValue(); }
void TGlyphScrollBarWithCaption::SetControllerValue(int32_t v) { bar_->SetControllerValue(v); }
float TGlyphScrollBarWithCaption::GetControllerValueS() { return bar_->GetControllerValueS(); }

void TGlyphScrollBarWithCaption::SetControllerValueS(float x) {
  try {
    // The base class takes x as it is, then the bar rounds it to a position: on a range of 0..100
    // a pushed 0.333 moves the thumb to 33, and following_ keeps 0.33 from replacing it.
    TController::SetControllerValueS(x);
    ++following_;
    bar_->SetControllerValueS(x);
    --following_;
  } catch (...) {
    // A throw skips the decrement above; a count left above 0 would stop BarChange from writing
    // later drags to the parameter.
    following_ = 0;
    ShowMessageProc("Exception in TGlyphScrollBarWithCaption.SetControllerValueS " + GetName());
  }
}

// The texts follow a silent change too, else a pulled parameter's value would show stale.
void TGlyphScrollBarWithCaption::SetControllerValueSSilent(float x) {
  bar_->SetControllerValueSSilent(x);
  UpdateTexts();
}

void TGlyphScrollBarWithCaption::BarChange() {
  if (updating_ > 0) return;
  UpdateTexts();
  if (!Loading) {
    // The write below goes back into the bar, and an OnChange handler may set it as well; with the
    // guard up neither re-enters BarChange.
    TUpdating hold(updating_);
    if (following_ == 0) SetControllerValueS(bar_->GetControllerValueS());
    if (OnChange) OnChange(this);
  }
  changed_ = true;
}

void TGlyphScrollBarWithCaption::BarChangeEnd() {
  if (updating_ <= 0 && OnChangeEnd) OnChangeEnd(this);
}

void TGlyphScrollBarWithCaption::CaptionChange() {
  if (updating_ > 0) return;
  {
    TUpdating hold(updating_);
    edit_->setText(QString::fromStdString(FormatValue()));
    valueBox_->SetCaption(UTF8ToWide(FormatValue() + units_));
    bar_->SetValue(captionBox_->Value());
  }
  SetControllerValueS(bar_->GetControllerValueS());
  if (!Loading && OnChange) OnChange(this);
}

void TGlyphScrollBarWithCaption::CaptionChangeEnd() {
  changed_ = false;
  if (updating_ <= 0 && OnChangeEnd) OnChangeEnd(this);
}

void TGlyphScrollBarWithCaption::ValueClick() {
  valueBox_->hide();
  valueAtOpening_ = GetValue();
  // The field is a gesture of its own: only what happens in it ends it with OnChangeEnd.
  changed_ = false;
  {
    // The field opens with the number alone, selected, so typing replaces it.
    TUpdating hold(updating_);
    edit_->setText(QString::fromStdString(FormatValue()));
  }
  edit_->setEnabled(true);
  edit_->show();
  edit_->raise();
  edit_->selectAll();
  edit_->setFocus(Qt::OtherFocusReason);
}

// Takes an edit over at once without reformatting the field under the cursor, since the guard
// stops BarChange from calling UpdateTexts. Text that is no number leaves the bar as it was. With
// a scale of 0.1, typed 2.5 divides to about 24.9999996 and rounds to 25; the caption box is then
// read back from the bar, which holds what was accepted.
void TGlyphScrollBarWithCaption::EditChange(const QString& typed) {
  if (updating_ > 0) return;
  double t = 0;
  const bool number = TPopupEdit::ReadNumber(typed, t);
  {
    TUpdating hold(updating_);
    if (number) {
      // A scale of 1 or more shows the value itself, so what is typed is the value.
      if (valueScale_ >= 1.0f)
        bar_->SetValue(RoundToInt32(t));
      else if (valueScale_ != 0.0f)
        bar_->SetValue(RoundToInt32(t / double(valueScale_)));
    }
    captionBox_->SetValue(bar_->GetValue());
    valueBox_->SetCaption(UTF8ToWide(FormatValue() + units_));
    changed_ = true;
    SetControllerValueS(bar_->GetControllerValueS());
  }
  if (!Loading && OnChange) OnChange(this);
}

void TGlyphScrollBarWithCaption::EditExit() {
  // Moving the focus or hiding the field below sends it a FocusOut, which eventFilter answers with
  // EditExit again; exiting_ stops that inner call, and the visibility test stops one after the
  // field has closed.
  if (exiting_ || !edit_->isVisible()) return;
  exiting_ = true;
  const std::string shown = FormatValue() + units_;
  valueBox_->SetCaption(UTF8ToWide(shown));
  {
    TUpdating hold(updating_);
    edit_->setText(QString::fromStdString(shown));
  }
  valueBox_->show();
  // Only a field that still holds the focus hands it on: a click elsewhere keeps its target.
  if (edit_->hasFocus()) {
    if (bar_->isVisible())
      bar_->setFocus(Qt::OtherFocusReason);
    else
      valueBox_->setFocus(Qt::OtherFocusReason);
  }
  edit_->hide();
  edit_->setEnabled(false);
  exiting_ = false;
  if (updating_ <= 0) {
    if (changed_ && OnChangeEnd) OnChangeEnd(this);
    changed_ = false;
  }
}

bool TGlyphScrollBarWithCaption::EditKeyDown(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      EditExit();
      return true;
    case Qt::Key_Escape:
      // Typed changes have already gone out through OnChange, so the old value is set like a new
      // one, and EditExit still raises OnChangeEnd for them.
      SetValue(valueAtOpening_);
      EditExit();
      return true;
    case Qt::Key_Down:
    case Qt::Key_Up: {
      const int32_t step = (event->modifiers() & Qt::ControlModifier) ? 10 : 1;
      bar_->SetPosition(bar_->Position() + (event->key() == Qt::Key_Up ? step : -step));
      // False hands the key on to the line edit; the step itself goes through the bar, whose
      // report refreshes the texts.
      return false;
    }
    default: return false;
  }
}

bool TGlyphScrollBarWithCaption::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_) {
    if (event->type() == QEvent::KeyPress) return EditKeyDown(static_cast<QKeyEvent*>(event));
    if (event->type() == QEvent::FocusOut && edit_->isVisible()) EditExit();
  } else if (watched == bar_ && event->type() == QEvent::KeyPress) {
    // The keyboard's way to the number field.
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      ValueClick();
      return true;
    }
  }
  return TControllerWidget::eventFilter(watched, event);
}

void TGlyphScrollBarWithCaption::Layout() {
  const int w = width();
  // A set width above 0 wins. Otherwise a control 300 wide with Max 100 gets 85 for the caption
  // and 35 for the value, which leaves the bar 180.
  captionWidth_ = labelBoxWidth_ > 0 ? labelBoxWidth_ : (w <= 250 ? 75 : 85);
  captionBox_->setGeometry(0, 0, captionWidth_, height());
  valueWidth_ = editWidth_ > 0 ? editWidth_ : (bar_->Max() < 10000 ? 35 : 50);
  LayoutRight();
  bar_->update();
}

void TGlyphScrollBarWithCaption::LayoutRight() {
  const int w = width(), h = height();
  const int barWidth = std::max(2, w - captionWidth_ - valueWidth_);
  // The bar disappears at 10 pixels or fewer but keeps a width of at least 2; EditExit then gives
  // the focus to the value box.
  bar_->setVisible(barWidth > 10);
  bar_->setGeometry(captionWidth_, 0, barWidth, h);
  edit_->setGeometry(w - valueWidth_, 0, valueWidth_, h);
  valueBox_->setGeometry(w - valueWidth_, 0, std::max(valueWidth_ - 1, 0), h);
}

void TGlyphScrollBarWithCaption::resizeEvent(QResizeEvent* event) {
  TControllerWidget::resizeEvent(event);
  Layout();
}

void TGlyphScrollBarWithCaption::paintEvent(QPaintEvent*) {
  QPainter canvas(this);
  canvas.fillRect(rect(), ColorToQColor(color_));
}

}  // namespace chromlet
