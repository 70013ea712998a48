// Installs the Qt forms of the message channels once a QApplication exists: the thread-safe
// box as ShowMessageProc, Qt boxes for the "Message" box, the toolkit box ShowMessage and the
// silenceable error box, the trash confirmation, and the queued hand-over to the main thread.
// Every Qt box shows on the main thread; callers on other threads wait for it.
#pragma once

#include <string>

namespace chromlet {

void InstallShowMessageUniversalWindows();

// The Qt procedures themselves (main-thread safe: they hand over when needed).
void QtMessageBox(const std::string& caption, const std::string& text);
void QtShowMessage(const std::string& text);
bool QtErrorMessageDialog(const std::string& caption, const std::string& text);
bool QtConfirmDelete(const std::string& path);

}  // namespace chromlet
