// Helpers shared by the MiscPortable sources. Not part of the public interface.
#pragma once

#include <string>
#include <string_view>

namespace chromlet::misc_internal {

// RFC 3986 percent-encoding: unreserved bytes stay, "/" too when keepSlash, all else as %XX
// (upper-case hex).
inline std::string PercentEncode(std::string_view text, bool keepSlash) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~' || (keepSlash && c == '/');
    if (plain) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

}  // namespace chromlet::misc_internal
