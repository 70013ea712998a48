// The colour-space kinds of LUT node values and the record that says how to get from such a kind
// back to the gamma-encoded working space. Plain data, copied by value into every LUT.
#pragma once

#include <cstdint>
#include <string>

#include "colour/LibColorModels.h"
#include "core/Images128.h"

namespace chromlet {

enum TLutColorSpace : uint8_t {
  lcsNone = 0,
  lcsProfileRGB = 1,
  lcsLinearRGB = 2,
  lcsLAB = 3,
  lcsCustom = 4,
};

std::string GetLutColorSpaceName(uint8_t kind);

struct TColorModelPreferences {
  float Strength;  // sigmoid contrast of the custom kind's conversions; valid up to 1000
  uint8_t GammaKind;  // TGammaKind of the working space, valid below 16
  TRGBToModelProc ToModel;
  TModelToRGBProc FromModel;

  // Keeps GammaKind: a new LUT's record is zeroed, so its kind is 0 (sRGB).
  void Init();
  TBGRAPixel128 ConvertColorspaceToGamma(const TBGRAPixel128& colour, uint8_t kind) const;
};

}  // namespace chromlet
