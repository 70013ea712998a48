// The binding table of the tool pages and the stage arithmetic of their change handlers.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "grading/ChromletPresets.h"
#include "grading/Controller.h"
#include "mainwindow/ChromletMain_Binding.h"

namespace chromlet {
namespace {

// Walks the whole table against one full preset. The two sets live across all rows, so a parameter
// or controller number that comes back in a later row fails there, with that row named.
TEST(BindingTable, RowsBindingsAndEveryParameterOfAFullPreset) {
  // Rows and bindings are counted apart because one row may resolve to several parameters, picked
  // by the index given to Resolve.
  EXPECT_EQ(BindingTable().size(), 106u);
  EXPECT_EQ(BindingCount(), 109);
  TControllersArray controllers;
  TChromletPreset preset(&controllers);
  std::set<const TControlledParameter*> seen;
  std::set<int32_t> numbers;
  for (const TBindingRow& row : BindingTable()) {
    // An ASSERT, so the test ends here before Resolve is asked for a parameter of a step the
    // preset lacks.
    ASSERT_TRUE(StepExists(preset, row.Step)) << row.Control;
    for (int32_t i = 0; i < row.Bindings; ++i) {
      const TControlledParameter* p = row.Resolve(preset, i);
      ASSERT_NE(p, nullptr) << row.Control << " " << i;
      // No parameter is bound twice.
      EXPECT_TRUE(seen.insert(p).second) << row.Control << " " << row.Parameter;
      // Comparing for equality checks both directions: a curve under a row of another kind fails,
      // and so does a Curve row whose parameter is no curve. Grids work the same way.
      const bool curve = dynamic_cast<const TControlledParameterCurve*>(p) != nullptr;
      const bool grid = dynamic_cast<const TControlledParameterGrid*>(p) != nullptr;
      EXPECT_EQ(curve, row.Kind == TBindingKind::Curve) << row.Control;
      EXPECT_EQ(grid, row.Kind == TBindingKind::Grid) << row.Control;
    }
    // Zero may be shared by many rows; other numbers must be unique.
    if (row.Number != 0) {
      EXPECT_TRUE(numbers.insert(row.Number).second) << "controller " << row.Number << " twice";
    }
  }
  // The preset-level rows reach the preset's own parameters.
  EXPECT_EQ(FindBindingRow("ColorModelComboBox")->Resolve(preset, 0), preset.ColorModelParameter);
  EXPECT_EQ(FindBindingRow("TransformHueTwistKnob")->Resolve(preset, 0), preset.HueTwist);
  EXPECT_EQ(FindBindingRow("PagesRadioGroup")->Index, 0);
  EXPECT_EQ(FindBindingRow("NoSuchControl"), nullptr);
}

TEST(BindingTable, TagsOfTheControls) {
  struct TCase {
    const char* Control;
    int32_t Tag;
  };
  // The first element names TCase so that the type of the braced list can be deduced.
  for (const TCase& c : {TCase{"TransformSaturationKnob", 3}, {"TransformHueTwistKnob", 3}, {"TransformBrightnessKnob", 1},
                         {"VolumeLightenGlyphScrollBar", 2}, {"VolumeModeComboBox", 1}, {"GrandMasterOpacityScrollBar", 0},
                         {"DisplacementGridBox1", 0}, {"PagesRadioGroup", 0}, {"ResetGridButton", 0}})
    EXPECT_EQ(ControlTag(c.Control), c.Tag) << c.Control;
}

TEST(StageDrop, FromStageTable) {
  struct TCase {
    int32_t From;
    int32_t FirstStage;
    bool MaskKey;
    TChromletDistributionCalculator Flags;
  };
  const TChromletDistributionCalculator all{true, true, true, true, true, true, false};
  const TChromletDistributionCalculator from4{false, false, true, true, true, true, false};
  const TChromletDistributionCalculator from5{false, false, false, false, true, true, false};
  const TChromletDistributionCalculator none{};
  // From 1 to 7 the first stage is From - 1, and 999 ends at 6 like 7. Only -1 and 0 raise
  // MaskKey; 3 starts at stage 2 yet still raises the full set.
  for (const TCase& c : {TCase{-1, 0, true, all}, {0, 0, true, all}, {1, 0, false, all}, {3, 2, false, all},
                         {4, 3, false, from4}, {5, 4, false, from5}, {6, 5, false, none}, {7, 6, false, none},
                         {999, 6, false, none}}) {
    const TStageDrop drop = StageDropOf(c.From);
    EXPECT_EQ(drop.FirstStage, c.FirstStage) << c.From;
    EXPECT_EQ(drop.MaskKey, c.MaskKey) << c.From;
    // Fresh flags for each case, since Apply keeps raised ones and an earlier case would show
    // through.
    TChromletDistributionCalculator flags;
    drop.Apply(flags);
    EXPECT_EQ(flags, c.Flags) << c.From;
  }
  // Flags already raised stay raised.
  TChromletDistributionCalculator flags;
  flags.ExtLutDirty = flags.ABDirty = true;
  // 999 raises nothing itself, so both flags can only survive if Apply leaves them alone.
  StageDropOf(999).Apply(flags);
  EXPECT_TRUE(flags.ExtLutDirty && flags.ABDirty);
}

}  // namespace
}  // namespace chromlet
