// The mask step: a mask LUT (one weight per node in all three planes) from a colour quantity
// shaped by curves, and the blend of a processed LUT with the original through it. Engine only;
// the colour scale beside the type selector is drawn by the gui part.
#pragma once

#include <iosfwd>

#include "grading/LUTProcessing_Classes.h"

namespace chromlet {

class TMaskAdjustments : public TLUTProcessingUnit {
 public:
  TMaskAdjustments(TControlledParameter* owner, TParameterList* list);
  ~TMaskAdjustments() override;

  TControlledParameterInteger* const Enabled;
  TControlledParameterCurve* const Curve1;  // flat at 32767; every type
  TControlledParameterCurve* const Curve2;  // types 20 and 21
  TControlledParameterCurve* const Curve3;
  TControlledParameterInteger* const Curve1Enable;
  TControlledParameterInteger* const Curve2Enable;
  TControlledParameterInteger* const Curve3Enable;
  TControlledParameterInteger* const MaskType;    // 0..22, other values as 8 (luminance)
  TControlledParameterInteger* const MaskMethod;  // 0 fade, 1 limit, 2 fit
  TControlledParameterInteger* const Preview;
  TControlledParameterInteger* const Invert;
  TControlledParameterInteger* const DirectOut;
  TControlledParameterInteger* const ReferenceColor;  // TColor, red in the low byte
  // The selection of type 22: 144 hue, 10 saturation and 16 lightness steps.
  T3DLut Mask3D;

  // Run-time: the colour picker's windows, 0..1.
  float HueFrom = 0, HueTo = 0, SaturationFrom = 0, SaturationTo = 0, LightnessFrom = 0, LightnessTo = 0;
  // Run-time, set by the preset calculator: ProcessMask measures types 18 and 19 as the mask
  // source against input 1 (against itself without one), as the fixed order does, not input 1
  // against input 2.
  bool DifferenceFromSource = false;

  // input1 processed, input2 original, input3 the mask source, mask the mask LUT.
  void ProcessMask(T3DLut* input1, T3DLut* input2, T3DLut* input3, T3DLut* mask, T3DLut* output,
                   const TColorModelPreferences& preferences) override;
  // The raw quantity is cached in work (none: mask, recomputed) while its Valid flag is set.
  void ProcessMask1(T3DLut* source, T3DLut* work, T3DLut* mask, T3DLut* processed, T3DLut* original,
                    const TColorModelPreferences& preferences) override;
  int32_t GetInputCount() override;
  bool IsActive() override;
  void SetEnabled(bool flag) override;
  std::string ClassName() const override;
  int32_t SaveToStream(std::ostream& stream) override;
  bool LoadFromStream(std::istream& stream) override;

  void SetMaskIsolated(bool flag);
  // Mode 0 sets the windows about the colour; bit 0 widens them to take it in, bit 1 narrows
  // them to leave it out. Curves 1 to 3 then become the hue, saturation and lightness windows.
  void KeyRangesFromColor(uint8_t mode, float lightness, float saturation, float hue);
};

}  // namespace chromlet
