// The tool pages of the real window, offscreen: the binding walk over the controls that exist,
// the stage invalidation, the page selector and its switches, the A/B grids' commands and
// their bad input, and the grids' state after a failed command.
#include <gtest/gtest.h>

#include <QAction>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "components/gui/DisplacementGrid.h"
#include "components/gui/GSwitch.h"
#include "components/gui/GlyphScrollBar.h"
#include "components/gui/GlyphScrollBarWithCaption.h"
#include "components/gui/KivComboBox.h"
#include "components/gui/KivPanel.h"
#include "components/gui/KivRadioGroup.h"
#include "components/gui/LabelBox.h"
#include "core/UnicodeText.h"
#include "core/gui/WindowHelpers_Qt.h"
#include "grading/ChromletPresets.h"
#include "grading/LUTProcessing_ABGrid.h"
#include "grading/LUTProcessing_ModelCurves.h"
#include "grading/LUTProcessing_ModelSaturation.h"
#include "grading/LUTProcessing_RGBCurves.h"
#include "grading/LUTProcessing_Volume.h"
#include "mainwindow/gui/ChromletMain.h"
#include "mainwindow/gui/DocumentMutex_Qt.h"
#include "platform/gui/MainThreadQt.h"
#include "tests/lut/LutFormatsTestSupport.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/HeavyPreset.h"
#include "tests/support/MessageCapture.h"
#include "tests/mainwindow/gui/MainFormTest.h"
#include "tests/mainwindow/gui/MainWindowGuiApp.h"

namespace chromlet {
namespace {

std::vector<float> Planes(const T3DLut& lut) {
  std::vector<float> v;
  const int64_t n = lut.NodeCount();
  for (const float* plane : {lut.PlaneR, lut.PlaneG, lut.PlaneB})
    if (plane != nullptr) v.insert(v.end(), plane, plane + n);
  return v;
}

// Where two byte strings first differ (npos when equal), so a failure names a place.
size_t FirstDifference(const std::string& a, const std::string& b) {
  if (a == b) return std::string::npos;
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return i;
}

std::string PresetBytes(TChromletPreset& preset) {
  std::ostringstream out;
  SavePresetInCurrentForm(preset, out, false);
  return out.str();
}

float MaxDifference(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return 1;
  float worst = 0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
  return worst;
}

struct TPagesFixture : testing::TMainFormTest {
  void SetUp() override { MakeForm(); }
  // A synchronous bake of the current preset; the result's planes.
  std::vector<float> Bake() {
    form->State.UpdateImage(true, true);
    return Planes(*form->State.ResultLut);
  }
  T2DEnvelopeDots& Grid1() { return *form->DisplacementGridBox1->EditedGrid(); }
  void AllStagesValid() {
    for (T3DLut& s : form->State.PresetCalculator->StageLuts) s.Valid = true;
    form->State.PresetCalculator->MaskSourceLut.Valid = true;
    form->Distributions = {};
  }
};

TEST_F(TPagesFixture, TheTransformPageIsBuiltAndBound) {
  Show();
  ASSERT_NE(form->PagesRadioGroup, nullptr);
  EXPECT_EQ(form->PagesRadioGroup->ItemIndex(), 2);
  EXPECT_EQ(form->PageControl1->currentWidget(), form->ABGridTabSheet);
  EXPECT_EQ(form->ActiveGridBox, form->DisplacementGridBox1);
  EXPECT_EQ(form->DisplacementGridBox1->Parameter(), Preset().ABGrid->Highlights);
  EXPECT_EQ(form->DisplacementGridBox2->Parameter(), Preset().ABGrid->Shadows);
  EXPECT_EQ(form->TransformSaturationKnob->Parameter(), Preset().ModelSaturation->Saturation);
  EXPECT_EQ(form->TransformSaturationKnob->GetValue(), 100);
  // What is not on the pages yet waits for its page.
  const std::vector<std::string> waiting = form->WaitingBindings();
  EXPECT_EQ(std::count(waiting.begin(), waiting.end(), "TransformSaturationKnob"), 0);
  EXPECT_EQ(std::count(waiting.begin(), waiting.end(), "ChannelMixerDisplacementGridBox"), 0);
  // Only the log panel's four sliders and the colour model selector have no control yet.
  for (const std::string& name : waiting)
    EXPECT_TRUE(name == "LogRecoveryGlyphScrollBar" || name == "ColorRecoveryGlyphScrollBar" ||
                name == "BlacksGlyphScrollBar" || name == "DynamicRangeScrollBar" || name == "ColorModelComboBox")
        << name;
  EXPECT_TRUE(messages->Texts().empty()) << messages->Texts().front();
}

// For every row whose control exists: bound to its parameter; a user's move changes the
// parameter, records one step of the row's name and changes the bake; an outside (MIDI) write
// moves the control without a step; rebinding records nothing and asks for nothing.
TEST_F(TPagesFixture, BindingWalkOverTheControlsThatExist) {
  Show();
  {
    const TDocumentMutex::TMainScope held(form->State.DocumentMutex, true);
    testing::MakeHeavyPreset(Preset());
  }
  form->BindControlsToPreset();
  form->InvalidateStages(0);
  // A first bake posts the version-1 curve switch into the curve steps; the fixture's step is
  // taken after it.
  Bake();
  QTest::qWait(20);
  form->AddUndoStep("Heavy preset");
  TChromletMainForm& f = *form;
  auto clickSwitch = [](TGlyphSwitch* s) { QTest::mouseClick(s, Qt::LeftButton, Qt::NoModifier, QPoint(s->width() / 2, s->height() / 2)); };
  auto slider = [](TGlyphScrollBarWithCaption* s, int32_t v) {
    s->SetValue(v);
    s->OnChangeEnd(s);
  };
  auto dragDot = [](TDisplacementGridBox* box) {
    const T2DEnvelopeDots& g = *box->EditedGrid();
    TGridPoint p{};
    const TDotPoint d = g.Dots[3][5];
    box->Calibrate(d.X, d.Y, p, true);
    QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, QPoint(p.X, p.Y));
    QTest::mouseMove(box, QPoint(p.X + 12, p.Y + 9));
    QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, QPoint(p.X + 12, p.Y + 9));
  };
  struct TMove {
    std::function<void()> Move;
    std::string Undo;
  };
  const std::map<std::string, TMove> moves = {
      {"TransformSaturationKnob", {[&] { slider(f.TransformSaturationKnob, 150); }, "Change Saturation to 150"}},
      {"TransformContrastKnob", {[&] { slider(f.TransformContrastKnob, 40); }, "Change Contrast to 40"}},
      {"TransformPivotKnob", {[&] { slider(f.TransformPivotKnob, 30); }, "Change Pivot to 30"}},
      {"TransformHueTwistKnob", {[&] { slider(f.TransformHueTwistKnob, 40); }, "Change Hue twist to 40"}},
      {"TransformWhiteBalanceKnob", {[&] { slider(f.TransformWhiteBalanceKnob, 300); }, "Change Temp. to 30.0"}},
      {"TransformTintKnob", {[&] { slider(f.TransformTintKnob, -300); }, "Change Tint to -30.0"}},
      {"TransformExposureKnob", {[&] { slider(f.TransformExposureKnob, 40); }, "Change Exposure to 2.00"}},
      {"TransformBrightnessKnob", {[&] { slider(f.TransformBrightnessKnob, 40); }, "Change Brightness to 2.00"}},
      {"ShadowsHighlightsBalanceScrollBar",
       {[&] {
          f.ShadowsHighlightsBalanceScrollBar->SetValue(60);
          f.ShadowsHighlightsBalanceScrollBar->OnChangeEnd(f.ShadowsHighlightsBalanceScrollBar);
        },
        "Set A/B grid Shadows/Highlights threshold"}},
      {"AffectHighlightsCheckBox", {[&] { clickSwitch(f.AffectHighlightsCheckBox); }, "Turn off Highlights"}},
      {"AffectShadowsCheckBox", {[&] { clickSwitch(f.AffectShadowsCheckBox); }, "Turn off Shadows"}},
      {"DoubleCheckBox", {[&] { clickSwitch(f.DoubleCheckBox->Switch()); }, "Switch Double Grid Off"}},
      {"ABLumaModeComboBox", {[&] { f.ABLumaModeComboBox->SetSelectorPosition(3); }, "Switch A/B Luminance Mode"}},
      {"DisplacementGridBox1", {[&] { dragDot(f.DisplacementGridBox1); }, "A/B Grid: move point 3,5"}},
      {"DisplacementGridBox2", {[&] { dragDot(f.DisplacementGridBox2); }, "A/B Grid: move point 3,5"}},
  };
  int32_t walked = 0;
  std::vector<std::string> noBakeChange;
  for (const TBindingRow& row : BindingTable()) {
    QWidget* control = f.BoundControl(row.Control);
    if (control == nullptr) continue;
    // The later pages' controls have walks of their own (tests/mainwindow/gui/tools).
    if (row.Kind == TBindingKind::PageSwitch ? row.Control != "PagesRadioGroup"
                                             : moves.find(std::string(row.Control)) == moves.end())
      continue;
    for (int32_t i = 0; i < row.Bindings; ++i) {
      TControlledParameter* p = row.Resolve(Preset(), i);
      ASSERT_NE(p, nullptr) << row.Control;
      const TBoundControl* bound = p->Controller;
      if (row.Kind == TBindingKind::PageSwitch) {
        EXPECT_EQ(bound, static_cast<TBoundControl*>(f.PagesRadioGroup->GetSwitchControl(row.Index))) << row.Control << " " << row.Index;
      } else if (auto* check = qobject_cast<TKivCheckBox*>(control)) {
        EXPECT_EQ(bound, static_cast<TBoundControl*>(check->Switch())) << row.Control;
      } else {
        EXPECT_EQ(dynamic_cast<const QWidget*>(bound), control) << row.Control;
      }
    }
    ++walked;
    const auto before = Bake();
    const std::string bytes = PresetBytes(Preset());
    const int32_t steps = f.UndoStepsRecorded;
    if (row.Kind == TBindingKind::PageSwitch) {
      const bool wasOn = f.PagesRadioGroup->GetSwitchState(row.Index);
      clickSwitch(f.PagesRadioGroup->GetSwitchControl(row.Index));
      EXPECT_NE(f.PagesRadioGroup->GetSwitchState(row.Index), wasOn) << row.Index;
      EXPECT_EQ(f.LastUndoStepName, std::string(wasOn ? "Turn off " : "Turn on ") + WideToUTF8(f.PageName(row.Index)) + " tab");
    } else {
      const auto it = moves.find(std::string(row.Control));
      ASSERT_NE(it, moves.end()) << "no move for " << row.Control;
      it->second.Move();
      EXPECT_EQ(f.LastUndoStepName, it->second.Undo) << row.Control;
    }
    // The A/B grid's drag also switches its page on (one more step, as the page switch records).
    EXPECT_GE(f.UndoStepsRecorded, steps + 1) << row.Control;
    EXPECT_LE(f.UndoStepsRecorded, steps + 2) << row.Control;
    const std::string moved = PresetBytes(Preset());
    EXPECT_TRUE(moved != bytes) << row.Control << ": the parameter did not change";
    if (Bake() == before) noBakeChange.push_back(std::string(row.Control) + " " + std::to_string(row.Index));
    // Undo gives back the bytes before the move, redo the moved ones.
    const int32_t made = f.UndoStepsRecorded - steps;
    for (int32_t k = 0; k < made; ++k) f.Undo();
    EXPECT_EQ(FirstDifference(PresetBytes(Preset()), bytes), std::string::npos) << row.Control << " " << row.Index << ": undo";
    for (int32_t k = 0; k < made; ++k) f.MenuEditRedoClick();
    EXPECT_EQ(FirstDifference(PresetBytes(Preset()), moved), std::string::npos) << row.Control << ": redo";
  }
  // Seven page switches and the fifteen A/B and basic-panel controls.
  EXPECT_EQ(walked, 7 + 15);
  // Rows that cannot change this preset's bake, with their reasons:
  // - Brightness: the fixture decodes a camera log, and then the exposure slider works instead;
  // - the A/B luma mode: the walk has just switched both Affect switches off, so the A/B grids
  //   and their dot values act on no colour.
  std::vector<std::string> expectedSame = {"TransformBrightnessKnob 0", "ABLumaModeComboBox 0"};
  EXPECT_EQ(noBakeChange, expectedSame);

  // Outside writes through the controllers array move the sliders and record nothing (a
  // selector's change handler records its step whoever moves it).
  const int32_t steps = f.UndoStepsRecorded;
  f.State.Controllers->SetControllerValueSByNumber(5, 0.25f);
  EXPECT_EQ(f.TransformSaturationKnob->GetValue(), 50);
  EXPECT_FLOAT_EQ(Preset().ModelSaturation->Saturation->Value(), 0.25f);
  f.State.Controllers->SetControllerValueSByNumber(56, 0.9f);
  EXPECT_EQ(f.TransformPivotKnob->GetValue(), 90);
  // Out of range: the control keeps to its range.
  f.State.Controllers->SetControllerValueSByNumber(5, 1.7f);
  EXPECT_EQ(f.TransformSaturationKnob->GetValue(), 200);
  EXPECT_EQ(f.UndoStepsRecorded, steps);
  f.State.Controllers->SetControllerValueSByNumber(33, 1.0f);
  EXPECT_EQ(f.ABLumaModeComboBox->SelectorPosition(), 3);

  // Rebinding: no step, no request.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !f.State.LutCalculator->Busy() && !f.State.LutCalculator->Request(); }, 20000));
  const int32_t stepsBefore = f.UndoStepsRecorded;
  const int32_t runs = f.State.LutCalculator ? f.State.LutCalculator->Calculations() : 0;
  f.BindControlsToPreset();
  QTest::qWait(50);
  EXPECT_EQ(f.UndoStepsRecorded, stepsBefore);
  EXPECT_EQ(f.State.LutCalculator ? f.State.LutCalculator->Calculations() : 0, runs);
  EXPECT_FALSE(f.State.LutCalculator && f.State.LutCalculator->Request());
}

TEST_F(TPagesFixture, InvalidateStagesTable) {
  // Before the first showing nothing happens, even from 0.
  AllStagesValid();
  form->InvalidateStages(0);
  for (const T3DLut& s : form->State.PresetCalculator->StageLuts) EXPECT_TRUE(s.Valid);
  EXPECT_TRUE(form->State.PresetCalculator->MaskSourceLut.Valid);
  EXPECT_EQ(form->Distributions, TChromletDistributionCalculator{});
  Show();
  struct TCase {
    int32_t From;
    int32_t FirstDropped;  // 6: none
    bool MaskKey;
    TChromletDistributionCalculator Flags;
  };
  const TChromletDistributionCalculator all{true, true, true, true, true, true, false};
  for (const TCase& c : {TCase{-1, 0, true, all}, {0, 0, true, all}, {1, 0, false, all}, {3, 2, false, all},
                         {4, 3, false, {false, false, true, true, true, true, false}},
                         {6, 5, false, {}}, {7, 6, false, {}}, {999, 6, false, {}}}) {
    form->State.LutCalculator->Block();
    AllStagesValid();
    form->InvalidateStages(c.From);
    for (int32_t i = 0; i < 6; ++i)
      EXPECT_EQ(form->State.PresetCalculator->StageLuts[size_t(i)].Valid, i < c.FirstDropped) << c.From << " stage " << i;
    EXPECT_EQ(form->State.PresetCalculator->MaskSourceLut.Valid, !c.MaskKey) << c.From;
    EXPECT_EQ(form->Distributions, c.Flags) << c.From;
    form->State.LutCalculator->Unblock();
  }
}

TEST_F(TPagesFixture, PageSelectorSwitchesAndMenu) {
  Show();
  TKivRadioGroup& pages = *form->PagesRadioGroup;
  // Next and previous wrap and skip empty buttons.
  pages.Items().Put(3, u"");
  pages.SetItemIndex(2);
  form->MenuWindowNextPageClick();
  EXPECT_EQ(pages.ItemIndex(), 4);
  pages.SetItemIndex(6);
  form->MenuWindowNextPageClick();
  EXPECT_EQ(pages.ItemIndex(), 0);
  form->MenuWindowPrevPageClick();
  EXPECT_EQ(pages.ItemIndex(), 6);
  pages.SetItemIndex(4);
  form->MenuWindowPrevPageClick();
  EXPECT_EQ(pages.ItemIndex(), 2);
  EXPECT_EQ(form->PageControl1->currentWidget(), form->ABGridTabSheet);

  // The A/B switch: six views stale, no stage dropped, its step follows, one step named.
  form->State.LutCalculator->Block();
  AllStagesValid();
  form->Turncurrenttabonoff1Click();
  EXPECT_TRUE(Preset().ABGrid->Enabled->Value() == 1);
  for (const T3DLut& s : form->State.PresetCalculator->StageLuts) EXPECT_TRUE(s.Valid);
  // The external LUT's flag is cleared again by the diagram's redraw.
  EXPECT_EQ(form->Distributions, (TChromletDistributionCalculator{false, true, true, true, true, true, false}));
  EXPECT_EQ(form->LastUndoStepName, "Turn on A/B tab");
  form->State.LutCalculator->Unblock();

  // Ctrl-click on the A/B switch: the grids reset and the page off.
  T2DEnvelopeDots& g = Grid1();
  g.Dots[2][2].X += 150;
  g.Dots[2][2].Pinned = 1;
  TGlyphSwitch* ab = pages.GetSwitchControl(2);
  QTest::mouseClick(ab, Qt::LeftButton, Qt::ControlModifier, QPoint(ab->width() / 2, ab->height() / 2));
  EXPECT_FALSE(pages.GetSwitchState(2));
  EXPECT_EQ(Preset().ABGrid->Enabled->Value(), 0);
  EXPECT_TRUE(g.IsAtStart());

  // Under the update lock the switches record nothing, but the curve steps follow the Curves
  // switch.
  const int32_t steps = form->UndoStepsRecorded;
  ++form->State.UpdateLock;
  pages.SetSwitchState(4, true);
  --form->State.UpdateLock;
  EXPECT_EQ(form->UndoStepsRecorded, steps);
  EXPECT_EQ(Preset().CurvesEnabled->Value(), 1);
  EXPECT_EQ(Preset().ModelCurves->Enabled->Value(), 1);
  EXPECT_EQ(Preset().Curves->Enabled->Value(), 1);
}

// Every page: "Randomize current tab" changes the page's step and records one step (Volume and
// C/L have no randomizer); a Ctrl-click on the page's switch then resets the step and turns it
// off; turned on again it grades as the untouched page did (some pages' resets leave selectors
// where the randomizer put them, so the bake is compared, not the bytes).
TEST_F(TPagesFixture, EveryPagesRandomizeAndCtrlClickReset) {
  Show();
  TKivRadioGroup& pages = *form->PagesRadioGroup;
  const bool randomizes[7] = {true, false, true, false, true, true, true};
  for (int32_t b = 0; b < 7; ++b) {
    SCOPED_TRACE("page " + std::to_string(b));
    pages.SetItemIndex(b);
    QTest::qWait(5);
    const std::string start = PresetBytes(Preset());
    pages.SetSwitchState(b, true);
    const std::vector<float> neutralBake = Bake();
    pages.SetSwitchState(b, false);
    const int32_t steps = form->UndoStepsRecorded;
    form->Random.seed(11);
    form->MenuRandomizeCurrentPageClick();
    if (randomizes[b]) {
      // The mask alone grades nothing: its curves change, the bake does not.
      if (b == 6) EXPECT_NE(PresetBytes(Preset()), start);
      else EXPECT_GT(MaxDifference(Bake(), neutralBake), 1e-3f);
      EXPECT_GT(form->UndoStepsRecorded, steps);
      EXPECT_TRUE(pages.GetSwitchState(b));
    } else {
      EXPECT_EQ(PresetBytes(Preset()), start);
      EXPECT_EQ(form->UndoStepsRecorded, steps);
      // Something to reset all the same: a dot of the page's grid moved.
      auto* box = qobject_cast<TDisplacementGridBox*>(form->BoundControl(b == 1 ? "VolumeDisplacementGridBox" : "DisplacementGridBoxLA"));
      ASSERT_NE(box, nullptr);
      T2DEnvelopeDots& g = *box->EditedGrid();
      ASSERT_GT(g.DotCount(), 0);
      TDotPoint& d = g.DotAt(g.DotCount() / 2);
      d.X += 120;
      d.Pinned = 1;
      pages.SetSwitchState(b, true);
      EXPECT_GT(MaxDifference(Bake(), neutralBake), 1e-3f);
    }
    TGlyphSwitch* sw = pages.GetSwitchControl(b);
    QTest::mouseClick(sw, Qt::LeftButton, Qt::ControlModifier, QPoint(sw->width() / 2, sw->height() / 2));
    EXPECT_FALSE(pages.GetSwitchState(b));
    // Turned on again, the reset step grades within half an 8-bit level of the untouched one.
    pages.SetSwitchState(b, true);
    const std::vector<float> resetBake = Bake();
    pages.SetSwitchState(b, false);
    EXPECT_LT(MaxDifference(resetBake, neutralBake), 0.5f / 255.0f);
  }
  EXPECT_TRUE(messages->Texts().empty()) << messages->Texts().front();
}

TEST_F(TPagesFixture, VolumeGridDetachedAndMissingStepsKeepTheirBinding) {
  Show();
  TDisplacementGridBox* volume = form->VolumeDisplacementGridBox;
  form->BindControlsToPreset();
  EXPECT_EQ(volume->Parameter(), Preset().Volume->VolumeGrid);
  TVolumeAdjustments* keptVolume = Preset().Volume;
  TABGridAdjustments* keptAB = Preset().ABGrid;
  Preset().Volume = nullptr;
  Preset().ABGrid = nullptr;
  form->BindControlsToPreset();
  EXPECT_EQ(volume->Parameter(), nullptr);
  EXPECT_EQ(form->DisplacementGridBox1->Parameter(), keptAB->Highlights);
  EXPECT_EQ(form->DoubleCheckBox->Switch()->Parameter(), keptAB->Double);
  Preset().Volume = keptVolume;
  Preset().ABGrid = keptAB;
}

TEST_F(TPagesFixture, GridDivisionAndShape) {
  Show();
  struct TCase {
    int32_t Item, Shape, Cols, Rows;
  };
  // Items "4;6;8;12;16;20;24;32".
  for (const TCase& c : {TCase{4, 1, 16, 12}, {4, 0, 17, 17}, {1, 1, 6, 6}, {7, 1, 32, 12}, {0, 0, 5, 5}}) {
    form->ABGridShapeRadioGroup->SetItemIndex(c.Shape);
    form->GridSizeRadioGroup->SetItemIndex(c.Item);
    form->GridSizeRadioGroupClick();
    for (T2DEnvelopeDots* g : {&Grid1(), form->DisplacementGridBox2->EditedGrid()}) {
      EXPECT_EQ(g->Cols, c.Cols) << c.Item << "/" << c.Shape;
      EXPECT_EQ(g->Rows, c.Rows) << c.Item << "/" << c.Shape;
      EXPECT_EQ(g->Circular, c.Shape == 1);
    }
    EXPECT_EQ(form->LastUndoStepName, "Switch grid size");
  }
  EXPECT_TRUE(messages->Texts().empty());
}

// A preset whose grids differ from what the selectors show: binding sets the selectors to the
// grids and leaves the grids alone (setting the shape first used to resample them to the old
// division).
TEST_F(TPagesFixture, BindingShowsThePresetsGridWithoutChangingIt) {
  Show();
  form->ABGridShapeRadioGroup->SetItemIndex(1);
  form->GridSizeRadioGroup->SetItemIndex(2);
  form->GridSizeRadioGroupClick();
  for (T2DEnvelopeDots* g : {&Grid1(), form->DisplacementGridBox2->EditedGrid()}) g->Resample(13, 13, 1000, false);
  const int32_t steps = form->UndoStepsRecorded;
  form->BindControlsToPreset();
  for (T2DEnvelopeDots* g : {&Grid1(), form->DisplacementGridBox2->EditedGrid()}) {
    EXPECT_EQ(g->Cols, 13);
    EXPECT_EQ(g->Rows, 13);
    EXPECT_FALSE(g->Circular);
  }
  EXPECT_EQ(form->ABGridShapeRadioGroup->ItemIndex(), 0);
  EXPECT_TRUE(form->GridSizeRadioGroup->Items().Get(form->GridSizeRadioGroup->ItemIndex()) == u"12");
  EXPECT_EQ(form->UndoStepsRecorded, steps);
}

TEST_F(TPagesFixture, SelectionCommandsOnANineByNineGrid) {
  Show();
  form->ABGridShapeRadioGroup->SetItemIndex(0);
  form->GridSizeRadioGroup->SetItemIndex(2);
  form->GridSizeRadioGroupClick();
  T2DEnvelopeDots& g = Grid1();
  ASSERT_EQ(g.Cols, 9);
  ASSERT_EQ(g.Rows, 9);
  form->ActiveGridBox = nullptr;
  form->SelectAll1Click();  // no active grid on the Transform page: grid 1
  EXPECT_EQ(form->ActiveGridBox, form->DisplacementGridBox1);
  EXPECT_EQ(g.SelectedCount(), 81);
  form->MenuEditInverseSelectionClick();
  EXPECT_EQ(g.SelectedCount(), 0);
  TDotPoint d = g.Dots[4][4];
  d.Selected = 1;
  g.Dots[4][4] = d;
  form->Expandselection1Click();
  EXPECT_EQ(g.SelectedCount(), 5);
  form->Saveselection1Click();
  form->Deselect1Click();
  EXPECT_EQ(g.SelectedCount(), 0);
  form->Restoreselection1Click();
  EXPECT_EQ(g.SelectedCount(), 5);
  // Moved but never pinned: not "moved".
  g.Dots[1][1].X += 40;
  form->Selectallmoveddots1Click();
  EXPECT_EQ(g.SelectedCount(), 0);
  g.Dots[1][1].Pinned = 1;
  form->Selectallpinneddots1Click();
  EXPECT_EQ(g.SelectedCount(), 5);  // the four corners are pinned in a fresh grid
  form->Selectallmoveddots1Click();
  EXPECT_EQ(g.SelectedCount(), 1);
  // A selection saved at another size is not restored.
  form->Saveselection1Click();
  g.SavedSelection.resize(7);
  messages->Clear();
  form->Restoreselection1Click();
  EXPECT_TRUE(testing::MessageCapture::Contains("Can not restore selection: size is different"));
  EXPECT_EQ(g.SelectedCount(), 1);
  // Change-end names.
  g.CurrentCol = 3;
  g.CurrentRow = 5;
  EXPECT_EQ(form->GridChangeEndUndoName(form->DisplacementGridBox1), "A/B Grid: move point 3,5");
  g.CurrentCol = g.CurrentRow = -1;
  EXPECT_EQ(form->GridChangeEndUndoName(form->DisplacementGridBox1), "Transform Grid Move");
  // Pin All pins both grids and follows the button.
  form->PinAllButton->SetState(true);
  EXPECT_TRUE(g.PinnedMode);
  EXPECT_TRUE(form->DisplacementGridBox2->EditedGrid()->PinnedMode);
  form->PinAll1Click();
  EXPECT_FALSE(g.PinnedMode);
}

TEST_F(TPagesFixture, HueSatLumEntriesAndBadText) {
  Show();
  T2DEnvelopeDots& g = Grid1();
  // A dot on the +x axis: hue 90 (0 lies 45 degrees from +y), radius 500.
  form->GridSizeRadioGroup->SetItemIndex(4);
  form->ABGridShapeRadioGroup->SetItemIndex(1);
  form->GridSizeRadioGroupClick();
  g.SelectAll();
  form->UpdateHueSat();
  form->SetPageSwitch(2, true);
  const std::string before = PresetBytes(Preset());
  const int32_t steps = form->UndoStepsRecorded;
  form->SetHueFromText(u"abc");
  form->SetSatFromText(u"");
  EXPECT_TRUE(PresetBytes(Preset()) == before);
  EXPECT_EQ(form->UndoStepsRecorded, steps);
  // Lum takes 0 for a text without a number.
  for (auto& column : g.Dots)
    for (TDotPoint& d : column) d.Value = 9;
  form->SetLumFromText(u"x");
  EXPECT_EQ(form->LastUndoStepName, "Set Points Luminance to 0");
  EXPECT_EQ(+g.Dots[3][3].Value, 0);  // dots are packed: compare values, not references
  form->SetLumFromText(u"-7");
  EXPECT_EQ(form->LastUndoStepName, "Set Points Luminance to -7");
  form->SetHueFromText(u" 12,5deg");
  EXPECT_EQ(form->LastUndoStepName, "Set Hue to 12.50");
  form->SetSatFromText(u"30");
  EXPECT_EQ(form->LastUndoStepName, "Set Saturation to 30.00");
  EXPECT_TRUE(messages->Texts().empty());
}

TEST_F(TPagesFixture, HueBoxDragTurnsTheSelectedDots) {
  Show();
  form->ABGridShapeRadioGroup->SetItemIndex(1);
  form->GridSizeRadioGroup->SetItemIndex(4);
  form->GridSizeRadioGroupClick();
  T2DEnvelopeDots& g = Grid1();
  g.SelectAll();
  form->UpdateHueSat();
  form->HueLabelBoxMouseDown();
  const T2DEnvelopeDots start = form->ActiveGridBox->BackupGrid();
  form->SetPageSwitch(2, true);
  TLabelBox& hue = *form->HueLabelBox;
  hue.SetValue(hue.Value() + 450);
  form->HueLabelBoxChangeEnd();
  int32_t checked = 0;
  for (int32_t c = 0; c < g.Cols; ++c)
    for (int32_t r = 1; r < g.Rows; ++r) {
      const TDotPoint a = start.Dots[size_t(c)][size_t(r)], b = g.Dots[size_t(c)][size_t(r)];
      if (std::hypot(a.X, a.Y) < 100) continue;
      double turn = (std::atan2(-double(b.X), double(b.Y)) - std::atan2(-double(a.X), double(a.Y))) * 180 / std::numbers::pi;
      while (turn < -180) turn += 360;
      while (turn > 180) turn -= 360;
      EXPECT_NEAR(turn, 45.0, 0.5) << c << "," << r;
      ++checked;
    }
  EXPECT_GT(checked, 100);
  EXPECT_EQ(form->LastUndoStepName, "A/B Hue Rotate");
}

TEST_F(TPagesFixture, AFailedGridCommandLeavesTheGridsAsTheyWere) {
  Show();
  const T2DEnvelopeDots before = Grid1();
  const int32_t cols2 = form->DisplacementGridBox2->EditedGrid()->Cols;
  form->RunGridCommand("TestCommand", [&] {
    Grid1().Dots[2][3].X += 300;
    form->DisplacementGridBox2->EditedGrid()->Resample(cols2 + 3, 5, 1000, false);
    throw std::runtime_error("half way");
  });
  EXPECT_TRUE(testing::MessageCapture::Contains("Exception in TestCommand"));
  EXPECT_EQ(+Grid1().Dots[2][3].X, +before.Dots[2][3].X);
  EXPECT_EQ(form->DisplacementGridBox2->EditedGrid()->Cols, cols2);
}

// A Hue/Sat/Lum drag step copies nothing; when it fails the grid in hand goes back to the
// backup its drag started from.
TEST_F(TPagesFixture, AFailedDragStepGoesBackToTheBackup) {
  Show();
  form->ActiveGridBox = form->DisplacementGridBox1;
  form->DisplacementGridBox1->UpdateBackupGrid();
  const T2DEnvelopeDots before = Grid1();
  form->RunGridEdit("TestStep", [&] {
    Grid1().Dots[1][2].Y -= 250;
    throw std::runtime_error("half way");
  });
  EXPECT_TRUE(testing::MessageCapture::Contains("Exception in TestStep"));
  EXPECT_EQ(+Grid1().Dots[1][2].Y, +before.Dots[1][2].Y);
}

TEST_F(TPagesFixture, RandomizeDrawsFromTheWindowsGenerator) {
  Show();
  form->Random.seed(7);
  form->RandomizeABgridClick();
  const T2DEnvelopeDots first = Grid1();
  form->Random.seed(7);
  form->RandomizeABgridClick();
  bool same = true;
  for (int32_t k = 0; k < first.DotCount(); ++k)
    same = same && Grid1().DotAt(k).X == first.DotAt(k).X && Grid1().DotAt(k).Y == first.DotAt(k).Y;
  EXPECT_TRUE(same);
  EXPECT_FALSE(Grid1().IsAtStart());
  EXPECT_TRUE(form->PagesRadioGroup->GetSwitchState(2));
  EXPECT_EQ(form->LastUndoStepName, "Randomize A/B grid");
}

// The Saturation slider through its binding, the LUT compiled and written as .cube: read by
// OpenColorIO's checker as we read it, and applied by ffmpeg at 16 bits as we apply it.
TEST_F(TPagesFixture, SaturationGradeReadByOcioAndFfmpeg) {
  if (!testing::HaveTool("ociochecklut") || !testing::HaveTool("ffmpeg")) GTEST_SKIP() << "ociochecklut or ffmpeg missing";
  Show();
  TGlyphScrollBarWithCaption& knob = *form->TransformSaturationKnob;
  knob.SetValue(150);
  knob.OnChangeEnd(&knob);
  EXPECT_EQ(form->LastUndoStepName, "Change Saturation to 150");
  EXPECT_FLOAT_EQ(Preset().ModelSaturation->Saturation->Value(), 0.75f);
  std::unique_ptr<T3DLUTWithStatistics> compiled = form->CompileLut(33, false, false);
  ASSERT_NE(compiled, nullptr);
  const std::string cube = folder.filePath(QStringLiteral("out.cube")).toStdString();
  ASSERT_TRUE(compiled->Save3dLutCube(UTF8ToWide(cube), nullptr, "Chromlet", ""));
  T3DLut lut;
  ASSERT_TRUE(lut.LoadFromCubeFile(UTF8ToWide(cube), true, false, nullptr));
  // More saturated: a muted orange moves away from grey.
  float r = 0.6f, g = 0.45f, b = 0.35f;
  lut.ProcessColorTetrahedralSingle(r, g, b);
  EXPECT_GT(r - b, 0.25f + 0.03f);
  for (const auto& [in, name] : {std::pair{std::array<float, 3>{0.6f, 0.45f, 0.35f}, "orange"},
                                 std::pair{std::array<float, 3>{0.2f, 0.5f, 0.7f}, "blue"}}) {
    float x = in[0], y = in[1], z = in[2];
    lut.ProcessColorTetrahedralSingle(x, y, z);
    const std::string out = testing::RunTool("ociochecklut '" + cube + "' " + std::to_string(in[0]) + " " +
                                             std::to_string(in[1]) + " " + std::to_string(in[2]) + " 2>&1");
    float ox = -1, oy = -1, oz = -1;
    ASSERT_EQ(std::sscanf(out.c_str(), "%f %f %f", &ox, &oy, &oz), 3) << out;
    EXPECT_NEAR(ox, x, 2e-3) << name;
    EXPECT_NEAR(oy, y, 2e-3) << name;
    EXPECT_NEAR(oz, z, 2e-3) << name;
  }
  // ffmpeg at 16 bits from 16-bit input (8-bit values x 257, so 255 stays the cube's edge),
  // back to 8 bits with rounding, against our 8-bit render of the same pixels.
  const int w = 64, h = 32;
  TImage32 img, ours;
  img.Init();
  ours.Init();
  ASSERT_TRUE(img.Alloc(w, h) && ours.Alloc(w, h));
  std::mt19937 rng(3);
  std::vector<uint16_t> wide(size_t(w) * h * 3);
  for (int i = 0; i < img.Size; ++i) {
    const uint32_t v = rng();
    img.Data[i] = TBGRAPixel32{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), 255};
    wide[size_t(i) * 3 + 0] = uint16_t(img.Data[i].R * 257);
    wide[size_t(i) * 3 + 1] = uint16_t(img.Data[i].G * 257);
    wide[size_t(i) * 3 + 2] = uint16_t(img.Data[i].B * 257);
  }
  lut.ProcessImage(img, ours, false);
  const std::string in = folder.filePath(QStringLiteral("in.raw")).toStdString();
  const std::string out = folder.filePath(QStringLiteral("out.raw")).toStdString();
  ASSERT_TRUE(SaveBufferToFile(in, wide.data(), wide.size() * 2));
  ASSERT_EQ(std::system(("ffmpeg -hide_banner -loglevel error -y -f rawvideo -pix_fmt rgb48le -s " + std::to_string(w) + "x" +
                         std::to_string(h) + " -i '" + in + "' -vf 'format=rgb48le,lut3d=file=" + cube +
                         ":interp=tetrahedral' -f rawvideo -pix_fmt rgb48le '" + out + "'")
                            .c_str()),
            0);
  std::string theirs;
  ASSERT_TRUE(LoadFileToString(out, theirs));
  ASSERT_EQ(theirs.size(), wide.size() * 2);
  int worst = 0;
  for (int i = 0; i < img.Size; ++i)
    for (int c = 0; c < 3; ++c) {
      uint16_t v = 0;
      std::memcpy(&v, theirs.data() + (size_t(i) * 3 + size_t(c)) * 2, 2);
      const int eight = int(std::lround(v / 257.0));
      const uint8_t mine = c == 0 ? ours.Data[i].R : c == 1 ? ours.Data[i].G : ours.Data[i].B;
      worst = std::max(worst, std::abs(eight - int(mine)));
    }
  EXPECT_LE(worst, 1);
  img.Dispose();
  ours.Dispose();
}

// In LAB, a circular 16-division grid with every dot selected, the Hue box dragged by +450:
// ImageMagick reads the hue of mid-chroma patches turned by 45 degrees.
TEST_F(TPagesFixture, HueBoxTurnsLabHueAsImageMagickReadsIt) {
  if (!testing::HaveTool("ffmpeg") || !testing::HaveTool("convert")) GTEST_SKIP() << "ffmpeg or ImageMagick missing";
  Show();
  Preset().ColorModelParameter->SetValue(0);
  form->ABGridShapeRadioGroup->SetItemIndex(1);
  form->GridSizeRadioGroup->SetItemIndex(4);
  form->GridSizeRadioGroupClick();
  ASSERT_EQ(Grid1().Cols, 16);
  form->SelectAll1Click();
  form->HueLabelBoxMouseDown();
  form->HueLabelBox->SetValue(form->HueLabelBox->Value() + 450);
  form->HueLabelBoxChangeEnd();
  EXPECT_TRUE(form->PagesRadioGroup->GetSwitchState(2));
  Bake();
  std::unique_ptr<T3DLUTWithStatistics> compiled = form->CompileLut(33, false, false);
  ASSERT_NE(compiled, nullptr);
  const QString cube = folder.filePath(QStringLiteral("hue.cube"));
  ASSERT_TRUE(compiled->Save3dLutCube(cube.toStdU16String(), nullptr, "Chromlet", ""));
  // Twelve patches around grey at mid chroma.
  constexpr int kPatches = 12;
  QImage patches(kPatches, 1, QImage::Format_RGBX64);
  for (int i = 0; i < kPatches; ++i) {
    const double h = 2 * std::numbers::pi * i / kPatches;
    auto c = [&](double shift) { return 0.5 + 0.12 * std::cos(h + shift); };
    patches.setPixelColor(i, 0, QColor::fromRgbF(float(c(0)), float(c(-2 * std::numbers::pi / 3)), float(c(2 * std::numbers::pi / 3))));
  }
  const QString in = folder.filePath(QStringLiteral("patches.png")), out = folder.filePath(QStringLiteral("turned.png"));
  ASSERT_TRUE(patches.save(in));
  ASSERT_EQ(std::system(("ffmpeg -hide_banner -loglevel error -y -i '" + in.toStdString() +
                         "' -vf 'format=rgb48le,lut3d=file=" + cube.toStdString() +
                         ":interp=tetrahedral' -pix_fmt rgb48be '" + out.toStdString() + "'")
                            .c_str()),
            0);
  auto hues = [](const QString& file) {
    std::vector<double> h;
    std::istringstream lines(testing::RunTool("convert '" + file.toStdString() + "' -colorspace LCHab -depth 16 txt:-"));
    std::string line;
    while (std::getline(lines, line)) {
      int x = 0, y = 0;
      unsigned l = 0, c = 0, hue = 0;
      if (std::sscanf(line.c_str(), "%d,%d: (%u,%u,%u)", &x, &y, &l, &c, &hue) == 5) h.push_back(hue * 360.0 / 65535.0);
    }
    return h;
  };
  const std::vector<double> before = hues(in), after = hues(out);
  ASSERT_EQ(before.size(), size_t(kPatches));
  ASSERT_EQ(after.size(), size_t(kPatches));
  // The grid turns the model's chroma plane by exactly 45 degrees; ImageMagick's CIE LCHab sees
  // that turn within a few degrees, varying with hue around a mean of 45.
  double sum = 0;
  for (int i = 0; i < kPatches; ++i) {
    double turn = after[size_t(i)] - before[size_t(i)];
    while (turn < -180) turn += 360;
    while (turn > 180) turn -= 360;
    EXPECT_NEAR(turn, 45.0, 3.5) << "patch " << i << " hue " << before[size_t(i)];
    sum += turn;
  }
  EXPECT_NEAR(sum / kPatches, 45.0, 1.0);
  std::printf("LCHab hue turn: mean %.2f over %d patches\n", sum / kPatches, kPatches);
}


// A Ctrl-click on the Curves switch puts the blend back at the curves' own strength (100 %,
// RGBDepth 0.5, not the doubled 1.0); one on the 2DCurves switch lays the grids anew and leaves
// each grid's own switch as it was.
TEST_F(TPagesFixture, CtrlClickResetsRestoreTheBlendAndKeepTheGridSwitches) {
  Show();
  TKivRadioGroup& pages = *form->PagesRadioGroup;
  TGlyphScrollBarWithCaption& blend = *form->CurvesRGBDepthGlyphScrollBar;
  EXPECT_EQ(blend.GetValue(), 100);
  EXPECT_FLOAT_EQ(Preset().Curves->RGBDepth->Value(), 0.5f);
  auto ctrlClick = [&](int32_t b) {
    TGlyphSwitch* sw = pages.GetSwitchControl(b);
    QTest::mouseClick(sw, Qt::LeftButton, Qt::ControlModifier, QPoint(sw->width() / 2, sw->height() / 2));
    EXPECT_FALSE(pages.GetSwitchState(b));
  };

  pages.SetItemIndex(4);
  blend.SetValue(37);
  EXPECT_NEAR(Preset().Curves->RGBDepth->Value(), 0.185f, 1e-4f);
  form->Random.seed(5);
  form->MenuRandomizeCurrentPageClick();
  ctrlClick(4);
  EXPECT_EQ(blend.GetValue(), 100);
  EXPECT_FLOAT_EQ(Preset().Curves->RGBDepth->Value(), 0.5f);

  pages.SetItemIndex(5);
  form->Random.seed(5);
  form->MenuRandomizeCurrentPageClick();
  const bool states[3] = {false, true, false};
  TGlyphSwitch* switches[3] = {form->Curves2DRBGlyphSwitch, form->Curves2DRGGlyphSwitch, form->Curves2DGBGlyphSwitch};
  for (int32_t i = 0; i < 3; ++i) switches[i]->SetState(states[i]);
  ctrlClick(5);
  TControlledParameterInteger* enabled[3] = {Preset().Curves2D->RBEnabled, Preset().Curves2D->RGEnabled,
                                             Preset().Curves2D->GBEnabled};
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(switches[i]->State(), states[i]) << i;
    EXPECT_EQ(enabled[i]->Value(), states[i] ? 1 : 0) << i;
  }
  for (TDisplacementGridBox* box : form->Curves2DGrids()) EXPECT_TRUE(box->EditedGrid()->IsAtStart());
  EXPECT_TRUE(messages->Texts().empty()) << messages->Texts().front();
}

// The blends of the Curves and 2DCurves pages and the C/L axis angle end in the shared knob
// handler: an undo step named by the slider, an image request, and for the angle the C/L
// backgrounds drawn anew.
TEST_F(TPagesFixture, SliderChangeEndsShareTheKnobHandler) {
  Show();
  for (TGlyphScrollBarWithCaption* s : {form->CurvesRGBDepthGlyphScrollBar, form->Curves2DDepthScrollBar}) {
    s->SetValueSilent(150);
    TLUTCalculator& calc = *form->State.LutCalculator;
    for (int32_t i = 0; i < 200 && (calc.Request() || calc.Busy()); ++i) QTest::qWait(10);
    calc.Block();
    ASSERT_FALSE(calc.Request());
    const int32_t steps = form->UndoStepsRecorded;
    ASSERT_TRUE(s->OnChangeEnd);
    s->OnChangeEnd(s);
    EXPECT_EQ(form->UndoStepsRecorded, steps + 1);
    EXPECT_EQ(form->LastUndoStepName, "Change Blend to " + s->FormatValue());
    EXPECT_TRUE(calc.Request()) << s->objectName().toStdString();
    calc.Unblock();
  }
  form->PagesRadioGroup->SetItemIndex(3);
  QTest::qWait(20);
  form->CLPictures.First.Dispose();
  TGlyphScrollBarWithCaption& angle = *form->CLGridRotationGlyphScrollBar;
  angle.SetValue(angle.GetValue() + 10);
  angle.OnChangeEnd(&angle);
  EXPECT_NE(form->CLPictures.First.Data, nullptr);
  EXPECT_EQ(form->LastUndoStepName.rfind("Change ", 0), 0u);
}

}  // namespace
}  // namespace chromlet
