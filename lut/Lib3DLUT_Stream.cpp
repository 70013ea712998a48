// The LUT records inside preset streams: "3DLB" (a 3D LUT and its embedded preset, "LPRS"),
// "3DLA" (the R plane of a mask) and, in Lib1DLUT.cpp, "1DLB". Integers are int32 and values
// IEEE singles, both little-endian; node order red fastest. Readers compare CRC-64 checksums
// of the planes before and after, so callers know whether the values changed. Sizes read from
// a record are checked against kMaxLutAxis, and the values they call for against the bytes
// left in the stream, before anything is allocated: a record whose values the stream cannot
// hold leaves the 2-level identity (256³ nodes declared by 32 bytes would otherwise become an
// identity of 16.7 million nodes that every later save writes out).
#include <cstring>
#include <vector>

#include "core/CRC64.h"
#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "lut/Lib3DLUT.h"
#include "lut/Lib3DLUT_internal.h"

namespace chromlet {

namespace lutdetail {

// Leaves the stream where the record would have begun when the magic is not there.
bool ReadMagic(std::istream& stream, const char (&magic)[5]) {
  const auto start = stream.tellg();
  char b[4];
  const bool ok = static_cast<bool>(stream.read(b, 4)) && std::memcmp(b, magic, 4) == 0;
  if (!ok) {
    stream.clear();
    stream.seekg(start);
  }
  return ok;
}

int64_t StreamRemaining(std::istream& stream) {
  const auto here = stream.tellg();
  if (here < 0) return 0;
  stream.seekg(0, std::ios::end);
  const auto end = stream.tellg();
  stream.seekg(here);
  return end < here ? 0 : static_cast<int64_t>(end - here);
}

uint64_t PlaneCRC(const float* plane, int64_t count) {
  if (plane == nullptr || count <= 0) return CalcCRC64(nullptr, 0);
  return CalcCRC64(plane, static_cast<size_t>(count) * sizeof(float));
}

}  // namespace lutdetail

using namespace lutdetail;

namespace {

// Axis sizes of a record: each 0 (an empty LUT) or 1..kMaxLutAxis, all empty or none.
bool RecordSizesValid(int32_t nR, int32_t nG, int32_t nB) {
  for (int32_t n : {nR, nG, nB})
    if (n < 0 || n > kMaxLutAxis) return false;
  const bool empty = nR == 0 || nG == 0 || nB == 0;
  return !empty || (nR == 0 && nG == 0 && nB == 0);
}

// Header fields common to "3DLB" and "3DLA" after the magic.
struct TRecordHeader {
  int32_t Length = 0, NumLevels = 0, Version = 1, NR = 0, NG = 0, NB = 0;
};

// An empty LUT is written with zero levels; returns the node count.
int64_t WriteRecordHeader(T3DLut& lut, std::ostream& stream, const char (&magic)[5], int32_t version) {
  if (lut.PlaneR == nullptr) lut.NumLevels = lut.NumLevelsRH = lut.NumLevelsGS = lut.NumLevelsBL = 0;
  const int64_t nodes = lut.NodeCount();
  stream.write(magic, 4);
  WriteLE32(stream, static_cast<int32_t>(nodes * 4 + 20));
  WriteLE32(stream, lut.NumLevels);
  WriteLE32(stream, version);
  WriteLE32(stream, lut.NumLevelsRH);
  WriteLE32(stream, lut.NumLevelsGS);
  WriteLE32(stream, lut.NumLevelsBL);
  WriteWideStringToStream(lut.Name, stream);
  return nodes;
}

bool ReadRecordHeader(std::istream& stream, TRecordHeader& h) {
  if (!ReadLE32(stream, h.Length) || !ReadLE32(stream, h.NumLevels)) return false;
  if (IsVersion1Length(h.NumLevels, h.Length)) h.Version = 1;
  else if (!ReadLE32(stream, h.Version)) return false;
  if (h.Version >= 3) {
    if (!ReadLE32(stream, h.NR) || !ReadLE32(stream, h.NG) || !ReadLE32(stream, h.NB)) return false;
  } else {
    h.NR = h.NG = h.NB = h.NumLevels;
  }
  return true;
}

}  // namespace

void T3DLut::SaveToStream(std::ostream& stream, bool withPreset) {
  const int64_t nodes = WriteRecordHeader(*this, stream, "3DLB", 3);
  if (nodes > 0) {
    std::vector<float> values(static_cast<size_t>(nodes) * 3);
    for (int64_t i = 0; i < nodes; ++i) {
      values[3 * i] = PlaneR[i];
      values[3 * i + 1] = PlaneG[i];
      values[3 * i + 2] = PlaneB[i];
    }
    stream.write(reinterpret_cast<const char*>(values.data()),
                 static_cast<std::streamsize>(values.size() * sizeof(float)));
  }
  stream.write("LPRS", 4);
  const std::string blob = withPreset && PresetStream ? PresetStream->str() : std::string();
  WriteLE32(stream, static_cast<int32_t>(blob.size()));
  stream.write(blob.data(), static_cast<std::streamsize>(blob.size()));
}

bool T3DLut::LoadFromStream(std::istream& stream, bool& changed) {
  PresetStream.reset();
  const int64_t oldNodes = PlaneR != nullptr ? NodeCount() : 0;
  const uint64_t crcR = PlaneCRC(PlaneR, oldNodes), crcG = PlaneCRC(PlaneG, oldNodes),
                 crcB = PlaneCRC(PlaneB, oldNodes);
  FreeArrays();
  if (!ReadMagic(stream, "3DLB")) {
    ShowMessage("Error loading T3DLUT from stream!");
    return false;
  }
  TRecordHeader h;
  bool sized = ReadRecordHeader(stream, h);
  if (sized) {
    Name = ReadWideStringFromStream(stream);
    sized = RecordSizesValid(h.NR, h.NG, h.NB);
  }
  const bool held = !sized || int64_t(h.NR) * h.NG * h.NB * 12 <= StreamRemaining(stream);
  if (sized && held) {
    NumLevelsRH = h.NR;
    NumLevelsGS = h.NG;
    NumLevelsBL = h.NB;
    if (h.NR == 0) NumLevels = 0;
    else if (h.NR == h.NG && h.NG == h.NB) sized = SetSize(h.NR);
    else sized = SetSize3(h.NR, h.NG, h.NB);
  }
  bool ok = sized && held;
  if (!sized) ShowMessage("Exception in T3DLut.LoadFromStream 1");
  const int64_t nodes = ok && PlaneR != nullptr ? NodeCount() : 0;
  if (ok && nodes > 0) {
    std::vector<float> values(static_cast<size_t>(nodes) * 3);
    ok = static_cast<bool>(stream.read(reinterpret_cast<char*>(values.data()),
                                       static_cast<std::streamsize>(values.size() * sizeof(float))));
    for (int64_t i = 0; ok && i < nodes; ++i) {
      PlaneR[i] = values[3 * i];
      PlaneG[i] = values[3 * i + 1];
      PlaneB[i] = values[3 * i + 2];
    }
  }
  if (ok && h.Version >= 2) {
    if (ReadMagic(stream, "LPRS")) {
      int32_t size = 0;
      ok = ReadLE32(stream, size) && size >= 0 && size <= StreamRemaining(stream);
      if (ok && size > 0) {
        std::string blob(static_cast<size_t>(size), '\0');
        ok = static_cast<bool>(stream.read(blob.data(), size));
        if (ok) {
          PresetStream = std::make_unique<std::stringstream>(std::move(blob));
          PresetStream->seekg(0, std::ios::end);
        }
      }
    }
  }
  if (!ok) ResetAfterBrokenRecord(*this, stream, 2, "Exception in T3DLut.LoadFromStream 2");
  const int64_t newNodes = PlaneR != nullptr ? NodeCount() : 0;  // the fallback may differ in size
  changed = PlaneCRC(PlaneR, newNodes) != crcR || PlaneCRC(PlaneG, newNodes) != crcG ||
            PlaneCRC(PlaneB, newNodes) != crcB;
  if (!ok) changed = true;
  if (changed) FireChange();
  return true;
}

void T3DLut::SaveToStreamSingleChannel(std::ostream& stream) {
  const int64_t nodes = WriteRecordHeader(*this, stream, "3DLA", 4);
  bool allZero = true;
  for (int64_t i = 0; i < nodes && allZero; ++i) allZero = PlaneR[i] == 0.0f;
  WriteLE32(stream, allZero ? 1 : 0);
  if (!allZero)
    stream.write(reinterpret_cast<const char*>(PlaneR), static_cast<std::streamsize>(nodes * 4));
}

bool T3DLut::LoadFromStreamSingleChannel(std::istream& stream, bool& changed) {
  PresetStream.reset();
  const uint64_t crcR = PlaneCRC(PlaneR, PlaneR != nullptr ? NodeCount() : 0);
  if (!ReadMagic(stream, "3DLA")) {
    ShowMessage("Error loading T3DLUT from stream!");
    return false;
  }
  TRecordHeader h;
  std::u16string name;
  int32_t allZero = 0;
  bool ok = ReadRecordHeader(stream, h);
  if (ok) {
    name = ReadWideStringFromStream(stream);
    if (h.Version >= 4) ok = ReadLE32(stream, allZero);
  }
  ok = ok && RecordSizesValid(h.NR, h.NG, h.NB);
  if (!ok) {
    stream.clear();
    FreeArrays();
    SetSize(2);
    SetDefault();
    changed = true;
    ShowMessage("Exception in T3DLut.LoadFromStreamSingleChannel 3");
    return true;
  }
  const int64_t recordNodes = int64_t(h.NR) * h.NG * h.NB;
  if (KeepContents) {
    if (allZero != 1) stream.seekg(recordNodes * 4, std::ios::cur);
    changed = false;
    return true;
  }
  FreeArrays();
  Name = name;
  NumLevelsRH = h.NR;
  NumLevelsGS = h.NG;
  NumLevelsBL = h.NB;
  if (recordNodes > 0) {
    // An all-zero mask carries no values; any other needs them in the stream before sizing.
    ok = allZero == 1 || recordNodes * 4 <= StreamRemaining(stream);
    if (ok) ok = h.NR == h.NG && h.NG == h.NB ? SetSize(h.NR) : SetSize3(h.NR, h.NG, h.NB);
    if (ok && allZero != 1)
      ok = static_cast<bool>(stream.read(reinterpret_cast<char*>(PlaneR),
                                         static_cast<std::streamsize>(recordNodes * 4)));
  }
  if (!ok) ResetAfterBrokenRecord(*this, stream, 2, "Exception in T3DLut.LoadFromStreamSingleChannel 2");
  changed = PlaneCRC(PlaneR, PlaneR != nullptr ? NodeCount() : 0) != crcR;
  return true;
}

}  // namespace chromlet
