// Small helpers shared by the image-buffer units: overflow-safe pixel counts and the memory
// figure named in allocation failures. Not part of the public interface.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/MiscPortable.h"

namespace chromlet::images_internal {

// Width × Height as a pixel count, or -1 when either is negative or the product leaves int32.
inline int32_t PixelCount(int32_t width, int32_t height) {
  if (width < 0 || height < 0) return -1;
  const int64_t n = int64_t(width) * int64_t(height);
  if (n > INT32_MAX) return -1;
  return int32_t(n);
}

inline std::string MemoryUsageText() {
  return "Memory usage: " + std::to_string(ProcessMemoryUsage() / 1048576) + " Mb ";
}

// The ordinary pseudo-random source of the noise and dither routines: one per thread, so strip
// workers never share state. Sequence is not part of any contract.
class TFastRandom {
 public:
  explicit TFastRandom(uint64_t seed) : state_(seed | 1) {}
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return uint32_t(state_ >> 32);
  }
  // Uniform integer 0 … range − 1 (range ≥ 1), by multiply-shift.
  uint32_t Below(uint32_t range) { return uint32_t((uint64_t(Next()) * range) >> 32); }

 private:
  uint64_t state_;
};

inline TFastRandom& ThreadRandom() {
  thread_local TFastRandom random(0x9E3779B97F4A7C15ull ^ uint64_t(reinterpret_cast<uintptr_t>(&random)));
  return random;
}

}  // namespace chromlet::images_internal
