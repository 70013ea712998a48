/*
 * Provides a drop-down list built on a selector switch, and a check box made of a two-position
 * switch and a label. The combo box keeps its entries as one semicolon-separated caption and its
 * choice as the selector position. Click fills the popup from the caption when needed and opens
 * it; a choice by mouse or key runs Choose, which hides the popup and calls MenuClick on the owner
 * to store the position and raise OnClick. The tool tip is taken away while the list is open, and
 * the popup's hideEvent puts it back.
 */
#include "components/gui/KivComboBox.h"

#include <QAction>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>

#include "components/KivComboBox.h"
#include "components/gui/LabelBox.h"
#include "components/gui/StyleGUI.h"
#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "core/gui/Images_Qt.h"

namespace chromlet {

namespace {

QString ToQString(const std::u16string& text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Goes from a at t = 0 to b at t = 1, and the added half rounds: 40 and 200 at 0.35 give 96.
QColor Mix(const QColor& a, const QColor& b, double t) {
  return QColor(int(a.red() + (b.red() - a.red()) * t + 0.5), int(a.green() + (b.green() - a.green()) * t + 0.5),
                int(a.blue() + (b.blue() - a.blue()) * t + 0.5));
}

// Space for the check mark before a caption, and after it.
constexpr int kMarkWidth = 20;
// Counts towards the column width. The text rectangle stops 4 pixels short of the column's edge,
// so the widest caption has 10 to spare.
constexpr int kTrailing = 14;

}  // namespace

// --- TKivComboPopup ---

TKivComboPopup::TKivComboPopup(TKivComboBoxController* owner)
    : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint), owner_(owner) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setObjectName(QStringLiteral("ComboPopup"));
}

// Null when the owner has no skinner or one of another type; paintEvent then uses the Qt palette.
const TStyleGui* TKivComboPopup::Skin() const { return dynamic_cast<const TStyleGui*>(owner_->Skinner()); }

void TKivComboPopup::Clear() {
  // This list is a copy, so removing actions does not disturb the loop.
  const QList<QAction*> entries = actions();
  for (QAction* a : entries) {
    removeAction(a);
    delete a;
  }
  // The old index would point to an entry that no longer exists.
  highlighted_ = -1;
}

QAction* TKivComboPopup::AddEntry(const QString& caption, int tag) {
  auto* action = new QAction(caption, this);
  // The tag is the entry's field index in the caption, which MenuClick turns into the selector
  // position.
  action->setData(tag);
  action->setCheckable(true);
  addAction(action);
  return action;
}

// Sets the row and column sizes that EntryRect, EntryAt and paintEvent use, so it must run after
// the entries change and before the popup is shown.
void TKivComboPopup::Layout() {
  const QList<QAction*> entries = actions();
  const auto count = static_cast<int32_t>(entries.size());
  const int32_t perColumn = std::max(owner_->EntriesPerColumn, 1);
  QFont f(QStringLiteral("Arial"));
  f.setPixelSize(12);
  setFont(f);
  const QFontMetrics metrics(f);
  int widest = 0;
  for (QAction* a : entries) widest = std::max(widest, metrics.horizontalAdvance(a->text()));
  rowHeight_ = std::max(metrics.height() + 6, 18);
  columns_ = ComboPopupColumns(count, perColumn);
  rows_ = ComboPopupRows(count, perColumn);
  columnWidth_ = kMarkWidth + widest + kTrailing;
  // One column is at least as wide as the box it drops from.
  if (columns_ == 1) columnWidth_ = std::max(columnWidth_, owner_->width() - 2);
  // The extra pixels are the margins that EntryRect starts from: two columns of 94 and ten rows of
  // 21 give 190 by 214. An empty list still gets the room of one entry.
  resize(std::max(columns_, 1) * columnWidth_ + 2, std::max(rows_, 1) * rowHeight_ + 4);
}

QRect TKivComboPopup::EntryRect(int index) const {
  const TComboPopupCell cell = ComboPopupCell(index, owner_->EntriesPerColumn);
  // With columns of 94 and rows of 21, the cell in column 1, row 3 starts at (95, 65).
  return {1 + cell.Column * columnWidth_, 2 + cell.Row * rowHeight_, columnWidth_, rowHeight_};
}

int TKivComboPopup::EntryAt(QPoint p) const {
  const auto count = static_cast<int>(actions().size());
  for (int i = 0; i < count; ++i)
    if (EntryRect(i).contains(p)) return i;
  // Reached for the margins and for the unfilled cells of the last column.
  return -1;
}

void TKivComboPopup::SetHighlighted(int index) {
  if (index == highlighted_) return;
  highlighted_ = index;
  update();
}

void TKivComboPopup::PopupAt(QPoint global) {
  // Comes first because the placement below needs the popup's final size.
  Layout();
  highlighted_ = -1;
  const QList<QAction*> entries = actions();
  // The present choice starts out highlighted, so the arrow keys move from there.
  for (int i = 0; i < entries.size(); ++i)
    if (entries[i]->isChecked()) highlighted_ = i;
  QPoint at = global;
  // Kept on the screen it opens on; a point off every screen (an offscreen sheet) is left alone.
  if (const QScreen* screen = QGuiApplication::screenAt(global)) {
    const QRect area = screen->availableGeometry();
    // The point is the box's bottom left corner. A list too tall for the space below goes above
    // the box if it fits there: bottom at 1000, box 20 high, list 214 high and a screen ending at
    // 1040 put its top at 766. If it fits neither way it stays below.
    if (at.y() + height() > area.bottom() + 1 && global.y() - owner_->height() - height() >= area.top())
      at.setY(global.y() - owner_->height() - height());
    // The inner maximum keeps the bounds in order for a list wider than the screen, as std::clamp
    // requires.
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - width())));
  }
  move(at);
  show();
  raise();
  setFocus(Qt::PopupFocusReason);
}

void TKivComboPopup::Choose(int index) {
  const QList<QAction*> entries = actions();
  // Return with nothing highlighted passes -1 and leaves the list open.
  if (index < 0 || index >= entries.size()) return;
  QAction* entry = entries[index];
  // Hidden first, so the list is gone and the tool tip restored before the owner's handlers run.
  hide();
  owner_->MenuClick(entry);
}

// Off the entries the index is -1, which clears the highlight.
void TKivComboPopup::mouseMoveEvent(QMouseEvent* event) { SetHighlighted(EntryAt(event->position().toPoint())); }

void TKivComboPopup::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const int index = EntryAt(event->position().toPoint());
  if (index >= 0) Choose(index);
}

void TKivComboPopup::keyPressEvent(QKeyEvent* event) {
  const auto count = static_cast<int32_t>(actions().size());
  const int32_t perColumn = owner_->EntriesPerColumn;
  auto step = [&](TComboPopupKey key) { SetHighlighted(ComboPopupStep(highlighted_, count, perColumn, key)); };
  switch (event->key()) {
    case Qt::Key_Up: step(TComboPopupKey::Up); break;
    case Qt::Key_Down: step(TComboPopupKey::Down); break;
    case Qt::Key_Left: step(TComboPopupKey::Left); break;
    case Qt::Key_Right: step(TComboPopupKey::Right); break;
    case Qt::Key_Home: step(TComboPopupKey::Home); break;
    case Qt::Key_End: step(TComboPopupKey::End); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: Choose(highlighted_); break;
    case Qt::Key_Escape: hide(); break;
    // Returns before the accept below, so that other keys are left to the base class.
    default: QWidget::keyPressEvent(event); return;
  }
  event->accept();
}

void TKivComboPopup::hideEvent(QHideEvent* event) {
  // Escape, a choice and a click outside all end in a hide, so the tool tip comes back here
  // whichever way the list closes.
  owner_->RestoreHint();
  QWidget::hideEvent(event);
}

void TKivComboPopup::paintEvent(QPaintEvent*) {
  QPainter canvas(this);
  QColor back, frame, text, chosen, highlight, highlightText;
  if (const TStyleGui* skin = Skin()) {
    const TStylePalette& p = skin->Palette();
    back = ColorToQColor(p.PanelColor);
    frame = ColorToQColor(p.FrameColor);
    text = ColorToQColor(p.TextColor);
    chosen = ColorToQColor(p.TumblerTextColor);
    highlight = Mix(back, text, 0.35);
  } else {
    const QPalette& p = palette();
    back = p.color(QPalette::Base);
    frame = p.color(QPalette::Mid);
    text = p.color(QPalette::Text);
    chosen = text;
    highlight = p.color(QPalette::Highlight);
  }
  // Chosen from the highlight itself, so it suits both the skin's colours and the palette's.
  highlightText = highlight.lightness() > 128 ? QColor(Qt::black) : QColor(Qt::white);
  canvas.fillRect(rect(), back);
  canvas.setPen(frame);
  canvas.drawRect(rect().adjusted(0, 0, -1, -1));
  // Each line stands on the first pixel of its column; the highlight below is drawn one pixel
  // narrower on both sides to leave it visible.
  for (int c = 1; c < columns_; ++c) canvas.drawLine(1 + c * columnWidth_, 3, 1 + c * columnWidth_, height() - 4);
  canvas.setFont(font());
  const QList<QAction*> entries = actions();
  for (int i = 0; i < entries.size(); ++i) {
    const QRect r = EntryRect(i);
    const bool lit = i == highlighted_;
    if (lit) canvas.fillRect(r.adjusted(1, 0, -1, 0), highlight);
    const QColor ink = lit ? highlightText : entries[i]->isChecked() ? chosen : text;
    if (entries[i]->isChecked()) {
      QPainterPath tick;
      // The tick's left end. It reaches 9.5 pixels further right, to 15, and so stays within the
      // 20 kept for the mark.
      const QPointF o(r.left() + 5.5, r.top() + r.height() / 2.0);
      tick.moveTo(o + QPointF(0, 0));
      tick.lineTo(o + QPointF(3.5, 3.5));
      tick.lineTo(o + QPointF(9.5, -4.0));
      // Keeps the antialiasing and the round pen from carrying over to the text and the next rows.
      canvas.save();
      canvas.setRenderHint(QPainter::Antialiasing);
      canvas.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      canvas.drawPath(tick);
      canvas.restore();
    }
    canvas.setPen(ink);
    canvas.drawText(r.adjusted(kMarkWidth, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                    entries[i]->text());
  }
}

// --- TKivComboBoxController ---

TKivComboBoxController::TKivComboBoxController(QWidget* parent) : TGlyphSwitch(parent), popup_(new TKivComboPopup(this)) {
  SetKind(TSwitchKind::skSelector);
}

TKivComboBoxController::~TKivComboBoxController() = default;

int32_t TKivComboBoxController::ItemsCount() const { return CountSemicolonFields(WideToUTF8(Caption())); }

std::string TKivComboBoxController::GetItemText(int32_t i) const {
  // An index outside the list gives an empty text.
  if (i < 0 || i >= ItemsCount()) return {};
  return WideToUTF8(GetSemicolonFieldW(Caption(), i));
}

void TKivComboBoxController::SetCaption(const std::u16string& text) {
  if (text == Caption()) return;
  TGlyphSwitch::SetCaption(text);
  // The entries belong to the old caption. They are built again at the next Click, and an
  // unchanged caption keeps them.
  popup_->Clear();
}

void TKivComboBoxController::Click() {
  try {
    setFocus(Qt::MouseFocusReason);
    const QPoint at = mapToGlobal(QPoint(0, height()));
    const QList<QAction*> entries = popup_->actions();
    // Entries are reused from one opening to the next. "Low;High" gives Low with tag 0 and High
    // with tag 1.
    if (entries.isEmpty() || entries.first()->text() != ToQString(GetSemicolonFieldW(Caption(), 0))) {
      popup_->Clear();
      const int32_t count = ItemsCount();
      for (int32_t i = 0; i < count; ++i) popup_->AddEntry(ToQString(GetSemicolonFieldW(Caption(), i)), i);
    }
    // Done at each opening, because the arrow keys and callers change the position without
    // touching the entries.
    for (QAction* entry : popup_->actions()) entry->setChecked(entry->data().toInt() == SelectorPosition());
    // An empty tool tip does not overwrite the saved one, so a second Click while it is taken away
    // does not lose it.
    if (!toolTip().isEmpty()) hint_ = toolTip();
    setToolTip(QString());
    popup_->PopupAt(at);
  } catch (...) {
    ShowMessage("Exception in TKivComboBoxController.Click");
  }
}

void TKivComboBoxController::MenuClick(QAction* entry) {
  try {
    // The tag is read before any handler runs: one that calls SetCaption deletes the entry.
    SetSelectorPosition(entry->data().toInt());
    if (OnClick) OnClick(this);
    RestoreHint();
  } catch (...) {
    ShowMessage("Exception in TKivComboBoxController.MenuClick");
  }
}

void TKivComboBoxController::RestoreHint() {
  if (!hint_.isEmpty()) setToolTip(hint_);
}

// The arrow keys and the keypad's plus and minus stay with the box: the window must not take
// them to move the focus.
bool TKivComboBoxController::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Left || key == Qt::Key_Up || key == Qt::Key_Right || key == Qt::Key_Down ||
        ((static_cast<QKeyEvent*>(event)->modifiers() & Qt::KeypadModifier) && (key == Qt::Key_Plus || key == Qt::Key_Minus))) {
      // Accepting the override makes Qt deliver the key as an ordinary press instead of trying it
      // as a shortcut.
      event->accept();
      return true;
    }
  }
  return TGlyphSwitch::event(event);
}

void TKivComboBoxController::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Up) {
    SetSelectorPosition(SelectorPosition() - 1);
    event->accept();
    return;
  }
  if (event->key() == Qt::Key_Down) {
    // Stops at the last entry and does not wrap round.
    if (SelectorPosition() < ItemsCount() - 1) SetSelectorPosition(SelectorPosition() + 1);
    event->accept();
    return;
  }
  TGlyphSwitch::keyPressEvent(event);
}

// --- TKivCheckBox ---

TKivCheckBox::TKivCheckBox(QWidget* parent)
    : TControllerWidget(parent), switch_(new TGlyphSwitch(this)), label_(new TLabelBox(this)) {
  switch_->setObjectName(QStringLiteral("Switch"));
  switch_->SetKind(TSwitchKind::skSelector);
  switch_->SelectorModesCount = 2;
  // Two fields: a blank for position 0, unchecked, and the X for position 1.
  switch_->SetCaption(u" ;X");
  // Passed on with the check box as sender, so users of the class never see the inner switch.
  switch_->OnClick = [this](TController*) {
    if (OnClick) OnClick(this);
  };
  switch_->OnChange = [this](TController*) {
    if (OnChange) OnChange(this);
  };
  label_->setObjectName(QStringLiteral("ALabel"));
  label_->SetAlignment(TAlignment::taLeftJustify);
  label_->TextIndent = 4;
  label_->OnClick = [this](TController*) { LabelClick(); };
  // Focus given to the check box goes to the switch, which handles the keys.
  setFocusProxy(switch_);
  resize(120, 20);
}

const std::u16string& TKivCheckBox::Caption() const { return label_->Caption(); }

void TKivCheckBox::SetCaption(const std::u16string& text) {
  label_->SetCaption(text);
  // The switch's own caption is just the mark, so screen readers are given the label's text.
  switch_->setAccessibleName(ToQString(text));
}

void TKivCheckBox::SetChecked(bool flag) { switch_->SetSelectorPosition(flag ? 1 : 0); }

void TKivCheckBox::SetColor(TColor c) {
  color_ = c;
  label_->SetColor(c);
  switch_->SetColor(c);
}

void TKivCheckBox::LabelClick() {
  // Flips between 0 and 1. OnClick is called here because a click on the label does not pass
  // through the switch's own click.
  switch_->SetSelectorPosition(switch_->SelectorPosition() ^ 1);
  if (OnClick) OnClick(this);
}

void TKivCheckBox::resizeEvent(QResizeEvent* event) {
  TControllerWidget::resizeEvent(event);
  const int h = height();
  // The switch is a square as high as the box: 120 by 20 gives it 20 by 20 and the label the
  // remaining 100. The label keeps at least one pixel when the box is narrower than it is high.
  switch_->setGeometry(0, 0, h, h);
  label_->setGeometry(h, 0, std::max(1, width() - h), h);
}

}  // namespace chromlet
