// Window placements of Qt forms: what is saved, visibility and maximized state on restore, and
// on a real 1920 x 1080 X screen (Xvfb) the clamping to the monitor.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cstdlib>

#include "core/gui/RegistryConfig_Qt.h"
#include "platform/SettingsStore.h"
#include "tests/support/SettingsSandbox.h"

namespace chromlet {
namespace {

using testing::SettingsSandbox;

// These tests write placement values to a settings store, load them into real widgets and read
// back geometry, visibility and maximized state; the first goes the other way and saves a widget.
// Value names are a window prefix followed by a fixed name, so several windows share one key. The
// two flags of LoadWindowPlacement decide whether visibility is restored and whether a hidden
// window may be maximized. The last test depends on exact screen dimensions and runs only where
// they are found.
QApplication& App() {
  static int argc = 1;
  static char name[] = "test_core_gui";
  static char* argv[] = {name, nullptr};
  // Never destroyed: a static QApplication torn down after main() crashes in Qt.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

constexpr const char* kKey = "Software\\Chromlet\\";

// Joins the prefix to the names, so "Image" and "WindowLeft" become "ImageWindowLeft". Flags are
// written as the integers 0 and 1. The ASSERT macros need a void function, and a failure leaves
// only this helper, not the calling test.
void Store(std::string_view prefix, std::initializer_list<std::pair<const char*, int32_t>> values) {
  TSettingsStore key;
  ASSERT_TRUE(key.OpenKey(kKey, true));
  for (const auto& [name, value] : values) key.WriteInteger(std::string(prefix) + name, value);
  ASSERT_TRUE(key.CloseKey());
}

TEST(WindowPlacement, SavesTheNormalRectangleAndStates) {
  App();
  // Declared before the store, so it is destroyed after it.
  SettingsSandbox sandbox;
  QWidget form;
  form.setGeometry(30, 40, 320, 240);
  TSettingsStore key;
  ASSERT_TRUE(key.OpenKey(kKey, true));
  EXPECT_FALSE(SaveWindowPlacement(key, nullptr, "Analyzer"));
  ASSERT_TRUE(SaveWindowPlacement(key, &form, "Analyzer"));
  EXPECT_EQ(key.ReadBool("AnalyzerWindowMaximized"), false);
  // The form was never shown, so it is saved as not visible, yet its rectangle is still stored.
  EXPECT_EQ(key.ReadBool("AnalyzerWindowVisible"), false);
  EXPECT_EQ(key.ReadInteger("AnalyzerWindowLeft"), 30);
  EXPECT_EQ(key.ReadInteger("AnalyzerWindowTop"), 40);
  EXPECT_EQ(key.ReadInteger("AnalyzerWindowWidth"), 320);
  EXPECT_EQ(key.ReadInteger("AnalyzerWindowHeight"), 240);
  EXPECT_FALSE(LoadWindowPlacement(key, nullptr, "Analyzer", true, false));
}

TEST(WindowPlacement, RestoresVisibilityWhenAsked) {
  App();
  SettingsSandbox sandbox;
  Store("Image", {{"WindowVisible", 1},
                  {"WindowLeft", 10},
                  {"WindowTop", 20},
                  {"WindowWidth", 300},
                  {"WindowHeight", 200}});
  // Only the visibility is stored here, with no rectangle.
  Store("History", {{"WindowVisible", 0}});
  TSettingsStore key;
  ASSERT_TRUE(key.OpenKey(kKey, false));

  QWidget image;
  EXPECT_TRUE(LoadWindowPlacement(key, &image, "Image", true, false));
  EXPECT_TRUE(image.isVisible());
  EXPECT_EQ(image.geometry(), QRect(10, 20, 300, 200));

  QWidget history;
  // Shown first, so that the stored 0 has something to hide.
  history.show();
  EXPECT_FALSE(LoadWindowPlacement(key, &history, "History", true, false));
  EXPECT_FALSE(history.isVisible());

  QWidget absent;
  absent.show();
  // Nothing is stored under this prefix. The result is false as for a stored 0, but the window is
  // left as it was instead of being hidden.
  EXPECT_FALSE(LoadWindowPlacement(key, &absent, "LookManager", true, false))
      << "an absent visibility is false";
  EXPECT_TRUE(absent.isVisible());

  QWidget main;
  // The stored rectangle is applied even though the stored visibility of 1 is ignored.
  EXPECT_FALSE(LoadWindowPlacement(key, &main, "Image", false, true))
      << "without restoring visibility the result is false";
  EXPECT_FALSE(main.isVisible());
  EXPECT_EQ(main.geometry(), QRect(10, 20, 300, 200));
}

TEST(WindowPlacement, MaximizedStateAndTheRectangleItReturnsTo) {
  App();
  SettingsSandbox sandbox;
  Store("", {{"WindowMaximized", 1},
             {"WindowLeft", 15},
             {"WindowTop", 25},
             {"WindowWidth", 400},
             {"WindowHeight", 300}});
  Store("Analyzer", {{"WindowMaximized", 1}, {"WindowVisible", 0}});
  TSettingsStore key;
  ASSERT_TRUE(key.OpenKey(kKey, true));

  QWidget main;  // hidden, as the main window is while it is created
  // The last argument lets a hidden window be maximized, which also shows it.
  LoadWindowPlacement(key, &main, "", false, true);
  EXPECT_TRUE(main.isMaximized());
  EXPECT_TRUE(main.isVisible());
  ASSERT_TRUE(SaveWindowPlacement(key, &main, "Saved"));
  EXPECT_EQ(key.ReadBool("SavedWindowMaximized"), true);
  // While maximized, the saved rectangle is the one the window returns to, not the one filling the
  // screen.
  EXPECT_EQ(key.ReadInteger("SavedWindowLeft"), 15);
  EXPECT_EQ(key.ReadInteger("SavedWindowWidth"), 400);
  EXPECT_EQ(key.ReadInteger("SavedWindowHeight"), 300);

  QWidget analyzer;
  // The stored maximized flag is 1 here too, but with visibility 0 and the last argument false it
  // has no effect.
  LoadWindowPlacement(key, &analyzer, "Analyzer", true, false);
  EXPECT_FALSE(analyzer.isMaximized()) << "a hidden window is not maximized without the flag";
  EXPECT_FALSE(analyzer.isVisible());
}

// Runs for real under `xvfb-run -s "-screen 0 1920x1080x24"` (the WindowPlacementOnXvfb test);
// elsewhere it skips, unless CHROMLET_EXPECT_XVFB says that screen must be there.
TEST(WindowPlacementXvfb, ClampsToTheMonitor) {
  App();
  const QScreen* screen = QGuiApplication::primaryScreen();
  const bool xvfb = QGuiApplication::platformName() == "xcb" && screen != nullptr &&
                    screen->geometry() == QRect(0, 0, 1920, 1080) &&
                    QGuiApplication::screens().size() == 1;
  if (!xvfb) {
    if (std::getenv("CHROMLET_EXPECT_XVFB") != nullptr)
      FAIL() << "no single 1920 x 1080 X screen; platform "
             << QGuiApplication::platformName().toStdString();
    GTEST_SKIP() << "needs a single 1920 x 1080 X screen";
  }
  SettingsSandbox sandbox;
  Store("Wide", {{"WindowVisible", 1},
                 {"WindowLeft", 5000},
                 {"WindowTop", 100},
                 {"WindowWidth", 800},
                 {"WindowHeight", 600}});
  Store("Small", {{"WindowVisible", 1},
                  {"WindowLeft", 1900},
                  {"WindowTop", 2000},
                  {"WindowWidth", 50},
                  {"WindowHeight", 50}});
  TSettingsStore key;
  ASSERT_TRUE(key.OpenKey(kKey, false));

  QWidget wide;
  ASSERT_TRUE(LoadWindowPlacement(key, &wide, "Wide", true, false));
  QWidget small;
  ASSERT_TRUE(LoadWindowPlacement(key, &small, "Small", true, false));
  // Lets Qt take in the window system's replies before the geometry is compared.
  QApplication::processEvents();
  // The right edge limits the left: 1920 - 800 = 1120. The top of 100 already fits and stays.
  EXPECT_EQ(wide.geometry(), QRect(1120, 100, 800, 600));
  // The size is raised from 50 to 100 first, and the position follows from the new size: 1920 -
  // 100 = 1820 and 1080 - 100 = 980.
  EXPECT_EQ(small.geometry(), QRect(1820, 980, 100, 100));
}

}  // namespace
}  // namespace chromlet
