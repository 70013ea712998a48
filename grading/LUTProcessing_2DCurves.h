// The 2D curves step: three displacement grids over the planes red-blue, red-green and
// green-blue. A node's two channels move by the grid of their plane, the dot value under them
// lifts or lowers the third channel, optionally scaled with the other two; the result is
// blended with the input. Channel values are worked in thousandths. Engine only.
#pragma once

#include <array>
#include <memory>

#include "grading/LUTProcessing_Classes.h"

namespace chromlet {

class T2DEnvelopeDots;

class T2DCurvesAdjustments : public TLUTProcessingUnit {
 public:
  T2DCurvesAdjustments(TControlledParameter* owner, TParameterList* list);
  ~T2DCurvesAdjustments() override;

  TControlledParameterInteger* const Enabled;
  TControlledParameterSingle* const Blend;  // strength Blend 2
  TControlledParameterInteger* const RBEnabled;
  TControlledParameterInteger* const RGEnabled;
  TControlledParameterInteger* const GBEnabled;
  TControlledParameterInteger* const Proportional;
  TControlledParameterGrid* const RB;  // x blue, y red; third channel green
  TControlledParameterGrid* const RG;  // x red, y green; third blue
  TControlledParameterGrid* const GB;  // x blue, y green; third red

  // Run-time inputs: 8/9, 10/11, 12/13 show the selection weight of RB, RG, GB (even: the
  // selected dots, odd: the editor's dot); without a selection grid the view counts as 0.
  uint8_t ViewMode = 0;
  T2DEnvelopeDots* SelectionGrid = nullptr;

  // out1 and out2 (optional) receive the values after the RB and after the RG plane.
  void Process2i(T3DLut* src, T3DLut* out1, T3DLut* out2, T3DLut* dst,
                 const TColorModelPreferences& prefs) override;
  bool IsActive() override;
  void SetEnabled(bool flag) override;
  std::string ClassName() const override;

 private:
  // Resampling a plane's grid to its 14 x 14 working copy costs far more than the node loop,
  // so each plane keeps the copy it resampled and its result while that grid stays the same.
  struct TResampled;
  std::array<std::unique_ptr<TResampled>, 3> resampled_;
};

}  // namespace chromlet
