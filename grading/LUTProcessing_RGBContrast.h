// The RGB contrast step: an S-shaped contrast about a pivot in profile RGB. Engine only.
#pragma once

#include "grading/LUTProcessing_Classes.h"

namespace chromlet {

class TRGBContrastAdjustments : public TLUTProcessingUnit {
 public:
  TRGBContrastAdjustments(TControlledParameter* owner, TParameterList* list);

  TControlledParameterSingle* const Contrast;  // amount -0.75..1, 0 at 0.5
  TControlledParameterSingle* const Pivot;

  void Process(T3DLut* src, T3DLut* dst, const TColorModelPreferences& prefs) override;
  bool IsActive() override;
  std::string ClassName() const override;
  // 2 Contrast - 1 above 0.5, else 1.5 Contrast - 0.75.
  static float ContrastAmount(float contrast);
};

}  // namespace chromlet
