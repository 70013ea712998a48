/*
 * Moves tone curves out of and into a LUT: reads three channel curves off its grey diagonal,
 * undoes given curves on its output or its input, and decodes its node values by gamma kind. Both
 * removals look values up in transposed copies of the curves, so the caller's curves stay
 * unchanged. Output removal and gamma decoding treat each node alone, while input removal
 * resamples the whole LUT. Exceptions end in a message, not in the caller; nodes written before
 * one keep their new values.
 */
#include "lut/LUTUtils.h"

#include <cmath>
#include <memory>
#include <vector>

#include "core/LogGamma.h"
#include "core/ShowMessageUniversal.h"
#include "grading/models/EnvGraphDots.h"
#include "lut/Lib3DLUT_internal.h"

namespace chromlet {

using lutdetail::CubicNodes;

namespace {

constexpr float kCurveIn = 16384.0f;
constexpr float kCurveOut = 32768.0f;
constexpr float kDiagonalScale = 32767.0f;
constexpr int32_t kExtractSnap = 100;

// Rounded halves to even; values far outside any curve's range (and NaN) are limited first so
// that the conversion to an integer is defined. AddDot limits the point to the curve's range.
int32_t RoundPoint(float v) {
  constexpr float kLimit = 1 << 24;
  // NaN has to be caught first: it fails both limit comparisons below and would reach the integer
  // cast.
  if (std::isnan(v)) return 0;
  if (v < -kLimit) return -(1 << 24);
  if (v > kLimit) return 1 << 24;
  return static_cast<int32_t>(std::nearbyint(v));
}

// Both LUTs must hold the same cubic size.
bool SameSize(const T3DLut& src, const T3DLut& dst) {
  // A source without planes passes if the level counts match, since it has no nodes to copy;
  // otherwise the destination must have its planes allocated.
  if (src.NumLevels == dst.NumLevels && (src.PlaneR == nullptr || dst.PlaneR != nullptr)) return true;
  ShowMessage("ProcessLUTApplyCurve error: Sizes differ");
  return false;
}

// The three curves' inverses, on copies owned here.
struct TInvertedCurves {
  TEnvelopeDots Curves[3];
  TInvertedCurves(const TEnvelopeDots& r, const TEnvelopeDots& g, const TEnvelopeDots& b, bool monotonous) {
    const TEnvelopeDots* from[3] = {&r, &g, &b};
    for (int c = 0; c < 3; ++c) {
      Curves[c].CopyFrom(*from[c]);
      Curves[c].Transpose();
      // Runs after the transpose, so it is the inverse that is made monotonous, not the caller's
      // curve.
      if (monotonous) Curves[c].MakeMonotonous();
    }
  }
  // Takes and returns values on the 0..1 scale: v = 0.5 is looked up at 8192, and a curve value of
  // 16384 comes back as 0.5.
  float At(int c, float v) { return Curves[c].GetValueS(v * kCurveIn) / kCurveOut; }
};

}  // namespace

void ExtractCurvesFromLUT(const T3DLut& lut, TEnvelopeDots& curveR, TEnvelopeDots& curveG, TEnvelopeDots& curveB,
                          bool byLuma) {
  try {
    TEnvelopeDots* curves[3] = {&curveR, &curveG, &curveB};
    // Cleared before the size check, so a LUT without planes or with fewer than two levels leaves
    // three emptied curves.
    for (TEnvelopeDots* curve : curves) curve->Clear();
    const int n = lut.NumLevels;
    if (lut.PlaneR == nullptr || n < 2) return;
    // Keeps the number of points moderate on large grids: 33 levels give 33 points, 65 levels with
    // step 2 also 33, and 129 levels with step 4 again 33.
    const int step = n < 64 ? 1 : n < 127 ? 2 : 4;
    for (int i = 0; i < n; ++i) {
      // The last node is taken even off the step, so the curves reach the white end: with 64
      // levels, node 63 follows node 62.
      if (i % step != 0 && i != n - 1) continue;
      // Index of the grey node (i, i, i), that is i (1 + n + n^2): for n = 33 and i = 1 it is
      // 1123.
      const int64_t node = i + int64_t(n) * (i + int64_t(n) * i);
      const float out[3] = {lut.PlaneR[node], lut.PlaneG[node], lut.PlaneB[node]};
      // By luma, the point sits at the plain mean of the three outputs, so the curves show each
      // channel's deviation from grey; otherwise it sits at the node's input level.
      const float at = byLuma ? (out[0] + out[1] + out[2]) / 3.0f
                              : static_cast<float>(i) / static_cast<float>(n - 1);
      const int32_t x = RoundPoint(at * kCurveIn);
      for (int c = 0; c < 3; ++c) curves[c]->AddDot(x, RoundPoint(out[c] * kDiagonalScale), kExtractSnap);
    }
    for (TEnvelopeDots* curve : curves) curve->TrimClippedEnds();
  } catch (...) {
    ShowMessage("Exception in ExtractCurvesFromLUT");
  }
}

void ProcessLUTRemoveCurveOnOutput(const T3DLut& src, T3DLut& dst, const TEnvelopeDots& curveR,
                                   const TEnvelopeDots& curveG, const TEnvelopeDots& curveB) {
  if (!SameSize(src, dst)) return;
  try {
    std::unique_ptr<TInvertedCurves> inverted;
    try {
      // Built in its own try block so that a failure here gets its own message and leaves the
      // destination unwritten.
      inverted = std::make_unique<TInvertedCurves>(curveR, curveG, curveB, true);
    } catch (...) {
      ShowMessage("Exception in ProcessLUTRemoveCurveOnOutput Transpose");
      return;
    }
    for (int64_t i = 0, n = CubicNodes(src); i < n; ++i) {
      const float r = inverted->At(0, src.PlaneR[i]);
      const float g = inverted->At(1, src.PlaneG[i]);
      const float b = inverted->At(2, src.PlaneB[i]);
      dst.PlaneR[i] = r;
      dst.PlaneG[i] = g;
      dst.PlaneB[i] = b;
    }
  } catch (...) {
    ShowMessage("Exception in ProcessLUTRemoveCurveOnOutput");
  }
}

void ProcessLUTRemoveCurveOnInput(const T3DLut& src, T3DLut& dst, const TEnvelopeDots& curveR,
                                  const TEnvelopeDots& curveG, const TEnvelopeDots& curveB) {
  if (!SameSize(src, dst)) return;
  const int n = src.NumLevels;
  if (CubicNodes(src) == 0) return;
  try {
    // Every lookup must see the unchanged LUT.
    T3DLut copy;
    const T3DLut* source = &src;
    if (&src == &dst) {
      copy.CopyFrom(&src);
      source = &copy;
    }
    TInvertedCurves inverted(curveR, curveG, curveB, false);
    // A node's looked-up colour depends on each axis index alone: the curves are read once per
    // index, not once per node.
    std::vector<float> axes(3 * size_t(n));
    // One table of n entries per channel, red first: 33 levels need 99 curve lookups instead of
    // 107811.
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < n; ++i)
        axes[size_t(c) * n + i] = inverted.At(c, static_cast<float>(i) / static_cast<float>(n - 1));
    const float* axisR = axes.data();
    const float* axisG = axisR + n;
    const float* axisB = axisG + n;
    int64_t i = 0;
    for (int b = 0; b < n; ++b)
      for (int g = 0; g < n; ++g)
        for (int r = 0; r < n; ++r, ++i) {
          float vr = axisR[r], vg = axisG[g], vb = axisB[b];
          // The lookup replaces the three values in place, hence the fresh copies from the tables
          // for each node.
          source->ProcessColorTetrahedralSingle(vr, vg, vb);
          dst.PlaneR[i] = vr;
          dst.PlaneG[i] = vg;
          dst.PlaneB[i] = vb;
        }
  } catch (...) {
    ShowMessage("Exception in ProcessLUTRemoveCurveOnOutput");
  }
}

void ProcessLUTGammaToLinear(const T3DLut& src, T3DLut& dst, uint8_t kind) {
  if (!SameSize(src, dst)) return;
  try {
    constexpr float kExponent = 2.4f;
    for (int64_t i = 0, n = CubicNodes(src); i < n; ++i) {
      dst.PlaneR[i] = GammaToLinearByKindExp(kind, src.PlaneR[i], kExponent);
      dst.PlaneG[i] = GammaToLinearByKindExp(kind, src.PlaneG[i], kExponent);
      dst.PlaneB[i] = GammaToLinearByKindExp(kind, src.PlaneB[i], kExponent);
    }
  } catch (...) {
    ShowMessage("Exception in ProcessLUTGammaToLinear");
  }
}

}  // namespace chromlet
