// The undo history shown in a QListWidget (the history window's list).
#pragma once

#include <QListWidget>

#include "grading/UndoRedo.h"

namespace chromlet {

// A TListSink over a QListWidget; captions are UTF-8. Changes made through it block the
// widget's signals, so filling the list never looks like the user picking an entry.
class TQListWidgetSink : public TListSink {
 public:
  explicit TQListWidgetSink(QListWidget& widget) : widget_(widget) {}
  int Count() const override;
  void Delete(int index) override;
  void SetItem(int index, const std::string& text) override;
  void Add(const std::string& text) override;
  int ItemIndex() const override;
  void SetItemIndex(int index) override;

 private:
  QListWidget& widget_;
};

void ShowInListBox(const TUndoRedoList& list, QListWidget& listBox);

}  // namespace chromlet
