// The painted HSL mask: filling it from a selection, painting it, drawing it. Node (h, s, l) is
// entry h + nH × (s + nS × l) of each plane (hue fastest, as red in an RGB LUT).
#include "lut/Lib3DLUT_HSLMask.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "core/ImagesColorModels.h"
#include "core/ShowMessageUniversal.h"
#include "lut/Lib3DLUT.h"

namespace chromlet {

namespace {

constexpr uint16_t kSelectedAlpha = 30000;  // a pixel above this alpha word is selected
constexpr float kMinPeak = 25.0f;           // m, the fullest node's count, is limited to these
constexpr float kMaxPeak = 2500.0f;
constexpr float kDrawLevel = 0.1f;  // a node above this is drawn

bool HasGrid(const T3DLut& mask) {
  return mask.PlaneR && mask.PlaneG && mask.PlaneB && mask.NumLevelsRH > 0 &&
         mask.NumLevelsGS > 0 && mask.NumLevelsBL > 0 && mask.NodeCount() <= mask.NumPoints;
}

int64_t NodeIndex(const T3DLut& mask, int32_t h, int32_t s, int32_t l) {
  return h + int64_t(mask.NumLevelsRH) * (s + int64_t(mask.NumLevelsGS) * l);
}

// The node index on an axis of n nodes for v in 0..1 scaled to n − 1; outside values and NaN
// are held to the axis.
template <class TRound>
int32_t AxisIndex(float v, int32_t n, TRound round) {
  const float x = round(float(n - 1) * v);
  if (!(x > 0.0f)) return 0;
  return x >= float(n - 1) ? n - 1 : int32_t(x);
}

int32_t RoundedIndex(float v, int32_t n) {
  return AxisIndex(v, n, [](float x) { return std::nearbyint(x); });
}
int32_t TruncatedIndex(float v, int32_t n) {
  return AxisIndex(v, n, [](float x) { return std::trunc(x); });
}

void AddToNode(T3DLut& mask, float addR, float addG, float addB, float r, float g, float b) {
  float h, s, l;
  RGBToHSL(r, g, b, h, s, l);
  const int64_t i = NodeIndex(mask, RoundedIndex(h, mask.NumLevelsRH),
                              RoundedIndex(s, mask.NumLevelsGS), RoundedIndex(l, mask.NumLevelsBL));
  mask.PlaneR[i] += addR;
  mask.PlaneG[i] += addG;
  mask.PlaneB[i] += addB;
}

// Each of R, G, B into 0..1; NaN becomes 0.
void ClampPlanes01(T3DLut& mask) {
  const int64_t n = mask.NodeCount();
  for (float* plane : {mask.PlaneR, mask.PlaneG, mask.PlaneB})
    for (int64_t i = 0; i < n; ++i) plane[i] = !(plane[i] >= 0.0f) ? 0.0f : std::min(plane[i], 1.0f);
}

}  // namespace

void NotifyLutChanged(T3DLut& lut) {
  if (lut.OnChange) lut.OnChange(&lut);
}

void AddToHSLNode(T3DLut& mask, float addR, float addG, float addB, float r, float g, float b) {
  if (!HasGrid(mask)) return;
  AddToNode(mask, addR, addG, addB, r, g, b);
  NotifyLutChanged(mask);
}

void MaskFromAlphaSelection(const TImage64& image, T3DLut& mask) {
  if (!HasGrid(mask)) return;
  mask.Clear();
  if (image.Data) {
    for (int32_t i = 0; i < image.Size; ++i) {
      const TRGBAPixel64& p = image.Data[i];
      if (p.A > kSelectedAlpha)
        AddToNode(mask, 1, 1, 1, float(p.R) / 65535.0f, float(p.G) / 65535.0f,
                  float(p.B) / 65535.0f);
    }
  }
  const float m = std::clamp(mask.MaxValue(), kMinPeak, kMaxPeak);
  mask.ScaleChannels(kMinPeak / m, kMinPeak / m, kMinPeak / m);
  mask.ScaleAndOffset(1.0f, -1.0f);
  ClampPlanes01(mask);
  // Once for the whole selection rather than once a pixel.
  NotifyLutChanged(mask);
}

void SplatHSLNeighbourhood(T3DLut& mask, int32_t radiusH, int32_t radiusS, int32_t radiusL,
                           float valueR, float valueG, float valueB, float r, float g, float b) {
  if (!HasGrid(mask)) return;
  const int32_t nH = mask.NumLevelsRH, nS = mask.NumLevelsGS, nL = mask.NumLevelsBL;
  float h, s, l;
  RGBToHSL(r, g, b, h, s, l);
  const int32_t iH = TruncatedIndex(h, nH), iS = TruncatedIndex(s, nS), iL = TruncatedIndex(l, nL);
  auto set = [&](int32_t hue, int32_t sat, int32_t light) {
    const int64_t i = NodeIndex(mask, hue, sat, light);
    mask.PlaneR[i] = valueR;
    mask.PlaneG[i] = valueG;
    mask.PlaneB[i] = valueB;
  };
  const int32_t lFirst = std::max(0, iL - radiusL), lLast = std::min(nL - 1, iL + radiusL + 1);
  const int32_t sFirst = std::max(0, iS - radiusS), sLast = std::min(nS - 1, iS + radiusS + 1);
  for (int32_t light = lFirst; light <= lLast; ++light) {
    for (int32_t sat = sLast; sat >= sFirst; --sat) {
      if (sat == 0) {
        // The grey axis: every hue is the same colour.
        for (int32_t hue = 0; hue < nH; ++hue) set(hue, sat, light);
        continue;
      }
      // The hue axis wraps both ways (a plain remainder would go negative below index 0).
      for (int64_t hue = int64_t(iH) - radiusH; hue <= int64_t(iH) + radiusH + 1; ++hue)
        set(int32_t(((hue % nH) + nH) % nH), sat, light);
    }
  }
  NotifyLutChanged(mask);
}

void HSLGridCoordinates(const T3DLut& mask, int32_t iH, int32_t iS, int32_t iL, float& h,
                        float& s, float& l) {
  h = float(iH) / float(mask.NumLevelsRH - 1);
  s = float(iS) / float(mask.NumLevelsGS - 1);
  l = float(iL) / float(mask.NumLevelsBL - 1);
}

// Discs of the lightness layers, bottom to top, each painted back half first (outer rings
// first) and then front half (inner rings first), so nearer rings cover farther ones. A ring
// node draws a vertical stroke to the layer above and a spoke to the next inner ring.
void Draw3DLUTHSLMask(TImage32& image, const T3DLut& mask, float tilt, float rotation) {
  if (!image.Data || image.Width <= 0 || image.Height <= 0) return;
  int32_t y = 0;
  try {
    image.DrawVerticalGradient(0, 64, 255);
    const int32_t nH = mask.NumLevelsRH, nS = mask.NumLevelsGS, nL = mask.NumLevelsBL;
    // Fewer than two nodes on an axis leave nothing to place (and no step to divide by).
    if (!HasGrid(mask) || nH < 2 || nS < 2 || nL < 2) return;
    const int32_t W = image.Width, H = image.Height;

    const double tv = std::nearbyint(double(tilt) * 40.0);
    const int32_t t = tv >= 80.0 ? 80 : (tv >= 2.0 ? int32_t(tv) : 2);
    const int64_t G = int64_t(H) * (100 - t) / 100 - 1;
    const int64_t y0 = int64_t(H) * (100 - t / 2) / 100;
    const int32_t cx = W / 2, rx = W / 2 - 1;
    const int64_t ry = (int64_t(H) * t / 100) / 2 - 2;
    const int32_t dy = int32_t(G / (nL - 1) + 1);

    constexpr double kTurn = 2.0 * std::numbers::pi;
    double rot = std::isfinite(rotation) ? double(rotation) : 0.0;
    // 20π at a time while negative (all at once, so a huge value cannot stall), then only the
    // fraction of a turn above one turn.
    if (rot < 0) rot += 10.0 * kTurn * std::ceil(-rot / (10.0 * kTurn));
    if (rot > kTurn) rot = (rot / kTurn - std::floor(rot / kTurn)) * kTurn;
    const int64_t s0 = int64_t(std::nearbyint((1.25 - rot / kTurn) * nH)) + 10 * int64_t(nH);

    auto value = [&](int32_t h, int32_t s, int32_t l) { return mask.PlaneR[NodeIndex(mask, h, s, l)]; };
    for (int32_t iL = 0; iL < nL; ++iL) {
      const int32_t yL = int32_t(y0 - iL * G / (nL - 1));
      auto position = [&](int64_t d, int32_t iS, int32_t& px, int32_t& py) {
        const double theta = rot + double(d) / nH * kTurn;
        px = cx + int32_t(std::nearbyint(std::sin(theta) * rx * iS / (nS - 1)));
        py = yL + int32_t(std::nearbyint(std::cos(theta) * double(ry) * iS / (nS - 1)));
      };
      auto node = [&](int64_t d, int32_t iS) {
        const int32_t h = int32_t(d % nH);
        int32_t x;
        position(d, iS, x, y);
        const uint32_t colour =
            HSLByteToBGRA(h * 255 / (nH - 1), iS * 255 / (nS - 1), iL * 255 / (nL - 1));
        const float v = value(h, iS, iL);
        const float vS = iS + 1 < nS ? value(h, iS + 1, iL) : 0.0f;
        const float vL = iL > 0 ? value(h, iS, iL - 1) : 0.0f;
        if ((v > kDrawLevel || vS > kDrawLevel) && iL < nL - 2) {
          // On an image of a few pixels a node can lie outside; the lines clip themselves.
          if (x >= 0 && x < W && y >= 0 && y < H) image.Pixel(x, y) = PackedToPixel(colour);
          if (v + vS >= 1.0f) image.DrawLine(x, y, x, y - dy, colour);
          else image.DrawLineBlend(x, y, x, y - dy, colour);
        }
        if (iL < nL - 1 && (v > kDrawLevel || vL > kDrawLevel) && iS > 0) {
          int32_t x2, y2;
          position(d, iS - 1, x2, y2);
          if (v + vL >= 1.0f) image.DrawLine(x, y, x2, y2, colour);
          else image.DrawLineBlend(x, y, x2, y2, colour);
        }
      };
      const int64_t half = nH / 2;
      for (int64_t d = s0; d < s0 + half; ++d)
        for (int32_t iS = nS - 1; iS >= 0; --iS) node(d, iS);
      for (int64_t d = s0 + half; d < s0 + 2 * half; ++d)
        for (int32_t iS = 0; iS < nS; ++iS) node(d, iS);
    }
  } catch (...) {
    ShowMessage("Exception in Draw3DLUTHSLMask, Y=" + std::to_string(y));
  }
}

}  // namespace chromlet
