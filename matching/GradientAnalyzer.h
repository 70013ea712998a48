// Gradient analysis: an ordered set of swatches from dark to light described per lightness
// level 0..255 by a lower and an upper bound of hue and saturation, interpolated between the
// swatches and widened over a 25-level window; and a pair of such gradients (source and
// target) brought onto common ranges and compared. The drawing goes into a TImage32. Engine
// code: no toolkit.
//
// Bound entries hold (c0, c1, c2) of a colour model: c0 a hue in turns (it may leave 0..1
// after unwrapping), c1 a saturation or chroma 0..1, c2 a lightness 0..1.
#pragma once

#include <array>
#include <cstdint>

#include "core/Images.h"
#include "core/Images128.h"

namespace chromlet {

// R, G, B (0..1) to three model values, or back.
using TColorModelConversion = void (*)(float a, float b, float c, float& x, float& y, float& z);

struct TGradientBound {
  float C0 = 0, C1 = 0, C2 = 0;
};

class TGradientAnalyzer {
 public:
  static constexpr int32_t kLevels = 256;
  static constexpr int32_t kWindow = 25;  // levels over which the bounds are widened

  TGradientAnalyzer();  // RGBToHSL / HSLToRGB, all numbers zero

  // The swatches are the pixels of the record (B, G, R, A singles). Replaces every field.
  void CalculateGradientBounds(const TImage128& colors);
  // Mean of the lower and upper entry of level round(lightness × 255) (limited to 0..255), c0
  // replaced by its fractional part (sign kept).
  void GetMidColor(float lightness, float& c0, float& c1, float& c2) const;
  void ShiftHue(float delta);
  int32_t HueToRow(int32_t height, float hue, float max, float min) const;
  int32_t SatToRow(int32_t height, float saturation, float max, float min) const;
  // Both entries of a level through FromModel and then the conversion (to a model whose second
  // and third outputs are the chroma axes); the hue interval runs from hueB up to hueA.
  void GetLevelHueChroma(TColorModelConversion conversion, int32_t level, float& hueA,
                         float& hueB, float& chromaA, float& chromaB) const;

  TColorModelConversion ToModel;
  TColorModelConversion FromModel;
  float HueMin = 0, HueMax = 0, SatMin = 0, SatMax = 0;
  int32_t FirstLevel = 0, LastLevel = 0;
  std::array<TGradientBound, kLevels> LowerBounds{};
  std::array<TGradientBound, kLevels> UpperBounds{};
};

// Draws the analyzer into the image: hue grid lines and the hue band in the upper half, the
// saturation band in the lower half, one column per level. Pixels outside the image are
// skipped, so any size is safe.
void DrawGradientAnalyzer(const TGradientAnalyzer& analyzer, TImage32& image, float hueMin,
                          float satMax, float satMin, float hueMax);

class TDoubleGradientAnalyzer {
 public:
  TDoubleGradientAnalyzer() = default;

  void SetColorModelConversion(TColorModelConversion toModel, TColorModelConversion fromModel);
  // The common ranges of Source and Target and MeanHueShift, which it returns.
  float CalculateRanges();
  int32_t HueRow(int32_t height, float hue) const;
  int32_t SatRow(int32_t height, float saturation) const;
  // Over the common levels: the target's mean chroma, the mean hue difference (source minus
  // target, each wrapped into −0.5..0.5) and the source's hue and chroma ranges. Without a
  // common level the first two are 0 and the ranges are left as they were.
  void CompareGradients(TColorModelConversion conversion, float& targetMeanChroma,
                        float& meanHueDifference, float& sourceHueMin, float& sourceHueMax,
                        float& sourceChromaMin, float& sourceChromaMax) const;

  TGradientAnalyzer Source;
  TGradientAnalyzer Target;
  float HueMin = 0, HueMax = 0, SatMin = 0, SatMax = 0;
  float MeanHueShift = 0;
};

}  // namespace chromlet
