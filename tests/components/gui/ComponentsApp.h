// The application of the components' gui tests: made on first use, freed before main returns
// so the leak checker sees it go.
#pragma once

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace chromlet::testing {

inline QApplication*& ComponentsApplication() {
  static QApplication* app = nullptr;
  return app;
}

inline QApplication& App() {
  static int argc = 1;
  static char name[] = "test_components_gui";
  static char* argv[] = {name, nullptr};
  if (auto* existing = qApp) return *static_cast<QApplication*>(existing);
  ComponentsApplication() = new QApplication(argc, argv);
  return *ComponentsApplication();
}

// A fixture base that makes the application before the fixture's widgets.
struct TWithApp {
  TWithApp() { App(); }
};

class TComponentsAppEnvironment : public ::testing::Environment {
 public:
  void TearDown() override {
    delete ComponentsApplication();
    ComponentsApplication() = nullptr;
  }
};

// A double click as the toolkit delivers one: press, release, the second press as a double
// click, release. (QTest's mouseDClick sends the double click alone.)
inline void DoubleClick(QWidget* w, QPoint pos, Qt::KeyboardModifiers modifiers = {}) {
  QTest::mouseClick(w, Qt::LeftButton, modifiers, pos);
  QTest::mouseDClick(w, Qt::LeftButton, modifiers, pos);
  QTest::mouseRelease(w, Qt::LeftButton, modifiers, pos);
}

// Counts the calls of a control event.
struct TEventCount {
  int Count = 0;
  auto Handler() {
    return [this](auto*...) { ++Count; };
  }
};

}  // namespace chromlet::testing
