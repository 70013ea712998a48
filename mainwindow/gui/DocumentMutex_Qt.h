// The event loop's side of the document lock (mainwindow/DocumentMutex.h): the application
// object holds it on the main thread from each wake-up of the event dispatcher to its next
// sleep and through every event it delivers, and lets it go between two events when a worker
// waits for it, so a drag's stream of events cannot starve the LUT calculator.
#pragma once

#include <QApplication>

namespace chromlet {

class TDocumentMutex;

class TChromletApplication : public QApplication {
  Q_OBJECT

 public:
  TChromletApplication(int& argc, char** argv);

  // The main window's lock; from this call on the main thread holds it (nullptr: none).
  void SetDocumentMutex(TDocumentMutex* mutex);
  TDocumentMutex* Document() const { return document_; }
  bool notify(QObject* receiver, QEvent* event) override;

 private:
  bool OnMainThread() const;
  TDocumentMutex* document_ = nullptr;
  int depth_ = 0;
};

}  // namespace chromlet
