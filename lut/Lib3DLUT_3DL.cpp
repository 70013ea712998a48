// The .3dl format: a mesh line of N 10-bit input positions (0 … 1023), then N³ lines of three
// integers R G B with the blue index fastest (line k is node r = k div N², g = (k div N) mod N,
// b = k mod N). We write 12-bit outputs, round(v·4095) limited to 0..4095. Readers of other
// programs' files guess the output depth from the largest value (1023, 4095 or 65535); a file
// that carries our own first line is always 12-bit, so a dark LUT reads back as written.
#include <fstream>

#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "core/UBase64.h"
#include "core/UnicodeText.h"
#include "lut/Lib3DLUT.h"
#include "lut/Lib3DLUT_internal.h"

namespace chromlet {

using namespace lutdetail;

namespace {

uint32_t To12Bit(float v) {
  const float x = v * 4095.0f;
  if (!(x >= 0.0f)) return 0;
  if (x >= 4095.0f) return 4095;
  return static_cast<uint32_t>(__builtin_nearbyintf(x));
}

// "#<N>pt 3DLUT created by " is the first line our writer puts in every file.
bool IsOwnFirstLine(const std::string& line) {
  size_t i = 1;
  if (line.empty() || line[0] != '#') return false;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
  return i > 1 && std::string_view(line).substr(i).starts_with("pt 3DLUT created by ");
}
}  // namespace

bool T3DLut::Save3dLut3DL(const std::u16string& fileName, const TPresetLines* presetLines,
                          const std::string& creator, const std::string& copyright,
                          const std::string& extraHeader, bool showErrors) {
  const std::string name8 = WideToUTF8(fileName);
  const int n = NumLevels;
  std::string text;
  if (n < 2 || PlaneR == nullptr) {
    ShowMessage("Error 1 while saving 3DL to " + name8);
  } else {
    text.reserve(static_cast<size_t>(NumPoints) * 16 + 256);
    text += "#" + std::to_string(n) + "pt 3DLUT created by " + creator + kCRLF;
    std::string rights = copyright;
    TrimRightSpaces(rights);
    if (!rights.empty()) text += "#Copyright " + rights + kCRLF;
    if (!InputGamma.empty()) text += "#INPUTGAMMA " + InputGamma + kCRLF;
    if (!extraHeader.empty()) text += (extraHeader[0] == '#' ? "" : "#") + extraHeader + kCRLF;
    for (int i = 0; i < n; ++i)
      text += std::to_string(static_cast<int>(i * 1023.0 / (n - 1) + 0.99)) + " ";
    text += kCRLF;
    text += kCRLF;
    const int64_t nn = n;
    for (int r = 0; r < n; ++r) {
      std::string block;
      block.reserve(static_cast<size_t>(n) * n * 16);
      for (int g = 0; g < n; ++g)
        for (int b = 0; b < n; ++b) {
          const int64_t i = r + nn * (g + nn * b);
          block += std::to_string(To12Bit(PlaneR[i])) + " " + std::to_string(To12Bit(PlaneG[i])) + " " +
                   std::to_string(To12Bit(PlaneB[i])) + kCRLF;
        }
      text += block;
    }
    if (presetLines != nullptr) {
      text += kCRLF;
      text += "#64BLOB";
      text += kCRLF;
      for (const std::string& line : *presetLines) text += "#" + line + kCRLF;
    }
  }
  const bool written = SaveStringToFile(fileName, text, ShowMessage);
  if (!written && showErrors) ShowMessage("Error saving 3DL to " + name8);
  return written && n >= 2 && PlaneR != nullptr;
}

bool T3DLut::LoadFrom3DLFile(const std::u16string& fileName, bool showErrors, bool readPreset,
                             std::unique_ptr<TPresetLines>* presetLines) {
  std::ifstream file(WideToUTF8(fileName), std::ios::binary);
  if (!file) {
    ImageProfile.clear();
    InputGamma.clear();
    if (showErrors) ShowMessage("Failed to read 3DL LUT from " + WideToUTF8(fileName));
    return false;
  }
  return LoadFrom3DL(file, fileName, showErrors, readPreset, presetLines);
}

bool T3DLut::LoadFrom3DL(std::istream& stream, const std::u16string& fileName, bool showErrors,
                         bool readPreset, std::unique_ptr<TPresetLines>* presetLines) {
  const std::string name8 = WideToUTF8(fileName);
  ImageProfile.clear();
  InputGamma.clear();
  std::string text;
  if (!ReadStreamToString(stream, text)) {
    if (showErrors) ShowMessage("Failed to read 3DL LUT from " + name8);
    return false;
  }
  const std::vector<std::string> lines = SplitTextLines(text);
  size_t at = 0;
  std::string mesh;
  bool ownFile = false;
  for (; at < lines.size(); ++at) {
    std::string line = lines[at];
    TrimLeftSpacesTabs(line);
    TrimRightSpaces(line);
    if (at == 0) ownFile = IsOwnFirstLine(line);
    if (line.starts_with("#IMAGEPROFILE")) ImageProfile = HeaderValue(line, 13);
    else if (line.starts_with("#INPUTGAMMA")) InputGamma = HeaderValue(line, 11);
    if (!line.empty() && line[0] == '0') {
      mesh = line;
      break;
    }
  }
  if (at == lines.size() && !lines.empty()) {
    at = lines.size() - 1;  // no mesh line: the last line serves
    mesh = lines[at];
  }
  ++at;
  const int n = static_cast<int>(BlankItems(mesh).size());
  // The mesh line's length sizes the LUT: refuse what no allocation should be driven by.
  if (n < 2 || n > kMaxLutAxis) {
    if (showErrors)
      ShowMessage("3DL Import - Corrupt file: " + name8 + "\nLUT Size: " + std::to_string(n));
    return false;
  }
  SetSizeIfChanged(n);
  if (PlaneR == nullptr || NumLevels != n) return false;
  int32_t largest = 0;
  const int64_t nn = n;
  for (int r = 0; r < n; ++r)
    for (int g = 0; g < n; ++g)
      for (int b = 0; b < n; ++b) {
        std::string line;
        while (line.empty()) {
          if (at >= lines.size()) {
            if (showErrors)
              ShowMessage("3DL Import - Corrupt file: " + name8 + "\nLUT Size: " + std::to_string(n));
            return false;
          }
          line = lines[at++];
          TrimLeftSpacesTabs(line);
        }
        const std::vector<std::string_view> items = BlankItems(line);
        int32_t v[3] = {0, 0, 0};
        for (size_t c = 0; c < 3 && c < items.size(); ++c) {
          v[c] = StrToIntLenient(items[c]);
          if (v[c] > largest) largest = v[c];
        }
        const int64_t i = r + nn * (g + nn * b);
        PlaneR[i] = static_cast<float>(v[0]);
        PlaneG[i] = static_cast<float>(v[1]);
        PlaneB[i] = static_cast<float>(v[2]);
      }
  float divisor = largest < 1024 ? 1023.0f : largest < 4096 ? 4095.0f : largest < 65536 ? 65535.0f : 4095.0f;
  if (ownFile) divisor = 4095.0f;
  const float scale = 1.0f / divisor;
  for (int32_t i = 0; i < NumPoints; ++i) {
    PlaneR[i] *= scale;
    PlaneG[i] *= scale;
    PlaneB[i] *= scale;
  }
  Name = fileName;
  if (readPreset && presetLines != nullptr) {
    CollectPresetLines(lines, at, *presetLines);
    PresetStream.reset();
    if (*presetLines) PresetStream = DecodeBase64Lines(presetLines->get());
  }
  return true;
}

}  // namespace chromlet
