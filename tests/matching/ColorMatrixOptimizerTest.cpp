// Exposure and matrix fits on chart pairs: the error's clipping weights and penalties, the
// neutral selection with its fall-backs, the least-squares gains and the matrix fit against
// numpy, the random search on a known exposure, and the refusals.
#include "matching/ColorMatrixOptimizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/FolderTest.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::MessageCapture;

struct TPairs {
  TImage128 S, D;
  explicit TPairs(int32_t n) {
    S.Init();
    D.Init();
    S.Alloc(n, 1);
    D.Alloc(n, 1);
  }
  ~TPairs() {
    S.Dispose();
    D.Dispose();
  }
  void Set(int32_t i, float sr, float sg, float sb, float dr, float dg, float db, float w = 1) {
    S.Data[i] = MakePixel128(sr, sg, sb, 1);
    D.Data[i] = MakePixel128(dr, dg, db, w);
  }
};

TEST(ColorMatrixOptimizerTest, ErrorWeighsClippedPairsAndPenalisesNegativeOutput) {
  TColorMatrix identity;
  TPairs none(2);
  none.Set(0, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0);
  none.Set(1, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0);
  EXPECT_EQ(ChartFitError(none.S, none.D, identity), -1);
  std::mt19937 random(1);
  TColorMatrix untouched;
  EXPECT_FALSE(FitChartExposure(none.S, none.D, untouched, nullptr, true, random));

  // One pair, red off by 0.1: V = c × 0.01 over (mean 0.5 + 0.001); largest W + mean W = 2 W.
  struct TCase {
    float sr, dr, dg;
    double c;
  };
  const TCase cases[] = {{0.4f, 0.5f, 0.5f, 1.0}, {0.0f, 0.1f, 0.5f, 0.2}, {0.0f, 0.1f, 1.0f, 0.04}};
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.c);
    TPairs p(1);
    p.Set(0, k.sr, k.dg, 0.5f, k.dr, k.dg, 0.5f);
    const double mean = (double(k.dr) + k.dg + 0.5) / 3;
    EXPECT_NEAR(ChartFitError(p.S, p.D, identity), 2 * k.c * 0.01 / (mean + 0.001), 1e-6);
  }

  // A matrix sending red below 0: (0.1 − out) × 10 added to V; the elements' distance from the
  // identity and a positive offset are added to the result.
  TPairs p(1);
  p.Set(0, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f);
  TColorMatrix m;
  m.M[0] = -0.2;            // red out = -0.1
  m.Offsets[2] = 0.05f;     // blue in 0.55
  const double v = 0.6 * 0.6 + 0.05 * 0.05 + (0.1 + 0.1) * 10;
  EXPECT_NEAR(ChartFitError(p.S, p.D, m), 2 * v / 0.501 + 0.001 * 1.2 + 0.05, 1e-5);
}

TEST(ColorMatrixOptimizerTest, LeastSquaresWithoutARedPairLeavesOneAndFails) {
  std::mt19937 random(1);
  TPairs p(3);
  // Red sources at or below 0.002 never count; green and blue do.
  p.Set(0, 0.001f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f);
  p.Set(1, 0.002f, 0.2f, 0.2f, 0.2f, 0.3f, 0.2f);
  p.Set(2, 0.0f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f);
  TColorMatrix m;
  m.M[1] = 0.5;
  EXPECT_FALSE(FitChartExposure(p.S, p.D, m, nullptr, false, random));
  EXPECT_EQ(m.M[0], 1.0);
  EXPECT_EQ(m.M[1], 0.0);
  EXPECT_DOUBLE_EQ(m.M[4], 1.0);  // (0.5 + 0.2) / (0.5 + 0.2); pair 1 is too saturated
  EXPECT_EQ(p.D.Data[0].A, 1.0f);  // the caller's list is not touched
}

TEST(ColorMatrixOptimizerTest, SaturatedChartsFallBackAndSayIt) {
  std::mt19937 random(1);
  MessageCapture capture;
  // Destination saturations (max − min) / (max + 0.35): 0.4 / 1.05 = 0.38 and 0.3 / 0.95 = 0.32.
  TPairs p(3);
  p.Set(0, 0.35f, 0.25f, 0.15f, 0.7f, 0.5f, 0.3f);
  p.Set(1, 0.3f, 0.2f, 0.15f, 0.6f, 0.4f, 0.3f);
  p.Set(2, 0.4f, 0.4f, 0.1f, 0.9f, 0.9f, 0.1f);  // 0.8 / 1.25 = 0.64: left out
  TColorMatrix m;
  ASSERT_TRUE(FitChartExposure(p.S, p.D, m, nullptr, false, random));
  EXPECT_EQ(MessageCapture::Texts(),
            std::vector<std::string>{"No neutral colors found. Will try to match exposure by colored colors."});
  EXPECT_NEAR(m.M[0], 2.0, 1e-6);
  EXPECT_NEAR(m.M[4], 2.0, 1e-6);
  EXPECT_NEAR(m.M[8], 2.0, 1e-6);

  // Two patches below 0.33 (and one below 0.12 only) take the middle limit without a message.
  MessageCapture::Clear();
  p.Set(2, 0.2f, 0.2f, 0.2f, 0.4f, 0.4f, 0.4f);
  ASSERT_TRUE(FitChartExposure(p.S, p.D, m, nullptr, false, random));
  EXPECT_TRUE(MessageCapture::Texts().empty());
}

TEST(ColorMatrixOptimizerTest, RandomSearchFindsAKnownExposure) {
  TPairs p(24);
  std::mt19937 colours(7);
  std::uniform_real_distribution<float> u(0.05f, 0.8f);
  for (int i = 0; i < 24; ++i) {
    const float g = u(colours);
    const float s[3] = {g * 1.02f, g, g * 0.97f};
    p.Set(i, s[0], s[1], s[2], s[0] * 1.15f, s[1] * 0.9f, s[2] * 1.05f);
  }
  std::mt19937 random(42);
  std::vector<int32_t> reported;
  TColorMatrix m;
  ASSERT_TRUE(FitChartExposure(p.S, p.D, m, [&](int32_t percent) { reported.push_back(percent); }, true, random));
  EXPECT_NEAR(m.M[0], 1.15, 0.01);
  EXPECT_NEAR(m.M[4], 0.9, 0.01);
  EXPECT_NEAR(m.M[8], 1.05, 0.01);
  EXPECT_EQ(m.M[1], 0.0);
  for (float o : m.Offsets) EXPECT_LT(std::fabs(o), 0.02f);
  std::vector<int32_t> everyTwo;
  for (int32_t k = 0; k < 100; k += 2) everyTwo.push_back(k);
  EXPECT_EQ(reported, everyTwo);

  // The same generator state gives the same fit.
  std::mt19937 again(42);
  TColorMatrix n;
  ASSERT_TRUE(FitChartExposure(p.S, p.D, n, nullptr, true, again));
  for (int i = 0; i < 9; ++i) EXPECT_EQ(m.M[i], n.M[i]);
}

TEST(ColorMatrixOptimizerTest, MatrixFitRefusesGreySourcesAndDropsBlackDestinations) {
  MessageCapture capture;
  TPairs p(4);
  for (int i = 0; i < 4; ++i) p.Set(i, 0.2f * float(i + 1), 0.2f * float(i + 1), 0.2f * float(i + 1), 0.3f, 0.1f * float(i), 0.5f);
  p.D.Data[0] = MakePixel128(0, 0, 0, 1);
  TColorMatrix m;
  m.M[1] = 0.25;
  FitChartMatrix(p.S, p.D, m);
  EXPECT_EQ(MessageCapture::Texts(), std::vector<std::string>{"Matrix optimization error: not enough colors found"});
  EXPECT_EQ(m.M[1], 0.25);
  EXPECT_EQ(p.D.Data[0].A, 0.0f);
  EXPECT_EQ(p.D.Data[1].A, 1.0f);
}

// --- numpy ---

class ColorMatrixOptimizerNumpyTest : public testing::FolderTest {
 protected:
  // Runs a numpy script; its standard output as numbers.
  std::vector<double> RunNumpy(const std::string& script) {
    Write("fit.py", script);
    std::istringstream out(Run("/usr/bin/python3 '" + Path("fit.py") + "' '" + dir_ + "'"));
    std::vector<double> v;
    for (double x; out >> x;) v.push_back(x);
    return v;
  }
  static bool HaveNumpy() { return std::system("/usr/bin/python3 -c 'import numpy' >/dev/null 2>&1") == 0; }
};

TEST_F(ColorMatrixOptimizerNumpyTest, MatrixFitAgreesWithLstsq) {
  if (!HaveNumpy()) GTEST_SKIP() << "numpy is missing";
  // numpy draws the destinations, makes the sources M⁻¹·D and solves S·Mᵀ = D by lstsq; it
  // prints the pairs and then its M.
  const std::vector<double> v = RunNumpy(R"(import numpy as np
rng = np.random.default_rng(5)
M = np.array([[1.3, -0.2, -0.1], [-0.15, 1.25, -0.1], [0.05, -0.3, 1.25]])
D = rng.uniform(0.15, 0.85, size=(24, 3))
S = D @ np.linalg.inv(M).T
X = np.linalg.lstsq(S, D, rcond=None)[0].T
for row in np.hstack([S, D]): print(' '.join(repr(float(x)) for x in row))
print(' '.join(repr(float(x)) for x in X.ravel()))
)");
  ASSERT_EQ(v.size(), size_t(24 * 6 + 9));
  TPairs p(24);
  for (int i = 0; i < 24; ++i) {
    const double* r = &v[size_t(i) * 6];
    p.Set(i, float(r[0]), float(r[1]), float(r[2]), float(r[3]), float(r[4]), float(r[5]));
  }
  TColorMatrix m;
  MessageCapture capture;
  FitChartMatrix(p.S, p.D, m);
  EXPECT_TRUE(MessageCapture::Texts().empty());
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(m.M[k], v[24 * 6 + size_t(k)], 2e-4) << k;
}

TEST_F(ColorMatrixOptimizerNumpyTest, LeastSquaresExposureAgreesWithNumpy) {
  if (!HaveNumpy()) GTEST_SKIP() << "numpy is missing";
  // Near-grey pairs with noisy gains, plus pairs the fit must leave out: a saturated
  // destination, a black one and a weightless one. numpy sums only the near-grey pairs where
  // S > 0.002 and D < 1.
  const std::vector<double> v = RunNumpy(R"(import numpy as np
rng = np.random.default_rng(9)
g = rng.uniform(0.05, 0.95, size=20)
D = np.stack([g * 1.04, g, g * 0.96], axis=1)
D[3, :] = 1.0
S = D / np.array([1.2, 0.95, 1.1]) * rng.uniform(0.97, 1.03, size=(20, 3))
S[5, 2] = 0.001
ok = (S > 0.002) & (D < 1)
gain = [np.sum(D[ok[:, c], c] ** 2 / S[ok[:, c], c]) / np.sum(D[ok[:, c], c]) for c in range(3)]
for row in np.hstack([S, D]): print(' '.join(repr(float(x)) for x in row))
print(' '.join(repr(float(x)) for x in gain))
)");
  ASSERT_EQ(v.size(), size_t(20 * 6 + 3));
  TPairs p(23);
  for (int i = 0; i < 20; ++i) {
    const double* r = &v[size_t(i) * 6];
    p.Set(i, float(r[0]), float(r[1]), float(r[2]), float(r[3]), float(r[4]), float(r[5]));
  }
  p.Set(20, 0.3f, 0.1f, 0.1f, 0.9f, 0.1f, 0.1f);
  p.Set(21, 0.3f, 0.3f, 0.3f, 0.0f, 0.0f, 0.0f);
  p.Set(22, 0.3f, 0.3f, 0.3f, 0.9f, 0.9f, 0.9f, 0);
  std::mt19937 random(1);
  TColorMatrix m;
  ASSERT_TRUE(FitChartExposure(p.S, p.D, m, nullptr, false, random));
  EXPECT_NEAR(m.M[0], v[120], 1e-5);
  EXPECT_NEAR(m.M[4], v[121], 1e-5);
  EXPECT_NEAR(m.M[8], v[122], 1e-5);
  for (int k : {1, 2, 3, 5, 6, 7}) EXPECT_EQ(m.M[k], 0.0);
}

}  // namespace
}  // namespace chromlet
