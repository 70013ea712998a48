// What the preferences window holds without the toolkit: the values other windows read, the
// connection kind of the "Photoshop connection" choice, the small visibility rules, and the
// account password's store. The password never lies in the settings file: it goes to the
// Secret Service (libsecret, attributes application "Chromlet", value
// "PersonalAccountPassword"); without one it lives for this run only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace chromlet {

inline constexpr int32_t kConnectionItemCount = 13;

struct TConnectionKind {
  bool CustomPhotoshop = false;
  bool CustomAfterEffects = false;
  bool CaptureOneICC = false;
  bool MLVProducerConnection = false;
  bool operator==(const TConnectionKind&) const = default;
};
// UpdateConnectionKind's rule over the item index and the number of items.
TConnectionKind ConnectionKindOf(int32_t index, int32_t count);
// The custom path field: enabled from the fourth-last item on; its label's English text.
bool PhotoshopPathEnabled(int32_t index, int32_t count);
std::string PhotoshopPathCaption(int32_t index, int32_t count);
// The custom host's program in the custom folder.
std::u16string CustomPhotoshopExePathIn(const std::u16string& folder);
// The preview renderer's graphics-card processor as the OpenCL label shows it.
struct TOpenCLStatusInfo {
  std::string PlatformName, PlatformVersion, DeviceName;
  int32_t LastError = 0;
};
// Platform name, version and device, each on its line, then "Status: " and "OK" (the OpenCL
// library loaded), "No OpenCL found", or "Error " and a negative last error.
std::string OpenCLStatusText(const TOpenCLStatusInfo& status, bool libraryLoaded);
// "Warning! High 3DLUT size ..." shows from 32 nodes on.
bool LutSizeWarningVisible(int32_t lutSize);
// The LUT size items and the size of one ("25" at index 5), 25 outside them.
int32_t LutSizeOfItem(int32_t item);

// The account password kept by the Secret Service. Lookup: nullopt when none is kept or the
// service cannot be reached. Store: false when the service cannot be reached (nothing is kept).
class TAccountPasswordStore {
 public:
  static std::optional<std::string> Lookup();
  static bool Store(const std::string& password);
  static bool Clear();
};

}  // namespace chromlet
