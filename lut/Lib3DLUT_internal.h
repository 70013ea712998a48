// Internals of the 3D LUT shared by the lookups, the image kernels and the tests.
#pragma once

#include <cstdint>
#include <string>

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

// Limit to 0..255 of the value rounded halves to even; NaN gives 0.
inline uint8_t LimitByte(float v) {
  if (!(v >= 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<uint8_t>(__builtin_nearbyintf(v));
}

inline uint16_t LimitWord(float v) {
  if (!(v >= 0.0f)) return 0;
  if (v >= 65535.0f) return 65535;
  return static_cast<uint16_t>(__builtin_nearbyintf(v));
}

}  // namespace chromlet::lutdetail

namespace chromlet::lutdetail {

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

}  // namespace chromlet::lutdetail

#include <istream>
#include <ostream>

namespace chromlet::lutdetail {

// Little-endian record fields. Reads return false (and clear the stream's error state) when the
// stream ends early.
void WriteLE32(std::ostream& stream, int32_t value);
bool ReadLE32(std::istream& stream, int32_t& value);
bool ReadMagic(std::istream& stream, const char (&magic)[5]);
// Bytes between the read position and the end; 0 when the stream cannot tell.
int64_t StreamRemaining(std::istream& stream);

// A version-1 record is told by its length field alone: length = N³ × 12 + 4. Beyond 563 levels
// that exceeds any int32 length, so larger (or negative) counts never match.
inline bool IsVersion1Length(int32_t n, int32_t length) {
  return n >= 0 && n <= 563 && int64_t(n) * n * n * 12 + 4 == length;
}

// Largest axis a LUT record or file may declare: allocation is driven by it.
inline constexpr int32_t kMaxLutAxis = 256;

}  // namespace chromlet::lutdetail

#include <memory>
#include <vector>

namespace chromlet::lutdetail {

// Text LUT helpers. Lines split at CR LF, lone LF and lone CR.
std::vector<std::string> SplitTextLines(const std::string& text);
std::string UpperCase(std::string text);
// The rest of a header line after its keyword, trimmed of blanks and control characters.
std::string HeaderValue(const std::string& line, size_t keywordLength);
// Preset lines from lines[first..]: "#64BLOB" (any case) starts the list, then every line of
// two or more characters beginning with "#" joins it without the "#".
void CollectPresetLines(const std::vector<std::string>& lines, size_t first,
                        std::unique_ptr<std::vector<std::string>>& presetLines);

}  // namespace chromlet::lutdetail
