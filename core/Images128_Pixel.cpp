// Vector operations on float pixels (TBGRAPixel128) and their double form (TBGRAPixel256).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "core/Images128.h"
#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"

namespace chromlet {

namespace {

// The negated test sends NaN to 0 along with the negatives, because NaN >= 0 is false.
inline float Clip01(float c) { return !(c >= 0) ? 0.0f : (c > 1 ? 1.0f : c); }

// round(c × 255) kept in a byte as the integer's low bits; NaN and infinities give 0.
inline uint32_t WrappedByte(float c) {
  const double v = std::nearbyint(double(c) * 255.0);
  // A double of 2^63 (about 9.22e18) or more has no defined cast to int64_t, so the range is
  // tested before casting.
  if (!(std::fabs(v) < 9.0e18)) return 0;
  // Low bits survive for negatives too: 2.0 gives 510 and leaves 254, while -1.0 gives -255 and
  // leaves 1.
  return uint32_t(int64_t(v)) & 0xFF;
}

// The R, G, B vector steps of the float and double pixels; alpha rides along from a.
template <class TPixel>
auto DotRGB(const TPixel& a, const TPixel& b) {
  return a.R * b.R + a.G * b.G + a.B * b.B;
}

// R, G, B act as x, y, z, so red cross green gives blue and swapping the arguments flips the sign.
// The result is built apart from both inputs, which lets Pixel256CrossInPlace assign it over one
// of them.
template <class TPixel>
TPixel CrossRGB(const TPixel& a, const TPixel& b) {
  TPixel r;
  r.R = a.G * b.B - a.B * b.G;
  r.G = a.B * b.R - a.R * b.B;
  r.B = a.R * b.G - a.G * b.R;
  r.A = a.A;
  return r;
}

template <class T>
void NormalizeLength3(T& x, T& y, T& z) {
  const T len = std::sqrt(x * x + y * y + z * z);
  // A zero vector has no direction and stays as it is, since dividing would make it NaN. (3, 4, 0)
  // has length 5 and becomes (0.6, 0.8, 0).
  if (len == 0) return;
  x /= len;
  y /= len;
  z /= len;
}

}  // namespace

void Pixel128Clear(TBGRAPixel128& p) { p = {0, 0, 0, 0}; }

// Braced values follow the member order B, G, R, A, here and in the functions below; listing red
// first would swap red and blue.
TBGRAPixel128 Pixel128WithAlpha(const TBGRAPixel128& p, float a) { return {p.B, p.G, p.R, a}; }

TBGRAPixel128 Pixel128Add(const TBGRAPixel128& a, const TBGRAPixel128& b) {
  return {a.B + b.B, a.G + b.G, a.R + b.R, a.A + b.A};
}

TBGRAPixel128 Pixel128Sub(const TBGRAPixel128& a, const TBGRAPixel128& b) {
  return {a.B - b.B, a.G - b.G, a.R - b.R, a.A - b.A};
}

TBGRAPixel128 Pixel128Mul(const TBGRAPixel128& p, float k) {
  return {p.B * k, p.G * k, p.R * k, p.A * k};
}

TBGRAPixel128 Pixel128MulDouble(const TBGRAPixel128& p, double k) {
  return {float(p.B * k), float(p.G * k), float(p.R * k), float(p.A * k)};
}

TBGRAPixel128 Pixel128MulRGB(const TBGRAPixel128& p, float k) {
  return {p.B * k, p.G * k, p.R * k, p.A};
}

void Pixel128AddValue(TBGRAPixel128& p, float v) {
  p.R += v;
  p.G += v;
  p.B += v;
}

void Pixel128Clip(TBGRAPixel128& p) {
  p = {Clip01(p.B), Clip01(p.G), Clip01(p.R), Clip01(p.A)};
}

// Moves each channel along the line through the mean m: k = 0 gives grey, 1 changes nothing, more
// than 1 strengthens the colour. With k = 2, R, G, B of 0.6, 0.3, 0 have m = 0.3 and become 0.9,
// 0.3, -0.3, as nothing is clipped here.
TBGRAPixel128 Pixel128Saturate(const TBGRAPixel128& p, float k) {
  const float m = (p.R + p.G + p.B) / 3;
  return {m + (p.B - m) * k, m + (p.G - m) * k, m + (p.R - m) * k, p.A};
}

float Pixel128Dot(const TBGRAPixel128& a, const TBGRAPixel128& b) { return DotRGB(a, b); }

TBGRAPixel128 Pixel128Cross(const TBGRAPixel128& a, const TBGRAPixel128& b) {
  return CrossRGB(a, b);
}

float Pixel128Length(const TBGRAPixel128& p) { return std::sqrt(p.R * p.R + p.G * p.G + p.B * p.B); }

float Pixel128Distance(const TBGRAPixel128& a, const TBGRAPixel128& b) {
  const float dr = a.R - b.R, dg = a.G - b.G, db = a.B - b.B;
  return std::sqrt(dr * dr + dg * dg + db * db);
}

float Pixel128MinRGB(const TBGRAPixel128& p) { return std::min({p.R, p.G, p.B}); }
float Pixel128MaxRGB(const TBGRAPixel128& p) { return std::max({p.R, p.G, p.B}); }

// The weights add up to 1, so a grey keeps its own value; SetLuminanceDiamond relies on this when
// it inverts b.
float Pixel128Brightness(const TBGRAPixel128& p) { return 0.3f * p.R + 0.5f * p.G + 0.2f * p.B; }

// The added 0.35 damps the ratio for dark colours: pure red 1.0 gives 1 / 1.35, about 0.74, but
// red 0.1 gives only 0.1 / 0.45, about 0.22. The soft form adds 0.05 and gives about 0.95 and
// 0.67.
float Pixel128Saturation(const TBGRAPixel128& p) {
  const float mx = Pixel128MaxRGB(p);
  if (mx <= 0) return 0;
  return (mx - Pixel128MinRGB(p)) / (mx + 0.35f);
}

float Pixel128SaturationSoft(const TBGRAPixel128& p) {
  const float mx = Pixel128MaxRGB(p);
  if (mx <= 0) return 0;
  return (mx - Pixel128MinRGB(p)) / (mx + 0.05f);
}

// Scales the colour by l / b so that its weighted brightness becomes l. Red 0.5 alone has b =
// 0.15, and l = 0.3 doubles it to 1.0. For l = 0.8 the inverse (0.5, 1, 1) with b = 0.85 is scaled
// to brightness 0.2, and inverting back gives about (0.88, 0.76, 0.76).
void SetLuminanceDiamond(const TBGRAPixel128& source, TBGRAPixel128& result, float l) {
  float b = Pixel128Brightness(source);
  result.R = source.R;
  result.G = source.G;
  result.B = source.B;
  // Above 0.5 the colour is inverted first, so lightening moves it toward white.
  const bool inverted = l > 0.5f;
  if (inverted) {
    result.R = 1 - result.R;
    result.G = 1 - result.G;
    result.B = 1 - result.B;
    b = 1 - b;
    l = 1 - l;
  }
  // Near-black, or near-white once inverted, would make the division explode, so it becomes plain
  // black or white whatever l asks for.
  if (l == 0 || b < 0.0001f) {
    result.R = result.G = result.B = 0;
  } else {
    result.R = l * result.R / b;
    result.G = l * result.G / b;
    result.B = l * result.B / b;
  }
  if (inverted) {
    result.R = 1 - result.R;
    result.G = 1 - result.G;
    result.B = 1 - result.B;
  }
  result.A = source.A;
}

// Rotates about the grey axis R = G = B by an angle in radians. Each row of factors sums to c + 3t
// = 1, so greys stay unchanged. At a third of a turn c = -0.5 and s = t = 0.5, which moves red to
// green, green to blue and blue to red.
void Pixel128RotateHueTo(const TBGRAPixel128& source, TBGRAPixel128& result, float angle) {
  const double c = std::cos(double(angle)), s = std::sin(double(angle)) * std::sqrt(1.0 / 3);
  const double t = (1 - c) / 3;
  const double r = source.R, g = source.G, b = source.B;
  result.R = float((c + t) * r + (t - s) * g + (t + s) * b);
  result.G = float((t + s) * r + (c + t) * g + (t - s) * b);
  result.B = float((t - s) * r + (t + s) * g + (c + t) * b);
  result.A = source.A;
}

void Pixel128RotateHue(TBGRAPixel128& p, float angle) {
  const TBGRAPixel128 old = p;
  Pixel128RotateHueTo(old, p, angle);
}

TColor Pixel128ToColor(const TBGRAPixel128& p) {
  // Clipping comes before the cast, so no channel can spill into its neighbour's byte.
  auto byte = [](float c) { return uint32_t(std::nearbyint(Clip01(c) * 255.0f)); };
  return byte(p.R) | (byte(p.G) << 8) | (byte(p.B) << 16);
}

TColor BGRAPixel128ToColor(const TBGRAPixel128& p) { return Pixel128ToColor(p); }

uint32_t Pixel128ToBGRA(const TBGRAPixel128& p) {
  auto byte = [](float c) { return uint32_t(std::nearbyint(Clip01(c) * 255.0f)); };
  // Only the colours are clamped: red 2.0 is stored as 255, but alpha 2.0 wraps to 254.
  return byte(p.B) | (byte(p.G) << 8) | (byte(p.R) << 16) | (WrappedByte(p.A) << 24);
}

uint32_t Pixel128ToBGRAUnclamped(const TBGRAPixel128& p) {
  return WrappedByte(p.B) | (WrappedByte(p.G) << 8) | (WrappedByte(p.R) << 16) |
         (WrappedByte(p.A) << 24);
}

TBGRAPixel128 BGRAToPixel128(uint32_t packed) {
  return {float(packed & 0xFF) / 255, float((packed >> 8) & 0xFF) / 255,
          float((packed >> 16) & 0xFF) / 255, float(packed >> 24) / 255};
}

std::string Pixel128ToStr(const TBGRAPixel128& p) {
  return "(" + FloatToStrDec3(p.R) + ", " + FloatToStrDec3(p.G) + ", " + FloatToStrDec3(p.B) + ")";
}

std::string Pixel128ToStrDec2(const TBGRAPixel128& p) {
  return "(" + FloatToStrDec2(p.R) + ", " + FloatToStrDec2(p.G) + ", " + FloatToStrDec2(p.B) + ")";
}

std::string Pixel128ToStrRGB(const TBGRAPixel128& p) {
  return "R: " + FloatToStrDec4(p.R) + "  G: " + FloatToStrDec4(p.G) + "  B: " + FloatToStrDec4(p.B);
}

void Vec3Normalize(float& x, float& y, float& z) { NormalizeLength3(x, y, z); }

// Divides by the largest signed component, not the largest magnitude: (-4, 2, 1) becomes (-2, 1,
// 0.5). A vector without a component above 0.00001 stays unchanged.
void Vec3NormalizeMax(float& x, float& y, float& z) {
  const float m = std::max({x, y, z});
  if (!(m > 0.00001f)) return;
  x /= m;
  y /= m;
  z /= m;
}

// Solves p - a = wB (b - a) + wC (c - a) from dot products. For a = (0, 0), b = (4, 0), c = (0,
// 4), p = (1, 2): den = 256, wB = 64 / 256 = 0.25, wC = 128 / 256 = 0.5 and wA = 0.25. A point
// outside the triangle gets a negative weight.
void BarycentricCoordinates(TFloatPoint p, TFloatPoint a, TFloatPoint b, TFloatPoint c,
                            float& wA, float& wB, float& wC) {
  const float abx = b.X - a.X, aby = b.Y - a.Y, acx = c.X - a.X, acy = c.Y - a.Y;
  const float apx = p.X - a.X, apy = p.Y - a.Y;
  const float bb = abx * abx + aby * aby, bc = abx * acx + aby * acy, cc = acx * acx + acy * acy;
  const float pb = apx * abx + apy * aby, pc = apx * acx + apy * acy;
  const float den = bb * cc - bc * bc;
  // den is the squared double area of the triangle, zero when the corners lie on one line; corner
  // A then takes the whole weight.
  if (den == 0) {
    wA = 1;
    wB = 0;
    wC = 0;
    return;
  }
  wB = (cc * pb - bc * pc) / den;
  wC = (bb * pc - bc * pb) / den;
  wA = 1 - wB - wC;
}

TBGRAPixel256 Pixel128ToPixel256(const TBGRAPixel128& p) { return {p.B, p.G, p.R, p.A}; }

void Pixel256Add(TBGRAPixel256& p, const TBGRAPixel256& o) {
  p.B += o.B;
  p.G += o.G;
  p.R += o.R;
  p.A += o.A;
}

void Pixel256Sub(TBGRAPixel256& p, const TBGRAPixel256& o) {
  p.B -= o.B;
  p.G -= o.G;
  p.R -= o.R;
  p.A -= o.A;
}

// Widening before the subtraction keeps digits that a float difference would round away.
TBGRAPixel256 Pixel128SubToPixel256(const TBGRAPixel128& a, const TBGRAPixel128& b) {
  return {double(a.B) - b.B, double(a.G) - b.G, double(a.R) - b.R, double(a.A) - b.A};
}

TBGRAPixel256 Pixel256SubPixel128(const TBGRAPixel256& a, const TBGRAPixel128& b) {
  return {a.B - b.B, a.G - b.G, a.R - b.R, a.A - b.A};
}

TBGRAPixel256 Pixel256MulRGB(const TBGRAPixel256& p, double k) {
  return {p.B * k, p.G * k, p.R * k, p.A};
}

double Pixel256Dot(const TBGRAPixel256& a, const TBGRAPixel256& b) { return DotRGB(a, b); }

TBGRAPixel256 Pixel256Cross(const TBGRAPixel256& a, const TBGRAPixel256& b) {
  return CrossRGB(a, b);
}

void Pixel256CrossInPlace(TBGRAPixel256& p, const TBGRAPixel256& other) {
  p = Pixel256Cross(p, other);
}

void Vec3DNormalize(double& x, double& y, double& z) { NormalizeLength3(x, y, z); }

}  // namespace chromlet
