/*
 * Computes radix-2 Fourier transforms of float samples and, from them, the summed spectrum of an
 * image's green channel. A TFFTClass works through its own buffers, so calls go in order: SetSize,
 * SetInput, optionally ApplyWindow, Perform_FFT, then GetSpectrum, which may be repeated with
 * other axes. CalcImage32FFT runs that sequence over overlapping blocks of rows and columns, adds
 * up the results and normalizes them once at the end.
 */
#include "components/FFT.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <vector>

#include "components/FFT_internal.h"
#include "core/ShowMessageUniversal.h"

namespace chromlet {

namespace fftdetail {
// One-shot: the next constructor clears it and takes the out-of-memory path.
bool FailNextAllocation = false;
}

namespace {

template <class T>
std::unique_ptr<T[]> Buffer() {
  // Gives null instead of throwing, which the constructor tests for; the trailing parentheses zero
  // the elements.
  return std::unique_ptr<T[]>(new (std::nothrow) T[TFFTClass::kBufferLength]());
}

constexpr int32_t kImageBlock = 1024;
constexpr int32_t kImageHop = 512;

}  // namespace

TFFTClass::TFFTClass() {
  const bool fail = fftdetail::FailNextAllocation;
  fftdetail::FailNextAllocation = false;
  if (!fail) {
    bitReverse_ = Buffer<int32_t>();
    realIn_ = Buffer<double>();
    imagIn_ = Buffer<double>();
    realOut_ = Buffer<double>();
    imagOut_ = Buffer<double>();
    alpha_ = Buffer<double>();
    beta_ = Buffer<double>();
    inverseAlpha_ = Buffer<double>();
    inverseBeta_ = Buffer<double>();
    spectrum_ = Buffer<double>();
    window_ = Buffer<double>();
  }
  if (!bitReverse_ || !realIn_ || !imagIn_ || !realOut_ || !imagOut_ || !alpha_ || !beta_ || !inverseAlpha_ ||
      !inverseBeta_ || !spectrum_ || !window_) {
    bitReverse_.reset();
    ShowMessage("Error: Not enough memory for TFFTClass.Alloc!");
    return;
  }
  SetSize(1024);
}

TFFTClass::~TFFTClass() = default;

void TFFTClass::SetSize(int32_t n) {
  if (!Allocated()) return;
  n = std::min(n, kMaxSize);
  // Rounds down to a power of two, as the bit reversal and span doubling require: 1000 gives 512
  // with 9 bits, and anything below 2 gives 1.
  n_ = 1;
  bits_ = 0;
  while (n_ * 2 <= n) {
    n_ *= 2;
    ++bits_;
  }
  for (int32_t i = 0; i < n_; ++i) {
    int32_t r = 0;
    // Mirrors the low bits_ bits: for size 8, index 3 (011) maps to 6 (110).
    for (int32_t b = 0; b < bits_; ++b) r |= ((i >> b) & 1) << (bits_ - 1 - b);
    bitReverse_[i] = r;
  }
  for (int32_t j = 1; j <= n_; ++j) {
    // The tables are indexed by the span itself, so entry n_ is used too. The squared half-angle
    // sine gives 1 - cos without losing digits at large spans.
    const double half = std::sin(std::numbers::pi / j);
    alpha_[j] = 2.0 * half * half;
    beta_[j] = std::sin(2.0 * std::numbers::pi / j);
    inverseAlpha_[j] = alpha_[j];
    inverseBeta_[j] = -beta_[j];
  }
  // Dividing by n_ - 1 makes both ends equal, 0.00006, with the curve's peak of 1 midway; size 1
  // would divide by zero.
  const double k = n_ > 1 ? 2.0 * std::numbers::pi / double(n_ - 1) : 0.0;
  for (int32_t i = 0; i < n_; ++i)
    window_[i] = 0.35875 - 0.48829 * std::cos(k * i) + 0.14128 * std::cos(2 * k * i) - 0.01168 * std::cos(3 * k * i);
  // No real size is 0, so GetSpectrum rebuilds its edges after a resize.
  axis_.N = 0;
}

void TFFTClass::SetInput(const TSample32& sample) { SetInput(sample.Data, sample.Data ? sample.Length : 0); }

void TFFTClass::SetInput(const float* values, int32_t count) {
  if (!Allocated()) return;
  for (int32_t i = 0; i < n_; ++i) {
    realIn_[i] = values != nullptr && i < count ? double(values[i]) : 0.0;
    imagIn_[i] = 0.0;
  }
}

void TFFTClass::ApplyWindow() {
  // The window multiplies in place, so apply it once per SetInput. A single sample would shrink to
  // 0.00006 of its value and is left alone.
  if (!Allocated() || n_ < 2) return;
  for (int32_t i = 0; i < n_; ++i) realIn_[i] *= window_[i];
}

void TFFTClass::Perform_FFT() {
  if (!Allocated()) return;
  try {
    double* re = realOut_.get();
    double* im = imagOut_.get();
    for (int32_t i = 0; i < n_; ++i) {
      // Bit-reversed order lets the passes below combine results in place, while the input buffers
      // stay intact.
      re[bitReverse_[i]] = realIn_[i];
      im[bitReverse_[i]] = imagIn_[i];
    }
    // Each pass joins neighbouring half-size transforms: size 8 takes spans 2, 4 and 8. The output
    // is not divided by n_.
    for (int32_t span = 2; span <= n_; span *= 2) {
      const int32_t half = span / 2;
      const double alpha = alpha_[span];
      const double beta = beta_[span];
      double wr = 1.0, wi = 0.0;
      for (int32_t m = 0; m < half; ++m) {
        for (int32_t i = m; i < n_; i += span) {
          const int32_t j = i + half;
          const double tr = wr * re[j] - wi * im[j];
          const double ti = wr * im[j] + wi * re[j];
          re[j] = re[i] - tr;
          im[j] = im[i] - ti;
          re[i] += tr;
          im[i] += ti;
        }
        // w × e^(iθ), θ = 2π/span: cos θ = 1 − alpha, sin θ = beta.
        const double w = wr;
        // The copy in w keeps the old wr, which the update of wi still needs.
        wr -= alpha * wr + beta * wi;
        wi += beta * w - alpha * wi;
      }
    }
  } catch (...) {
    ShowMessage("Exception in TFFTClass.Perform_FFT");
  }
}

void TFFTClass::GetSpectrum(TSample32& output, float lowest, int32_t weighting, float rate, float highest) const {
  if (output.Data == nullptr || output.Length <= 0) return;
  output.Clear();
  if (!Allocated() || !(lowest > 0) || !(highest > lowest) || !(rate > 0) || !std::isfinite(highest)) return;
  try {
    const int32_t length = output.Length;
    TAxisCache& a = axis_;
    // The edges are kept while size and arguments stay the same, which pays off when
    // CalcImage32FFT repeats one call for each block.
    if (a.Length != length || a.N != n_ || a.Weighting != weighting || a.Lowest != lowest || a.Rate != rate ||
        a.Highest != highest) {
      // The bins' FFT-bin edges and weights, up to the first whose end reaches N.
      a.Edges.clear();
      a.Factors.clear();
      const double g = std::log2(double(highest) / lowest);
      auto frequency = [&](int32_t i) { return lowest * std::exp2(g * i / length); };
      a.Edges.push_back(int32_t(std::nearbyint(frequency(0) / rate * n_)));
      for (int32_t i = 0; i < length; ++i) {
        const double last = std::nearbyint(frequency(i + 1) / rate * n_);
        // Tested before the conversion to int; output values from here on keep the 0 set by Clear.
        if (last >= n_) break;
        a.Edges.push_back(int32_t(last));
        const double f = frequency(i);
        // The factor follows the frequency where the output bin starts: weighting 1 reaches 1 at
        // 625, weighting 2 at 600.
        a.Factors.push_back(weighting == 1 ? std::sqrt(f) / 25.0 : weighting == 2 ? f / 600.0 : 1.0);
      }
      a.Length = length, a.N = n_, a.Weighting = weighting, a.Lowest = lowest, a.Rate = rate, a.Highest = highest;
    }
    for (size_t i = 0; i < a.Factors.size(); ++i) {
      const int32_t m0 = a.Edges[i], m1 = a.Edges[i + 1];
      double sum = 0.0;
      // Both edges are included, so neighbouring output bins share an FFT bin and the divisor
      // below is at least 1.
      for (int32_t m = m0; m <= m1; ++m) sum += std::sqrt(realOut_[m] * realOut_[m] + imagOut_[m] * imagOut_[m]);
      output.Data[i] = float(sum / double(m1 - m0 + 1) / 512.0 * a.Factors[i]);
    }
  } catch (...) {
    // Drops a half-built table together with its key, so it cannot pass for a finished one.
    axis_ = {};
    ShowMessage("Exception in TFFTClass.GetSpectrum");
  }
}

void CalcImage32FFT(const TImage64& image, TSample32& output, int32_t divisions) {
  try {
    if (output.Data == nullptr || output.Length <= 0) return;
    output.Clear();
    if (image.Data == nullptr || image.Width <= 0 || image.Height <= 0 || divisions < 1) return;
    TFFTClass fft;
    if (!fft.Allocated()) return;
    fft.SetSize(kImageBlock);
    // Width 2048 with 64 divisions gives rate 32768 and a range of 256 to 16384, which is FFT bins
    // 8 to 512. The width cancels out of the bins but raises the weights.
    const float rate = 16.0f * float(image.Width);
    const float highest = rate / 2;
    const float lowest = highest / float(divisions);
    TSample32 spectrum(output.Length);
    if (spectrum.Data == nullptr) throw std::bad_alloc();
    const auto clampMargin = [](int32_t m, int32_t size) { return std::clamp(m, 0, size); };
    // Clamping does not stop opposite margins from overlapping; the loops below then find no
    // pixels to read.
    const int32_t left = clampMargin(image.MarginLeft, image.Width);
    const int32_t right = image.Width - clampMargin(image.MarginRight, image.Width);
    const int32_t top = clampMargin(image.MarginTop, image.Height);
    const int32_t bottom = image.Height - clampMargin(image.MarginBottom, image.Height);
    std::vector<float> line;
    // Blocks of 1024 samples from the line, each half over the one before.
    auto addLine = [&](int32_t count) {
      // A line of 2000 samples yields blocks at 0 and 512; samples from 1536 on are unused.
      for (int32_t start = 0; start + kImageBlock <= count; start += kImageHop) {
        fft.SetInput(line.data() + start, kImageBlock);
        fft.ApplyWindow();
        fft.Perform_FFT();
        fft.GetSpectrum(spectrum, lowest, 2, rate, highest);
        for (int32_t i = 0; i < output.Length; ++i) output.Data[i] += spectrum.Data[i];
      }
    };
    // Centres the value so that 32768 becomes 0 and 0 becomes -8192.
    const auto sample = [](const TRGBAPixel64& p) { return (float(p.G) - 32768.0f) / 4.0f; };
    const int32_t rowCount = right - 1 - left;  // one short of the right margin
    if (rowCount >= kImageBlock) {
      line.resize(size_t(rowCount));
      for (int32_t y = top; y < bottom; ++y) {
        const TRGBAPixel64* row = image.Data + size_t(y) * size_t(image.Width);
        for (int32_t x = 0; x < rowCount; ++x) line[size_t(x)] = sample(row[left + x]);
        addLine(rowCount);
      }
    }
    const int32_t columnCount = bottom - 1 - top;
    if (columnCount >= kImageBlock) {
      // Columns are gathered sixteen at a time, so each row's pixels are read once per group.
      constexpr int32_t kGroup = 16;
      std::vector<float> group(size_t(kGroup) * size_t(columnCount));
      for (int32_t x0 = left; x0 < right; x0 += kGroup) {
        const int32_t n = std::min(kGroup, right - x0);
        for (int32_t y = 0; y < columnCount; ++y) {
          const TRGBAPixel64* row = image.Data + size_t(top + y) * size_t(image.Width) + size_t(x0);
          // Each column lies contiguously in group, ready to be copied to line in one piece.
          for (int32_t c = 0; c < n; ++c) group[size_t(c) * size_t(columnCount) + size_t(y)] = sample(row[c]);
        }
        for (int32_t c = 0; c < n; ++c) {
          line.assign(group.begin() + ptrdiff_t(c) * columnCount, group.begin() + ptrdiff_t(c + 1) * columnCount);
          addLine(columnCount);
        }
      }
    }
    output.Normalize();
  } catch (...) {
    ShowMessage("Exception in CalcImage32FFT");
  }
}

}  // namespace chromlet
