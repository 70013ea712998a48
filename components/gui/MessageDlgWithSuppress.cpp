/*
 * Asks a modal Yes/No question with a check box and hands back two independent results: the answer
 * through modalResult and the tick as the return value. The caller has to remember the tick;
 * nothing is stored here.
 */
#include "components/gui/MessageDlgWithSuppress.h"

#include <QCheckBox>
#include <QMessageBox>

#include "platform/Translation.h"

namespace chromlet {

bool MessageDlgWithSuppress(const std::u16string& text, TMsgDlgType type, int& modalResult, QWidget* owner) {
  QMessageBox box(owner);
  box.setObjectName(QStringLiteral("MessageDlgWithSuppress"));
  box.setWindowTitle(QString::fromStdString(_("Dialog Title")));
  box.setText(QString::fromStdU16String(text));
  switch (type) {
    case TMsgDlgType::mtWarning:
      box.setIcon(QMessageBox::Warning);
      break;
    case TMsgDlgType::mtError:
      box.setIcon(QMessageBox::Critical);
      break;
    case TMsgDlgType::mtInformation:
      box.setIcon(QMessageBox::Information);
      break;
    case TMsgDlgType::mtConfirmation:
      box.setIcon(QMessageBox::Question);
      break;
    case TMsgDlgType::mtCustom:
      box.setIcon(QMessageBox::NoIcon);
      break;
  }
  box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
  // Escape or closing the window therefore counts as No.
  box.setEscapeButton(QMessageBox::No);
  // Qt lays the box out itself: the check box goes under the text, not at a fixed place.
  auto* suppress = new QCheckBox(QString::fromStdString(_("Don't show me again.")), &box);
  suppress->setObjectName(QStringLiteral("SuppressCheckBox"));
  suppress->setMinimumWidth(200);
  // The message box takes ownership of the check box, which lives until box goes out of scope, so
  // it can still be read after exec.
  box.setCheckBox(suppress);
  const int answer = box.exec();
  modalResult = answer == QMessageBox::Yes ? kModalResultYes : kModalResultNo;
  // The tick is returned whichever button was pressed, so a No can carry it as well.
  return suppress->isChecked();
}

}  // namespace chromlet
