// The base64 alphabet (RFC 4648) and its reverse, shared by the base64 coder and the UTF-7
// coder of WideStringUtilsMy. Not part of the public interface.
#pragma once

namespace chromlet::base64_internal {

inline constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 0 … 63, or -1 for a byte outside the alphabet.
inline int Base64Value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace chromlet::base64_internal
