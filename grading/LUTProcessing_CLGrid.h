// The C/L grid step: two displacement grids over colour-axis-against-lightness planes of the
// grid colour model, the axes turned together by an angle. A dot moved sideways shifts colour
// along its axis, up or down changes lightness; its value shifts colour along the other axis.
// Engine only.
#pragma once

#include "grading/LUTProcessing_Classes.h"

namespace chromlet {

class T2DEnvelopeDots;

class TCLGridAdjustments : public TLUTProcessingUnit {
 public:
  TCLGridAdjustments(TControlledParameter* owner, TParameterList* list);

  TControlledParameterInteger* const Enabled;
  TControlledParameterGrid* const AL;  // x: first axis, y: 10 x lightness
  TControlledParameterGrid* const BL;  // x: second axis
  TControlledParameterSingle* const GridRotation;  // theta = (value - 0.5) pi

  // Run-time inputs.
  float AxisScale = 1.0f;
  uint8_t ViewMode = 0;  // 3, 4: selected dots of AL, BL; 6, 7: the editor's dot on AL, BL
  T2DEnvelopeDots* SelectionGrid = nullptr;

  void Process(T3DLut* src, T3DLut* dst, const TColorModelPreferences& prefs) override;
  bool IsActive() override;
  void SetEnabled(bool flag) override;
  std::string ClassName() const override;
};

// The AxisScale the window sets from its rotation control (0..1, theta = (rotation - 0.5) pi):
// 1 for the HSP grid colour models 7 to 12, else 1 / (|sin theta| + |cos theta|), which keeps
// the turned axes inside the plane.
float CLGridAxisScale(float rotation, int32_t gridColourModel);

}  // namespace chromlet
