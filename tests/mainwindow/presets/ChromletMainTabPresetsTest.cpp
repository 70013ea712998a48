// Tab presets from the pages' popup menus: each item writes its own step as tag text, the A/B
// grid preset loads back into the current A/B block only; and the developer dumps of
// Ctrl+Shift+C.
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "components/gui/GSwitch.h"
#include "components/gui/KivRadioGroup.h"
#include "core/UnicodeText.h"
#include "grading/ChromletPresets.h"
#include "grading/Controller.h"
#include "grading/LUTProcessing_2DCurves.h"
#include "grading/LUTProcessing_ABGrid.h"
#include "grading/LUTProcessing_CLGrid.h"
#include "grading/LUTProcessing_EffectChain.h"
#include "grading/LUTProcessing_Masks.h"
#include "grading/LUTProcessing_Volume.h"
#include "mainwindow/ChromletMain_Keyboard.h"
#include "tests/mainwindow/presets/MainFormFixture.h"

namespace chromlet {
namespace {

using TTabPresetsFixture = TMainFormFixture;

// Binary mode keeps line endings untranslated, so the result can be compared byte for byte with
// the text in memory. A file that cannot be opened gives an empty string.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The table pairs each menu item with the step it must write. The loop triggers the item and
// compares the file with GetXMLFor of that step, then the test turns to the page's menu button,
// the fallback step and a save that fails.
TEST_F(TTabPresetsFixture, EachMenuItemWritesItsStep) {
  TChromletPreset& p = *form->State.Preset;
  struct TCase {
    QMenu* menu;
    const char* item;
    TControlledParameter* step;
  };
  const TCase cases[] = {
      {form->VolumePopupMenu, "mnuVolumeSavePagePresetToFile", p.Volume},
      {form->MasksPopupMenu, "MenuMaskSavePagePresetToFile", p.Mask},
      {form->CLPopupMenu, "menuCLSavePagePresetToFile", p.CLGrid},
      {form->TransformPopupMenu, "mnuABSavePagePresetToFile", p.ABGrid},
      {form->Curves2DPopupMenu, "mnuCurves2DSavePagePresetToFile", p.Curves2D},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.item);
    ASSERT_NE(c.menu, nullptr);
    // Once per menu, whether the page placed it or the shared items added it.
    const QList<QAction*> items = c.menu->findChildren<QAction*>(QString::fromLatin1(c.item));
    // ASSERT rather than EXPECT, because front() below needs an element; a count of 2 would mean
    // the item was added twice.
    ASSERT_EQ(items.size(), 1);
    QAction* item = items.front();
    EXPECT_TRUE(c.menu->actions().contains(item));
    EXPECT_EQ(form->TabPresetStep(item), c.step);
    const std::string file = folder.filePath(QString::fromLatin1(c.item) + QStringLiteral(".lux")).toStdString();
    std::string askedFilter;
    // The hook answers with a path in place of the user and notes the filter it was given. It
    // holds references to file and askedFilter, which live for one round of the loop, so it is
    // cleared right after the trigger.
    form->AskTabPresetFileName = [&](const std::string& filter) {
      askedFilter = filter;
      return UTF8ToWide(file);
    };
    item->trigger();
    form->AskTabPresetFileName = nullptr;
    EXPECT_EQ(askedFilter, "Chromlet XML Preset (*.lux)|*.lux|*.*|*.*");
    EXPECT_EQ(Slurp(file), p.GetXMLFor(c.step));
    EXPECT_EQ(LastNotification(), u"Tab preset is saved.");
  }
  // The 2D curves page's menu button opens its menu.
  ASSERT_NE(form->Curves2DMenuGlyphSwitch, nullptr);
  // The button can be visible only while its page is showing, so page 5 is selected and the event
  // loop gets 20 ms before the check.
  form->PagesRadioGroup->SetItemIndex(5);
  form->ShowPage(5);
  QTest::qWait(20);
  ASSERT_TRUE(form->Curves2DMenuGlyphSwitch->isVisible());
  QTest::mouseClick(form->Curves2DMenuGlyphSwitch, Qt::LeftButton);
  // The popup may appear some time after the click; this returns as soon as it is visible and
  // gives up after 2000 ms.
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->Curves2DPopupMenu->isVisible(); }, 2000));
  // Pictures are written only when the variable is set, and before the popup is hidden.
  if (const char* dir = std::getenv("CHROMLET_SHOT_DIR")) {
    form->Curves2DTabSheet->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/curves2d_page.png"));
    form->Curves2DPopupMenu->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/curves2d_popup.png"));
  }
  form->Curves2DPopupMenu->hide();
  // Any other sender writes the volume step; the A/B page also loads.
  EXPECT_EQ(form->TabPresetStep(nullptr), p.Volume);
  ASSERT_NE(form->TransformPopupMenu->findChild<QAction*>(QStringLiteral("LoadABgridpreset1")), nullptr);
  messages.clear();
  // The folder does not exist, so the file cannot be created: the call must return false and leave
  // a message.
  EXPECT_FALSE(form->SaveTabPreset(UTF8ToWide(folder.filePath(QStringLiteral("no/such/folder/x.lux")).toStdString()), p.Mask));
  ASSERT_FALSE(messages.empty());
  EXPECT_NE(messages.back().find("Failed to save Tab preset to "), std::string::npos) << messages.back();
}

TEST_F(TTabPresetsFixture, DeveloperDumpsOnlyInExperimentalMode) {
  // Emptied first, so that text from an earlier test cannot pass the "/CHART:" check at the end.
  QGuiApplication::clipboard()->clear();
  messages.clear();
  // The same key with the same modifiers is sent twice and only this flag changes between them, so
  // the messages can be put down to the flag.
  form->ExperimentalMode = false;
  form->FormKeyDown('C', TKeyModifiers{true, true}, false);
  EXPECT_TRUE(messages.empty());
  form->ExperimentalMode = true;
  form->FormKeyDown('C', TKeyModifiers{true, true}, false);
  // Stops here on another count, since the lines below index 0 to 2. Their order is part of the
  // check: grey lightness, controllers, chart corners.
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0], GreyLightnessDump(form->MonitorProfile, form->ImageProfile));
  EXPECT_EQ(messages[1], form->State.Controllers->DumpText());
  EXPECT_EQ(messages[2], ChartCornersText(form->ChartTool->Grid()));
  EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("/CHART:")))
      << QGuiApplication::clipboard()->text().toStdString();
}

}  // namespace
}  // namespace chromlet
