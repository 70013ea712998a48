// Fuzz target of the settings store's INI reader: any text but an oversized one gives a
// document whose written form reads back, no line left out, to the same document; every value
// decodes without fault, and a decoded string encodes back to a text that decodes to it again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/SettingsStore_internal.h"

using namespace chromlet::settings_internal;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TIniDocument document;
  TIniSkipped skipped;
  if (!ParseIni(text, document, &skipped)) {
    if (text.size() <= kMaxStoreBytes) __builtin_trap();
    return 0;
  }
  if ((skipped.Count == 0) != (skipped.FirstLine == 0)) __builtin_trap();
  const std::string written = FormatIni(document);
  TIniDocument again;
  TIniSkipped skippedAgain;
  if (written.size() <= kMaxStoreBytes &&
      (!ParseIni(written, again, &skippedAgain) || skippedAgain.Count != 0 || FormatIni(again) != written))
    __builtin_trap();
  for (const auto& section : document.Sections) {
    for (const auto& entry : section.Entries) {
      DecodeDWord(entry.Value);
      DecodeBinary(entry.Value);
      if (const auto decoded = DecodeString(entry.Value)) {
        if (DecodeString(EncodeString(*decoded)) != decoded) __builtin_trap();
      }
    }
  }
  return 0;
}
