// The 1D LUT: three curves sampled at N equally spaced inputs (entry i at i / (N - 1)), their
// application to 8-bit images, the 1D .cube reader and the "1DLB" stream record (int32 fields
// and IEEE singles, little-endian: the R plane, then G, then B).
#include "lut/Lib1DLUT.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "core/CRC64.h"
#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "lut/Lib3DLUT_internal.h"

namespace chromlet {

using namespace lutdetail;

namespace {
constexpr int32_t kMax1DEntries = 65537;
constexpr int32_t kFallback1DEntries = 16;

}  // namespace

bool T1DLut::SetSize(int32_t n) {
  NumLevels = NumPoints = n;
  if (n < 0 || !AllocPlanes(n)) {
    NumLevels = NumPoints = 0;
    return false;
  }
  Valid = false;
  return true;
}

void T1DLut::SetSizeIfChanged(int32_t n) {
  if (n == NumLevels) return;
  Valid = false;
  FreeArrays();
  SetSize(n);
}

void T1DLut::SetDefault() {
  if (PlaneR != nullptr) {
    const float d = static_cast<float>(NumLevels - 1);
    for (int i = 0; i < NumLevels; ++i) PlaneR[i] = PlaneG[i] = PlaneB[i] = static_cast<float>(i) / d;
  }
  Valid = false;
  Name.clear();
}

void T1DLut::ProcessColor1DSingle(float& r, float& g, float& b) const {
  if (PlaneB == nullptr || NumLevels < 2) return;
  const int n = NumLevels;
  auto curve = [n](const float* p, float& v) {
    v = ClampUnit(v);
    int i;
    float f;
    Cell(v, n, i, f);
    v = (1 - f) * p[i] + f * p[i + 1];
  };
  curve(PlaneR, r);
  curve(PlaneG, g);
  curve(PlaneB, b);
}

void T1DLut::ProcessImage(const TImage32& src, TImage32& dest, bool dither) const {
  const int64_t count = CheckProcessImage(NumLevels >= 1 && PlaneR != nullptr, NumLevels, src, dest);
  if (count < 0) return;
  ProcessPixels32(src, dest, count,
                  [dither](uint8_t byte) { return dither ? DitheredInput(byte) : byte / 255.0f; },
                  [this](float& r, float& g, float& b) { ProcessColor1DSingle(r, g, b); });
  CopyMargins(src, dest);
}

bool T1DLut::LoadFromCUBE(const std::u16string& fileName, bool showErrors) {
  const std::string name8 = WideToUTF8(fileName);
  std::string text;
  if (!ReadCubeText(fileName, nullptr, showErrors, text)) return false;
  const std::vector<std::string> lines = SplitTextLines(text);
  size_t at = 0;
  int32_t size = 0;
  for (; at < lines.size(); ++at) {
    std::string line = lines[at];
    TrimLeftSpacesTabs(line);
    const std::string upper = UpperCase(line);
    const size_t key = upper.find("LUT_1D_SIZE");
    if (key == std::string::npos) continue;
    line.erase(key, 11);
    TrimLeftSpacesTabs(line);
    size = StrToIntLenient(line);
    break;
  }
  if (size < 2) size = 0;
  if (size < 1 || size > kMax1DEntries) {
    if (showErrors)
      ShowMessage(size <= kMax1DEntries ? "Cube Import error: LUT_1D_SIZE missing - Corrupt file: " + name8
                                        : "Cube Import error, LUT_1D_SIZE is too high: " + name8);
    FreeArrays();
    SetSize(kFallback1DEntries);
    SetDefault();
    return false;
  }
  SetSizeIfChanged(size);
  if (PlaneR == nullptr) return false;
  ++at;
  for (int32_t i = 0; i < size; ++i) {
    if (at >= lines.size()) {
      ShowMessage("1D CUBE Import - Corrupt file: " + name8);
      return false;
    }
    std::string line;
    do {
      line = lines[at++];
      const size_t hash = line.find('#');
      if (hash != std::string::npos) line.erase(hash);
      const std::string upper = UpperCase(line);
      if (upper.find("DOMAIN") != std::string::npos || upper.find("LUT_1D_INPUT_RANGE") != std::string::npos)
        line.clear();
      TrimLeftSpacesTabs(line);
    } while (line.empty() && at < lines.size());
    std::replace(line.begin(), line.end(), '\t', ' ');
    const size_t s1 = line.find(' ');
    const size_t s2 = s1 == std::string::npos ? std::string::npos : line.find(' ', s1 + 1);
    const std::string red = line.substr(0, s1);
    const std::string green = s1 == std::string::npos ? std::string() : line.substr(s1 + 1, s2 - s1 - 1);
    std::string blue = s2 == std::string::npos ? std::string() : line.substr(s2 + 1);
    const size_t s3 = blue.find(' ');
    if (s3 != std::string::npos) blue.erase(s3);
    PlaneR[i] = static_cast<float>(StrToFloatLenient(red));
    PlaneG[i] = static_cast<float>(StrToFloatLenient(green));
    PlaneB[i] = static_cast<float>(StrToFloatLenient(blue));
  }
  Name = fileName;
  return true;
}

void T1DLut::SaveToStream(std::ostream& stream) {
  if (PlaneR == nullptr) NumLevels = 0;
  const int32_t n = NumLevels;
  stream.write("1DLB", 4);
  WriteLE32(stream, n * 12 + 20);
  WriteLE32(stream, n);
  WriteLE32(stream, 1);
  WriteWideStringToStream(Name, stream);
  if (n > 0)
    for (const float* plane : {PlaneR, PlaneG, PlaneB})
      stream.write(reinterpret_cast<const char*>(plane), static_cast<std::streamsize>(n) * 4);
}

bool T1DLut::LoadFromStream(std::istream& stream, bool& changed) {
  const int32_t oldN = PlaneR != nullptr ? NumLevels : 0;
  const uint64_t crcR = PlaneCRC(PlaneR, oldN), crcG = PlaneCRC(PlaneG, oldN), crcB = PlaneCRC(PlaneB, oldN);
  FreeArrays();
  if (!ReadMagic(stream, "1DLB")) {
    ShowMessage("Error loading T1DLUT from stream!");
    return false;
  }
  int32_t length = 0, n = 0, version = 0;
  bool ok = ReadLE32(stream, length) && ReadLE32(stream, n);
  if (ok && !IsVersion1Length(n, length)) ok = ReadLE32(stream, version);
  if (ok) {
    Name = ReadWideStringFromStream(stream);
    ok = n >= 0 && n <= kMax1DEntries && int64_t(n) * 12 <= StreamRemaining(stream) && SetSize(n);
  }
  if (!ok) ShowMessage("Exception in T3DLut.LoadFromStream 1");
  if (ok && n > 0)
    for (float* plane : {PlaneR, PlaneG, PlaneB})
      ok = ok && static_cast<bool>(stream.read(reinterpret_cast<char*>(plane), std::streamsize(n) * 4));
  if (!ok) ResetAfterBrokenRecord(*this, stream, kFallback1DEntries, "Exception in T1DLut.LoadFromStream 2");
  const int32_t newN = PlaneR != nullptr ? NumLevels : 0;
  changed = !ok || PlaneCRC(PlaneR, newN) != crcR || PlaneCRC(PlaneG, newN) != crcG ||
            PlaneCRC(PlaneB, newN) != crcB;
  if (changed) FireChange();
  return true;
}

}  // namespace chromlet
