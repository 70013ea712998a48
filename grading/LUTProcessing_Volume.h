// The volume step: every colour re-lit from a luminance measured through a weighting picked as
// a dot on the colour wheel; a second dot and a mode combine two weightings, and the change is
// applied by shift, scale or scale keeping relative saturation. Engine only.
#pragma once

#include "grading/LUTProcessing_Classes.h"

namespace chromlet {

class TVolumeAdjustments : public TLUTProcessingUnit {
 public:
  TVolumeAdjustments(TControlledParameter* owner, TParameterList* list);

  TControlledParameterInteger* const Enabled;
  TControlledParameterSingle* const Darken;   // factor Darken 2
  TControlledParameterSingle* const Lighten;  // factor Lighten 2
  TControlledParameterSingle* const Gamma;    // G = Gamma 3.5 + 0.5
  TControlledParameterSingle* const Limit;    // darkening beyond it taken half
  TControlledParameterInteger* const LumaMode;  // 0 shift, 1 scale, 2 scale keeping saturation
  TControlledParameterInteger* const Mode;      // 0 one dot, 1 blend by brightness, 2 darker, 3 brighter
  TControlledParameterGrid* const VolumeGrid;

  // Run-time inputs.
  bool ClipToWhite = false;
  bool ShowModeWeight = false;

  void Process(T3DLut* src, T3DLut* dst, const TColorModelPreferences& prefs) override;
  bool IsActive() override;
  void SetEnabled(bool flag) override;
  std::string ClassName() const override;
};

}  // namespace chromlet
