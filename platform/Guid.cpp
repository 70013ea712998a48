/*
 * Makes random identifiers and turns them into text and back. NewGUID and StringToGUID both fill
 * sixteen bytes in text order and hand them to FromBytes, which maps them to the fields. The three
 * text functions share GUIDText, so a braced text that was parsed prints back the same, in upper
 * case.
 */
#include "platform/Guid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace chromlet {

namespace {

// getrandom(2) serves from the kernel pool; std::random_device is the fallback for a kernel
// that refuses it.
void FillRandom(uint8_t* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t got = getrandom(bytes + done, size - done, 0);
    if (got > 0) {
      done += static_cast<size_t>(got);
    } else if (got < 0 && errno != EINTR) {
      // An interrupted call (EINTR) is repeated; other errors leave the loop with done kept, so
      // the fallback fills only the rest.
      break;
    }
  }
  if (done == size) return;
  std::random_device source;
  for (; done < size; ++done) bytes[done] = static_cast<uint8_t>(source());
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

void AppendHex(std::string& out, uint64_t value, int digits) {
  // Leading zeros are kept: 0x2A with 4 digits shifts by 12, 8, 4 and 0 and gives 002A.
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kHexDigits[(value >> shift) & 0xF];
}

std::string GUIDText(const TGUID& guid, bool dashes) {
  std::string out;
  out.reserve(36);
  AppendHex(out, guid.Data1, 8);
  if (dashes) out += '-';
  AppendHex(out, guid.Data2, 4);
  if (dashes) out += '-';
  AppendHex(out, guid.Data3, 4);
  if (dashes) out += '-';
  for (int i = 0; i < 8; ++i) {
    if (dashes && i == 2) out += '-';
    AppendHex(out, guid.Data4[i], 2);
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The sixteen bytes in text order: Data1..Data3 most significant byte first, then Data4.
TGUID FromBytes(const uint8_t (&b)[16]) {
  TGUID g;
  // Shifts rather than a copy, so 12 34 56 78 gives 0x12345678 on either byte order.
  g.Data1 = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
  g.Data2 = static_cast<uint16_t>(b[4] << 8 | b[5]);
  g.Data3 = static_cast<uint16_t>(b[6] << 8 | b[7]);
  std::memcpy(g.Data4, b + 8, 8);
  return g;
}

}  // namespace

TGUID NewGUID() {
  uint8_t b[16];
  FillRandom(b, sizeof b);
  // Version 4 in the high nibble of Data3; variant bits 10 at the top of Data4[0].
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);
  // Six random bits remain: FF becomes BF, and the byte's first digit is always 8, 9, A or B.
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);
  return FromBytes(b);
}

std::string GUIDToString(const TGUID& guid) { return "{" + GUIDText(guid, true) + "}"; }

std::string GUIDToPlainString(const TGUID& guid) { return GUIDText(guid, true); }

std::string GUIDToHexString(const TGUID& guid) { return GUIDText(guid, false); }

std::optional<TGUID> StringToGUID(std::string_view text) {
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return std::nullopt;
  uint8_t bytes[16];
  size_t pos = 1;
  for (int i = 0; i < 16; ++i) {
    // Positions count the opening brace as 0. A dash anywhere else fails as a hex digit, and the
    // length check keeps pos + 1 inside the text: the last pair sits at 35 and 36.
    if (pos == 9 || pos == 14 || pos == 19 || pos == 24) {
      if (text[pos] != '-') return std::nullopt;
      ++pos;
    }
    const int high = HexValue(text[pos]), low = HexValue(text[pos + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes[i] = static_cast<uint8_t>(high << 4 | low);
    pos += 2;
  }
  return FromBytes(bytes);
}

}  // namespace chromlet
