// Pieces of the colour models shared between the model routines and the gamut limit tables:
// the inverses without their gamut limit and without their final 0..1 limit, so the table
// builder asks exactly the question the inverses face. Not part of the public interface.
#pragma once

#include <cstdint>

namespace chromlet::colour_internal {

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
