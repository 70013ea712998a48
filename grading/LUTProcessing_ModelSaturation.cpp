/*
 * Scales both colour-plane values of each node by one factor in the grid colour model, so chroma
 * changes while lightness and the direction of the colour stay.
 */
#include "grading/LUTProcessing_ModelSaturation.h"

#include "core/ParallelLoops.h"
#include "lut/LUTProcessing.h"

namespace chromlet {

TModelSaturationAdjustments::TModelSaturationAdjustments(TControlledParameter* owner, TParameterList* list)
    : TLUTProcessingUnit(owner, list, "ModelSaturation", "Sat"),
      Saturation(new TControlledParameterSingle(this, ParameterList.get(), "Saturation", 0.5f)) {
  ColorModel = lcsCustom;
}

std::string TModelSaturationAdjustments::ClassName() const { return "TModelSaturationAdjustments"; }

// There is no separate switch: 0.5 is factor 1, the neutral setting.
bool TModelSaturationAdjustments::IsActive() { return Saturation->Value() != 0.5f; }

void TModelSaturationAdjustments::Process(T3DLut* src, T3DLut* dst, const TColorModelPreferences& prefs) {
  if (src == nullptr || dst == nullptr) return;
  // 0 gives grey and 1 doubles the chroma.
  const float k = Saturation->Value() * 2.0f;
  const int64_t count = src->NodeCount();
  ProcessColorModelConversion(src, dst, lcsCustom, &prefs);
  // count was taken from src, so the loop needs a dst of the same size.
  if (dst->NumLevelsRH != src->NumLevelsRH || dst->PlaneR == nullptr) return;
  // L is in the R plane, the colour plane's X and Y in G and B.
  ParallelForEach(count, dst->NumLevelsRH, [&](int64_t i) {
    dst->PlaneG[i] *= k;
    dst->PlaneB[i] *= k;
  });
}

}  // namespace chromlet
