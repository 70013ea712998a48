// The RGB curves step: a master curve and red, green and blue curves in profile RGB with nine
// ways of combining them, a strength for the R/G/B part, a hue rotation and a gamut extension
// around the curves, and the order of master and R/G/B part. Engine only.
#pragma once

#include "grading/LUTProcessing_Classes.h"

namespace chromlet {

class TRGBCurvesAdjustments : public TLUTProcessingUnit {
 public:
  TRGBCurvesAdjustments(TControlledParameter* owner, TParameterList* list);

  TControlledParameterCurve* const Master;
  TControlledParameterCurve* const Red;
  TControlledParameterCurve* const Green;
  TControlledParameterCurve* const Blue;
  TControlledParameterInteger* const Enabled;
  // 0 Normal, 1 Uniform, 2 Color, 3 CMYK, 4 CMYK2, 5 RGBW, 6 RGBW2, 7 3-Way, 8 S/M/H.
  TControlledParameterInteger* const CurveMode;
  TControlledParameterInteger* const MasterBefore;  // 0: master first
  TControlledParameterInteger* const MasterEnabled;
  TControlledParameterInteger* const RGBEnabled;
  TControlledParameterSingle* const RGBDepth;           // strength RGBDepth 2
  TControlledParameterSingle* const HueRotation;        // HueRotation 360 - 180 degrees
  TControlledParameterSingle* const RGBGamutExtension;  // X = 8^(2 value - 1)
  TControlledParameterColorWheel* const Offset;
  TControlledParameterColorWheel* const Gamma;
  TControlledParameterColorWheel* const Gain;
  TControlledParameterIntegerArray* const Ranges;  // thousandths: 0, 500, 1000

  void Process(T3DLut* src, T3DLut* dst, const TColorModelPreferences& prefs) override;
  bool IsActive() override;
  void SetEnabled(bool flag) override;
  std::string ClassName() const override;
};

}  // namespace chromlet
