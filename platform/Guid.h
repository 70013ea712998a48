// GUIDs: new random identifiers for presets and styles written for other programs, and the
// text forms those programs expect. Stands in for the system's GUID generator; no toolkit.
// Text is upper case with the Windows field order: Data1 (8 digits), Data2 and Data3 (4 each),
// then the eight bytes of Data4 as 4 + 12 digits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace chromlet {

struct TGUID {
  uint32_t Data1 = 0;
  uint16_t Data2 = 0;
  uint16_t Data3 = 0;
  uint8_t Data4[8] = {};
  friend bool operator==(const TGUID&, const TGUID&) = default;
};

// A random GUID of version 4 and the RFC 4122 variant, from the kernel's random source.
TGUID NewGUID();

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", the registry form with its braces.
std::string GUIDToString(const TGUID& guid);
// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", the registry form without braces.
std::string GUIDToPlainString(const TGUID& guid);
// "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX": 32 digits without braces or dashes.
std::string GUIDToHexString(const TGUID& guid);

// Reads the braced registry form (hex digits of either case); nothing for any other text.
std::optional<TGUID> StringToGUID(std::string_view text);

}  // namespace chromlet
