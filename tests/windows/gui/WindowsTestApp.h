// The one QApplication of the windows folder's widget tests, shared by every test file (an
// inline function: one instance in the program however many files call it).
#pragma once

#include <QApplication>

namespace chromlet {

inline QApplication& WindowsTestApp() {
  static int argc = 1;
  static char name[] = "test_windows_gui";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

}  // namespace chromlet
