/*
 * Names the colour-space kinds of LUT values and turns one such value into the gamma-encoded
 * working space. The kind picks the route: the working space's own curve for linear values, the
 * stored model routine for custom ones, and otherwise the pixel comes back as it was.
 */
#include "colour/LibColorSpaces.h"

#include <cmath>

#include "core/LogGamma.h"
#include "core/DebugShowMessage.h"
#include "core/ShowMessageUniversal.h"

namespace chromlet {

namespace {
const char* const kLutColorSpaceNames[] = {"None", "ProfileRGB", "LinearRGB", "LAB",
                                           "Custom colorspace"};
}

std::string GetLutColorSpaceName(uint8_t kind) {
  // The names are indexed by kind, so their order must follow the enum.
  if (kind <= lcsCustom) return kLutColorSpaceNames[kind];
  return "Invalid LCS: " + std::to_string(kind);
}

void TColorModelPreferences::Init() {
  Strength = 0.0f;
  ToModel = nullptr;
  FromModel = nullptr;
}

TBGRAPixel128 TColorModelPreferences::ConvertColorspaceToGamma(const TBGRAPixel128& colour,
                                                               uint8_t kind) const {
  TBGRAPixel128 result = colour;
  if (GammaKind > 15) ShowMessageProc("Exception 1 in TColorModelPreferences.ConvertColorspaceToGamma");
  // NaN is tested first because NaN > 1000 is false. These checks report and then let the
  // conversion go on.
  if (std::isnan(Strength))
    ShowMessageThreadSafe("Exception 2 in TColorModelPreferences.ConvertColorspaceToGamma");
  else if (Strength > 1000)
    ShowMessageThreadSafe("Exception 3 in TColorModelPreferences.ConvertColorspaceToGamma");
  switch (kind) {
    case lcsLinearRGB:
      result.R = LinearToGammaByKind(GammaKind, colour.R);
      result.G = LinearToGammaByKind(GammaKind, colour.G);
      result.B = LinearToGammaByKind(GammaKind, colour.B);
      break;
    case lcsCustom:
      // A custom pixel carries L, X, Y in its R, G, B fields. Both routines must be set, though
      // one is called.
      if (ToModel != nullptr && FromModel != nullptr)
        FromModel(colour.R, colour.G, colour.B, result.R, result.G, result.B);
      break;
    case lcsLAB:
      ShowMessageThreadSafe("TColorModelPreferences.ConvertColorspaceToGamma - not implemented");
      break;
    default: break;
  }
  return result;
}

}  // namespace chromlet
