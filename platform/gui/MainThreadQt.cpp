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
// Queued events to one receiver are delivered in the order they were posted.
void PostQueued(std::function<void()> call) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) {
    call();
    return;
  }
  QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
}
}  // namespace

void InstallQtMainThreadRunner() {
  if (QCoreApplication* app = QCoreApplication::instance(); app != nullptr && QThread::currentThread() == app->thread())
    MarkMainThread();
  InstallMainThreadRunner(&RunQueued);
  InstallMainThreadPoster(&PostQueued);
}

}  // namespace chromlet
