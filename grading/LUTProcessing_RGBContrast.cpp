/*
 * Turns the Contrast setting into a signed amount and applies it about the pivot, in place, to the
 * profile RGB version of the LUT in dst.
 */
#include "grading/LUTProcessing_RGBContrast.h"

#include "lut/LUTProcessing.h"

namespace chromlet {

TRGBContrastAdjustments::TRGBContrastAdjustments(TControlledParameter* owner, TParameterList* list)
    : TLUTProcessingUnit(owner, list, "RGBContrast", "Contr"),
      Contrast(new TControlledParameterSingle(this, ParameterList.get(), "Contrast", 0.5f)),
      Pivot(new TControlledParameterSingle(this, ParameterList.get(), "Pivot", 0.5f)) {}

std::string TRGBContrastAdjustments::ClassName() const { return "TRGBContrastAdjustments"; }

bool TRGBContrastAdjustments::IsActive() { return Contrast->Value() != 0.5f; }

// The two slopes meet at 0 for 0.5, the lower one being flatter: 0.75 gives 0.5, but 0.25 gives
// -0.375.
float TRGBContrastAdjustments::ContrastAmount(float contrast) {
  return contrast > 0.5f ? 2.0f * contrast - 1.0f : 1.5f * contrast - 0.75f;
}

void TRGBContrastAdjustments::Process(T3DLut* src, T3DLut* dst, const TColorModelPreferences& prefs) {
  if (src == nullptr || dst == nullptr) return;
  const float amount = ContrastAmount(Contrast->Value());
  const float pivot = Pivot->Value();
  // Done for amount 0 too, so dst is put through the same conversion either way.
  ProcessColorModelConversion(src, dst, lcsProfileRGB, &prefs);
  if (amount != 0.0f) ProcessRGBContrast(*dst, *dst, amount, pivot);
}

}  // namespace chromlet
