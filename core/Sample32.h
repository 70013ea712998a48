// TSample32: the float vector of blur kernels, curves, histograms, hue distributions and the
// developer views' sample buffers; the 1-D Gaussian kernel; smoothing filters for circular
// data such as hue histograms (in place, no second buffer); two floating-point helpers.
// Values are not zeroed on allocation.
#pragma once

#include <cstddef>
#include <cstdint>

namespace chromlet {

class TSample32 {
 public:
  int32_t Length = 0;
  float* Data = nullptr;
  int32_t Tag = 0;        // carried along by the copy routines
  bool NotOwned = false;  // Data belongs to someone else and is never freed here

  TSample32() = default;  // CreateEmpty
  explicit TSample32(int32_t length) { Alloc(length); }  // Create
  ~TSample32() { Dispose(); }
  TSample32(const TSample32&) = delete;
  TSample32& operator=(const TSample32&) = delete;

  bool Alloc(int32_t length);
  void Dispose();
  void ForgetData() { Data = nullptr; }
  void Clear();
  void ZeroData() { Clear(); }
  // Tag and values of source; the buffer grows when it cannot hold the source's length.
  void CopyFrom(const TSample32& source);
  void CopyData(TSample32& destination) const { destination.CopyFrom(*this); }
  bool Resize(int32_t newLength);

  void Multiply(float factor);
  void AddValue(float x);
  static void AddSamples(const TSample32& a, const TSample32& b, TSample32& destination);
  void Normalize();
  float MaxAbs() const;    // over every value
  float MaxValue() const;  // over every value
  float Mean() const;
  void CumulateExclusive();
  void SubtractDiagonal();
  void SubtractPeakPercent(float percent);
  void Clip();
  void ClipNegative();
  float FindPosition(float x) const;
  float Interpolate(float x) const;
  float MeanCircular(int32_t start, int32_t count) const;
  float MeanCircularUnwrapped(int32_t start, int32_t count) const;

  float& operator[](int32_t i) { return Data[i]; }
  float operator[](int32_t i) const { return Data[i]; }

 private:
  bool Owns() const { return Data && !NotOwned && Data == allocated_; }
  int32_t Capacity() const { return Owns() ? capacity_ : Length; }
  float* allocated_ = nullptr;  // the buffer this object allocated, for its capacity
  int32_t capacity_ = 0;
};

void* GetMemOrNil(size_t size);

void Init1DGaussianBlurKernel(TSample32& kernel, float sigma);
void NormalizeKernelSum(TSample32& kernel);
void FilterMaxWindow3Loop(TSample32& s);
void FilterBoxWindow3Loop(TSample32& s);
void FilterWeighted181Loop(TSample32& s);
void FilterBoxWindow5(TSample32& s);

void ClearFPUExceptions();

// One band of the developer equaliser plot: a biquad section b0, b1, b2, a0, a1, a2 and a flag.
struct TIIRBand {
  float B0, B1, B2, A0, A1, A2;
  int32_t Flag;
};
void IIRBandInit(TIIRBand& band);  // pass-through: 1, 0, 0, 1, 0, 0 and flag 1

int32_t SampleContainerLength(const TSample32* sample);

}  // namespace chromlet
