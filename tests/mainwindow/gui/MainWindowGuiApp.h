// The one application object of a main-window test program (the document lock's event side):
// made on first use, with the main-thread runner and the toolkit's key state, and freed by a test
// environment before main returns so the leak checker sees it go.
#pragma once

#include <errno.h>

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include "core/gui/WindowHelpers_Qt.h"
#include "mainwindow/DocumentMutex.h"
#include "mainwindow/gui/DocumentMutex_Qt.h"
#include "platform/gui/MainThreadQt.h"

namespace chromlet::testing {

// A test body calls the window's handlers straight, not from an event, so between two events the
// lock goes back to the main thread at once (after a waiting worker had its turn) instead of at
// the next event: the handlers run under it as they do in the program.
class TTestChromletApplication : public TChromletApplication {
 public:
  using TChromletApplication::TChromletApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    ++depth_;
    const bool result = TChromletApplication::notify(receiver, event);
    --depth_;
    if (depth_ == 0 && Document() != nullptr && QThread::currentThread() == thread()) Document()->MainAwake();
    return result;
  }

 private:
  int depth_ = 0;
};

inline TTestChromletApplication*& OwnMainWindowApplication() {
  static TTestChromletApplication* own = nullptr;
  return own;
}

inline TTestChromletApplication& MainWindowApplication() {
  if (auto* existing = dynamic_cast<TTestChromletApplication*>(QCoreApplication::instance())) return *existing;
  static int argc = 1;
  static char* argv[] = {program_invocation_short_name, nullptr};
  OwnMainWindowApplication() = new TTestChromletApplication(argc, argv);
  InstallQtMainThreadRunner();
  InstallQtKeyStateProvider();
  return *OwnMainWindowApplication();
}

class TMainWindowApplicationEnvironment : public ::testing::Environment {
 public:
  void TearDown() override {
    delete OwnMainWindowApplication();
    OwnMainWindowApplication() = nullptr;
  }
};
inline const auto* const kMainWindowApplicationEnvironment =
    ::testing::AddGlobalTestEnvironment(new TMainWindowApplicationEnvironment);

}  // namespace chromlet::testing
