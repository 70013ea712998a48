// Arithmetic shared by the curve model, its operations and the curve files.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

namespace chromlet::envdetail {

// The curve's intermediates. On x86-64 long double is the x87 80-bit type with a 64-bit
// mantissa, the precision the curve arithmetic has always been carried out in.
using TExtended = long double;
#if defined(__x86_64__) || defined(__i386__)
static_assert(LDBL_MANT_DIG == 64, "the curve arithmetic expects the x87 extended type");
#endif

// Point fields are int32 and wrap on overflow, as the stored records always have.
inline int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// Round to nearest, ties to even (the default rounding mode). False when the value has no
// 64-bit integer (NaN, infinity, huge): the cases in which the processor's rounding would fault.
inline bool RoundChecked(TExtended v, int64_t& out) {
  if (!(std::fabs(v) < 9.2e18L)) return false;
  out = std::llrint(v);
  return true;
}

// Round to nearest, ties to even, saturated into int32; NaN gives 0. For values read from files.
inline int32_t RoundSaturated(TExtended v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0L) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0L) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(std::llrint(v));
}

// A divisor that is never zero: v, or 0.00001 when v is 0.
inline TExtended Nz(int64_t v) { return v == 0 ? 0.00001L : static_cast<TExtended>(v); }

}  // namespace chromlet::envdetail
