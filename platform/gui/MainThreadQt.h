// The Qt runner for platform/MainThread: a blocking queued call into the application object's
// thread, and the queued (posted) call beside it. Install them once a QApplication exists.
#pragma once

namespace chromlet {

void InstallQtMainThreadRunner();

}  // namespace chromlet
