// The clipping step: highlights rolled off softly against the white levels, or clamped to 1.
// Engine only.
#pragma once

#include <cstdint>
#include <optional>

#include "grading/LUTProcessing_Classes.h"

namespace chromlet {

class TClippingAdjustments : public TLUTProcessingUnit {
 public:
  TClippingAdjustments(TControlledParameter* owner, TParameterList* list);

  TControlledParameterSingle* const HighlightRecovery;  // knee 4 - 4 x this
  TControlledParameterSingle* const ColorRecovery;

  // Run-time input set by the preset calculator: the log decoder's "MaxColor" (packed, red in
  // the low byte), whose place in the source is the white level highlights roll off against;
  // none takes the source's own white level.
  std::optional<int32_t> WhiteColor;

  void Process(T3DLut* src, T3DLut* dst, const TColorModelPreferences& prefs) override;
  // False at the defaults, though running it then still limits values to 0..1: an input with
  // a value outside keeps it active.
  bool IsActive() override;
  bool IsActiveFor(const T3DLut& input) override;
  std::string ClassName() const override;
};

// The white level of a LUT whose input brightest colour is colour (packed, red in the low byte):
// 1000 in each channel for white (not known), else the colour looked up in the LUT.
void WhiteLevelOfColour(const T3DLut& lut, int32_t colour, float& r, float& g, float& b);

}  // namespace chromlet
