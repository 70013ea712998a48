/*
 * Checks the functions that move tone curves between a 3D LUT and TEnvelopeDots: reading curves
 * off the grey diagonal, taking curves off a LUT's output or input, and decoding gamma over the
 * LUT. Curve points use X from 0 to 16384 and Y from 0 to 32767, with 32768 standing for 1.0, so
 * expected values often carry a factor of 32767/32768. The first tests build their LUTs in memory.
 * The last two write a curve to a file, let ociobakelut bake it into a cube and recover the
 * original from that, and they are skipped when the tool is absent.
 */
#include "lut/LUTUtils.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/LogGamma.h"
#include "core/UnicodeText.h"
#include "grading/models/EnvGraphDots.h"
#include "grading/models/LibCurves.h"
#include "tests/lut/LutTestSupport.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::MakeIdentity;
using testing::MessageCapture;
using Texts = std::vector<std::string>;

// Writes the points as text, so that one comparison covers the count and every X and Y, and a
// failure prints both curves.
std::string Points(const TEnvelopeDots& curve) {
  std::string text;
  for (int i = 0; i < curve.Count; ++i)
    text += "(" + std::to_string(curve.Dots[i].X) + "," + std::to_string(curve.Dots[i].Y) + ")";
  return text;
}

// Replaces all points, then calls Recalc once after the last one, because the points are written
// straight into Dots. The caller must pass no more points than Dots can hold.
void SetPoints(TEnvelopeDots& curve, std::initializer_list<std::pair<int32_t, int32_t>> points) {
  curve.Count = 0;
  for (const auto& [x, y] : points) curve.Dots[curve.Count++] = TEnvelopeDot{x, y, 0};
  curve.Recalc();
}

// A gentle lift: every output above its input, rising everywhere.
void MakeLiftCurve(TEnvelopeDots& curve) {
  // Y has to rise strictly for the removal tests, because the inverse curve is made by exchanging
  // X and Y. At X 4096, a quarter of the range, the output is 11000 / 32768 = 0.336.
  SetPoints(curve, {{0, 0}, {4096, 11000}, {8192, 19500}, {12288, 26500}, {16384, 32767}});
}

TEST(LUTUtils, ExtractCurvesStepsThroughTheDiagonal) {
  struct Case { int levels; int points; int lastIndex; };
  // Below 64 levels every node gives a point, from 64 every second and from 127 every fourth. The
  // last node is always included: 64 levels give nodes 0, 2 ... 62, which is 32 points, plus node
  // 63.
  const Case cases[] = {{33, 33, 32}, {63, 63, 62}, {64, 33, 63}, {65, 33, 64}, {127, 33, 126}, {129, 33, 128}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.levels);
    T3DLut lut;
    MakeIdentity(lut, c.levels);
    TEnvelopeDots r, g, b;
    // One curve starts with seven points to show that extraction replaces old contents instead of
    // adding to them.
    r.ResetDots(7);
    ExtractCurvesFromLUT(lut, r, g, b, false);
    ASSERT_EQ(r.Count, c.points);
    EXPECT_EQ(Points(r), Points(g));
    EXPECT_EQ(Points(r), Points(b));
    EXPECT_EQ(r.Dots[r.Count - 1].X, 16384);
    EXPECT_EQ(r.Dots[r.Count - 1].Y, 32767);
    const int step = c.levels < 64 ? 1 : c.levels < 127 ? 2 : 4;
    // The last point is left out because it need not fall on the step, as with node 63 of 64
    // levels. It was checked separately above.
    for (int k = 0; k + 1 < r.Count; ++k) {
      const int i = k * step;
      EXPECT_EQ(r.Dots[k].X, std::lround(i * 16384.0 / (c.levels - 1))) << k;
      EXPECT_NEAR(r.Dots[k].Y, i * 32767.0 / (c.levels - 1), 0.5) << k;
    }
  }
}

TEST(LUTUtils, ExtractCurvesByLumaAndClippedEnds) {
  T3DLut lut;
  MakeIdentity(lut, 17);
  // The grey axis stays grey and is clipped at both ends: 2 (v - 0.25) limited to 0..1.
  for (int i = 0; i < lut.NumPoints; ++i) {
    auto f = [](float v) { return std::fmin(1.0f, std::fmax(0.0f, 2.0f * (v - 0.25f))); };
    lut.PlaneR[i] = f(lut.PlaneR[i]);
    lut.PlaneG[i] = f(lut.PlaneG[i]);
    lut.PlaneB[i] = f(lut.PlaneB[i]);
  }
  TEnvelopeDots r, g, b;
  ExtractCurvesFromLUT(lut, r, g, b, false);
  // Nodes 0..4 give 0 and 12..16 give 1: one point of each flat end stays.
  EXPECT_EQ(r.Dots[0].X, 4096);
  EXPECT_EQ(r.Dots[0].Y, 0);
  EXPECT_EQ(r.Dots[r.Count - 1].X, 12288);
  EXPECT_EQ(r.Dots[r.Count - 1].Y, 32767);
  // Nodes 4 to 12 remain, which makes 12 - 4 + 1 = 9 points.
  EXPECT_EQ(r.Count, 9);
  // By luma the points sit at the outputs' mean, the same x on all three curves; the clipped
  // nodes fall onto the ends and merge there.
  ExtractCurvesFromLUT(lut, r, g, b, true);
  EXPECT_EQ(Points(r), Points(g));
  EXPECT_EQ(Points(r), Points(b));
  for (int k = 0; k < r.Count; ++k) EXPECT_NEAR(r.Dots[k].X, r.Dots[k].Y / 2.0, 1) << "on the diagonal, " << k;
  // A colour cast moves the luma x away from the node's input.
  MakeIdentity(lut, 17);
  for (int i = 0; i < lut.NumPoints; ++i) lut.PlaneB[i] = 0;
  ExtractCurvesFromLUT(lut, r, g, b, true);
  // With blue at 0 the white node's outputs are 1, 1 and 0. Their mean 2/3 puts the last point at
  // X 10923, not 16384.
  EXPECT_EQ(r.Dots[r.Count - 1].X, std::lround(2.0 / 3 * 16384));
  EXPECT_EQ(b.Dots[b.Count - 1].X, r.Dots[r.Count - 1].X);
}

TEST(LUTUtils, RemoveIdentityCurvesOnOutput) {
  MessageCapture capture;
  T3DLut src, dst;
  MakeIdentity(src, 9);
  for (int i = 0; i < src.NumPoints; ++i) src.PlaneG[i] = 0.3f + 0.5f * src.PlaneG[i];
  MakeIdentity(dst, 9);
  TEnvelopeDots r, g, b;
  r.ResetDots(2), g.ResetDots(2), b.ResetDots(5);
  // The removal works with inverted curves, so the points are noted first to show that the
  // inversion does not happen in the caller's objects.
  const std::string before = Points(r) + Points(g) + Points(b);
  ProcessLUTRemoveCurveOnOutput(src, dst, r, g, b);
  for (int i = 0; i < src.NumPoints; ++i) {
    // A two-point diagonal still ends at 32767, so taking it off scales the output by 32767 /
    // 32768 instead of leaving it exactly as it was.
    ASSERT_NEAR(dst.PlaneR[i], src.PlaneR[i] * 32767 / 32768, 1e-6) << i;
    ASSERT_NEAR(dst.PlaneG[i], src.PlaneG[i] * 32767 / 32768, 1e-6) << i;
    // Five diagonal points sit on whole units: (4096, 8191) transposes to (4095, 16382).
    ASSERT_NEAR(dst.PlaneB[i], src.PlaneB[i], 2.0 / 16384) << i;
  }
  EXPECT_EQ(Points(r) + Points(g) + Points(b), before) << "the caller's curves are not changed";
  EXPECT_TRUE(capture.Texts().empty());
  // Different sizes: reported, nothing changes.
  T3DLut small;
  MakeIdentity(small, 5);
  const float kept = small.PlaneR[7];
  ProcessLUTRemoveCurveOnOutput(src, small, r, g, b);
  ProcessLUTRemoveCurveOnInput(src, small, r, g, b);
  ProcessLUTGammaToLinear(src, small, gkSRGB);
  EXPECT_EQ(small.PlaneR[7], kept);
  // All three functions report the mismatch with the same text, and each call adds its own entry.
  EXPECT_EQ(capture.Texts(), Texts(3, "ProcessLUTApplyCurve error: Sizes differ"));
}

TEST(LUTUtils, RemoveCurveOnInputReadsTheUnchangedLUT) {
  // L(c) = curve(c) per channel; taking the curve off its input leaves about the identity.
  TEnvelopeDots curve;
  MakeLiftCurve(curve);
  constexpr int n = 33;
  T3DLut lut;
  MakeIdentity(lut, n);
  for (int i = 0; i < lut.NumPoints; ++i) {
    // The node value is scaled to the curve's X range of 16384, and the result is divided by 32768
    // to return to 0..1.
    lut.PlaneR[i] = curve.GetValueS(lut.PlaneR[i] * 16384) / 32768;
    lut.PlaneG[i] = curve.GetValueS(lut.PlaneG[i] * 16384) / 32768;
    lut.PlaneB[i] = curve.GetValueS(lut.PlaneB[i] * 16384) / 32768;
  }
  T3DLut apart, inPlace;
  MakeIdentity(apart, n);
  inPlace.CopyFrom(&lut);
  ProcessLUTRemoveCurveOnInput(lut, apart, curve, curve, curve);
  // Removing a curve from the input fetches values from other nodes. In place, those must still be
  // the old ones, so the result has to equal the separate run exactly.
  ProcessLUTRemoveCurveOnInput(inPlace, inPlace, curve, curve, curve);
  for (int i = 0; i < lut.NumPoints; ++i) {
    ASSERT_EQ(inPlace.PlaneR[i], apart.PlaneR[i]) << i;
    ASSERT_EQ(inPlace.PlaneB[i], apart.PlaneB[i]) << i;
    const float want = static_cast<float>(i % n) / (n - 1);
    ASSERT_NEAR(apart.PlaneR[i], want, 2e-3) << i;
  }
}

TEST(LUTUtils, GammaToLinearOverTheLUT) {
  T3DLut src, dst;
  MakeIdentity(src, 9);
  MakeIdentity(dst, 9);
  ProcessLUTGammaToLinear(src, dst, gkSRGB);
  for (int i = 0; i < src.NumPoints; i += 5) ASSERT_EQ(dst.PlaneG[i], GammaSRGBToLinear(src.PlaneG[i])) << i;
  // This function has no gamma parameter, and the custom power kind decodes with an exponent of
  // 2.4.
  ProcessLUTGammaToLinear(src, dst, gkCustomPower);
  for (int i = 0; i < src.NumPoints; i += 5) ASSERT_NEAR(dst.PlaneB[i], std::pow(src.PlaneB[i], 2.4), 1e-6) << i;
}

// --- Curves and LUTs baked by OpenColorIO ---

class LUTUtilsOCIO : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip leaves dir_ empty, which TearDown tests before it removes anything.
    if (std::system("command -v ociobakelut >/dev/null 2>&1") != 0) GTEST_SKIP() << "ociobakelut missing";
    dir_ = std::filesystem::temp_directory_path() / ("chromlet_lututils_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  // Takes the --lut options as text, and the tool applies them in the order given. A failed
  // assertion here leaves only this helper, so the caller goes on to its own check that the file
  // loads.
  void Bake(const std::string& luts, const char* out) const {
    const std::string cmd = "ociobakelut " + luts + " --format iridas_cube --cubesize 33 '" + Path(out) +
                            "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  std::filesystem::path dir_;
};

TEST_F(LUTUtilsOCIO, CurveTakenOffALUTBakedWithIt) {
  TEnvelopeDots curve;
  MakeLiftCurve(curve);
  ASSERT_TRUE(SaveCube1DCurve(UTF8ToWide(Path("curve.cube")), curve, gkLinear));
  T3DLut x;
  MakeIdentity(x, 33);
  for (int i = 0; i < x.NumPoints; ++i) {
    // Each output mixes several inputs, so all three are read before any plane is overwritten.
    const float r = x.PlaneR[i], g = x.PlaneG[i], b = x.PlaneB[i];
    x.PlaneR[i] = 0.8f * r + 0.15f * g;
    x.PlaneG[i] = 0.1f + 0.85f * g * g;
    x.PlaneB[i] = 0.05f * r + 0.9f * b;
  }
  ASSERT_TRUE(x.Save3dLutCube(UTF8ToWide(Path("x.cube")), nullptr, "Chromlet", ""));
  // The LUT x comes first and the curve second, so the bake holds curve(x). Taking the curve off
  // the output must therefore give x back. The outputs of x stay within 0..1, so the curve's range
  // does not clip them.
  Bake("--lut '" + Path("x.cube") + "' --lut '" + Path("curve.cube") + "'", "baked.cube");
  T3DLut baked, result;
  ASSERT_TRUE(baked.LoadFromCubeFile(UTF8ToWide(Path("baked.cube")), true, false, nullptr));
  ASSERT_EQ(baked.NumLevels, 33);
  MakeIdentity(result, 33);
  ProcessLUTRemoveCurveOnOutput(baked, result, curve, curve, curve);
  // The curve's resolution: its 256-entry file, the inverse spline through the transposed points
  // and the 1/32768 output scale (0.9e-3 at worst here).
  double worst = 0;
  const float* got[3] = {result.PlaneR, result.PlaneG, result.PlaneB};
  const float* want[3] = {x.PlaneR, x.PlaneG, x.PlaneB};
  for (int i = 0; i < x.NumPoints; ++i)
    for (int c = 0; c < 3; ++c) worst = std::max(worst, std::fabs(double(got[c][i]) - want[c][i]));
  EXPECT_LT(worst, 1.5e-3);
  EXPECT_GT(worst, 0) << "the curve was really taken off";
}

TEST_F(LUTUtilsOCIO, CurvesExtractedFromALUTBakedFromTheCurve) {
  TEnvelopeDots curve;
  MakeLiftCurve(curve);
  ASSERT_TRUE(SaveCube1DCurve(UTF8ToWide(Path("curve.cube")), curve, gkLinear));
  Bake("--lut '" + Path("curve.cube") + "'", "baked.cube");
  T3DLut baked;
  ASSERT_TRUE(baked.LoadFromCubeFile(UTF8ToWide(Path("baked.cube")), true, false, nullptr));
  TEnvelopeDots r, g, b;
  ExtractCurvesFromLUT(baked, r, g, b, false);
  ASSERT_EQ(r.Count, 33);
  EXPECT_EQ(Points(r), Points(g));
  EXPECT_EQ(Points(r), Points(b));
  double worst = 0;
  // The 33 extracted points are 512 apart in X. Sampling every 64 also tests the spline between
  // them, not just the points themselves.
  for (int x = 0; x <= 16384; x += 64) worst = std::max(worst, std::fabs(double(r.GetValueS(x)) - curve.GetValueS(x)));
  EXPECT_LT(worst, 4) << "units of 32767: the file's 5 decimals, the node rounding, two splines";
}

}  // namespace
}  // namespace chromlet
