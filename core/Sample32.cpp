/*
 * Implements a float vector that can own its buffer or borrow one, and the kernel and smoothing
 * routines that work on it. Alloc, Resize and CopyFrom obtain memory, and allocated_ and capacity_
 * record what this object allocated, so that a borrowed buffer is not freed. The numeric methods
 * work in place on Data up to Length and mostly do nothing, or return 0, without data. The kernel
 * builder allocates its target, fills it and then scales it to a sum of 1.
 */
#include "core/Sample32.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/ShowMessageUniversal.h"

namespace chromlet {

namespace {

// Index modulo length, also for negative indices.
inline int32_t WrapIndex(int64_t i, int32_t length) {
  // The remainder takes the sign of the dividend in C++: for length 12, index -1 gives -1 and is
  // lifted to 11.
  int64_t m = i % length;
  if (m < 0) m += length;
  return int32_t(m);
}

// Rounds towards minus infinity where plain division truncates: -1 / 12 is 0 but must be turn -1,
// to match WrapIndex.
inline int64_t FloorDiv(int64_t a, int32_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

void* GetMemOrNil(size_t size) { return size ? std::malloc(size) : nullptr; }

bool TSample32::Alloc(int32_t length) {
  if (Owns()) std::free(Data);  // the earlier buffer is released rather than leaked
  Data = nullptr;
  allocated_ = nullptr;
  capacity_ = 0;
  NotOwned = false;
  if (length <= 0) return false;
  Data = static_cast<float*>(GetMemOrNil(size_t(length) * sizeof(float)));
  if (!Data) {
    ShowMessageProc("Exception in TSample32.Alloc Size=" + std::to_string(length));
    return false;
  }
  allocated_ = Data;
  capacity_ = length;
  // Length is set only on success, so after a failed call Data, not Length, tells whether values
  // exist.
  Length = length;
  return true;
}

// May be called repeatedly; a borrowed buffer is only let go, not freed.
void TSample32::Dispose() {
  if (!Data) return;
  if (!NotOwned) std::free(Data);
  if (Data == allocated_) {
    allocated_ = nullptr;
    capacity_ = 0;
  }
  Data = nullptr;
  Length = 0;
}

void TSample32::Clear() {
  if (Length <= 0 || !Data) return;
  std::memset(Data, 0, size_t(Length) * sizeof(float));
}

void TSample32::CopyFrom(const TSample32& source) {
  Tag = source.Tag;
  if (source.Length == 0) return;
  if (!source.Data) {
    Length = source.Length;
    return;
  }
  // Both objects share one buffer, so only the length needs copying. Reallocating here could free
  // the source's values.
  if (source.Data == Data) {
    Length = source.Length;
    return;
  }
  // For an own buffer the capacity is its allocated size, so a vector whose Length was lowered can
  // take longer data again without a new allocation.
  if (!Data || Capacity() < source.Length) {
    // A shorter destination is grown instead of being written past its end.
    const int32_t tag = Tag;
    if (!Alloc(source.Length)) return;
    Tag = tag;
  }
  Length = source.Length;
  // memmove, because a borrowed buffer may overlap the source.
  std::memmove(Data, source.Data, size_t(Length) * sizeof(float));
}

bool TSample32::Resize(int32_t newLength) {
  if (newLength < 0) newLength = 0;
  if (newLength == 0) {
    Dispose();
    return true;
  }
  if (Data && newLength == Length) return true;
  // The new buffer is obtained before the old one is released, so a failure leaves the vector as
  // it was. Values beyond the old length are zero, and the result is owned even if the old buffer
  // was borrowed.
  float* fresh = static_cast<float*>(GetMemOrNil(size_t(newLength) * sizeof(float)));
  if (!fresh) return false;
  std::memset(fresh, 0, size_t(newLength) * sizeof(float));
  if (Data) {
    std::memcpy(fresh, Data, size_t(std::min(Length, newLength)) * sizeof(float));
    const int32_t tag = Tag;
    Dispose();
    Tag = tag;
  }
  Data = fresh;
  allocated_ = fresh;
  capacity_ = newLength;
  NotOwned = false;
  Length = newLength;
  return true;
}

void TSample32::Multiply(float factor) {
  if (factor == 1 || Length == 0 || !Data) return;
  for (int32_t i = 0; i < Length; ++i) Data[i] *= factor;
  ClearFPUExceptions();
}

void TSample32::AddValue(float x) {
  if (!Data) return;
  for (int32_t i = 0; i < Length; ++i) Data[i] += x;
}

// The destination may be one of the inputs, since each index is read before it is written.
void TSample32::AddSamples(const TSample32& a, const TSample32& b, TSample32& destination) {
  // Limited to the destination's length as well, so a short destination is not overrun.
  const int32_t n = std::min({a.Length, b.Length, destination.Length});
  if (n <= 0 || !a.Data || !b.Data || !destination.Data) return;
  for (int32_t i = 0; i < n; ++i) destination.Data[i] = a.Data[i] + b.Data[i];
  ClearFPUExceptions();
}

void TSample32::Normalize() {
  if (!Data) return;
  // The lower bound prevents division by zero, so an all-zero vector stays zero.
  const float m = std::max(MaxAbs(), 0.0000001f);
  for (int32_t i = 0; i < Length; ++i) Data[i] /= m;
}

float TSample32::MaxAbs() const {
  if (!Data || Length <= 0) return 0;
  float m = 0;
  for (int32_t i = 0; i < Length; ++i) m = std::max(m, std::fabs(Data[i]));
  return m;
}

float TSample32::MaxValue() const {
  if (!Data || Length <= 0) return 0;
  // Starting from the first value instead of 0 gives the right maximum for a vector of negative
  // numbers only.
  float m = Data[0];
  for (int32_t i = 1; i < Length; ++i) m = std::max(m, Data[i]);
  return m;
}

float TSample32::Mean() const {
  if (!Data || Length <= 0) return 0;
  double sum = 0;
  for (int32_t i = 0; i < Length; ++i) sum += Data[i] / Length;
  return float(sum);
}

// Each value becomes the sum of those before it: 1, 2, 3 turns into 0, 1, 3. The grand total, 6,
// is not stored.
void TSample32::CumulateExclusive() {
  if (!Data) return;
  float sum = 0;
  for (int32_t i = 0; i < Length; ++i) {
    const float v = Data[i];
    Data[i] = sum;
    sum += v;
  }
}

void TSample32::SubtractDiagonal() {
  if (!Data || Length < 2) return;
  // Subtracts a ramp from 0 to 1; for five values it is 0, 0.25, 0.5, 0.75, 1. A single value
  // would divide by zero, hence the length test above.
  for (int32_t i = 0; i < Length; ++i) Data[i] -= float(i) / float(Length - 1);
}

void TSample32::SubtractPeakPercent(float percent) {
  if (!Data) return;
  // With a peak of 2 and 10 percent the threshold is 0.2: 1.5 becomes 1.3, and 0.1 becomes 0.
  const float b = MaxAbs() * percent / 100;
  for (int32_t i = 0; i < Length; ++i) Data[i] = Data[i] > b ? Data[i] - b : 0;
}

void TSample32::Clip() {
  if (!Data) {
    ShowMessageProc("TSample32.Clip error: Data=nil");
    return;
  }
  for (int32_t i = 0; i < Length; ++i) {
    if (Data[i] > 1) Data[i] = 1;
    // Written as a negated test so that NaN, which fails every comparison, becomes -1 as well.
    if (!(Data[i] >= -1)) Data[i] = -1;
  }
}

// NaN becomes 0 too, through the negated comparison.
void TSample32::ClipNegative() {
  if (!Data) return;
  for (int32_t i = 0; i < Length; ++i)
    if (!(Data[i] >= 0)) Data[i] = 0;
}

// Inverse lookup, meant for rising values: the first step that reaches x is interpolated. In 0,
// 0.2, 0.6, 1 the value 0.4 lies at 1.5. Length is returned when no step reaches x, and the small
// lower bound keeps a flat step from dividing by zero.
float TSample32::FindPosition(float x) const {
  if (!Data || Length < 2) return float(Length);
  for (int32_t i = 0; i + 1 < Length; ++i) {
    if (Data[i + 1] >= x)
      return float(i) + (x - Data[i]) / std::max(0.00001f, Data[i + 1] - Data[i]);
  }
  return float(Length);
}

float TSample32::Interpolate(float x) const {
  // Fewer than two values have nothing to interpolate between.
  if (!Data || Length <= 0) return 0;
  if (Length == 1) return Data[0];
  // The negated test sends NaN to position 0 along with negative positions.
  if (!(x >= 0)) x = 0;
  if (x >= float(Length - 1)) x = float(Length - 1) - 0.0001f;
  const int32_t i = int32_t(x);
  // The fraction weights the two neighbours: x = 2.25 takes 0.75 of value 2 and 0.25 of value 3.
  const float f = x - float(i);
  return (1 - f) * Data[i] + f * Data[i + 1];
}

// The window may cross either end: with length 12, start -1 and count 3 it averages indices 11, 0
// and 1.
float TSample32::MeanCircular(int32_t start, int32_t count) const {
  if (Length < 1 || !Data || count <= 0) return 0;
  double sum = 0;
  for (int32_t k = 0; k < count; ++k)
    sum += Data[WrapIndex(int64_t(start) + k + 2 * int64_t(Length), Length)];
  return float(sum / count);
}

float TSample32::MeanCircularUnwrapped(int32_t start, int32_t count) const {
  if (Length < 1 || !Data || count <= 0) return 0;
  double sum = 0;
  for (int32_t k = 0; k < count; ++k) {
    // For data that rises by 1 per turn, each value gets its turn number added. With length 12,
    // positions 11 and 12 give c = 23 and 24, so Data[11] + 0 and Data[0] + 1; position -1 gives
    // Data[11] - 1.
    const int64_t c = int64_t(start) + k + Length;
    sum += double(Data[WrapIndex(c, Length)]) + double(FloorDiv(c, Length)) - 1;
  }
  return float(sum / count);
}

void Init1DGaussianBlurKernel(TSample32& kernel, float sigma) {
  // A sigma of 0 (or less, or NaN) has no Gaussian: 0 ÷ 0 would fill the kernel with NaN. The
  // kernel becomes the single tap 1, which leaves an image unchanged.
  if (!(sigma > 0) || !std::isfinite(sigma)) {
    ShowMessageProc("Exception in Init1DGaussianBlurKernel");
    if (kernel.Alloc(1)) kernel.Data[0] = 1;
    return;
  }
  // The odd tap count gives the kernel a centre: sigma 2 gives 5.25, so half is 5 and there are 11
  // taps.
  const int32_t half = int32_t(std::nearbyint((double(sigma) + 1) * 3.5 / 2));
  const int32_t n = 2 * half + 1;
  if (half < 0 || n > (1 << 24) || !kernel.Alloc(n)) {
    ShowMessageProc("Exception in Init1DGaussianBlurKernel");
    return;
  }
  const double twoSigma2 = 2.0 * double(sigma) * double(sigma);
  // The Gaussian's value one step past the last tap is subtracted from every tap, so the cut-off
  // ends fall close to zero instead of stopping abruptly. For sigma 2 the end tap drops from about
  // 0.044 to 0.033 before scaling.
  const double tail = std::exp(-double(half + 1) * (half + 1) / twoSigma2);
  for (int32_t i = 0; i < n; ++i) {
    const double d = double(i - half);
    kernel.Data[i] = float(std::exp(-d * d / twoSigma2) - tail);
  }
  NormalizeKernelSum(kernel);
}

void NormalizeKernelSum(TSample32& kernel) {
  if (!kernel.Data || kernel.Length <= 0) return;
  double sum = 0;
  for (int32_t i = 0; i < kernel.Length; ++i) sum += kernel.Data[i];
  // A sum that cannot be divided by leaves the kernel unscaled.
  if (sum == 0 || !std::isfinite(sum)) return;
  for (int32_t i = 0; i < kernel.Length; ++i) kernel.Data[i] = float(kernel.Data[i] / sum);
}

// The circular filters keep the first input and the one just overwritten in locals.
template <class Combine>
void FilterCircular3(TSample32& s, Combine combine) {
  const int32_t n = s.Length;
  if (!s.Data || n <= 0) return;
  float* v = s.Data;
  const float first = v[0];
  float prev = v[n - 1];
  for (int32_t i = 0; i < n; ++i) {
    const float cur = v[i];
    // The last element's right neighbour is the saved first input, as v[0] has been overwritten by
    // then. With one element all three inputs are that value.
    const float next = i + 1 < n ? v[i + 1] : first;
    v[i] = combine(prev, cur, next);
    prev = cur;
  }
}

// Peaks keep their height while their neighbours rise: 0, 0, 1, 0 becomes 0, 0.5, 1, 0.5.
void FilterMaxWindow3Loop(TSample32& s) {
  FilterCircular3(s, [](float a, float b, float c) { return 0.5f * b + 0.5f * std::max({a, b, c}); });
}

void FilterBoxWindow3Loop(TSample32& s) {
  FilterCircular3(s, [](float a, float b, float c) { return (a + b + c) * (1.0f / 3); });
}

// The weights 1, 8 and 1 add up to 10, so the factor 0.1 preserves a constant level.
void FilterWeighted181Loop(TSample32& s) {
  FilterCircular3(s, [](float a, float b, float c) { return (a + 8 * b + c) * 0.1f; });
}

void FilterBoxWindow5(TSample32& s) {
  const int32_t n = s.Length;
  if (!s.Data || n <= 0) return;
  float* v = s.Data;
  // Unlike the three-tap filters this one does not wrap; the end values are repeated. For 5, 0, 0,
  // 0, 0 the first result is (5 + 5 + 5 + 0 + 0) * 0.2 = 3.
  auto at = [&](int32_t i) { return v[std::clamp(i, 0, n - 1)]; };
  float m2 = v[0], m1 = v[0];  // inputs at i − 2 and i − 1, before they were overwritten
  for (int32_t i = 0; i < n; ++i) {
    const float cur = v[i];
    v[i] = (m2 + m1 + cur + at(i + 1) + at(i + 2)) * 0.2f;
    m2 = m1;
    m1 = cur;
  }
}

// Clears the sticky status flags that arithmetic may have raised; the values computed stay as they
// are.
void ClearFPUExceptions() { std::feclearexcept(FE_ALL_EXCEPT); }

void IIRBandInit(TIIRBand& band) { band = {1, 0, 0, 1, 0, 0, 1}; }

int32_t SampleContainerLength(const TSample32* sample) { return sample ? sample->Length : 0; }

}  // namespace chromlet
