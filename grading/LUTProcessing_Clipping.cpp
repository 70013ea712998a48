#include "grading/LUTProcessing_Clipping.h"

#include "lut/LUTProcessing.h"

namespace chromlet {

TClippingAdjustments::TClippingAdjustments(TControlledParameter* owner, TParameterList* list)
    : TLUTProcessingUnit(owner, list, "Clipping", "Clip"),
      HighlightRecovery(new TControlledParameterSingle(this, ParameterList.get(), "HighlightRecovery", 1.0f)),
      ColorRecovery(new TControlledParameterSingle(this, ParameterList.get(), "ColorRecovery", 0.0f)) {}

std::string TClippingAdjustments::ClassName() const { return "TClippingAdjustments"; }

bool TClippingAdjustments::IsActive() { return HighlightRecovery->Value() != 1.0f || ColorRecovery->Value() != 0.0f; }

void TClippingAdjustments::Process(T3DLut* src, T3DLut* dst, const TColorModelPreferences& prefs) {
  if (src == nullptr || dst == nullptr) return;
  ProcessLUTSoftClip(*src, *dst, prefs, 4.0f - 4.0f * HighlightRecovery->Value(), ColorRecovery->Value());
}

}  // namespace chromlet
