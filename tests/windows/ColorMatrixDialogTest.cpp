// The colour matrix dialog's model against published matrices and Little CMS, the observer
// table against colord's 5 nm table, and the chromaticity diagram's locus.
#include "windows/ChromletColorMatrixDialog.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "windows/cieStandardObserver2deg.h"

namespace chromlet {
namespace {

// Takes only the primaries from the table; the white comes from the caller, so two spaces can be
// compared under one white.
TMatrixSide SideOf(int32_t space, double wx, double wy) {
  const TMatrixSpace& s = kMatrixSpaces[space];
  return {s.Rx, s.Ry, s.Gx, s.Gy, s.Bx, s.By, wx, wy};
}

TEST(ColorMatrix, SRGBToRec2020IsBT2087) {
  // ITU-R BT.2087-0, equation 3 (both spaces with the D65 of BT.709/BT.2020: 0.3127, 0.3290).
  const double bt2087[9] = {0.627404, 0.329283, 0.043313, 0.069097, 0.919541,
                            0.011362, 0.016391, 0.088013, 0.895595};
  // The matrix is stored row by row. Both sides share a white, so white maps to white and each row
  // sums to 1 within rounding: 0.627404 + 0.329283 + 0.043313 = 1.
  const TColorMatrix m = SideConversion(SideOf(1, 0.3127, 0.3290), SideOf(4, 0.3127, 0.3290));
  for (int32_t i = 0; i < 9; ++i) EXPECT_NEAR(m.M[i], bt2087[i], 1e-4) << i;
}

// Little CMS's colorants of a matrix-shaper profile made with a D50 white are the RGB → XYZ
// matrix itself (no adaptation), so a transform to XYZ gives its columns.
TEST(ColorMatrix, EveryNamedSpaceMatchesLittleCMS) {
  const double d50x = 0.3457029, d50y = 0.3585386;
  const cmsCIExyY white{d50x, d50y, 1.0};
  for (int32_t i = 1; i < kMatrixSpaceCount; ++i) {
    const TMatrixSpace& s = kMatrixSpaces[i];
    if (s.Kind != msTable || std::string(s.Name) == "XYZ") continue;
    SCOPED_TRACE(s.Name);
    const cmsCIExyYTRIPLE primaries{{s.Rx, s.Ry, 1.0}, {s.Gx, s.Gy, 1.0}, {s.Bx, s.By, 1.0}};
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    // All three channels share one linear curve, which leaves only the matrix in the transform. It
    // is one object, so it is freed once at the end.
    cmsToneCurve* curves[3] = {linear, linear, linear};
    cmsHPROFILE rgb = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsHPROFILE xyz = cmsCreateXYZProfile();
    // Without optimisation the doubles pass through the profile's own stages rather than a
    // simplified replacement, which the 1e-5 tolerance relies on.
    cmsHTRANSFORM t = cmsCreateTransform(rgb, TYPE_RGB_DBL, xyz, TYPE_XYZ_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                         cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    ASSERT_NE(t, nullptr);
    const TColorMatrix m = SideRGBToXYZ(SideOf(i, d50x, d50y));
    for (int32_t c = 0; c < 3; ++c) {
      double in[3] = {0, 0, 0}, out[3];
      // Full drive of one channel gives that channel's column: c = 1 is compared with M[1], M[4]
      // and M[7].
      in[c] = 1;
      cmsDoTransform(t, in, out, 1);
      for (int32_t r = 0; r < 3; ++r) EXPECT_NEAR(m.M[3 * r + c], out[r], 1e-5) << "row " << r << " col " << c;
    }
    cmsDeleteTransform(t);
    cmsCloseProfile(rgb);
    cmsCloseProfile(xyz);
    cmsFreeToneCurve(linear);
  }
}

TEST(ColorMatrix, HostileFieldsGiveNoNaN) {
  struct Case { const char* text; double value; } cases[] = {
      {"abc", 0}, {"1e400", 0}, {"-1e400", 0}, {"", 0}, {" 0.3127xyz", 0.3127}, {"nan", 0}, {"inf", 0}, {"+0.5", 0.5},
  };
  // A leading number is used and the text after it ignored. No number, a value beyond double's
  // range such as 1e400, and nan or inf all read as 0.
  for (const Case& c : cases) EXPECT_EQ(ReadMatrixField(c.text), c.value) << c.text;
  EXPECT_EQ(WriteMatrixField(0.31271), "0.3127");
  // Fields are written with four decimals; half a unit of the last place goes away from zero here,
  // and the sign is kept.
  EXPECT_EQ(WriteMatrixField(-0.00005), "-0.0001");

  // Three equal primaries make a matrix that has no inverse; the all-zero side also has y = 0, a
  // divisor when chromaticities become XYZ.
  TMatrixSide equal{0.3, 0.6, 0.3, 0.6, 0.3, 0.6, 0.3127, 0.329};
  TMatrixSide zeros{};
  for (const TMatrixSide* side : {&equal, &zeros}) {
    const TColorMatrix a = SideRGBToXYZ(*side);
    // The bad side is tried as output, where its matrix has to be inverted, and then as input.
    // Only finite results are required, no particular values.
    const TColorMatrix b = SideConversion(SideOf(1, 0.3127, 0.329), *side);
    const TColorMatrix c = SideConversion(*side, SideOf(1, 0.3127, 0.329));
    for (int32_t i = 0; i < 9; ++i) {
      EXPECT_TRUE(std::isfinite(a.M[i]));
      EXPECT_TRUE(std::isfinite(b.M[i]));
      EXPECT_TRUE(std::isfinite(c.M[i]));
    }
  }
}

TEST(ColorMatrix, GivenMatrixShowsTheInputSpace) {
  // The matrix that turns Rec. 2020 into sRGB shows Rec. 2020's primaries on the input side.
  const TMatrixSide srgb = SideOf(1, 0.3127, 0.329), rec2020 = SideOf(4, 0.3127, 0.329);
  // A round trip: the matrix is built from two known sides, then the input side is recovered from
  // the matrix and the output side alone.
  const TColorMatrix given = SideConversion(rec2020, srgb);
  TMatrixSide input;
  ASSERT_TRUE(PrimariesFromGivenMatrix(given, srgb, input));
  EXPECT_NEAR(input.Rx, 0.708, 1e-5);
  EXPECT_NEAR(input.Gy, 0.797, 1e-5);
  EXPECT_NEAR(input.By, 0.046, 1e-5);
  TColorMatrix zero;
  for (double& v : zero.M) v = 0;
  // A matrix of zeros has no primaries to show, so the result must be checked before the side is
  // used.
  EXPECT_FALSE(PrimariesFromGivenMatrix(zero, srgb, input));
}

TEST(ColorMatrix, DaylightWhitesAndProfileSide) {
  double x, y;
  // D65 has a correlated colour temperature of about 6504 K, not 6500 K.
  DaylightWhite(6504, x, y);
  EXPECT_NEAR(x, 0.3127, 2e-4);
  EXPECT_NEAR(y, 0.3291, 2e-4);
  DaylightWhite(5000, x, y);
  EXPECT_NEAR(x, 0.3457, 2e-4);
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  TMatrixSide side;
  ASSERT_TRUE(SideFromProfile(srgb, side));
  // Little CMS's sRGB is a version 4 profile: its media white is D50, so the absolute
  // transform gives the Bradford-adapted primaries and D50.
  EXPECT_NEAR(side.Rx, 0.6484, 1e-3);
  // sRGB's unadapted values are 0.64, 0.60 and 0.15. Each differs from the one expected here by
  // more than the 1e-3 tolerance, so a missing adaptation would fail.
  EXPECT_NEAR(side.Gy, 0.5979, 1e-3);
  EXPECT_NEAR(side.Bx, 0.1559, 1e-3);
  EXPECT_NEAR(side.Wx, 0.3457, 1e-3);
  EXPECT_NEAR(side.Wy, 0.3585, 1e-3);
  cmsCloseProfile(srgb);
  EXPECT_FALSE(SideFromProfile(nullptr, side));
}

TEST(Observer, EqualsColordAtEveryFiveNanometres) {
  std::ifstream f("/usr/share/colord/cmf/CIE1931-2deg-XYZ.cmf");
  if (!f) GTEST_SKIP() << "colord-data is not installed";
  std::stringstream text;
  text << f.rdbuf();
  const std::string s = text.str();
  // 11 is the length of the marker with its line break. The break keeps BEGIN_DATA_FORMAT from
  // matching, and searching for the end from there passes over END_DATA_FORMAT.
  const size_t begin = s.find("BEGIN_DATA\n"), end = s.find("END_DATA", begin + 11);
  ASSERT_NE(begin, std::string::npos);
  std::istringstream data(s.substr(begin + 11, end - begin - 11));
  std::vector<double> values;
  for (double v; data >> v;) values.push_back(v);
  // 360 to 830 nm in steps of 5 is 95 wavelengths. The file holds all X values, then all Y, then
  // all Z, so Y at 560 nm (i = 40) is value 135.
  ASSERT_EQ(values.size(), 3u * 95u);
  for (int32_t i = 0; i < 95; ++i) {
    float xyz[3];
    ObserverXYZ(360 + 5 * i, xyz[0], xyz[1], xyz[2]);
    // The absolute part of the tolerance covers values at or near 0, the relative part the
    // rounding to float of larger ones.
    for (int32_t k = 0; k < 3; ++k)
      EXPECT_NEAR(xyz[k], values[size_t(k * 95 + i)], 1e-7 + 1e-6 * values[size_t(k * 95 + i)]) << 360 + 5 * i;
  }
  float x, y, z;
  // One nanometre outside the table on either side gives zeros, not the end value repeated.
  ObserverXYZ(359, x, y, z);
  EXPECT_EQ(x + y + z, 0);
  ObserverXYZ(831, x, y, z);
  EXPECT_EQ(x + y + z, 0);
  // Between the 5 nm values the curve is smooth: 556 nm of the CIE's 1 nm table within 1e-4.
  ObserverXYZ(556, x, y, z);
  EXPECT_NEAR(x, 0.5282962, 1e-4);
  EXPECT_NEAR(y, 0.9998291, 1e-4);
}

TEST(Observer, ChromaticityRoundTrip) {
  double x, y, Y, X, Z, Y2;
  // The sum is 3.0395, so x = 0.9505 / 3.0395 = 0.3127. Y is returned as well because x and y
  // alone lose the brightness needed for the way back.
  XYZToChromaticity(0.9505, 1.0, 1.089, x, y, Y);
  EXPECT_NEAR(x, 0.3127, 1e-4);
  ChromaticityToXYZ(x, y, Y, X, Y2, Z);
  EXPECT_NEAR(X, 0.9505, 1e-9);
  EXPECT_NEAR(Z, 1.089, 1e-9);
  // Black has a sum of 0 to divide by; the result is defined as zeros.
  XYZToChromaticity(0, 0, 0, x, y, Y);
  EXPECT_EQ(x + y + Y, 0);
  ChromaticityToXYZ(0.3, 0, 1, X, Y2, Z);  // y raised to 1e-5
  EXPECT_TRUE(std::isfinite(X) && std::isfinite(Z));
}

TEST(Observer, DiagramOutsideTheLocusIsDarkGrey) {
  TImage32 img{};
  const int32_t w = 400, h = 400;
  // Both axes run from -0.1 to 0.9, one unit over 400 pixels, so 0.01 is 4 pixels.
  MakeChromaticityDiagram(img, w, h, 0.9, -0.1, 0.9, -0.1);
  ASSERT_EQ(img.Width, w);
  auto at = [&](double x, double y) {
    // Rows count downwards while y grows upwards: (0.33, 0.33) is column 172, row 400 - 172 = 228.
    const int32_t c = int32_t(std::lround((x + 0.1) * w)), r = h - int32_t(std::lround((y + 0.1) * h));
    const TBGRAPixel32 p = img.Pixel(c, r);
    return uint32_t(p.R) | uint32_t(p.G) << 8 | uint32_t(p.B) << 16;
  };
  // 4210752 is 0x404040, 64 in each channel. The points lie on different sides of the locus; (0.4,
  // 0.05) and (0.6, 0.1) are below the straight line that closes it between blue and red.
  for (auto [x, y] : std::vector<std::pair<double, double>>{
           {0.0, 0.3}, {0.8, 0.8}, {0.4, 0.05}, {0.6, 0.1}, {-0.05, -0.05}, {0.85, 0.1}, {0.1, 0.88}})
    EXPECT_EQ(at(x, y), 4210752u) << x << ", " << y;
  for (auto [x, y] : std::vector<std::pair<double, double>>{{0.33, 0.33}, {0.4, 0.2}, {0.2, 0.6}, {0.6, 0.35}})
    EXPECT_NE(at(x, y), 4210752u) << x << ", " << y;
  // Green above, red to the right, blue at the bottom left.
  const TBGRAPixel32 g = img.Pixel(int32_t(0.3 * w), h - int32_t(0.75 * h)), r = img.Pixel(int32_t(0.75 * w), h - int32_t(0.38 * h));
  // The fractions used for these two pixels already include the 0.1 offset: g is at x = 0.2, y =
  // 0.65 and r at x = 0.65, y = 0.28.
  EXPECT_GT(g.G, g.R);
  EXPECT_GT(r.R, r.G);
  img.Dispose();
}

}  // namespace
}  // namespace chromlet
