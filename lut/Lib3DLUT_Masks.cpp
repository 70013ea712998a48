// Masks as 3D LUTs: for every input colour a selection value 0..1, normally the same in R, G and
// B. The generators turn a LUT into a mask by a per-node formula of its outputs; ApplyMask
// blends a processed LUT with the unprocessed one through a mask; the ProcessMaskAlpha family
// writes a mask into the alpha of an 8-bit image; the editing operations work on the R plane
// of the painted hue/saturation/lightness mask (hue on the first axis, wrapping when WrapHue is
// set). Node order: red fastest. Arithmetic is single precision in the order of the formulas.
// The generators and ApplyMask split their nodes over the loop threads (core/ParallelLoops).
// Depends on the lookups of Lib3DLUT_Lookup.cpp and the colour models of colour/ and core/.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "colour/LibColorSpaces.h"
#include "colour/RGBLabXYZ.h"
#include "core/DebugShowMessage.h"
#include "core/ImagesColorModels.h"
#include "core/ParallelLoops.h"
#include "core/ShowMessageUniversal.h"
#include "lut/Lib3DLUT.h"
#include "lut/Lib3DLUT_internal.h"

namespace chromlet {

using lutdetail::ClampUnit;
using lutdetail::CubicNodes;

namespace {

int64_t AnyShapeCount(const T3DLut& lut) { return lut.PlaneR == nullptr ? 0 : lut.NodeCount(); }

// One value of each node's output into its three planes.
template <typename Value>
void WriteMask(T3DLut& lut, int64_t count, Value value) {
  ParallelForEach(count, lut.NumLevelsRH, [&](int64_t i) {
    lut.PlaneR[i] = lut.PlaneG[i] = lut.PlaneB[i] = value(lut.PlaneR[i], lut.PlaneG[i], lut.PlaneB[i]);
  });
}

float Max3(float a, float b, float c) { return std::max(a, std::max(b, c)); }
float Min3(float a, float b, float c) { return std::min(a, std::min(b, c)); }

// The HSPe plane position divided by sqrt(radius² / 10000) + 0.4, which draws the saturated
// colours together so that hues count more than saturation.
void HSPeDividedPosition(float r, float g, float b, float& x, float& y) {
  float l;
  RGBtoHSPeXYSingle(r, g, b, l, x, y);
  const float d = std::sqrt((x * x + y * y) / 10000.0f) + 0.4f;
  x = x / d;
  y = y / d;
}

}  // namespace

void MaskFromChannel(T3DLut& lut, int channel) {
  if (channel < 0 || channel > 2) return;
  WriteMask(lut, AnyShapeCount(lut), [&](float r, float g, float b) {
    return channel == 0 ? r : channel == 1 ? g : b;
  });
}

void MaskFromCMYK(T3DLut& lut, int ink) {
  if (ink < 0 || ink > 3) return;
  WriteMask(lut, CubicNodes(lut), [&](float r, float g, float b) {
    float k = 1.0f - Max3(r, g, b);
    if (k > 1.0f) k = 1.0f;
    if (ink == 3) return k;
    const float c = ink == 0 ? r : ink == 1 ? g : b;
    const float v = (1.0f - c - k) / (1.000001f - k);
    return v > 1.0f ? 1.0f : v;
  });
}

void MaskFromMinChannel(T3DLut& lut) {
  WriteMask(lut, CubicNodes(lut), [](float r, float g, float b) { return Min3(r, g, b); });
}

void MaskFromLuminance(T3DLut& lut) {
  WriteMask(lut, AnyShapeCount(lut), [](float r, float g, float b) {
    return std::sqrt(0.241f * (r * r) + 0.691f * (g * g) + 0.068f * (b * b));
  });
}

void MaskFromHue(T3DLut& lut) {
  WriteMask(lut, CubicNodes(lut), [](float r, float g, float b) {
    float h, s, l;
    RGBtoHSP2pSingle(r, g, b, h, s, l);
    return ClampUnit(h);
  });
}

void MaskFromSaturation(T3DLut& lut) {
  WriteMask(lut, CubicNodes(lut), [](float r, float g, float b) {
    const float mx = Max3(r, g, b), mn = Min3(r, g, b);
    if (mx == 0.0f || mn == 1.0f) return 0.0f;
    float o = 1.0f - (mx + mn);
    if (o < 0.0f) o = o * 0.75f;
    return (mx - mn) / (1.0f - std::fabs(o));
  });
}

void MaskFromWarmth(T3DLut& lut) {
  WriteMask(lut, CubicNodes(lut), [](float r, float g, float b) {
    const float c = std::max(0.7f * g, b);
    return ClampUnit((r - c) / Max3(0.0001f, c, r) + 0.5f);
  });
}

void MaskFromHSP(T3DLut& lut) {
  for (int64_t i = 0, n = CubicNodes(lut); i < n; ++i) {
    float h, s, l;
    RGBtoHSP2pSingle(lut.PlaneR[i], lut.PlaneG[i], lut.PlaneB[i], h, s, l);
    lut.PlaneR[i] = h;
    lut.PlaneG[i] = s;
    lut.PlaneB[i] = l / 100.0f;
  }
}

void MaskFromLCH(T3DLut& lut) {
  for (int64_t i = 0, n = CubicNodes(lut); i < n; ++i) {
    float l, c, h;
    RGBtoLChSingle(lut.PlaneR[i], lut.PlaneG[i], lut.PlaneB[i], l, c, h);
    lut.PlaneR[i] = h;
    lut.PlaneG[i] = c / 128.0f;
    lut.PlaneB[i] = l / 100.0f;
  }
}

void MaskFromLabABDistance(T3DLut& lut, float keyR, float keyG, float keyB) {
  float kl, ka, kb;
  RGBtoLABSingle(keyR, keyG, keyB, kl, ka, kb);
  WriteMask(lut, CubicNodes(lut), [&](float r, float g, float b) {
    float l, a, bb;
    RGBtoLABSingle(r, g, b, l, a, bb);
    const float da = a - ka, db = bb - kb;
    return ClampUnit(std::sqrt(da * da + db * db) / 100.0f);
  });
}

void MaskFromLabDistance(T3DLut& lut, float keyR, float keyG, float keyB) {
  float kl, ka, kb;
  RGBtoLABSingle(keyR, keyG, keyB, kl, ka, kb);
  WriteMask(lut, CubicNodes(lut), [&](float r, float g, float b) {
    float l, a, bb;
    RGBtoLABSingle(r, g, b, l, a, bb);
    const float dl = l - kl, da = a - ka, db = bb - kb;
    return ClampUnit(std::sqrt(dl * dl + da * da + db * db) / 100.0f);
  });
}

void MaskFromHSPeABDistance(T3DLut& lut, float keyR, float keyG, float keyB) {
  float kx, ky;
  HSPeDividedPosition(keyR, keyG, keyB, kx, ky);
  WriteMask(lut, CubicNodes(lut), [&](float r, float g, float b) {
    float x, y;
    HSPeDividedPosition(r, g, b, x, y);
    const float dx = x - kx, dy = y - ky;
    return ClampUnit(std::sqrt(dx * dx + dy * dy) / 100.0f);
  });
}

namespace {

// The node's HSPe position projected on the key colour's direction (along) or across it,
// θ = atan2(xk, yk) measured from the y axis toward x (0 for a grey key); (s + 100) / 200.
void MaskFromHSPProjection(T3DLut& lut, float keyR, float keyG, float keyB, bool along) {
  float kl, kx, ky;
  RGBtoHSPeXYSingle(keyR, keyG, keyB, kl, kx, ky);
  const float theta = std::atan2(kx, ky);
  const float sinT = std::sin(theta), cosT = std::cos(theta);
  WriteMask(lut, CubicNodes(lut), [&](float r, float g, float b) {
    float l, x, y;
    RGBtoHSPeXYSingle(r, g, b, l, x, y);
    const float s = along ? sinT * x + cosT * y : cosT * x - sinT * y;
    return ClampUnit((s + 100.0f) / 200.0f);
  });
}

}  // namespace

void MaskFromHSPSaturation(T3DLut& lut, float keyR, float keyG, float keyB) {
  MaskFromHSPProjection(lut, keyR, keyG, keyB, true);
}

void MaskFromHSPPhase(T3DLut& lut, float keyR, float keyG, float keyB) {
  MaskFromHSPProjection(lut, keyR, keyG, keyB, false);
}

void MaskFromRGBDistance(T3DLut& lut, float keyR, float keyG, float keyB) {
  WriteMask(lut, CubicNodes(lut), [&](float r, float g, float b) {
    const float dr = r - keyR, dg = g - keyG, db = b - keyB;
    return ClampUnit(std::sqrt(dr * dr + dg * dg + db * db) / 1.732f);
  });
}

void MaskFrom3DHSL(T3DLut& lut, const T3DLut& paintedMask) {
  if (paintedMask.PlaneR == nullptr || paintedMask.NumLevelsRH == 0) return;
  WriteMask(lut, AnyShapeCount(lut), [&](float r, float g, float b) {
    float h, s, l;
    RGBToHSL(r, g, b, h, s, l);
    paintedMask.ProcessColorTetrahedralSingle(h, s, l);
    return h;
  });
}

namespace {

// The difference masks read two LUTs of the mask's own cubic size; false after the report.
bool DifferenceInputsFit(const T3DLut& mask, const T3DLut* a, const T3DLut* b) {
  if (a == nullptr || b == nullptr) return false;
  if (a->NumLevels != mask.NumLevels || b->NumLevels != mask.NumLevels) {
    ShowMessage("T3DLut.ExtractDifference error - lut sizes differ");
    return false;
  }
  return mask.PlaneR != nullptr && a->PlaneR != nullptr && b->PlaneR != nullptr;
}

}  // namespace

void T3DLut::ExtractDifference(const T3DLut* a, const T3DLut* b) {
  if (!DifferenceInputsFit(*this, a, b)) return;
  for (int64_t i = 0, n = CubicNodes(*this); i < n; ++i) {
    const float ar = a->PlaneR[i], ag = a->PlaneG[i], ab = a->PlaneB[i];
    const float br = b->PlaneR[i], bg = b->PlaneG[i], bb = b->PlaneB[i];
    const float mx = std::max(Max3(ar, ag, ab), Max3(br, bg, bb));
    const float mn = std::min(Min3(ar, ag, ab), Min3(br, bg, bb));
    // Outputs beyond 0..1 would make the room negative and divide by zero or less; there the
    // difference counts most, as at black and white.
    const float m = std::max(0.0f, std::min(mx, 1.0f - mn));
    const float dr = ar - br, dg = ag - bg, db = ab - bb;
    PlaneR[i] = PlaneG[i] = PlaneB[i] = std::sqrt((dr * dr + dg * dg + db * db) / 3.0f) / (m + 0.0001f);
  }
}

void T3DLut::ExtractDifferenceSXYe(const T3DLut* a, const T3DLut* b) {
  if (!DifferenceInputsFit(*this, a, b)) return;
  for (int64_t i = 0, n = CubicNodes(*this); i < n; ++i) {
    float la, xa, ya, lb, xb, yb;
    RGBtoSXYeSingle(a->PlaneR[i], a->PlaneG[i], a->PlaneB[i], la, xa, ya);
    RGBtoSXYeSingle(b->PlaneR[i], b->PlaneG[i], b->PlaneB[i], lb, xb, yb);
    const float dx = xa - xb, dy = ya - yb;
    PlaneR[i] = PlaneG[i] = PlaneB[i] = std::sqrt(std::sqrt(dx * dx + dy * dy) / 220.0f);
  }
}

void T3DLut::ApplyMask(const T3DLut& src, const T3DLut& maskLut, int method, const T3DLut* base) {
  if (base != nullptr && base->ColorSpace != src.ColorSpace)
    ShowMessageProc("T3DLut.ApplyMask error - Source and Original color models differ: Src=" +
                    GetLutColorSpaceName(src.ColorSpace) +
                    " Original=" + GetLutColorSpaceName(base->ColorSpace));
  ColorSpace = src.ColorSpace;
  const int n = src.NumLevels;
  if (n < 2 || src.PlaneR == nullptr) return;
  // Every node is written, so a destination of another size simply takes the source's.
  if (NumLevels != n || PlaneR == nullptr) {
    FreeArrays();
    if (!SetSize(n)) return;
  }
  const float span = static_cast<float>(n - 1);
  // A mask or base that is this LUT is read while it is written: then the plain order, whole.
  const int64_t count = int64_t(n) * n * n;
  const int64_t grain = &maskLut == this || base == this ? count : n;
  ParallelFor(count, grain, [&](int64_t begin, int64_t end) {
    for (int64_t row = begin / n; row < end / n; ++row) {
      const int b = static_cast<int>(row / n), g = static_cast<int>(row % n);
      for (int r = 0; r < n; ++r) {
        const int64_t i = row * n + r;
        const float c[3] = {static_cast<float>(r) / span, static_cast<float>(g) / span,
                            static_cast<float>(b) / span};
        float mr = c[0], mg = c[1], mb = c[2];
        maskLut.ProcessColorTetrahedralSingle(mr, mg, mb);
        const float m = mr;
        float o[3] = {c[0], c[1], c[2]};
        if (base != nullptr) base->ProcessColorTetrahedralSingle(o[0], o[1], o[2]);
        const float s[3] = {src.PlaneR[i], src.PlaneG[i], src.PlaneB[i]};
        float out[3];
        if (method == 0) {  // Fade
          for (int k = 0; k < 3; ++k) out[k] = o[k] * (1.0f - m) + s[k] * m;
        } else if (method == 1 || method == 2) {
          float d[3] = {s[0] - o[0], s[1] - o[1], s[2] - o[2]};
          const float rms = std::sqrt((d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) / 3.0f);
          if (method == 1) {  // Limit: the change cut to an RMS length of m²
            const float limit = m * m;
            if (rms > limit)
              for (float& v : d) v = v * limit / rms;
            for (int k = 0; k < 3; ++k) out[k] = o[k] + d[k];
          } else {  // Fit
            const float h = (1.0f - m) * (1.0f - m);
            float f;
            if (h == 0.0f || rms == 0.0f) {
              f = 0.0f;
            } else if (2.0f * h > rms) {
              const float t = rms / h / 2.0f - 1.0f;
              f = (h / rms) * (1.0f - t * t);
            } else {
              f = h / rms;
            }
            if (h > 0.9f) f = 1.0f - (1.0f - f) * (1.0f - (h - 0.9f) / 0.1f);
            for (int k = 0; k < 3; ++k) out[k] = s[k] + (o[k] - s[k]) * f;
          }
        } else {
          continue;
        }
        PlaneR[i] = ClampUnit(out[0]);
        PlaneG[i] = ClampUnit(out[1]);
        PlaneB[i] = ClampUnit(out[2]);
      }
    }
  });
}

// ---- the mask into the alpha of an image ----

namespace {

struct TMaskAlphaTexts {
  const char* lutMissing;
  const char* imageMissing;
};

// Dest := Source with its alpha scaled by the mask at each qualifier colour (1 - mask when
// inverted), at most 255; a transparent qualifier pixel makes the Dest pixel all zero. The
// caller has checked that the three images share the pixel count.
template <typename Qualifier, typename Colour>
void WriteMaskAlpha(const T3DLut& mask, const Qualifier& qualifier, const TImage32& source, TImage32& dest,
                    bool inverted, Colour colour) {
  for (int64_t i = 0, n = dest.Size; i < n; ++i) {
    const auto& q = qualifier.Data[i];
    if (q.A == 0) {
      dest.Data[i] = TBGRAPixel32{0, 0, 0, 0};
      continue;
    }
    float r, g, b;
    colour(q, r, g, b);
    mask.ProcessColorTetrahedralSingle(r, g, b);
    float m = r;
    if (!(m >= 0.0f)) m = 0.0f;
    if (inverted) m = 1.0f - m;
    TBGRAPixel32 p = source.Data[i];
    p.A = lutdetail::LimitByte(static_cast<float>(p.A) * m);
    dest.Data[i] = p;
  }
  lutdetail::CopyMargins(source, dest);
}

// The LUT and image checks after the qualifier's: false after the report.
bool MaskAlphaReady(const T3DLut& mask, const TImage32& source, const TImage32& dest,
                    const TMaskAlphaTexts& texts, const std::string& destSizesDiffer) {
  if (mask.NumLevels <= 0 || mask.PlaneR == nullptr) {
    MessageBoxProc("Error", texts.lutMissing);
    return false;
  }
  if (dest.Data == nullptr || source.Data == nullptr) {
    MessageBoxProc("Error", texts.imageMissing);
    return false;
  }
  // The loop walks Dest and reads Source at the same pixel: both must have one size.
  if (dest.Width != source.Width || dest.Height != source.Height) {
    ShowMessage(destSizesDiffer);
    return false;
  }
  return true;
}

void Colour8(const TBGRAPixel32& q, float& r, float& g, float& b) {
  r = q.R / 255.0f;
  g = q.G / 255.0f;
  b = q.B / 255.0f;
}

void Colour16(const TRGBAPixel64& q, float& r, float& g, float& b) {
  r = q.R / 65535.0f;
  g = q.G / 65535.0f;
  b = q.B / 65535.0f;
}

std::string SizesText(const char* head, int32_t w1, int32_t h1, int32_t w2, int32_t h2) {
  return std::string(head) + std::to_string(w1) + "x" + std::to_string(h1) + " and " + std::to_string(w2) +
         "x" + std::to_string(h2);
}

}  // namespace

void T3DLut::ProcessMaskAlpha(const TImage32& qualifier, const TImage32& source, TImage32& dest) const {
  constexpr const char* kSizes = "T3DLut.ProcessMaskAlphaInverted error: Sizes differ, ";
  if (qualifier.Data == nullptr) {
    ShowMessage("T3DLut.ProcessMaskAlphaInverted error: QualifierImg.Data=nil");
    return;
  }
  if (qualifier.Size != source.Size) {
    ShowMessage(kSizes + std::to_string(qualifier.Width) + " and " + std::to_string(source.Width));
    return;
  }
  const TMaskAlphaTexts texts{"T3DLUT.ProcessMaskAlpha: LUT not initialized! Processing canceled!",
                              "T3DLUT.ProcessMaskAlpha: Image not initialized! Processing canceled!"};
  if (!MaskAlphaReady(*this, source, dest, texts,
                      kSizes + std::to_string(dest.Width) + " and " + std::to_string(source.Width)))
    return;
  WriteMaskAlpha(*this, qualifier, source, dest, false, Colour8);
}

void T3DLut::ProcessMaskAlpha64(const TImage64& qualifier, const TImage32& source, TImage32& dest) const {
  constexpr const char* kSizes = "T3DLut.ProcessMaskAlpha64 error: Sizes differ, ";
  if (qualifier.Data == nullptr) {
    ShowMessage("T3DLut.ProcessMaskAlpha64 error: QualifierImg.Data=nil");
    return;
  }
  if (qualifier.Size != source.Size) {
    ShowMessage(SizesText(kSizes, qualifier.Width, qualifier.Height, source.Width, source.Height));
    return;
  }
  const TMaskAlphaTexts texts{"T3DLUT.ProcessMaskAlpha64: LUT not initialized! Processing canceled!",
                              "T3DLUT.ProcessMaskAlpha: Image not initialized! Processing canceled!"};
  if (!MaskAlphaReady(*this, source, dest, texts,
                      SizesText(kSizes, dest.Width, dest.Height, source.Width, source.Height)))
    return;
  WriteMaskAlpha(*this, qualifier, source, dest, false, Colour16);
}

void T3DLut::ProcessMaskAlphaInverted64(const TImage64& qualifier, const TImage32& source,
                                        TImage32& dest) const {
  if (qualifier.Data == nullptr) {
    ShowMessage("T3DLut.ProcessMaskAlphaInverted64 error: QualifierImg.Data=nil");
    return;
  }
  if (qualifier.Size != source.Size) {
    ShowMessage("T3DLut.ProcessMaskAlphaInverted64 error: Sizes differ");
    return;
  }
  const TMaskAlphaTexts texts{
      "T3DLUT.ProcessMaskAlphaInverted64: LUT not initialized! Processing canceled!",
      "T3DLUT.ProcessMaskAlphaInverted64: Image not initialized! Processing canceled!"};
  if (!MaskAlphaReady(*this, source, dest, texts, "T3DLut.ProcessMaskAlphaInverted64 error: Sizes differ"))
    return;
  WriteMaskAlpha(*this, qualifier, source, dest, true, Colour16);
}

// ---- editing the painted mask ----

namespace {

// Expand and contract: the walk skips the first saturation row (grey stays as painted). The
// neighbourhood is R ± 1 (wrapping on a hue axis, else clamped to the node), G - 1 and G + 1
// (the node's own row on the last), and B ± 1 where those layers exist.
template <typename Combine>
void MaskNeighbourhoodPass(T3DLut& lut, const char* failure, Combine combine) {
  const int nR = lut.NumLevelsRH, nG = lut.NumLevelsGS, nB = lut.NumLevelsBL;
  float* plane = lut.PlaneR;
  if (plane == nullptr || nR < 1 || nB < 1) return;
  int64_t i = 0;
  int r = 0;
  try {
    if (nG >= 2) {
      const std::vector<float> copy(plane, plane + lut.NodeCount());
      for (int b = 0; b < nB; ++b)
        for (int g = 1; g < nG; ++g)
          for (r = 0; r < nR; ++r) {
            i = r + int64_t(nR) * (g + int64_t(nG) * b);
            int rs[3] = {r - 1, r, r + 1};
            if (lut.WrapHue) {
              rs[0] = (r + nR - 1) % nR;
              rs[2] = (r + 1) % nR;
            } else {
              rs[0] = std::max(rs[0], 0);
              rs[2] = std::min(rs[2], nR - 1);
            }
            const int gs[3] = {g - 1, g, g < nG - 1 ? g + 1 : g};
            const int bLow = b > 0 ? b - 1 : b, bHigh = b < nB - 1 ? b + 1 : b;
            float v = copy[i];
            for (int bb = bLow; bb <= bHigh; ++bb)
              for (const int gg : gs)
                for (const int rr : rs) v = combine.Pick(v, copy[rr + int64_t(nR) * (gg + int64_t(nG) * bb)]);
            plane[i] = combine.Finish(v, copy[i]);
          }
    }
  } catch (...) {
    ShowMessage(std::string("Exception in MaximumR, I=") + std::to_string(i) + failure + std::to_string(r));
    return;
  }
  if (lut.OnChange) lut.OnChange(&lut);
}

struct TExpand {
  static float Pick(float a, float b) { return std::max(a, b); }
  static float Finish(float v, float old) { return (v + old) / 2.0f; }
};
struct TContract {
  static float Pick(float a, float b) { return std::min(a, b); }
  static float Finish(float v, float) { return v; }
};

}  // namespace

void MaximumR(T3DLut& lut) { MaskNeighbourhoodPass(lut, " ZR=", TExpand{}); }

void MinimumR(T3DLut& lut) { MaskNeighbourhoodPass(lut, " ZRH=", TContract{}); }

void T3DLut::SmoothMaskPlane(float* plane, float strength) {
  const int nR = NumLevelsRH, nG = NumLevelsGS, nB = NumLevelsBL;
  if (plane == nullptr || nR < 1 || nG < 1 || nB < 1) return;
  try {
    const std::vector<float> padded = lutdetail::PaddedPlaneCopy(*this, plane);
    float a = 10.0f * (1.0f - strength);
    if (a < -10.0f) a = -10.0f;
    const int64_t dG = nR + 2, dB = int64_t(nR + 2) * (nG + 2);
    int64_t i = 0;
    for (int b = 0; b < nB; ++b)
      for (int g = 0; g < nG; ++g) {
        const float* row = padded.data() + (b + 1) * dB + (g + 1) * dG + 1;
        for (int r = 0; r < nR; ++r, ++i) {
          const float* c = row + r;
          // The 26 neighbours summed as singles, blue slowest and red fastest.
          float s = 0.0f;
          for (int db = -1; db <= 1; ++db)
            for (int dg = -1; dg <= 1; ++dg)
              for (int dr = -1; dr <= 1; ++dr)
                if (db != 0 || dg != 0 || dr != 0) s += c[db * dB + dg * dG + dr];
          // A node inside a mostly selected region keeps its value, so smoothing does not eat
          // into solid areas.
          if (s >= 16.0f) continue;
          plane[i] = (a * c[0] + s) / (a + 30.0f);
        }
      }
  } catch (...) {
    ShowMessageProc("Exception in T3DLut.SmoothMaskPlane");
  }
}

void FillMaskLut(T3DLut& lut) {
  if (lut.PlaneR == nullptr) return;
  const int64_t n = lut.NodeCount();
  std::fill(lut.PlaneR, lut.PlaneR + n, 1.0f);
  std::fill(lut.PlaneG, lut.PlaneG + n, 1.0f);
  std::fill(lut.PlaneB, lut.PlaneB + n, 1.0f);
  if (lut.OnChange) lut.OnChange(&lut);
}

void InvertLut(T3DLut& lut) {
  for (int64_t i = 0, n = AnyShapeCount(lut); i < n; ++i) {
    lut.PlaneR[i] = 1.0f - lut.PlaneR[i];
    lut.PlaneG[i] = 1.0f - lut.PlaneG[i];
    lut.PlaneB[i] = 1.0f - lut.PlaneB[i];
  }
}

}  // namespace chromlet
