// The model curves step: four cross curves between lightness and chroma of the grid colour
// model (lightness from lightness, chroma factor from lightness, lightness shaping from chroma,
// chroma from chroma). A node of the model is (L, X, Y): lightness 0..100 in the R plane and
// the colour plane in G and B, chroma sqrt(X^2 + Y^2) taken on a 0..130 scale. Engine only.
#pragma once

#include "grading/LUTProcessing_Classes.h"

namespace chromlet {

class TModelCurvesAdjustments : public TLUTProcessingUnit {
 public:
  TModelCurvesAdjustments(TControlledParameter* owner, TParameterList* list);

  TControlledParameterCurve* const Luminance;   // diagonal
  TControlledParameterCurve* const SatLuma;     // flat at 16384
  TControlledParameterCurve* const LumaSat;     // flat at 16384
  TControlledParameterCurve* const Saturation;  // diagonal
  TControlledParameterInteger* const Enabled;
  TControlledParameterInteger* const LuminanceCurveEnabled;
  TControlledParameterInteger* const LumaSatCurveEnabled;
  TControlledParameterInteger* const SatLumaCurveEnabled;
  TControlledParameterInteger* const SaturationCurveEnabled;

  // Run-time inputs: the lightness-band view and its centre lightness.
  bool ShowLumaBand = false;
  int32_t LumaBandCentre = 0;

  void Process(T3DLut* src, T3DLut* dst, const TColorModelPreferences& prefs) override;
  bool IsActive() override;
  void SetEnabled(bool flag) override;
  std::string ClassName() const override;
  // The Luminance curve at x 16384, divided by 32767.
  float GetLuminanceCurveValue(float x);
};

}  // namespace chromlet
