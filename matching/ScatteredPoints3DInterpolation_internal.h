// Double-precision vector helpers shared by the mesh build and the lookup; the face and edge
// tables the viewer draws by too.
#pragma once

#include <cmath>

#include "core/Images128.h"

namespace chromlet::mesh_internal {

// Corners of face f (the order GetTetrahedronFace and HullFace use) and the six edges.
inline constexpr int kFaceCorners[4][3] = {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}};
inline constexpr int kEdges[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};

struct V3 {
  double R, G, B;
};
inline V3 ToV3(const TBGRAPixel128& p) { return {p.R, p.G, p.B}; }
inline V3 operator-(V3 a, V3 b) { return {a.R - b.R, a.G - b.G, a.B - b.B}; }
inline V3 operator+(V3 a, V3 b) { return {a.R + b.R, a.G + b.G, a.B + b.B}; }
inline V3 operator*(V3 a, double k) { return {a.R * k, a.G * k, a.B * k}; }
inline double Dot(V3 a, V3 b) { return a.R * b.R + a.G * b.G + a.B * b.B; }
inline V3 Cross(V3 a, V3 b) { return {a.G * b.B - a.B * b.G, a.B * b.R - a.R * b.B, a.R * b.G - a.G * b.R}; }
inline double Length(V3 a) { return std::sqrt(Dot(a, a)); }
// Scaled to length 1; unchanged when its length is 0.
inline V3 Normalized(V3 a) {
  const double l = Length(a);
  return l > 0 ? a * (1 / l) : a;
}

// The 4 x 4 determinant whose rows are (1, B, G, R) of the four points. Subtracting the first
// row from the others leaves the 3 x 3 determinant of the differences, with the same value.
inline double Det4(const TBGRAPixel128& a, const TBGRAPixel128& b, const TBGRAPixel128& c,
                   const TBGRAPixel128& d) {
  const double u0 = double(b.B) - a.B, u1 = double(b.G) - a.G, u2 = double(b.R) - a.R;
  const double v0 = double(c.B) - a.B, v1 = double(c.G) - a.G, v2 = double(c.R) - a.R;
  const double w0 = double(d.B) - a.B, w1 = double(d.G) - a.G, w2 = double(d.R) - a.R;
  return u0 * (v1 * w2 - v2 * w1) - u1 * (v0 * w2 - v2 * w0) + u2 * (v0 * w1 - v1 * w0);
}

// Strictly below all four or strictly above all four in some channel.
inline bool OutsideBox4(const TBGRAPixel128& p, const TBGRAPixel128& a, const TBGRAPixel128& b,
                        const TBGRAPixel128& c, const TBGRAPixel128& d) {
  auto out = [](float x, float q0, float q1, float q2, float q3) {
    return (x < q0 && x < q1 && x < q2 && x < q3) || (x > q0 && x > q1 && x > q2 && x > q3);
  };
  return out(p.R, a.R, b.R, c.R, d.R) || out(p.G, a.G, b.G, c.G, d.G) || out(p.B, a.B, b.B, c.B, d.B);
}

}  // namespace chromlet::mesh_internal
