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

// Fixed-decimal text with "." whatever the locale, standing in for the number-text helpers.
inline std::string FixedText(double value, int decimals) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  if (res.ec != std::errc()) return "0";
  return std::string(buf, res.ptr);
}

}  // namespace chromlet::images_internal
