// Comparison and printing of TRGBAPixel64 for the image tests.
#pragma once

#include <ostream>

#include "core/Images64.h"

namespace chromlet {

inline bool operator==(const TRGBAPixel64& a, const TRGBAPixel64& b) {
  return a.R == b.R && a.G == b.G && a.B == b.B && a.A == b.A;
}

inline void PrintTo(const TRGBAPixel64& p, std::ostream* os) {
  *os << "(" << p.R << ", " << p.G << ", " << p.B << ", " << p.A << ")";
}

}  // namespace chromlet
