// The developer views' FFT: a radix-2 transform of up to 131072 real samples with the
// four-term Blackman-Harris window, a spectrum resampled onto a logarithmic frequency axis,
// and the spatial spectrum of an image along its rows and columns. Main thread only.
// Depends on core only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Images64.h"
#include "core/Sample32.h"

namespace chromlet {

class TFFTClass {
 public:
  static constexpr int32_t kMaxSize = 131072;
  static constexpr int32_t kBufferLength = kMaxSize + 1;

  // Allocates every buffer for the largest size; when that fails it reports "Error: Not enough
  // memory for TFFTClass.Alloc!" and the transform does nothing.
  TFFTClass();
  ~TFFTClass();
  TFFTClass(const TFFTClass&) = delete;
  TFFTClass& operator=(const TFFTClass&) = delete;

  bool Allocated() const { return bitReverse_ != nullptr; }
  int32_t Size() const { return n_; }
  int32_t Bits() const { return bits_; }
  float SampleRate = 44100.0f;

  // N := the largest power of two not above min(n, 131072) (1 for n below 2); fills the
  // bit-reversal and twiddle tables.
  void SetSize(int32_t n);
  // The first N values of the sample (0 past its end) into the real input; the imaginary input
  // is cleared.
  void SetInput(const TSample32& sample);
  void SetInput(const float* values, int32_t count);
  // Real input × 0.35875 − 0.48829 cos(2πi/(N−1)) + 0.14128 cos(4πi/(N−1)) − 0.01168 cos(6πi/(N−1)).
  void ApplyWindow();
  // In-place decimation in time; each span's twiddle turns by e^(+2πi/span), so for a real
  // input the output is the complex conjugate of the e^(−2πi kn/N) transform.
  void Perform_FFT();
  // The output's length L of bins on a logarithmic axis from lowest to highest: bin i spans the
  // FFT bins round(f_i / rate × N) .. round(f_(i+1) / rate × N), f_i = lowest × 2^(log2(highest /
  // lowest) × i / L), and holds their mean magnitude / 512 (weighting 1: × √f_i / 25, weighting
  // 2: × f_i / 600). Bins from the first whose end reaches N on stay 0.
  void GetSpectrum(TSample32& output, float lowest, int32_t weighting, float rate, float highest) const;

  const double* RealInput() const { return realIn_.get(); }
  const double* RealOutput() const { return realOut_.get(); }
  const double* ImagOutput() const { return imagOut_.get(); }

 private:
  int32_t n_ = 0;
  int32_t bits_ = 0;
  std::unique_ptr<int32_t[]> bitReverse_;
  std::unique_ptr<double[]> realIn_, imagIn_, realOut_, imagOut_;
  // For span j: 2·sin²(π/j) and sin(2π/j), forward and inverse (the latter for −2π/j).
  std::unique_ptr<double[]> alpha_, beta_, inverseAlpha_, inverseBeta_;
  std::unique_ptr<double[]> spectrum_;
  std::unique_ptr<double[]> window_;  // the window's factors for the current N
  // The last axis GetSpectrum mapped: its FFT-bin edges and the weights of its bins.
  struct TAxisCache {
    int32_t Length = 0, N = 0, Weighting = -1;
    float Lowest = 0, Rate = 0, Highest = 0;
    std::vector<int32_t> Edges;
    std::vector<double> Factors;
  };
  mutable TAxisCache axis_;
};

// The spatial spectrum of a 16-bit image into output (cleared first, then normalised to its
// largest magnitude): FFTs of 1024 samples, half overlapped, along every row between the top
// and bottom margins (from the left margin, stopping one short of the right margin) and down
// every column between the left and right margins; a sample is (green − 32768) / 4. The axis:
// rate R = 16 × width, highest R / 2, lowest (R / 2) / divisions, weighting 2. Rows or columns
// shorter than 1025 pixels between their margins add nothing. A failure reports "Exception in
// CalcImage32FFT".
void CalcImage32FFT(const TImage64& image, TSample32& output, int32_t divisions);

}  // namespace chromlet
