// The A/B grid step: the colour plane of the grid colour model warped by a displacement grid,
// for highlights and shadows separately or jointly, each dot's value brightening or darkening
// the colours around it. Nodes are (L, X, Y) of the model; the grids use ten times the plane
// units (-1000..1000). Engine only.
#pragma once

#include "core/ImagesColorModels.h"
#include "grading/LUTProcessing_Classes.h"

namespace chromlet {

class T2DEnvelopeDots;

class TABGridAdjustments : public TLUTProcessingUnit {
 public:
  TABGridAdjustments(TControlledParameter* owner, TParameterList* list);

  TControlledParameterInteger* const Enabled;
  TControlledParameterGrid* const Highlights;
  TControlledParameterGrid* const Shadows;
  TControlledParameterSingle* const HSThreshold;  // exponent E = 4^(2 value - 1)
  TControlledParameterInteger* const AffectShadows;
  TControlledParameterInteger* const AffectHighlights;
  TControlledParameterInteger* const Double;
  TControlledParameterInteger* const LumaMode;     // 0 Gamma, 1 Multiply, 2 Add, 3 Compress
  TControlledParameterSingle* const Brightness;    // offset 2 Brightness - 1 on every dot value

  // Run-time inputs.
  bool NoLogInput = false;
  uint8_t ViewMode = 0;  // 2 selected dots' weight, 5 one dot's weight, 14 the tonal split
  T2DEnvelopeDots* SelectionGrid = nullptr;

  void Process(T3DLut* src, T3DLut* dst, const TColorModelPreferences& prefs) override;
  bool IsActive() override;
  void SetEnabled(bool flag) override;
  std::string ClassName() const override;

  void ResetGrids();
  // An HSL colour through the Highlights grid in the Cartesian HSL plane.
  void MapColorThroughHighlights(const THSLPixel128& hsl, THSLPixel128& result);
  // For a circular Highlights grid: turns the outermost dots of the spokes between the hues
  // (degrees) by the angle, feathered towards the range's middle.
  void RotateHueRange(int32_t fromDeg, int32_t toDeg, float feather, int32_t angleDeg);
  // For a circular Highlights grid: moves the dots of two rings on the spokes between the hues
  // towards scale x the spoke's outermost dot, by strength, and pins them.
  void ScaleHueRange(float strength, float scale, float radiusTo, float radiusFrom, float hueTo, float hueFrom);
  // 0 at L = 0, 1 at L = 100; E shifts the split.
  static float TonalWeight(float lightness, float exponent);
};

}  // namespace chromlet
