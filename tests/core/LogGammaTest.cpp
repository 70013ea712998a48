/*
 * Checks the transfer curves between linear light and gamma or log encodings. Quick forms based on
 * tables and series are compared with direct formulas using libm, since callers may get either one
 * depending on the input. Further tests fix how kinds are chosen by number and what happens to
 * negative, huge and non-finite values. The camera curves are checked against known codes for 18 %
 * grey and by encoding and decoding again. The tests keep no common state, and the random ones use
 * fixed seeds, so a failure can be repeated.
 */
#include "core/LogGamma.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "core/LogGamma_internal.h"

namespace chromlet {
namespace {

// The table has nodes at multiples of 1/16384 between 0 and 1, and inputs go to the nearest one:
// 0.3 * 16384 = 4915.2 uses node 4915. Decoding turns negative values and NaN into 0, and values
// above 1 use the formula.
TEST(LogGamma, FastSRGBFormsUseTableInsideUnitAndFormulaOutside) {
  float r = -0.5f, g = 0.5f, b = 1.5f;
  GammaSRGBToLinear3(r, g, b);
  EXPECT_EQ(r, 0.0f);
  EXPECT_EQ(g, GammaSRGBToLinear(8192.0f / 16384.0f));
  EXPECT_NEAR(g, 0.2140f, 1e-4);
  EXPECT_EQ(b, GammaSRGBToLinear(1.5f));
  float nan = std::nanf(""), one = 1.0f, zero = 0.0f;
  GammaSRGBToLinear3(nan, one, zero);
  EXPECT_EQ(nan, 0.0f);
  EXPECT_FLOAT_EQ(one, 1.0f);

  float neg = -0.01f, x = 0.25f, y = 2.0f;
  LinearToGammaSRGB3(neg, x, y);
  // Encoding does not cut off negatives; the straight part of the curve goes on, -0.01 * 12.92 =
  // -0.1292.
  EXPECT_FLOAT_EQ(neg, -0.1292f);
  // 0.25 is exactly node 4096, so table and formula must give the same single.
  EXPECT_EQ(x, LinearToGammaSRGB(0.25f));
  EXPECT_NEAR(y, 1.055 * std::pow(2.0, 1 / 2.4) - 0.055, 1e-6);
  // Nearest node, not interpolation: 0.3 lies between nodes.
  EXPECT_EQ(LinearToLStarFast(0.3f), LinearToGammaLStar(std::nearbyint(0.3f * 16384) / 16384.0f));
  EXPECT_NEAR(LinearToLStarFast(0.18f), 0.4950, 2e-4);  // L* of 18 % grey
}

// The curves with their powers from libm, as the quick forms must reproduce them.
float SRGBToLinearByLibm(float value) {
  // Computed in double and rounded to single once, at the end. The bit-for-bit test depends on
  // this, and on the same constants and comparisons at the threshold.
  const double x = value;
  if (x < 0.04045) return static_cast<float>(x / 12.92);
  return static_cast<float>(std::pow((x + 0.055) / 1.055, 2.4));
}
float LinearToSRGBByLibm(float value) {
  const double x = value;
  // The threshold is 0.04045 / 12.92, the point where the decoding curve above changes its branch,
  // so both directions switch at the same place.
  if (x < 0.0031308049535603713) return static_cast<float>(12.92 * x);
  return static_cast<float>(1.055 * std::pow(x, 1.0 / 2.4) - 0.055);
}
float LogCToLinearByLibm(float value) {
  const double x = value;
  // The threshold itself belongs to the straight part here, unlike in the sRGB forms. Above it,
  // the code 0.391007 gives (1.052272 - 0.052272) / 5.555556 = 0.18, mid grey.
  if (x <= 0.1496582) return static_cast<float>((x - 0.092809) / 5.367655);
  return static_cast<float>((std::pow(10.0, (x - 0.385537) / 0.2471896) - 0.052272) / 5.555556);
}

TEST(LogGamma, QuickPowersStayWithinTheirBound) {
  using namespace loggamma_internal;
  // The last two arguments are the lowest and highest power of two covered, with the whole top
  // octave included: -4 to 8 serves 0.0625 up to but not including 512, and -9 to 12 serves 1/512
  // up to 8192.
  const TPowerSeries power24(2.4, -4, 8), inverse24(1.0 / 2.4, -9, 12);
  const TExp10Series exp10;
  std::mt19937_64 random(44);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  double worst = 0;
  for (int i = 0; i < 200000; ++i) {
    // Spreads x evenly over the 22 octaves from 2^-9 to 2^13, so small values are tested as
    // densely as large ones.
    const double x = std::exp2(-9.0 + 22.0 * unit(random));
    const double z = -18.9 + 37.8 * unit(random);
    double p = 0;
    if (x >= 0.0625 && x < 512) {
      ASSERT_TRUE(power24.Power(x, p)) << x;
      // The error is relative, so one bound fits results of very different size.
      worst = std::max(worst, std::abs(p / std::pow(x, 2.4) - 1));
    }
    ASSERT_TRUE(inverse24.Power(x, p)) << x;
    worst = std::max(worst, std::abs(p / std::pow(x, 1.0 / 2.4) - 1));
    ASSERT_TRUE(exp10.Exp10(z, p)) << z;
    worst = std::max(worst, std::abs(p / std::pow(10.0, z) - 1));
  }
  EXPECT_LT(worst, 2e-14);  // far inside the 2^14 units of the last place they may use
  double p = 0;
  // Outside its range Power returns false instead of a poor value, and the caller has to compute
  // the result another way. 8192 is the first value past the top octave.
  for (double outside : {0.0, -1.0, 1.0 / 4096, 8192.0, std::nan(""), double(INFINITY), -double(INFINITY)})
    EXPECT_FALSE(inverse24.Power(outside, p)) << outside;
  for (double outside : {19.0, -19.5, std::nan(""), double(INFINITY)}) EXPECT_FALSE(exp10.Exp10(outside, p)) << outside;
}

// Positive singles are ordered like their bit patterns, so counting the bits upwards walks through
// the numbers. From 1/1024 to 16 there are 14 octaves of 2^23 values; taking every 61st leaves
// about 1.9 million for each curve.
TEST(LogGamma, QuickCurvesGiveLibmsSinglesBitForBit) {
  struct Curve {
    const char* name;
    float (*quick)(float);
    float (*libm)(float);
  };
  const Curve curves[] = {{"sRGB to linear", GammaSRGBToLinear, SRGBToLinearByLibm},
                          {"linear to sRGB", LinearToGammaSRGB, LinearToSRGBByLibm},
                          {"LogC to linear", LogCToLinear, LogCToLinearByLibm}};
  std::mt19937 random(7);
  std::uniform_real_distribution<float> wide(-0.5f, 6.0f);
  for (const Curve& c : curves) {
    SCOPED_TRACE(c.name);
    int64_t differing = 0;
    auto check = [&](float x) {
      // Comparing bits instead of values also tells -0 from 0 and lets a NaN equal the same NaN.
      const uint32_t quick = std::bit_cast<uint32_t>(c.quick(x)), libm = std::bit_cast<uint32_t>(c.libm(x));
      // Counts each difference but prints only the first five, so a broken curve does not flood
      // the log.
      if (quick != libm && ++differing <= 5) ADD_FAILURE() << "x = " << x << " (bits " << std::bit_cast<uint32_t>(x) << ")";
    };
    // Every 61st single from 1/1024 to 16, the range of grades, and random values around it.
    for (uint32_t bits = std::bit_cast<uint32_t>(1.0f / 1024); bits < std::bit_cast<uint32_t>(16.0f); bits += 61)
      check(std::bit_cast<float>(bits));
    for (int i = 0; i < 200000; ++i) check(wide(random));
    // Beyond the tables, and the values that are not numbers, the libm forms answer.
    for (float x : {0.0f, -0.0f, 1e-30f, 0.04045f, 0.0031308f, 0.1496582f, 1.0f, 600.0f, 1e20f, 3e38f, INFINITY,
                    -INFINITY, std::nanf("")})
      check(x);
    EXPECT_EQ(differing, 0);
  }
}

TEST(LogGamma, KindNamesMaskTheTopBit) {
  for (int k : {11, 14, 16, 127}) EXPECT_EQ(GetGammaKindName(k), "Unknown") << k;
  // 140 without its top bit is 12, so the flagged number gets the name of kind 12.
  EXPECT_EQ(GetGammaKindName(128 + 12), "ACEScc (log)");
  EXPECT_EQ(GetGammaKindName(15), "DCI-P3 (2.6)");
  EXPECT_EQ(GetGammaKindName(0), "sRGB (2.4)");
}

TEST(LogGamma, PowerKindsAndExponentForms) {
  EXPECT_NEAR(GammaToLinearByKind(15, 0.5f), std::pow(0.5, 2.6), 1e-7);
  EXPECT_NEAR(GammaToLinearByKind(20, 0.5f), std::pow(0.5, 2.4), 1e-7);
  EXPECT_NEAR(GammaToLinearByKindExp(14, 0.5f, 2.2f), std::pow(0.5, 2.2), 1e-7);
  EXPECT_NEAR(LinearToGammaByKindExp(14, 0.5f, 2.2f), std::pow(0.5, 1 / 2.2), 1e-7);
  // Kind 11 uses the given exponent only for encoding; decoding stays at 2.4, as the next check
  // shows. Kind 14 uses it both ways.
  EXPECT_NEAR(LinearToGammaByKindExp(11, 0.5f, 2.2f), std::pow(0.5, 1 / 2.2), 1e-7);
  EXPECT_NEAR(GammaToLinearByKindExp(11, 0.5f, 2.2f), std::pow(0.5, 2.4), 1e-7);
  EXPECT_EQ(GammaPowerToLinear(0.0f, 2.2f), 0.0f);
  // Negatives are treated differently by family: the free power and Adobe RGB forms return them
  // unchanged, while the 1.8 forms give 0.
  EXPECT_EQ(GammaPowerToLinear(-0.3f, 2.2f), -0.3f);
  EXPECT_EQ(LinearToGammaPower(-0.3f, 2.2f), -0.3f);
  EXPECT_EQ(Gamma18ToLinear(-0.3f), 0.0f);
  EXPECT_EQ(LinearToGamma18(-0.3f), 0.0f);
  EXPECT_EQ(GammaAdobeRGBToLinear(-0.3f), -0.3f);
  EXPECT_EQ(LinearToGammaAdobeRGB(-0.3f), -0.3f);
  // Exposure of a coded value: one stop up of sRGB mid grey.
  EXPECT_NEAR(GammaScaleLinear(0, 0.5f, 2.0f), LinearToGammaSRGB(2 * GammaSRGBToLinear(0.5f)), 1e-7);
}

TEST(LogGamma, ACESAndPQEdges) {
  // The lowest code: zero and below are encoded as (-16 + 9.72) / 17.52 = -0.358447.
  EXPECT_FLOAT_EQ(LinearToACEScc(-1.0f), -0.35844748858447484f);
  // Codes below that floor are not limited when decoding: 2^-18.48 is less than 2^-16, so the
  // result is slightly negative.
  EXPECT_FLOAT_EQ(ACESccToLinear(-0.5f),
                  static_cast<float>((std::exp2(17.52 * -0.5 - 9.72) - std::exp2(-16.0)) * 2));
  EXPECT_LT(ACESccToLinear(-0.5f), 0.0f);
  // 65504 is the largest finite half float; a code of 2 would otherwise decode to more than 2^25.
  EXPECT_EQ(ACESccToLinear(2.0f), 65504.0f);
  EXPECT_EQ(ACEScctToLinear(2.0f), 65504.0f);
  EXPECT_NEAR(ACEScctToLinear(LinearToACEScct(0.18f)), 0.18f, 1e-6);

  // The PQ formula gives about 7.3e-7 for black, so smaller codes decode to 0. In the other
  // direction 0 is answered with an exact 0 instead of that tiny code.
  EXPECT_EQ(GammaPQToLinear(7.0e-7f), 0.0f);
  EXPECT_EQ(GammaPQToLinear(-1.0f), 0.0f);
  EXPECT_NEAR(GammaPQToLinear(1.0f), 1.0f, 1e-5);
  EXPECT_EQ(LinearToGammaPQ(0.0f), 0.0f);
  EXPECT_EQ(LinearToGammaPQ(-1.0f), 0.0f);
  EXPECT_NEAR(LinearToGammaPQ(1.0f), 1.0f, 1e-5);
}

TEST(LogGamma, LogKindNames) {
  const std::string without = GetLogKindNames(false), with = GetLogKindNames(true);
  auto count = [](const std::string& s) { return 1 + std::count(s.begin(), s.end(), ';'); };
  EXPECT_EQ(count(without), 32);
  EXPECT_TRUE(without.ends_with(";PQ"));
  // Custom is added at the end, so the positions of the other 32 names stay the same in both
  // lists.
  EXPECT_EQ(count(with), 33);
  EXPECT_TRUE(with.ends_with(";PQ;Custom"));
  EXPECT_TRUE(with.starts_with("Off;LogC;ACEScc;ACEScct;BMD Film;"));
  EXPECT_NE(with.find(";HLG;Canon Log;Canon Log 2;"), std::string::npos);
}

TEST(LogGamma, LogKindEdgeRules) {
  // Decoding changes 0.25 to 0.5 while encoding leaves it alone, which is why the round trip test
  // leaves this kind out.
  EXPECT_EQ(LogKindToLinear(lkLinear, 0.25f), 0.5f);
  EXPECT_EQ(LinearToLogKind(lkLinear, 0.25f), 0.25f);
  EXPECT_EQ(LinearToLogKind(lkInsta360ILog, 0.37f), 0.37f);
  struct Bound {
    TLogKind kind;
    float bound;
  };
  // Below its bound each curve holds one constant code, so inputs 0.001, 0.5 and far below it give
  // equal results. Without that hold the logarithm could meet an argument of zero or less.
  for (const Bound& c : {Bound{lkRedLog, -0.00995514f}, Bound{lkDJIInspireLog, -0.05513406f},
                         Bound{lkDJIDLogPh3, -0.014976472f}, Bound{lkVisionLog, -0.0149f},
                         Bound{lkCanonLog, -0.09832907201070909f}}) {
    SCOPED_TRACE(GetLogKindName(c.kind));
    const float below = LinearToLogKind(c.kind, c.bound - 0.001f);
    EXPECT_TRUE(std::isfinite(below));
    EXPECT_EQ(LinearToLogKind(c.kind, c.bound - 0.5f), below);
    EXPECT_EQ(LinearToLogKind(c.kind, -1000.0f), below);
  }
  EXPECT_EQ(LinearToSLog(-0.5f), 0.0f);
  EXPECT_EQ(LinearToCanonLog2(-0.5f), 0.0f);
  EXPECT_EQ(LinearToZLog(-0.3f), 0.046875f);
  EXPECT_EQ(ZLog2ToLinear(1.2f), 4.0f);
  EXPECT_EQ(LogKindToLinear(lkOff, 0.3f), 0.3f);
  EXPECT_EQ(LinearToLogKind(lkCustom, 0.3f), 0.3f);
}

// Fractional powers of negative numbers would give NaN; the arguments are limited first.
TEST(LogGamma, HLGAndNLogStayFiniteForNegatives) {
  for (float x : {-0.0001f, -0.0075f, -0.01f, -0.5f, -4.0f}) {
    SCOPED_TRACE(x);
    EXPECT_EQ(HLGToLinear(x), 0.0f);
    EXPECT_EQ(LinearToHLG(x), 0.0f);
    EXPECT_TRUE(std::isfinite(LinearToNLog(x)));
    EXPECT_GE(LinearToNLog(x), 0.0f);
  }
  // Further down N-Log is held at exactly 0, not merely at some finite value.
  EXPECT_EQ(LinearToNLog(-0.5f), 0.0f);
  EXPECT_NEAR(HLGToLinear(0.25f), std::pow(0.25, 2.15), 1e-7);
}

// Published reference points of the camera curves: 18 % grey in each encoding.
TEST(LogGamma, CameraCurvesAtMidGrey) {
  struct Grey {
    TLogKind kind;
    double code;
    double tolerance;
  };
  const Grey cases[] = {
      {lkLogC, 0.391007, 1e-4},       {lkSLog3, 0.410557, 1e-4},    {lkPanasonicVLog, 0.423311, 1e-4},
      {lkFujiFLog, 0.459318, 1e-3},   {lkACEScct, 0.413588, 1e-4},
      {lkRedLog3G10, 0.333333, 2e-3}, {lkNikonNLog, 0.363, 3e-3},
  };
  for (const Grey& c : cases) {
    SCOPED_TRACE(GetLogKindName(c.kind));
    EXPECT_NEAR(LinearToLogKind(c.kind, 0.18f), c.code, c.tolerance);
    // Decodes the code just computed, not the rounded one in the table, so the looser tolerances
    // above do not enter here.
    EXPECT_NEAR(LogKindToLinear(c.kind, LinearToLogKind(c.kind, 0.18f)), 0.18, 2e-4);
  }
}

TEST(LogGamma, EveryLogKindRoundTripsOnItsRisingRange) {
  // Runs over the numbers between the two names, so a kind added between them is tested without a
  // change here.
  for (int k = lkLogC; k <= lkPQ; ++k) {
    // Decode and encode of these kinds are not each other's inverse.
    if (k == lkInsta360ILog || k == lkLinear || k == lkBMDFilm4K) continue;
    SCOPED_TRACE(GetLogKindName(k));
    for (float x : {0.02f, 0.18f, 0.5f, 0.9f}) {
      const float coded = LinearToLogKind(k, x);
      ASSERT_TRUE(std::isfinite(coded)) << x;
      // The four inputs are below 1, so the tolerance is 2e-3; the factor starts to matter only if
      // larger inputs are added.
      EXPECT_NEAR(LogKindToLinear(k, coded), x, 2e-3 * std::max(1.0f, x)) << x;
    }
  }
}

}  // namespace
}  // namespace chromlet
