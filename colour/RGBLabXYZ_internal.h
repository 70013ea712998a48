// Pieces of the colour models shared between the model routines and the gamut limit tables:
// the inverses without their gamut limit and without their final 0..1 limit, so the table
// builder asks exactly the question the inverses face. Not part of the public interface.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace chromlet::colour_internal {

// std::cbrt of glibc, bit for bit, without its calls to frexp and ldexp: the same polynomial
// start on the mantissa in [0.5, 1), the same Halley step and the same 2^(e/3) factors, the
// exponent split and joined on the bits. Zero, subnormals, infinities and NaN go to std::cbrt.
inline double CubeRoot(double x) {
  const uint64_t bits = std::bit_cast<uint64_t>(x);
  const int32_t biased = int32_t((bits >> 52) & 0x7ff);
  if (biased == 0 || biased == 0x7ff) return std::cbrt(x);
  const int32_t e = biased - 1022;  // x = xm * 2^e
  const double xm = std::bit_cast<double>((bits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1022) << 52));
  constexpr double kCbrt2 = 1.2599210498948731648, kSquareCbrt2 = 1.5874010519681994748;
  constexpr double kFactor[5] = {1.0 / kSquareCbrt2, 1.0 / kCbrt2, 1.0, kCbrt2, kSquareCbrt2};
  const double u =
      (0.354895765043919860 +
       ((1.50819193781584896 +
         ((-2.11499494167371287 +
           ((2.44693122563534430 +
             ((-1.83469277483613086 + (0.784932344976639262 - 0.145263899385486377 * xm) * xm) * xm)) *
            xm)) *
          xm)) *
        xm));
  const double t2 = u * u * u;
  const double ym = u * (t2 + 2.0 * xm) / (2.0 * t2 + xm) * kFactor[2 + e % 3];
  // 2^(e/3) is a normal double for every normal x, so the product is exact as ldexp's.
  const double scale = std::bit_cast<double>(uint64_t(1023 + e / 3) << 52);
  return (x > 0.0 ? ym : -ym) * scale;
}

// Round halves to even, limited to 0..255 (or 0..65535); not-a-number gives 0.
std::uint8_t RoundToByte(double v);
std::uint16_t RoundToWord(double v);
// Limited to 0..1; not-a-number gives 0.
float Clamp01(double v);

// Luma of a lightness 0..100: L <= 7.9996248 (= kappa * epsilon) gives L / 903.3, else
// ((L + 16) / 116)^3.
double LumaOfL(double L);

// W(v) = 100 * (|v| / 100)^(2/3) * sign(v) and its inverse with the power 1.5.
double Warp(double v);
double WarpInverse(double v);

// R, G, B of Euclidean length M whose hexagonal plane position is h2 = p, h1 = q. Unclipped.
void MagnitudeSolve(double M, double p, double q, double& R, double& G, double& B);

// Lab of a linear RGB colour, as RGBtoLABSingle gives it before rounding to single.
void LinearRGBToLabRaw(double R, double G, double B, double& L, double& a, double& b);

// Linear RGB of a Lab colour (L* above 100 taken as 100). No gamut limit, no clipping.
void LabToLinearRGBRaw(double L, double a, double b, double& R, double& G, double& B);

// Linear RGB of the LXY model, encoded RGB of the M models. Unclipped.
void LXYToRGBRaw(double L, double X, double Y, double& R, double& G, double& B);
void MXYToRGBRaw(double L, double X, double Y, double& R, double& G, double& B);
void MABeToRGBRaw(double L, double X, double Y, double& R, double& G, double& B);
void MXYeToRGBRaw(double L, double X, double Y, double& R, double& G, double& B);

// The HSP inverse core: hue 0..1, ratio m = 1 - S, luma Yl. Standard sectors, standard sectors
// with the fraction squared (HSP3), or the Itten sectors with the fraction squared.
enum class THSPSectors { Standard, Squared, Itten };
void HSPCore(double H, double m, double Yl, THSPSectors sectors, double& R, double& G, double& B);

// Hue of a plane vector for the HSP inverses: (atan2(y, x) - offset) / 2pi wrapped into 0..1.
double HSPPlaneHue(double x, double y, double offset);

}  // namespace chromlet::colour_internal
