// The compact .chs file: one 3D LUT with 8-bit or 16-bit node values, for the look library and
// the online storage. All integers are 32-bit little-endian:
//   0 "CHBl"   4 version 1   8 flags (bit 0: 16-bit values)   12, 16, 20 the R, G, B axis sizes
//   24 name: a length byte L (0..63), L bytes of 8-bit text, zeros up to 64 bytes
//   88 R, G, B of every node, red index fastest (node (r, g, b) is triple r + NR·(g + NG·b));
//      8-bit round(v·255), 16-bit round(v·65535) little-endian, halves to even.
// Our writer stores the name as UTF-8; files from elsewhere may hold Latin-1, which the reader
// takes when the bytes are not valid UTF-8.
#include <cstring>
#include <vector>

#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "lut/Lib3DLUT.h"
#include "lut/Lib3DLUT_internal.h"
#include "platform/Translation.h"

namespace chromlet {

using namespace lutdetail;

namespace {

constexpr char kCompactMagic[5] = "CHBl";
constexpr int32_t kCompactVersion = 1;
constexpr size_t kNameField = 64;
constexpr size_t kMaxNameBytes = 63;
constexpr size_t kHeaderBytes = 24 + kNameField;
// Nodes are read in slices of this many bytes, so a file that claims a large LUT but ends early
// never costs more memory than the bytes it really holds.
constexpr size_t kReadSlice = 1 << 20;

// An axis of one node has no cell to interpolate in (the lookups would read outside the planes),
// so a file needs at least two nodes on every axis.
bool CompactAxisFits(int32_t n) { return n >= 2 && n <= kMaxLutAxis; }

void AppendLE32(std::string& out, int32_t value) {
  const auto u = static_cast<uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((u >> shift) & 0xFF);
}

// round(v · scale) halves to even on values already limited to 0..1; v · scale is exact in
// double (24 + 16 significant bits).
uint32_t Quantise(float v, double scale) { return static_cast<uint32_t>(__builtin_nearbyint(double(v) * scale)); }

bool IsValidUTF8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<uint8_t>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    int extra;
    char32_t cp, least;
    if ((lead & 0xE0) == 0xC0) extra = 1, cp = lead & 0x1F, least = 0x80;
    else if ((lead & 0xF0) == 0xE0) extra = 2, cp = lead & 0x0F, least = 0x800;
    else if ((lead & 0xF8) == 0xF0) extra = 3, cp = lead & 0x07, least = 0x10000;
    else return false;
    if (size_t(extra) >= text.size() - i) return false;
    for (int k = 1; k <= extra; ++k) {
      const auto c = static_cast<uint8_t>(text[i + size_t(k)]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += size_t(extra) + 1;
  }
  return true;
}

std::u16string Latin1ToWide(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char c : text) out += static_cast<char16_t>(static_cast<uint8_t>(c));
  return out;
}

// Reads exactly count bytes, growing the buffer only as the bytes arrive.
bool ReadExactly(std::istream& stream, size_t count, std::string& bytes) {
  bytes.clear();
  while (bytes.size() < count) {
    const size_t slice = std::min(kReadSlice, count - bytes.size());
    const size_t at = bytes.size();
    bytes.resize(at + slice);
    stream.read(bytes.data() + at, static_cast<std::streamsize>(slice));
    if (static_cast<size_t>(stream.gcount()) != slice) {
      stream.clear();
      return false;
    }
  }
  return true;
}

}  // namespace

bool T3DLut::SaveToCompactFile(const std::u16string& fileName, const std::string& name, bool eightBit) {
  const std::string failure = "Error in T3DLut.SaveToCompactFile, FN=" + WideToUTF8(fileName);
  try {
    if (PlaneR == nullptr || !CompactAxisFits(NumLevelsRH) || !CompactAxisFits(NumLevelsGS) ||
        !CompactAxisFits(NumLevelsBL)) {
      ShowMessage(failure);
      return false;
    }
    Clamp01();  // the caller's LUT keeps the limited values, as the file does
    const int64_t count = NodeCount();
    std::string bytes;
    bytes.reserve(kHeaderBytes + size_t(count) * 3 * (eightBit ? 1 : 2));
    bytes.append(kCompactMagic, 4);
    AppendLE32(bytes, kCompactVersion);
    AppendLE32(bytes, eightBit ? 0 : 1);
    AppendLE32(bytes, NumLevelsRH);
    AppendLE32(bytes, NumLevelsGS);
    AppendLE32(bytes, NumLevelsBL);
    const std::string stored = CutUTF8(name, kMaxNameBytes);
    bytes += static_cast<char>(stored.size());
    bytes += stored;
    bytes.append(kNameField - 1 - stored.size(), '\0');
    for (int64_t i = 0; i < count; ++i) {
      for (const float v : {PlaneR[i], PlaneG[i], PlaneB[i]}) {
        if (eightBit) {
          bytes += static_cast<char>(Quantise(v, 255.0));
        } else {
          const uint32_t q = Quantise(v, 65535.0);
          bytes += static_cast<char>(q & 0xFF);
          bytes += static_cast<char>(q >> 8);
        }
      }
    }
    if (SaveStringToFile(fileName, bytes)) return true;
  } catch (...) {
  }
  ShowMessage(failure);
  return false;
}

bool T3DLut::LoadFromCompactStream(std::istream& stream) {
  try {
    char magic[4];
    if (!stream.read(magic, 4) || std::memcmp(magic, kCompactMagic, 4) != 0) {
      stream.clear();
      return false;
    }
    int32_t version = 0, flags = 0, nR = 0, nG = 0, nB = 0;
    if (!ReadLE32(stream, version)) return false;
    if (version > kCompactVersion) {
      ShowMessage(_("This file was created with a newer version of the software. Please update."));
      return false;
    }
    if (!ReadLE32(stream, flags) || !ReadLE32(stream, nR) || !ReadLE32(stream, nG) || !ReadLE32(stream, nB))
      return false;
    // Sizes drive the allocation: refuse them before anything is allocated, and read the whole
    // node block before the LUT is touched, so a refused or short file leaves the LUT as it was.
    if (!CompactAxisFits(nR) || !CompactAxisFits(nG) || !CompactAxisFits(nB)) return false;
    std::string nameField;
    if (!ReadExactly(stream, kNameField, nameField)) return false;
    const bool wide = (flags & 1) != 0;
    const int64_t count = int64_t(nR) * nG * nB;
    std::string values;
    if (!ReadExactly(stream, size_t(count) * 3 * (wide ? 2 : 1), values)) return false;

    FreeArrays();
    const bool cubic = nR == nG && nG == nB;
    if (!(cubic ? SetSize(nR) : SetSize3(nR, nG, nB))) {
      FreeArrays();
      return false;
    }
    WrapHue = false;  // the file holds RGB LUTs, never a hue grid

    const size_t length = std::min<size_t>(static_cast<uint8_t>(nameField[0]), kMaxNameBytes);
    const std::string_view text(nameField.data() + 1, length);
    Name = IsValidUTF8(text) ? UTF8ToWide(text) : Latin1ToWide(text);

    const auto* p = reinterpret_cast<const uint8_t*>(values.data());
    float* planes[3] = {PlaneR, PlaneG, PlaneB};
    for (int64_t i = 0; i < count; ++i)
      for (float* plane : planes) {
        if (wide) {
          plane[i] = static_cast<float>(uint32_t(p[0]) | uint32_t(p[1]) << 8) / 65535.0f;
          p += 2;
        } else {
          plane[i] = static_cast<float>(*p++) / 255.0f;
        }
      }
    return true;
  } catch (...) {
    stream.clear();
    return false;
  }
}

}  // namespace chromlet
