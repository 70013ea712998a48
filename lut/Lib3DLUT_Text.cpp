// Text helpers shared by the .cube and .3dl readers.
#include <cctype>
#include <utility>

#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "lut/Lib3DLUT_internal.h"

namespace chromlet::lutdetail {

// Turns LUT text into lines, finds where a header ends, and decodes size values, data triples and
// preset lines. Header scanning and data reading share CubeKeywordOf and StartsWithNumber, so both
// judge a keyword or a number by the same rule. ScanCubeHeader reports positions as indexes into
// the vector it was given, so they hold only while those lines keep their order.
std::vector<std::string> SplitTextLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n') continue;
    lines.emplace_back(text, start, i - start);
    // CR LF is one break; without this skip "a\r\nb" would give an empty line between "a" and "b".
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // Text after the last break is still a line, but a final break adds none: "a\n" gives one line,
  // "a\n\n" gives "a" and an empty one.
  if (start < text.size()) lines.emplace_back(text, start, std::string::npos);
  return lines;
}

bool ReadCubeText(const std::u16string& fileName, std::istream* stream, bool showErrors, std::string& text) {
  // The name must exist on disk even when the text comes from stream.
  if (!FileExistsW(fileName)) {
    if (showErrors) ShowMessage("File not found: " + WideToUTF8(fileName));
    return false;
  }
  if (!(stream != nullptr ? ReadStreamToString(*stream, text) : LoadFileToString(fileName, text))) {
    if (showErrors) ShowMessage("Failed to read Cube LUT from " + WideToUTF8(fileName));
    return false;
  }
  return true;
}

// The views point into the caller's text, which must outlive them.
std::vector<std::string_view> BlankItems(std::string_view line) {
  std::vector<std::string_view> items;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) items.push_back(line.substr(start, i - start));
  }
  return items;
}

namespace {

std::string_view FirstWord(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  size_t end = i;
  while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
  return line.substr(i, end - i);
}

// A number as StrToFloatLenient reads it: a sign, then a digit, or "." and a digit.
bool StartsWithNumber(std::string_view item) {
  size_t i = 0;
  if (i < item.size() && (item[i] == '+' || item[i] == '-')) ++i;
  if (i < item.size() && item[i] == '.') ++i;
  return i < item.size() && item[i] >= '0' && item[i] <= '9';
}

}  // namespace

TCubeKeyword CubeKeywordOf(std::string_view line) {
  static constexpr std::pair<std::string_view, TCubeKeyword> kKeywords[] = {
      {"TITLE", TCubeKeyword::Title},
      {"DOMAIN_MIN", TCubeKeyword::DomainMin},
      {"DOMAIN_MAX", TCubeKeyword::DomainMax},
      {"LUT_1D_SIZE", TCubeKeyword::Lut1DSize},
      {"LUT_3D_SIZE", TCubeKeyword::Lut3DSize},
      {"LUT_1D_INPUT_RANGE", TCubeKeyword::Lut1DInputRange},
      {"LUT_3D_INPUT_RANGE", TCubeKeyword::Lut3DInputRange}};
  const std::string_view word = FirstWord(line);
  for (const auto& [name, keyword] : kKeywords) {
    // Equal length rules out mere prefixes and keeps name[i] in range. Only the word is
    // upper-cased, so the table must stay in capitals.
    if (word.size() != name.size()) continue;
    bool same = true;
    for (size_t i = 0; same && i < word.size(); ++i)
      same = std::toupper(static_cast<unsigned char>(word[i])) == name[i];
    if (same) return keyword;
  }
  return TCubeKeyword::None;
}

TCubeHeader ScanCubeHeader(const std::vector<std::string>& lines) {
  TCubeHeader header;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view word = FirstWord(lines[i]);
    if (word.empty() || word[0] == '#') continue;
    switch (CubeKeywordOf(word)) {
      case TCubeKeyword::Lut1DSize:
        // A repeated size line does not replace the first one.
        if (header.Size1DLine == TCubeHeader::kNone) header.Size1DLine = i;
        continue;
      case TCubeKeyword::Lut3DSize:
        if (header.Size3DLine == TCubeHeader::kNone) header.Size3DLine = i;
        continue;
      case TCubeKeyword::None:
        if (StartsWithNumber(word)) {
          header.FirstData = i;
          return header;
        }
        continue;
      default: continue;
    }
  }
  // No data line was found: FirstData stays kNone, while any size lines seen are still reported.
  return header;
}

int32_t CubeSizeValue(const std::string& line) {
  std::string rest = line;
  // With a leading blank left in, the loop below would stop at 0 and the keyword itself would be
  // parsed as the number.
  TrimLeftSpacesTabs(rest);
  size_t i = 0;
  while (i < rest.size() && rest[i] != ' ' && rest[i] != '\t') ++i;
  return StrToIntLenient(std::string_view(rest).substr(i));
}

TCubeDataLine ReadCubeDataLine(std::string_view line, double (&values)[3]) {
  const size_t hash = line.find('#');
  if (hash != std::string_view::npos) line = line.substr(0, hash);
  size_t at = 0;
  auto nextItem = [&]() {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    const size_t start = at;
    while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
    return line.substr(start, at - start);
  };
  for (int c = 0; c < 3; ++c) {
    const std::string_view item = nextItem();
    // Only the first item can make a line skippable. "0.1 0.2 # 0.3" is corrupt, because the cut
    // leaves its third item empty. An unknown word in first place is corrupt here, though
    // ScanCubeHeader accepts it as header.
    if (c == 0 && (item.empty() || CubeKeywordOf(item) != TCubeKeyword::None)) return TCubeDataLine::kSkip;
    if (!StartsWithNumber(item)) return TCubeDataLine::kCorrupt;
    // Values are stored as they are read, so a corrupt line such as "1 2 x" has already
    // overwritten the first two.
    values[c] = StrToFloatLenient(item);
  }
  return TCubeDataLine::kValues;
}

std::string HeaderValue(const std::string& line, size_t keywordLength) {
  // The keyword is counted from the start of the line, and keywordLength must not exceed the
  // line's length, or substr throws. The unsigned comparisons keep UTF-8 bytes above 127 from
  // being trimmed as negative chars.
  size_t first = keywordLength, last = line.size();
  while (first < last && static_cast<unsigned char>(line[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(line[last - 1]) <= ' ') --last;
  return line.substr(first, last - first);
}

void CollectPresetLines(const std::vector<std::string>& lines, size_t first,
                        std::unique_ptr<std::vector<std::string>>& presetLines) {
  for (size_t i = first; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    // The pointer doubles as the "marker seen" state: it stays null without a marker, and a list
    // passed in already filled is appended to at once.
    if (!presetLines) {
      if (UpperCase(line) == "#64BLOB") presetLines = std::make_unique<std::vector<std::string>>();
    } else if (line.size() >= 2 && line[0] == '#') {
      presetLines->push_back(line.substr(1));
    }
  }
}

}  // namespace chromlet::lutdetail
