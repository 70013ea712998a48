/*
 * Maps an ICC type index to its four-character device class and works out, from the same index and
 * the base-profile switch, the LUT size text and which option controls show. Both functions are
 * stateless, so calling them again after a change is enough.
 */
#include "windows/ChromletICCSaveDialog.h"

namespace chromlet {

uint32_t ICCDeviceClassOf(int32_t type) {
  switch (type) {
    case int32_t(TICCType::Printer): return 0x70727472;  // 'prtr'
    case int32_t(TICCType::Display): return 0x6D6E7472;  // 'mntr'
    case int32_t(TICCType::Input): return 0x73636E72;    // 'scnr'
    default: return 0x61627374;                          // 'abst'
  }
}

TICCArrangement ArrangeICCDialog(int32_t type, bool baseOnProfile, int32_t lutSizeShown) {
  const bool input = type == int32_t(TICCType::Input);
  TICCArrangement a;
  // An Input profile built on a base profile shows no number; type Display with size 33 gives
  // "3DLUT Size: 33".
  a.LutSizeText = baseOnProfile && input ? std::string("3DLUT Size: By base profile")
                                         : "3DLUT Size: " + std::to_string(lutSizeShown);
  a.BaseOnProfileVisible = input;
  a.BaseFileVisible = input;
  a.CreateCostyleVisible = input;
  // The second rule decides "Gamma 1.8 for Capture1".
  a.LogCVisible = a.Gamma18Visible = a.ResetWhiteBalanceVisible = input && !baseOnProfile;
  return a;
}

}  // namespace chromlet
