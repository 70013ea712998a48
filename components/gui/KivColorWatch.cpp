/*
 * Shows one or two colours as plates and as text, and turns mouse input on them into mode changes,
 * colour edits, drags and removal. Setters store a value and then refresh what depends on it:
 * Layout places the children, UpdateColorsCMS fills the plates through the display transform,
 * UpdateText rebuilds the columns from the untransformed colours. The children let mouse events
 * through, so the watch receives them and PartAt finds the part from the rectangles Layout stored.
 * The part under a press is kept in pressPart_ until the release, which decides by it.
 */
#include "components/gui/KivColorWatch.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "colour/ImagesStrings.h"
#include "colour/LCMS2Utils.h"
#include "components/gui/ColorChooser.h"
#include "components/gui/LabelBox.h"
#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "core/gui/Images_Qt.h"
#include "platform/Translation.h"
#include "platform/UnicodeCodec.h"

namespace chromlet {

namespace {

constexpr TColor kSilver = 0xC0C0C0;
// Must stay outside the mode indices, because MenuChosen tells a mode from the deltas switch by
// this number alone.
constexpr int kShowDeltasTag = 16;

// One plate: a flat fill, with a one-pixel outline when asked. Mouse events go to the watch.
class TWatchPlate : public QWidget {
 public:
  explicit TWatchPlate(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  QColor Fill;
  QColor Outline;
  bool HasOutline = true;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter canvas(this);
    canvas.fillRect(rect(), Fill);
    if (HasOutline) {
      canvas.setPen(Outline);
      canvas.setBrush(Qt::NoBrush);
      // A one-pixel outline is drawn one pixel past the rectangle's size, so a 20 by 10 plate
      // needs a 19 by 9 rectangle to keep its right and bottom edges inside.
      canvas.drawRect(rect().adjusted(0, 0, -1, -1));
    }
  }
};

// The class is local to this file, so the header holds the plates as QWidget. The unchecked cast
// is valid for plate1_ and plate2_ alone, which the constructor creates as TWatchPlate.
TWatchPlate* AsPlate(QWidget* w) { return static_cast<TWatchPlate*>(w); }

QRect ToQRect(const TWatchRect& r) { return {r.Left, r.Top, r.Width, r.Height}; }

// The first character of a UTF-8 text, whole.
QString FirstCharacter(const std::string& text) {
  if (text.empty()) return {};
  char32_t cp = 0;
  const size_t n = DecodeUTF8(text, 0, cp);
  // The decoder's result is used as a byte count, so a two-byte letter is taken whole. A result of
  // 0 still takes one byte.
  return QString::fromUtf8(text.data(), qsizetype(n == 0 ? 1 : n));
}

// Builds the two text columns and also the two small boxes, which the constructor then centres.
TLabelBox* Column(QWidget* parent, const char* name, TColor colour) {
  auto* box = new TLabelBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->SetAlignment(TAlignment::taLeftJustify);
  box->SetFontColor(kSilver);
  box->SetColor(colour);
  box->setAttribute(Qt::WA_TransparentForMouseEvents);
  box->setFocusPolicy(Qt::NoFocus);
  return box;
}

}  // namespace

TKivColorWatch::TKivColorWatch(QWidget* parent)
    : TKivPanel(parent),
      plate1_(new TWatchPlate(this)),
      plate2_(new TWatchPlate(this)),
      letter1_(new QLabel(this)),
      letter2_(new QLabel(this)),
      titles_(Column(this, "TitleColumn", Color())),
      values_(Column(this, "ValueColumn", Color())),
      deleteBox_(Column(this, "DeleteBox", Color())),
      statusBox_(Column(this, "StatusBox", Color())),
      menu_(new QMenu(this)),
      modes_(new QActionGroup(this)),
      deltas_(nullptr) {
  // Without tracking, moves would arrive only while a button is down, and the cursor could not
  // follow the part under the pointer.
  setMouseTracking(true);
  plate1_->setObjectName(QStringLiteral("Plate1"));
  plate2_->setObjectName(QStringLiteral("Plate2"));
  for (QLabel* letter : {letter1_, letter2_}) {
    letter->setAttribute(Qt::WA_TransparentForMouseEvents);
    letter->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(12);
    f.setBold(true);
    letter->setFont(f);
    letter->hide();
  }
  letter1_->setObjectName(QStringLiteral("Letter1"));
  letter2_->setObjectName(QStringLiteral("Letter2"));
  deleteBox_->SetCaption(u"x");
  statusBox_->SetCaption(u"L");
  for (TLabelBox* box : {deleteBox_, statusBox_}) {
    box->SetAlignment(TAlignment::taCenter);
    box->SetFontHeight(10);
  }
  deleteBox_->setToolTip(QString::fromStdString(_("Delete")));
  statusBox_->setToolTip(QString::fromStdString(_("Local or global")));
  modes_->setExclusive(true);
  // The action's data is its mode index; ShowModeMenu and MenuChosen both rely on that.
  for (int i = 0; i < kColorWatchModes; ++i) {
    QAction* a = menu_->addAction(QString::fromStdString(_(GetSemicolonField(kColorTextKindNames, i))));
    a->setCheckable(true);
    a->setData(i);
    modes_->addAction(a);
  }
  menu_->addSeparator()->setData(kColorWatchModes);
  deltas_ = menu_->addAction(QString::fromStdString(_("Show Deltas")));
  deltas_->setCheckable(true);
  deltas_->setData(kShowDeltasTag);
  // One handler serves the modes and the deltas entry, telling them apart by tag.
  connect(menu_, &QMenu::triggered, this, [this](QAction* a) { MenuChosen(a->data().toInt()); });
  resize(245, 34);
  // A hidden widget gets its resize event only when it is about to be shown, so the fills and the
  // geometry are set up here directly.
  UpdateColorsCMS();
  Layout();
}

TKivColorWatch::~TKivColorWatch() = default;

void TKivColorWatch::SetColor1(TColor c) {
  color1_ = c;
  UpdateColorsCMS();
  UpdateText();
}

void TKivColorWatch::SetColor2(TColor c) {
  color2_ = c;
  UpdateColorsCMS();
  UpdateText();
}

// Layout too learns only at its next call whether there is a title.
void TKivColorWatch::SetTitle(const std::string& text) { title_ = text; }

void TKivColorWatch::SetColor1Title(const std::string& text) {
  color1Title_ = text;
  // Whether a plate title exists is an input of the layout, so the rectangles are redone before
  // the letters are set.
  Layout();
  ApplyLetters();
  update();
}

void TKivColorWatch::SetColor2Title(const std::string& text) {
  color2Title_ = text;
  Layout();
  ApplyLetters();
  update();
}

void TKivColorWatch::ApplyLetters() {
  // The first letter serves to tell two plates apart, so it is shown only with the second plate
  // on, and not in the horizontal comparison.
  const bool show1 = !color1Title_.empty() && options_.ShowSecondColorPlate && !options_.HorizontalCompare;
  letter1_->setText(show1 ? FirstCharacter(color1Title_) : QString());
  letter1_->setVisible(!letter1_->text().isEmpty());
  const bool show2 = !color2Title_.empty() && !options_.HorizontalCompare;
  letter2_->setText(show2 ? FirstCharacter(color2Title_) : QString());
  letter2_->setVisible(!letter2_->text().isEmpty());
}

// The box's caption is the only store of the status.
std::string TKivColorWatch::Status() const { return WideToUTF8(statusBox_->Caption()); }
void TKivColorWatch::SetStatus(const std::string& text) { statusBox_->SetCaption(UTF8ToWide(text)); }

void TKivColorWatch::SetColorRectWidth(int32_t pixels) {
  options_.ColorRectWidth = pixels;
  Layout();
}

void TKivColorWatch::SetShowSecondNumbers(bool flag) {
  options_.ShowSecondNumbers = flag;
  UpdateText();
}

void TKivColorWatch::SetShowSecondColorPlate(bool flag) {
  options_.ShowSecondColorPlate = flag;
  // Below the minimum text width the second plate stays hidden whatever the flag says.
  plate2_->setVisible(flag && width() >= kColorWatchMinTextWidth);
  ApplyLetters();
  update();
}

void TKivColorWatch::SetShowDeltas(bool flag) {
  if (flag == showDeltas_) return;
  showDeltas_ = flag;
  UpdateText();
}

void TKivColorWatch::SetHorizontalCompare(bool flag) {
  options_.HorizontalCompare = flag;
  Layout();
  ApplyLetters();
}

void TKivColorWatch::SetColorPlatesTogether(bool flag) {
  options_.ColorPlatesTogether = flag;
  Layout();
}

void TKivColorWatch::SetPlateBorder(bool flag) {
  options_.PlateBorder = flag;
  Layout();
  update();
}

void TKivColorWatch::SetPlateMargin(int32_t pixels) {
  options_.PlateMargin = pixels;
  Layout();
}

void TKivColorWatch::SetWatchCursor(const QCursor& cursor) {
  cursor_ = cursor;
  setCursor(cursor);
}

void TKivColorWatch::SetPlate1Cursor(const QCursor& cursor) { plate1Cursor_ = cursor; }
void TKivColorWatch::SetPlate2Cursor(const QCursor& cursor) { plate2Cursor_ = cursor; }

void TKivColorWatch::SetReadoutMode(int32_t mode) {
  // A negative mode is stored as it is and raised to 0 by UpdateText. OnModeSwitch is not called
  // for a mode set from code.
  mode_ = mode;
  UpdateText();
}

void TKivColorWatch::NextReadoutMode() {
  // The qualifier is needed because this method hides the free function of the same name.
  mode_ = ::chromlet::NextReadoutMode(mode_);
  UpdateText();
}

void TKivColorWatch::SetDisplayTransform(cmsHTRANSFORM transform) {
  // The handle is used again at each later colour change, so it must stay valid until another one
  // or null is set.
  displayTransform_ = transform;
  UpdateColorsCMS();
}

void TKivColorWatch::UpdateColorsCMS() {
  try {
    // Only the plates' fills are transformed; color1_ and color2_ keep the values that the text
    // and the callers read.
    const TColor c1 = displayTransform_ ? cmsProcessTColor(color1_, displayTransform_) : color1_;
    const TColor c2 = displayTransform_ ? cmsProcessTColor(color2_, displayTransform_) : color2_;
    AsPlate(plate1_)->Fill = ColorToQColor(c1);
    AsPlate(plate2_)->Fill = ColorToQColor(c2);
    plate1_->update();
    plate2_->update();
    // The ink is chosen from the fills, so it comes after both are set.
    ApplyLetterInk();
  } catch (...) {
    ShowMessage("Exception in TKivColorWatch.UpdateColorsCMS");
  }
}

void TKivColorWatch::ApplyLetterInk() {
  for (int i = 0; i < 2; ++i) {
    const QColor fill = AsPlate(i == 0 ? plate1_ : plate2_)->Fill;
    QLabel* letter = i == 0 ? letter1_ : letter2_;
    // Relative luminance; above about 0.18 black has the higher contrast.
    auto linear = [](int v) {
      const double c = v / 255.0;
      return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const double y = 0.2126 * linear(fill.red()) + 0.7152 * linear(fill.green()) + 0.0722 * linear(fill.blue());
    // A grey of 128 has a luminance of about 0.216 and gets the dark ink; a grey of 112 has about
    // 0.16 and gets the light one.
    const QColor ink = y > 0.18 ? QColor(0x10, 0x10, 0x10) : QColor(0xF0, 0xF0, 0xF0);
    // This also runs in paintEvent, so an unchanged ink must not touch the palette and ask for
    // another repaint.
    if (letter->palette().color(QPalette::WindowText) == ink) continue;
    QPalette p = letter->palette();
    p.setColor(QPalette::WindowText, ink);
    letter->setPalette(p);
  }
}

void TKivColorWatch::UpdateText() {
  try {
    // Done before the width test, so that a negative mode is corrected even when no text is shown.
    if (mode_ < 0) mode_ = 0;
    if (width() < kColorWatchMinTextWidth) return;
    TColorWatchTextInput in;
    in.Color1 = color1_;
    in.Color2 = color2_;
    in.Mode = mode_;
    in.Transform = ReadoutTransform;
    in.Gamma = LinearGamma;
    in.ShowSecondNumbers = options_.ShowSecondNumbers;
    in.ShowDeltas = showDeltas_;
    in.Title = &title_;
    in.Color1Title = &color1Title_;
    in.Color2Title = &color2Title_;
    // The output strings are members, so their storage can carry over from one colour change to
    // the next.
    ColorWatchTexts(in, titlesText_, valuesText_, scratch_);
    titles_->SetCaption(UTF8ToWide(titlesText_));
    values_->SetCaption(UTF8ToWide(valuesText_));
    titles_->SetColor(Color());
    values_->SetColor(Color());
  } catch (...) {
    ShowMessage("Exception in TKivColorWatch.UpdateText");
  }
}

// Recomputes layout_ from the size, the options and the titles, then applies it to the children.
// It sets no letter's text or visibility, which is why callers that affect the letters run
// ApplyLetters afterwards.
void TKivColorWatch::Layout() {
  options_.HasTitle = !title_.empty();
  options_.HasPlateTitle = !color1Title_.empty() || !color2Title_.empty();
  layout_ = ColorWatchLayout(width(), height(), options_);
  for (TLabelBox* box : {titles_, values_, deleteBox_, statusBox_}) box->SetColor(Color());
  titles_->setVisible(layout_.TextVisible);
  values_->setVisible(layout_.TextVisible);
  plate2_->setVisible(layout_.Plate2Visible);
  for (QWidget* plate : {plate1_, plate2_}) {
    AsPlate(plate)->HasOutline = layout_.PlateOutline;
    AsPlate(plate)->Outline = ColorToQColor(BevelColor1());
    plate->update();
  }
  plate1_->setGeometry(ToQRect(layout_.Plate1));
  plate2_->setGeometry(ToQRect(layout_.Plate2));
  letter1_->setGeometry(ToQRect(layout_.Letter1));
  letter2_->setGeometry(ToQRect(layout_.Letter2));
  deleteBox_->setGeometry(ToQRect(layout_.DeleteBox));
  statusBox_->setGeometry(ToQRect(layout_.StatusBox));
  values_->setGeometry(ToQRect(layout_.Values));
  titles_->setGeometry(ToQRect(layout_.Titles));
  // The hidden columns are emptied; UpdateText fills them again once the watch is wide enough.
  if (!layout_.TextVisible) {
    titles_->SetCaption({});
    values_->SetCaption({});
  }
  // Letters and boxes can lie over the plates and the columns, so they are lifted above them.
  letter1_->raise();
  letter2_->raise();
  deleteBox_->raise();
  statusBox_->raise();
}

// The order settles overlaps: the two boxes win over the plates beneath them, and the plates over
// the texts. A letter counts as its plate. Parts that can be hidden are tested for visibility
// first, because their rectangles remain in layout_.
TKivColorWatch::TPart TKivColorWatch::PartAt(QPoint p) const {
  const auto in = [&](const TWatchRect& r) { return ToQRect(r).contains(p); };
  if (deleteBox_->isVisible() && in(layout_.DeleteBox)) return TPart::Delete;
  if (statusBox_->isVisible() && in(layout_.StatusBox)) return TPart::Status;
  if (plate2_->isVisible() && in(layout_.Plate2)) return TPart::Plate2;
  if (letter2_->isVisible() && in(layout_.Letter2)) return TPart::Plate2;
  if (in(layout_.Plate1) || (letter1_->isVisible() && in(layout_.Letter1))) return TPart::Plate1;
  if (layout_.TextVisible && (in(layout_.Values) || in(layout_.Titles))) return TPart::Texts;
  return TPart::None;
}

void TKivColorWatch::ShowModeMenu(QPoint at) {
  // A mode past the last one marks the last entry, without changing mode_ itself.
  const int checked = std::clamp(mode_, 0, kColorWatchModes - 1);
  for (QAction* a : modes_->actions()) a->setChecked(a->data().toInt() == checked);
  deltas_->setChecked(showDeltas_);
  // Returns at once; the choice arrives later through the menu's triggered signal.
  menu_->popup(mapToGlobal(at));
}

void TKivColorWatch::MenuChosen(int tag) {
  if (tag >= 0 && tag < kColorWatchModes) mode_ = tag;
  if (tag == kShowDeltasTag) showDeltas_ = !showDeltas_;
  UpdateText();
  // Called after a switch of the deltas too, not just for a new mode.
  if (OnModeSwitch) OnModeSwitch(this);
}

// Edits the first colour whichever plate was double-clicked. Cancelling or an exception leaves the
// watch unchanged and calls no handler.
void TKivColorWatch::EditColor1() {
  TColor chosen = color1_;
  try {
    if (!ChooseColor(this, color1_, chosen)) return;
  } catch (...) {
    ShowMessage("Exception in TKivColorWatch.EditColor");
    return;
  }
  SetColor1(chosen);
  repaint();
  if (OnColorChangeByUser) OnColorChangeByUser(this);
}

void TKivColorWatch::mousePressEvent(QMouseEvent* event) {
  event->accept();
  const QPoint p = event->position().toPoint();
  const TPart part = PartAt(p);
  // Remembered before any handler runs, since the release and the moves of a drag refer to it.
  pressPart_ = int(part);
  const bool ctrl = (event->modifiers() & Qt::ControlModifier) != 0;
  if (part == TPart::Texts) {
    if (event->button() == Qt::LeftButton && !ctrl) {
      mode_ = (event->modifiers() & Qt::AltModifier) ? PreviousReadoutMode(std::max(mode_, 0))
                                                      : ::chromlet::NextReadoutMode(std::max(mode_, 0));
      // The handler sees the new mode but still the old captions; UpdateText below then also takes
      // in whatever the handler changed.
      if (OnModeSwitch) OnModeSwitch(this);
    } else if (event->button() == Qt::RightButton || ctrl) {
      ShowModeMenu(p);
    }
    // Reached by the menu branch as well, where the menu is still open and the mode not yet
    // chosen.
    UpdateText();
    return;
  }
  if (part == TPart::Plate1 && OnColorMouseDown) OnColorMouseDown(this, event, p);
  if (part == TPart::Plate2 && OnColor2MouseDown) OnColor2MouseDown(this, event, p);
}

void TKivColorWatch::mouseDoubleClickEvent(QMouseEvent* event) {
  const TPart part = PartAt(event->position().toPoint());
  if ((part == TPart::Plate1 || part == TPart::Plate2) && event->button() == Qt::LeftButton && Editable) {
    event->accept();
    // The release that ends the double click would otherwise count as one on the plate and call
    // its mouse-up handler.
    pressPart_ = int(TPart::None);
    EditColor1();
    return;
  }
  // Qt sends the second of two quick presses as a double click; passing it on lets quick clicks on
  // the texts step the mode each time.
  mousePressEvent(event);
}

void TKivColorWatch::ForwardMouse(QMouseEvent* event, QEvent::Type type) {
  QWidget* target = ForwardTarget;
  if (!target) return;
  const QPointF global = event->globalPosition();
  // Rebuilt in the target's own coordinates. A release is reported as the left button with none
  // still held, a move as no button with those now held.
  QMouseEvent forwarded(type, target->mapFromGlobal(global), global, type == QEvent::MouseButtonRelease ? Qt::LeftButton : Qt::NoButton,
                        type == QEvent::MouseButtonRelease ? Qt::NoButton : event->buttons(), event->modifiers());
  QApplication::sendEvent(target, &forwarded);
}

void TKivColorWatch::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  const QPoint p = event->position().toPoint();
  const TPart part = PartAt(p);
  const auto pressed = static_cast<TPart>(pressPart_);
  // Qt keeps sending moves to the widget that was pressed, so a drag begun on a plate goes on
  // reporting after the pointer has left it.
  const bool held = event->buttons() != Qt::NoButton;
  setCursor(part == TPart::Plate1 ? plate1Cursor_ : part == TPart::Plate2 ? plate2Cursor_ : cursor_);
  if ((part == TPart::Plate1 || part == TPart::Plate2 || (held && (pressed == TPart::Plate1 || pressed == TPart::Plate2))) &&
      OnColorMouseMove)
    OnColorMouseMove(this, event, p);
  if (ForwardTarget) {
    ForwardMouse(event, QEvent::MouseMove);
    // Focus is put on the watch after the target has handled the event.
    setFocus(Qt::OtherFocusReason);
  }
}

void TKivColorWatch::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  const QPoint p = event->position().toPoint();
  const TPart part = PartAt(p);
  const auto pressed = static_cast<TPart>(pressPart_);
  pressPart_ = int(TPart::None);
  // Press and release must both fall on the box, so sliding off it before letting go cancels the
  // removal.
  if (part == TPart::Delete && pressed == TPart::Delete) {
    // The handler must not delete the watch on the spot, because this method goes on using it.
    if (OnDeleteColorWatch) OnDeleteColorWatch(this);
    // Needs the parent, so it comes before the watch is detached. The event is queued and the
    // window handles it after this method has returned.
    if (QWidget* holder = parentWidget()) QCoreApplication::postEvent(holder->window(), new QEvent(QEvent::UpdateRequest));
    // Off its parent: the owner frees it, later.
    hide();
    // From here on, destroying the former parent no longer destroys the watch.
    setParent(nullptr);
    return;
  }
  if (part == TPart::Status && pressed == TPart::Status) {
    // Whatever is not "G" becomes "G", so an empty or unfamiliar status does too.
    SetStatus(Status() == "G" ? "L" : "G");
    if (OnStatusChange) OnStatusChange(this);
    return;
  }
  if (pressed != TPart::Plate1 && pressed != TPart::Plate2) return;
  if (ForwardTarget) {
    ForwardMouse(event, QEvent::MouseButtonRelease);
    setFocus(Qt::OtherFocusReason);
    // The target serves one drag. It is cleared before the mouse-up handlers, which can therefore
    // set a new one.
    ForwardTarget = nullptr;
  }
  // The pressed plate picks the handler, so a drag that ends elsewhere still reports to its plate,
  // with a point that may lie outside it.
  if (pressed == TPart::Plate1 && OnColorMouseUp) OnColorMouseUp(this, event, p);
  if (pressed == TPart::Plate2 && OnColor2MouseUp) OnColor2MouseUp(this, event, p);
}

void TKivColorWatch::resizeEvent(QResizeEvent* event) {
  TKivPanel::resizeEvent(event);
  // Layout comes first: it shows or empties the columns, and UpdateText then fills them if the
  // width allows.
  Layout();
  UpdateText();
}

void TKivColorWatch::paintEvent(QPaintEvent* event) {
  // The columns and boxes stay in the panel's colour whatever restyled them.
  for (TLabelBox* box : {titles_, values_, deleteBox_, statusBox_}) box->SetColor(Color());
  // The letters are children and paint after the watch, so an ink lost to a restyle is put right
  // before they draw.
  ApplyLetterInk();
  TKivPanel::paintEvent(event);
}

void SwapColorWatches(TKivColorWatch* a, TKivColorWatch* b) {
  // A missing watch, or the same one twice, leaves everything as it is.
  if (!a || !b || a == b) return;
  const TColor c1 = a->Color1(), c2 = a->Color2();
  const int32_t mode = a->ReadoutMode();
  const std::string status = a->Status();
  // Going through the setters refreshes plates and texts, yet calls neither OnModeSwitch nor
  // OnStatusChange. The values of a were saved above because they are overwritten here.
  a->SetColor1(b->Color1());
  a->SetColor2(b->Color2());
  a->SetReadoutMode(b->ReadoutMode());
  a->SetStatus(b->Status());
  b->SetColor1(c1);
  b->SetColor2(c2);
  b->SetReadoutMode(mode);
  b->SetStatus(status);
}

}  // namespace chromlet
