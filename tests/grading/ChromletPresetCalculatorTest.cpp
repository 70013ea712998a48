/*
 * Bakes presets inside the process with TChromletPresetCalculator and checks the finished LUT
 * together with what the calculator keeps between bakes. The calculator fills a row of stage LUTs,
 * each marked Valid or not, and a later bake reuses the valid ones; the effect chain keeps its own
 * cache of blocks, which is cleared step by step. A test therefore changes a parameter, clears the
 * stages or blocks that depend on it and bakes again, copying earlier results first because each
 * bake overwrites them. EngineSwitch chooses between the fixed order and the chain for the scope
 * it stands in.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <thread>

#include "../support/MainThreadPump.h"
#include "../support/MessageCapture.h"
#include "../support/PresetBake.h"
#include "StepTestSupport.h"
#include "core/DebugShowMessage.h"
#include "grading/ChromletPresets.h"
#include "grading/Controller.h"
#include "grading/models/EnvGraphDots.h"
#include "grading/LUTProcessing_ABGrid.h"
#include "grading/LUTProcessing_Basic.h"
#include "grading/LUTProcessing_CLGrid.h"
#include "grading/LUTProcessing_ExtLUT.h"
#include "grading/LUTProcessing_LogDecoder.h"
#include "grading/LUTProcessing_Masks.h"
#include "grading/LUTProcessing_ModelCurves.h"
#include "grading/LUTProcessing_RGBCurves.h"
#include "grading/LUTProcessing_Volume.h"
#include "lut/Lib3DLUT.h"
#include "platform/MainThread.h"

namespace chromlet {
namespace {

using testing::BakePreset;
using testing::BendRedCurve;
using testing::EngineSwitch;
using testing::InvalidateStagesFrom;
using testing::MaxPlaneDifference;

constexpr int32_t kSize = 17;

// The identity is made with the level count of the LUT under test, so the planes match node for
// node.
float WorstIdentityError(const T3DLut& lut) {
  T3DLut identity;
  testing::MakeIdentityLut(identity, lut.NumLevels);
  return MaxPlaneDifference(lut, identity);
}

// The order of the members matters: the preset is built on the controllers and the calculator
// points to the preset, so each is built after what it uses and destroyed before it.
class PresetCalculator : public ::testing::Test {
 protected:
  PresetCalculator() : preset(&controllers) {
    calc.Preset = &preset;
    calc.SetStageLutSize(kSize);
  }
  TControllersArray controllers;
  TChromletPreset preset;
  TChromletPresetCalculator calc;
  T3DLut result;
};

TEST_F(PresetCalculator, NeutralPresetIsTheIdentityInBothEngines) {
  for (const bool chain : {false, true}) {
    SCOPED_TRACE(chain ? "effect chain" : "fixed order");
    EngineSwitch engine(chain);
    // One calculator serves both engines here; without this the second bake could take over stages
    // the first engine left.
    InvalidateStagesFrom(calc, 0);
    BakePreset(calc, result, kSize);
    ASSERT_EQ(result.NumLevels, kSize);
    EXPECT_EQ(result.ColorSpace, lcsProfileRGB);
    EXPECT_LT(WorstIdentityError(result), 1e-5f);
  }
}


// The point counts are compared first, so planes of different length are not walked together. The
// difference must be exactly 0: the tests use this to tell a reused or repeated result from a
// merely close one.
bool SamePlanes(const T3DLut& a, const T3DLut& b) {
  return a.NumPoints == b.NumPoints && MaxPlaneDifference(a, b) == 0.0f;
}

TEST_F(PresetCalculator, ACurveChangeLeavesTheInputStagesAlone) {
  preset.Basic->Exposure->SetValue(0.6f);
  BakePreset(calc, result, kSize);
  ASSERT_TRUE(calc.StageLuts[0].Valid && calc.StageLuts[1].Valid);
  T3DLut stage0, stage1, before;
  // Deep copies, as the coming bakes write into the same stage LUTs and the same result.
  stage0.CopyFrom(&calc.StageLuts[0]);
  stage1.CopyFrom(&calc.StageLuts[1]);
  before.CopyFrom(&result);

  // A mark in the cached input stages shows they are reused, not recomputed.
  calc.StageLuts[1].PlaneR[0] = 0.25f;
  BendRedCurve(preset, 12000);
  // The curves come after the two input stages, so clearing starts at stage 2 and stages 0 and 1
  // stay valid.
  InvalidateStagesFrom(calc, 2);
  BakePreset(calc, result, kSize);
  EXPECT_TRUE(calc.StageLuts[0].Valid && calc.StageLuts[1].Valid);
  EXPECT_TRUE(SamePlanes(calc.StageLuts[0], stage0));
  // A recomputed stage would have overwritten the mark.
  EXPECT_EQ(calc.StageLuts[1].PlaneR[0], 0.25f);
  EXPECT_GT(MaxPlaneDifference(result, before), 0.05f);

  // Once invalid, stage 1 is rebuilt from stage 0.
  InvalidateStagesFrom(calc, 1);
  BakePreset(calc, result, kSize);
  // Equal to the copy taken before the mark was set, so the mark is gone and stage 1 was really
  // made again.
  EXPECT_TRUE(SamePlanes(calc.StageLuts[1], stage1));
}

TEST_F(PresetCalculator, ChainEngineRecomputesOnlyTheChangedBlockAndWhatFollows) {
  EngineSwitch engine(true);
  preset.Basic->Exposure->SetValue(0.6f);
  BendRedCurve(preset, 11000);
  BakePreset(calc, result, kSize);
  T3DLut first;
  first.CopyFrom(&result);
  const int32_t all = preset.Chain->ProcessedCount;

  // Nothing was changed or cleared since the last bake, so the chain has no block to process; the
  // count covers one bake and does not add up.
  BakePreset(calc, result, kSize);
  EXPECT_EQ(preset.Chain->ProcessedCount, 0);
  EXPECT_TRUE(SamePlanes(result, first));

  BendRedCurve(preset, 12500);
  // The chain is told which step changed; the blocks before the curves keep their cached output.
  preset.Chain->ResetCache(preset.Curves);
  BakePreset(calc, result, kSize);
  // The curves block, the 2D curves, the mask and the master step.
  EXPECT_EQ(preset.Chain->ProcessedCount, 4);
  EXPECT_LT(preset.Chain->ProcessedCount, all);
  EXPECT_GT(MaxPlaneDifference(result, first), 0.01f);
}

TEST_F(PresetCalculator, BothEnginesAgreeOnAVersionOnePreset) {
  preset.Basic->Exposure->SetValue(0.55f);
  preset.Basic->Temperature->SetValue(0.6f);
  BendRedCurve(preset, 11000);
  BakePreset(calc, result, kSize);
  T3DLut fixed;
  fixed.CopyFrom(&result);
  // The switch stands after the first bake, which therefore ran in the fixed order.
  EngineSwitch engine(true);
  BakePreset(calc, result, kSize);
  EXPECT_LT(MaxPlaneDifference(result, fixed), 1e-5f);
}

TEST_F(PresetCalculator, MaskDestinationCountsAsAllWithTheExternalLutAtFive) {
  preset.Mask->Enabled->SetValue(1);
  // A quarter of the grade everywhere.
  TEnvelopeDots& weight = *preset.Mask->Curve1->Curve;
  // Two dots at the same height make a flat weight: 8192 of 32768 is 0.25 over the whole range
  // from 0 to 16384.
  weight.Count = 2;
  weight.Dots[0] = {0, 8192};
  weight.Dots[1] = {16384, 8192};
  weight.Recalc();
  BendRedCurve(preset, 12000);
  // Bakes with one pair of settings and hands back a copy of its own, as result is overwritten by
  // the next call. The stages are cleared each time because both settings change which stage the
  // mask and the external LUT act on.
  auto bakeWith = [&](int32_t position, int32_t destination) {
    preset.ExternalLUTPosition->SetValue(position);
    preset.MaskDestination->SetValue(destination);
    InvalidateStagesFrom(calc, 0);
    BakePreset(calc, result, kSize);
    auto copy = std::make_unique<T3DLut>();
    copy->CopyFrom(&result);
    return copy;
  };
  const auto all5 = bakeWith(5, 0), curves5 = bakeWith(5, 3);
  const auto all0 = bakeWith(0, 0), curves0 = bakeWith(0, 3), input0 = bakeWith(0, 1);
  // Destination 3 gives the same LUT as destination 0 while the position is 5.
  EXPECT_TRUE(SamePlanes(*curves5, *all5));
  // The external LUT is not switched on here, so for destination 0 its position alone changes
  // nothing. That makes all0 a fair reference for the two comparisons below.
  EXPECT_TRUE(SamePlanes(*all0, *all5));
  // With the mask before the curves the curves reach every node in full.
  EXPECT_GT(MaxPlaneDifference(*curves0, *all0), 0.01f);
  EXPECT_GT(MaxPlaneDifference(*input0, *all0), 0.01f);
}

TEST_F(PresetCalculator, ViewModesEndEarly) {
  preset.Volume->Enabled->SetValue(1);
  BendRedCurve(preset, 12000);
  // The last argument is the view mode. Mode 1 stops after stage 1 and the result is that stage.
  BakePreset(calc, result, kSize, 1);
  EXPECT_TRUE(SamePlanes(result, calc.StageLuts[1]));
  EXPECT_TRUE(preset.Volume->ShowModeWeight);

  // Stage 1 was made with the weight view on, so it must not be reused for another mode.
  InvalidateStagesFrom(calc, 0);
  BakePreset(calc, result, kSize, 3);
  EXPECT_FALSE(preset.Volume->ShowModeWeight);
  EXPECT_EQ(preset.CLGrid->ViewMode, 3);
  EXPECT_TRUE(SamePlanes(result, calc.StageLuts[3]));

  // The A/B dot view needs a grid box with a dot in hand; without one it is no view.
  BakePreset(calc, result, kSize, 2);
  EXPECT_EQ(preset.ABGrid->ViewMode, 0);
  // The result differs from stage 3, so the bake ran on to its end instead of stopping in a view.
  EXPECT_GT(MaxPlaneDifference(result, calc.StageLuts[3]), 0.01f);
}

TEST_F(PresetCalculator, OneLutAsStageThreeAndFourIsReportedAndStillComputed) {
  BendRedCurve(preset, 12000);
  BakePreset(calc, result, kSize);
  T3DLut expected;
  expected.CopyFrom(&result);

  // Starts after the ordinary bake, so it holds only what the two direct calls below report.
  testing::MessageCapture capture;
  auto& s = calc.StageLuts;
  TColorModelPreferences prefs{};
  // The stage 3 LUT is passed a second time in the place of stage 4.
  calc.CalcLutTransform(&result, &s[0], &s[1], &s[2], &s[3], &s[3], &s[5], &calc.MaskSourceLut, &calc.MaskWorkLut,
                        &calc.MaskLut, kSize, prefs, 0, nullptr);
  EXPECT_EQ(PendingMessagesForTest(), "");
  const auto texts = capture.Texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "Error in CalcLutTransform: ALutStep3.Data=ALutStep4.Data");
  EXPECT_TRUE(SamePlanes(result, expected));

  // Now stage 4 is missing altogether. The capture keeps the first message, so the new one is the
  // second.
  calc.CalcLutTransform(&result, &s[0], &s[1], &s[2], &s[3], nullptr, &s[5], &calc.MaskSourceLut, &calc.MaskWorkLut,
                        &calc.MaskLut, kSize, prefs, 0, nullptr);
  ASSERT_EQ(capture.Texts().size(), 2u);
  EXPECT_EQ(capture.Texts()[1], "Error in CalcLutTransform ALutStep4 is nil");
}

TEST_F(PresetCalculator, WhiteLevelOfStageZeroFromTheMaxColour) {
  BakePreset(calc, result, kSize);
  EXPECT_EQ(calc.StageLuts[0].WhiteR, 1000.0f);
  EXPECT_EQ(calc.StageLuts[0].WhiteB, 1000.0f);
  // Red in the low byte; the colour passes through stage 0 (here the identity, in linear light).
  preset.LogDecoder->MaxColor->SetValue(0x00FF8040);
  BakePreset(calc, result, kSize);
  // 0x00FF8040 taken apart from the low byte: 0x40 is 64 for red, 0x80 is 128 for green and 0xFF
  // is 255 for blue, so about 0.251, 0.502 and 1.
  float r = 64 / 255.0f, g = 128 / 255.0f, b = 1.0f;
  calc.StageLuts[0].ProcessColorTetrahedralSingle(r, g, b);
  EXPECT_FLOAT_EQ(calc.StageLuts[0].WhiteR, r);
  EXPECT_FLOAT_EQ(calc.StageLuts[0].WhiteG, g);
  EXPECT_FLOAT_EQ(calc.StageLuts[0].WhiteB, b);
  // A stage 0 that sent all colours to one value would pass the three equalities; this rules it
  // out.
  EXPECT_LT(calc.StageLuts[0].WhiteR, calc.StageLuts[0].WhiteG);
}

TEST_F(PresetCalculator, CurvesSwitchReachesTheStepsOnTheMainThreadOnly) {
  testing::MainThreadPump pump;
  const std::thread::id mainThread = std::this_thread::get_id();
  int events = 0;
  bool offMain = false;
  // The casts give both parameters one type, which the braced list of the loop needs.
  for (TControlledParameter* p : {static_cast<TControlledParameter*>(preset.ModelCurves->Enabled),
                                  static_cast<TControlledParameter*>(preset.Curves->Enabled)})
    p->OnChange = [&](TControlledParameter*) {
      ++events;
      offMain |= std::this_thread::get_id() != mainThread;
    };
  preset.CurvesEnabled->SetValue(1);
  // The bakes run on a worker, so the calculator may not set the parameters there and has to queue
  // the change for the main thread.
  std::thread worker([&] {
    BakePreset(calc, result, kSize);
    BakePreset(calc, result, kSize);
  });
  worker.join();
  // The worker has ended but the main thread has not pumped yet: nothing has reached the steps.
  EXPECT_EQ(events, 0);
  EXPECT_EQ(preset.ModelCurves->Enabled->Value(), 0);
  pump.PumpFor(20);
  // One event for each of the two parameters, although the worker baked twice.
  EXPECT_EQ(events, 2);
  EXPECT_FALSE(offMain);
  EXPECT_EQ(preset.ModelCurves->Enabled->Value(), 1);
  EXPECT_EQ(preset.Curves->Enabled->Value(), 1);

  // A queued change that arrives after the calculator has gone does nothing.
  preset.CurvesEnabled->SetValue(0);
  {
    TChromletPresetCalculator gone;
    gone.Preset = &preset;
    gone.SetStageLutSize(5);
    T3DLut small;
    // Joined at once, so the change is queued before the block ends and destroys the calculator,
    // and the pump below runs after that.
    std::thread([&] { BakePreset(gone, small, 5); }).join();
  }
  pump.PumpFor(20);
  // Still 1 although CurvesEnabled is 0 by now.
  EXPECT_EQ(preset.Curves->Enabled->Value(), 1);
  // The handlers hold references to events and offMain, which end with this function, while the
  // preset belongs to the fixture and lives on.
  for (TControlledParameter* p : {static_cast<TControlledParameter*>(preset.ModelCurves->Enabled),
                                  static_cast<TControlledParameter*>(preset.Curves->Enabled)})
    p->OnChange = nullptr;
}

TEST_F(PresetCalculator, ChainEngineBuildsNoFixedOrderMask) {
  EngineSwitch engine(true);
  preset.Mask->Enabled->SetValue(1);
  // Cleared by hand, so a flag left from elsewhere can not be taken for a mask built here. The
  // mask is enabled, which leaves the engine as the reason for building none.
  calc.MaskLut.Valid = false;
  calc.CalcLutMask(&calc.MaskSourceLut, &calc.MaskWorkLut, &calc.MaskLut, nullptr, nullptr, TColorModelPreferences{});
  EXPECT_FALSE(calc.MaskLut.Valid);
}

TEST(PresetCalculatorSwitch, SaveFormFollowsTheEngine) {
  TControllersArray controllers;
  TChromletPreset preset(&controllers);
  for (const bool chain : {false, true}) {
    EngineSwitch engine(chain);
    std::ostringstream out;
    // The first four characters of the stream tell the form: version 2 with the chain, version 1
    // with the fixed order.
    ASSERT_TRUE(SavePresetInCurrentForm(preset, out, false));
    EXPECT_EQ(out.str().substr(0, 4), chain ? "CHP2" : "CHRP");
  }
}

TEST(CLGridAxisScale, FollowsTheRotationOutsideTheHSPModels) {
  struct Case {
    float rotation;
    int32_t model;
    float scale;
  };
  // The expected scales fit 1 / (|cos a| + |sin a|) with a = (rotation - 0.5) * 180 degrees. A
  // rotation of 0.75 is 45 degrees and gives 1 / 1.41421 = 0.7071; 0.6 is 18 degrees and gives 1 /
  // (0.95106 + 0.30902) = 0.7936; 0 and 0.5 give 1. Models 7, 10 and 12 stay at 1 even at 0.75.
  const Case cases[] = {{0.75f, 0, 0.70710678f},  {0.25f, 0, 0.70710678f}, {0.5f, 0, 1.0f},
                        {0.0f, 0, 1.0f},          {0.75f, 10, 1.0f},       {0.75f, 7, 1.0f},
                        {0.75f, 12, 1.0f},        {0.75f, 13, 0.70710678f}, {0.6f, 6, 0.79360449f}};
  for (const Case& c : cases)
    EXPECT_NEAR(CLGridAxisScale(c.rotation, c.model), c.scale, 1e-4f) << c.rotation << " " << c.model;
}

}  // namespace
}  // namespace chromlet
