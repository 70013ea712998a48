// A preset with every step of the fixed order doing its full work, and one slider move per
// stage: what a heavy grade asks of the calculator on every drag. Shared by the calculator's
// benchmark and the tests that compare its threaded bake with one thread.
#pragma once

#include <cmath>
#include <cstdint>

#include "grading/ChromletPresets.h"
#include "grading/Controller.h"
#include "grading/models/DisplacementGridDots.h"
#include "grading/models/EnvGraphDots.h"
#include "grading/LUTProcessing_2DCurves.h"
#include "grading/LUTProcessing_ABGrid.h"
#include "grading/LUTProcessing_Basic.h"
#include "grading/LUTProcessing_CLGrid.h"
#include "grading/LUTProcessing_ChannelMixer.h"
#include "grading/LUTProcessing_Clipping.h"
#include "grading/LUTProcessing_ExtLUT.h"
#include "grading/LUTProcessing_FilmCurve.h"
#include "grading/LUTProcessing_LogDecoder.h"
#include "grading/LUTProcessing_LogEncoder.h"
#include "grading/LUTProcessing_Masks.h"
#include "grading/LUTProcessing_Master.h"
#include "grading/LUTProcessing_ModelCurves.h"
#include "grading/LUTProcessing_ModelSaturation.h"
#include "grading/LUTProcessing_RGBContrast.h"
#include "grading/LUTProcessing_RGBCurves.h"
#include "grading/LUTProcessing_Volume.h"
#include "lut/Lib3DLUT.h"
#include "tests/support/PresetBake.h"

namespace chromlet::testing {

// Moves every dot of a grid a little, so lookups interpolate between displaced dots.
inline void DisplaceGrid(T2DEnvelopeDots& grid, int32_t dx, int32_t dy, int32_t value) {
  for (auto& column : grid.Dots)
    for (TDotPoint& d : column) {
      d.X += dx;
      d.Y += dy;
      d.Value = value;
      d.Pinned = 1;
    }
  grid.Dirty = true;
}

inline void SetCurve(TEnvelopeDots& curve, int32_t x, int32_t y) {
  curve.Count = 3;
  curve.Dots[0] = {0, 0};
  curve.Dots[1] = {x, y};
  curve.Dots[2] = {16384, 16384};
  curve.Recalc();
}

inline void MakeHeavyPreset(TChromletPreset& p) {
  p.LogDecoder->InputLog->SetValue(1);
  p.Basic->Exposure->SetValue(0.45f);
  p.Basic->Temperature->SetValue(0.6f);
  p.Basic->Tint->SetValue(0.45f);
  p.Basic->Blacks->SetValue(0.45f);
  p.Basic->DynamicRange->SetValue(0.6f);

  TChannelMixerAdjustments& mixer = *p.ChannelMixer;
  mixer.Enabled->SetValue(1);
  TColorMatrix m;
  m.M[0] = 0.85;
  m.M[1] = 0.15;
  mixer.SetMatrix(m);
  mixer.OffsetR->SetValue(0.52f);
  mixer.ClipProtect->SetValue(1);
  mixer.SaturationLimit->SetValue(0.8f);
  p.LogEncoder->OutputLog->SetValue(3);

  p.Clipping->HighlightRecovery->SetValue(0.5f);
  p.Clipping->ColorRecovery->SetValue(0.3f);
  p.Volume->Enabled->SetValue(1);
  p.Volume->VolumeGrid->Grid->Dots[0][0].Y = 500;
  p.Volume->VolumeGrid->Grid->Dots[0][0].Value = 30;
  p.Volume->VolumeGrid->Grid->Dirty = true;

  p.ABGrid->Enabled->SetValue(1);
  p.ABGrid->Double->SetValue(1);
  DisplaceGrid(*p.ABGrid->Highlights->Grid, 30, -20, 10);
  DisplaceGrid(*p.ABGrid->Shadows->Grid, -10, 25, -10);
  p.CLGrid->Enabled->SetValue(1);
  p.CLGrid->GridRotation->SetValue(0.6f);
  DisplaceGrid(*p.CLGrid->AL->Grid, 20, 10, 5);
  DisplaceGrid(*p.CLGrid->BL->Grid, -20, 10, -5);

  TModelCurvesAdjustments& model = *p.ModelCurves;
  model.Enabled->SetValue(1);
  for (auto* on : {model.LuminanceCurveEnabled, model.LumaSatCurveEnabled, model.SatLumaCurveEnabled,
                   model.SaturationCurveEnabled})
    on->SetValue(1);
  model.Luminance->Curve->AddDot(8192, 9000, 0);
  model.Saturation->Curve->AddDot(4000, 4500, 0);
  p.ModelSaturation->Saturation->SetValue(0.6f);
  p.RGBContrast->Contrast->SetValue(0.6f);
  p.FilmCurve->FilmCurve->SetValue(2);

  BendRedCurve(p, 9000);
  p.Curves->MasterEnabled->SetValue(1);
  SetCurve(*p.Curves->Master->Curve, 8192, 8800);

  T2DCurvesAdjustments& curves2d = *p.Curves2D;
  curves2d.Enabled->SetValue(1);
  curves2d.RBEnabled->SetValue(1);
  curves2d.RGEnabled->SetValue(1);
  curves2d.GBEnabled->SetValue(1);
  DisplaceGrid(*curves2d.RB->Grid, 20, 10, 20);

  // Three quarters of the grade on the light half, after the RGB curves.
  p.Mask->Enabled->SetValue(1);
  p.Mask->MaskType->SetValue(8);
  SetCurve(*p.Mask->Curve1->Curve, 8192, 24000);
  p.MaskDestination->SetValue(4);

  T3DLut& ext = p.ExternalLUT->ExternalLUT;
  ext.FreeArrays();
  ext.SetSize(17);
  ext.SetDefault();
  for (int i = 0; i < ext.NumPoints; ++i) {
    ext.PlaneR[i] = std::pow(ext.PlaneR[i], 0.9f);
    ext.PlaneB[i] = ext.PlaneB[i] * 0.95f + 0.02f;
  }
  p.ExternalLUT->ExtLUTSwitch->SetValue(1);
  p.ExternalLUTPosition->SetValue(3);

  p.Master->MasterSwitch->SetValue(1);
  p.Master->BlendingMode->SetValue(7);
  p.Master->ColorModel->SetValue(0);
  p.Master->Saturation->SetValue(0.6f);
  p.Master->Hue->SetValue(0.55f);
  // The window re-wires a version-1 chain when the mask destination or the LUT position changes.
  p.UpdateChain();
}

// One slider of a stage, moved to one of two positions, and the stage the window clears for it.
struct THeavySlider {
  const char* Name;
  int32_t Stage;  // fixed order: the first stage cleared
  TLUTProcessingUnit* (*Step)(TChromletPreset&);
  void (*Move)(TChromletPreset&, bool);
};

inline const THeavySlider kHeavySliders[] = {
    {"basic exposure", 0, [](TChromletPreset& p) -> TLUTProcessingUnit* { return p.Basic; },
     [](TChromletPreset& p, bool b) { p.Basic->Exposure->SetValue(b ? 0.46f : 0.45f); }},
    {"clipping recovery", 1, [](TChromletPreset& p) -> TLUTProcessingUnit* { return p.Clipping; },
     [](TChromletPreset& p, bool b) { p.Clipping->HighlightRecovery->SetValue(b ? 0.55f : 0.5f); }},
    {"a/b threshold", 2, [](TChromletPreset& p) -> TLUTProcessingUnit* { return p.ABGrid; },
     [](TChromletPreset& p, bool b) { p.ABGrid->HSThreshold->SetValue(b ? 0.55f : 0.5f); }},
    {"rgb curve", 4, [](TChromletPreset& p) -> TLUTProcessingUnit* { return p.Curves; },
     [](TChromletPreset& p, bool b) { BendRedCurve(p, b ? 11000 : 9000); }},
    {"2d curve dot", 5, [](TChromletPreset& p) -> TLUTProcessingUnit* { return p.Curves2D; },
     [](TChromletPreset& p, bool b) {
       T2DEnvelopeDots& grid = *p.Curves2D->RB->Grid;
       grid.Dots[3][3].X = b ? 545 : 520;  // one dot dragged (displaced to 520)
       grid.Dirty = true;
     }},
    {"master saturation", 5, [](TChromletPreset& p) -> TLUTProcessingUnit* { return p.Master; },
     [](TChromletPreset& p, bool b) { p.Master->Saturation->SetValue(b ? 0.65f : 0.6f); }},
};

// Clears what the window clears after the slider moved, in the engine that is on.
inline void InvalidateForSlider(TChromletPresetCalculator& calc, const THeavySlider& slider) {
  if (UseEffectChain.load())
    calc.Preset->Chain->ResetCache(slider.Step(*calc.Preset));
  else
    InvalidateStagesFrom(calc, slider.Stage);
}

// The heavy preset on its own controllers, and a calculator reading it.
struct THeavyBake {
  TControllersArray controllers;
  TChromletPreset preset{&controllers};
  TChromletPresetCalculator calc;
  THeavyBake() {
    MakeHeavyPreset(preset);
    calc.Preset = &preset;
  }
};

}  // namespace chromlet::testing
