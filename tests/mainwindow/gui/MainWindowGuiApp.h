// The one application object of a main-window test program (the document lock's event side):
// made on first use, with the main-thread runner and the toolkit's key state, and freed by a test
// environment before main returns so the leak checker sees it go.
#pragma once

#include <errno.h>

#include <QCoreApplication>
#include <gtest/gtest.h>

#include "core/gui/WindowHelpers_Qt.h"
#include "mainwindow/gui/DocumentMutex_Qt.h"
#include "platform/gui/MainThreadQt.h"

namespace chromlet::testing {

inline TChromletApplication*& OwnMainWindowApplication() {
  static TChromletApplication* own = nullptr;
  return own;
}

inline TChromletApplication& MainWindowApplication() {
  if (auto* existing = dynamic_cast<TChromletApplication*>(QCoreApplication::instance())) return *existing;
  static int argc = 1;
  static char* argv[] = {program_invocation_short_name, nullptr};
  OwnMainWindowApplication() = new TChromletApplication(argc, argv);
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
