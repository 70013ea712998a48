// What the Mask page shows for each mask type, the randomizer's ramp, and the hidden Discrete
// Colors page's LUT. No toolkit.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <string_view>

namespace chromlet {

class T3DLut;
class TGradientAnalyzer;

inline constexpr int32_t kMaskTypeCount = 23;
inline constexpr int32_t kMaskHSPType = 20, kMaskLCHType = 21, kMask3DHSLType = 22;

// The selector's item of a type (0..22), English.
std::string_view MaskTypeName(int32_t type);

struct TMaskTypeLayout {
  bool LinearSegments = false;  // curve 1 in straight segments
  bool ReferencePlate = false;  // the reference colour, its picker and H-/H+/S-/S+
  bool Show3D = false;          // the 3D panel and view in place of curve 1
  bool ThreeCurves = false;     // curves 2 and 3 and the three curve switches
  int32_t Curve1Height = 230;   // 80 when curve 2 shows
  int32_t Scale1 = 8;           // the scale behind curve 1 (23, 24: the hue strips)
};
TMaskTypeLayout MaskTypeLayoutOf(int32_t type);

// The randomizer's two ramp ends from the key histogram's first and last occupied bins; each
// random range that comes out 0 or negative counts as 0.
struct TMaskRamp {
  int32_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
};
TMaskRamp RandomMaskRamp(int32_t first, int32_t last, std::mt19937& random);

// The reference colour after H-, H+, S- or S+ (0..3): HSP2 hue ±0.005 wrapping, saturation
// ±0.01 clamped. Colour and result are TColor (red in the low byte).
uint32_t StepMaskReferenceColor(uint32_t color, int32_t button);

// What the picker keys the HSP (HSP2p hue, saturation, luma / 100) and LCH (hue, chroma / 128,
// lightness / 100) masks' curves from; a colour 0..1 already through the mask-key LUT. Other
// types: zeros.
struct TMaskKey {
  float Hue = 0, Saturation = 0, Lightness = 0;
};
TMaskKey MaskKeyOfColor(int32_t type, float r, float g, float b);

// ---- The Discrete Colors page ----
// L·2.55, a·1.27 + 128, b·1.27 + 128 in bytes 0, 1, 2 (a TColor in, red in the low byte).
uint32_t ColorToLabBytes(uint32_t color);

struct TKulerPair {
  uint32_t Source = 0, Target = 0;  // TColor
  bool Active = false;              // the target shape is visible
  int32_t Priority = 0;             // -100..100
  int32_t Variation = 0;            // -100..100
  int32_t LumRange = 0;             // 0..100
  float PriorityPosition = 0.5f;    // the priority knob's position 0..1
};
struct TKulerSettings {
  std::array<TKulerPair, 5> Pairs{};
  bool Total = false;          // "Total" mode, else "Selective"
  int32_t VariationLimit = 50;
  int32_t Luminosity = 0;      // 0..255
  int32_t Smoothing = 2;       // the smoothing item: 0 none, 1 x1, 2 x5, 3 x10, 4 x25
};
// Pair k alone (0..4) as a mask, or every pair (-1), into the LUT's nodes.
void CalcLutKuler(T3DLut& lut, const TKulerSettings& settings, int32_t k);
int32_t KulerChromaWeight(int32_t priority);

// The 3D mask of the volume the local swatches span: a node (hue, saturation, lightness of its
// place) is selected when its level lies within the analyzer's valid levels and its hue and
// chroma within that level's bounds (widened by 0.01 and 0.1); it and its lightness neighbours
// get 1 in the three planes. False, and the mask untouched, when the valid levels span fewer
// than 10.
bool MaskFromSwatchGradient(const TGradientAnalyzer& analyzer, T3DLut& mask);

}  // namespace chromlet
