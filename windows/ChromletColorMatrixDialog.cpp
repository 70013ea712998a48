/*
 * Builds 3×3 matrices from the xy chromaticities of two RGB spaces and can work back from a
 * finished matrix. A side may be filled from a table row, from field text or from an ICC profile.
 * SideRGBToXYZ turns it into a matrix, and SideConversion joins two of those into one from input
 * RGB to output RGB. PrimariesFromGivenMatrix runs that product backwards to find the input
 * primaries. No state is kept between calls.
 */
#include "windows/ChromletColorMatrixDialog.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "colour/ChannelMixerCircular.h"
#include "colour/LCMS2Utils.h"

namespace chromlet {

// The row order is the item order, and "Custom" must stay last because kMatrixSpaceCustom is the
// count minus 1. The msNoAction rows carry zeros that are not chromaticities, so check Kind before
// copying a row into a side.
const TMatrixSpace kMatrixSpaces[kMatrixSpaceCount] = {
    {"Auto by image profile", msFromProfile, 0, 0, 0, 0, 0, 0, mwAutoByProfile},
    {"sRGB / Rec. 709", msTable, 0.64, 0.33, 0.3, 0.6, 0.15, 0.06, mwD65},
    {"Rec. 601 (625 Line)", msTable, 0.64, 0.33, 0.29, 0.6, 0.15, 0.06, mwD65},
    {"Rec. 601 (525 Line)", msTable, 0.63, 0.34, 0.31, 0.595, 0.155, 0.07, mwD65},
    {"Rec. 2020", msTable, 0.708, 0.292, 0.17, 0.797, 0.131, 0.046, mwD65},
    {"AdobeRGB (1998)", msTable, 0.64, 0.33, 0.21, 0.71, 0.15, 0.06, mwD50},
    {"ProPhoto", msTable, 0.7347, 0.2653, 0.1596, 0.8404, 0.0366, 0.0001, mwD50},
    {"DCI-P3", msTable, 0.68, 0.32, 0.265, 0.69, 0.15, 0.06, mwD65},
    {"ACES AP0", msTable, 0.7347, 0.2653, 0.0, 1.0, 0.0001, -0.077, mwD60},
    {"ACES AP1", msTable, 0.713, 0.293, 0.165, 0.83, 0.128, 0.044, mwD60},
    {"XYZ", msTable, 1.0, 0.0, 0.0, 1.0, 0.0, 0.0, -1},
    {"", msNoAction, 0, 0, 0, 0, 0, 0, -1},
    {"Alexa Wide Gamut RGB", msTable, 0.684, 0.313, 0.221, 0.848, 0.0861, -0.102, mwD65},
    {"BMD Film", msTable, 0.8758, 0.2523, 0.01187, 2.14, 0.152, -0.0516, mwD65},
    {"BMD Film 4k", msTable, 0.706, 0.344, 0.3256, 0.8095, 0.0887, 0.0474, mwD65},
    {"BMD Film URSA4.6k", msTable, 0.7838, 0.3488, 0.3306, 0.6714, 0.0811, -0.0551, mwD65},
    {"Canon Cinema Gamut", msTable, 0.6912, 0.2775, 0.1961, 1.2561, 0.0484, -0.1638, mwD65},
    {"Cinelog-C", msTable, 0.684, 0.313, 0.221, 0.848, 0.0861, -0.102, mwD65},
    {"DJI Mavic D-Log", msTable, 0.7768, 0.3683, 0.3329, 0.601, 0.1009, 0.0029, mwD65},
    {"DJI Phantom4Pro D-Log", msTable, 0.8024, 0.328767, 0.2905, 0.608167, 0.051133, -0.0681, mwD65},
    {"Fuji F-Gamut", msTable, 0.708, 0.292, 0.17, 0.797, 0.131, 0.046, mwD65},
    {"Nikon N-Log (BT.2020)", msTable, 0.708, 0.292, 0.17, 0.797, 0.131, 0.046, mwD65},
    {"Red DRAGONcolor", msTable, 0.753044, 0.327831, 0.29957, 0.700699, 0.079642, -0.054938, mwD65},
    {"Red DRAGONcolor2", msTable, 0.753044, 0.327831, 0.29957, 0.700699, 0.145012, 0.051097, mwD65},
    {"Red REDcolor", msTable, 0.699747, 0.329047, 0.304264, 0.623641, 0.134914, 0.034717, mwD65},
    {"Red REDcolor2", msTable, 0.878683, 0.324964, 0.300889, 0.679055, 0.095399, -0.029379, mwD65},
    {"Red REDcolor3", msTable, 0.701181, 0.329014, 0.3006, 0.683789, 0.108154, -0.008688, mwD65},
    {"Red REDcolor4", msTable, 0.701181, 0.329014, 0.3006, 0.683789, 0.145332, 0.051617, mwD65},
    {"Red REDWideGamut", msTable, 0.780308, 0.304253, 0.121595, 1.493994, 0.095612, -0.084589, mwD65},
    {"S-Gamut / S-Gamut3", msTable, 0.73, 0.28, 0.14, 0.855, 0.1, -0.05, mwD65},
    {"S-Gamut3.Cine", msTable, 0.766, 0.275, 0.225, 0.8, 0.089, -0.087, mwD65},
    {"Panasonic V-Gamut", msTable, 0.73, 0.28, 0.165, 0.84, 0.1, -0.03, mwD65},
    {"Z-Cam Z-Log2", msTable, 0.7464, 0.1949, 0.2983, 0.9493, 0.0005, -0.2652, mwD65},
    {"", msNoAction, 0, 0, 0, 0, 0, 0, -1},
    {"Custom", msNoAction, 0, 0, 0, 0, 0, 0, -1},
};

double ReadMatrixField(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  text.remove_prefix(i);
  // from_chars accepts a minus sign but neither a plus sign nor leading blanks, hence both are
  // stripped first: " +0.64" reads as 0.64.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  // The longest prefix from_chars takes; "1e400" is out of range as a whole and reads as 0.
  double v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars also parses "inf" and "nan" without an error, so the finite test is needed besides
  // the error code.
  if (r.ec != std::errc() || !std::isfinite(v)) return 0;
  return v;
}

std::string WriteMatrixField(double value) {
  if (!std::isfinite(value)) value = 0;
  char buf[64];
  // to_chars ignores the locale, so 0.64 gives "0.6400" everywhere and ReadMatrixField can read it
  // back.
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 4);
  return std::string(buf, r.ptr);
}

void DaylightWhite(double kelvin, double& x, double& y) {
  const cmsCIExyY w = WhiteFromTemp(kelvin);
  x = w.x;
  y = w.y;
}

TColorMatrix SideRGBToXYZ(const TMatrixSide& side) {
  double wx = side.Wx, wy = side.Wy;
  // Both white coordinates are replaced, not just y. This also keeps the divisions by wy below
  // from dividing by 0.
  if (wy == 0) DaylightWhite(5000, wx, wy);
  TColorMatrix m;
  // The white goes in as XYZ with Y = 1: X = x / y and Z = (1 - x - y) / y. For x 0.3127, y 0.3290
  // that is about 0.9505, 1, 1.0891.
  CreateRGBtoXYZ(m, float(side.Rx), float(side.Ry), float(side.Gx), float(side.Gy), float(side.Bx), float(side.By),
                 float(wx / wy), 1.0f, float((1 - wx - wy) / wy));
  for (double& v : m.M)
    if (!std::isfinite(v)) v = 0;
  return m;
}

TColorMatrix SideConversion(const TMatrixSide& input, const TMatrixSide& output) {
  TColorMatrix in = SideRGBToXYZ(input), inverse;
  // Only the output side is inverted: input RGB goes to XYZ first, then from XYZ to output RGB. No
  // step here adapts one white to the other.
  MatrixInverse(SideRGBToXYZ(output), inverse);
  MatrixMultiply(in, inverse);  // in := inverse × in
  return in;
}

bool PrimariesFromGivenMatrix(const TColorMatrix& given, const TMatrixSide& output, TMatrixSide& input) {
  TColorMatrix product = given;
  // Undoes SideConversion: output × (inverse(output) × input) leaves the input's own RGB to XYZ
  // matrix, whose columns are the XYZ of its red, green and blue.
  MatrixMultiply(product, SideRGBToXYZ(output));
  double xy[3][2];
  for (int32_t c = 0; c < 3; ++c) {
    const double X = product.M[c], Y = product.M[3 + c], Z = product.M[6 + c], s = X + Y + Z;
    // The negated comparison also catches NaN, which a plain "<=" would let through.
    if (!(std::fabs(s) > 1e-12) || !std::isfinite(s)) return false;
    // Dividing by the sum drops the column's scale: (0.4124, 0.2126, 0.0193) sums to 0.6443 and
    // gives x 0.64, y 0.33.
    xy[c][0] = X / s;
    xy[c][1] = Y / s;
  }
  // Written only after all three columns passed, so a false result leaves the input side as it
  // was. The white is not touched.
  input.Rx = xy[0][0], input.Ry = xy[0][1];
  input.Gx = xy[1][0], input.Gy = xy[1][1];
  input.Bx = xy[2][0], input.By = xy[2][1];
  return true;
}

bool SideFromProfile(cmsHPROFILE profile, TMatrixSide& side) {
  if (!profile) return false;
  cmsCIExyYTRIPLE p;
  cmsCIExyY w;
  // The absolute intent keeps the profile's own white; a relative one would move it to the D50 of
  // the connection space. The side is filled only when both reads succeed.
  if (!GetProfilePrimaries(profile, p, INTENT_ABSOLUTE_COLORIMETRIC) ||
      !GetProfileWhitePoint(profile, w, INTENT_ABSOLUTE_COLORIMETRIC))
    return false;
  side.Rx = p.Red.x, side.Ry = p.Red.y, side.Gx = p.Green.x, side.Gy = p.Green.y;
  side.Bx = p.Blue.x, side.By = p.Blue.y, side.Wx = w.x, side.Wy = w.y;
  return true;
}

}  // namespace chromlet
