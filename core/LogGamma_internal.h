// Quick forms of the powers behind the sRGB and LogC curves. Each returns a double within about
// 1e-14 (relative) of the libm call it stands for, and the curve keeps it only when every double
// that near rounds to the same single; otherwise the curve calls libm. So a curve's single is the
// same, bit for bit, as computing it with std::pow, at a quarter of the cost. Not part of the
// public interface; the tests check the quick forms against libm.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <vector>

namespace chromlet::loggamma_internal {

// How far (in units of the double's last place) a quick value may lie from a rounding boundary
// of the single and still be trusted. The quick forms err by under 100 units, libm by one.
inline constexpr int64_t kSafeUlps = int64_t(1) << 14;

// True when every double within kSafeUlps of v rounds to the same normal single as v.
inline bool RoundsLikeNeighbours(double v) {
  const uint64_t bits = std::bit_cast<uint64_t>(v);
  const int32_t exponent = int32_t((bits >> 52) & 0x7ff) - 1023;
  if (exponent < -126 || exponent > 127) return false;
  // The 29 bits a double-to-single conversion drops; their half-way point is a tie.
  const int64_t dropped = int64_t(bits & ((uint64_t(1) << 29) - 1)) - (int64_t(1) << 28);
  return dropped > kSafeUlps || dropped < -kSafeUlps;
}

// x^a for positive doubles of the binades 2^minExponent .. 2^(maxExponent + 1). With x = 2^e·m,
// m in [1, 2): x^a = 2^(e·a) · c^-a · (m·c)^a, where c is a reciprocal near 1/m from a table of
// 2^kIndexBits, and (1 + t)^a for |t| < 2^-10 comes from its binomial series.
class TPowerSeries {
 public:
  TPowerSeries(double exponent, int32_t minExponent, int32_t maxExponent);
  // False when x is not a finite positive double of the table's binades.
  bool Power(double x, double& result) const {
    const uint64_t bits = std::bit_cast<uint64_t>(x);
    const int32_t e = int32_t(bits >> 52) - 1023;  // the sign bit makes it large
    if (e < MinExponent || e > MaxExponent) return false;
    const size_t index = size_t(bits >> (52 - kIndexBits)) & (kTableSize - 1);
    const double m = std::bit_cast<double>((bits & kMantissa) | kOne);
    const double t = m * Reciprocal[index] - 1.0;
    const double series = 1.0 + t * (C[0] + t * (C[1] + t * (C[2] + t * (C[3] + t * C[4]))));
    result = Scale[size_t(e - MinExponent)] * Base[index] * series;
    return true;
  }

 private:
  static constexpr int32_t kIndexBits = 10;
  static constexpr size_t kTableSize = size_t(1) << kIndexBits;
  static constexpr uint64_t kMantissa = (uint64_t(1) << 52) - 1;
  static constexpr uint64_t kOne = uint64_t(1023) << 52;
  int32_t MinExponent, MaxExponent;
  std::array<double, kTableSize> Reciprocal{}, Base{};
  std::array<double, 5> C{};  // binomial coefficients of t .. t^5
  std::vector<double> Scale;  // 2^(e·a)
};

// 10^z for |z| < kExp10Limit: 2^w with w = z·log2(10) split into n + j/256 + r, 0 <= r < 1/256;
// 2^(j/256) from a table and e^(r·ln 2) from its series.
class TExp10Series {
 public:
  static constexpr double kExp10Limit = 19.0;
  TExp10Series();
  // False when z is out of range or not a number.
  bool Exp10(double z, double& result) const;

 private:
  std::array<double, 256> Fraction{};
};

}  // namespace chromlet::loggamma_internal
