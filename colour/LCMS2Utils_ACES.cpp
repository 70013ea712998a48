// The two ACES log working spaces: tabulated tone curves from the ACEScc and ACEScct decoders.
#include "colour/LCMS2Utils.h"

#include <algorithm>

#include "colour/LCMS2Utils_internal.h"
#include "core/LogGamma.h"

namespace chromlet {

namespace {

constexpr double kAP1Primaries[6] = {0.713, 0.293, 0.165, 0.83, 0.128, 0.044};

// 256 entries i / 255 decoded; the decoders exceed 1 above about 0.555, and a tone curve's
// table ends at 1.
template <typename Decode>
cmsToneCurve* DecodedTable(Decode decode) {
  cmsFloat32Number values[256];
  for (int i = 0; i < 256; ++i) values[i] = std::min(decode(static_cast<float>(i / 255.0)), 1.0f);
  return cmsBuildTabulatedToneCurveFloat(nullptr, 256, values);
}

}  // namespace

cmsHPROFILE CreateACESccAP1Profile() {
  return colour_internal::CreateBuiltInProfile("ACEScc AP1", colour_internal::WhiteFromTemp(6000),
                                               kAP1Primaries, DecodedTable(ACESccToLinear));
}

cmsHPROFILE CreateACEScctAP1Profile() {
  return colour_internal::CreateBuiltInProfile("ACEScct AP1", colour_internal::WhiteFromTemp(6000),
                                               kAP1Primaries, DecodedTable(ACEScctToLinear));
}

}  // namespace chromlet
