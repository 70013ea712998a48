// The settings store's text: an INI file whose sections are registry key paths and whose
// values are typed as in a registry export. Names are written bare when INI readers (crudini,
// Python's configparser) take them as they are, else quoted with the string escapes.
#include "platform/SettingsStore_internal.h"
#include "platform/UnicodeCodec.h"

namespace chromlet::settings_internal {

namespace {

// CR too: a line end written on Windows, or a stray one, is never part of a name or value.
constexpr std::string_view kBlanks = " \t\r";
constexpr std::string_view kHexDigits = "0123456789abcdef";
constexpr std::string_view kHeaderComment = "; Chromlet settings\n";

// The result is a view into the argument, so it lives only as long as that text. A text of blanks
// alone gives an empty view.
std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameName(text.substr(0, prefix.size()), prefix);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  const char l = LowerAscii(c);
  if (l >= 'a' && l <= 'f') return l - 'a' + 10;
  return -1;
}

// Length of the well-formed UTF-8 sequence at text[pos], 0 when the bytes there are not one.
size_t Utf8SequenceLength(std::string_view text, size_t pos) {
  char32_t cp = 0;
  return DecodeUTF8(text, pos, cp);
}

// The escapes besides \xHH, as pairs of the character and the letter after the backslash.
constexpr std::string_view kEscapes = "\\\\\"\"\nn\rr\tt";

// Characters sit at even indices of kEscapes and their letters at odd ones. 0 means that the
// character has no letter; NUL is not in the table, so the two cannot be confused.
char EscapeLetter(char c) {
  for (size_t i = 0; i < kEscapes.size(); i += 2)
    if (kEscapes[i] == c) return kEscapes[i + 1];
  return 0;
}

char UnescapeLetter(char letter) {
  for (size_t i = 0; i < kEscapes.size(); i += 2)
    if (kEscapes[i + 1] == letter) return kEscapes[i];
  return 0;
}

void AppendHexByte(std::string& out, unsigned char b) {
  out += kHexDigits[b >> 4];
  out += kHexDigits[b & 15];
}

// The quoted form shared by string values and quoted names.
std::string Quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    const auto u = static_cast<unsigned char>(c);
    // This must come before the control-character test: a newline is below 0x20 too, and would
    // otherwise be written as \x0a instead of \n.
    if (const char escape = EscapeLetter(c)) {
      out += '\\';
      out += escape;
      ++i;
      continue;
    }
    // Length 0 stands for both control characters and malformed UTF-8. One byte is then written as
    // \xHH and decoding resumes at the next byte, so a lone 0xFF in "a", 0xFF, "b" gives a\xffb
    // and the valid text around it stays readable.
    const size_t length = (u < 0x20 || u == 0x7F) ? 0 : Utf8SequenceLength(text, i);
    if (length == 0) {
      out += "\\x";
      AppendHexByte(out, u);
      ++i;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
  out += '"';
  return out;
}

// Reads a quoted text from text[pos] (which is '"'); pos ends after the closing quote.
std::optional<std::string> Unquote(std::string_view text, size_t& pos) {
  // On failure pos keeps its old value; it moves only once the closing quote is found.
  if (pos >= text.size() || text[pos] != '"') return std::nullopt;
  std::string out;
  for (size_t i = pos + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      pos = i + 1;
      return out;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    // A backslash as the last character has nothing to escape, so the text is malformed.
    if (++i >= text.size()) return std::nullopt;
    if (text[i] != 'x') {
      const char plain = UnescapeLetter(text[i]);
      if (plain == 0) return std::nullopt;
      out += plain;
      continue;
    }
    // i stands on the "x" here, so three characters must be left: the "x" and two digits. For \x41
    // the digits 4 and 1 give 4 * 16 + 1 = 65, "A".
    if (text.size() - i < 3) return std::nullopt;
    const int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    // Skips the two digits less the step that the loop itself makes.
    i += 2;
  }
  return std::nullopt;
}

bool NameNeedsQuotes(std::string_view name) {
  if (name.empty()) return false;  // written as "@"
  if (name == "@") return true;    // else it would read back as the default value
  // First characters that INI readers take as comments, headers, quotes or indentation.
  if (std::string_view(" \t\"[;#%").find(name.front()) != std::string_view::npos) return true;
  // ParseEntry trims bare names, so a blank at the end would be lost on reading.
  if (kBlanks.find(name.back()) != std::string_view::npos) return true;
  for (size_t i = 0; i < name.size();) {
    const auto u = static_cast<unsigned char>(name[i]);
    // A bare name ends at the first "=" in ParseEntry. It does not split at ":", but configparser
    // does, so such names are quoted as well.
    if (name[i] == '=' || name[i] == ':' || u < 0x20 || u == 0x7F) return true;
    const size_t length = Utf8SequenceLength(name, i);
    if (length == 0) return true;
    i += length;
  }
  return false;
}

std::string FormatName(std::string_view name) {
  if (name.empty()) return "@";
  return NameNeedsQuotes(name) ? Quote(name) : std::string(name);
}

// One "name=value" line (already trimmed); false when it is not one.
bool ParseEntry(std::string_view line, TIniEntry& entry) {
  size_t equals;
  // The line must not be empty, as front() would be undefined; ParseIni drops blank lines before
  // calling.
  if (line.front() == '"') {
    size_t pos = 0;
    auto name = Unquote(line, pos);
    if (!name) return false;
    const std::string_view rest = Trim(line.substr(pos));
    if (rest.empty() || rest.front() != '=') return false;
    entry.Name = std::move(*name);
    // The line is already trimmed, so rest runs to its very end and the size difference is the
    // index of "=". For "a" = 1 with its quotes, the line has 7 characters and rest has 3, which
    // gives index 4.
    equals = line.size() - rest.size();
  } else {
    // The first "=" splits the line, so a value may contain more of them.
    equals = line.find('=');
    if (equals == std::string_view::npos) return false;
    const std::string_view name = Trim(line.substr(0, equals));
    // Only a bare @ means the default value; a quoted "@" took the other branch and stays a name
    // of one character. A line that starts with "=" also gives the empty name.
    entry.Name = name == "@" ? std::string() : std::string(name);
  }
  entry.Value = std::string(Trim(line.substr(equals + 1)));
  return true;
}

}  // namespace

// Only A to Z are folded. Bytes of other letters in UTF-8 must match exactly, so "É" and "é" are
// different names.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

std::optional<std::string> NormalizeKeyPath(std::string_view path) {
  std::string out;
  size_t start = 0;
  // The bound is inclusive so that an empty last part still ends the loop: start becomes size + 1
  // after the final part. "\A\\B\" gives "A\B", and an empty path gives an empty string rather
  // than nothing.
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (!part.empty()) {
      if (!out.empty()) out += '\\';
      out.append(part);
    }
    start = end + 1;
  }
  for (const char c : out) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '[' || c == ']') return std::nullopt;
  }
  return out;
}

// The pointer refers into document.Sections, so adding or removing sections can invalidate it.
TIniSection* FindSection(TIniDocument& document, std::string_view path) {
  for (auto& section : document.Sections)
    if (SameName(section.Path, path)) return &section;
  return nullptr;
}

const TIniSection* FindSection(const TIniDocument& document, std::string_view path) {
  for (const auto& section : document.Sections)
    if (SameName(section.Path, path)) return &section;
  return nullptr;
}

bool KeyExists(const TIniDocument& document, std::string_view path) {
  for (const auto& section : document.Sections) {
    const std::string_view p = section.Path;
    if (SameName(p, path)) return true;
    // The backslash must follow the prefix directly: a section "Software\Chromlet" makes
    // "Software" exist but not "Software\Chrom", where the next character is "l". The size test
    // keeps that index in range, and an empty path matches only a section whose path is empty.
    if (!path.empty() && p.size() > path.size() && p[path.size()] == '\\' &&
        StartsWithNoCase(p, path))
      return true;
  }
  return false;
}

const TIniEntry* FindEntry(const TIniSection& section, std::string_view name) {
  for (const auto& entry : section.Entries)
    if (SameName(entry.Name, name)) return &entry;
  return nullptr;
}

void SetEntry(TIniSection& section, std::string_view name, std::string_view value) {
  // Only the undecoded text - deletes. A string value of one hyphen is encoded with its quotes and
  // is stored like any other.
  if (value == kDeletedValue) {
    std::erase_if(section.Entries, [&](const TIniEntry& e) { return SameName(e.Name, name); });
    return;
  }
  // Overwriting in place keeps the entry's position, so the order of lines survives a rewrite of
  // the file.
  for (auto& entry : section.Entries) {
    if (SameName(entry.Name, name)) {
      entry.Name = name;
      entry.Value = value;
      return;
    }
  }
  section.Entries.push_back({std::string(name), std::string(value)});
}

bool ParseIni(std::string_view text, TIniDocument& document, TIniSkipped* skipped) {
  // The document is emptied before the size check, so it holds nothing when the result is false.
  document.Sections.clear();
  if (skipped != nullptr) *skipped = {};
  if (text.size() > kMaxStoreBytes) return false;
  const auto skip = [skipped](size_t lineNumber) {
    if (skipped == nullptr) return;
    if (skipped->Count++ == 0) skipped->FirstLine = lineNumber;
  };
  // Values before the first header or under one that names no key belong to no key.
  TIniSection* current = nullptr;
  size_t start = 0;
  size_t lineNumber = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = Trim(text.substr(start, end - start));
    start = end + 1;
    ++lineNumber;
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      // The bracket must close the line: a header with a comment after it is rejected.
      const auto path = line.size() >= 2 && line.back() == ']'
                            ? NormalizeKeyPath(line.substr(1, line.size() - 2))
                            : std::nullopt;
      if (!path) {
        skip(lineNumber);
        // Without this, values under a rejected header would land in the section before it.
        current = nullptr;
        continue;
      }
      current = FindSection(document, *path);
      if (current == nullptr) {
        document.Sections.push_back({*path, {}});
        // Taken after push_back, which may move the sections and leave older pointers dangling.
        current = &document.Sections.back();
      }
      continue;
    }
    TIniEntry entry;
    if (current == nullptr || !ParseEntry(line, entry)) {
      skip(lineNumber);
      continue;
    }
    // A line whose value is a bare - thus removes an equal name read earlier in the section.
    SetEntry(*current, entry.Name, entry.Value);
  }
  return true;
}

// Paths and values are written as they stand, so callers must supply normalised paths and values
// already encoded on one line; only names are quoted here.
std::string FormatIni(const TIniDocument& document) {
  std::string out(kHeaderComment);
  for (const auto& section : document.Sections) {
    out += '\n';
    out += '[';
    out += section.Path;
    out += "]\n";
    for (const auto& entry : section.Entries) {
      out += FormatName(entry.Name);
      out += '=';
      out += entry.Value;
      out += '\n';
    }
  }
  return out;
}

std::string EncodeString(std::string_view text) { return Quote(text); }

std::string EncodeDWord(uint32_t value) {
  std::string out = "dword:00000000";
  // Fills the digits from the right, four bits at a time. For 42 (0x2a), i = 0 puts "a" in the
  // last place, i = 1 puts "2" before it, and the rest stay 0.
  for (size_t i = 0; i < 8; ++i) out[out.size() - 1 - i] = kHexDigits[(value >> (4 * i)) & 15];
  return out;
}

// An empty vector gives "hex:", which DecodeBinary reads back as empty.
std::string EncodeBinary(const std::vector<uint8_t>& bytes) {
  std::string out = "hex:";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += ',';
    AppendHexByte(out, bytes[i]);
  }
  return out;
}

std::optional<std::string> DecodeString(std::string_view value) {
  size_t pos = 0;
  auto text = Unquote(value, pos);
  // Text after the closing quote makes the value malformed.
  if (!text || pos != value.size()) return std::nullopt;
  return text;
}

std::optional<uint32_t> DecodeDWord(std::string_view value) {
  constexpr std::string_view kPrefix = "dword:";
  if (!StartsWithNoCase(value, kPrefix)) return std::nullopt;
  const std::string_view digits = value.substr(kPrefix.size());
  // Eight hex digits fill 32 bits exactly, so the sum below cannot overflow. Fewer are accepted:
  // "dword:2a" gives 42.
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  uint32_t result = 0;
  for (const char c : digits) {
    const int v = HexValue(c);
    if (v < 0) return std::nullopt;
    result = result * 16 + static_cast<uint32_t>(v);
  }
  return result;
}

std::optional<std::vector<uint8_t>> DecodeBinary(std::string_view value) {
  constexpr std::string_view kPrefix = "hex:";
  if (!StartsWithNoCase(value, kPrefix)) return std::nullopt;
  std::vector<uint8_t> bytes;
  std::string_view rest = Trim(value.substr(kPrefix.size()));
  if (rest.empty()) return bytes;
  while (true) {
    const size_t comma = rest.find(',');
    // Without a comma the count is npos, which takes all that is left as the last item.
    const std::string_view item = Trim(rest.substr(0, comma));
    // Each item needs both digits. "0a, ff" gives 10 and 255, while a trailing comma leaves an
    // empty item and fails.
    if (item.size() != 2) return std::nullopt;
    const int high = HexValue(item[0]), low = HexValue(item[1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<uint8_t>(high * 16 + low));
    if (comma == std::string_view::npos) return bytes;
    rest = rest.substr(comma + 1);
  }
}

}  // namespace chromlet::settings_internal
