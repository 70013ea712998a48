// Whole-LUT operations that read a 3D LUT or rebuild it from itself: emptiness and the
// information text, an image's colour coverage in the weight plane and the difference of two
// LUTs weighted by it, hue/saturation/lightness gains around a colour, the matrix fit in linear
// light, and the reverse LUT. Node (r, g, b) is entry r + N × (g + N × b) (red fastest); its
// grid colour is indices / (N - 1). "Cubic" routines use NumLevels and do nothing (or return
// the neutral result) on a LUT of fewer than two levels.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/LogGamma.h"
#include "colour/RGBLabXYZ.h"
#include "core/ImagesColorModels.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "lut/Lib3DLUT.h"
#include "lut/Lib3DLUT_internal.h"
#include "platform/Translation.h"

namespace chromlet {

using lutdetail::GridCoordinate;

namespace {

bool HasRGB(const T3DLut& lut) {
  return lut.PlaneR != nullptr && lut.PlaneG != nullptr && lut.PlaneB != nullptr;
}

bool IsCubic(const T3DLut& lut) { return lut.NumLevels >= 2 && HasRGB(lut); }

}  // namespace

bool IsLutEmpty(const T3DLut* lut) {
  if (lut == nullptr) return true;
  return !((lut->NumLevels > 1 || lut->NumLevelsRH > 1) && HasRGB(*lut));
}

std::string GetLutInfoText(const T3DLut& lut) {
  std::u16string t;
  t += UTF8ToWide(_("LUT Name: ")) + lut.Name + u"\n";
  t += UTF8ToWide(_("LUT Size: ") + std::to_string(lut.NumLevelsRH)) + u"\n";
  t += u"LUT Color profile: " + UTF8ToWide(lut.ImageProfile) + u"\n";
  t += u"LUT Input curve: " + UTF8ToWide(lut.InputGamma) + u"\n";
  return WideToUTF8(t);
}

void T3DLut::ClearWeights() {
  if (PlaneWeight != nullptr) std::fill(PlaneWeight, PlaneWeight + NodeCount(), 0.0f);
}

void T3DLut::NormalizeWeights() { NormalizePlane(PlaneWeight); }

void T3DLut::ImageCoverageToWeights(const TImage64& image) {
  ClearWeights();
  const int n = NumLevels;
  if (n < 2 || PlaneWeight == nullptr || image.Data == nullptr || image.Size <= 0) return;
  try {
    // Whole counts, not single increments, which stop growing at 2^24 pixels per node.
    std::vector<uint32_t> counts(size_t(NodeCount()), 0);  // at most Size (int32) each
    const int64_t dG = n, dB = int64_t(n) * n;
    auto cell = [n](uint16_t word) {
      const int i = static_cast<int>(static_cast<float>(word) / 65535.0f * static_cast<float>(n - 1));
      return std::min(i, n - 2);
    };
    for (int64_t p = 0; p < image.Size; ++p) {
      const TRGBAPixel64& px = image.Data[p];
      const int64_t i000 = cell(px.R) + dG * cell(px.G) + dB * cell(px.B);
      for (const int64_t corner : {int64_t(0), int64_t(1), dG, dG + 1, dB, dB + 1, dB + dG, dB + dG + 1})
        ++counts[size_t(i000 + corner)];
    }
    for (size_t i = 0; i < counts.size(); ++i) PlaneWeight[i] = static_cast<float>(counts[i]);
    NormalizeWeights();
  } catch (...) {
    ShowMessageProc("Exception in T3DLut.ImageCoverageToWeights");
  }
}

float WeightAtColor(const T3DLut& lut, float r, float g, float b) {
  const float scale = static_cast<float>(lut.NumLevels - 1);
  // Grid coordinates run along blue, green, red.
  return lut.TrilinearInterpolation(lut.PlaneWeight, b * scale, g * scale, r * scale);
}

float T3DLut::WeightedDifference(const T3DLut& other) const {
  const int n = NumLevels;
  // A LUT without nodes differs by nothing.
  if (!IsCubic(*this)) return 0.0f;
  double sum = 0;
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r) {
        const float cr = GridCoordinate(r, n), cg = GridCoordinate(g, n), cb = GridCoordinate(b, n);
        const float w = WeightAtColor(other, cr, cg, cb);
        float ar = cr, ag = cg, ab = cb, br = cr, bg = cg, bb = cb;
        other.ProcessColorTetrahedralSingle(ar, ag, ab);
        ProcessColorTetrahedralSingle(br, bg, bb);
        sum += double(RGBCalcDeltaE94(ar, ag, ab, br, bg, bb)) * w;
      }
  return static_cast<float>(sum / double(NodeCount()));
}

void T3DLut::GetHSLGains(float& hueGain, float& saturationGain, float& lightnessGain, float r, float g,
                         float b) const {
  float h, s, l;
  RGBToHSL(r, g, b, h, s, l);
  l = std::clamp(l, 0.03f, 0.98f);
  s = std::max(s, 0.03f);
  // The LUT's output at an HSL colour, as HSL.
  auto through = [this](float ih, float is, float il, float& oh, float& os, float& ol) {
    float cr, cg, cb;
    HSLToRGB(ih, is, il, cr, cg, cb);
    ProcessColorTetrahedralSingle(cr, cg, cb);
    RGBToHSL(cr, cg, cb, oh, os, ol);
  };
  float h1, s1, l1, h2, s2, l2;
  through(h - 0.01f, s, l, h1, s1, l1);
  through(h + 0.01f, s, l, h2, s2, l2);
  hueGain = (h2 - h1) * 50;
  if (hueGain > 25) hueGain -= 50;
  if (hueGain < -25) hueGain += 50;
  through(h, s - 0.01f, l, h1, s1, l1);
  through(h, s + 0.01f, l, h2, s2, l2);
  saturationGain = (s2 - s1) * 50;
  through(h, s, l - 0.01f, h1, s1, l1);
  through(h, s, l + 0.01f, h2, s2, l2);
  lightnessGain = (l2 - l1) * 50;
}

void T3DLut::ProcessPixel128(const TBGRAPixel128& src, TBGRAPixel128& dst) const {
  dst = src;
  ProcessColorTetrahedralSingle(dst.R, dst.G, dst.B);
}

void T3DLut::FitColorMatrix(uint8_t gammaKind, TColorMatrix& matrix, float exponent) const {
  // Each sample colour and its output, in linear light, computed once rather than looked up
  // again for every pair and triple.
  constexpr int kSteps = 6;
  constexpr int kPoints = kSteps * kSteps * kSteps;
  TBGRAPixel128 in[kPoints], out[kPoints];
  bool inside[kPoints];
  auto at = [](int i, int j, int k) { return (i * kSteps + j) * kSteps + k; };
  for (int i = 0; i < kSteps; ++i)
    for (int j = 0; j < kSteps; ++j)
      for (int k = 0; k < kSteps; ++k) {
        const int p = at(i, j, k);
        float r = i * 0.2f, g = j * 0.2f, b = k * 0.2f;
        float orr = r, og = g, ob = b;
        ProcessColorTetrahedralSingle(orr, og, ob);
        GammaToLinearRGBByKind(r, g, b, exponent, gammaKind);
        GammaToLinearRGBByKind(orr, og, ob, exponent, gammaKind);
        in[p] = TBGRAPixel128{b, g, r, 0};
        out[p] = TBGRAPixel128{ob, og, orr, 0};
        inside[p] = orr > 0 && orr < 1 && og > 0 && og < 1 && ob > 0 && ob < 1;
      }
  TColorMatrix sum;
  MatrixZero(sum);
  double weights = 0;
  int count = 0;
  // Chains P1 <= P2 <= P3 in every index with three different points.
  for (int i1 = 0; i1 < kSteps; ++i1)
    for (int j1 = 0; j1 < kSteps; ++j1)
      for (int k1 = 0; k1 < kSteps; ++k1)
        for (int i2 = i1; i2 < kSteps; ++i2)
          for (int j2 = j1; j2 < kSteps; ++j2)
            for (int k2 = k1; k2 < kSteps; ++k2) {
              const int p1 = at(i1, j1, k1), p2 = at(i2, j2, k2);
              if (p2 == p1) continue;
              for (int i3 = i2; i3 < kSteps; ++i3)
                for (int j3 = j2; j3 < kSteps; ++j3)
                  for (int k3 = k2; k3 < kSteps; ++k3) {
                    const int p3 = at(i3, j3, k3);
                    if (p3 == p2 || !(inside[p1] && inside[p2] && inside[p3])) continue;
                    TColorMatrix m;
                    const float w =
                        MatrixSolveThreeColors(m, in[p1], in[p2], in[p3], out[p1], out[p2], out[p3], 0.01);
                    if (!(w > 0)) continue;
                    for (int e = 0; e < 9; ++e) sum.M[e] += m.M[e] * w;
                    weights += w;
                    ++count;
                  }
            }
  if (count < 3 || weights <= 0.01) {
    ShowMessage("Matrix optimization error: not enough colors found");
    return;
  }
  MatrixScaleDouble(sum, 1.0 / weights);
  matrix = sum;
}

void T3DLut::FindNearestNode(int& ir, int& ig, int& ib, float r, float g, float b) const {
  ir = ig = ib = 0;
  const int n = NumLevels;
  if (!IsCubic(*this)) return;
  float best = 0;
  bool first = true;
  for (int ri = 0; ri < n; ++ri)
    for (int gi = 0; gi < n; ++gi)
      for (int bi = 0; bi < n; ++bi) {
        const int64_t i = ri + int64_t(n) * (gi + int64_t(n) * bi);
        const float d = std::fabs(PlaneB[i] - b) + std::fabs(PlaneG[i] - g) + std::fabs(PlaneR[i] - r);
        if (first || d < best) {
          first = false;
          best = d;
          ir = ri, ig = gi, ib = bi;
          if (best == 0) return;
        }
      }
}

bool lutdetail::CalculateReverseLUT(T3DLut& lut, const TLutProgressCallback& progress, bool useIndex) {
  const int n = lut.NumLevels;
  if (!IsCubic(lut)) return false;
  T3DLut doubled;
  doubled.UpSample2xCubic(lut);
  if (!IsCubic(doubled)) return false;
  doubled.Desaturate(0.1f);
  TNearestNodeIndex index;
  try {
    useIndex = useIndex && index.Build(doubled);
  } catch (...) {  // memory for the index: the plain scan needs none
    useIndex = false;
  }
  const float top = static_cast<float>(doubled.NumLevels - 1);
  for (int r = 0; r < n; ++r)
    for (int g = 0; g < n; ++g) {
      for (int b = 0; b < n; ++b) {
        const float cr = GridCoordinate(r, n), cg = GridCoordinate(g, n), cb = GridCoordinate(b, n);
        // The pull toward grey that Desaturate gave the doubled LUT.
        const float m = (cr + cg + cb) / 3.0f;
        const float tr = m + 0.1f * (cr - m), tg = m + 0.1f * (cg - m), tb = m + 0.1f * (cb - m);
        int ir, ig, ib;
        if (useIndex)
          index.Find(tr, tg, tb, ir, ig, ib);
        else
          doubled.FindNearestNode(ir, ig, ib, tr, tg, tb);
        const int64_t i = r + int64_t(n) * (g + int64_t(n) * b);
        lut.PlaneR[i] = static_cast<float>(ir) / top;
        lut.PlaneG[i] = static_cast<float>(ig) / top;
        lut.PlaneB[i] = static_cast<float>(ib) / top;
      }
      if (progress && progress((r * n + g) * 100 / (n * n))) return false;
    }
  return true;
}

bool T3DLut::CalculateReverseLUT(const TLutProgressCallback& progress) {
  try {
    return lutdetail::CalculateReverseLUT(*this, progress, true);
  } catch (...) {  // memory for the doubled LUT, or a callback that throws
    ShowMessageProc("Exception in T3DLut.CalculateReverseLUT");
    return false;
  }
}

}  // namespace chromlet
