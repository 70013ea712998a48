// The 1D LUT: three curves sampled at N equally spaced inputs (entry i at i / (N - 1)), their
// application to 8-bit images, the 1D .cube reader and the "1DLB" stream record (int32 fields
// and IEEE singles, little-endian: the R plane, then G, then B).
#include "lut/Lib1DLUT.h"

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

// Every caller in this file runs FreeArrays first. A negative n or a failed allocation leaves both
// counts at 0, so loops over NumLevels touch nothing.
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

// Fills in the identity, entry i holding its own input: five levels give 0, 0.25, 0.5, 0.75 and 1.
// Without planes only Valid and Name are reset.
void T1DLut::SetDefault() {
  if (PlaneR != nullptr) {
    const float d = static_cast<float>(NumLevels - 1);
    for (int i = 0; i < NumLevels; ++i) PlaneR[i] = PlaneG[i] = PlaneB[i] = static_cast<float>(i) / d;
  }
  Valid = false;
  Name.clear();
}

// Each channel goes through its own curve as a linear blend of two neighbouring entries. With 5
// entries, 0.3 lies at position 1.2, so the result is 0.8 × p[1] + 0.2 × p[2].
void T1DLut::ProcessColor1DSingle(float& r, float& g, float& b) const {
  // The blend reads p[i + 1], so a LUT of fewer than two entries leaves the colour as it was.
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
  try {
    return ReadCube1D(fileName, showErrors);
  } catch (...) {
    ShowMessage("Exceptin in T1DLut.LoadFromCUBE " + WideToUTF8(fileName));
    return false;
  }
}

bool T1DLut::ReadCube1D(const std::u16string& fileName, bool showErrors) {
  const std::string name8 = WideToUTF8(fileName);
  std::string text;
  if (!ReadCubeText(fileName, nullptr, showErrors, text)) return false;
  const std::vector<std::string> lines = SplitTextLines(text);
  // Keyword lines count by their first word, before the first data line only.
  const TCubeHeader header = ScanCubeHeader(lines);
  int32_t size = header.Size1DLine == TCubeHeader::kNone ? 0 : CubeSizeValue(lines[header.Size1DLine]);
  // A declared size of 1 becomes 0 and is reported like a missing size line, since a curve needs
  // two entries. A file with only a 3D size ends up there as well, because holds3D also asks for a
  // usable 1D size.
  if (size < 2) size = 0;
  const bool holds3D = header.Size3DLine != TCubeHeader::kNone && size != 0;
  if (size < 1 || size > kMax1DEntries || holds3D) {
    if (showErrors) {
      if (holds3D)
        ShowMessage("Cube Import error: the file holds a 3D LUT (LUT_3D_SIZE) besides its 1D LUT: " + name8);
      else
        ShowMessage(size <= kMax1DEntries ? "Cube Import error: LUT_1D_SIZE missing - Corrupt file: " + name8
                                          : "Cube Import error, LUT_1D_SIZE is too high: " + name8);
    }
    // A refused file replaces the old curves with a 16-entry identity. SetSize has to come before
    // SetDefault, which fills the planes it allocates.
    FreeArrays();
    SetSize(kFallback1DEntries);
    SetDefault();
    return false;
  }
  SetSizeIfChanged(size);
  // SetSizeIfChanged returns nothing, so a null plane is the sign of a failed allocation.
  if (PlaneR == nullptr) return false;
  size_t at = header.FirstData == TCubeHeader::kNone ? lines.size() : header.FirstData;
  for (int32_t i = 0; i < size; ++i) {
    double v[3];
    TCubeDataLine kind = TCubeDataLine::kSkip;
    while (kind == TCubeDataLine::kSkip && at < lines.size()) kind = ReadCubeDataLine(lines[at++], v);
    if (kind != TCubeDataLine::kValues) {
      ShowMessage("1D CUBE Import - Corrupt file: " + name8);
      return false;
    }
    PlaneR[i] = static_cast<float>(v[0]);
    PlaneG[i] = static_cast<float>(v[1]);
    PlaneB[i] = static_cast<float>(v[2]);
  }
  Name = fileName;
  return true;
}

void T1DLut::SaveToStream(std::ostream& stream) {
  // A LUT without planes is written as an empty record, so that its count agrees with the missing
  // data.
  if (PlaneR == nullptr) NumLevels = 0;
  const int32_t n = NumLevels;
  stream.write("1DLB", 4);
  // Each entry takes 12 bytes, one 4-byte float in each of three planes: 16 entries give 16 × 12 +
  // 20 = 212.
  WriteLE32(stream, n * 12 + 20);
  WriteLE32(stream, n);
  WriteLE32(stream, 1);
  WriteWideStringToStream(Name, stream);
  if (n > 0)
    for (const float* plane : {PlaneR, PlaneG, PlaneB})
      stream.write(reinterpret_cast<const char*>(plane), static_cast<std::streamsize>(n) * 4);
}

bool T1DLut::LoadFromStream(std::istream& stream, bool& changed) {
  // The checksums of the old planes must be taken before FreeArrays; they decide at the end
  // whether the load changed anything.
  const int32_t oldN = PlaneR != nullptr ? NumLevels : 0;
  const uint64_t crcR = PlaneCRC(PlaneR, oldN), crcG = PlaneCRC(PlaneG, oldN), crcB = PlaneCRC(PlaneB, oldN);
  FreeArrays();
  if (!ReadMagic(stream, "1DLB")) {
    ShowMessage("Error loading T1DLUT from stream!");
    return false;
  }
  int32_t length = 0, n = 0, version = 0;
  bool ok = ReadLE32(stream, length) && ReadLE32(stream, n);
  // The version field is read only when the length does not mark a version 1 record; in such a
  // record the name follows the count directly.
  if (ok && !IsVersion1Length(n, length)) ok = ReadLE32(stream, version);
  if (ok) {
    Name = ReadWideStringFromStream(stream);
    ok = n >= 0 && n <= kMax1DEntries && SetSize(n);
  }
  if (!ok) ShowMessage("Exception in T3DLut.LoadFromStream 1");
  // Values the stream cannot hold leave the identity at the record's size.
  if (ok && n > 0) ok = int64_t(n) * 12 <= StreamRemaining(stream);
  if (ok && n > 0)
    for (float* plane : {PlaneR, PlaneG, PlaneB})
      ok = ok && static_cast<bool>(stream.read(reinterpret_cast<char*>(plane), std::streamsize(n) * 4));
  if (!ok) ResetAfterBrokenRecord(*this, stream, kFallback1DEntries, "Exception in T1DLut.LoadFromStream 2");
  const int32_t newN = PlaneR != nullptr ? NumLevels : 0;
  // A broken record counts as a change whatever the checksums say. Loading the same values again
  // leaves changed false and fires no event, even if the Name differs.
  changed = !ok || PlaneCRC(PlaneR, newN) != crcR || PlaneCRC(PlaneG, newN) != crcG ||
            PlaneCRC(PlaneB, newN) != crcB;
  if (changed) FireChange();
  return true;
}

}  // namespace chromlet
