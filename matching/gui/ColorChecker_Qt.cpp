/*
 * Connects the engine to two Qt services, a text question and the clipboard, by running each Qt
 * call on the main thread while the caller waits.
 */
#include "matching/gui/ColorChecker_Qt.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputDialog>
#include <QString>

#include "platform/MainThread.h"

namespace chromlet {

void InstallChartInputQuery() {
  ChartInputQueryProc = [](const std::string& caption, const std::string& prompt,
                           const std::string& defaultValue) -> std::optional<std::string> {
    std::optional<std::string> answer;
    RunOnMainThreadBlocking([&] {
      bool ok = false;
      const QString text = QInputDialog::getText(QApplication::activeWindow(), QString::fromStdString(caption),
                                                 QString::fromStdString(prompt), QLineEdit::Normal,
                                                 QString::fromStdString(defaultValue), &ok);
      // Cancelling leaves answer empty, which keeps it distinct from a confirmed but blank text.
      if (ok) answer = text.toStdString();
    });
    return answer;
  };
}

void CopyPatchListToClipboard(const TPatchgridTable& table) {
  // The text is built on the calling thread; the lambda can capture it by reference because the
  // call blocks.
  const std::string text = table.PatchListText();
  RunOnMainThreadBlocking([&] { QGuiApplication::clipboard()->setText(QString::fromStdString(text)); });
}

}  // namespace chromlet
