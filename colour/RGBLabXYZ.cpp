// sRGB (D65), XYZ, Lab and LCh conversions of single colours. Reference white Xn 0.950456,
// Yn 1, Zn 1.088754; epsilon 0.008856, kappa 903.3, slope 7.787, offset 16/116.
#include "colour/RGBLabXYZ.h"

#include <algorithm>
#include <cmath>

#include "core/LogGamma.h"
#include "colour/RGBLabXYZGamut.h"
#include "colour/RGBLabXYZ_internal.h"

namespace chromlet {

using namespace colour_internal;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kXn = 0.950456, kZn = 1.088754;

// Both branches give about 0.2069 at the threshold, so f has no jump there. The straight one also
// covers zero and negative t: f(0) is 16/116.
double LabF(double t) { return t > 0.008856 ? CubeRoot(t) : 7.787 * t + 0.13793103448275862; }

struct Lab {
  double L, a, b;
};

// packedSmallY: the packed forms take 903.3 Y for every Y <= epsilon, without the zero test.
Lab XYZToLab(double X, double Y, double Z, bool packedSmallY) {
  Lab r;
  // Above the threshold L* and f(Y) share one cube root.
  const double fy = LabF(Y);
  // At the threshold both formulas give about 7.9996, so L* runs on without a step. For Y below 0
  // the flag decides between a negative L* and 0.
  if (Y > 0.008856)
    r.L = 116.0 * fy - 16.0;
  else if (Y > 0 || packedSmallY)
    r.L = 903.3 * Y;
  else
    r.L = 0;
  r.a = 500.0 * (LabF(X / kXn) - fy);
  r.b = 200.0 * (fy - LabF(Z / kZn));
  return r;
}

// Matrix B of the packed forms, on linear RGB.
Lab LinearToLabPacked(double R, double G, double B) {
  // The rows sum to Xn, 1 and Zn. A grey R = G = B = v therefore has X/Xn = Y = Z/Zn = v, and a*
  // and b* vanish but for rounding.
  const double X = 0.412453 * R + 0.35758 * G + 0.180423 * B;
  const double Y = 0.212671 * R + 0.71516 * G + 0.072169 * B;
  const double Z = 0.019334 * R + 0.119193 * G + 0.950227 * B;
  return XYZToLab(X, Y, Z, true);
}

std::uint32_t PackLab8(const Lab& v) {
  const std::uint32_t l = RoundToByte(v.L * 255.0 / 100.0);
  // Zero lands on 128, +100 on 255 and -100 on 1; values further out stop at 0 or 255 in
  // RoundToByte. Bits 24..31 of the result stay 0.
  const std::uint32_t a = RoundToByte(v.a / 100.0 * 127.0 + 128.0);
  const std::uint32_t b = RoundToByte(v.b / 100.0 * 127.0 + 128.0);
  return l | (a << 8) | (b << 16);
}

Lab BGRAToLabPacked(std::uint32_t bgra) {
  float r = ((bgra >> 16) & 0xFF) / 255.0f, g = ((bgra >> 8) & 0xFF) / 255.0f,
        b = (bgra & 0xFF) / 255.0f;
  // Decodes r, g and b in place; this has to come before the matrix, which expects linear light.
  // Alpha was already dropped above.
  GammaSRGBToLinear3(r, g, b);
  return LinearToLabPacked(r, g, b);
}

// Lab of the four bytes of bgra (lowest byte first) through the transform; 0 where it writes nothing.
void TransformBytesToLab(std::uint32_t bgra, cmsHTRANSFORM transform, float (&lab)[3]) {
  std::uint8_t in[4];
  // Shifting, rather than copying memory, makes in[0] blue on a machine of either byte order.
  for (int i = 0; i < 4; ++i) in[i] = static_cast<std::uint8_t>(bgra >> (8 * i));
  lab[0] = lab[1] = lab[2] = 0;
  // The formats fixed when the transform was created decide how much is read and written here: one
  // pixel of four bytes in, three floats out. A wider output format would overrun lab.
  cmsDoTransform(transform, in, lab, 1);
}

}  // namespace

void colour_internal::LinearRGBToLabRaw(double R, double G, double B, double& L, double& a, double& b) {
  // These rows sum to 0.95047, 1.0000001 and 1.08883, slightly off the reference white. White
  // therefore gets a* near 0.002 and b* near -0.005, and an exact test for zero does not find
  // greys on this path.
  const double X = 0.4124564 * R + 0.3575761 * G + 0.1804375 * B;
  const double Y = 0.2126729 * R + 0.7151522 * G + 0.072175 * B;
  const double Z = 0.0193339 * R + 0.119192 * G + 0.9503041 * B;
  const Lab v = XYZToLab(X, Y, Z, false);
  L = v.L;
  a = v.a;
  b = v.b;
}

void RGBtoLABSingle(float R, float G, float B, float& L, float& a, float& b) {
  GammaSRGBToLinear3(R, G, B);
  double l, x, y;
  LinearRGBToLabRaw(R, G, B, l, x, y);
  L = static_cast<float>(l);
  a = static_cast<float>(x);
  b = static_cast<float>(y);
}

void RGBtoLChSingle(float R, float G, float B, float& L, float& C, float& h) {
  float a, b;
  RGBtoLABSingle(R, G, B, L, a, b);
  C = static_cast<float>(std::sqrt(double(a) * a + double(b) * b));
  // atan2 covers half a turn either way, so negative hues move up by one turn: a = 0, b = -50
  // gives -0.25, then 0.75. With a = b = 0 the hue is 0.
  double hue = std::atan2(double(b), double(a)) / (2 * kPi);
  if (hue < 0) hue += 1;
  h = static_cast<float>(hue);
  if (h >= 1) h = 0;  // a hue a hair below 0 rounds up to a full turn in single
}

void LABtoRGBSingle(float L, float a, float b, float& R, float& G, float& B) {
  // L, a and b are copies, so the shortening stays local. a* goes in as X and b* as Y, which makes
  // the table's hue run from +b* towards +a*, unlike the LCh hue.
  if (GamutLimitEnabled[gtLab]) GamutLimitXY(L, a, b, gtLab);
  double r, g, bl;
  LabToLinearRGBRaw(L, a, b, r, g, bl);
  float fr = static_cast<float>(r), fg = static_cast<float>(g), fb = static_cast<float>(bl);
  LinearToGammaSRGB3(fr, fg, fb);
  // Still needed after the gamut limit: the table's radii are rounded up and the lookup takes the
  // largest neighbour, so a colour may remain a little outside the cube.
  R = Clamp01(fr);
  G = Clamp01(fg);
  B = Clamp01(fb);
}

void LChtoRGBSingle(float L, float C, float h, float& R, float& G, float& B) {
  // Whole turns in h drop out, so 1.25 acts as 0.25; with C = 50 both give a near 0 and b near 50.
  const double angle = 2 * kPi * h;
  LABtoRGBSingle(L, static_cast<float>(C * std::cos(angle)), static_cast<float>(C * std::sin(angle)),
                 R, G, B);
}

std::uint32_t XYZtoBGRA(float X, float Y, float Z) {
  // The green and blue rows differ in late digits from those of LabToLinearRGBRaw. The reference
  // white (0.950456, 1, 1.088754) gives 255 in each channel; RoundToByte limits colours outside
  // the cube.
  const double r = 3.2404542 * X - 1.5371385 * Y - 0.4985314 * Z;
  const double g = -0.969256 * X + 1.875992 * Y + 0.041556 * Z;
  const double b = 0.055648 * X - 0.204043 * Y + 1.057311 * Z;
  return 0xFF000000u | (std::uint32_t(RoundToByte(r * 255)) << 16) |
         (std::uint32_t(RoundToByte(g * 255)) << 8) | RoundToByte(b * 255);
}

std::uint32_t ColorToLAB8(std::uint32_t color) {
  auto decode = [](std::uint32_t byte) {
    const double c = byte / 255.0;
    // The limit lies at 10.3 of 255, so bytes 0..10 take the straight part and the rest the power.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  // Red comes from the low byte here, whereas BGRAtoLAB8 finds blue there; swapping the two
  // functions would exchange red and blue.
  return PackLab8(LinearToLabPacked(decode(color & 0xFF), decode((color >> 8) & 0xFF),
                                    decode((color >> 16) & 0xFF)));
}

std::uint32_t BGRAtoLAB8(std::uint32_t bgra) { return PackLab8(BGRAToLabPacked(bgra)); }

void BGRAtoLABSingle(std::uint32_t bgra, float& L, float& a, float& b) {
  const Lab v = BGRAToLabPacked(bgra);
  L = static_cast<float>(v.L);
  a = static_cast<float>(v.a);
  b = static_cast<float>(v.b);
}

std::uint32_t BGRAtoLAB8CMS(std::uint32_t bgra, cmsHTRANSFORM transform) {
  if (!transform) return BGRAtoLAB8(bgra);
  float lab[3];
  TransformBytesToLab(bgra, transform, lab);
  // a* = 0 gives 128 on both paths, since 127.5 rounds to even, but a* = 100 gives 228 here and
  // 255 in PackLab8. Lab8 values from different paths are not comparable.
  return std::uint32_t(RoundToByte(lab[0] / 100.0 * 255.0)) |
         (std::uint32_t(RoundToByte(lab[1] + 127.5)) << 8) |
         (std::uint32_t(RoundToByte(lab[2] + 127.5)) << 16);
}

void BGRAtoLABSingleCMS(std::uint32_t bgra, cmsHTRANSFORM transform, float& L255, float& a, float& b) {
  if (transform) {
    float lab[3];
    TransformBytesToLab(bgra, transform, lab);
    // Only L* is stretched to 0..255; a* and b* keep their usual units, on the built-in path below
    // as well.
    L255 = lab[0] * 2.55f;
    a = lab[1];
    b = lab[2];
    return;
  }
  BGRAtoLABSingle(bgra, L255, a, b);
  L255 *= 2.55f;
}

void ColorToLABCMS(std::uint32_t bgra, cmsHTRANSFORM transform, float& L, float& a, float& b) {
  if (transform) {
    float lab[3];
    TransformBytesToLab(bgra, transform, lab);
    L = lab[0];
    a = lab[1];
    b = lab[2];
    return;
  }
  // Uses the matrix of LinearRGBToLabRaw, so the result can differ in late digits from
  // BGRAtoLABSingle for the same pixel.
  RGBtoLABSingle(((bgra >> 16) & 0xFF) / 255.0f, ((bgra >> 8) & 0xFF) / 255.0f,
                 (bgra & 0xFF) / 255.0f, L, a, b);
}

void RGBSingleToLABCMS(const TBGRAPixel128& pixel, cmsHTRANSFORM transform, float& L, float& a,
                       float& b) {
  if (transform) {
    // Floats in R, G, B, A order: a transform made for the byte functions cannot be passed here.
    const float in[4] = {pixel.R, pixel.G, pixel.B, pixel.A};
    float lab[3] = {0, 0, 0};
    cmsDoTransform(transform, in, lab, 1);
    L = lab[0];
    a = lab[1];
    b = lab[2];
    return;
  }
  RGBtoLABSingle(pixel.R, pixel.G, pixel.B, L, a, b);
}

void ColorToXYZCMS(std::uint32_t bgra, cmsHTRANSFORM transform, float& X, float& Y, float& Z) {
  float L, a, b;
  ColorToLABCMS(bgra, transform, L, a, b);
  // Undoes a* = 500 (fx - fy) and b* = 200 (fy - fz).
  const double fy = (L + 16.0) / 116.0, fx = fy + a / 500.0, fz = fy - b / 200.0;
  auto cube = [](double f) {
    const double f3 = f * f * f;
    return f3 > 0.008856 ? f3 : (116.0 * f - 16.0) / 903.3;
  };
  X = static_cast<float>(cube(fx));
  Z = static_cast<float>(cube(fz));
  // 7.9996248 is 903.3 times 0.008856, the lightness at which XYZToLab changes formula.
  Y = static_cast<float>(L <= 7.9996248 ? L / 903.3 : fy * fy * fy);
}

void ColorToxyYCMS(std::uint32_t bgra, cmsHTRANSFORM transform, float& x, float& y, float& Y) {
  float X, Z;
  ColorToXYZCMS(bgra, transform, X, Y, Z);
  double s = double(X) + Y + Z;
  // Keeps black from dividing by zero: its x and y become 0. As X and Z are relative to the white,
  // white gives x = y = 1/3 rather than the chromaticity of D65.
  if (s < 0.001) s = 0.001;
  x = static_cast<float>(X / s);
  y = static_cast<float>(Y / s);
}

int ColorPerceivedBrightness(std::uint32_t color) {
  // The weights sum to 1 and act on the encoded bytes, so a grey of 200 returns 200; pure red
  // gives 125.
  const double r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
  return static_cast<int>(std::nearbyint(std::sqrt(0.241 * r * r + 0.691 * g * g + 0.068 * b * b)));
}

int RGBToHueByte(int R, int G, int B) {
  const int mx = std::max({R, G, B}), mn = std::min({R, G, B});
  // A grey has no hue, and leaving here also avoids dividing by d = 0.
  if (mx == mn) return -1;
  const int d = mx - mn;
  int h;
  // Each sixth of the circle spans 43 steps, with red at 43, green at 128 and blue at 213. Ties go
  // to red first, then green: yellow (255, 255, 0) takes the red branch and gives 86.
  if (R == mx)
    h = (G - B) * 43 / d + 43;
  else if (G == mx)
    h = (B - R) * 43 / d + 128;
  else
    h = (R - G) * 43 / d + 213;
  if (h >= 256) h -= 256;
  if (h < 0) h += 256;
  return h;
}

}  // namespace chromlet
