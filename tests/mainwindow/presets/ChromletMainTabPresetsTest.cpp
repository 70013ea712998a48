// Tab presets from the pages' popup menus: each item writes its own step as tag text, the A/B
// grid preset loads back into the current A/B block only; and the developer dumps of
// Ctrl+Shift+C.
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>

#include <fstream>
#include <sstream>
#include <string>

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

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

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
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.item);
    ASSERT_NE(c.menu, nullptr);
    const QAction* item = c.menu->findChild<QAction*>(QString::fromLatin1(c.item));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(form->TabPresetStep(item), c.step);
    const std::string file = folder.filePath(QString::fromLatin1(c.item) + QStringLiteral(".lux")).toStdString();
    ASSERT_TRUE(form->SaveTabPreset(UTF8ToWide(file), form->TabPresetStep(item)));
    EXPECT_EQ(Slurp(file), p.GetXMLFor(c.step));
    EXPECT_EQ(LastNotification(), u"Tab preset is saved.");
  }
  // Any other sender writes the volume step; the A/B page also loads.
  EXPECT_EQ(form->TabPresetStep(nullptr), p.Volume);
  ASSERT_NE(form->TransformPopupMenu->findChild<QAction*>(QStringLiteral("LoadABgridpreset1")), nullptr);
  messages.clear();
  EXPECT_FALSE(form->SaveTabPreset(UTF8ToWide(folder.filePath(QStringLiteral("no/such/folder/x.lux")).toStdString()), p.Mask));
  ASSERT_FALSE(messages.empty());
  EXPECT_NE(messages.back().find("Failed to save Tab preset to "), std::string::npos) << messages.back();
}

TEST_F(TTabPresetsFixture, DeveloperDumpsOnlyInExperimentalMode) {
  QGuiApplication::clipboard()->clear();
  messages.clear();
  form->ExperimentalMode = false;
  form->FormKeyDown('C', TKeyModifiers{true, true}, false);
  EXPECT_TRUE(messages.empty());
  form->ExperimentalMode = true;
  form->FormKeyDown('C', TKeyModifiers{true, true}, false);
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0], GreyLightnessDump(form->MonitorProfile, form->ImageProfile));
  EXPECT_EQ(messages[1], form->State.Controllers->DumpText());
  EXPECT_EQ(messages[2], ChartCornersText(form->ChartTool->Grid()));
  EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("/CHART:")))
      << QGuiApplication::clipboard()->text().toStdString();
}

}  // namespace
}  // namespace chromlet
