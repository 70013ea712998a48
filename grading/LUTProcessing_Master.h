// The master step: the graded LUT (wet) combined with the LUT the grade started from (dry) by
// a blending mode, then more or less of the grade's lightness, hue and saturation change taken
// in a chosen colour model, mixed with the dry LUT by an overall amount, optionally smoothed.
// Engine only.
#pragma once

#include "grading/LUTProcessing_Classes.h"

namespace chromlet {

class TMasterAdjustments : public TLUTProcessingUnit {
 public:
  TMasterAdjustments(TControlledParameter* owner, TParameterList* list);

  TControlledParameterInteger* const MasterSwitch;
  // 0 Normal, 1 Lighten, 2 Darken, 3 Less Sat, 4 More Sat, 5 Multiply, 6 Screen, 7 Overlay,
  // 8 Soft Light, 9 Linear Light, 10 LL Difference.
  TControlledParameterInteger* const BlendingMode;
  TControlledParameterInteger* const ColorModel;  // 0 Lab, 1 SXYe, 2 HSP3, 3 YUV
  // Amounts k = value 4 - 2 (1 at the default 0.75).
  TControlledParameterSingle* const Blend;
  TControlledParameterSingle* const Luminance;
  TControlledParameterSingle* const Hue;
  TControlledParameterSingle* const Saturation;
  TControlledParameterInteger* const Smooth;

  // input1 is the graded LUT, input2 the dry one (none: the identity).
  void ProcessCombine(T3DLut* input1, T3DLut* input2, T3DLut* output,
                      const TColorModelPreferences& preferences) override;
  bool IsActive() override;
  void SetEnabled(bool flag) override;
  std::string ClassName() const override;
};

}  // namespace chromlet
