// Internals of the 3D LUT shared by the lookups, the image kernels and the tests.
#pragma once

#include <cstdint>
#include <istream>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/Images.h"
#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "lut/Lib3DLUT.h"

namespace chromlet::lutdetail {

// Cell of one axis of n >= 2 nodes for v in 0..1: i = trunc((n - 1) · v) limited to n - 2,
// f = (n - 1) · v - i, all in single precision (v = 1 gives i = n - 2 and f = 1).
inline void Cell(float v, int n, int& i, float& f) {
  const float x = static_cast<float>(n - 1) * v;
  i = static_cast<int>(x);
  if (i > n - 2) i = n - 2;
  f = x - static_cast<float>(i);
}

inline float ClampUnit(float v) {
  if (!(v >= 0.0f)) return 0.0f;
  return v > 1.0f ? 1.0f : v;
}

// The input value of node i on an axis of n nodes; an axis of one node stands for 0.
inline float GridCoordinate(int i, int n) {
  return n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0.0f;
}

// The NumLevels³ nodes of a cubic LUT; 0 without planes.
inline int64_t CubicNodes(const T3DLut& lut) {
  if (lut.PlaneR == nullptr || lut.NumLevels <= 0) return 0;
  return int64_t(lut.NumLevels) * lut.NumLevels * lut.NumLevels;
}

// A copy of a plane with one extra node on each side of every axis, holding what
// GetValExtrapolated gives there (the one-step extrapolation, the wrap of a hue axis), so that
// neighbourhood passes read every neighbour of every node directly. Node (r, g, b) sits at
// (r + 1) + (nR + 2) × ((g + 1) + (nG + 2) × (b + 1)).
std::vector<float> PaddedPlaneCopy(const T3DLut& lut, const float* plane);

// The plain tetrahedral lookup, the reference every fast kernel must match bit for bit.
// Weights (1 - max)·V000 + (max - mid)·V[max axis] + (mid - min)·V[max + mid axes] + min·V111,
// summed left to right; strict comparisons, equal fractions take the later branch.
inline void TetrahedralReference(const float* pr, const float* pg, const float* pb, int nR, int nG,
                                 int nB, float& r, float& g, float& b) {
  r = ClampUnit(r);
  g = ClampUnit(g);
  b = ClampUnit(b);
  int iR, iG, iB;
  float fR, fG, fB;
  Cell(b, nB, iB, fB);
  Cell(g, nG, iG, fG);
  Cell(r, nR, iR, fR);
  const int64_t dR = 1, dG = nR, dB = int64_t(nR) * nG;
  const int64_t i000 = iR + dG * iG + dB * iB;
  const int64_t i111 = i000 + dR + dG + dB;
  int64_t i1, i2;
  float w0, w1, w2, w3;
  if (fB > fG) {
    if (fG > fR) {
      w0 = 1 - fB, w1 = fB - fG, w2 = fG - fR, w3 = fR;
      i1 = i000 + dB, i2 = i000 + dB + dG;
    } else if (fB > fR) {
      w0 = 1 - fB, w1 = fB - fR, w2 = fR - fG, w3 = fG;
      i1 = i000 + dB, i2 = i000 + dB + dR;
    } else {
      w0 = 1 - fR, w1 = fR - fB, w2 = fB - fG, w3 = fG;
      i1 = i000 + dR, i2 = i000 + dB + dR;
    }
  } else if (fR > fG) {
    w0 = 1 - fR, w1 = fR - fG, w2 = fG - fB, w3 = fB;
    i1 = i000 + dR, i2 = i000 + dG + dR;
  } else if (fR > fB) {
    w0 = 1 - fG, w1 = fG - fR, w2 = fR - fB, w3 = fB;
    i1 = i000 + dG, i2 = i000 + dG + dR;
  } else {
    w0 = 1 - fG, w1 = fG - fB, w2 = fB - fR, w3 = fR;
    i1 = i000 + dG, i2 = i000 + dB + dG;
  }
  r = w0 * pr[i000] + w1 * pr[i1] + w2 * pr[i2] + w3 * pr[i111];
  g = w0 * pg[i000] + w1 * pg[i1] + w2 * pg[i2] + w3 * pg[i111];
  b = w0 * pb[i000] + w1 * pb[i1] + w2 * pb[i2] + w3 * pb[i111];
}

// Limit to 0..255 (0..65535) of the value rounded halves to even; NaN gives 0.
template <typename T>
inline T LimitUnsigned(float v) {
  constexpr float kTop = static_cast<float>(std::numeric_limits<T>::max());
  if (!(v >= 0.0f)) return 0;
  if (v >= kTop) return std::numeric_limits<T>::max();
  return static_cast<T>(__builtin_nearbyintf(v));
}
inline uint8_t LimitByte(float v) { return LimitUnsigned<uint8_t>(v); }
inline uint16_t LimitWord(float v) { return LimitUnsigned<uint16_t>(v); }

// Image kernel in use: 0 the scalar lookup, 1 four lanes (baseline), 2 eight lanes (AVX2),
// 3 sixteen lanes (AVX-512).
// Returns the previous level; a level the processor lacks falls back to 1.
int KernelLevel();
int SetKernelLevel(int level);

// The "not initialized" texts of the strip methods: shown once through the thread-safe box.
void ReportOnceThreadSafe(const std::string& text);
void ResetReportedOnce();

void SetDitherSeed(uint32_t seed);
double DitherRandom();

void ProcessImageReference(const T3DLut& lut, const TImage32& src, TImage32& dest);

// Dithered input of one channel: byte / 255 plus u / 255 unless the byte is 255.
inline float DitheredInput(uint8_t byte) {
  const float v = byte / 255.0f;
  if (byte == 255) return v;
  return static_cast<float>(v + DitherRandom() / 255.0);
}

// Checks of the 8-bit ProcessImage methods (texts are the 3D LUT's for both LUT kinds); the
// pixel count to process, or -1 after the report.
int64_t CheckProcessImage(bool lutReady, int32_t lutSize, const TImage32& src, const TImage32& dest);

inline void CopyMargins(const TImage32& src, TImage32& dest) {
  dest.MarginLeft = src.MarginLeft;
  dest.MarginRight = src.MarginRight;
  dest.MarginTop = src.MarginTop;
  dest.MarginBottom = src.MarginBottom;
}

// The per-pixel 8-bit loop: transparent pixels pass unchanged, the others get
// a·out + (255 - a)·in of the lookup's output and its input, rounded and limited.
template <typename Input, typename Lookup>
void ProcessPixels32(const TImage32& src, TImage32& dest, int64_t count, Input input, Lookup lookup) {
  for (int64_t i = 0; i < count; ++i) {
    const TBGRAPixel32 s = src.Data[i];
    if (s.A == 0) {
      dest.Data[i] = s;
      continue;
    }
    const float rin = input(s.R), gin = input(s.G), bin = input(s.B);  // dithered R, G, B in order
    float r = rin, g = gin, b = bin;
    lookup(r, g, b);
    const float a = s.A, na = static_cast<float>(255 - s.A);
    dest.Data[i] = TBGRAPixel32{LimitByte(a * b + na * bin), LimitByte(a * g + na * gin),
                                LimitByte(a * r + na * rin), s.A};
  }
}

// Little-endian record fields (core/MiscPortable), under the names the LUT records use.
using chromlet::ReadLE32;
using chromlet::WriteLE32;
bool ReadMagic(std::istream& stream, const char (&magic)[5]);
// Bytes between the read position and the end; 0 when the stream cannot tell.
int64_t StreamRemaining(std::istream& stream);

// A version-1 record is told by its length field alone: length = N³ × 12 + 4. Beyond 563 levels
// that exceeds any int32 length, so larger (or negative) counts never match.
inline bool IsVersion1Length(int32_t n, int32_t length) {
  return n >= 0 && n <= 563 && int64_t(n) * n * n * 12 + 4 == length;
}

// CRC-64 of count singles (of nothing for a missing plane).
uint64_t PlaneCRC(const float* plane, int64_t count);

// A broken record leaves the identity at the sizes it gave, when they were valid and the LUT
// holds them; else the identity of fallbackSize levels (an axis of one node has no identity).
template <typename Lut>
void ResetAfterBrokenRecord(Lut& lut, std::istream& stream, int32_t fallbackSize, const char* text) {
  stream.clear();
  bool identityFits = lut.PlaneR != nullptr;
  if constexpr (requires { lut.NumLevelsRH; })
    identityFits = identityFits && lut.NumLevelsRH >= 2 && lut.NumLevelsGS >= 2 && lut.NumLevelsBL >= 2;
  else
    identityFits = identityFits && lut.NumLevels >= 2;
  if (!identityFits) {
    lut.FreeArrays();
    lut.SetSize(fallbackSize);
  }
  lut.SetDefault();
  ShowMessage(text);
}

// Largest axis a LUT record or file may declare: allocation is driven by it.
inline constexpr int32_t kMaxLutAxis = 256;

using chromlet::kCRLF;

// Text LUT helpers. Lines split at CR LF, lone LF and lone CR.
std::vector<std::string> SplitTextLines(const std::string& text);
// The text of a .cube file, read from stream or (without one) from the file; false after
// "File not found: …" or "Failed to read Cube LUT from …" (reported when showErrors).
bool ReadCubeText(const std::u16string& fileName, std::istream* stream, bool showErrors, std::string& text);
// Blank-separated items of a data line (tabs count as blanks).
std::vector<std::string_view> BlankItems(std::string_view line);

// .cube keyword lines are told by their first word alone (any case), so a title that holds a
// keyword, or a keyword followed by anything, is never mistaken for another line.
enum class TCubeKeyword { None, Title, DomainMin, DomainMax, Lut1DSize, Lut3DSize, Lut1DInputRange,
                          Lut3DInputRange };
TCubeKeyword CubeKeywordOf(std::string_view line);

// The header of a .cube file: every line before the first data line. Comment lines ("#"),
// empty lines, keyword lines and lines whose first word is not a number (keywords of other
// dialects) are header; the first line that begins with a number is the first data line.
struct TCubeHeader {
  static constexpr size_t kNone = static_cast<size_t>(-1);
  size_t Size1DLine = kNone;  // the first LUT_1D_SIZE line
  size_t Size3DLine = kNone;  // the first LUT_3D_SIZE line
  size_t FirstData = kNone;
};
TCubeHeader ScanCubeHeader(const std::vector<std::string>& lines);
// The integer after the keyword of a size line; 0 when none can be read.
int32_t CubeSizeValue(const std::string& line);

// One .cube data line: comments from "#" on are removed; an empty line or a keyword line is
// no data (kSkip); otherwise the first three items must each begin with a number (kValues),
// else the line is corrupt. Extra items after the third are ignored.
enum class TCubeDataLine { kSkip, kValues, kCorrupt };
TCubeDataLine ReadCubeDataLine(std::string_view line, double (&values)[3]);
using chromlet::UpperCase;
// The rest of a header line after its keyword, trimmed of blanks and control characters.
std::string HeaderValue(const std::string& line, size_t keywordLength);
// Preset lines from lines[first..]: "#64BLOB" (any case) starts the list, then every line of
// two or more characters beginning with "#" joins it without the "#".
void CollectPresetLines(const std::vector<std::string>& lines, size_t first,
                        std::unique_ptr<std::vector<std::string>>& presetLines);

// A search structure over the node outputs of a cubic LUT that answers exactly what
// T3DLut::FindNearestNode answers, tie-breaking included: a k-d tree whose subtrees are skipped
// only when every node in them is certainly farther (by the same single-precision sum) than
// the best node found, so that among equally near nodes the first in scan order still wins.
class TNearestNodeIndex {
 public:
  // False (and nothing to search) when the LUT is not cubic, has no planes, is too large to
  // index, or holds a value that is not finite; the plain scan then serves.
  bool Build(const T3DLut& lut);
  void Find(float r, float g, float b, int& ir, int& ig, int& ib) const;

 private:
  struct TPoint {
    float C[3];     // the node's output R, G, B
    uint32_t Rank;  // position in the scan: (r × N + g) × N + b
  };
  struct TNode {
    float Lo[3], Hi[3];  // bounds of the outputs (R, G, B) below this node
    uint32_t Begin, End;  // its points
    uint32_t Right;       // second child; the first follows the node; 0 for a leaf
  };
  uint32_t BuildRange(uint32_t begin, uint32_t end);
  std::vector<TPoint> points_;
  std::vector<TNode> nodes_;
  int levels_ = 0;
};

// CalculateReverseLUT with the search structure (useIndex) or the plain scan of every node.
bool CalculateReverseLUT(T3DLut& lut, const TLutProgressCallback& progress, bool useIndex);

// The DCP import's first step: the identity nodes of a cubic lut through toLinear (a float RGB
// Little CMS transform), three floats a node in plane order. True when they were summed from
// the three axes (checked on a sample against the whole transform), false when every node
// went through the transform.
bool DCPGridToLinear(void* toLinear, const T3DLut& lut, std::vector<float>& rgb);

// Replaces a profile's three gamma-1 curves (and nothing else) by an identity Little CMS
// evaluates without pow; a float transform from it gives the same values to the bit.
void UseLinearCurvesWithoutPow(void* profile);

}  // namespace chromlet::lutdetail
