#include "platform/gui/MainThreadQt.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include "platform/MainThread.h"

namespace chromlet {

namespace {
void RunQueued(const std::function<void()>& call) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || QThread::currentThread() == app->thread()) {
    call();
    return;
  }
  QMetaObject::invokeMethod(app, [&call] { call(); }, Qt::BlockingQueuedConnection);
}
}  // namespace

void InstallQtMainThreadRunner() {
  if (QCoreApplication* app = QCoreApplication::instance(); app != nullptr && QThread::currentThread() == app->thread())
    MarkMainThread();
  InstallMainThreadRunner(&RunQueued);
}

}  // namespace chromlet
