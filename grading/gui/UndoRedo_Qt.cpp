/*
 * Lets the undo history fill a QListWidget through the sink interface. ShowInListBox wraps the
 * widget in a sink that lives for that one call, and the list does the updating through it.
 */
#include "grading/gui/UndoRedo_Qt.h"

#include <QSignalBlocker>

namespace chromlet {

int TQListWidgetSink::Count() const { return widget_.count(); }

void TQListWidgetSink::Delete(int index) {
  const QSignalBlocker quiet(widget_);
  // takeItem hands over ownership, so the item must be deleted here.
  delete widget_.takeItem(index);
}

void TQListWidgetSink::SetItem(int index, const std::string& text) {
  const QString caption = QString::fromStdString(text);
  QListWidgetItem* item = widget_.item(index);
  // The index must name an existing row, since item() returns null otherwise.
  if (item->text() != caption) {
    const QSignalBlocker quiet(widget_);
    item->setText(caption);
  }
}

void TQListWidgetSink::Add(const std::string& text) {
  const QSignalBlocker quiet(widget_);
  widget_.addItem(QString::fromStdString(text));
}

int TQListWidgetSink::ItemIndex() const { return widget_.currentRow(); }

void TQListWidgetSink::SetItemIndex(int index) {
  const QSignalBlocker quiet(widget_);
  widget_.setCurrentRow(index);
}

void ShowInListBox(const TUndoRedoList& list, QListWidget& listBox) {
  TQListWidgetSink sink(listBox);
  list.ShowInListBox(sink);
}

}  // namespace chromlet
