// Colour values pasted as text into the wheel pages' numeric entry. The labels are looked for in
// the interface language, so a readout copied from the program's own labels parses in every
// language; numbers are read leniently (longest valid prefix, "." decimals).
#include <string>
#include <string_view>

#include "colour/ChannelMixerCircular.h"
#include "core/MiscPortable.h"
#include "core/TextParsing.h"
#include "core/UnicodeText.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {

// Upper case of the letters the interface languages use: ASCII, Latin-1 and Cyrillic. Each
// code unit keeps its place, so a position found in the folded text holds in the original.
char16_t FoldCase(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 0x20);
  if (c >= 0x00E0 && c <= 0x00FE && c != 0x00F7) return static_cast<char16_t>(c - 0x20);
  if (c >= 0x0430 && c <= 0x044F) return static_cast<char16_t>(c - 0x20);
  if (c >= 0x0450 && c <= 0x045F) return static_cast<char16_t>(c - 0x50);
  return c;
}

std::u16string Folded(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) c = FoldCase(c);
  return out;
}

// The first occurrence of label, in any case, replaced by short.
void ReplaceFirstLabel(std::u16string& text, const std::string& label, std::u16string_view shortLabel) {
  const std::u16string key = Folded(UTF8ToWide(label));
  if (key.empty()) return;
  const size_t at = Folded(text).find(key);
  if (at != std::u16string::npos) text.replace(at, key.size(), shortLabel);
}

std::string AsciiUpper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

template <typename Field>
void ReadFields(const std::string& text, Field field, float& r, float& g, float& b) {
  r = static_cast<float>(StrToFloatLenient(field(text, 0)));
  g = static_cast<float>(StrToFloatLenient(field(text, 1)));
  b = static_cast<float>(StrToFloatLenient(field(text, 2)));
}

}  // namespace

bool ParseRGBValuesText(const std::string& text, float& r, float& g, float& b) {
  std::string trimmed = text;
  TrimLeftSpacesTabs(trimmed);
  std::u16string wide = UTF8ToWide(trimmed);
  ReplaceFirstLabel(wide, _("Red:"), u"R:");
  ReplaceFirstLabel(wide, _("Green:"), u"G:");
  ReplaceFirstLabel(wide, _("Blue:"), u"B:");
  const std::string labelled = WideToUTF8(wide);
  const std::string upper = AsciiUpper(labelled);
  r = GetFloatAfter(upper, "R:");
  g = GetFloatAfter(upper, "G:");
  b = GetFloatAfter(upper, "B:");
  if (upper.find("B:") != std::string::npos) return true;
  if (CountSemicolonFields(labelled) >= 3) {
    ReadFields(labelled, GetSemicolonField, r, g, b);
    return true;
  }
  if (CountCommaFields(labelled) >= 3) {
    ReadFields(labelled, GetCommaField, r, g, b);
    return true;
  }
  if (CountSpaceFields(labelled) >= 3) {
    ReadFields(labelled, GetSpaceField, r, g, b);
    return true;
  }
  return false;
}

}  // namespace chromlet
