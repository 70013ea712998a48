#include "platform/gui/MainThreadQt.h"

#include <QCoreApplication>
#include <QEvent>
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
// Both kinds of call arrive as meta-call events to the application object.
void RunPending() {
  if (QCoreApplication* app = QCoreApplication::instance())
    QCoreApplication::sendPostedEvents(app, QEvent::MetaCall);
}
}  // namespace

void InstallQtMainThreadRunner() {
  if (QCoreApplication* app = QCoreApplication::instance(); app != nullptr && QThread::currentThread() == app->thread())
    MarkMainThread();
  InstallMainThreadRunner(&RunQueued);
  InstallMainThreadPoster(&PostQueued);
  InstallPendingCallsRunner(&RunPending);
}

}  // namespace chromlet
