// T3DLut storage, sizing, identity, copying, node access and whole-LUT arithmetic.
#include "lut/Lib3DLUT.h"

#include <algorithm>
#include <cstring>

#include "core/ParallelLoops.h"
#include "core/ShowMessageUniversal.h"

namespace chromlet {

namespace {

// dest[p][0..count) := source[p][0..count) for each plane in one loop over the loop threads:
// copies come between node loops, where one thread alone keeps the others waiting.
void CopyPlanes(float* const* dest, const float* const* source, int planes, int64_t count, int64_t grain) {
  // Each block copies its own range of all the planes, so no two threads write the same entry.
  ParallelFor(count, grain, [&](int64_t begin, int64_t end) {
    const size_t bytes = size_t(end - begin) * sizeof(float);
    for (int p = 0; p < planes; ++p) std::memcpy(dest[p] + begin, source[p] + begin, bytes);
  });
}

}  // namespace

T3DLut::T3DLut() { ColorModelPreferences.Init(); }

T3DLut::~T3DLut() = default;

bool T3DLut::SetSize(int32_t n) {
  NumLevels = NumLevelsRH = NumLevelsGS = NumLevelsBL = n;
  // Above 1290 levels the node count leaves int32 (and the product could leave int64).
  const int64_t count = n > 0 && n <= 1290 ? int64_t(n) * n * n : -1;
  // 1290³ = 2,146,689,000 still fits under INT32_MAX (2,147,483,647), while 1291³ = 2,151,685,171
  // does not. Zero and negative sizes take the same failure path.
  NumPoints = count > 0 && count <= INT32_MAX ? static_cast<int32_t>(count) : 0;
  if (count < 0 || count > INT32_MAX || !AllocPlanes(count)) {
    NumPoints = 0;
    return false;
  }
  WrapHue = false;
  Valid = false;
  return true;
}

// Leaves NumLevels at 0, the mark of a LUT that need not be a cube: GetVal then returns 0, and
// CopyFrom with such a source clears the target. Unlike SetSize, it lets an axis of 0 through to
// AllocPlanes.
bool T3DLut::SetSize3(int32_t numLevelsRH, int32_t numLevelsGS, int32_t numLevelsBL) {
  NumLevels = 0;
  NumLevelsRH = numLevelsRH;
  NumLevelsGS = numLevelsGS;
  NumLevelsBL = numLevelsBL;
  constexpr int32_t kMaxAxis = 1 << 20;  // keeps the product of the three inside int64
  const bool sane = numLevelsRH >= 0 && numLevelsGS >= 0 && numLevelsBL >= 0 && numLevelsRH <= kMaxAxis &&
                    numLevelsGS <= kMaxAxis && numLevelsBL <= kMaxAxis;
  const int64_t count = sane ? NodeCount() : -1;
  NumPoints = count >= 0 && count <= INT32_MAX ? static_cast<int32_t>(count) : 0;
  if (count < 0 || count > INT32_MAX || !AllocPlanes(count)) {
    NumPoints = 0;
    return false;
  }
  WrapHue = true;
  Valid = false;
  return true;
}

void T3DLut::SetSizeIfChanged(int32_t n) {
  if (n == NumLevels) return;
  Valid = false;
  FreeArrays();
  SetSize(n);
}

void T3DLut::SetDefault() {
  if (NumLevelsBL == 0) ShowMessage("Error in T3DLut.SetDefault - NLBL=0");
  if (NumLevelsGS == 0) ShowMessage("Error in T3DLut.SetDefault - NLGS=0");
  if (NumLevelsRH == 0) ShowMessage("Error in T3DLut.SetDefault - NLRH=0");
  if (PlaneR != nullptr) {
    // An axis of one node divides 0 by 0 and gives NaN.
    const float dR = static_cast<float>(NumLevelsRH - 1);
    const float dG = static_cast<float>(NumLevelsGS - 1);
    const float dB = static_cast<float>(NumLevelsBL - 1);
    // An axis of 0 was reported above but not refused; the lower limit of 1 keeps the row division
    // and remainder below from dividing by zero.
    const int32_t nR = std::max(NumLevelsRH, 1), nG = std::max(NumLevelsGS, 1);
    const int64_t count = int64_t(NumLevelsRH) * NumLevelsGS * NumLevelsBL;
    // Rows of red over the loop threads (blocks are whole rows); every node from its own indices.
    ParallelFor(count, nR, [&](int64_t begin, int64_t end) {
      for (int64_t row = begin / nR; row < end / nR; ++row) {
        // The row number is g + nG × b: with 5 levels an axis, row 7 is green node 2 and blue node
        // 1, giving 0.5 and 0.25.
        const float g = static_cast<float>(row % nG) / dG;
        const float b = static_cast<float>(row / nG) / dB;
        int64_t i = row * nR;
        for (int r = 0; r < NumLevelsRH; ++r, ++i) {
          PlaneR[i] = static_cast<float>(r) / dR;
          PlaneG[i] = g;
          PlaneB[i] = b;
        }
      }
    });
  }
  GammaEncoded = true;
  WhiteR = WhiteG = WhiteB = 1.0f;
  Valid = false;
  ColorSpace = lcsProfileRGB;
  Name.clear();
}

// Takes over the values, white point, colour settings and preset text, but not Name, ImageProfile,
// InputGamma, UserTags or Comment.
void T3DLut::CopyFrom(const T3DLut* src) {
  if (src == nullptr) {
    ShowMessageProc("Error in T3DLut.CopyFrom - src=nil");
    return;
  }
  if (src == this) return;
  if (src->NumLevels <= 1 || src->PlaneR == nullptr) {
    FreeArrays();
    return;
  }
  bool changed = false;
  if (NumLevels != src->NumLevels || PlaneR == nullptr) {
    FreeArrays();
    if (!SetSize(src->NumLevels)) return;
    changed = true;
  }
  const size_t bytes = static_cast<size_t>(NumPoints) * sizeof(float);
  // The comparison is made only for a listener and must run before the copy, which makes the
  // planes equal. It covers R, G and B bit by bit, so new weights or settings alone fire no event.
  if (!changed && OnChange) {
    changed = std::memcmp(PlaneR, src->PlaneR, bytes) != 0 ||
              std::memcmp(PlaneG, src->PlaneG, bytes) != 0 ||
              std::memcmp(PlaneB, src->PlaneB, bytes) != 0;
  }
  // Weights are copied only when both sides have them; being the fourth pointer, they drop out
  // when the plane count is 3.
  const bool weights = PlaneWeight != nullptr && src->PlaneWeight != nullptr;
  float* const dest[4] = {PlaneR, PlaneG, PlaneB, PlaneWeight};
  const float* const source[4] = {src->PlaneR, src->PlaneG, src->PlaneB, src->PlaneWeight};
  CopyPlanes(dest, source, weights ? 4 : 3, NumPoints, NumLevelsRH);
  WhiteR = src->WhiteR;
  WhiteG = src->WhiteG;
  WhiteB = src->WhiteB;
  GammaEncoded = src->GammaEncoded;
  ColorSpace = src->ColorSpace;
  ColorModelPreferences = src->ColorModelPreferences;
  PresetStream.reset();
  if (src->PresetStream) {
    PresetStream = std::make_unique<std::stringstream>(src->PresetStream->str());
  }
  if (changed) FireChange();
}

void T3DLut::CopyRGBFrom(const T3DLut& src) {
  if (src.NumLevels != NumLevels || PlaneR == nullptr || src.PlaneR == nullptr) {
    ShowMessage("Error in T3DLut.CopyRGBFrom - Sizes mismatch");
    return;
  }
  float* const dest[3] = {PlaneR, PlaneG, PlaneB};
  const float* const source[3] = {src.PlaneR, src.PlaneG, src.PlaneB};
  CopyPlanes(dest, source, 3, NumPoints, NumLevelsRH);
}

// Needs a weight plane in this LUT. Weight 1 keeps its own value and 0 takes the source's: own
// 0.8, source 0.4 and weight 0.25 give 0.2 + 0.3 = 0.5.
void T3DLut::CopyMaskedFrom(const T3DLut& src) {
  if (&src == this) return;
  if (src.NumLevels <= 1) {
    FreeArrays();
    return;
  }
  if (src.NumLevels != NumLevels || PlaneR == nullptr || src.PlaneR == nullptr) {
    ShowMessage("Error in T3DLut.CopyMaskedFrom: LUT Sizes differ");
    return;
  }
  for (int32_t i = 0; i < NumPoints; ++i) {
    const float w = PlaneWeight[i];
    PlaneR[i] = PlaneR[i] * w + (1.0f - w) * src.PlaneR[i];
    PlaneG[i] = PlaneG[i] * w + (1.0f - w) * src.PlaneG[i];
    PlaneB[i] = PlaneB[i] * w + (1.0f - w) * src.PlaneB[i];
  }
}

// Node numbers outside the grid read the edge node. The arguments run blue, green, red although
// red is fastest: with n = 17, (1, 2, 3) reads entry 3 + 17 × (2 + 17 × 1) = 326.
float T3DLut::GetVal(const float* plane, int b, int g, int r) const {
  const int n = NumLevels;
  if (plane == nullptr || n < 1) return 0.0f;
  b = std::clamp(b, 0, n - 1);
  g = std::clamp(g, 0, n - 1);
  r = std::clamp(r, 0, n - 1);
  return plane[r + int64_t(n) * (g + int64_t(n) * b)];
}

// Nothing is clamped here, unlike in GetVal: the plane must exist and each node number must lie
// within 0..NumLevels - 1.
void T3DLut::SetVal(float* plane, int b, int g, int r, float value) {
  const int64_t n = NumLevels;
  plane[r + n * (g + n * b)] = value;
}

// Outside the grid the edge value is continued by one step of the edge slope for each axis, and
// the steps add up. Values 0.1 and 0.2 at red nodes 0 and 1 give 0.0 at r = -1, and the same at r
// = -2.
float T3DLut::GetValExtrapolated(const float* plane, int b, int g, int r) const {
  const int nR = NumLevelsRH, nG = NumLevelsGS, nB = NumLevelsBL;
  if (plane == nullptr || nR < 1 || nG < 1 || nB < 1) {
    ShowMessage("Exception in T3DLut.GetValExtrapolated, XB=" + std::to_string(b) +
                " YG=" + std::to_string(g) + " ZR=" + std::to_string(r));
    return 0.0f;
  }
  bool wrapped = false;
  // On a wrapping hue axis a node past the end comes round again: with 24 hues, 25 reads node 1.
  if (WrapHue && r >= nR) {
    r = static_cast<int>((int64_t(r) + 10 * int64_t(nR)) % nR);
    wrapped = true;
  }
  const int rc = std::clamp(r, 0, nR - 1);
  const int gc = std::clamp(g, 0, nG - 1);
  const int bc = std::clamp(b, 0, nB - 1);
  auto at = [&](int rr, int gg, int bb) {
    rr = std::clamp(rr, 0, nR - 1);
    gg = std::clamp(gg, 0, nG - 1);
    bb = std::clamp(bb, 0, nB - 1);
    return plane[rr + int64_t(nR) * (gg + int64_t(nG) * bb)];
  };
  float v = at(rc, gc, bc);
  if (b < 0) v = v - (at(rc, gc, bc + 1) - at(rc, gc, bc));
  if (g < 0) v = v - (at(rc, gc + 1, bc) - at(rc, gc, bc));
  if (r < 0) v = v - (at(rc + 1, gc, bc) - at(rc, gc, bc));
  if (b > bc) v = v - (at(rc, gc, bc - 1) - at(rc, gc, bc));
  if (g > gc) v = v - (at(rc, gc - 1, bc) - at(rc, gc, bc));
  if (!wrapped && r > rc) v = v - (at(rc - 1, gc, bc) - at(rc, gc, bc));
  return v;
}

// Only the top is limited: 1.2 is stored as 1, while -0.1 stays. The arguments run red, green,
// blue, the reverse of GetVal, and the index uses the separate axis lengths, so it fits any shape.
void T3DLut::SetValClamped(int r, int g, int b, float valueR, float valueG, float valueB) {
  const int64_t i = r + int64_t(NumLevelsRH) * (g + int64_t(NumLevelsGS) * b);
  PlaneR[i] = valueR > 1.0f ? 1.0f : valueR;
  PlaneG[i] = valueG > 1.0f ? 1.0f : valueG;
  PlaneB[i] = valueB > 1.0f ? 1.0f : valueB;
}

void T3DLut::ScaleChannels(float factorR, float factorG, float factorB) {
  if (PlaneR == nullptr) return;
  // NodeCount multiplies the axis lengths, so a LUT from SetSize3, whose NumLevels is 0, is
  // covered too.
  for (int64_t i = 0, n = NodeCount(); i < n; ++i) {
    PlaneR[i] *= factorR;
    PlaneG[i] *= factorG;
    PlaneB[i] *= factorB;
  }
}

void T3DLut::ScaleAndOffset(float scale, float offset) {
  if (PlaneR == nullptr) return;
  for (int64_t i = 0, n = NodeCount(); i < n; ++i) {
    PlaneR[i] = PlaneR[i] * scale + offset;
    PlaneG[i] = PlaneG[i] * scale + offset;
    PlaneB[i] = PlaneB[i] * scale + offset;
  }
}

// Scales each channel's distance from the node's mean, which stays the same. (0.9, 0.3, 0.3) has
// the mean 0.5, and factor 0.5 gives (0.7, 0.4, 0.4); factor 0 gives grey and 1 changes nothing.
void T3DLut::Desaturate(float factor) {
  if (PlaneR == nullptr) return;
  for (int64_t i = 0, n = NodeCount(); i < n; ++i) {
    const float m = (PlaneR[i] + PlaneG[i] + PlaneB[i]) / 3.0f;
    PlaneR[i] = m + factor * (PlaneR[i] - m);
    PlaneG[i] = m + factor * (PlaneG[i] - m);
    PlaneB[i] = m + factor * (PlaneB[i] - m);
  }
}

// The search starts from 0, so a null plane or one without positive values gives 0.
float T3DLut::PlaneMax(const float* plane) const {
  float best = 0.0f;
  if (plane == nullptr) return best;
  for (int64_t i = 0, n = NodeCount(); i < n; ++i)
    if (plane[i] > best) best = plane[i];
  return best;
}

float T3DLut::MaxValue() const {
  return std::max({PlaneMax(PlaneR), PlaneMax(PlaneG), PlaneMax(PlaneB)});
}

}  // namespace chromlet
