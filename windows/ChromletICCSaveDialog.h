// The ICC profile options without the toolkit: the device classes of " ICC Type ", the dialog's
// arrangement rules, and the choices ExportLut reads. The dialog is windows/gui/ChromletICCSaveDialog.
#pragma once

#include <cstdint>
#include <string>

namespace chromlet {

enum class TICCType : int32_t { Abstract = 0, Printer = 1, Display = 2, Input = 3 };

// 'abst', 'prtr', 'mntr', 'scnr' (abstract for an index outside them).
uint32_t ICCDeviceClassOf(int32_t type);

struct TICCArrangement {
  std::string LutSizeText;  // "3DLUT Size: By base profile" or "3DLUT Size: " + size (English)
  bool Gamma18Visible = false;
  bool BaseOnProfileVisible = false;
  bool BaseFileVisible = false;
  bool CreateCostyleVisible = false;
  bool LogCVisible = false;
  bool ResetWhiteBalanceVisible = false;
  bool operator==(const TICCArrangement&) const = default;
};
TICCArrangement ArrangeICCDialog(int32_t type, bool baseOnProfile, int32_t lutSizeShown);

struct TICCSaveOptions {
  int32_t Type = 0;
  bool LogC = false;
  bool ResetWhiteBalance = true;
  bool Gamma18 = true;
  bool CreateCostyle = true;
  bool BaseOnProfile = false;
  std::u16string BaseProfile;  // only passed for "Input Profile" with "Base on profile:"
  uint32_t DeviceClass() const { return ICCDeviceClassOf(Type); }
  std::u16string BaseProfileToUse() const {
    return Type == int32_t(TICCType::Input) && BaseOnProfile ? BaseProfile : std::u16string();
  }
};

}  // namespace chromlet
