// The model saturation step: chroma scaled in the grid colour model. Engine only.
#pragma once

#include "grading/LUTProcessing_Classes.h"

namespace chromlet {

class TModelSaturationAdjustments : public TLUTProcessingUnit {
 public:
  TModelSaturationAdjustments(TControlledParameter* owner, TParameterList* list);

  TControlledParameterSingle* const Saturation;  // chroma factor Saturation x 2

  // Dst holds (L, X, Y) of the grid colour model afterwards (kind 4).
  void Process(T3DLut* src, T3DLut* dst, const TColorModelPreferences& prefs) override;
  bool IsActive() override;
  std::string ClassName() const override;
};

}  // namespace chromlet
