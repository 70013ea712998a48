// The channel mixer step: a 3x3 mix edited as three dots on the colour wheel, per-channel tone
// shaping from the dot values, separate strengths for darkening and lightening, and three
// safeguards (clip protection, a saturation limit, negative masking). Engine only.
#pragma once

#include "colour/ChannelMixerCircular.h"
#include "grading/LUTProcessing_Classes.h"

namespace chromlet {

class TChannelMixerAdjustments : public TLUTProcessingUnit {
 public:
  TChannelMixerAdjustments(TControlledParameter* owner, TParameterList* list);

  TControlledParameterInteger* const Enabled;
  TControlledParameterSingle* const Darken;   // factor Darken 2
  TControlledParameterSingle* const Lighten;  // factor Lighten 2
  TControlledParameterSingle* const ChannelMixerGamma;  // G = value 3.5 + 0.5 without AutoGamma
  // Dots 0, 1, 2 (output R, G, B) at x, y in thousandths of the wheel, values as brightness.
  TControlledParameterGrid* const ChannelMixerGrid;
  // Applied by the basic step, not here.
  TControlledParameterSingle* const OffsetR;
  TControlledParameterSingle* const OffsetG;
  TControlledParameterSingle* const OffsetB;
  TControlledParameterSingle* const SaturationLimit;  // 1: none
  TControlledParameterInteger* const AutoGamma;       // 1: mix in linear RGB
  TControlledParameterInteger* const LumaMode;        // 0 tone from the values, 1 matrix, 2 lifts
  TControlledParameterInteger* const CameraCalibration;
  TControlledParameterInteger* const ClipProtect;
  TControlledParameterInteger* const NegativeMasking;

  // Run-time: whether log decoding is active.
  bool LogInput = false;

  void Process(T3DLut* src, T3DLut* dst, const TColorModelPreferences& prefs) override;
  bool IsActive() override;
  void SetEnabled(bool flag) override;
  std::string ClassName() const override;

  void GetMatrix(TColorMatrix& m) const;
  void SetMatrix(const TColorMatrix& m);
  void ResetGrid();
};

}  // namespace chromlet
