// Frees the tests' application before main returns.
#include "tests/windows/gui/WindowsGuiApp.h"

#include <gtest/gtest.h>

namespace chromlet::testing {
namespace {

QApplication*& Application() {
  static QApplication* app = nullptr;
  return app;
}

class TWindowsGuiAppEnvironment : public ::testing::Environment {
 public:
  // Deleting a null pointer does nothing, so a run in which no test asked for the application is
  // fine too.
  void TearDown() override {
    delete Application();
    Application() = nullptr;
  }
};

// Registered during static initialisation, before main runs the tests. GoogleTest owns the object
// and deletes it.
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new TWindowsGuiAppEnvironment);

}  // namespace

QApplication& WindowsGuiApplication() {
  // QApplication keeps referring to argc and argv, so they have to outlive it.
  static int argc = 1;
  static char name[] = "test_windows_gui";
  static char* argv[] = {name, nullptr};
  if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
  Application() = new QApplication(argc, argv);
  return *Application();
}

}  // namespace chromlet::testing
