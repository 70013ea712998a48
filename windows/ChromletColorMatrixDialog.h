// The colour matrix dialog's model without the toolkit: the named RGB spaces by the xy
// chromaticities of their primaries and the white each selects, the daylight whites, lenient
// reading and 4-decimal writing of the fields, and the matrices the dialog and its caller
// build from two sides (primaries and white). The dialog is windows/gui/ChromletColorMatrixDialog.
#pragma once

#include <lcms2.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "core/ColorMatrix.h"

namespace chromlet {

// Items of the white lists.
enum TMatrixWhite : int32_t { mwAutoByProfile, mwD50, mwD55, mwD60, mwD65, mwCustom, kMatrixWhiteCount };
inline constexpr const char* kMatrixWhiteNames[kMatrixWhiteCount] = {"Auto by profile", "D50", "D55",
                                                                    "D60",             "D65", "Custom"};
// Correlated colour temperatures of D50 … D65 (Little CMS's daylight locus).
inline constexpr double kMatrixWhiteKelvin[kMatrixWhiteCount] = {0, 5000, 5500, 6000, 6504, 0};

enum TMatrixSpaceKind : uint8_t { msFromProfile, msTable, msNoAction };
struct TMatrixSpace {
  const char* Name;
  TMatrixSpaceKind Kind;
  double Rx, Ry, Gx, Gy, Bx, By;
  int32_t White;  // a TMatrixWhite, -1 leaves the white selection
};
inline constexpr int32_t kMatrixSpaceCount = 35;
extern const TMatrixSpace kMatrixSpaces[kMatrixSpaceCount];
inline constexpr int32_t kMatrixSpaceCustom = kMatrixSpaceCount - 1;

// One side of the dialog: primaries and white as xy.
struct TMatrixSide {
  double Rx = 0, Ry = 0, Gx = 0, Gy = 0, Bx = 0, By = 0;
  double Wx = 0, Wy = 0;
};

// The longest number prefix of the text; 0 without one, out of range or not finite.
double ReadMatrixField(std::string_view text);
// 4 decimals, "." whatever the locale.
std::string WriteMatrixField(double value);

// The daylight white of a temperature as xy.
void DaylightWhite(double kelvin, double& x, double& y);
// RGB → XYZ of a side, its white at luminance 1; a white y of 0 is the daylight white at
// 5000 K. Singular primaries leave what MatrixInverse leaves, never a NaN.
TColorMatrix SideRGBToXYZ(const TMatrixSide& side);
// The conversion the caller builds after OK: inverse(output) × input.
TColorMatrix SideConversion(const TMatrixSide& input, const TMatrixSide& output);
// The input primaries that a given matrix turns into the output space (the product
// output × given, each column as xy). False when a column sums to 0.
bool PrimariesFromGivenMatrix(const TColorMatrix& given, const TMatrixSide& output, TMatrixSide& input);
// Primaries and white of a profile through an absolute-colorimetric transform to XYZ.
bool SideFromProfile(cmsHPROFILE profile, TMatrixSide& side);

}  // namespace chromlet
