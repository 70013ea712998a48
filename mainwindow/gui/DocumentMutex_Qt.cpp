/*
 * Ties Qt's event delivery to the document lock. Dispatcher signals claim it on waking and give it
 * up before sleeping, while notify claims it before a main-thread event and offers it once the
 * outermost delivery has ended.
 */
#include "mainwindow/gui/DocumentMutex_Qt.h"

#include <QAbstractEventDispatcher>
#include <QThread>

#include "mainwindow/DocumentMutex.h"

namespace chromlet {

TChromletApplication::TChromletApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TChromletApplication::OnMainThread() const { return QThread::currentThread() == thread(); }

void TChromletApplication::SetDocumentMutex(TDocumentMutex* mutex) {
  if (document_ != nullptr) document_->MainAboutToBlock();
  document_ = mutex;
  if (document_ == nullptr) return;
  document_->MainAwake();
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread())) {
    connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] {
      if (document_ != nullptr && OnMainThread()) document_->MainAwake();
    }, Qt::DirectConnection);
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
      if (document_ != nullptr && OnMainThread()) document_->MainAboutToBlock();
    }, Qt::DirectConnection);
  }
}

bool TChromletApplication::notify(QObject* receiver, QEvent* event) {
  if (document_ == nullptr || !OnMainThread()) return QApplication::notify(receiver, event);
  // Timers and socket notifiers can be delivered after the dispatcher's last wake-up signal.
  document_->MainAwake();
  // Delivery nests when a handler sends an event or runs a dialog's loop: depth_ goes 1, 2, 1, 0.
  // The lock is offered just at 0, not in the middle of an outer handler.
  ++depth_;
  const bool result = QApplication::notify(receiver, event);
  --depth_;
  if (depth_ == 0) document_->MainBetweenEvents();
  return result;
}

}  // namespace chromlet
