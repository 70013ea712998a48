/*
 * Maps equaliser band settings to plot pixels and back, and computes a filter's response for
 * drawing. Frequencies are placed by octaves above MinFrequency, so the frequency mappings and
 * sub-value 0 rest on the same octave span, while gains scale linearly. The sub-value writer
 * changes the passed band; the other functions only read their arguments.
 */
#include "components/EQFrequencyPlot.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace chromlet {

namespace {
// Gives 0 for a zero or infinite ratio and for equal limits; code that divides by the span tests
// for 0 first.
double Octaves(const TEQAxis& axis) {
  const double ratio = double(axis.MaxFrequency) / double(axis.MinFrequency);
  return ratio > 0 && std::isfinite(ratio) ? std::log2(ratio) : 0.0;
}
}  // namespace

int32_t EQFrequencyToX(const TEQAxis& axis, int32_t width, double frequency) {
  // Written as a negation so that NaN also gives 0. The width test keeps the clamp's upper limit
  // at 1 or more.
  if (!(frequency >= 20.0) || width < 3) return 0;
  const double octaves = Octaves(axis);
  if (octaves == 0.0) return 1;
  const double x = std::log2(frequency / axis.MinFrequency) / octaves * (width - 2) + 1;
  return 1 + int32_t(std::nearbyint(std::clamp(x, 1.0, double(width - 2))));
}

int32_t EQXToFrequency(const TEQAxis& axis, int32_t width, int32_t x) {
  if (width < 3) return int32_t(std::nearbyint(std::clamp(double(axis.MinFrequency), 20.0, 20000.0)));
  const double f = axis.MinFrequency * std::exp2(double(x - 1) / double(width - 2) * Octaves(axis));
  return int32_t(std::nearbyint(std::clamp(f, 20.0, 20000.0)));
}

int32_t EQDBToY(const TEQAxis& axis, int32_t height, double dB) {
  if (!(axis.ViewDBRange != 0)) return 1;
  // ViewDBRange is the span on each side of 0: at height 202 and range 24, +24 dB gives 1, 0 gives
  // 101 and -24 gives 201.
  return int32_t(std::nearbyint((0.5 - dB / axis.ViewDBRange / 2) * (height - 2))) + 1;
}

double EQYToDB(const TEQAxis& axis, int32_t height, int32_t y) {
  if (height < 3) return 0.0;
  return (0.5 - double(y - 1) / double(height - 2)) * 2.0 * axis.ViewDBRange;
}

float EQBandSubValue(const TEQAxis& axis, const TEQBand& band, int32_t k, bool editablePoles) {
  switch (k) {
    case 0: {
      const double octaves = Octaves(axis);
      if (octaves == 0.0 || band.Frequency <= 0) return 0.0f;
      return float(std::log2(band.Frequency / double(axis.MinFrequency)) / octaves);
    }
    case 1:
      return axis.GainDBRange != 0 ? band.Gain / axis.GainDBRange / 2 + 0.5f : 0.5f;
    case 2:
      return editablePoles ? float(band.Poles) : band.Width;
    default:
      return -1.0f;
  }
}

bool EQSetBandSubValue(const TEQAxis& axis, TEQBand& band, int32_t k, float v, bool editablePoles) {
  if (!std::isfinite(v)) return false;
  switch (k) {
    case 0: {
      const double f = axis.MinFrequency * std::exp2(double(v) * Octaves(axis));
      // The clamp keeps the conversion to int32_t in range and the frequency positive, as the
      // logarithm in EQBandSubValue needs.
      band.Frequency = int32_t(std::nearbyint(std::clamp(f, 1.0, 1e9)));
      return true;
    }
    case 1:
      band.Gain = (2 * v - 1) * axis.GainDBRange;
      return true;
    case 2:
      if (editablePoles)
        band.Poles = int32_t(std::nearbyint(std::clamp(v, -1e6f, 1e6f)));
      else
        band.Width = v;
      return true;
    default:
      return false;
  }
}

double EQFilterMagnitude(const TEQBandFilter& filter, double frequency, double rate) {
  if (!(rate > 0)) return 1.0;
  const double w = 2.0 * std::numbers::pi * frequency / rate;
  const std::complex<double> z1 = std::polar(1.0, -w), z2 = std::polar(1.0, -2 * w);
  double magnitude = 1.0;
  const int32_t count = std::clamp(filter.StageCount, 0, kEQMaxStages);
  for (int32_t s = 0; s < count; ++s) {
    const TIIRBand& b = filter.Stages[size_t(s)];
    const std::complex<double> num = double(b.B0) + double(b.B1) * z1 + double(b.B2) * z2;
    const std::complex<double> den = double(b.A0) + double(b.A1) * z1 + double(b.A2) * z2;
    // Stages run in series, so their magnitudes multiply; a zero denominator skips the stage to
    // avoid the division.
    if (std::abs(den) > 0) magnitude *= std::abs(num) / std::abs(den);
  }
  return magnitude;
}

}  // namespace chromlet
