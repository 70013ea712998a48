// Internals of the settings store, for its tests and its fuzz target: the document model of
// the INI text, its reader and writer, and the codec of the value texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace chromlet::settings_internal {

// Files beyond this size are not settings files; they are set aside whole.
inline constexpr size_t kMaxStoreBytes = 16u << 20;
// A value's name and encoded text together, at most; longer ones are refused when written, so
// that no value can take the file past kMaxStoreBytes on its own. The registry's standard
// format holds no larger value either.
inline constexpr size_t kMaxValueBytes = 1u << 20;

struct TIniEntry {
  std::string Name;   // decoded value name; empty for the key's default value ("@")
  std::string Value;  // the value text after "=", blanks around it removed, undecoded
};

struct TIniSection {
  std::string Path;  // normalised key path: parts joined by "\", no empty parts
  std::vector<TIniEntry> Entries;
};

struct TIniDocument {
  std::vector<TIniSection> Sections;
};

// The lines of a text that ParseIni left out.
struct TIniSkipped {
  size_t Count = 0;
  size_t FirstLine = 0;  // 1-based; 0 when none was
};

// Reads the store's text. Sections and value names that repeat (ASCII case ignored) are merged
// into their first occurrence, the last value winning, so the document never holds duplicates.
// A line that is neither blank, a comment (";" or "#"), a "[key path]" header nor "name=value"
// is left out and counted in skipped, and so is a value before the first header or under a
// header that names no key path; everything else is read. False only for an oversized text,
// which is not read at all.
bool ParseIni(std::string_view text, TIniDocument& document, TIniSkipped* skipped = nullptr);

// The store's text: a comment line, then each section with its entries, a blank line between.
std::string FormatIni(const TIniDocument& document);

// The key path with empty parts dropped ("Software\Chromlet\" gives "Software\Chromlet");
// nothing for a path that an INI header cannot hold (control characters, "[" or "]").
std::optional<std::string> NormalizeKeyPath(std::string_view path);

// Registry names compare without regard to ASCII case.
bool SameName(std::string_view a, std::string_view b);

TIniSection* FindSection(TIniDocument& document, std::string_view path);
const TIniSection* FindSection(const TIniDocument& document, std::string_view path);
// True when the key or a key below it has a section.
bool KeyExists(const TIniDocument& document, std::string_view path);
const TIniEntry* FindEntry(const TIniSection& section, std::string_view name);
// Replaces the value of an equal name (taking the new spelling) or appends the entry.
// As a registry export says it: the value text "-" removes the entry.
inline constexpr std::string_view kDeletedValue = "-";
void SetEntry(TIniSection& section, std::string_view name, std::string_view value);

// Value texts as a registry export writes them: "text" with \\ \" \n \r \t and \xHH escapes
// (control bytes and bytes that are not UTF-8), dword:0000002a, hex:00,00,00,00,00,00,f0,3f.
std::string EncodeString(std::string_view text);
std::string EncodeDWord(uint32_t value);
std::string EncodeBinary(const std::vector<uint8_t>& bytes);
// Nothing when the text is of another type or malformed.
std::optional<std::string> DecodeString(std::string_view value);
std::optional<uint32_t> DecodeDWord(std::string_view value);
std::optional<std::vector<uint8_t>> DecodeBinary(std::string_view value);

}  // namespace chromlet::settings_internal
