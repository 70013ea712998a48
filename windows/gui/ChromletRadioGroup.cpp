/*
 * Keeps a set of radio buttons in one vector whose order is the item order, so an item's index,
 * its place in the grid and the reported choice all follow from it. Changes to the items or the
 * column count end in Relayout, which places the buttons afresh.
 */
#include "windows/gui/ChromletRadioGroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

namespace chromlet {

TRadioGroupBox::TRadioGroupBox(QWidget* parent) : QGroupBox(parent) {
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(8, 4, 8, 4);
  layout->setVerticalSpacing(2);
}

void TRadioGroupBox::SetItems(const QStringList& items) {
  for (QRadioButton* b : buttons_) delete b;
  buttons_.clear();
  for (const QString& text : items) InsertItem(ItemCount(), text);
}

void TRadioGroupBox::InsertItem(int index, const QString& text) {
  auto* b = new QRadioButton(text, this);
  b->setAutoExclusive(true);
  connect(b, &QRadioButton::clicked, this, [this] {
    if (OnClick) OnClick();
  });
  // Clamped so that the iterator below stays valid: -5 inserts at the front, 99 appends.
  index = std::clamp(index, 0, ItemCount());
  buttons_.insert(buttons_.begin() + index, b);
  Relayout();
}

QStringList TRadioGroupBox::Items() const {
  QStringList items;
  for (const QRadioButton* b : buttons_) items << b->text();
  return items;
}

int TRadioGroupBox::ItemIndex() const {
  for (size_t i = 0; i < buttons_.size(); ++i)
    if (buttons_[i]->isChecked()) return static_cast<int>(i);
  return -1;
}

// An index out of range, such as -1, clears the choice instead of being ignored.
void TRadioGroupBox::SetItemIndex(int index) {
  if (index >= 0 && index < ItemCount()) {
    buttons_[size_t(index)]->setChecked(true);
    return;
  }
  // Auto-exclusive buttons cannot all be cleared one by one.
  for (QRadioButton* b : buttons_) b->setAutoExclusive(false);
  for (QRadioButton* b : buttons_) b->setChecked(false);
  for (QRadioButton* b : buttons_) b->setAutoExclusive(true);
}

void TRadioGroupBox::SetColumns(int columns) {
  columns_ = std::max(columns, 1);
  Relayout();
}

QRadioButton* TRadioGroupBox::Button(int i) const { return i >= 0 && i < ItemCount() ? buttons_[size_t(i)] : nullptr; }

void TRadioGroupBox::Relayout() {
  auto* grid = static_cast<QGridLayout*>(layout());
  for (QRadioButton* b : buttons_) grid->removeWidget(b);
  // Rounded up, and filled column by column: 5 items in 2 columns give (5 + 1) / 2 = 3 rows, so
  // item 3 lands at row 0, column 1.
  const int rows = (ItemCount() + columns_ - 1) / columns_;
  for (int i = 0; i < ItemCount(); ++i) grid->addWidget(buttons_[size_t(i)], rows ? i % rows : 0, rows ? i / rows : 0);
}

}  // namespace chromlet
