// The external LUT step: a 3D LUT from a file (or made by the program) applied inside the
// grade, blended by an amount, and carried inside the preset after the section's own record.
// Engine only.
#pragma once

#include <iosfwd>

#include "grading/LUTProcessing_Classes.h"

namespace chromlet {

class TExternalLUT : public TLUTProcessingUnit {
 public:
  TExternalLUT(TControlledParameter* owner, TParameterList* list);
  ~TExternalLUT() override;

  TControlledParameterSingle* const Blend;  // amount Blend 4 - 2: 1 at 0.75, 0 at 0.5, 2 at 1
  TControlledParameterInteger* const ExtLUTSwitch;
  // Its change event fires the step's OnChange.
  T3DLUTWithStatistics ExternalLUT;

  // How a version-1 preset's "ExternalLUTPosition" uses the LUT; run-time inputs the preset
  // calculator sets, not saved. Lut: applied to the input. Mask (position 4): its first plane
  // masks the input against Original by the mask step's MaskMethod. Original (position 5): its own
  // nodes, looked up at the input's, as what the mask blends against; Original while switched off.
  enum class TRole : uint8_t { Lut, Mask, Original };
  TRole Role = TRole::Lut;
  int32_t MaskMethod = 0;
  const T3DLut* Original = nullptr;  // none: the identity

  void Process(T3DLut* src, T3DLut* dst, const TColorModelPreferences& prefs) override;
  bool IsActive() override;
  // As the mask's original the step gives something even when switched off.
  bool IsActiveFor(const T3DLut& input) override;
  void SetEnabled(bool flag) override;
  std::string ClassName() const override;
  // The section's "^Sec" record, then the LUT's "3DLB" record without the preset blob.
  int32_t SaveToStream(std::ostream& stream) override;
  // The LUT record is read only after the section's record succeeded.
  bool LoadFromStream(std::istream& stream) override;
};

}  // namespace chromlet
