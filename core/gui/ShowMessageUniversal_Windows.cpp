/*
 * Puts Qt message boxes behind the program's message hooks. Each box function hands a lambda to
 * RunOnMainThreadBlocking, which builds a modal box, waits for it to close and leaves any answer
 * in a captured local. InstallShowMessageUniversalWindows connects the hooks to these functions.
 */
#include "core/gui/ShowMessageUniversal_Windows.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QMessageBox>
#include <QString>

#include "core/DebugShowMessage.h"
#include "core/MiscPortable.h"
#include "core/ShowErrorMessage.h"
#include "core/ShowMessageUniversal.h"
#include "platform/MainThread.h"
#include "platform/gui/MainThreadQt.h"

namespace chromlet {

namespace {
// The length is passed along, so text after an embedded NUL is kept.
QString Q(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
}  // namespace

void QtMessageBox(const std::string& caption, const std::string& text) {
  // Capturing by reference works because the call returns only after the lambda has finished.
  RunOnMainThreadBlocking([&] {
    QMessageBox box(QMessageBox::NoIcon, Q(caption), Q(text), QMessageBox::Ok);
    box.exec();
  });
}

void QtShowMessage(const std::string& text) {
  RunOnMainThreadBlocking([&] {
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), Q(text), QMessageBox::Ok);
    box.exec();
  });
}

bool QtErrorMessageDialog(const std::string& caption, const std::string& text) {
  bool dontShowAgain = false;
  RunOnMainThreadBlocking([&] {
    QMessageBox box(QMessageBox::Critical, Q(caption), Q(text), QMessageBox::Ok);
    auto* check = new QCheckBox(QStringLiteral("Don't show me again."), &box);
    box.setCheckBox(check);
    // Qt lays the box out itself; the classic height is kept as the least height.
    box.setMinimumHeight(ErrorDialogLayout(text).Height);
    box.exec();
    // Read inside the lambda, since the box owns the check box and destroys it on leaving.
    dontShowAgain = check->isChecked();
  });
  return dontShowAgain;
}

bool QtConfirmDelete(const std::string& path) {
  bool yes = false;
  RunOnMainThreadBlocking([&] {
    const QString name = QFileInfo(Q(path)).fileName();
    // Closing the question without choosing Yes counts as a refusal.
    yes = QMessageBox::question(nullptr, QStringLiteral("Confirmation"),
                                QStringLiteral("Move \"%1\" to the trash?").arg(name)) == QMessageBox::Yes;
  });
  return yes;
}

void InstallShowMessageUniversalWindows() {
  // The runner goes first because the functions hooked up below rely on it to reach the main
  // thread.
  InstallQtMainThreadRunner();
  MessageBoxProc = &QtMessageBox;
  ShowMessage = &QtShowMessage;
  ErrorMessageDialogProc = &QtErrorMessageDialog;
  DeleteConfirmProc = &QtConfirmDelete;
  ShowMessageProc = &ShowMessageThreadSafe;
}

}  // namespace chromlet
