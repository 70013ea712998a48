// The film curve step: one of three fixed film-like tone curves on every linear channel value,
// each with the exposure compensation the preset calculator hands to the basic step. Engine only.
#pragma once

#include "grading/LUTProcessing_Classes.h"

namespace chromlet {

class TFilmCurveAdjustments : public TLUTProcessingUnit {
 public:
  TFilmCurveAdjustments(TControlledParameter* owner, TParameterList* list);

  // 0 off, 1 the default tone curve, 2 cubic, 3 (and any other) exponential.
  TControlledParameterInteger* const FilmCurve;

  void Process(T3DLut* src, T3DLut* dst, const TColorModelPreferences& prefs) override;
  bool IsActive() override;
  std::string ClassName() const override;
  // Stops: -1 for curves 1 and 2, -2 for curve 3, 0 off.
  float GetExposureCompensation() const;
};

// The curves for a linear value (not limited, except curve 1 to 0..1).
float FilmCurveCubic(float x);
float FilmCurveExponential(float x);

}  // namespace chromlet
