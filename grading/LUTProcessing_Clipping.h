// The clipping step: highlights rolled off softly against the white levels, or clamped to 1.
// Engine only.
#pragma once

#include "grading/LUTProcessing_Classes.h"

namespace chromlet {

class TClippingAdjustments : public TLUTProcessingUnit {
 public:
  TClippingAdjustments(TControlledParameter* owner, TParameterList* list);

  TControlledParameterSingle* const HighlightRecovery;  // knee 4 - 4 x this
  TControlledParameterSingle* const ColorRecovery;

  void Process(T3DLut* src, T3DLut* dst, const TColorModelPreferences& prefs) override;
  // False at the defaults, though running it then still limits values to 1.
  bool IsActive() override;
  std::string ClassName() const override;
};

}  // namespace chromlet
