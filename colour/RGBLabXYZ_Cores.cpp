// The model inverses' shared arithmetic (see RGBLabXYZ_internal.h). Formulas run in double on
// single inputs; callers round to single where they hand values on.
#include "colour/RGBLabXYZ_internal.h"

#include <algorithm>
#include <cmath>

namespace chromlet::colour_internal {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kSqrt3Half = 0.8660254;
constexpr double kPr = 0.2126, kPg = 0.7152, kPb = 0.0722;
constexpr double kLabOffset = 0.13793103448275862;  // 16/116

double Sign(double v) { return v > 0 ? 1.0 : (v < 0 ? -1.0 : 0.0); }

// Chooses the branch by the cube, matching the threshold LabF applies to its input. f = 1 returns
// the white itself, f = 16/116 returns 0, and smaller f goes negative.
double LabFInverse(double f, double white) {
  const double f3 = f * f * f;
  return f3 > 0.008856 ? white * f3 : (f - kLabOffset) * white / 7.787;
}

// D of the MABe model from the magnitude, between 0.2 and 1.
double MABeDivisor(double M) {
  // D is held at 1 for dark colours (the power alone is about 5.6 at M = 0) and falls to about
  // 0.34 at L = 100, where M is the square root of 3.
  const double k = 1.085 * (1.3 - 0.62 * 0.57735 * M);
  return std::clamp(k * k * k * k * k + 0.125, 0.2, 1.0);
}
}  // namespace

std::uint8_t RoundToByte(double v) {
  // Written as a negated test so that not-a-number also gives 0; both limits must precede the
  // cast, which is undefined for values a byte cannot hold. Halves go to the even neighbour in the
  // default rounding mode: 2.5 gives 2.
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return static_cast<std::uint8_t>(std::nearbyint(v));
}

std::uint16_t RoundToWord(double v) {
  if (!(v > 0)) return 0;
  if (v >= 65535) return 65535;
  return static_cast<std::uint16_t>(std::nearbyint(v));
}

float Clamp01(double v) {
  // Not-a-number fails the comparison and becomes 0 too.
  if (!(v > 0)) return 0;
  return v >= 1 ? 1.0f : static_cast<float>(v);
}

double LumaOfL(double L) {
  // Below this lightness the straight part of L* applies. L = 100 gives 1 and L = 50 about 0.184.
  if (L <= 7.9996248) return L / 903.3;
  const double f = (L + 16.0) / 116.0;
  return f * f * f;
}

// The sign is taken off first because pow of a negative base with a fractional exponent is not a
// number. 0 and ±100 stay put; 12.5 becomes 25, and WarpInverse takes 25 back to 12.5.
double Warp(double v) { return 100.0 * std::pow(std::fabs(v) / 100.0, 2.0 / 3.0) * Sign(v); }
double WarpInverse(double v) { return 100.0 * std::pow(std::fabs(v) / 100.0, 1.5) * Sign(v); }

void MagnitudeSolve(double M, double p, double q, double& R, double& G, double& B) {
  // Solves for the RGB of length M with (R + G)/2 - B = p and (R - G) times 0.8660254 = q. Putting
  // R and G in terms of B into R² + G² + B² = M² leaves a quadratic, of which B is the larger
  // root. With p = q = 0 and M² = 3, disc is 36 and B is 1: white. A negative disc, where no such
  // colour exists, counts as 0.
  const double disc =
      (4 * p) * (4 * p) - 12.0 * (q * q / (2.0 * kSqrt3Half * kSqrt3Half) + 2 * p * p - M * M);
  B = (std::sqrt(std::max(0.0, disc)) - 4 * p) / 6.0;
  const double d = q / kSqrt3Half;
  G = p + B - d / 2.0;
  R = d + G;
}

void LabToLinearRGBRaw(double L, double a, double b, double& R, double& G, double& B) {
  // Only the top is limited. The linear results may leave 0..1, which the gamut table's search
  // relies on to find the cube's edge.
  if (L > 100.0) L = 100.0;
  const double fy = (L + 16.0) / 116.0;
  const double fx = fy + a / 500.0;
  const double fz = fy - b / 200.0;
  const double X = LabFInverse(fx, 0.950456);
  const double Y = LabFInverse(fy, 1.0);
  const double Z = LabFInverse(fz, 1.088754);
  R = 3.2404542 * X - 1.5371385 * Y - 0.4985314 * Z;
  G = -0.969266 * X + 1.8760108 * Y + 0.041556 * Z;
  B = 0.0556434 * X - 0.2040259 * Y + 1.0572252 * Z;
}

void LXYToRGBRaw(double L, double X, double Y, double& R, double& G, double& B) {
  const double yl = LumaOfL(L);
  const double u = X / 113.0, v = Y / 100.0;
  // Solved so that 0.2126 R + 0.7152 G + 0.0722 B equals yl for any X and Y; at X = Y = 0 all
  // three channels are yl.
  G = yl + 0.0722 * (v - 0.577350271 * u) - 0.2454893263 * u;
  R = G + 1.1547005 * u;
  B = G + 0.577350271 * u - v;
}

void MXYToRGBRaw(double L, double X, double Y, double& R, double& G, double& B) {
  // The divisor is 100 over the square root of 3, so L = 100 gives the length of white (1, 1, 1).
  const double M = L / 57.73502692;
  MagnitudeSolve(M, WarpInverse(Y) / 98.0, WarpInverse(X) / 112.0, R, G, B);
}

void MABeToRGBRaw(double L, double X, double Y, double& R, double& G, double& B) {
  const double M = L / 57.73502692;
  // X and Y act as angles in degrees, halved: 90 gives tan 45° = 1, hence M. Near 180 the tangent
  // explodes, so it is held within ±1000 before the solve squares it.
  const double tx = std::max(std::tan(X * kPi / 360.0) * M, -1000.0);
  const double ty = std::max(std::tan(Y * kPi / 360.0) * M, -1000.0);
  const double D = MABeDivisor(M);
  MagnitudeSolve(M, D * std::min(ty, 1000.0), D * std::min(tx, 1000.0), R, G, B);
}

void MXYeToRGBRaw(double L, double X, double Y, double& R, double& G, double& B) {
  const double M = L / 57.73502692;
  // The sine peaks at L = 50, where D is about 1.22, and vanishes at both ends; the added terms
  // keep D positive there, about 0.0115 at L = 0 and 0.126 at L = 100.
  const double D = 1.15 * (std::sin(0.57735 * kPi * M) + 0.01 + 0.1 * 0.5735 * M);
  MagnitudeSolve(M, D * WarpInverse(Y) / 70.0, D * WarpInverse(X) / 70.0, R, G, B);
}

void HSPCore(double H, double m, double Yl, THSPSectors sectors, double& R, double& G, double& B) {
  // Sector k (0..5) by its maximum and middle channel: R>G, G>R, G>B, B>G, B>R, R>B.
  int sector;
  // Place of the middle channel between the minimum (0) and the maximum (1).
  double o;
  if (sectors == THSPSectors::Itten) {
    // The sectors have unequal widths: yellow sits at 1/3, green at 1/2, cyan at 7/12 and blue at
    // 2/3.
    if (H < 1.0 / 3) { sector = 0; o = 3 * H; }
    else if (H < 0.5) { sector = 1; o = 6 * (0.5 - H); }
    else if (H < 7.0 / 12) { sector = 2; o = 12 * (H - 0.5); }
    else if (H < 2.0 / 3) { sector = 3; o = 12 * (2.0 / 3 - H); }
    else if (H < 5.0 / 6) { sector = 4; o = 6 * (H - 2.0 / 3); }
    else { sector = 5; o = 6 * (1 - H); }
  } else {
    if (H < 1.0 / 6) { sector = 0; o = 6 * H; }
    else if (H < 1.0 / 3) { sector = 1; o = 6 * (1.0 / 3 - H); }
    else if (H < 0.5) { sector = 2; o = 6 * (H - 1.0 / 3); }
    else if (H < 2.0 / 3) { sector = 3; o = 6 * (2.0 / 3 - H); }
    else if (H < 5.0 / 6) { sector = 4; o = 6 * (H - 2.0 / 3); }
    else { sector = 5; o = 6 * (1 - H); }
  }
  if (sectors != THSPSectors::Standard) o *= o;

  if (m > 0) {
    // m is minimum over maximum, so the middle channel is part times the minimum. Each case solves
    // the luma sum for the minimum and derives the others. m = 1 gives part = 1 and a grey of Yl.
    const double part = 1 + o * (1 / m - 1);
    switch (sector) {
      case 0: B = Yl / (kPr / m + part * kPg + kPb); R = B / m; G = B + o * (R - B); break;
      case 1: B = Yl / (kPg / m + part * kPr + kPb); G = B / m; R = B + o * (G - B); break;
      case 2: R = Yl / (kPg / m + part * kPb + kPr); G = R / m; B = R + o * (G - R); break;
      case 3: R = Yl / (kPb / m + part * kPg + kPr); B = R / m; G = R + o * (B - R); break;
      case 4: G = Yl / (kPb / m + part * kPr + kPg); B = G / m; R = G + o * (B - G); break;
      default: G = Yl / (kPr / m + part * kPb + kPg); R = G / m; B = G + o * (R - G); break;
    }
  } else {
    // With the minimum at 0 the formulas above would divide by zero, so the maximum is solved for
    // instead. It may exceed 1: pure red is Yl / 0.2126.
    switch (sector) {
      case 0: R = Yl / (kPr + o * kPg); G = o * R; B = 0; break;
      case 1: G = Yl / (kPg + o * kPr); R = o * G; B = 0; break;
      case 2: G = Yl / (kPg + o * kPb); B = o * G; R = 0; break;
      case 3: B = Yl / (kPb + o * kPg); G = o * B; R = 0; break;
      case 4: B = Yl / (kPb + o * kPr); R = o * B; G = 0; break;
      default: R = Yl / (kPr + o * kPb); B = o * R; G = 0; break;
    }
  }
}

double HSPPlaneHue(double x, double y, double offset) {
  double h = (std::atan2(y, x) - offset) / (2 * kPi);
  // One turn suffices while offset stays within half a turn. An h of exactly 1 may remain;
  // HSPCore's last sector turns it into o = 0, the same colour as h = 0.
  if (h < 0) h += 1;
  if (h > 1) h -= 1;
  return h;
}

}  // namespace chromlet::colour_internal
