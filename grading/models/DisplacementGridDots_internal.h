// Helpers shared by the grid model's source files and their tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace chromlet::griddetail {

// Round with ties to even, saturated into int32 (hostile blocks carry any coordinate); NaN is 0.
inline int32_t RoundI(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::nearbyint(v);
  if (r >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (r <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

// Truncation toward zero, saturated likewise.
inline int32_t TruncI(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

inline int32_t SaturateI(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// Integer division truncating toward zero; INT32_MIN / -1 saturates.
inline int32_t DivI(int64_t a, int64_t b) { return b == 0 ? 0 : SaturateI(a / b); }

// Random(n): uniform in 0..n-1 (0 when n <= 0); RandomFraction: uniform in [0, 1).
inline int32_t Random(std::mt19937& random, int32_t n) {
  if (n <= 1) return 0;
  return static_cast<int32_t>(std::uniform_int_distribution<int32_t>(0, n - 1)(random));
}
inline double RandomFraction(std::mt19937& random) {
  return std::generate_canonical<double, 32>(random) * (1.0 - 1e-12);
}

}  // namespace chromlet::griddetail
