// Bakes a preset as the main window will: its run-time inputs of the steps, the mask key when it
// is invalid, then one calculation over the calculator's own LUTs. Shared by the preset tests,
// the bake tool and the benchmarks.
#pragma once

#include <cstdint>

#include "colour/RGBLabXYZ.h"
#include "grading/ChromletPresets.h"
#include "grading/models/EnvGraphDots.h"
#include "grading/LUTProcessing_CLGrid.h"
#include "grading/LUTProcessing_RGBCurves.h"
#include "grading/LUTProcessing_Volume.h"

namespace chromlet::testing {

// Sets the program-wide engine switch for a scope.
struct EngineSwitch {
  explicit EngineSwitch(bool on) { UseEffectChain = on; }
  ~EngineSwitch() { UseEffectChain = false; }
  EngineSwitch(const EngineSwitch&) = delete;
  EngineSwitch& operator=(const EngineSwitch&) = delete;
};

// The RGB curves on with the red curve through (8192, y): a change of stage 4 only.
inline void BendRedCurve(TChromletPreset& preset, int32_t y) {
  preset.CurvesEnabled->SetValue(1);
  preset.Curves->RGBEnabled->SetValue(1);
  TEnvelopeDots& red = *preset.Curves->Red->Curve;
  red.Count = 3;
  red.Dots[0] = {0, 0};
  red.Dots[1] = {8192, y};
  red.Dots[2] = {16384, 16384};
  red.Recalc();
}

// Clears the Valid flags from stage on, as the window does when a control of that stage changes;
// stage 0 clears the mask LUTs too.
inline void InvalidateStagesFrom(TChromletPresetCalculator& calc, int32_t stage) {
  for (int32_t i = stage; i < 6; ++i) calc.StageLuts[static_cast<size_t>(i)].Valid = false;
  if (stage == 0) calc.MaskSourceLut.Valid = calc.MaskWorkLut.Valid = calc.MaskLut.Valid = false;
  if (calc.Preset != nullptr && stage == 0) calc.Preset->Chain->ResetCache(nullptr);
}

inline void BakePreset(TChromletPresetCalculator& calc, T3DLut& result, int32_t n, uint8_t viewMode = 0,
                       bool clipToWhite = false, const TGridBoxState* gridBox = nullptr) {
  TChromletPreset& preset = *calc.Preset;
  SelectColorModel(static_cast<uint8_t>(preset.ColorModelParameter->Value()));
  if (preset.CLGrid != nullptr)
    preset.CLGrid->AxisScale =
        CLGridAxisScale(preset.CLGrid->GridRotation->Value(), preset.ColorModelParameter->Value());
  if (preset.Volume != nullptr) preset.Volume->ClipToWhite = clipToWhite;
  if (calc.StageLuts[0].NumLevels != n) calc.SetStageLutSize(n);
  TColorModelPreferences prefs{};
  if (!calc.MaskSourceLut.Valid) {
    calc.CalcLutMaskKey(&calc.MaskSourceLut, prefs);
    calc.MaskWorkLut.Valid = calc.MaskLut.Valid = false;
  }
  auto& s = calc.StageLuts;
  calc.CalcLutTransform(&result, &s[0], &s[1], &s[2], &s[3], &s[4], &s[5], &calc.MaskSourceLut, &calc.MaskWorkLut,
                        &calc.MaskLut, n, prefs, viewMode, gridBox);
}

}  // namespace chromlet::testing
