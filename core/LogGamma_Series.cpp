// Tables of the quick powers behind the sRGB and LogC curves (LogGamma_internal.h). They are
// computed in long double, so each entry is the double nearest its exact value.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "core/LogGamma_internal.h"

namespace chromlet::loggamma_internal {

// Power reads these tables with no further checks, so Scale needs one entry for each binade from
// minExponent to maxExponent, both included.
TPowerSeries::TPowerSeries(double exponent, int32_t minExponent, int32_t maxExponent)
    : MinExponent(minExponent), MaxExponent(maxExponent) {
  const long double a = exponent;
  for (size_t i = 0; i < kTableSize; ++i) {
    // The middle of interval i, so that t = m·c - 1 stays within about 2^-11 on either side of
    // zero and five series terms are enough.
    const long double centre = 1.0L + (static_cast<long double>(i) + 0.5L) / kTableSize;
    Reciprocal[i] = static_cast<double>(1.0L / centre);
    // Taken from the rounded reciprocal, not from centre: c^-a then belongs to the very c that
    // Power multiplies by, and rounding c adds no error.
    Base[i] = static_cast<double>(std::pow(1.0L / static_cast<long double>(Reciprocal[i]), a));
  }
  long double coefficient = 1.0L;
  for (size_t k = 0; k < C.size(); ++k) {
    coefficient *= (a - static_cast<long double>(k)) / static_cast<long double>(k + 1);
    C[k] = static_cast<double>(coefficient);
  }
  for (int32_t e = minExponent; e <= maxExponent; ++e)
    Scale.push_back(static_cast<double>(std::exp2(static_cast<long double>(e) * a)));
}

TExp10Series::TExp10Series() {
  for (size_t j = 0; j < Fraction.size(); ++j)
    Fraction[j] = static_cast<double>(std::exp2(static_cast<long double>(j) / 256.0L));
}

bool TExp10Series::Exp10(double z, double& result) const {
  // Written as a negated range test so that a NaN fails it too.
  if (!(z > -kExp10Limit && z < kExp10Limit)) return false;
  constexpr double kLog2Of10 = 3.321928094887362347870319429489390175864831393;
  constexpr double kLn2 = 0.693147180559945309417232121458176568075500134;
  const double w = z * kLog2Of10;  // |w| < 64
  // Truncating a positive number floors it; |256·w| < 16384.
  const int32_t k = static_cast<int32_t>(w * 256.0 + 16384.0) - 16384;
  const double u = (w - k * (1.0 / 256.0)) * kLn2;
  const double series =
      1.0 + u * (1.0 + u * (1.0 / 2 + u * (1.0 / 6 + u * (1.0 / 24 + u * (1.0 / 120 + u * (1.0 / 720))))));
  // The shift floors and the mask stays positive, also below zero: w = -0.3 gives k = -77, n = -1
  // and j = 179.
  const double twoToN = std::bit_cast<double>(static_cast<uint64_t>((k >> 8) + 1023) << 52);
  result = twoToN * Fraction[static_cast<size_t>(k & 255)] * series;
  return true;
}

}  // namespace chromlet::loggamma_internal
