/*
 * Keeps a row of buttons in step with a list of item texts and keeps one of them chosen. A list
 * change runs ItemsChange, then UpdateButtons, which parses each text and makes, reuses or
 * replaces its button, and ArrangeButtons, which places them. An item may itself be a nested,
 * stacked group, which shows one button at a time and offers the rest in a menu after a long
 * press. Clicks, arrow keys, the menu and the controller value all end in itemIndex_; clickGuard_
 * keeps switching done by the group from being taken for clicks.
 */
#include "components/gui/KivRadioGroup.h"

#include <QAction>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

#include <algorithm>

#include "components/GSwitch.h"
#include "components/HexBitmaps.h"
#include "components/KivRadioGroup.h"
#include "components/StyleGUI.h"
#include "components/gui/GSwitch.h"
#include "components/gui/GUISkinner.h"
#include "components/gui/HexBitmaps.h"
#include "components/gui/LabelBox.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "core/gui/Images_Qt.h"

namespace chromlet {

namespace {

QString ToQString(const std::u16string& text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Menu captions are shown as they stand: an "&" is no hot key.
QString MenuText(const std::u16string& text) { return ToQString(text).replace(QLatin1Char('&'), QStringLiteral("&&")); }

// The menu picture in the menu's ink: the bitmap's white is transparent, its black the ink. A
// second copy at twice the size, drawn from the picture code, keeps it sharp on dense screens.
QIcon MenuPicture(const std::string& code, const QColor& ink) {
  const QImage bitmap = HexTextToBitmap(code);
  if (bitmap.isNull()) return {};
  QImage plain(bitmap.size(), QImage::Format_ARGB32);
  // Opacity is the inverse of the grey level: black gives 255, white 0 and a grey of 128 gives
  // 127, so soft edges stay soft.
  for (int y = 0; y < bitmap.height(); ++y)
    for (int x = 0; x < bitmap.width(); ++x)
      plain.setPixel(x, y, qRgba(ink.red(), ink.green(), ink.blue(), 255 - qGray(bitmap.pixel(x, y))));
  QIcon icon(QPixmap::fromImage(plain));
  const TSkinScale twice{2.0f};
  TWorkImage64 dense(twice.Size(bitmap.width()), twice.Size(bitmap.height()));
  if (dense.Image.Data) {
    dense.Image.Clear();
    // Times 257 widens 8 bits to 16 over the full range: 255 becomes 65535 and 128 becomes 32896.
    const TRGBAPixel64 c = MakePixel64(uint16_t(ink.red() * 257), uint16_t(ink.green() * 257), uint16_t(ink.blue() * 257), 65535);
    DrawGlyphFromHexScaled(dense.Image, bitmap.width() / 2, 0, bitmap.width(), RemoveBlanks(code), c, 1, twice);
    QImage sharp(dense.Image.Width, dense.Image.Height, QImage::Format_ARGB32);
    Image64CopyTo(dense.Image, sharp);
    // With a ratio of 2 the double-size picture has the same logical size as the plain one, so the
    // icon holds both as versions of one picture.
    sharp.setDevicePixelRatio(2.0);
    icon.addPixmap(QPixmap::fromImage(sharp));
  }
  return icon;
}

}  // namespace

TKivRadioGroup::TKivRadioGroup(QWidget* parent)
    : TControllerWidget(parent), captionBox_(new TLabelBox(this)), menu_(new QMenu(this)), holdTimer_(new QTimer(this)) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  holdTimer_->setSingleShot(true);
  holdTimer_->setInterval(kHoldMilliseconds);
  connect(holdTimer_, &QTimer::timeout, this, &TKivRadioGroup::ShowSubtoolMenu);
  menu_->setToolTipsVisible(true);
  // A menu closed without a choice gives the buttons their hints back as well.
  connect(menu_, &QMenu::aboutToHide, this, [this] { SetShowHint(true); });
  items_.OnChange = [this](TWideStringList*) { ItemsChange(); };
  captionBox_->setObjectName(QStringLiteral("CaptionBox"));
  captionBox_->SetColor(color_);
  captionBox_->SetAlignment(TAlignment::taLeftJustify);
  // Presses on the caption go through to the group beneath it.
  captionBox_->setAttribute(Qt::WA_TransparentForMouseEvents);
  captionBox_->hide();
  resize(185, 105);
}

TKivRadioGroup::~TKivRadioGroup() {
  holdTimer_->stop();
  // items_ is destroyed after this body; without its handler it cannot call back into a group that
  // is half gone.
  items_.OnChange = nullptr;
}

void TKivRadioGroup::SetItems(const TWideStringList& items) {
  try {
    items_.Assign(items);
    ArrangeButtons();
    for (int32_t i = 0; i < ButtonCount(); ++i)
      if (TGlyphSwitch* sw = PlainButton(i)) sw->DropSkinGlyphs();
  } catch (...) {
    ShowMessage("TKivRadioGroup.SetItems - Exception");
  }
}

// Ends the loading phase, in which ArrangeButtons does nothing and SetItemIndex only stores its
// value. UpdateButtons then lights the stored index and lays everything out. Set the items before
// the index: ItemsChange cuts the index down to the list's length even while loading.
void TKivRadioGroup::Loaded() {
  Loading = false;
  UpdateButtons();
}

// Gives null outside the list, so PlainButton and SubtoolGroup can be asked with a negative
// itemIndex_, the state of a group with nothing chosen.
QWidget* TKivRadioGroup::Button(int32_t i) const {
  return i >= 0 && i < ButtonCount() ? buttons_[size_t(i)] : nullptr;
}

TGlyphSwitch* TKivRadioGroup::PlainButton(int32_t i) const { return qobject_cast<TGlyphSwitch*>(Button(i)); }
TKivRadioGroup* TKivRadioGroup::SubtoolGroup(int32_t i) const { return qobject_cast<TKivRadioGroup*>(Button(i)); }

int32_t TKivRadioGroup::IndexOfButton(const QObject* button) const {
  const auto it = std::find(buttons_.begin(), buttons_.end(), button);
  return it == buttons_.end() ? -1 : static_cast<int32_t>(it - buttons_.begin());
}

TGUISkinner* TKivRadioGroup::FindSkinner() const {
  // From the outermost group down through every button.
  const TKivRadioGroup* top = this;
  while (auto* owner = qobject_cast<const TKivRadioGroup*>(top->parentWidget())) top = owner;
  std::vector<const TKivRadioGroup*> groups{top};
  // The search goes level by level, and groups grows while it is walked; an index stays valid when
  // push_back moves the storage, an iterator would not.
  for (size_t k = 0; k < groups.size(); ++k)
    for (QWidget* b : groups[k]->buttons_) {
      // A slot can be null here, because UpdateButtons frees a button before it makes the
      // replacement; qobject_cast passes null through.
      if (auto* sw = qobject_cast<TGlyphSwitch*>(b); sw && sw->Skinner()) return sw->Skinner();
      if (auto* group = qobject_cast<TKivRadioGroup*>(b)) groups.push_back(group);
    }
  return nullptr;
}

TGlyphSwitch* TKivRadioGroup::NewPlainButton() {
  auto* sw = new TGlyphSwitch(this);
  sw->SetKind(TSwitchKind::skTumbler);
  sw->OnClick = [this](TController* sender) { ButtonClick(sender); };
  // The filter lets the group time how long a button is held down; see eventFilter.
  sw->installEventFilter(this);
  sw->SetColor(color_);
  if (TGUISkinner* skin = FindSkinner()) skin->Subscribe(sw);
  sw->show();
  return sw;
}

TKivRadioGroup* TKivRadioGroup::NewSubtoolGroup() {
  auto* group = new TKivRadioGroup(this);
  group->SetStacked(true);
  group->SetColor(color_);
  group->SetFontColor(fontColor_);
  group->show();
  return group;
}

// A button may be freed while its own click is still on the stack: it goes later.
void TKivRadioGroup::FreeButton(int32_t i) {
  // The handlers are cut at once, so a button waiting for deletion no longer reports to the group.
  // The slot is left null, and the caller must pop or refill it before code that uses the pointer
  // walks the list.
  QWidget* b = buttons_[size_t(i)];
  b->hide();
  b->removeEventFilter(this);
  if (auto* sw = qobject_cast<TGlyphSwitch*>(b)) sw->OnClick = nullptr;
  if (auto* group = qobject_cast<TKivRadioGroup*>(b)) group->OnClick = group->OnChange = nullptr;
  b->deleteLater();
  buttons_[size_t(i)] = nullptr;
}

void TKivRadioGroup::UpdateButtons() {
  try {
    const int32_t count = items_.Count();
    // Buttons are matched to items by position: the surplus is freed from the end and missing ones
    // are appended as plain buttons. The loop below replaces a button only where its kind no
    // longer fits the item.
    while (ButtonCount() > count) {
      FreeButton(ButtonCount() - 1);
      buttons_.pop_back();
    }
    while (ButtonCount() < count) buttons_.push_back(NewPlainButton());
    hints_.assign(size_t(count), std::u16string());
    for (int32_t i = 0; i < count; ++i) {
      const TRadioItem item = ParseRadioItem(items_.Get(i));
      if (item.SubtoolGroup) {
        TKivRadioGroup* group = SubtoolGroup(i);
        if (!group) {
          FreeButton(i);
          group = NewSubtoolGroup();
          buttons_[size_t(i)] = group;
        }
        group->Tag = i;
        // Builds the text the nested list would have, each entry closed by a line feed: "a" and
        // "b" give "a\nb\n". When it matches, the nested list is not refilled, so its buttons and
        // its choice stay as they are.
        std::u16string joined;
        for (const std::u16string& s : item.SubItems) joined += s + u"\n";
        if (group->Items().GetText() != joined) {
          group->Items().BeginUpdate();
          group->Items().Clear();
          for (const std::u16string& s : item.SubItems) group->Items().Add(s);
          group->Items().EndUpdate();
          group->OnClick = [this](TController* sender) { ButtonClick(sender); };
          // A change of sub-tool is passed on as a change of this group, with this group as the
          // sender.
          group->OnChange = [this](TController*) {
            if (OnChange) OnChange(this);
          };
        }
        continue;
      }
      TGlyphSwitch* sw = PlainButton(i);
      if (!sw) {
        FreeButton(i);
        sw = NewPlainButton();
        buttons_[size_t(i)] = sw;
      }
      sw->Tag = i;
      sw->SetKind(item.WithoutButton ? TSwitchKind::skTumblerWithoutButton : TSwitchKind::skTumbler);
      // The hint is kept apart from the tool tip, so SetShowHint can clear the tip and later put
      // it back.
      hints_[size_t(i)] = item.Hint;
      sw->Hint = item.Hint;
      sw->setToolTip(showHint_ ? ToQString(item.Hint) : QString());
      sw->SetSwitchControllerNumber(item.SwitchControllerNumber);
      sw->SetHasSwitch(item.HasSwitch);
      sw->SetOnSwitchChange(onSwitchChange_);
      sw->SetOnSwitchClick(onSwitchClick_);
      sw->SetCaption(item.Caption);
    }
    // Buttons made above have not been told the choice yet, so the states are set again from
    // itemIndex_.
    if (itemIndex_ >= 0) SetAllButtons();
    ArrangeButtons();
    update();
  } catch (...) {
    ShowMessage("Exception in TKivRadioGroup.UpdateButtons");
  }
}

void TKivRadioGroup::SetButtonOn(int32_t i, bool on) {
  if (TGlyphSwitch* sw = PlainButton(i)) sw->SetState(on);
  else if (TKivRadioGroup* group = SubtoolGroup(i)) group->SetState(on);
}

bool TKivRadioGroup::ButtonOn(int32_t i) const {
  if (TGlyphSwitch* sw = PlainButton(i)) return sw->State();
  if (TKivRadioGroup* group = SubtoolGroup(i)) return group->State();
  return false;
}

// Every button on exactly when it is the selected one; not taken for clicks.
void TKivRadioGroup::SetAllButtons() {
  // The old value is put back instead of false, so a call made while the guard is already up does
  // not lower it early.
  const bool guard = clickGuard_;
  clickGuard_ = true;
  for (int32_t i = 0; i < ButtonCount(); ++i) SetButtonOn(i, i == itemIndex_);
  clickGuard_ = guard;
}

// The focus the group takes shows on its selected (or first shown) button, and the keys the
// button leaves come back to the group.
void TKivRadioGroup::UpdateFocusProxy() {
  QWidget* proxy = Button(RadioGroupShownIndex(itemIndex_, ButtonCount()));
  // isVisibleTo asks whether the button would show if the group did; isVisible would be false for
  // all of them while the group itself is hidden.
  if (!proxy || !proxy->isVisibleTo(this))
    for (QWidget* b : buttons_)
      if (b && b->isVisibleTo(this)) {
        proxy = b;
        break;
      }
  // hasFocus follows the focus proxy, so it has to be read before the proxy is replaced. Otherwise
  // the focus would stay on the old button when the choice moves.
  const bool focused = hasFocus();
  setFocusProxy(proxy);
  if (focused && proxy) proxy->setFocus(Qt::OtherFocusReason);
}

void TKivRadioGroup::UpdateStackedVisibility() {
  if (!stacked_) {
    UpdateFocusProxy();
    return;
  }
  const int32_t shown = RadioGroupShownIndex(itemIndex_, ButtonCount());
  for (int32_t i = 0; i < ButtonCount(); ++i) buttons_[size_t(i)]->setVisible(i == shown);
  UpdateFocusProxy();
}

void TKivRadioGroup::ArrangeButtons() {
  // Nothing is placed without buttons or width; resizeEvent calls again once there is a size.
  if (Loading || buttons_.empty() || width() == 0) return;
  try {
    std::vector<bool> nonEmpty(buttons_.size());
    // ItemsChange calls this before UpdateButtons, so there may be more buttons than items for a
    // moment; the surplus ones count as empty.
    for (int32_t i = 0; i < ButtonCount(); ++i) nonEmpty[size_t(i)] = i < items_.Count() && !items_.Get(i).empty();
    const TRadioLayout layout = ArrangeRadioButtons(width(), height(), columns_, stacked_, !caption_.empty(), nonEmpty, itemIndex_);
    for (int32_t i = 0; i < ButtonCount(); ++i) {
      const TRadioCell& cell = layout.Buttons[size_t(i)];
      QWidget* b = buttons_[size_t(i)];
      b->setGeometry(cell.Left, cell.Top, cell.Width, cell.Height);
      b->setVisible(cell.Visible);
    }
    lastNonEmpty_ = static_cast<int32_t>(std::count(nonEmpty.begin(), nonEmpty.end(), true));
    captionBox_->setGeometry(layout.Caption.Left, layout.Caption.Top, layout.Caption.Width, layout.Caption.Height);
    captionBox_->setVisible(!caption_.empty() && layout.Caption.Height > 0);
    UpdateFocusProxy();
  } catch (...) {
    ShowMessage("Exception in TKivRadioGroup.ArrangeButtons");
  }
}

void TKivRadioGroup::ItemsChange() {
  const int32_t count = items_.Count();
  // A list cut from 5 items to 3 moves the choice from 4 to 2, and an emptied list gives -1;
  // OnChange is not called for this. It must precede UpdateButtons, which lights the button at
  // itemIndex_.
  if (itemIndex_ >= count) itemIndex_ = count - 1;
  int32_t nonEmpty = 0;
  for (const std::u16string& s : items_.Strings()) nonEmpty += s.empty() ? 0 : 1;
  if (nonEmpty != lastNonEmpty_) {
    ArrangeButtons();
    for (int32_t i = 0; i < ButtonCount(); ++i)
      if (TGlyphSwitch* sw = PlainButton(i)) sw->DropSkinGlyphs();
  }
  UpdateButtons();
}

int32_t TKivRadioGroup::VisibleItemCount() const {
  int32_t n = 0;
  for (const std::u16string& s : items_.Strings()) n += s.empty() ? 0 : 1;
  return n;
}

// Moves the choice by switching just the old and the new button, then calls OnChange but not
// OnClick. Values past the end become the last index and an unchanged value does nothing. Negative
// values pass unclamped, since SetState stores the choice of a switched-off group that way.
void TKivRadioGroup::SetItemIndex(int32_t v) {
  if (Loading) {
    itemIndex_ = v;
    return;
  }
  v = std::min(v, ButtonCount() - 1);
  if (v == itemIndex_) return;
  const bool guard = clickGuard_;
  clickGuard_ = true;
  if (itemIndex_ >= 0 && itemIndex_ < ButtonCount()) SetButtonOn(itemIndex_, false);
  itemIndex_ = v;
  if (v >= 0) SetButtonOn(v, true);
  clickGuard_ = guard;
  UpdateStackedVisibility();
  update();
  if (OnChange) OnChange(this);
}

void TKivRadioGroup::SetColumns(int32_t columns) {
  columns = ClampRadioColumns(columns);
  if (columns == columns_) return;
  columns_ = columns;
  ArrangeButtons();
  update();
}

void TKivRadioGroup::SetStacked(bool flag) {
  stacked_ = flag;
  ArrangeButtons();
}

// Switching off stores the complement of the index, which is negative yet keeps the choice: 2
// becomes -3, and switching on turns -3 back into 2. A group with no choice yet has -1, whose
// complement is 0, so it comes on with its first item.
void TKivRadioGroup::SetState(bool flag) {
  state_ = flag;
  if (flag && itemIndex_ < 0)
    SetItemIndex(~itemIndex_);
  else if (!flag && itemIndex_ >= 0)
    SetItemIndex(~itemIndex_);
}

void TKivRadioGroup::SetColor(TColor c) {
  color_ = c;
  captionBox_->SetColor(c);
  update();
}

void TKivRadioGroup::SetFontColor(TColor c) {
  fontColor_ = c;
  captionBox_->SetFontColor(c);
}

void TKivRadioGroup::SetCaption(const std::u16string& text) {
  caption_ = text;
  captionBox_->SetCaption(text);
  setAccessibleName(ToQString(text));
  ArrangeButtons();
}

void TKivRadioGroup::SetOnSwitchChange(TControllerEvent e) {
  // Kept as well as handed out, so that UpdateButtons can give it to buttons made later.
  onSwitchChange_ = std::move(e);
  for (int32_t i = 0; i < ButtonCount(); ++i)
    if (TGlyphSwitch* sw = PlainButton(i)) sw->SetOnSwitchChange(onSwitchChange_);
}

void TKivRadioGroup::SetOnSwitchClick(TControllerEvent e) {
  onSwitchClick_ = std::move(e);
  for (int32_t i = 0; i < ButtonCount(); ++i)
    if (TGlyphSwitch* sw = PlainButton(i)) sw->SetOnSwitchClick(onSwitchClick_);
}

int32_t TKivRadioGroup::ItemIndexWithSubtools() const {
  // Packs both choices into one number: item 2 with sub-tool 3 gives 2 + 3 *
  // kRadioGroupSubtoolStep. The two can be told apart only while the item index is below that
  // step.
  if (TKivRadioGroup* group = SubtoolGroup(itemIndex_)) return itemIndex_ + kRadioGroupSubtoolStep * group->ItemIndex();
  return itemIndex_;
}

void TKivRadioGroup::NextSubtool() {
  TKivRadioGroup* group = SubtoolGroup(itemIndex_);
  if (!group || group->Items().Count() < 1) return;
  const int32_t count = group->Items().Count();
  // Goes round at the end: with 3 items, 2 leads to 0. The second remainder is for negative
  // indexes, as C++ keeps the sign: -5 gives -4 % 3 = -1, and adding 3 makes it 2.
  group->SetItemIndex(((group->ItemIndex() + 1) % count + count) % count);
}

bool TKivRadioGroup::GetSwitchState(int32_t i) const {
  TGlyphSwitch* sw = PlainButton(i);
  return sw && sw->SwitchState();
}

void TKivRadioGroup::SetSwitchState(int32_t i, bool state) {
  if (TGlyphSwitch* sw = PlainButton(i)) sw->SetSwitchState(state);
}

TGlyphSwitch* TKivRadioGroup::GetSwitchControl(int32_t i) const {
  TGlyphSwitch* sw = PlainButton(i);
  return sw ? sw->SwitchControl() : nullptr;
}

// Handles clicks from plain buttons and nested groups alike. A new choice updates itemIndex_, the
// button states and the shown button before any handler runs, so handlers see the finished state;
// they are called in the order OnControllerChange, OnChange, OnClick.
void TKivRadioGroup::ButtonClick(TController* sender) {
  if (clickGuard_) return;
  int32_t i = -1;
  try {
    setFocus(Qt::MouseFocusReason);
    // The sender comes as a TController, so it is cast across to QObject to be compared with the
    // list; a sender not in the list is ignored.
    const int32_t clicked = IndexOfButton(dynamic_cast<QObject*>(sender));
    if (clicked < 0) return;
    if (clicked != itemIndex_) {
      itemIndex_ = clicked;
      clickGuard_ = true;
      for (i = 0; i < ButtonCount(); ++i) SetButtonOn(i, i == itemIndex_);
      clickGuard_ = false;
      UpdateStackedVisibility();
      if (OnControllerChange) OnControllerChange(this, GetControllerNumber(), GetControllerValueS());
      if (OnChange) OnChange(this);
      if (OnClick) OnClick(this);
      return;
    }
    i = clicked;
    // A sub-tool group is on after its own click; a plain button switched itself off.
    if (AllowAllOff && ButtonOn(clicked) && SubtoolGroup(clicked)) {
      itemIndex_ = -1;
      return;
    }
    // The chosen button was clicked again: it is put back on under the guard, and OnChange is
    // called without OnClick.
    clickGuard_ = true;
    SetButtonOn(clicked, true);
    clickGuard_ = false;
    if (OnChange) OnChange(this);
  } catch (...) {
    // Left up after an exception, the guard would make the group ignore every later click.
    clickGuard_ = false;
    ShowMessage("Exception in TKivRadioGroup.ButtonClick");
    ShowMessage("ObjectName: " + GetName() + ", I=" + std::to_string(i));
  }
}

void TKivRadioGroup::SetShowHint(bool flag) {
  showHint_ = flag;
  for (int32_t i = 0; i < ButtonCount(); ++i)
    if (TGlyphSwitch* sw = PlainButton(i)) sw->setToolTip(flag && size_t(i) < hints_.size() ? ToQString(hints_[size_t(i)]) : QString());
}

void TKivRadioGroup::ShowSubtoolMenu() {
  // The menu may also be opened by a direct call; a hold still being timed must not open it a
  // second time.
  holdTimer_->stop();
  if (!stacked_ || items_.Count() < 1) return;
  try {
    const std::u16string first = ParseRadioMenuEntry(items_.Get(0)).Caption;
    // The entries are kept between openings and built again when there are none or the first
    // caption differs.
    if (menu_->actions().isEmpty() || menuFirstCaption_ != first) {
      menu_->clear();
      const QColor ink = menu_->palette().color(QPalette::Text);
      for (int32_t i = 0; i < items_.Count(); ++i) {
        const TRadioMenuEntry entry = ParseRadioMenuEntry(items_.Get(i));
        QAction* action = menu_->addAction(entry.Blank ? QString() : MenuText(entry.Caption));
        if (!entry.Picture.empty()) action->setIcon(MenuPicture(entry.Picture, ink));
        action->setToolTip(ToQString(entry.Hint));
        action->setStatusTip(ToQString(entry.Hint));
        action->setCheckable(true);
        action->setData(i);
        connect(action, &QAction::triggered, this, [this, action] { MenuClick(action); });
      }
      menuFirstCaption_ = first;
    }
    const QList<QAction*> entries = menu_->actions();
    const int32_t shown = RadioGroupShownIndex(itemIndex_, ButtonCount());
    // Set at each opening, because the choice can move while the entries are kept.
    for (QAction* action : entries) action->setChecked(action->data().toInt() == shown);
    SetShowHint(false);
    // popup returns at once, so the choice arrives later through MenuClick. The hints switched off
    // above come back when the menu hides.
    menu_->popup(mapToGlobal(QPoint(width(), 0)));
  } catch (...) {
    ShowMessage("Exception in TKivRadioGroup.ShowSubtoolMenu");
  }
}

void TKivRadioGroup::MenuClick(QAction* entry) {
  try {
    SetShowHint(true);
    // OnChange comes from here only if the index changes, while OnClick follows for the same entry
    // too. In a nested group OnClick leads to the outer group's ButtonClick, which then selects
    // the whole group.
    SetItemIndex(entry->data().toInt());
    if (OnClick) OnClick(this);
  } catch (...) {
    ShowMessage("Exception in TKivRadioGroup.MenuClick");
  }
}

float TKivRadioGroup::GetControllerValueS() { return RadioGroupFraction(itemIndex_, items_.Count()); }

void TKivRadioGroup::SetControllerValueS(float x) {
  const int32_t count = items_.Count();
  // With fewer than two items there is no position to choose, so the value is ignored.
  if (count < 2) return;
  SetItemIndex(SelectorPositionFromFraction(count, x));
}

void TKivRadioGroup::SetControllerValueSSilent(float x) {
  TControllerEvent kept = std::move(OnChange);
  // A moved-from std::function has no specified content, so it is emptied explicitly; the buttons
  // still switch, but OnChange stays quiet.
  OnChange = nullptr;
  SetControllerValueS(x);
  OnChange = std::move(kept);
}

bool TKivRadioGroup::eventFilter(QObject* watched, QEvent* event) {
  // In a stacked group a press starts the hold timer and a release stops it, so only a press held
  // to the timeout opens the menu. Qt reports the second press of a double click as its own type,
  // so that counts too.
  if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
    if (stacked_ && IndexOfButton(watched) >= 0) holdTimer_->start();
  } else if (event->type() == QEvent::MouseButtonRelease) {
    if (IndexOfButton(watched) >= 0) holdTimer_->stop();
  }
  return TControllerWidget::eventFilter(watched, event);
}

// The arrow keys select the previous or the next shown item, as a click on it would.
void TKivRadioGroup::keyPressEvent(QKeyEvent* event) {
  int step = 0;
  if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Up) step = -1;
  if (event->key() == Qt::Key_Right || event->key() == Qt::Key_Down) step = 1;
  if (step == 0 || stacked_ || ButtonCount() == 0) {
    TControllerWidget::keyPressEvent(event);
    return;
  }
  // With nothing chosen the walk starts just outside the list: among 5 buttons, Down begins at 0
  // and Up at 4. Hidden buttons are skipped, and at either end the choice stays put without
  // wrapping round.
  const int32_t from = step > 0 ? std::max(itemIndex_, -1) : (itemIndex_ < 0 ? ButtonCount() : itemIndex_);
  for (int32_t i = from + step; i >= 0 && i < ButtonCount(); i += step) {
    if (!buttons_[size_t(i)]->isVisible()) continue;
    SetItemIndex(i);
    if (OnClick) OnClick(this);
    break;
  }
  event->accept();
}

void TKivRadioGroup::resizeEvent(QResizeEvent* event) {
  TControllerWidget::resizeEvent(event);
  ArrangeButtons();
  for (int32_t i = 0; i < ButtonCount(); ++i)
    if (TGlyphSwitch* sw = PlainButton(i)) sw->DropSkinGlyphs();
  captionBox_->SetColor(color_);
}

void TKivRadioGroup::paintEvent(QPaintEvent*) {
  QPainter canvas(this);
  // Fills the whole area, as WA_OpaquePaintEvent requires; the buttons and the caption are child
  // widgets and paint themselves.
  canvas.fillRect(rect(), ColorToQColor(color_));
}

}  // namespace chromlet
