// The Qt runner for platform/MainThread: a blocking queued call into the application object's
// thread, the queued (posted) call beside it, and the run of those pending now (the meta-call
// events posted to the application object). Install them once a QApplication exists.
#pragma once

namespace chromlet {

void InstallQtMainThreadRunner();

}  // namespace chromlet
