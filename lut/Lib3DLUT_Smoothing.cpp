// Smoothing of a whole 3D LUT and the weight-plane operations that confine it: neighbourhood
// averages, re-estimates of each node from lookups of the LUT itself, and the selective variants
// built from them. Node order: red fastest (entry r + nR × (g + nG × b)); values are singles and
// not limited to 0..1. Sums and products are formed in long double and stored as singles, so
// a sum of neighbours does not depend on its order. Temporary planes are taken once per call,
// never per node, and only where a node reads unchanged neighbours or lookups of the LUT.
// Depends on the lookups of Lib3DLUT_Lookup.cpp, the SXYe model of colour/ and the whole-LUT
// model re-mapping of Lib3DLUTConversions.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <numbers>
#include <vector>

#include "colour/RGBLabXYZ.h"
#include "core/ShowMessageUniversal.h"
#include "lut/Lib3DLUT.h"
#include "lut/Lib3DLUTConversions.h"
#include "lut/Lib3DLUT_internal.h"

namespace chromlet {

using lutdetail::ClampUnit;
using lutdetail::GridCoordinate;

namespace {

using Ext = long double;

// Runs body; a failure (memory for the temporary planes) is reported and leaves the LUT as far
// as it was changed.
template <typename Body>
void Guarded(const char* method, Body body) {
  try {
    body();
  } catch (...) {
    ShowMessageProc(std::string("Exception in T3DLut.") + method);
  }
}

// Three planes taken once per call (not cleared: every entry is written before it is read).
struct TResultPlanes {
  std::unique_ptr<float[]> data;
  int64_t count;
  explicit TResultPlanes(int64_t n) : data(new float[size_t(3 * n)]), count(n) {}
  float* R() { return data.get(); }
  float* G() { return data.get() + count; }
  float* B() { return data.get() + 2 * count; }
  const float* R() const { return data.get(); }
  const float* G() const { return data.get() + count; }
  const float* B() const { return data.get() + 2 * count; }
  void CopyFrom(const T3DLut& lut) {
    const size_t bytes = size_t(count) * sizeof(float);
    std::memcpy(R(), lut.PlaneR, bytes);
    std::memcpy(G(), lut.PlaneG, bytes);
    std::memcpy(B(), lut.PlaneB, bytes);
  }
};

// As CopyFrom would: the change event fires when an assigned handler sees different data.
void CommitPlanes(T3DLut& lut, TResultPlanes& planes) {
  const size_t bytes = size_t(planes.count) * sizeof(float);
  const bool changed = lut.OnChange && (std::memcmp(lut.PlaneR, planes.R(), bytes) != 0 ||
                                        std::memcmp(lut.PlaneG, planes.G(), bytes) != 0 ||
                                        std::memcmp(lut.PlaneB, planes.B(), bytes) != 0);
  std::memcpy(lut.PlaneR, planes.R(), bytes);
  std::memcpy(lut.PlaneG, planes.G(), bytes);
  std::memcpy(lut.PlaneB, planes.B(), bytes);
  if (changed) lut.OnChange(&lut);
}

void ClampPlanes(float* r, float* g, float* b, int64_t count) {
  for (int64_t i = 0; i < count; ++i) {
    r[i] = ClampUnit(r[i]);
    g[i] = ClampUnit(g[i]);
    b[i] = ClampUnit(b[i]);
  }
}

// The 6 face neighbours (weight 1) and 12 edge neighbours (weight 2) of a node; the corners are
// left out. at(db, dg, dr) reads the unchanged plane.
template <typename At>
Ext NeighbourSum(At at) {
  const Ext faces = Ext(at(-1, 0, 0)) + at(1, 0, 0) + at(0, -1, 0) + at(0, 1, 0) + at(0, 0, -1) + at(0, 0, 1);
  const Ext edges = Ext(at(-1, -1, 0)) + at(-1, 1, 0) + at(1, -1, 0) + at(1, 1, 0) + at(-1, 0, -1) +
                    at(-1, 0, 1) + at(1, 0, -1) + at(1, 0, 1) + at(0, -1, -1) + at(0, -1, 1) + at(0, 1, -1) +
                    at(0, 1, 1);
  return faces + 2 * edges;
}

// Luma of the smoothing (0.3 R + 0.5 G + 0.2 B).
Ext Luma(float r, float g, float b) { return 0.3L * r + 0.5L * g + 0.2L * b; }

}  // namespace

std::vector<float> lutdetail::PaddedPlaneCopy(const T3DLut& lut, const float* plane) {
  const int nR = lut.NumLevelsRH, nG = lut.NumLevelsGS, nB = lut.NumLevelsBL;
  std::vector<float> padded(size_t(nR + 2) * size_t(nG + 2) * size_t(nB + 2));
  float* out = padded.data();
  for (int b = -1; b <= nB; ++b)
    for (int g = -1; g <= nG; ++g) {
      const bool inside = b >= 0 && b < nB && g >= 0 && g < nG;
      for (int r = -1; r <= nR; ++r, ++out)
        *out = inside && r >= 0 && r < nR ? plane[r + int64_t(nR) * (g + int64_t(nG) * b)]
                                          : lut.GetValExtrapolated(plane, b, g, r);
    }
  return padded;
}

void T3DLut::SmoothPlane(float* plane, float strength) {
  const int nR = NumLevelsRH, nG = NumLevelsGS, nB = NumLevelsBL;
  if (plane == nullptr || nR < 1 || nG < 1 || nB < 1) return;
  Guarded("SmoothPlane", [&] {
    const std::vector<float> padded = lutdetail::PaddedPlaneCopy(*this, plane);
    Ext a = 10.0L * (1.0L - strength);
    if (a < -10) a = -10;
    const Ext divisor = a + 30;
    const int64_t dG = nR + 2, dB = int64_t(nR + 2) * (nG + 2);
    int64_t i = 0;
    for (int b = 0; b < nB; ++b)
      for (int g = 0; g < nG; ++g) {
        const float* row = padded.data() + (b + 1) * dB + (g + 1) * dG + 1;
        for (int r = 0; r < nR; ++r, ++i) {
          const float* c = row + r;
          const Ext sum = NeighbourSum([&](int db, int dg, int dr) { return c[db * dB + dg * dG + dr]; });
          plane[i] = static_cast<float>((a * c[0] + sum) / divisor);
        }
      }
  });
}

void T3DLut::Smooth(float strength) {
  SmoothPlane(PlaneR, strength);
  SmoothPlane(PlaneG, strength);
  SmoothPlane(PlaneB, strength);
}

void T3DLut::SmoothSaturationExtrapolate(float strength) {
  if (PlaneR == nullptr) return;
  Guarded("SmoothSaturationExtrapolate", [&] {
    const float s = std::min(strength, 0.3f);
    const float f = 1.0f / 3.0f;
    const int nR = NumLevelsRH, nG = NumLevelsGS, nB = NumLevelsBL;
    TResultPlanes out(NodeCount());
    int64_t i = 0;
    for (int b = 0; b < nB; ++b)
      for (int g = 0; g < nG; ++g)
        for (int r = 0; r < nR; ++r, ++i) {
          const float c[3] = {GridCoordinate(r, nR), GridCoordinate(g, nG), GridCoordinate(b, nB)};
          const Ext m = (Ext(c[0]) + c[1] + c[2]) / 3;
          float p[3][3];
          for (int k = 0; k < 3; ++k) {
            p[0][k] = static_cast<float>((1 - Ext(f)) * c[k] + Ext(f) * m);
            p[1][k] = static_cast<float>((1 - 2 * Ext(f)) * c[k] + 2 * Ext(f) * m);
            p[2][k] = static_cast<float>((1 + Ext(f)) * c[k] - Ext(f) * m);
          }
          for (auto& q : p) ProcessColorTetrahedralSingle(q[0], q[1], q[2]);
          const float node[3] = {PlaneR[i], PlaneG[i], PlaneB[i]};
          float* dest[3] = {out.R(), out.G(), out.B()};
          for (int k = 0; k < 3; ++k) {
            const Ext e = Ext(p[0][k]) + (Ext(p[0][k]) - p[1][k]) * 0.5L + (Ext(p[2][k]) - p[0][k]) * 0.25L;
            dest[k][i] = static_cast<float>(s * e + (1 - Ext(s)) * node[k]);
          }
        }
    ClampPlanes(out.R(), out.G(), out.B(), out.count);
    CommitPlanes(*this, out);
  });
}

void T3DLut::SmoothOffsetPair(float strength, float /*ignored*/) {
  if (PlaneR == nullptr) return;
  Guarded("SmoothOffsetPair", [&] {
    const float s = std::min(strength, 0.3f);
    const int nR = NumLevelsRH, nG = NumLevelsGS, nB = NumLevelsBL;
    TResultPlanes out(NodeCount());
    // d(t) = 0.125 - (t - 0.5)² / 2: a quarter of the axis apart in the middle, none at the ends.
    auto offset = [](float t) { return 0.125L - (Ext(t) - 0.5L) * (Ext(t) - 0.5L) * 0.5L; };
    int64_t i = 0;
    for (int b = 0; b < nB; ++b)
      for (int g = 0; g < nG; ++g)
        for (int r = 0; r < nR; ++r, ++i) {
          const float c[3] = {GridCoordinate(r, nR), GridCoordinate(g, nG), GridCoordinate(b, nB)};
          float lo[3], hi[3];
          for (int k = 0; k < 3; ++k) {
            lo[k] = static_cast<float>(c[k] - offset(c[k]));
            hi[k] = static_cast<float>(c[k] + offset(c[k]));
          }
          ProcessColorTetrahedralSingle(lo[0], lo[1], lo[2]);
          ProcessColorTetrahedralSingle(hi[0], hi[1], hi[2]);
          const float node[3] = {PlaneR[i], PlaneG[i], PlaneB[i]};
          float* dest[3] = {out.R(), out.G(), out.B()};
          for (int k = 0; k < 3; ++k)
            dest[k][i] = static_cast<float>((Ext(lo[k]) + hi[k]) * s * 0.5L + (1 - Ext(s)) * node[k]);
        }
    ClampPlanes(out.R(), out.G(), out.B(), out.count);
    CommitPlanes(*this, out);
  });
}

namespace {

// Self := Self + (Other - Self) × w per channel, w piecewise linear in the node's distance
// relative to the largest (Other given as three planes of Self's cubic size).
void ScaleDifferencesToPlanes(T3DLut& lut, const float* otherR, const float* otherG, const float* otherB,
                              float weightLow, float weightMid, float weightHigh) {
  const int64_t count = lutdetail::CubicNodes(lut);
  float* pr = lut.PlaneR;
  float* pg = lut.PlaneG;
  float* pb = lut.PlaneB;
  auto distance2 = [&](int64_t i) {
    const Ext dr = Ext(pr[i]) - otherR[i], dg = Ext(pg[i]) - otherG[i], db = Ext(pb[i]) - otherB[i];
    return static_cast<float>(dr * dr + dg * dg + db * db);
  };
  float dMax = 0.0f;
  for (int64_t i = 0; i < count; ++i) dMax = std::max(dMax, distance2(i));
  if (!(dMax > 0.0f)) return;  // equal LUTs
  const Ext rootMax = std::sqrt(Ext(dMax));
  for (int64_t i = 0; i < count; ++i) {
    const Ext d = std::sqrt(Ext(distance2(i))) / rootMax;
    const Ext w = d < 0.5L ? weightLow * (1 - 2 * d) + weightMid * 2 * d
                           : weightMid * (1 - 2 * (d - 0.5L)) + weightHigh * 2 * (d - 0.5L);
    pr[i] = static_cast<float>(pr[i] + (Ext(otherR[i]) - pr[i]) * w);
    pg[i] = static_cast<float>(pg[i] + (Ext(otherG[i]) - pg[i]) * w);
    pb[i] = static_cast<float>(pb[i] + (Ext(otherB[i]) - pb[i]) * w);
  }
}

// CopyMaskedFrom with a source given as three planes: weight 1 keeps the node, 0 takes the
// source's value.
void BlendThroughWeights(T3DLut& lut, const TResultPlanes& src) {
  for (int64_t i = 0; i < src.count; ++i) {
    const float w = lut.PlaneWeight[i];
    lut.PlaneR[i] = lut.PlaneR[i] * w + (1.0f - w) * src.R()[i];
    lut.PlaneG[i] = lut.PlaneG[i] * w + (1.0f - w) * src.G()[i];
    lut.PlaneB[i] = lut.PlaneB[i] * w + (1.0f - w) * src.B()[i];
  }
}

// The selective smoothings start from a smoothed copy of the R, G and B planes; they need a
// cubic LUT (the masks they build are cubic).
template <typename Select>
void SmoothSelectively(T3DLut& lut, const char* method, float strength, Select select) {
  if (lut.NumLevels < 2 || lut.PlaneR == nullptr) return;
  Guarded(method, [&] {
    TResultPlanes smoothed(lut.NodeCount());
    smoothed.CopyFrom(lut);
    lut.SmoothPlane(smoothed.R(), strength);
    lut.SmoothPlane(smoothed.G(), strength);
    lut.SmoothPlane(smoothed.B(), strength);
    select(smoothed);
  });
}

}  // namespace

void T3DLut::ScaleDifferences(const T3DLut& other, float weightLow, float weightMid, float weightHigh) {
  if (other.PlaneR == nullptr) return;
  if (other.NumLevels != NumLevels) {
    ShowMessage("Error in T3DLut.ScaleDifferences");
    return;
  }
  if (NumLevels == 0 || PlaneR == nullptr) return;
  ScaleDifferencesToPlanes(*this, other.PlaneR, other.PlaneG, other.PlaneB, weightLow, weightMid, weightHigh);
}

void T3DLut::SmoothTensions(float strength) {
  SmoothSelectively(*this, "SmoothTensions", strength, [&](const TResultPlanes& smoothed) {
    ScaleDifferencesToPlanes(*this, smoothed.R(), smoothed.G(), smoothed.B(), 0, 0, 1);
  });
}

void T3DLut::SmoothNoise(float strength) {
  SmoothSelectively(*this, "SmoothNoise", strength, [&](const TResultPlanes& smoothed) {
    TensionToWeights();
    NormalizePlane(PlaneWeight);
    RampWeights(0.3f, 0.7f);
    DilateWeights();
    InvertWeights();
    BlendThroughWeights(*this, smoothed);
  });
}

void T3DLut::SmoothMidtones(float strength) {
  SmoothSelectively(*this, "SmoothMidtones", strength, [&](const TResultPlanes& smoothed) {
    LumaToWeights();
    BandWeights(0.2f, 0.4f, 0.6f, 0.8f);
    DilateWeights();
    InvertWeights();
    BlendThroughWeights(*this, smoothed);
  });
}

namespace {

// Node luma scaled to the given weight; at most 1 per channel, nodes without luma stay.
void RescaleToLuma(T3DLut& lut, const float* weights) {
  for (int64_t i = 0, n = lut.NodeCount(); i < n; ++i) {
    const float y = static_cast<float>(Luma(lut.PlaneR[i], lut.PlaneG[i], lut.PlaneB[i]));
    if (!(y > 0.0f)) continue;
    const Ext factor = Ext(weights[i]) / y;
    lut.PlaneR[i] = static_cast<float>(std::min<Ext>(lut.PlaneR[i] * factor, 1));
    lut.PlaneG[i] = static_cast<float>(std::min<Ext>(lut.PlaneG[i] * factor, 1));
    lut.PlaneB[i] = static_cast<float>(std::min<Ext>(lut.PlaneB[i] * factor, 1));
  }
}

}  // namespace

void T3DLut::SmoothLuminance(float strength) {
  if (PlaneR == nullptr) return;
  Guarded("SmoothLuminance", [&] {
    // The luma plane a smoothed copy would carry in its weight plane; this LUT's weights stay.
    std::vector<float> luma(static_cast<size_t>(NodeCount()));
    for (size_t i = 0; i < luma.size(); ++i)
      luma[i] = static_cast<float>(Luma(PlaneR[i], PlaneG[i], PlaneB[i]));
    SmoothPlane(luma.data(), strength);
    RescaleToLuma(*this, luma.data());
  });
}

void T3DLut::RescaleToWeightLuma(const T3DLut& other) {
  if (PlaneR == nullptr) return;
  if (other.PlaneWeight == nullptr || other.NodeCount() != NodeCount()) {
    ShowMessage("Error in T3DLut.RescaleToWeightLuma: LUT Sizes differ");
    return;
  }
  RescaleToLuma(*this, other.PlaneWeight);
}

namespace {

using TLutConversion = void (*)(const T3DLut&, T3DLut&);

// Node values re-mapped into a model, each node replaced by the mean of lookups at the SXYe
// lightness δ below and above its input colour (δ = 5, less near black and white), blended by
// strength, and re-mapped back.
void SmoothLightness(T3DLut& lut, const char* method, float strength, TLutConversion toModel,
                     TLutConversion fromModel) {
  if (lut.PlaneR == nullptr) return;
  Guarded(method, [&] {
    const float s = std::min(strength, 1.0f);
    const int nR = lut.NumLevelsRH, nG = lut.NumLevelsGS, nB = lut.NumLevelsBL;
    const int64_t count = lut.NodeCount();
    toModel(lut, lut);
    // The blended nodes, with the LUT's shape, while every lookup reads the re-mapped LUT.
    T3DLut out;
    if (!out.SetSize3(nR, nG, nB)) throw std::bad_alloc();
    const size_t bytes = size_t(count) * sizeof(float);
    std::memcpy(out.PlaneR, lut.PlaneR, bytes);
    std::memcpy(out.PlaneG, lut.PlaneG, bytes);
    std::memcpy(out.PlaneB, lut.PlaneB, bytes);
    int64_t i = 0;
    for (int b = 0; b < nB; ++b)
      for (int g = 0; g < nG; ++g)
        for (int r = 0; r < nR; ++r, ++i) {
          float l, x, y;
          RGBtoSXYeSingle(GridCoordinate(r, nR), GridCoordinate(g, nG), GridCoordinate(b, nB), l, x, y);
          if (l <= 0.1f) continue;
          float delta = 5.0f;
          if (l < 5.0f) delta = l;
          if (100.0f - l < delta) delta = 100.0f - l;
          float lo[3], hi[3];
          SXYetoRGBSingle(l - delta, x, y, lo[0], lo[1], lo[2]);
          SXYetoRGBSingle(l + delta, x, y, hi[0], hi[1], hi[2]);
          lut.ProcessColorTetrahedralSingle(lo[0], lo[1], lo[2]);
          lut.ProcessColorTetrahedralSingle(hi[0], hi[1], hi[2]);
          float* dest[3] = {out.PlaneR, out.PlaneG, out.PlaneB};
          for (int k = 0; k < 3; ++k)
            dest[k][i] = static_cast<float>(s * (Ext(lo[k]) + hi[k]) / 2 + (1 - Ext(s)) * dest[k][i]);
        }
    fromModel(out, lut);
  });
}

}  // namespace

void T3DLut::SmoothLuminanceSXY(float strength) {
  SmoothLightness(*this, "SmoothLuminanceSXY", strength, ConvertLUT_RGBtoSXY, ConvertLUT_SXYtoRGB);
}

void T3DLut::SmoothLuminanceHSL(float strength) {
  SmoothLightness(*this, "SmoothLuminanceHSL", strength, ConvertLUT_RGBtoHSL, ConvertLUT_HSLtoRGB);
}

// ---- node and weight-plane operations ----

void T3DLut::Clamp01() {
  if (PlaneR == nullptr) return;
  ClampPlanes(PlaneR, PlaneG, PlaneB, NodeCount());
}

void T3DLut::NormalizePlane(float* plane) {
  if (plane == nullptr) return;
  const float m = std::max(0.0f, PlaneMax(plane));
  if (m <= 1e-10f) return;
  const float inverse = 1.0f / m;
  for (int64_t i = 0, n = NodeCount(); i < n; ++i) plane[i] *= inverse;
}

namespace {

template <typename Op>
void ForEachWeight(T3DLut& lut, Op op) {
  if (lut.PlaneWeight == nullptr) return;
  for (int64_t i = 0, n = lut.NodeCount(); i < n; ++i) lut.PlaneWeight[i] = op(lut.PlaneWeight[i], i);
}

}  // namespace

void T3DLut::ResetWeights() {
  ForEachWeight(*this, [](float, int64_t) { return 1.0f; });
}

void T3DLut::ClampWeights() {
  ForEachWeight(*this, [](float w, int64_t) { return ClampUnit(w); });
}

void T3DLut::ScaleWeights(float factor) {
  ForEachWeight(*this, [&](float w, int64_t) { return w * factor; });
}

void T3DLut::OffsetWeights(float offset) {
  ForEachWeight(*this, [&](float w, int64_t) { return w + offset; });
}

void T3DLut::InvertWeights() {
  ForEachWeight(*this, [](float w, int64_t) { return 1.0f - w; });
}

void T3DLut::RampWeights(float low, float high) {
  const Ext k = 1 / (Ext(high) - low);
  ForEachWeight(*this, [&](float w, int64_t) { return ClampUnit(static_cast<float>((Ext(w) - low) * k)); });
}

void T3DLut::BandWeights(float a, float b, float c, float d) {
  ForEachWeight(*this, [&](float w, int64_t) {
    if (w > d) return 0.0f;
    if (w > c) return static_cast<float>(1 - (Ext(w) - c) / (Ext(d) - c));
    if (w > b) return 1.0f;
    if (w > a) return static_cast<float>((Ext(w) - a) / (Ext(b) - a));
    return 0.0f;
  });
}

void T3DLut::DilateWeights() {
  const int n = NumLevels;
  if (n < 3 || PlaneWeight == nullptr) return;
  Guarded("DilateWeights", [&] {
    // The 3 × 3 × 3 maximum as three passes of 3-node maxima (red, then green, then blue),
    // each over the whole grid so that border nodes still count as neighbours. The last pass
    // reads a node's own weight just before writing it.
    const int64_t count = int64_t(n) * n * n;
    const std::unique_ptr<float[]> passes(new float[size_t(2 * count)]);
    float* w = PlaneWeight;
    float* alongR = passes.get();
    float* alongRG = passes.get() + count;
    const int64_t dG = n, dB = int64_t(n) * n;
    auto max3 = [](float a, float b, float c) { return std::max(std::max(a, b), c); };
    for (int64_t row = 0; row < count; row += n)
      for (int r = 1; r < n - 1; ++r) alongR[row + r] = max3(w[row + r - 1], w[row + r], w[row + r + 1]);
    for (int b = 0; b < n; ++b)
      for (int g = 1; g < n - 1; ++g)
        for (int r = 1; r < n - 1; ++r) {
          const int64_t i = r + dG * g + dB * b;
          alongRG[i] = max3(alongR[i - dG], alongR[i], alongR[i + dG]);
        }
    for (int b = 1; b < n - 1; ++b)
      for (int g = 1; g < n - 1; ++g)
        for (int r = 1; r < n - 1; ++r) {
          const int64_t i = r + dG * g + dB * b;
          const float m = max3(alongRG[i - dB], alongRG[i], alongRG[i + dB]);
          PlaneWeight[i] = static_cast<float>((Ext(w[i]) + m) / 2);
        }
  });
}

void T3DLut::WeightsToRGB() {
  if (PlaneR == nullptr || PlaneWeight == nullptr) return;
  for (int64_t i = 0, n = NodeCount(); i < n; ++i) PlaneR[i] = PlaneG[i] = PlaneB[i] = PlaneWeight[i];
}

void T3DLut::LumaToWeights() {
  if (PlaneR == nullptr) return;
  ForEachWeight(*this,
                [&](float, int64_t i) { return static_cast<float>(Luma(PlaneR[i], PlaneG[i], PlaneB[i])); });
}

void T3DLut::ChromaToWeights() {
  if (PlaneR == nullptr) return;
  ForEachWeight(*this, [&](float, int64_t i) {
    const Ext r = PlaneR[i], g = PlaneG[i], b = PlaneB[i];
    const Ext u = -0.14713L * r - 0.28886L * g + 0.436L * b;
    const Ext v = 0.615L * r - 0.51499L * g - 0.10001L * b;
    return static_cast<float>(2.25L * std::fabs(u) + 1.6L * std::fabs(v));
  });
}

void T3DLut::TensionToWeights() {
  const int n = NumLevels;
  if (n == 0 || PlaneR == nullptr) return;
  const int64_t count = int64_t(n) * n * n;
  std::fill(PlaneWeight, PlaneWeight + count, 0.0f);
  if (n < 3) return;
  const int64_t step[3] = {1, n, int64_t(n) * n};
  const float* planes[3] = {PlaneR, PlaneG, PlaneB};
  for (int b = 1; b < n - 1; ++b)
    for (int g = 1; g < n - 1; ++g)
      for (int r = 1; r < n - 1; ++r) {
        const int64_t i = r + step[1] * g + step[2] * b;
        Ext sum = 0;
        for (const float* p : planes)
          for (const int64_t d : step) sum += std::fabs(Ext(p[i - d]) - 2 * Ext(p[i]) + p[i + d]);
        PlaneWeight[i] = static_cast<float>(sum);
      }
}

void T3DLut::FadeWeightsInShadows() {
  if (PlaneR == nullptr) return;
  ForEachWeight(*this, [&](float w, int64_t i) {
    const float l = static_cast<float>((3 * Ext(PlaneR[i]) + 5 * Ext(PlaneG[i]) + PlaneB[i]) / 9);
    if (!(l < 0.5f)) return w;
    return static_cast<float>(w * (0.5L - 0.5L * std::cos(2 * std::numbers::pi_v<Ext> * l)));
  });
}

}  // namespace chromlet
