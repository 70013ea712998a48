// Lookups in a 3D LUT: tetrahedral on singles and on packed colours, trilinear, tricubic
// (Catmull-Rom), and the composition of one LUT through another. Node order: red fastest; the
// compositions split their nodes over the loop threads (core/ParallelLoops).
#include <algorithm>
#include <cmath>
#include <vector>

#include <immintrin.h>

#include "core/DebugShowMessage.h"
#include "core/ImagesColorModels.h"
#include "core/ParallelLoops.h"
#include "core/ShowErrorMessage.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "lut/Lib3DLUT.h"
#include "lut/Lib3DLUT_internal.h"

namespace chromlet {

using lutdetail::ClampUnit;
using lutdetail::LimitByte;

namespace {

// Floor of a grid coordinate via the integer part of (x + 1024) - 1024; NaN and huge values are
// pulled to the grid's range first so the conversion is defined.
int FloorCoordinate(float x) {
  // The negated test also catches NaN, which fails every comparison, so NaN leaves here as -1024
  // and never reaches the integer conversion.
  if (!(x > -1024.0f)) return -1024;
  if (x > 1.0e6f) return 1000000;
  // Conversion to int truncates toward zero, which is a floor only for positive values. The shift
  // by 1024 keeps the sum positive: -0.25 becomes 1023.75, then 1023, then -1, where a plain
  // conversion would give 0.
  return static_cast<int>(x + 1024.0f) - 1024;
}

}  // namespace

// Works in place on a colour in 0..1 units and takes a separate length for each axis, so it also
// serves non-cubic grids such as the hue × saturation × lightness mask in ProcessLutByLutHSL.
// Without planes the colour is left as it came.
void T3DLut::ProcessColorTetrahedralSingle(float& r, float& g, float& b) const {
  if (PlaneR == nullptr) return;
  // Fewer than two nodes on an axis has no cell to interpolate in.
  if (NumLevelsRH < 2 || NumLevelsGS < 2 || NumLevelsBL < 2) return;
  lutdetail::TetrahedralReference(PlaneR, PlaneG, PlaneB, NumLevelsRH, NumLevelsGS, NumLevelsBL, r,
                                  g, b);
}

// The coordinates are in node units (0..n - 1), not 0..1. x runs along blue, the slowest axis, and
// z along red, the fastest, so callers pass the channels in reverse order. Only cubic grids fit,
// as NumLevels serves as the length of all three axes.
float T3DLut::TetrahedralInterpolation(const float* plane, float x, float y, float z) const {
  const int n = NumLevels;
  if (plane == nullptr || n < 1) return 0.0f;
  const int iX = FloorCoordinate(x), iY = FloorCoordinate(y), iZ = FloorCoordinate(z);
  const float fX = x - static_cast<float>(iX);
  const float fY = y - static_cast<float>(iY);
  const float fZ = z - static_cast<float>(iZ);
  // Both corners are limited to the grid, so no coordinate can read outside the plane.
  const int x0 = std::clamp(iX, 0, n - 1), x1 = std::clamp(iX + 1, 0, n - 1);
  const int y0 = std::clamp(iY, 0, n - 1), y1 = std::clamp(iY + 1, 0, n - 1);
  const int z0 = std::clamp(iZ, 0, n - 1), z1 = std::clamp(iZ + 1, 0, n - 1);
  const int64_t nn = n;
  // The arguments come slowest axis first: xb steps n × n nodes, yg steps n and zr steps 1.
  auto V = [&](int xb, int yg, int zr) { return plane[zr + nn * (yg + nn * xb)]; };
  const float fB = fX, fG = fY, fR = fZ;
  float v;
  // The order of the three fractions selects one of six tetrahedra. The path runs from the low
  // corner to the high one, stepping first along the axis with the largest fraction, and the
  // weights are the gaps between the sorted fractions, so they sum to 1. With fB = 0.75, fG = 0.5,
  // fR = 0.125 the weights are 0.25, 0.25, 0.375 and 0.125. Equal fractions give the corner
  // between them weight 0, so it does not matter which branch takes a tie.
  if (fB > fG) {
    if (fG > fR)
      v = (1 - fB) * V(x0, y0, z0) + (fB - fG) * V(x1, y0, z0) + (fG - fR) * V(x1, y1, z0) +
          fR * V(x1, y1, z1);
    else if (fB > fR)
      v = (1 - fB) * V(x0, y0, z0) + (fB - fR) * V(x1, y0, z0) + (fR - fG) * V(x1, y0, z1) +
          fG * V(x1, y1, z1);
    else
      v = (1 - fR) * V(x0, y0, z0) + (fR - fB) * V(x0, y0, z1) + (fB - fG) * V(x1, y0, z1) +
          fG * V(x1, y1, z1);
  } else if (fR > fG) {
    v = (1 - fR) * V(x0, y0, z0) + (fR - fG) * V(x0, y0, z1) + (fG - fB) * V(x0, y1, z1) +
        fB * V(x1, y1, z1);
  } else if (fR > fB) {
    v = (1 - fG) * V(x0, y0, z0) + (fG - fR) * V(x0, y1, z0) + (fR - fB) * V(x0, y1, z1) +
        fB * V(x1, y1, z1);
  } else {
    v = (1 - fG) * V(x0, y0, z0) + (fG - fB) * V(x0, y1, z0) + (fB - fR) * V(x1, y1, z0) +
        fR * V(x1, y1, z1);
  }
  // Written as a negated comparison so that a NaN from the plane or the coordinates becomes 0 as
  // well.
  if (!(v >= 0.0f)) return 0.0f;
  return v > 1.0f ? 1.0f : v;
}

// Takes the same node-unit, blue-first coordinates as TetrahedralInterpolation, but blends all
// eight corners of the cell and returns the sum without limiting it to 0..1.
float T3DLut::TrilinearInterpolation(const float* plane, float x, float y, float z) const {
  if (plane == nullptr || NumLevels < 1) return 0.0f;
  const int iX = FloorCoordinate(x), iY = FloorCoordinate(y), iZ = FloorCoordinate(z);
  const float fX = x - static_cast<float>(iX);
  const float fY = y - static_cast<float>(iY);
  const float fZ = z - static_cast<float>(iZ);
  float sum = 0.0f;
  for (int db = 0; db <= 1; ++db)
    for (int dg = 0; dg <= 1; ++dg)
      for (int dr = 0; dr <= 1; ++dr) {
        // Each axis gives its fraction to the upper corner and the rest to the lower one. With fX
        // = 0.25 and fY = fZ = 0.5, the corner db = 1, dg = 0, dr = 1 weighs 0.25 × 0.5 × 0.5 =
        // 0.0625.
        const float w = (db ? fX : 1 - fX) * (dg ? fY : 1 - fY) * (dr ? fZ : 1 - fZ);
        sum += GetVal(plane, iX + db, iY + dg, iZ + dr) * w;
      }
  return sum;
}

// An index past either end repeats the border node, which lets the cubic kernels ask for
// neighbours at -1 or n. Needs a plane and n of at least 1, since neither is tested here.
float CubicSample(const float* plane, int n, int b, int g, int r) {
  b = std::clamp(b, 0, n - 1);
  g = std::clamp(g, 0, n - 1);
  r = std::clamp(r, 0, n - 1);
  return plane[r + int64_t(n) * (g + int64_t(n) * b)];
}

// The curve passes through p1 at t = 0 and p2 at t = 1; p0 and p3 only shape the slopes. It can
// overshoot its points: 0, 1, 1, 0 at t = 0.5 gives 0.5 × (1.125 + 1.125) = 1.125, so results may
// leave 0..1 even when the nodes do not.
float CatmullRomValue(float p0, float p1, float p2, float p3, float t) {
  const float t2 = t * t;
  const float t3 = t2 * t;
  return 0.5f * ((2 * t2 - t3 - t) * p0 + (3 * t3 - 5 * t2 + 2) * p1 + (t + 4 * t2 - 3 * t3) * p2 +
                 (t3 - t2) * p3);
}

// r is the lower node of the cell, so the four samples are r - 1 to r + 2 and fR runs between the
// middle two.
float CubicInterp1D(const float* plane, int n, int b, int g, int r, float fR) {
  return CatmullRomValue(CubicSample(plane, n, b, g, r - 1), CubicSample(plane, n, b, g, r),
                         CubicSample(plane, n, b, g, r + 1), CubicSample(plane, n, b, g, r + 2), fR);
}

float CubicInterp2D(const float* plane, int n, int b, int g, int r, float fR, float fG) {
  return CatmullRomValue(CubicInterp1D(plane, n, b, g - 1, r, fR), CubicInterp1D(plane, n, b, g, r, fR),
                         CubicInterp1D(plane, n, b, g + 1, r, fR),
                         CubicInterp1D(plane, n, b, g + 2, r, fR), fG);
}

// Nests the one-dimensional curve: red inside green inside blue, 64 samples in all. Changing the
// nesting order could change the last bits of the result.
float CubicInterp3D(const float* plane, int n, int b, int g, int r, float fR, float fG, float fB) {
  return CatmullRomValue(CubicInterp2D(plane, n, b - 1, g, r, fR, fG),
                         CubicInterp2D(plane, n, b, g, r, fR, fG),
                         CubicInterp2D(plane, n, b + 1, g, r, fR, fG),
                         CubicInterp2D(plane, n, b + 2, g, r, fR, fG), fB);
}

namespace {

// CatmullRomValue with its four weights computed once for a coordinate: each weight and each
// sum is the same single-precision operation in the same order, so the value is the same.
struct TCatmullRomWeights {
  float W0, W1, W2, W3;
  // The four weights sum to 2 for any t, which the factor 0.5 in the call operator brings back to
  // 1.
  explicit TCatmullRomWeights(float t) {
    const float t2 = t * t;
    const float t3 = t2 * t;
    W0 = 2 * t2 - t3 - t;
    W1 = 3 * t3 - 5 * t2 + 2;
    W2 = t + 4 * t2 - 3 * t3;
    W3 = t3 - t2;
  }
  float operator()(float p0, float p1, float p2, float p3) const {
    return 0.5f * (W0 * p0 + W1 * p1 + W2 * p2 + W3 * p3);
  }
};

}  // namespace

// CubicInterp3D for the three planes, with the 4 x 4 x 4 neighbourhood's clamped offsets
// found once instead of per sample.
void T3DLut::ProcessColorTricubicSingle(float& r, float& g, float& b) const {
  // A LUT without nodes to interpolate between leaves the colour unchanged; ProcessLutByLutCubic
  // relies on this when it falls back to this method.
  if (PlaneB == nullptr || NumLevels < 2) return;
  const int n = NumLevels;
  r = ClampUnit(r);
  g = ClampUnit(g);
  b = ClampUnit(b);
  int iR, iG, iB;
  float fR, fG, fB;
  lutdetail::Cell(b, n, iB, fB);
  lutdetail::Cell(g, n, iG, fG);
  lutdetail::Cell(r, n, iR, fR);
  const int64_t nn = n;
  // Offsets already include each axis's stride (1, n, n × n), so a node is reached by adding three
  // of them. At the lower edge, with iR = 0, the red offsets are 0, 0, 1, 2: the border node
  // stands in for the neighbour at -1.
  int64_t offR[4], offG[4], offB[4];
  for (int k = 0; k < 4; ++k) {
    offR[k] = std::clamp(iR - 1 + k, 0, n - 1);
    offG[k] = nn * std::clamp(iG - 1 + k, 0, n - 1);
    offB[k] = nn * nn * std::clamp(iB - 1 + k, 0, n - 1);
  }
  const TCatmullRomWeights wR(fR), wG(fG), wB(fB);
  auto interpolate = [&](const float* plane) {
    float alongB[4];
    for (int kb = 0; kb < 4; ++kb) {
      float alongG[4];
      for (int kg = 0; kg < 4; ++kg) {
        const float* row = plane + offB[kb] + offG[kg];
        alongG[kg] = wR(row[offR[0]], row[offR[1]], row[offR[2]], row[offR[3]]);
      }
      alongB[kb] = wG(alongG[0], alongG[1], alongG[2], alongG[3]);
    }
    return wB(alongB[0], alongB[1], alongB[2], alongB[3]);
  };
  // r, g and b can be overwritten one by one because the lambda uses only the offsets and weights
  // already taken from them. The results are not limited and keep any overshoot of the curve.
  r = interpolate(PlaneR);
  g = interpolate(PlaneG);
  b = interpolate(PlaneB);
}

// Here red is the lowest byte and blue the third, the reverse of ProcessColorBGRA32. The top byte
// of the input is dropped and comes back as 0.
uint32_t T3DLut::ProcessColor(uint32_t colour) const {
  if (NumLevels <= 0) {
    ShowMessage("T3DLUT.ProcessColor: LUT not initialized! Processing canceled!");
    return 0;
  }
  const int n1 = NumLevels - 1;
  // Multiplying before dividing makes byte 255 land exactly on the last node. With 33 levels, byte
  // 51 becomes 51 × 32 / 255 = 6.4.
  const float z = static_cast<float>(int(colour & 0xFF) * n1) / 255.0f;
  const float y = static_cast<float>(int((colour >> 8) & 0xFF) * n1) / 255.0f;
  const float x = static_cast<float>(int((colour >> 16) & 0xFF) * n1) / 255.0f;
  const uint32_t r = LimitByte(TetrahedralInterpolation(PlaneR, x, y, z) * 255.0f);
  const uint32_t g = LimitByte(TetrahedralInterpolation(PlaneG, x, y, z) * 255.0f);
  const uint32_t b = LimitByte(TetrahedralInterpolation(PlaneB, x, y, z) * 255.0f);
  return r | g << 8 | b << 16;
}

// Blue is the lowest byte and the top byte passes through untouched. What goes unchecked is the
// LUT's colour space; an empty LUT is still reported, and the colour then returns as it came.
uint32_t T3DLut::ProcessColorBGRA32Unchecked(uint32_t colour) const {
  if (NumLevels <= 0) {
    ShowMessage("T3DLUT.ProcessColorBGRA32: LUT not initialized! Processing canceled!");
    return colour;
  }
  const int n1 = NumLevels - 1;
  const float z = static_cast<float>(int((colour >> 16) & 0xFF) * n1) / 255.0f;
  const float y = static_cast<float>(int((colour >> 8) & 0xFF) * n1) / 255.0f;
  const float x = static_cast<float>(int(colour & 0xFF) * n1) / 255.0f;
  const uint32_t r = LimitByte(TetrahedralInterpolation(PlaneR, x, y, z) * 255.0f);
  const uint32_t g = LimitByte(TetrahedralInterpolation(PlaneG, x, y, z) * 255.0f);
  const uint32_t b = LimitByte(TetrahedralInterpolation(PlaneB, x, y, z) * 255.0f);
  return b | g << 8 | r << 16 | (colour & 0xFF000000u);
}

uint32_t T3DLut::ProcessColorBGRA32(uint32_t colour) const {
  // This only warns, and the colour is processed all the same. The dialog opens on each call, so a
  // loop over pixels should test ColorSpace once and call the unchecked method.
  if (ColorSpace != lcsProfileRGB)
    ShowErrorMessageDialog("Error", "T3DLut.ProcessColorBGRA32 caution: LUT Colorspace = " +
                                        GetLutColorSpaceName(ColorSpace) + " LUT Name: " + WideToUTF8(Name));
  return ProcessColorBGRA32Unchecked(colour);
}

// The lookup result is in the LUT's own ColorSpace, so it is converted to the gamma profile before
// it is packed into bytes.
uint32_t T3DLut::ProcessColorBGRA32InGammaProfile(uint32_t colour) const {
  float r = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
  float g = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
  float b = static_cast<float>(colour & 0xFF) / 255.0f;
  ProcessColorTetrahedralSingle(r, g, b);
  TBGRAPixel128 c{b, g, r, 1.0f};
  c = ColorModelPreferences.ConvertColorspaceToGamma(c, ColorSpace);
  const uint32_t ro = LimitByte(ClampUnit(c.R) * 255.0f);
  const uint32_t go = LimitByte(ClampUnit(c.G) * 255.0f);
  const uint32_t bo = LimitByte(ClampUnit(c.B) * 255.0f);
  // The top byte is left 0: callers read only the three colour bytes.
  return bo | go << 8 | ro << 16;
}

namespace {

// The compositions need equal sizes; false after the report.
bool SizesMatch(const T3DLut& src, const T3DLut& dest) {
  // Only NumLevels is compared; whether the planes exist is tested later by the compositions.
  if (src.NumLevels == dest.NumLevels) return true;
  ShowMessage("ProcessLutByLut Error: LUT Sizes are different!");
  return false;
}

// A processor that is the destination is read while it is written: such a composition keeps
// the plain order on one thread.
template <typename Lookup>
void ComposeNodes(const T3DLut& src, T3DLut& dest, const T3DLut& processor, float strength, Lookup lookup) {
  const int64_t count = int64_t(src.NumLevels) * src.NumLevels * src.NumLevels;
  if (src.PlaneR == nullptr || dest.PlaneR == nullptr) return;
  // A grain of the full count puts all nodes in one block, hence on one thread. Otherwise a block
  // is one red row of N nodes. Sharing is recognised by the PlaneR pointer, so it is also found
  // when two objects share planes.
  const int64_t grain = processor.PlaneR == dest.PlaneR ? count : src.NumLevels;
  ParallelForEach(count, grain, [&](int64_t i) {
    // The source node is read in full before anything is written, so src and dest may be the same
    // LUT.
    const float r = src.PlaneR[i], g = src.PlaneG[i], b = src.PlaneB[i];
    float r2 = r, g2 = g, b2 = b;
    lookup(r2, g2, b2);
    // Strength blends the looked-up value with the source: 0.25 with 0.8 looked up and 0.4 in the
    // source gives 0.2 + 0.3 = 0.5. It is not limited, so values beyond 0..1 extrapolate.
    dest.PlaneR[i] = strength * r2 + (1 - strength) * r;
    dest.PlaneG[i] = strength * g2 + (1 - strength) * g;
    dest.PlaneB[i] = strength * b2 + (1 - strength) * b;
  });
}

}  // namespace

void ProcessLutByLut(const T3DLut& src, T3DLut& dest, const T3DLut& processor, float strength) {
  if (!SizesMatch(src, dest)) return;
  // An empty processor counts as an identity, so dest becomes a copy of src whatever the strength.
  // The processor's size need not match the other two, as it is only sampled.
  if (processor.PlaneR == nullptr || processor.NumLevelsRH == 0) {
    dest.CopyFrom(&src);
    return;
  }
  ComposeNodes(src, dest, processor, strength,
               [&](float& r, float& g, float& b) { processor.ProcessColorTetrahedralSingle(r, g, b); });
}

namespace {

// ProcessColorTricubicSingle on the processor's nodes packed as R, G, B, 0: one load serves the
// three planes and each lane does the plane's operations in their order (the LUT sources build
// without contraction), so the values are the same.
void TricubicPacked(const float* nodes, int n, float& r, float& g, float& b) {
  r = ClampUnit(r);
  g = ClampUnit(g);
  b = ClampUnit(b);
  int iR, iG, iB;
  float fR, fG, fB;
  lutdetail::Cell(b, n, iB, fB);
  lutdetail::Cell(g, n, iG, fG);
  lutdetail::Cell(r, n, iR, fR);
  const int64_t nn = n;
  int64_t offR[4], offG[4], offB[4];
  for (int k = 0; k < 4; ++k) {
    // The factor 4 is the number of floats in a packed node, so these offsets count floats, not
    // nodes.
    offR[k] = 4 * std::clamp(iR - 1 + k, 0, n - 1);
    offG[k] = 4 * nn * std::clamp(iG - 1 + k, 0, n - 1);
    offB[k] = 4 * nn * nn * std::clamp(iB - 1 + k, 0, n - 1);
  }
  const TCatmullRomWeights wR(fR), wG(fG), wB(fB);
  const __m128 half = _mm_set1_ps(0.5f);
  auto sum = [half](const TCatmullRomWeights& w, __m128 p0, __m128 p1, __m128 p2, __m128 p3) {
    // The additions run left to right as in TCatmullRomWeights, with the half applied last;
    // regrouping them would break the equality with the scalar method.
    __m128 acc = _mm_mul_ps(_mm_set1_ps(w.W0), p0);
    acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(w.W1), p1));
    acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(w.W2), p2));
    acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(w.W3), p3));
    return _mm_mul_ps(half, acc);
  };
  __m128 alongB[4];
  for (int kb = 0; kb < 4; ++kb) {
    __m128 alongG[4];
    for (int kg = 0; kg < 4; ++kg) {
      const float* row = nodes + offB[kb] + offG[kg];
      alongG[kg] = sum(wR, _mm_loadu_ps(row + offR[0]), _mm_loadu_ps(row + offR[1]), _mm_loadu_ps(row + offR[2]),
                       _mm_loadu_ps(row + offR[3]));
    }
    alongB[kb] = sum(wG, alongG[0], alongG[1], alongG[2], alongG[3]);
  }
  alignas(16) float v[4];
  // The aligned store needs the 16-byte alignment of v. The fourth lane is only padding and is not
  // read.
  _mm_store_ps(v, sum(wB, alongB[0], alongB[1], alongB[2], alongB[3]));
  r = v[0];
  g = v[1];
  b = v[2];
}

}  // namespace

void T3DLut::ProcessLutByLutCubic(T3DLut& dest, const T3DLut& processor, float strength) const {
  if (!SizesMatch(*this, dest)) return;
  if (processor.NumLevels == 0) {
    dest.CopyFrom(this);
    return;
  }
  // The message does not stop the composition, which goes on with the processor's values as they
  // are.
  if (processor.ColorSpace != lcsProfileRGB)
    ShowMessage("Error in ProcessLutByLutCubic: Processor colorspace is not ProfileRGB");
  const int n = processor.NumLevels;
  // These processors cannot be packed, so the scalar method handles them, one node at a time.
  if (n < 2 || processor.PlaneR == nullptr || processor.PlaneG == nullptr || processor.PlaneB == nullptr) {
    ComposeNodes(*this, dest, processor, strength,
                 [&](float& r, float& g, float& b) { processor.ProcessColorTricubicSingle(r, g, b); });
    return;
  }
  const int64_t count = int64_t(n) * n * n;
  // Four floats a node: a processor of 33 levels has 35937 nodes and takes 574992 bytes. The
  // buffer must outlive the composition below, whose lookup reads it by reference.
  std::vector<float> packed(static_cast<size_t>(count) * 4);
  ParallelForEach(count, n, [&](int64_t i) {
    float* node = packed.data() + 4 * i;
    node[0] = processor.PlaneR[i];
    node[1] = processor.PlaneG[i];
    node[2] = processor.PlaneB[i];
    node[3] = 0.0f;
  });
  ComposeNodes(*this, dest, processor, strength,
               [&](float& r, float& g, float& b) { TricubicPacked(packed.data(), n, r, g, b); });
}

// Turns each source colour into its mask value: the node's RGB becomes HSL, which indexes the mask
// with hue on the red axis, saturation on green and lightness on blue.
void ProcessLutByLutHSL(const T3DLut& src, T3DLut& dest, const T3DLut& mask) {
  if (!SizesMatch(src, dest)) return;
  if (mask.PlaneR == nullptr || mask.NumLevelsRH == 0) {
    dest.CopyFrom(&src);
    return;
  }
  if (src.PlaneR == nullptr || dest.PlaneR == nullptr) return;
  const int64_t count = int64_t(src.NumLevels) * src.NumLevels * src.NumLevels;
  for (int64_t i = 0; i < count; ++i) {
    float h, s, l;
    RGBToHSL(src.PlaneR[i], src.PlaneG[i], src.PlaneB[i], h, s, l);
    mask.ProcessColorTetrahedralSingle(h, s, l);
    // After the lookup h no longer holds a hue but the mask's PlaneR value. It goes to all three
    // planes, so dest becomes a grey LUT of selection amounts; s and l are discarded.
    dest.PlaneR[i] = dest.PlaneG[i] = dest.PlaneB[i] = h;
  }
}

}  // namespace chromlet
