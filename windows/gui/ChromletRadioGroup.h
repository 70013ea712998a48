// The dialogs' radio group: a framed, captioned column of radio buttons of which one (or none)
// is chosen. The settings store finds it by its class name and keeps its ItemIndex property.
// Main thread only.
#pragma once

#include <QGroupBox>
#include <QStringList>

#include <functional>
#include <vector>

class QRadioButton;

namespace chromlet {

class TRadioGroupBox : public QGroupBox {
  Q_OBJECT
  Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
  Q_PROPERTY(int ItemCount READ ItemCount)

 public:
  explicit TRadioGroupBox(QWidget* parent = nullptr);

  void SetItems(const QStringList& items);
  void InsertItem(int index, const QString& text);
  QStringList Items() const;
  int ItemCount() const { return static_cast<int>(buttons_.size()); }
  // -1 none.
  int ItemIndex() const;
  void SetItemIndex(int index);
  // Items laid out in that many columns.
  void SetColumns(int columns);
  QRadioButton* Button(int i) const;
  // A click on an item (not a change made in code).
  std::function<void()> OnClick;

 private:
  void Relayout();

  std::vector<QRadioButton*> buttons_;
  int columns_ = 1;
};

}  // namespace chromlet
