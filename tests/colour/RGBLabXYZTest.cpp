/*
 * Checks the conversions between sRGB and Lab, LCh, XYZ and xyY, in single floats and packed into
 * 32 bits. Expected values come from libm, published primaries, a Little CMS transform, or a
 * second route through the same functions. Most calls are independent, but conversion from Lab
 * also reads the shared GamutLimitEnabled switch, which one test turns off and on again. The
 * functions do not share one scale for L: some give 0 to 100, others 0 to 255.
 */
#include "colour/RGBLabXYZ.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

#include "colour/RGBLabXYZGamut.h"
#include "colour/RGBLabXYZ_internal.h"

namespace chromlet {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Packs as 0xAARRGGBB, so Byte(v, 0) is blue in a colour, but L in a packed Lab value.
std::uint32_t Bgra(int r, int g, int b, int a = 255) {
  return (std::uint32_t(a) << 24) | (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | std::uint32_t(b);
}
int Byte(std::uint32_t v, int i) { return (v >> (8 * i)) & 0xFF; }

// Lab's cube root stands in for libm's: the same double for every input, or Lab nodes move.
TEST(RGBLabXYZ, CubeRootIsLibmsBitForBit) {
  // The fixed seed repeats the same inputs on every run, so a failure can be reproduced.
  std::mt19937_64 random(3);
  std::uniform_real_distribution<double> mantissa(0.5, 1.0);
  int64_t differing = 0;
  auto check = [&](double x) {
    const double quick = colour_internal::CubeRoot(x), libm = std::cbrt(x);
    // Comparing bits tells 0.0 from -0.0, which == would not. Two NaNs count as equal whatever
    // their bits, and only the first five differences are printed.
    if (std::bit_cast<uint64_t>(quick) != std::bit_cast<uint64_t>(libm) && !(std::isnan(quick) && std::isnan(libm)) &&
        ++differing <= 5)
      ADD_FAILURE() << "x = " << x;
  };
  for (int i = 0; i < 1000000; ++i) {
    check(std::bit_cast<double>(random()));  // every exponent and sign
    // Exponents run from -30 to 9, so these values lie between 2^-31 and 512.
    check(std::ldexp(mantissa(random), static_cast<int>(random() % 40) - 30));  // the range of colours
  }
  for (double x : {0.0, -0.0, 1.0, -8.0, 0.008856, 4.9e-324, -2.2e-308, 1.7976931348623157e308, double(INFINITY),
                   -double(INFINITY), std::nan("")})
    check(x);
  EXPECT_EQ(differing, 0);
}

TEST(RGBLabXYZ, WhiteBlackAndNegativeInputs) {
  float L, a, b;
  RGBtoLABSingle(1, 1, 1, L, a, b);
  EXPECT_NEAR(L, 100, 1e-3);
  EXPECT_NEAR(a, 0, 0.01);
  EXPECT_NEAR(b, 0, 0.01);
  RGBtoLABSingle(0, 0, 0, L, a, b);
  EXPECT_EQ(L, 0);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  float L2, a2, b2;
  // A negative channel counts as 0, so both calls must give exactly the same floats.
  RGBtoLABSingle(-0.3f, 0.5f, 0.2f, L, a, b);
  RGBtoLABSingle(0, 0.5f, 0.2f, L2, a2, b2);
  EXPECT_EQ(L, L2);
  EXPECT_EQ(a, a2);
}

// Published sRGB primaries in L*a*b* relative to D65 (no chromatic adaptation).
TEST(RGBLabXYZ, PrimariesMatchPublishedD65Values) {
  struct Case { float r, g, b; double L, a, bb; } cases[] = {
      {1, 0, 0, 53.2408, 80.0925, 67.2032},
      {0, 1, 0, 87.7347, -86.1827, 83.1793},
      {0, 0, 1, 32.2970, 79.1875, -107.8602},
  };
  for (const auto& c : cases) {
    float L, a, b;
    RGBtoLABSingle(c.r, c.g, c.b, L, a, b);
    EXPECT_NEAR(L, c.L, 0.02);
    EXPECT_NEAR(a, c.a, 0.05);
    EXPECT_NEAR(b, c.bb, 0.05);
  }
}

TEST(RGBLabXYZ, LabToRGBClipsLightnessAndChroma) {
  float R, G, B;
  LABtoRGBSingle(120, 0, 0, R, G, B);
  float R2, G2, B2;
  LABtoRGBSingle(100, 0, 0, R2, G2, B2);
  EXPECT_EQ(R, R2);
  EXPECT_NEAR(R, 1, 1e-4);
  EXPECT_NEAR(G, 1, 1e-4);
  EXPECT_NEAR(B, 1, 1e-4);

  // Far outside the cube: with the gamut table the colour comes back with (nearly) its
  // lightness and hue and loses only chroma; plain channel clipping moves both.
  auto error = [](float L0, float a0, float b0) {
    float r, g, bb, L, a, b;
    LABtoRGBSingle(L0, a0, b0, r, g, bb);
    RGBtoLABSingle(r, g, bb, L, a, b);
    // Adds the lightness error to 30 times the hue error in radians. Being 1 off in L and 0.05 in
    // hue gives 1 + 1.5 = 2.5, just under the limit of 3.
    return std::fabs(L - L0) + 30 * std::fabs(std::atan2(a, b) - std::atan2(a0, b0));
  };
  const float cases[][3] = {{50, 0, 150}, {30, 60, -150}, {70, -120, 40}, {85, 40, 60}};
  for (const auto& c : cases) {
    const double limited = error(c[0], c[1], c[2]);
    GamutLimitEnabled[gtLab] = false;
    const double clipped = error(c[0], c[1], c[2]);
    // The switch is global: left off, it would change the later Lab conversions in this process.
    GamutLimitEnabled[gtLab] = true;
    EXPECT_LT(limited, 3) << c[0] << " " << c[1] << " " << c[2];
    EXPECT_LT(limited, clipped + 0.01);
  }
  float L, a, b;

  // Round trip inside the cube.
  RGBtoLABSingle(0.3f, 0.6f, 0.2f, L, a, b);
  LABtoRGBSingle(L, a, b, R, G, B);
  EXPECT_NEAR(R, 0.3f, 2e-3);
  EXPECT_NEAR(G, 0.6f, 2e-3);
  EXPECT_NEAR(B, 0.2f, 2e-3);
}

TEST(RGBLabXYZ, LCh) {
  float L, C, h;
  RGBtoLChSingle(0, 0, 1, L, C, h);
  // Hue is a fraction of a turn from the a axis towards b. Blue, near a = 79 and b = -108, lies at
  // about 306 degrees, or 0.85.
  EXPECT_NEAR(h, 0.85, 0.01);
  RGBtoLChSingle(0, 0, 0, L, C, h);
  EXPECT_EQ(C, 0);
  EXPECT_EQ(h, 0);
  RGBtoLChSingle(0.5f, 0.5f, 0.5f, L, C, h);
  EXPECT_LT(C, 0.01);
  float R1, G1, B1, R2, G2, B2;
  LChtoRGBSingle(60, 40, 0.3f, R1, G1, B1);
  // Hue 0.3 is 108 degrees, so a is about -12.4 and b about 38.0.
  LABtoRGBSingle(60, float(40 * std::cos(2 * kPi * 0.3)), float(40 * std::sin(2 * kPi * 0.3)), R2, G2, B2);
  EXPECT_FLOAT_EQ(R1, R2);
  EXPECT_FLOAT_EQ(G1, G2);
  EXPECT_FLOAT_EQ(B1, B2);
}

TEST(RGBLabXYZ, PackedForms) {
  const std::uint32_t white = BGRAtoLAB8(Bgra(255, 255, 255));
  // L 0 to 100 is spread over 0 to 255, and a zero a or b is stored as 128.
  EXPECT_EQ(Byte(white, 0), 255);
  EXPECT_EQ(Byte(white, 1), 128);
  EXPECT_EQ(Byte(white, 2), 128);
  const std::uint32_t black = BGRAtoLAB8(Bgra(0, 0, 0));
  EXPECT_EQ(Byte(black, 0), 0);
  EXPECT_EQ(Byte(black, 1), 128);
  EXPECT_EQ(Byte(black, 2), 128);
  // The same colour as a TColor (red low) through the other decoding.
  for (std::uint32_t c : {Bgra(200, 40, 90), Bgra(10, 220, 30), Bgra(255, 255, 255)}) {
    // Swaps red and blue and drops alpha: 0xFFC8285A becomes 0x005A28C8.
    const std::uint32_t tcolor = ((c >> 16) & 0xFF) | (c & 0xFF00) | ((c & 0xFF) << 16);
    const std::uint32_t p = BGRAtoLAB8(c), q = ColorToLAB8(tcolor);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(Byte(p, i), Byte(q, i), 1);
    EXPECT_EQ(Byte(q, 3), 0);
  }
  float L, a, b;
  BGRAtoLABSingleCMS(Bgra(255, 255, 255), nullptr, L, a, b);
  EXPECT_NEAR(L, 255, 0.1);
  const std::uint32_t x = XYZtoBGRA(0.950456f, 1, 1.088754f);
  EXPECT_EQ(x, 0xFFFFFFFFu);
  float xx, yy, Y;
  // Black has X + Y + Z = 0, so dividing by the sum would give NaN; zeros are expected instead.
  ColorToxyYCMS(Bgra(0, 0, 0), nullptr, xx, yy, Y);
  EXPECT_EQ(xx, 0);
  EXPECT_EQ(yy, 0);
  EXPECT_EQ(Y, 0);
  float X, Z;
  ColorToXYZCMS(Bgra(255, 255, 255), nullptr, X, Y, Z);
  EXPECT_NEAR(X, 1, 1e-3);  // relative to the white
  EXPECT_NEAR(Y, 1, 1e-3);
  EXPECT_NEAR(Z, 1, 1e-3);
}

TEST(RGBLabXYZ, TransformPathsPackDifferently) {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  cmsHTRANSFORM t = cmsCreateTransform(srgb, TYPE_BGRA_8, lab, TYPE_Lab_FLT, INTENT_PERCEPTUAL, 0);
  ASSERT_NE(t, nullptr);
  float L, a, b;
  BGRAtoLABSingleCMS(Bgra(255, 255, 255), t, L, a, b);
  // L is on the 0 to 255 scale here too, although the transform itself delivers 0 to 100.
  EXPECT_NEAR(L, 255, 0.5);
  const std::uint32_t p = BGRAtoLAB8CMS(Bgra(255, 0, 0), t);
  float L2, a2, b2;
  ColorToLABCMS(Bgra(255, 0, 0), t, L2, a2, b2);
  // The packed form shifts a and b by 127.5 before rounding, while ColorToLABCMS returns them
  // unshifted.
  EXPECT_EQ(Byte(p, 1), int(std::nearbyint(a2 + 127.5)));
  EXPECT_EQ(Byte(p, 2), std::min(255, int(std::nearbyint(b2 + 127.5))));
  cmsDeleteTransform(t);
  cmsCloseProfile(lab);
  cmsCloseProfile(srgb);
}

TEST(RGBLabXYZ, HueByteAndBrightness) {
  // The circle starts at magenta, not red: magenta 0, red 43, yellow 86, green 128, blue 213.
  // Black has no hue and gives -1, so the result must not be narrowed to an unsigned byte before
  // that is tested.
  EXPECT_EQ(RGBToHueByte(255, 0, 0), 43);
  EXPECT_EQ(RGBToHueByte(0, 255, 0), 128);
  EXPECT_EQ(RGBToHueByte(0, 0, 255), 213);
  EXPECT_EQ(RGBToHueByte(255, 0, 255), 0);
  EXPECT_EQ(RGBToHueByte(0, 0, 0), -1);
  EXPECT_EQ(RGBToHueByte(255, 255, 0), 86);
  EXPECT_EQ(ColorPerceivedBrightness(0xFFFFFF), 255);
  // 0x0000FF is red, as in a TColor. Its weight 0.241 gives 0.491 x 255, rounded to 125.
  EXPECT_EQ(ColorPerceivedBrightness(0x0000FF), int(std::nearbyint(std::sqrt(0.241) * 255)));
}

}  // namespace
}  // namespace chromlet
