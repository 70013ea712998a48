// The equaliser plot's toolkit-free half: its bands and their sub-values, the logarithmic
// frequency axis and the dB axis of a plot area from 1 to size − 2, and the magnitude of a
// band's biquad stages at a frequency. The widget is components/gui/EQFrequencyPlot.h.
// Depends on core only.
#pragma once

#include <array>
#include <cstdint>

#include "core/Sample32.h"

namespace chromlet {

inline constexpr int32_t kEQMaxBands = 8;
inline constexpr int32_t kEQMaxStages = 4;

struct TEQBand {
  int32_t Frequency = 1000;  // Hz
  float Gain = 0.0f;         // dB
  float Width = 0.5f;        // 0..1
  int32_t Poles = 0;
};

// A band's filter: up to four biquad stages (b0, b1, b2 over 1, a1, a2) from which the
// response is drawn; none means flat.
struct TEQBandFilter {
  std::array<TIIRBand, kEQMaxStages> Stages{};
  int32_t StageCount = 0;
};

struct TEQAxis {
  float MinFrequency = 30.0f;
  float MaxFrequency = 20000.0f;
  float ViewDBRange = 24.0f;
  float GainDBRange = 18.0f;
};

// 0 below 20 Hz, else 1 + round(clamp(log2(f / min) / log2(max / min) × (width − 2) + 1, 1, width − 2)).
int32_t EQFrequencyToX(const TEQAxis& axis, int32_t width, double frequency);
// min × 2^((x − 1) / (width − 2) × log2(max / min)), kept within 20 .. 20000, rounded.
int32_t EQXToFrequency(const TEQAxis& axis, int32_t width, int32_t x);
// round((0.5 − dB / ViewDBRange / 2) × (height − 2)) + 1, and its inverse.
int32_t EQDBToY(const TEQAxis& axis, int32_t height, double dB);
double EQYToDB(const TEQAxis& axis, int32_t height, int32_t y);

// Sub-value k of a band: 0 log2(frequency / min) / log2(max / min); 1 gain / GainDBRange / 2 +
// 0.5; 2 the poles when editablePoles, else the width. Other k read -1.
float EQBandSubValue(const TEQAxis& axis, const TEQBand& band, int32_t k, bool editablePoles);
// The inverse: frequency := round(min × 2^(v × log2(max / min))), gain := (2v − 1) ×
// GainDBRange, poles := round(v) or width := v. False for another k.
bool EQSetBandSubValue(const TEQAxis& axis, TEQBand& band, int32_t k, float v, bool editablePoles);

// |H(e^(iω))| of the stages at the frequency, ω = 2π f / rate; 1 without stages.
double EQFilterMagnitude(const TEQBandFilter& filter, double frequency, double rate);

}  // namespace chromlet
