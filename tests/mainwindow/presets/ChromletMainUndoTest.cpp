// The main window's undo history offscreen: steps, undo and redo with their notifications and
// menu captions, the history window, versions, a new preset's grids, and a step whose stream
// does not load.
#include <gtest/gtest.h>

#include <QAction>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>
#include <string>

#include "components/gui/ChromletHistory.h"
#include "components/gui/QuickStartTip.h"
#include "core/ShowMessageUniversal.h"
#include "grading/ControlledParameter.h"
#include "grading/LUTProcessing_ABGrid.h"
#include "grading/LUTProcessing_Basic.h"
#include "grading/LUTProcessing_CLGrid.h"
#include "grading/models/DisplacementGridDots.h"
#include "colour/LibColorModels.h"
#include "colour/RGBLabXYZ.h"
#include "mainwindow/ChromletMain_Presets.h"
#include "mainwindow/gui/ChromletMain.h"
#include "mainwindow/gui/DocumentMutex_Qt.h"
#include "platform/gui/MainThreadQt.h"
#include "tests/mainwindow/presets/MainFormFixture.h"

namespace chromlet {
namespace {

using TUndoFixture = TMainFormFixture;

// Exposure() is not an exposure setting: the fixture maps it to the x of dot 10 in the A/B
// highlights grid, as (X - start) / 1000 + 0.5. Setting 0.75 therefore moves that dot 250 units
// right of its default. The captions are free text, so their numbers need not match the values
// set.
TEST_F(TUndoFixture, StepsUndoRedoAndTheirCaptions) {
  for (const TUndoRedoList& list : form->UndoLists) {
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Caption(0), "Default preset");
  }
  // A list holding just its opening state has nothing before it, so undo is disabled at a count of
  // 1, not 0.
  EXPECT_FALSE(form->Action("MenuEditUndo1")->isEnabled());
  form->MenuEditUndoClick();
  EXPECT_EQ(LastNotification(), u"No undo steps available");

  // The first Exposure() call records the dot's current x as the zero offset, so it has to come
  // before anything moves the dot; start is then 0.5.
  const float start = Exposure().Value();
  Exposure().SetValue(0.75f);
  form->AddUndoStep("Change Exposure to 2.5", true);
  EXPECT_EQ(LastNotification(), u"Change Exposure to 2.5");
  EXPECT_FALSE(form->State.Unmodified);
  Exposure().SetValue(0.25f);
  form->AddUndoStep("Change Exposure to -2.5");
  EXPECT_EQ(form->CurrentUndoList->Count(), 3);
  EXPECT_TRUE(form->Action("MenuEditUndo1")->isEnabled());
  // The undo caption names the step being left, not the state returned to. Redo names the step it
  // goes forward to, so from the opening state it reads "Change Exposure to 2.5".
  EXPECT_EQ(MenuText("MenuEditUndo1"), QStringLiteral("Undo Change Exposure to -2.5"));
  EXPECT_FALSE(form->Action("MenuEditRedo1")->isEnabled());

  form->MenuEditUndoClick();
  EXPECT_FLOAT_EQ(Exposure().Value(), 0.75f);
  EXPECT_EQ(LastNotification(), u"Undo Change Exposure to -2.5");
  EXPECT_EQ(MenuText("MenuEditRedo1"), QStringLiteral("Redo Change Exposure to -2.5"));
  form->MenuEditUndoClick();
  EXPECT_FLOAT_EQ(Exposure().Value(), start);
  form->MenuEditRedoClick();
  EXPECT_FLOAT_EQ(Exposure().Value(), 0.75f);
  EXPECT_EQ(LastNotification(), u"Redo Change Exposure to 2.5");

  // A new step drops what could have been redone.
  Exposure().SetValue(0.6f);
  // The list stands at index 1 here, so the new step replaces the undone one at index 2 and the
  // count stays 3.
  form->AddUndoStep("Change Exposure to 1");
  EXPECT_FALSE(form->CurrentUndoList->CanRedo());
  form->MenuEditRedoClick();
  EXPECT_EQ(LastNotification(), u"No redo steps available");
  EXPECT_EQ(form->CurrentUndoList->Count(), 3);

  // The history window lists the steps and jumps to one without adding a step.
  QListWidget& lines = *history->HistoryListBox();
  // This has to stop the test on failure, because item() returns null for a missing row and the
  // next lines dereference it.
  ASSERT_EQ(lines.count(), 3);
  EXPECT_EQ(lines.item(0)->text(), QStringLiteral("Default preset"));
  EXPECT_EQ(lines.item(2)->text(), QStringLiteral("Change Exposure to 1"));
  EXPECT_EQ(lines.currentRow(), 2);
  form->SelectHistoryStep(0);
  EXPECT_FLOAT_EQ(Exposure().Value(), start);
  EXPECT_EQ(form->CurrentUndoList->Count(), 3);
  EXPECT_EQ(lines.currentRow(), 0);
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // vector.
  EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(TUndoFixture, VersionsKeepTheirOwnHistory) {
  Exposure().SetValue(0.7f);
  form->AddUndoStep("Change Exposure to 2");
  // "Version 3" carries Tag 3, which is the third version.
  form->Action("MenuEditVersion3")->trigger();
  EXPECT_EQ(form->CurrentVersion, 2);
  EXPECT_EQ(form->CurrentUndoList, &form->UndoLists[2]);
  EXPECT_TRUE(form->Action("MenuEditVersion3")->isChecked());
  EXPECT_FALSE(form->Action("MenuEditVersion1")->isChecked());
  // The third version still has its opening state, so the dot reads its default 0.5 and not the
  // 0.7 set in the first version.
  EXPECT_FLOAT_EQ(Exposure().Value(), 0.5f);
  Exposure().SetValue(0.3f);
  form->AddUndoStep("Change Exposure to -2");
  form->SelectVersion(0);
  EXPECT_FLOAT_EQ(Exposure().Value(), 0.7f);
  EXPECT_EQ(form->UndoLists[0].Count(), 2);
  EXPECT_EQ(form->UndoLists[2].Count(), 2);
  EXPECT_EQ(form->UndoLists[1].Count(), 1);
  // Copying adds one step to the current version only.
  form->CopyFromVersion(2);
  EXPECT_FLOAT_EQ(Exposure().Value(), 0.3f);
  EXPECT_EQ(form->UndoLists[0].Count(), 3);
  EXPECT_EQ(form->UndoLists[0].Caption(2), "Copy state from the other version");
  EXPECT_EQ(form->UndoLists[2].Count(), 2);
}

TEST_F(TUndoFixture, AStepThatDoesNotLoadLeavesTheListWhereItWas) {
  Exposure().SetValue(0.7f);
  form->AddUndoStep("Change Exposure to 2");
  const std::string junk = "JUNKJUNKJUNK";
  // Raw bytes go straight into the list, past the form. The steps are now 0 default, 1 at 0.7 and
  // 2 broken; the next one becomes 3 at 0.8.
  form->CurrentUndoList->AddState(junk.data(), junk.size(), "Broken");
  Exposure().SetValue(0.8f);
  form->AddUndoStep("Change Exposure to 3");
  ASSERT_EQ(form->CurrentUndoList->Current, 3);
  form->MenuEditUndoClick();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Failed to load preset from stream, data corrupt");
  // Undo tried index 2 and failed, so both the position and the live preset must stay as they were
  // at step 3.
  EXPECT_EQ(form->CurrentUndoList->Current, 3);
  EXPECT_FLOAT_EQ(Exposure().Value(), 0.8f);
  // Steps around the broken one still work.
  form->SelectHistoryStep(1);
  EXPECT_FLOAT_EQ(Exposure().Value(), 0.7f);
  EXPECT_EQ(form->CurrentUndoList->Current, 1);
}

TEST(NewPresetGrids, DefaultGridSizeTexts) {
  struct TCase {
    const char* text;
    int32_t division;
    bool circular;
  };
  // Empty text gives 6 and square, and a lone "C" keeps the 6 but turns circular. "2" comes out as
  // 4, and a number too large for int32_t falls back to 6.
  for (const TCase& c : {TCase{"", 6, false}, TCase{"8C", 8, true}, TCase{"12", 12, false}, TCase{"32C", 32, true},
                         TCase{"2", 4, false}, TCase{"C", 6, true}, TCase{"99999999999", 6, false}}) {
    SCOPED_TRACE(c.text);
    const TNewGridLayout layout = ParseDefaultGridSize(c.text);
    EXPECT_EQ(layout.Division, c.division);
    EXPECT_EQ(layout.Circular, c.circular);
  }
  // The preferences keep the item; none chosen and an item past the list read as no text.
  EXPECT_EQ(DefaultGridSizeText(8), "8C");
  EXPECT_EQ(DefaultGridSizeText(0), "4");
  EXPECT_EQ(DefaultGridSizeText(-1), "");
  EXPECT_EQ(DefaultGridSizeText(14), "");
}

TEST_F(TUndoFixture, NewPresetLaysOutTheGrids) {
  // The preference is an index into the list of sizes, not a size: 8 matches "8C" by coincidence,
  // while 3 further down means "12".
  prefs.Values.DefaultGridSize = 8;  // "8C"
  prefs.Values.DefaultColorModel = 10;
  // This also fixes the zero offset before the dot moves, so 0.5 after NewPreset means dot 10 is
  // back at its former x.
  Exposure().SetValue(0.9f);
  form->NewPreset(false);
  // The reference is used again after the second NewPreset, which relies on that call refilling
  // the same preset object.
  TChromletPreset& preset = *form->State.Preset;
  EXPECT_FLOAT_EQ(Exposure().Value(), 0.5f);
  EXPECT_EQ(preset.ColorModelParameter->Value(), 10);
  const TColorModelRecord* record = ColorModelRecordOf(10);
  ASSERT_NE(record, nullptr);
  const int32_t bound = static_cast<int32_t>(std::lround(1170.0 * record->Scale));
  for (TControlledParameterGrid* g : {preset.ABGrid->Highlights, preset.ABGrid->Shadows}) {
    // A circular grid has as many columns as its division, 8 here, while a square one has one
    // more: "12" gives 13 below.
    EXPECT_EQ(g->Grid->Cols, 8);
    EXPECT_EQ(g->Grid->Rows, 8);
    EXPECT_TRUE(g->Grid->Circular);
    EXPECT_EQ(g->Grid->MaxX, bound);
    EXPECT_EQ(g->Grid->MinY, -bound);
  }
  for (TControlledParameterGrid* g : {preset.CLGrid->AL, preset.CLGrid->BL}) {
    EXPECT_EQ(g->Grid->Cols, 9);
    EXPECT_EQ(g->Grid->Rows, 9);
    EXPECT_FALSE(g->Grid->Circular);
  }
  prefs.Values.DefaultGridSize = 3;  // "12"
  form->NewPreset(false);
  EXPECT_EQ(preset.ABGrid->Highlights->Grid->Cols, 13);
  // The preferred colour model is still 10, yet the square grid reaches 1000 and not the scaled
  // bound expected of the circular one.
  EXPECT_EQ(preset.ABGrid->Highlights->Grid->MaxX, 1000);
  EXPECT_FALSE(preset.ABGrid->Highlights->Grid->Circular);
}

}  // namespace
}  // namespace chromlet
