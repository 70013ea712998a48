// The basic adjustments step: exposure, white balance (temperature and tint), black level and
// dynamic range on every node in linear RGB, and the white-balance picker that sets its own
// parameters from a colour. Engine only.
#pragma once

#include "grading/LUTProcessing_Classes.h"

namespace chromlet {

class TBasicAdjustments : public TLUTProcessingUnit {
 public:
  TBasicAdjustments(TControlledParameter* owner, TParameterList* list);

  // All 0..1, default 0.5: stops Exposure 10 - 5; T = 2^((Temperature - 0.5) 4.6);
  // N = 2^((Tint - 0.5) 2.4); black offset Blacks 0.4 - 0.2; exponent 2^(DynamicRange 2 - 1).
  TControlledParameterSingle* const Exposure;
  TControlledParameterSingle* const Temperature;
  TControlledParameterSingle* const Tint;
  TControlledParameterSingle* const Blacks;
  TControlledParameterSingle* const DynamicRange;

  // Run-time inputs set by the preset calculator; not saved.
  float ChannelOffsetR = 0, ChannelOffsetG = 0, ChannelOffsetB = 0;
  float ExposureOffset = 0;  // stops
  bool SkipWhiteBalance = false;
  bool SkipExposure = false;

  void Process(T3DLut* src, T3DLut* dst, const TColorModelPreferences& prefs) override;
  // Off rest: a slider moved, or a channel offset or exposure offset to add.
  bool IsActive() override;
  // At rest the step still sets negative values to 0 and, on scene-referred data, limits and
  // desaturates highlights: only display-referred RGB without a negative value passes as it is.
  bool IsActiveFor(const T3DLut& input) override;
  std::string ClassName() const override;

  void GetWhiteBalanceGains(float& gainR, float& gainG, float& gainB) const;
  // Neutralises the colour (inverse false) or takes it as the wanted gains (inverse true);
  // with setExposure also sets Exposure so the colour's red reaches exposure (0: the current
  // exposure factor).
  void SetWhiteBalanceFromColor(bool inverse, bool setExposure, float r, float g, float b, float exposure,
                                bool applyCurrentGains);
};

}  // namespace chromlet
