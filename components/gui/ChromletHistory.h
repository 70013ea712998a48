// The undo history window: one line per undo step of the current version, dark, on top of the
// main window. A click on a line makes that step current through the main window's
// SelectHistoryStep; hiding the window unchecks the main menu's "History" item. Both are
// installed by the main window. Main thread only.
#pragma once

#include <QWidget>

#include <functional>

class QListWidget;

namespace chromlet {

class TUndoRedoList;

class TChromletHistoryForm : public QWidget {
  Q_OBJECT

 public:
  explicit TChromletHistoryForm(QWidget* parent = nullptr);

  QListWidget* HistoryListBox() const { return list_; }
  // Fills the list from the undo list (grading/gui/UndoRedo_Qt.h).
  void ShowHistory(const TUndoRedoList& history);

  std::function<void(int index)> SelectHistoryStep;
  // Unchecks MenuWindowHistory.
  std::function<void()> UncheckMenuWindowHistory;

 protected:
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QListWidget* list_;
};

}  // namespace chromlet
