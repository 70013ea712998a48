/*
 * Converts between UTF-8 and UTF-16 and shortens UTF-8 text at character boundaries. The decoder
 * is strict and resumes one byte after the start of a bad sequence, so valid text behind it
 * survives.
 */
#include "core/UnicodeText.h"

#include <cstdint>

#include "platform/UnicodeCodec.h"

namespace chromlet {

namespace {
constexpr char32_t kReplacement = 0xFFFD;
}  // namespace

std::string WideToUTF8(std::u16string_view text) { return UTF16ToUTF8(text); }

std::u16string UTF8ToWide(std::string_view text) {
  std::u16string out;
  // The byte count is enough: one to three bytes become one unit, four bytes become two, and a bad
  // byte becomes one U+FFFD.
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<uint8_t>(text[i]);
    int extra = 0;
    char32_t cp = 0;
    if (lead < 0x80) {
      cp = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1;
      cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2;
      cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3;
      cp = lead & 0x07;
    } else {
      AppendUTF16(out, kReplacement);
      ++i;
      continue;
    }
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      // The bound is tested first, so a sequence cut off by the end of the text counts as bad and
      // is not read past.
      if (i + k >= text.size() || (static_cast<uint8_t>(text[i + k]) & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      // Each continuation byte adds six bits: E2 82 AC gives 2, then 0x82, then 0x20AC.
      cp = (cp << 6) | (static_cast<uint8_t>(text[i + k]) & 0x3F);
    }
    static constexpr char32_t kMinForLength[] = {0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms, values past U+10FFFF and surrogates. C0 80 would decode to 0, below
    // the 0x80 that two bytes require, so each of its bytes becomes a U+FFFD.
    if (!ok || cp < kMinForLength[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      AppendUTF16(out, kReplacement);
      ++i;
      continue;
    }
    AppendUTF16(out, cp);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

std::string CutUTF8(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return std::string(text);
  // text[end] is the first byte left out, and it exists because the text is longer than maxBytes.
  // For 61 C3 A9 cut at 2, A9 is a continuation byte, so end moves to 1 and only 61 stays.
  size_t end = maxBytes;
  // Step back over continuation bytes (10xxxxxx) to the start of the character that does not fit.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end));
}

}  // namespace chromlet
