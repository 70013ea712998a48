// Small helpers shared by the image-buffer units: overflow-safe pixel counts and the memory
// figure named in allocation failures. Not part of the public interface.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <charconv>
#include <string>

namespace chromlet::images_internal {

// Width × Height as a pixel count, or -1 when either is negative or the product leaves int32.
inline int32_t PixelCount(int32_t width, int32_t height) {
  if (width < 0 || height < 0) return -1;
  const int64_t n = int64_t(width) * int64_t(height);
  if (n > INT32_MAX) return -1;
  return int32_t(n);
}

// Private (anonymous) resident memory of the process in bytes; 0 when unknown.
inline int64_t PrivateMemoryBytes() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  int64_t kb = 0;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "RssAnon:", 8) == 0) {
      kb = std::strtoll(line + 8, nullptr, 10);
      break;
    }
  }
  std::fclose(f);
  return kb * 1024;
}

inline std::string MemoryUsageText() {
  return "Memory usage: " + std::to_string(PrivateMemoryBytes() / 1048576) + " Mb ";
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

// Fixed-decimal text with "." whatever the locale, standing in for the number-text helpers.
inline std::string FixedText(double value, int decimals) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  if (res.ec != std::errc()) return "0";
  return std::string(buf, res.ptr);
}

}  // namespace chromlet::images_internal
