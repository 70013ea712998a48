// Both engines bake one preset: the fixed order and the effect chain must give the same LUT.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../support/HeavyPreset.h"
#include "../support/MessageCapture.h"
#include "../support/PresetBake.h"
#include "StepTestSupport.h"
#include "grading/ChromletPresets.h"
#include "grading/Controller.h"
#include "grading/models/EnvGraphDots.h"
#include "grading/models/DisplacementGridDots.h"
#include "grading/LUTProcessing_2DCurves.h"
#include "grading/LUTProcessing_ABGrid.h"
#include "grading/LUTProcessing_CLGrid.h"
#include "grading/LUTProcessing_ExtLUT.h"
#include "grading/LUTProcessing_Masks.h"
#include "grading/LUTProcessing_ModelCurves.h"
#include "grading/LUTProcessing_Basic.h"
#include "grading/LUTProcessing_ChannelMixer.h"
#include "grading/LUTProcessing_Clipping.h"
#include "grading/LUTProcessing_FilmCurve.h"
#include "grading/LUTProcessing_LogDecoder.h"
#include "grading/LUTProcessing_LogEncoder.h"
#include "grading/LUTProcessing_Master.h"
#include "grading/LUTProcessing_ModelSaturation.h"
#include "grading/LUTProcessing_RGBContrast.h"
#include "grading/LUTProcessing_RGBCurves.h"
#include "grading/LUTProcessing_Volume.h"
#include "lut/Lib3DLUT.h"

namespace chromlet {
namespace {

using testing::BakePreset;
using testing::EngineSwitch;
using testing::InvalidateStagesFrom;
using testing::MaxPlaneDifference;

constexpr int32_t kSize = 17;

// One way to set up a preset, replayed on a new preset for each engine. The name is only pointed
// to, so its text has to outlive the Grade.
struct Grade {
  const char* name;
  std::function<void(TChromletPreset&)> set;
};

// Builds everything anew, controllers, preset and calculator, so no stage or chain block can pass
// from one bake to another. What the calculator reports during the bake comes back in reports,
// next to the LUT.
void Bake(const Grade& grade, bool chain, T3DLut& result, std::vector<std::string>& reports) {
  TControllersArray controllers;
  TChromletPreset preset(&controllers);
  grade.set(preset);
  EngineSwitch engine(chain);
  TChromletPresetCalculator calc;
  calc.Preset = &preset;
  // Begins after the grade is set, so only the messages of the calculator's work are collected.
  testing::MessageCapture capture;
  InvalidateStagesFrom(calc, 0);
  BakePreset(calc, result, kSize);
  reports = capture.Texts();
}

// The mask at a destination with a quarter of the grade everywhere, the red curve bent.
void QuarterMask(TChromletPreset& p, int32_t destination) {
  // The weight is flat: both dots at 8192, which is 0.25 of 32768. The bent curve and the
  // temperature give the mask something to weaken; on a neutral grade a mask in the wrong place
  // would not show.
  p.Mask->Enabled->SetValue(1);
  TEnvelopeDots& weight = *p.Mask->Curve1->Curve;
  weight.Count = 2;
  weight.Dots[0] = {0, 8192};
  weight.Dots[1] = {16384, 8192};
  weight.Recalc();
  testing::BendRedCurve(p, 12000);
  p.Basic->Temperature->SetValue(0.6f);
  p.MaskDestination->SetValue(destination);
  // The destination decides where the mask stands in the chain, so the chain is updated after it
  // is set.
  p.UpdateChain();
}

// The mask at a destination weighted by the red it measures (a ramp on the red channel), so
// what it is measured on shows.
void RedMask(TChromletPreset& p, int32_t destination, int32_t type = 0) {
  // Takes over the two dots QuarterMask set up and turns the flat weight into a ramp, from 0 at 0
  // to 32767 at 16384. The node's own colour now decides how much of the grade it gets, so the two
  // engines must measure the mask on the same LUT to agree.
  QuarterMask(p, destination);
  p.Mask->MaskType->SetValue(type);
  TEnvelopeDots& weight = *p.Mask->Curve1->Curve;
  weight.Dots[0] = {0, 0};
  weight.Dots[1] = {16384, 32767};
  weight.Recalc();
}

// Moves blend and saturation as well as the switch, so that a master step applied at another place
// or left out changes the result.
void MasterOn(TChromletPreset& p) {
  p.Master->MasterSwitch->SetValue(1);
  p.Master->Blend->SetValue(0.6f);
  p.Master->Saturation->SetValue(0.6f);
}

// A darkening external LUT of 9 levels at a position of the fixed order.
void ExternalAt(TChromletPreset& p, int32_t position) {
  // Works directly in the LUT the step owns; SetSize comes first because the planes are filled
  // after it.
  T3DLut& lut = p.ExternalLUT->ExternalLUT;
  lut.SetSize(9);
  lut.SetDefault();
  for (int64_t i = 0; i < lut.NodeCount(); ++i) {
    // Red is squared, so 0.5 becomes 0.25 while 0 and 1 stay.
    lut.PlaneR[i] *= lut.PlaneR[i];
    // Blue is squeezed into 0.1 to 0.9 and keeps 0.5; green is not touched. With a different
    // change in each channel, neither the LUT's place in the order nor a channel mix-up goes
    // unnoticed.
    lut.PlaneB[i] = 0.8f * lut.PlaneB[i] + 0.1f;
  }
  p.ExternalLUT->ExtLUTSwitch->SetValue(1);
  p.ExternalLUTPosition->SetValue(position);
  p.Basic->Exposure->SetValue(0.55f);
  // The position moves the external LUT's block, so the chain is updated once it is set.
  p.UpdateChain();
}

// Each entry sets only what its name tells and leaves the rest at the defaults. Where an entry
// calls both ExternalAt and a mask helper, the mask helper comes last, so its UpdateChain sees the
// position and the destination together.
std::vector<Grade> Grades() {
  return {
      {"neutral", [](TChromletPreset&) {}},
      {"dynamic range 0.6", [](TChromletPreset& p) { p.Basic->DynamicRange->SetValue(0.6f); }},
      {"mixer offsets", [](TChromletPreset& p) {
         p.ChannelMixer->Enabled->SetValue(1);
         // One offset above 0.5 and one below, with green left alone, so the three channels move
         // differently.
         p.ChannelMixer->OffsetR->SetValue(0.6f);
         p.ChannelMixer->OffsetB->SetValue(0.42f);
       }},
      {"log decoder", [](TChromletPreset& p) { p.LogDecoder->InputLog->SetValue(1); }},
      {"combined", [](TChromletPreset& p) {
         // Many steps at once, to catch an order or a handover that a single step would not show.
         p.Basic->Exposure->SetValue(0.56f);
         p.Basic->Temperature->SetValue(0.62f);
         p.Basic->DynamicRange->SetValue(0.6f);
         p.LogDecoder->InputLog->SetValue(1);
         p.ChannelMixer->Enabled->SetValue(1);
         p.ChannelMixer->OffsetG->SetValue(0.55f);
         testing::BendRedCurve(p, 11000);
         p.ModelSaturation->Saturation->SetValue(0.65f);
         p.Master->MasterSwitch->SetValue(1);
         p.Master->Hue->SetValue(0.7f);
       }},
      {"combined, no master", [](TChromletPreset& p) {
         // The entry above without the master step: if only one of the two fails, the master step
         // is where to look.
         p.Basic->Exposure->SetValue(0.56f);
         p.Basic->Temperature->SetValue(0.62f);
         p.Basic->DynamicRange->SetValue(0.6f);
         p.LogDecoder->InputLog->SetValue(1);
         p.ChannelMixer->Enabled->SetValue(1);
         p.ChannelMixer->OffsetG->SetValue(0.55f);
         testing::BendRedCurve(p, 11000);
         p.ModelSaturation->Saturation->SetValue(0.65f);
       }},
      {"clipping recovery, no log", [](TChromletPreset& p) {
         p.Basic->Exposure->SetValue(0.6f);
         p.Clipping->HighlightRecovery->SetValue(0.5f);
       }},
      {"clipping, log, max colour, basic", [](TChromletPreset& p) {
         p.LogDecoder->InputLog->SetValue(1);
         // Three different bytes, from the low one up 0xE0, 0xD0 and 0xC0, so the white levels of
         // the channels are not alike.
         p.LogDecoder->MaxColor->SetValue(0xC0D0E0);
         p.Basic->Temperature->SetValue(0.7f);
         p.Basic->Exposure->SetValue(0.6f);
         p.Clipping->HighlightRecovery->SetValue(0.5f);
         p.Clipping->ColorRecovery->SetValue(0.4f);
       }},
      {"log encoder, clipping", [](TChromletPreset& p) {
         p.LogEncoder->OutputLog->SetValue(3);
         p.Clipping->HighlightRecovery->SetValue(0.5f);
       }},
      {"volume", [](TChromletPreset& p) { p.Volume->Enabled->SetValue(1); }},
      {"mask, all", [](TChromletPreset& p) { QuarterMask(p, 0); }},
      {"mask, channel mixer", [](TChromletPreset& p) { QuarterMask(p, 1); }},
      {"ext LUT at 0", [](TChromletPreset& p) { ExternalAt(p, 0); }},
      {"ext LUT at 1, log", [](TChromletPreset& p) { p.LogDecoder->InputLog->SetValue(1); ExternalAt(p, 1); }},
      {"ext LUT at 2", [](TChromletPreset& p) { ExternalAt(p, 2); }},
      {"ext LUT at 3", [](TChromletPreset& p) { ExternalAt(p, 3); }},
      {"mixer lifts under log", [](TChromletPreset& p) {
         p.LogDecoder->InputLog->SetValue(1);
         p.ChannelMixer->Enabled->SetValue(1);
         p.ChannelMixer->LumaMode->SetValue(2);
         T2DEnvelopeDots& grid = *p.ChannelMixer->ChannelMixerGrid->Grid;
         // The dot is copied out, changed and stored back whole, which keeps its other fields as
         // they were.
         TDotPoint d = grid.Dots[0][0];
         d.Value = 30;
         grid.Dots[0][0] = d;
       }},
      {"film curve under log", [](TChromletPreset& p) {
         p.LogDecoder->InputLog->SetValue(1);
         p.FilmCurve->FilmCurve->SetValue(1);
       }},
      {"C/L, model curves, 2D on", [](TChromletPreset& p) {
         p.CLGrid->Enabled->SetValue(1);
         p.ModelCurves->Enabled->SetValue(1);
         // The curves switch is passed on to the model curves' own switch, so both are set and
         // agree from the start.
         p.CurvesEnabled->SetValue(1);
         p.Curves2D->Enabled->SetValue(1);
         p.Basic->Exposure->SetValue(0.6f);
       }},
      {"blacks 0.3", [](TChromletPreset& p) { p.Basic->Blacks->SetValue(0.3f); }},
      {"clipping recovery", [](TChromletPreset& p) {
         p.Basic->Exposure->SetValue(0.6f);
         p.LogDecoder->InputLog->SetValue(5);
         p.Clipping->HighlightRecovery->SetValue(0.5f);
         p.Clipping->ColorRecovery->SetValue(0.3f);
       }},
      {"log encoder", [](TChromletPreset& p) { p.LogEncoder->OutputLog->SetValue(3); }},
      {"contrast and film", [](TChromletPreset& p) {
         p.RGBContrast->Contrast->SetValue(0.7f);
         p.FilmCurve->FilmCurve->SetValue(2);
       }},
      {"saturation", [](TChromletPreset& p) { p.ModelSaturation->Saturation->SetValue(0.8f); }},
      {"A/B brightness", [](TChromletPreset& p) { p.ABGrid->Brightness->SetValue(0.6f); }},
      {"log decoder, max colour", [](TChromletPreset& p) {
         p.LogDecoder->InputLog->SetValue(1);
         p.LogDecoder->MaxColor->SetValue(0xC0D0E0);
         p.Basic->Temperature->SetValue(0.6f);
       }},
      {"master linear light", [](TChromletPreset& p) {
         p.Basic->Exposure->SetValue(0.4f);
         p.Master->MasterSwitch->SetValue(1);
         p.Master->BlendingMode->SetValue(9);
         p.Master->ColorModel->SetValue(3);
       }},
      {"master with log", [](TChromletPreset& p) {
         p.LogDecoder->InputLog->SetValue(1);
         p.Master->MasterSwitch->SetValue(1);
         p.Master->Saturation->SetValue(0.6f);
       }},
      // A version-1 preset's chain puts the mask, the external LUT and what they read where
      // the fixed order has them.
      {"mask, curves", [](TChromletPreset& p) { QuarterMask(p, 5); }},
      {"mask, all, log", [](TChromletPreset& p) { p.LogDecoder->InputLog->SetValue(1); QuarterMask(p, 0); }},
      {"mask, all except ext LUT at 0", [](TChromletPreset& p) { ExternalAt(p, 0); QuarterMask(p, 6); }},
      {"mask, all except ext LUT at 3", [](TChromletPreset& p) { ExternalAt(p, 3); QuarterMask(p, 6); }},
      {"mask, to image input", [](TChromletPreset& p) { QuarterMask(p, 7); }},
      {"ext LUT at 4 as a mask", [](TChromletPreset& p) { ExternalAt(p, 4); }},
      {"ext LUT at 5 feeding the mask", [](TChromletPreset& p) { ExternalAt(p, 5); QuarterMask(p, 0); }},
      {"mask measured on the key", [](TChromletPreset& p) {
         // The dynamic range makes the image input differ from the source, and the red ramp then
         // shows which of them the mask was measured on.
         p.Basic->DynamicRange->SetValue(0.6f);
         RedMask(p, 0);
       }},
      {"mask, CM-CL after contrast and film", [](TChromletPreset& p) {
         RedMask(p, 3, 13);
         p.Mask->MaskMethod->SetValue(2);
         // Contrast, film curve and saturation are moved so that the LUT before them and the one
         // after them measure differently.
         p.RGBContrast->Contrast->SetValue(0.7f);
         p.FilmCurve->FilmCurve->SetValue(2);
         p.ModelSaturation->Saturation->SetValue(0.7f);
       }},
      {"mask, curves against linear stage 3", [](TChromletPreset& p) {
         RedMask(p, 5);
         p.FilmCurve->FilmCurve->SetValue(2);
       }},
      {"mask, to image output, master, log", [](TChromletPreset& p) {
         p.LogDecoder->InputLog->SetValue(1);
         RedMask(p, 8);
         MasterOn(p);
       }},
      {"mask, all except ext LUT at 1, log, master", [](TChromletPreset& p) {
         p.LogDecoder->InputLog->SetValue(1);
         ExternalAt(p, 1);
         // Comes after ExternalAt, so the chain is last updated with position 1 and destination 6
         // both in place.
         RedMask(p, 6);
         MasterOn(p);
       }},
      {"mask, all except ext LUT at 1 switched off", [](TChromletPreset& p) {
         ExternalAt(p, 1);
         // ExternalAt has switched the LUT on; here it goes off again while its nodes and position
         // stay. Destination 6 refers to the external LUT, so both engines have to agree on what
         // it means for one that is off. RedMask updates the chain after this.
         p.ExternalLUT->ExtLUTSwitch->SetValue(0);
         p.Basic->Blacks->SetValue(0.4f);
         RedMask(p, 6);
       }},
      {"mask preview, master", [](TChromletPreset& p) {
         RedMask(p, 1);
         // The preview replaces the graded picture, and with the master step on both engines must
         // agree whether that step still acts on it.
         p.Mask->Preview->SetValue(1);
         MasterOn(p);
       }},
      {"difference mask, curves", [](TChromletPreset& p) {
         p.Basic->DynamicRange->SetValue(0.6f);
         RedMask(p, 5, 18);
       }},
      {"difference mask, channel mixer", [](TChromletPreset& p) { RedMask(p, 1, 19); }},
      {"difference mask, all except ext LUT at 0", [](TChromletPreset& p) {
         ExternalAt(p, 0);
         RedMask(p, 6, 18);
       }},
      {"ext LUT at 5 switched off, log, mask", [](TChromletPreset& p) {
         p.LogDecoder->InputLog->SetValue(1);
         ExternalAt(p, 5);
         // Off again before RedMask updates the chain, so position 5 is set without a LUT that
         // acts there.
         p.ExternalLUT->ExtLUTSwitch->SetValue(0);
         RedMask(p, 3);
       }},
      {"ext LUT at 4, log, fit", [](TChromletPreset& p) {
         p.LogDecoder->InputLog->SetValue(1);
         ExternalAt(p, 4);
         // Set after ExternalAt and with the mask step itself left off: at position 4 the external
         // LUT acts as the mask and reads its method from the mask step.
         p.Mask->MaskMethod->SetValue(2);
       }},
      {"heavy preset", testing::MakeHeavyPreset},
  };
}

// Each grade is baked twice from scratch, once by each engine. The LUTs may differ by 1e-5, which
// is room for float rounding in a different order of work and far below an 8-bit step of 1/255,
// about 0.0039.
TEST(PresetEngines, BakeTheSameLutForOnePreset) {
  for (const Grade& grade : Grades()) {
    SCOPED_TRACE(grade.name);
    T3DLut fixed, chain;
    std::vector<std::string> fixedReports, chainReports;
    Bake(grade, false, fixed, fixedReports);
    Bake(grade, true, chain, chainReports);
    EXPECT_LE(MaxPlaneDifference(fixed, chain), 1e-5f);
    // Equal LUTs are not enough: a message from the calculator fails the grade too. gtest
    // evaluates the streamed text only on failure, so front() is not reached with an empty list.
    EXPECT_TRUE(fixedReports.empty()) << fixedReports.front();
    EXPECT_TRUE(chainReports.empty()) << chainReports.front();
  }
}

// Every mask destination at every external LUT position, with and without log input.
TEST(PresetEngines, MaskAndExternalLutPlacesBakeAlike) {
  // 6 positions, 9 destinations and log off or on make 108 presets, or 216 bakes.
  for (int32_t position = 0; position <= 5; ++position)
    for (int32_t destination = 0; destination <= 8; ++destination)
      for (const bool log : {false, true}) {
        const std::string name = "ext LUT at " + std::to_string(position) + ", mask destination " +
                                 std::to_string(destination) + (log ? ", log" : "");
        SCOPED_TRACE(name);
        // The Grade points into name, which lives as long as this turn of the loop. The lambda
        // copies position, destination and log.
        const Grade grade{name.c_str(), [=](TChromletPreset& p) {
                            // Set before the two helpers, so their chain updates already see the
                            // log input.
                            if (log) p.LogDecoder->InputLog->SetValue(1);
                            p.Basic->Blacks->SetValue(0.45f);
                            ExternalAt(p, position);
                            RedMask(p, destination);
                            MasterOn(p);
                          }};
        T3DLut fixed, chain;
        std::vector<std::string> fixedReports, chainReports;
        Bake(grade, false, fixed, fixedReports);
        Bake(grade, true, chain, chainReports);
        EXPECT_LE(MaxPlaneDifference(fixed, chain), 1e-5f);
        EXPECT_TRUE(fixedReports.empty()) << fixedReports.front();
        EXPECT_TRUE(chainReports.empty()) << chainReports.front();
      }
}

// A change made after a first bake: the stage the window clears from, the preset before and the
// change itself.
struct StageChange {
  // Both functions work on whatever preset they are given, because they are run twice: on the
  // preset that is baked, changed and baked again, and on the new one of the reference bake.
  const char* name;
  int32_t stage;
  std::function<void(TChromletPreset&)> before, after;
};

// Bakes, changes, lets `invalidate` clear what the window clears, bakes again: the re-bake must
// equal a fresh bake of the changed preset, in both engines.
void ExpectRebakeEqualsFreshBake(const std::vector<StageChange>& changes,
                                 const std::function<void(TChromletPresetCalculator&, int32_t)>& invalidate) {
  for (const StageChange& change : changes)
    for (const bool chain : {false, true}) {
      SCOPED_TRACE(std::string(change.name) + (chain ? ", chain" : ", fixed order"));
      TControllersArray controllers;
      TChromletPreset preset(&controllers);
      change.before(preset);
      EngineSwitch engine(chain);
      TChromletPresetCalculator calc;
      calc.Preset = &preset;
      T3DLut first, again, fresh;
      InvalidateStagesFrom(calc, 0);
      // Fills the stages and the chain's blocks with the state before the change; these are what
      // the second bake could wrongly reuse.
      BakePreset(calc, first, kSize);
      change.after(preset);
      // The only clearing between the two bakes. What it leaves valid has to be either still right
      // or noticed as outdated by the calculator itself.
      invalidate(calc, change.stage);
      BakePreset(calc, again, kSize);
      std::vector<std::string> reports;
      // The comma runs before and then after on one new preset, the same order as above, with
      // empty caches.
      Bake({change.name, [&](TChromletPreset& p) { change.before(p), change.after(p); }}, chain, fresh, reports);
      // Guards the test itself: if the change made no difference to the LUT, a stale cache would
      // pass the next check.
      EXPECT_GT(MaxPlaneDifference(first, fresh), 0.01f);
      // Tighter than the 1e-5 between the engines, as here one engine repeats its own work.
      EXPECT_LE(MaxPlaneDifference(again, fresh), 1e-6f);
    }
}

// A step's change reaches the Basic step through its run-time inputs (the mixer's offsets, the
// film curve's exposure compensation): the next bake takes them though the window clears only
// the changed step's cache.
TEST(PresetEngines, RunTimeInputsOfTheBasicStepReachTheCache) {
  ExpectRebakeEqualsFreshBake(
      {
          {"mixer offset", 0,
           [](TChromletPreset& p) { p.ChannelMixer->Enabled->SetValue(1); },
           [](TChromletPreset& p) { p.ChannelMixer->OffsetR->SetValue(0.6f); }},
          {"film curve under log", 3,
           [](TChromletPreset& p) { p.LogDecoder->InputLog->SetValue(1); },
           [](TChromletPreset& p) { p.FilmCurve->FilmCurve->SetValue(1); }},
      },
      [](TChromletPresetCalculator& calc, int32_t stage) {
        InvalidateStagesFrom(calc, stage);
        // For the film curve, at stage 3, the mask source is marked valid again, so the second
        // bake does not get it cleared for free.
        if (stage > 0) calc.MaskSourceLut.Valid = true;
      });
}

// What the calculator lends the chain in place of the image input (the mask key) and the
// mask method the external LUT at position 4 masks with: a change of either reaches the blocks
// that read them, though the window clears only the changed step's block and the stage flags.
TEST(PresetEngines, LentInputsReachTheChainCache) {
  ExpectRebakeEqualsFreshBake(
      {
          {"key under a mask at the image input", 0, [](TChromletPreset& p) { RedMask(p, 7); },
           [](TChromletPreset& p) { p.Basic->DynamicRange->SetValue(0.7f); }},
          {"mask method of the ext LUT at 4", 5,
           [](TChromletPreset& p) {
             ExternalAt(p, 4);
             // Gives the external LUT's mask something to weigh; without a grade in front of it
             // the mask method would hardly matter.
             p.Basic->Temperature->SetValue(0.7f);
           },
           [](TChromletPreset& p) { p.Mask->MaskMethod->SetValue(1); }},
      },
      [](TChromletPresetCalculator& calc, int32_t stage) {
        // Only flags are cleared, from the given stage up to stage 5. The chain's blocks are not
        // reset here, so the chain has to find out by itself that an input lent to it has changed.
        for (int32_t i = stage; i < 6; ++i) calc.StageLuts[static_cast<size_t>(i)].Valid = false;
        // The three mask LUTs go only with a change at stage 0. For the method change at stage 5
        // they stay valid.
        if (stage == 0) calc.MaskSourceLut.Valid = calc.MaskWorkLut.Valid = calc.MaskLut.Valid = false;
      });
}

// The mask key is the source as the grade starts from it: under log input it takes the exposure
// and the film curve's exposure offset of stage 0. The window drops it for few of the controls
// it depends on (not for the exposure slider, nor the film curve), and the first key of a
// calculator is made before the film curve's offset reaches the Basic step.
TEST(PresetEngines, TheMaskKeyFollowsTheInputSide) {
  // Kept as a lambda because it is needed twice, for the preset that is changed later and for the
  // fresh reference. The red ramp and the log input make the result depend on the key.
  auto grade = [](TChromletPreset& p) {
    p.LogDecoder->InputLog->SetValue(1);
    RedMask(p, 0);
    MasterOn(p);
    p.FilmCurve->FilmCurve->SetValue(2);
  };
  for (const bool chain : {false, true}) {
    SCOPED_TRACE(chain ? "chain" : "fixed order");
    TControllersArray controllers;
    TChromletPreset preset(&controllers);
    grade(preset);
    EngineSwitch engine(chain);
    TChromletPresetCalculator calc;
    calc.Preset = &preset;
    T3DLut first, again, moved, fresh;
    // The first bake of a new calculator, so the key is made here for the first time.
    BakePreset(calc, first, kSize);
    // Makes all of it again, now with the film curve's offset already in the Basic step. A first
    // key made without that offset would differ from this one.
    InvalidateStagesFrom(calc, 0);
    BakePreset(calc, again, kSize);
    EXPECT_LE(MaxPlaneDifference(first, again), 1e-6f) << "first key";
    // The exposure slider: the window clears the stages and the Basic step's block, not the key.
    preset.Basic->Exposure->SetValue(0.56f);
    // The mask source keeps its valid flag on purpose: the calculator has to see by itself that
    // the key no longer fits the exposure.
    for (T3DLut& lut : calc.StageLuts) lut.Valid = false;
    // The chain has a cache of its own, which the stage flags do not clear.
    preset.Chain->ResetCache(preset.Basic);
    BakePreset(calc, moved, kSize);
    std::vector<std::string> reports;
    Bake({"moved", [&](TChromletPreset& p) { grade(p), p.Basic->Exposure->SetValue(0.56f); }}, chain, fresh, reports);
    // Makes sure the exposure step is large enough to show, so that the last check can fail on an
    // old key.
    EXPECT_GT(MaxPlaneDifference(first, fresh), 0.01f);
    EXPECT_LE(MaxPlaneDifference(moved, fresh), 1e-6f) << "exposure moved";
  }
}

}  // namespace
}  // namespace chromlet

