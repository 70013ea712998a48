// Fuzz target of the settings store's INI reader: any text either fails to parse or gives a
// document whose written form reads back to the same document; every value decodes without
// fault, and a decoded string encodes back to a text that decodes to it again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/SettingsStore_internal.h"

using namespace chromlet::settings_internal;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TIniDocument document;
  if (!ParseIni(text, document)) return 0;
  const std::string written = FormatIni(document);
  TIniDocument again;
  if (written.size() <= kMaxStoreBytes &&
      (!ParseIni(written, again) || FormatIni(again) != written))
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
