// LUT analysis: emptiness and the information text, image coverage and the weighted
// difference, HSL gains, the colour-matrix fit (also of a LUT that OpenColorIO bakes from a
// matrix), the nearest-node search with its fast index, and the reverse LUT.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/LogGamma.h"
#include "colour/RGBLabXYZ.h"
#include "core/UnicodeText.h"
#include "lut/Lib3DLUT.h"
#include "lut/Lib3DLUT_internal.h"
#include "tests/lut/LutTestSupport.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::MakeIdentity;
using testing::MessageCapture;
namespace fs = std::filesystem;

// Red varies fastest and blue slowest, matching the order of the LUT planes. For n = 5, node (0,
// 3, 4) is 0 + 5 × (3 + 5 × 4) = 115. The casts keep the products in 64 bits.
int64_t Index(int n, int r, int g, int b) { return r + int64_t(n) * (g + int64_t(n) * b); }

// Starts from an identity, so f receives a node's own input colour and overwrites it in place with
// the output. A mapping that needs an input channel after assigning it must save it first, as the
// graded mappings below do with r0.
void MakeMapped(T3DLut& lut, int n, const std::function<void(float&, float&, float&)>& f) {
  MakeIdentity(lut, n);
  for (int64_t i = 0; i < lut.NodeCount(); ++i) f(lut.PlaneR[i], lut.PlaneG[i], lut.PlaneB[i]);
}

// Compares bit-exact values rather than within a tolerance, because the reverse tests demand equal
// results. A NaN on both sides counts as a difference, and PlaneWeight is not looked at.
bool SamePlanes(const T3DLut& a, const T3DLut& b) {
  if (a.NodeCount() != b.NodeCount()) return false;
  for (int64_t i = 0; i < a.NodeCount(); ++i)
    if (a.PlaneR[i] != b.PlaneR[i] || a.PlaneG[i] != b.PlaneG[i] || a.PlaneB[i] != b.PlaneB[i]) return false;
  return true;
}

TEST(LutAnalysis, IsLutEmpty) {
  EXPECT_TRUE(IsLutEmpty(nullptr));
  T3DLut none, one, two, grid;
  EXPECT_TRUE(IsLutEmpty(&none));
  // One level has a node but no cell to interpolate in, so it counts as empty just like a LUT with
  // no arrays. Two levels are the smallest usable grid.
  MakeIdentity(one, 1);
  EXPECT_TRUE(IsLutEmpty(&one));
  MakeIdentity(two, 2);
  EXPECT_FALSE(IsLutEmpty(&two));
  // Unequal axes leave NumLevels at 0 although the planes are filled. An emptiness check that
  // relied on NumLevels alone would reject this valid LUT.
  ASSERT_TRUE(grid.SetSize3(36, 5, 5));
  EXPECT_EQ(grid.NumLevels, 0);
  EXPECT_FALSE(IsLutEmpty(&grid));
  two.FreeArrays();
  EXPECT_TRUE(IsLutEmpty(&two));
}

TEST(LutAnalysis, InfoText) {
  T3DLut lut;
  MakeIdentity(lut, 33);
  // Unset fields keep their label, the space after the colon and the line break, so the text has
  // four lines whatever is known about the LUT.
  EXPECT_EQ(GetLutInfoText(lut), "LUT Name: \nLUT Size: 33\nLUT Color profile: \nLUT Input curve: \n");
  lut.Name = u"Grün ✓";
  lut.ImageProfile = "Rec. 709";
  lut.InputGamma = "sRGB (2.4)";
  EXPECT_EQ(GetLutInfoText(lut),
            "LUT Name: Grün ✓\nLUT Size: 33\nLUT Color profile: Rec. 709\nLUT Input curve: sRGB (2.4)\n");
}

// Holds a one-row image for the length of a test. The destructor disposes it, so the pixels are
// released even when a failed assertion leaves the test early.
class Image64 {
 public:
  explicit Image64(const std::vector<TRGBAPixel64>& pixels) {
    image.Init();
    image.Alloc(int32_t(pixels.size()), 1);
    std::copy(pixels.begin(), pixels.end(), image.Data);
  }
  ~Image64() { image.Dispose(); }
  TImage64 image;
};

TEST(LutAnalysis, ImageCoverage) {
  constexpr int n = 5;
  T3DLut lut;
  MakeIdentity(lut, n);
  // Old weights that must disappear: the expected array starts from 0, so a version that added to
  // existing weights, or left untouched nodes alone, would fail.
  std::fill(lut.PlaneWeight, lut.PlaneWeight + lut.NodeCount(), 0.5f);
  // Two black pixels, one white, one at the middle node of red.
  Image64 img({{0, 0, 0, 65535}, {0, 0, 0, 0}, {65535, 65535, 65535, 65535}, {32768, 0, 0, 65535}});
  lut.ImageCoverageToWeights(img.image);
  std::vector<float> expected(size_t(lut.NodeCount()), 0.0f);
  // A pixel adds its count to all eight corner nodes of the cell it falls in, not just to the
  // nearest node. The arguments name the cell's lowest corner.
  auto cell = [&](int r, int g, int b, float w) {
    for (int db = 0; db < 2; ++db)
      for (int dg = 0; dg < 2; ++dg)
        for (int dr = 0; dr < 2; ++dr) expected[size_t(Index(n, r + dr, g + dg, b + db))] += w;
  };
  // Both black pixels count, although the second has alpha 0. After the division by 2 this cell's
  // corners weigh 1 and those of the other two cells 0.5.
  cell(0, 0, 0, 2);
  // White scales to 1 × 4 = 4, which would start a cell reaching to node 5 outside the grid, so
  // the cell index has to stop at n - 2 = 3.
  cell(3, 3, 3, 1);                  // white: the last cell, indices 3 and 4
  cell(2, 0, 0, 1);                  // red 32768/65535 × 4 = 2.00003: cell 2
  for (float& w : expected) w /= 2;  // the largest count, the first cell's
  for (int64_t i = 0; i < lut.NodeCount(); ++i) EXPECT_FLOAT_EQ(lut.PlaneWeight[i], expected[size_t(i)]) << i;

  struct Probe {
    float r, g, b, weight;
  };
  // Lookups between nodes are interpolated. Green 0.375 × 4 = 1.5 lies midway between node 1
  // (weight 1) and node 2 (weight 0), giving 0.5, where a nearest-node lookup would give 1 or 0.
  // Red 0.625 × 4 = 2.5 lies between two nodes of 0.5 and stays 0.5.
  for (const Probe& p :
       {Probe{0, 0, 0, 1}, Probe{0.125f, 0, 0, 1}, Probe{0.5f, 0, 0, 0.5f}, Probe{0.625f, 0, 0, 0.5f},
        Probe{0, 0, 0.5f, 0}, Probe{0, 0.375f, 0, 0.5f}, Probe{1, 1, 1, 0.5f}})
    EXPECT_FLOAT_EQ(WeightAtColor(lut, p.r, p.g, p.b), p.weight) << p.r << " " << p.g << " " << p.b;
}

TEST(LutAnalysis, WeightedDifference) {
  constexpr int n = 3;
  T3DLut self, other;
  MakeIdentity(self, n);
  MakeIdentity(other, n);
  std::fill(other.PlaneWeight, other.PlaneWeight + other.NodeCount(), 1.0f);
  EXPECT_EQ(self.WeightedDifference(self), 0.0f);
  // Only the centre node, (0.5, 0.5, 0.5) in an identity of 3 levels, is changed, so the whole sum
  // consists of this one colour difference.
  const int64_t centre = Index(n, 1, 1, 1);
  self.PlaneB[centre] = 0.9f;
  const float one = RGBCalcDeltaE94(0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.9f);
  ASSERT_GT(one, 1.0f);
  // The sum is divided by the number of nodes, 3 × 3 × 3 = 27, although 26 of them contribute
  // nothing.
  EXPECT_FLOAT_EQ(self.WeightedDifference(other), one / 27);
  // The weights come from the argument. The divisor stays 27 and does not become the weight sum of
  // 26.25, so a quarter of the weight gives exactly a quarter of the result.
  other.PlaneWeight[centre] = 0.25f;
  EXPECT_FLOAT_EQ(self.WeightedDifference(other), one * 0.25f / 27);
  // With no weight at all the result is a plain 0. Dividing by the weight sum would give 0 / 0
  // here.
  std::fill(other.PlaneWeight, other.PlaneWeight + other.NodeCount(), 0.0f);
  EXPECT_EQ(self.WeightedDifference(other), 0.0f);
  T3DLut empty;
  EXPECT_EQ(empty.WeightedDifference(other), 0.0f);
}

TEST(LutAnalysis, HSLGains) {
  T3DLut identity, halved;
  MakeIdentity(identity, 33);
  // Worked for (0.4, 0.2, 0.1): lightness goes from (0.4 + 0.1) / 2 = 0.25 to 0.125, a gain of
  // 0.5, while saturation is 0.3 / 0.5 = 0.6 before and 0.15 / 0.25 = 0.6 after, a gain of 1.
  MakeMapped(halved, 33, [](float& r, float& g, float& b) { r *= 0.5f, g *= 0.5f, b *= 0.5f; });
  struct Case {
    const T3DLut* lut;
    float r, g, b;
    float hue, saturation, lightness;
  };
  // Halving keeps hue and (below half lightness) the HSL saturation; lightness halves.
  for (const Case& c :
       {Case{&identity, 0.4f, 0.2f, 0.1f, 1, 1, 1}, Case{&identity, 0.3f, 0.6f, 0.8f, 1, 1, 1},
        Case{&halved, 0.4f, 0.2f, 0.1f, 1, 1, 0.5f}, Case{&halved, 0.1f, 0.3f, 0.2f, 1, 1, 0.5f}}) {
    float h, s, l;
    // The three results come first in the argument list and the input colour last. A gain of 1
    // means unchanged, for hue as well.
    c.lut->GetHSLGains(h, s, l, c.r, c.g, c.b);
    SCOPED_TRACE(std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b));
    EXPECT_NEAR(h, c.hue, 2e-3);
    EXPECT_NEAR(s, c.saturation, 2e-3);
    EXPECT_NEAR(l, c.lightness, 2e-3);
  }
  // Across red (hue 0) the hue difference wraps.
  float h, s, l;
  // This colour has hue exactly 0, so a tiny rounding error can put the output hue at the far end
  // of the circle. Taken without wrapping, that would look like almost a full turn.
  identity.GetHSLGains(h, s, l, 0.8f, 0.2f, 0.2f);
  EXPECT_NEAR(h, 1.0f, 2e-3);
}

TEST(LutAnalysis, ProcessPixel128) {
  T3DLut halved;
  MakeMapped(halved, 9, [](float& r, float& g, float& b) { r *= 0.5f, g *= 0.5f, b *= 0.5f; });
  TBGRAPixel128 dst;
  // The initializer runs B, G, R, A, so 0.2 is blue and 0.8 red. Halving is linear, so
  // interpolation between the 9 levels adds no error of its own, and alpha passes through
  // untouched.
  halved.ProcessPixel128(TBGRAPixel128{0.2f, 0.4f, 0.8f, 0.7f}, dst);
  EXPECT_FLOAT_EQ(dst.B, 0.1f);
  EXPECT_FLOAT_EQ(dst.G, 0.2f);
  EXPECT_FLOAT_EQ(dst.R, 0.4f);
  EXPECT_EQ(dst.A, 0.7f);
  // Blue -1 is limited to 0 and green 2 to 1 before the lookup, which gives 0 and 0.5. Alpha 3
  // lies outside the range too but is not limited.
  halved.ProcessPixel128(TBGRAPixel128{-1.0f, 2.0f, 0.5f, 3.0f}, dst);  // inputs limited to 0..1
  EXPECT_FLOAT_EQ(dst.B, 0.0f);
  EXPECT_FLOAT_EQ(dst.G, 0.5f);
  EXPECT_EQ(dst.A, 3.0f);
}

// Stored row by row. The rows sum to 1, so white and greys map to themselves, and no entry is
// negative, so colours within 0..1 stay there and nothing is lost to clipping before the fit.
const double kKnownMatrix[9] = {0.80, 0.15, 0.05, 0.10, 0.70, 0.20, 0.05, 0.10, 0.85};

// The offsets must be exactly 0: the fit determines the nine factors only and has to clear
// whatever the offsets held.
void ExpectMatrix(const TColorMatrix& m, const double (&expected)[9], double tolerance) {
  for (int e = 0; e < 9; ++e) EXPECT_NEAR(m.M[e], expected[e], tolerance) << "element " << e;
  for (float o : m.Offsets) EXPECT_EQ(o, 0.0f);
}

TEST(LutAnalysis, FitColorMatrix) {
  const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  T3DLut lut;
  MakeIdentity(lut, 33);
  TColorMatrix m;
  // Starts from zeros, so that the identity found below must have been written by the fit and
  // cannot be a leftover start value.
  MatrixZero(m);
  lut.FitColorMatrix(14, m, 1.0f);
  ExpectMatrix(m, identity, 1e-6);

  // The matrix applied in linear light of sRGB, encoded again: the fit in sRGB's linear light
  // finds it back.
  MakeMapped(lut, 33, [](float& r, float& g, float& b) {
    const double lr = GammaSRGBToLinear(r), lg = GammaSRGBToLinear(g), lb = GammaSRGBToLinear(b);
    const double* k = kKnownMatrix;
    r = LinearToGammaSRGB(float(k[0] * lr + k[1] * lg + k[2] * lb));
    g = LinearToGammaSRGB(float(k[3] * lr + k[4] * lg + k[5] * lb));
    b = LinearToGammaSRGB(float(k[6] * lr + k[7] * lg + k[8] * lb));
  });
  // The tolerance is wider than for the identity because the node values have gone through the
  // sRGB curve in both directions before the fit sees them.
  lut.FitColorMatrix(0, m, 1.0f);
  ExpectMatrix(m, kKnownMatrix, 2e-3);

  // A LUT that clips everything leaves no usable colour: message, matrix unchanged.
  MakeMapped(lut, 9, [](float& r, float& g, float& b) { r = g = b = 1.0f; });
  MessageCapture capture;
  MatrixIdentity(m);
  // A marker found in neither an identity nor a zero matrix, so a failed fit that reset the matrix
  // either way would be noticed.
  m.M[1] = 0.25;
  lut.FitColorMatrix(14, m, 1.0f);
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{"Matrix optimization error: not enough colors found"});
  EXPECT_EQ(m.M[1], 0.25);
}

// OpenColorIO bakes a LUT from a known matrix; the fit recovers the matrix.
TEST(LutAnalysis, FitColorMatrixOfOpenColorIOBake) {
  // The shell returns a non-zero status when the tool is not installed. The test is then skipped
  // instead of failing.
  if (std::system("command -v ociobakelut >/dev/null 2>&1") != 0) GTEST_SKIP() << "ociobakelut missing";
  std::string pattern = (fs::temp_directory_path() / "lutfitXXXXXX").string();
  // mkdtemp replaces the X characters inside the string itself, so it needs a writable buffer, and
  // dir may only be taken from it after the call.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  {
    // The inner block closes the stream at its end. Without that the matrix could still sit in the
    // buffer when the baking tool opens the file.
    std::ofstream mtx(dir / "m.spimtx");
    const double* k = kKnownMatrix;
    // A row holds three factors and then an offset, which is 0 here because the fit has no offsets
    // to recover.
    mtx << k[0] << " " << k[1] << " " << k[2] << " 0\n"
        << k[3] << " " << k[4] << " " << k[5] << " 0\n"
        << k[6] << " " << k[7] << " " << k[8] << " 0\n";
  }
  const std::string cmd =
      "cd '" + dir.string() +
      "' && ociobakelut --lut m.spimtx --format iridas_cube --cubesize 33 m.cube >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  T3DLut lut;
  ASSERT_TRUE(lut.LoadFromCubeFile(UTF8ToWide((dir / "m.cube").string()), true, false, nullptr));
  ASSERT_EQ(lut.NumLevels, 33);
  TColorMatrix m;
  lut.FitColorMatrix(14, m, 1.0f);
  ExpectMatrix(m, kKnownMatrix, 1e-5);
  fs::remove_all(dir);
}

TEST(LutAnalysis, FindNearestNodeFirstInScanOrder) {
  constexpr int n = 3;
  T3DLut lut;
  MakeMapped(lut, n, [](float& r, float& g, float& b) { r = g = b = 0.9f; });
  int ir, ig, ib;
  // On equal distances the first node visited wins, so a constant LUT must answer (0, 0, 0).
  lut.FindNearestNode(ir, ig, ib, 0.1f, 0.2f, 0.3f);  // every node ties
  EXPECT_EQ((std::vector{ir, ig, ib}), (std::vector{0, 0, 0}));
  // Two exact hits: (2, 0, 1) comes first in memory (entry 11), (0, 2, 2) first in the scan,
  // whose red index runs outermost (entry 24).
  for (const int64_t i : {Index(n, 2, 0, 1), Index(n, 0, 2, 2)})
    lut.PlaneR[i] = 0.1f, lut.PlaneG[i] = 0.2f, lut.PlaneB[i] = 0.3f;
  lut.FindNearestNode(ir, ig, ib, 0.1f, 0.2f, 0.3f);
  EXPECT_EQ((std::vector{ir, ig, ib}), (std::vector{0, 2, 2}));
  lutdetail::TNearestNodeIndex index;
  // The index may visit nodes in another order than the scan, but it must settle the tie between
  // the two exact hits in the same way.
  ASSERT_TRUE(index.Build(lut));
  index.Find(0.1f, 0.2f, 0.3f, ir, ig, ib);
  EXPECT_EQ((std::vector{ir, ig, ib}), (std::vector{0, 2, 2}));

  T3DLut identity;
  MakeIdentity(identity, 17);
  // With 17 levels the nodes are 1/16 apart, so 3/16, 15/16 and 0.5 are exact node values at
  // indices 3, 15 and 8.
  identity.FindNearestNode(ir, ig, ib, 3 / 16.0f, 15 / 16.0f, 0.5f);
  EXPECT_EQ((std::vector{ir, ig, ib}), (std::vector{3, 15, 8}));
}

// The index against the plain scan on LUTs full of ties and on smooth and random ones.
TEST(LutAnalysis, NearestNodeIndexMatchesScan) {
  // A fixed seed makes a failure repeatable. The random cases draw from this same generator as the
  // targets, so adding or reordering cases changes the targets that follow.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> unit(-0.1f, 1.1f);
  struct Case {
    const char* name;
    int n;
    std::function<void(float&, float&, float&)> map;
  };
  // posterize(2) leaves the values 0, 0.5 and 1, posterize(1) only 0 and 1. With 12 levels the
  // latter folds 1728 nodes into 8 colours of 216 nodes each, so nearly all searches end in a tie.
  auto posterize = [](float steps) {
    return [=](float& r, float& g, float& b) {
      for (float* v : {&r, &g, &b}) *v = std::round(*v * steps) / steps;
    };
  };
  const Case cases[] = {
      {"identity", 9, [](float&, float&, float&) {}},
      {"posterized to 3 levels", 9, posterize(2)},
      {"posterized to 2 levels", 12, posterize(1)},
      {"constant", 6, [](float& r, float& g, float& b) { r = g = b = 0.25f; }},
      {"graded", 13,
       [](float& r, float& g, float& b) {
         const float r0 = r;
         r = std::pow(r, 0.8f) * 0.95f + 0.03f * b, g = g * 0.9f + 0.05f * r0, b = std::pow(b, 1.2f);
       }},
      {"random", 10, [&](float& r, float& g, float& b) { r = unit(rng), g = unit(rng), b = unit(rng); }},
      {"random with few values", 10,
       [&](float& r, float& g, float& b) {
         r = float(rng() % 3) / 2, g = float(rng() % 3) / 2, b = float(rng() % 3) / 2;
       }},
  };
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    T3DLut lut;
    MakeMapped(lut, c.n, c.map);
    lutdetail::TNearestNodeIndex index;
    ASSERT_TRUE(index.Build(lut));
    // The targets include NaN, infinities and colours far outside the cube, where distances are no
    // longer ordinary numbers. The index has to agree with the scan there as well.
    std::vector<std::array<float, 3>> targets = {
        {0, 0, 0},   {1, 1, 1},   {0.5f, 0.5f, 0.5f}, {0.25f, 0.75f, 0.5f},
        {nan, 0, 0}, {0, inf, 0}, {-inf, 0, 0},       {5, -5, 5}};
    for (int i = 0; i < 300; ++i) targets.push_back({unit(rng), unit(rng), unit(rng)});
    // Targets that equal a node's output, giving distance 0, and shared by many nodes in the
    // posterized LUTs.
    for (int64_t i = 0; i < lut.NodeCount(); i += 7)
      targets.push_back({lut.PlaneR[i], lut.PlaneG[i], lut.PlaneB[i]});
    // Halfway between two node outputs: equal distances to both.
    for (int64_t i = 0; i + 1 < lut.NodeCount(); i += 11)
      targets.push_back({(lut.PlaneR[i] + lut.PlaneR[i + 1]) / 2, (lut.PlaneG[i] + lut.PlaneG[i + 1]) / 2,
                         (lut.PlaneB[i] + lut.PlaneB[i + 1]) / 2});
    for (const auto& t : targets) {
      int sr, sg, sb, fr, fg, fb;
      lut.FindNearestNode(sr, sg, sb, t[0], t[1], t[2]);
      index.Find(t[0], t[1], t[2], fr, fg, fb);
      // Node indices are compared, not distances, so choosing a different but equally near node is
      // a failure.
      ASSERT_EQ((std::vector{fr, fg, fb}), (std::vector{sr, sg, sb})) << t[0] << " " << t[1] << " " << t[2];
    }
  }
  // A value that is not finite leaves the LUT to the scan.
  T3DLut lut;
  MakeIdentity(lut, 4);
  // One NaN in a single plane is enough for Build to refuse. A caller has to check its result and
  // use FindNearestNode instead.
  lut.PlaneG[5] = nan;
  lutdetail::TNearestNodeIndex index;
  EXPECT_FALSE(index.Build(lut));
  T3DLut empty;
  EXPECT_FALSE(index.Build(empty));
}

TEST(LutAnalysis, ReverseOfIdentityIsIdentity) {
  T3DLut lut, identity;
  MakeIdentity(lut, 17);
  MakeIdentity(identity, 17);
  // The LUT is replaced by its own reverse in place, hence the second identity to compare with. An
  // empty callback means no progress reports.
  ASSERT_TRUE(lut.CalculateReverseLUT(nullptr));
  EXPECT_TRUE(SamePlanes(lut, identity));
}

TEST(LutAnalysis, ReverseUndoesACurve) {
  constexpr int n = 17;
  T3DLut lut;
  MakeMapped(lut, n, [](float& r, float& g, float& b) { r *= r, g *= g, b *= b; });
  ASSERT_TRUE(lut.CalculateReverseLUT(nullptr));
  // The search compares colours pulled 90 % toward grey, so it tells lightness well and chroma
  // little: on the grey axis the mean of the reverse is the square root, to about the doubled
  // grid's step.
  for (int i = 0; i < n; ++i) {
    const int64_t k = Index(n, i, i, i);
    const double mean = (double(lut.PlaneR[k]) + lut.PlaneG[k] + lut.PlaneB[k]) / 3;
    // Squaring turns 0.5 into 0.25, so node i = 4, which stands for 0.25, should come back as 0.5.
    // The tolerance of 1.5 / 32 is one and a half steps of the doubled grid.
    EXPECT_NEAR(mean, std::sqrt(i / 16.0), 1.5 / 32) << i;
  }
}

TEST(LutAnalysis, ReverseWithIndexEqualsScan) {
  for (int n : {5, 9}) {
    SCOPED_TRACE(n);
    T3DLut fast, plain;
    auto graded = [](float& r, float& g, float& b) {
      const float r0 = r;
      // Rounding red to quarters gives many nodes the same red output and so invites ties, the
      // place where index and scan could most easily part.
      r = std::round((std::pow(r, 0.8f) * 0.95f + 0.03f * b) * 4) / 4;
      g = g * 0.9f + 0.05f * r0;
      b = std::pow(b, 1.2f);
    };
    MakeMapped(fast, n, graded);
    MakeMapped(plain, n, graded);
    // The last argument chooses the search: true uses the nearest-node index, false the plain
    // scan. Speed may differ but the planes must be identical.
    ASSERT_TRUE(lutdetail::CalculateReverseLUT(fast, nullptr, true));
    ASSERT_TRUE(lutdetail::CalculateReverseLUT(plain, nullptr, false));
    EXPECT_TRUE(SamePlanes(fast, plain));
  }
}

TEST(LutAnalysis, ReverseProgressAndCancel) {
  constexpr int n = 5;
  T3DLut lut;
  MakeMapped(lut, n, [](float& r, float& g, float& b) { r *= 0.5f, g *= 0.5f, b *= 0.5f; });
  std::vector<int> seen;
  // Returning false lets the work go on, true cancels it.
  ASSERT_TRUE(lut.CalculateReverseLUT([&](int percent) {
    seen.push_back(percent);
    return false;
  }));
  ASSERT_EQ(seen.size(), size_t(n * n));  // once per green row
  // With 25 rows the reports run 0, 4, 8 up to 96. The value counts the rows before the current
  // one, so 100 is not reported.
  for (int k = 0; k < n * n; ++k) EXPECT_EQ(seen[size_t(k)], k * 100 / (n * n));

  // The first run overwrote the LUT with its reverse, so the halving mapping has to be built anew.
  MakeMapped(lut, n, [](float& r, float& g, float& b) { r *= 0.5f, g *= 0.5f, b *= 0.5f; });
  int calls = 0;
  // The third call cancels. The result is false and the LUT is left partly reversed, so a caller
  // who wants the old table back must keep a copy.
  EXPECT_FALSE(lut.CalculateReverseLUT([&](int) { return ++calls == 3; }));
  EXPECT_EQ(calls, 3);
  // Rows (red 0, green 0..2) are rebuilt, the next row is not.
  EXPECT_EQ(lut.PlaneB[Index(n, 0, 3, 4)], 0.5f);
  // Before the run, blue node 4 held 1 × 0.5 = 0.5, so that value marks a row not yet reached and
  // any other value a rebuilt one.
  EXPECT_NE(lut.PlaneB[Index(n, 0, 2, 4)], 0.5f);

  T3DLut one;
  // A single node spans no range that could be reversed, so the call reports failure.
  MakeIdentity(one, 1);
  EXPECT_FALSE(one.CalculateReverseLUT(nullptr));
}

}  // namespace
}  // namespace chromlet
