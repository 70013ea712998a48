// The preferences' checks the A/B and C/L plots depend on tell the main window at each click;
// the other checks do not.
#include <QCheckBox>
#include <QTest>

#include <gtest/gtest.h>

#include "tests/windows/gui/WindowsGuiApp.h"
#include "windows/gui/ChromletPreferences.h"

namespace chromlet {
namespace {

TEST(PreferencesRedraw, TheBorderPlanesGroupAsksForTheRedraw) {
  testing::WindowsGuiApplication();
  TChromletPreferencesForm form;
  int calls = 0;
  form.OnBorderColorPlanesClick = [&] { ++calls; };
  form.show();
  struct TCase {
    const char* Name;
    int Calls;
  };
  for (const TCase c : {TCase{"BorderColorPlanesCheckBox", 1}, TCase{"WarnAboutLogLoadingCheckBox", 1},
                        TCase{"LoadLUTPresetsCheckBox", 1}, TCase{"AllowStatisticsCheckBox", 1},
                        TCase{"SquareABCheckBox", 0}, TCase{"ConfirmExitCheckBox", 0}}) {
    SCOPED_TRACE(c.Name);
    QCheckBox* box = form.CheckBox(c.Name);
    ASSERT_NE(box, nullptr);
    calls = 0;
    box->click();
    EXPECT_EQ(calls, c.Calls);
    // Set from code (a settings load), nothing is asked.
    calls = 0;
    box->setChecked(!box->isChecked());
    EXPECT_EQ(calls, 0);
  }
}

}  // namespace
}  // namespace chromlet
