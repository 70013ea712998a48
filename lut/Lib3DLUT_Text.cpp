// Text helpers shared by the .cube and .3dl readers.
#include <cctype>

#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "lut/Lib3DLUT_internal.h"

namespace chromlet::lutdetail {

std::vector<std::string> SplitTextLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n') continue;
    lines.emplace_back(text, start, i - start);
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text, start, std::string::npos);
  return lines;
}

bool ReadCubeText(const std::u16string& fileName, std::istream* stream, bool showErrors, std::string& text) {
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

std::string UpperCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string HeaderValue(const std::string& line, size_t keywordLength) {
  size_t first = keywordLength, last = line.size();
  while (first < last && static_cast<unsigned char>(line[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(line[last - 1]) <= ' ') --last;
  return line.substr(first, last - first);
}

void CollectPresetLines(const std::vector<std::string>& lines, size_t first,
                        std::unique_ptr<std::vector<std::string>>& presetLines) {
  for (size_t i = first; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (!presetLines) {
      if (UpperCase(line) == "#64BLOB") presetLines = std::make_unique<std::vector<std::string>>();
    } else if (line.size() >= 2 && line[0] == '#') {
      presetLines->push_back(line.substr(1));
    }
  }
}

}  // namespace chromlet::lutdetail
