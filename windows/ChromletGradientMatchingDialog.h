// Gradient matching without the toolkit: the swatch check, the polar conversions of the
// current grid colour model, the analyzer pair's preparation and the matching that writes the
// Luminance and SatLuma curves, the A/B grid, the saturation knob and the R, G, B curves of the
// preset. The dialog is windows/gui/ChromletGradientMatchingDialog; it runs the same host as
// the colour match (TColorMatchHost).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/Images128.h"
#include "matching/GradientAnalyzer.h"
#include "windows/ColorMatchingProfile.h"

namespace chromlet {

enum TGradientControlIndex : int32_t {
  gcLuminance,
  gcABHue,
  gcHueVariability,
  gcSatVariability,
  gcVariability,
  gcSaturation,
  gcRGBCurves,
  kGradientControlCount
};
extern const TMatchControl kGradientControls[kGradientControlCount];

struct TGradientMatchSettings {
  int32_t Values[kGradientControlCount];
  int32_t ColorModel = 10;
  TGradientMatchSettings();
  float Position(int32_t control) const;
  void Reset();   // Variability and Saturation to their resets
  void ToZero();  // "to zero": Luminance 0, A/B Hue 0, variabilities 100, Saturation and RGB Curves 0
};

// The current grid model in the analyzers' polar form: hue = angle of (X, Y) / 2π − 0.125 in
// 0..1, chroma = length / 100 (at most 1), lightness / 100; and back.
void GradientRGBToPolar(float r, float g, float b, float& hue, float& chroma, float& lightness);
void GradientPolarToRGB(float hue, float chroma, float lightness, float& r, float& g, float& b);
// The model's (L, X, Y) with L first: the conversion CompareGradients takes.
void GradientRGBToModel(float r, float g, float b, float& l, float& x, float& y);

// The first failing check's text, or empty when the swatches allow matching.
std::string CheckGradientSwatches(const TDoubleGradientAnalyzer& analyzer);

// The reference analyzer (Target) from the global swatches; the local swatches mapped through
// mapSource (stage LUT 1; none: as they are) into the source analyzer.
void PrepareGradientAnalyzers(TDoubleGradientAnalyzer& analyzer, const TImage128& local, const TImage128& global,
                              const std::function<void(TImage128&)>& mapSource);

// The matching; false (preset untouched) when the check fails or nothing can be written.
bool ApplyGradientMatching(TColorMatchHost& host, TDoubleGradientAnalyzer& analyzer,
                           const TGradientMatchSettings& settings);

}  // namespace chromlet
