/*
 * Shows undo steps as rows of a list in a small tool window. ShowHistory fills the rows from the
 * undo list; a click goes the other way, as a row number handed to SelectHistoryStep. The window
 * changes no history itself, and both callbacks may be left unset.
 */
#include "components/gui/ChromletHistory.h"

#include <QHideEvent>
#include <QListWidget>

#include "core/gui/Images_Qt.h"
#include "grading/gui/UndoRedo_Qt.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {
constexpr TColor kListColor = 2105376;  // $202020
constexpr TColor kTextColor = 14737632; // $E0E0E0
}  // namespace

TChromletHistoryForm::TChromletHistoryForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      list_(new QListWidget(this)) {
  setObjectName(QStringLiteral("ChromletHistoryForm"));
  setWindowTitle(QString::fromStdString(_("History")));
  setMinimumSize(80, 100);
  setMaximumWidth(400);
  resize(220, 360);
  list_->setObjectName(QStringLiteral("HistoryListBox"));
  list_->setFrameShape(QFrame::NoFrame);
  QPalette p = list_->palette();
  p.setColor(QPalette::Base, ColorToQColor(kListColor));
  p.setColor(QPalette::Window, ColorToQColor(kListColor));
  p.setColor(QPalette::Text, ColorToQColor(kTextColor));
  list_->setPalette(p);
  list_->setAutoFillBackground(true);
  // itemClicked comes from the mouse alone, so filling the list or moving its current row from
  // code does not call SelectHistoryStep and cannot loop back.
  connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    if (SelectHistoryStep && item) SelectHistoryStep(list_->row(item));
  });
}

void TChromletHistoryForm::ShowHistory(const TUndoRedoList& history) { ShowInListBox(history, *list_); }

// There is no layout, so this is what keeps the list filling the window.
void TChromletHistoryForm::resizeEvent(QResizeEvent*) { list_->setGeometry(rect()); }

void TChromletHistoryForm::hideEvent(QHideEvent* event) {
  // Spontaneous hide events come from the window system, the others from hide() or close() in the
  // program.
  QWidget::hideEvent(event);
  // A minimised window is still wanted: only a real hide unchecks.
  if (!event->spontaneous() && UncheckMenuWindowHistory) UncheckMenuWindowHistory();
}

}  // namespace chromlet
