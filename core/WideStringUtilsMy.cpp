/*
 * Codes UTF-16 text as UTF-7 and back, and offers a 1-based text search. The encoder copies direct
 * characters and gathers the others into base64 runs opened by "+"; the decoder reverses this unit
 * by unit, so surrogate pairs pass through as two units. Both keep unfinished bits in a small
 * accumulator that starts empty for each run.
 */
#include "core/WideStringUtilsMy.h"

#include <cstdint>

#include "core/UBase64_internal.h"

namespace chromlet {

namespace {
using base64_internal::Base64Value;
constexpr const char* kBase64 = base64_internal::kBase64Alphabet;

bool IsDirect(char16_t c) {
  // The backslash, "~" and control characters other than tab, CR and LF are in none of the sets
  // below and go into base64. "+" is missing too, and callers test for it separately.
  if (c > 0x7F) return false;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  constexpr std::u16string_view kSetD = u"'(),-./:?";
  constexpr std::u16string_view kSetO = u"!\"#$%&*;<=>@[]^_`{|}";
  constexpr std::u16string_view kWhite = u"\t\r\n ";
  return kSetD.find(c) != std::u16string_view::npos || kSetO.find(c) != std::u16string_view::npos ||
         kWhite.find(c) != std::u16string_view::npos;
}
}  // namespace

std::string WideStringToUTF7(std::u16string_view text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const char16_t c = text[i];
    if (c == u'+') {
      out += "+-";
      ++i;
      continue;
    }
    if (IsDirect(c)) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    out += '+';
    uint32_t bits = 0;
    int held = 0;
    while (i < text.size() && !IsDirect(text[i]) && text[i] != u'+') {
      // At most 4 bits remain from the previous unit, so 16 more fit easily. U+00E9 gives the
      // values 0 and 14 with 4 bits left, which the padding below turns into 36: "+AOk".
      bits = (bits << 16) | text[i++];
      held += 16;
      while (held >= 6) {
        held -= 6;
        out += kBase64[(bits >> held) & 63];
      }
      bits &= (1u << held) - 1;
    }
    if (held > 0) out += kBase64[(bits << (6 - held)) & 63];
    // Without the "-", a following base64 character would be read as part of the run, and a real
    // "-" would be swallowed as its end.
    if (i < text.size() && (Base64Value(static_cast<unsigned char>(text[i])) >= 0 || text[i] == u'-')) out += '-';
  }
  return out;
}

std::optional<std::u16string> UTF7ToWideString(std::string_view text, std::string* error) {
  std::u16string out;
  bool valid = true;
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c != '+') {
      // A bad byte only marks the text as invalid; the scan goes on and the whole result is
      // dropped at the end.
      if (c > 0x7F) valid = false;
      out += static_cast<char16_t>(c);
      ++i;
      continue;
    }
    ++i;  // the run's "+"
    uint32_t bits = 0;
    int held = 0;
    size_t produced = 0;
    size_t characters = 0;
    while (i < text.size()) {
      const int value = Base64Value(static_cast<unsigned char>(text[i]));
      if (value < 0) break;
      bits = (bits << 6) | static_cast<uint32_t>(value);
      held += 6;
      ++i;
      ++characters;
      if (held >= 16) {
        held -= 16;
        out += static_cast<char16_t>((bits >> held) & 0xFFFF);
        bits &= (1u << held) - 1;
        ++produced;
      }
    }
    const bool closedByMinus = i < text.size() && text[i] == '-';
    if (closedByMinus) ++i;
    // An empty run closed by "-" is the escape for a plain plus sign.
    if (characters == 0 && closedByMinus) {
      out += u'+';
      continue;
    }
    // A run must yield at least one unit and leave only zero bits. "+AOk" leaves 00 and passes;
    // "+AOl" leaves 01 and fails, as does a lone "+" at the end.
    if (produced == 0 || (bits & ((1u << held) - 1)) != 0) valid = false;
  }
  if (!valid) {
    if (error != nullptr) *error = "Invalid UTF7";
    return std::nullopt;
  }
  return out;
}

int WidePos(std::u16string_view pattern, std::u16string_view text) {
  // find reports an empty pattern at offset 0, which would come out as position 1.
  if (pattern.empty()) return 0;
  const size_t at = text.find(pattern);
  return at == std::u16string_view::npos ? 0 : static_cast<int>(at) + 1;
}

}  // namespace chromlet
