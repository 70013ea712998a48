/*
 * Checks the colour helpers against results obtained another way: Little CMS, published pairs, a
 * stored hash or values worked out by hand. The difference routines take a transform as their
 * first argument. LabIdentity supplies one that passes Lab through unchanged, so Lab pairs can be
 * compared directly, while a null transform selects the built-in path on RGB fractions. The
 * remaining tests cover soft clipping, the contrast sigmoid and its inverse, the master split and
 * the in-place conversion of 16-bit images.
 */
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

#include "colour/RGBLabXYZ.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

// A Lab-to-Lab identity transform whose input is four singles, so the differences can be fed
// Lab pairs directly through their transform argument (R = L*, G = a*, B = b*).
class LabIdentity {
 public:
  LabIdentity() {
    profile_ = cmsCreateLab4Profile(nullptr);
    // Describes a pixel of four floats: L*, a*, b* and one extra channel that is skipped, 16 bytes
    // in all. A three-float layout would make Little CMS read with the wrong stride if the
    // routines pass four singles.
    const cmsUInt32Number in =
        FLOAT_SH(1) | COLORSPACE_SH(PT_Lab) | EXTRA_SH(1) | CHANNELS_SH(3) | BYTES_SH(4);
    transform_ = cmsCreateTransform(profile_, in, profile_, TYPE_Lab_FLT, INTENT_RELATIVE_COLORIMETRIC,
                                    cmsFLAGS_NOCACHE);
  }
  ~LabIdentity() {
    // The handle is null when the transform could not be created, and Little CMS does not accept
    // null here.
    if (transform_) cmsDeleteTransform(transform_);
    cmsCloseProfile(profile_);
  }
  cmsHTRANSFORM get() const { return transform_; }

 private:
  cmsHPROFILE profile_;
  cmsHTRANSFORM transform_;
};

TEST(ColourDifferences, CIEDE2000AgreesWithLittleCMSOnRandomLabPairs) {
  LabIdentity id;
  ASSERT_NE(id.get(), nullptr);
  // A fixed seed repeats the same pairs on each run, so a failing pair can be found again.
  std::mt19937 rng(2000);
  std::uniform_real_distribution<double> L(0, 100), ab(-110, 110);
  double worst = 0;
  for (int i = 0; i < 3000; ++i) {
    cmsCIELab p{L(rng), ab(rng), ab(rng)}, q{L(rng), ab(rng), ab(rng)};
    // Each third pair is replaced by a close one, at most 1 apart in L* and 2.75 (110 / 40) in a*
    // and b*. Independent random pairs are mostly far apart and would hardly exercise small
    // differences.
    if (i % 3 == 0) q = {p.L + 2 * (L(rng) / 100 - 0.5), p.a + ab(rng) / 40, p.b + ab(rng) / 40};  // near pairs
    const double want = cmsCIE2000DeltaE(&p, &q, 1, 1, 1);
    const float got = RGBCalcDeltaE2000CMS(id.get(), float(p.L), float(p.a), float(p.b), float(q.L),
                                           float(q.a), float(q.b));
    // The error counts as relative above a difference of 1 and as absolute below it. An error of
    // 0.02 on 40 scores 0.0005, while tiny differences are not blown up by a division by nearly
    // zero.
    worst = std::max(worst, std::fabs(got - want) / std::max(1.0, want));
  }
  EXPECT_LT(worst, 1e-3);
}

// Little CMS's cmsCIE94DeltaE weights by the geometric mean chroma with 0.048 and 0.014; ours is
// the graphic-arts form weighted by colour 1's chroma (0.045, 0.015). They agree on neutral pairs,
// and on every pair once Little CMS's own LCh and distance are weighted the graphic-arts way.
TEST(ColourDifferences, CIE94AgreesWithLittleCMS) {
  LabIdentity id;
  std::mt19937 rng(94);
  std::uniform_real_distribution<double> L(0, 100), ab(-110, 110);
  for (int i = 0; i < 3000; ++i) {
    cmsCIELab p{L(rng), ab(rng), ab(rng)}, q{L(rng), ab(rng), ab(rng)};
    // Without chroma both weights are 1 in either formula, so for these pairs the two versions
    // must coincide.
    if (i % 10 == 0) p.a = p.b = q.a = q.b = 0;
    const float got = RGBCalcDeltaE94CMS(id.get(), float(p.L), float(p.a), float(p.b), float(q.L),
                                         float(q.a), float(q.b));
    cmsCIELCh c1, c2;
    cmsLab2LCh(&c1, &p);
    cmsLab2LCh(&c2, &q);
    const double dE = cmsDeltaE(&p, &q), dL = p.L - q.L, dC = c1.C - c2.C;
    // The hue part is what remains of the squared distance after lightness and chroma. For nearly
    // equal hues rounding can push it just below zero, hence the limit.
    const double dH2 = std::max(0.0, dE * dE - dL * dL - dC * dC);
    // Only colour 1 sets the weights, so swapping the pair changes the result. With a chroma of 40
    // they are sc = 2.8 and sh = 1.6.
    const double sc = 1 + 0.045 * c1.C, sh = 1 + 0.015 * c1.C;
    const double want = std::sqrt(dL * dL + dC * dC / (sc * sc) + dH2 / (sh * sh));
    ASSERT_NEAR(got, want, 1e-3 * std::max(1.0, want)) << i;
    if (i % 10 == 0) {
      ASSERT_NEAR(got, cmsCIE94DeltaE(&p, &q), 1e-3 * std::max(1.0, want));
    }
    const float d76 = RGBCalcDeltaE76CMS(id.get(), float(p.L), float(p.a), float(p.b), float(q.L),
                                         float(q.a), float(q.b));
    ASSERT_NEAR(d76, dE, 1e-3 * std::max(1.0, dE));
  }
}

// Published CIEDE2000 test pairs (Sharma, Wu and Dalal), including the grey-and-colour case
// where C1'C2' = 0 and the mean hue is the sum of the two hues.
TEST(ColourDifferences, CIEDE2000PublishedPairs) {
  LabIdentity id;
  // The fourth pair has hues almost exactly 180 degrees apart, where a tiny change in b* decides
  // which way round the mean hue is taken.
  struct Pair { double L1, a1, b1, L2, a2, b2, dE; } pairs[] = {
      {50, 2.6772, -79.7751, 50, 0, -82.7485, 2.0425},
      {50, -1.3802, -84.2814, 50, 0, -82.7485, 1.0},
      {50, 0, 0, 50, -1, 2, 2.3669},
      {50, 2.49, -0.001, 50, -2.49, 0.0011, 7.2195},
      {50, 2.5, 0, 73, 25, -18, 27.1492},
      {60.2574, -34.0099, 36.2677, 60.4626, -34.1751, 39.4387, 1.2644},
      {90.8027, -2.0831, 1.441, 91.1528, -1.6435, 0.0447, 1.4441},
      {2.0776, 0.0795, -1.135, 0.9033, -0.0636, -0.5514, 0.9082},
  };
  for (const auto& p : pairs)
    EXPECT_NEAR(RGBCalcDeltaE2000CMS(id.get(), float(p.L1), float(p.a1), float(p.b1), float(p.L2),
                                     float(p.a2), float(p.b2)),
                p.dE, 2e-4);
}

TEST(ColourDifferences, BuiltInPath) {
  EXPECT_EQ(RGBCalcDeltaE76CMS(nullptr, 0.3f, 0.5f, 0.7f, 0.3f, 0.5f, 0.7f), 0);
  EXPECT_EQ(RGBCalcDeltaE94CMS(nullptr, 0.3f, 0.5f, 0.7f, 0.3f, 0.5f, 0.7f), 0);
  EXPECT_EQ(RGBCalcDeltaE2000CMS(nullptr, 0.3f, 0.5f, 0.7f, 0.3f, 0.5f, 0.7f), 0);
  EXPECT_EQ(RGBCalcDeltaE94(0.3f, 0.5f, 0.7f, 0.3f, 0.5f, 0.7f), 0);
  // Black to white is the full lightness range, so the plain distance is 100.
  EXPECT_NEAR(RGBCalcDeltaE76CMS(nullptr, 0, 0, 0, 1, 1, 1), 100, 0.01);
  // Channels are limited to 0..1 before the comparison: 1.2 counts as 1 and -0.1 as 0, which makes
  // both colours the same.
  EXPECT_EQ(RGBCalcDeltaE94(1.2f, 0.5f, -0.1f, 1, 0.5f, 0), 0);
  EXPECT_GT(RGBCalcDeltaE94(1, 0.5f, 0, 0.9f, 0.5f, 0), 1);
}

TEST(LabToPixels, BuiltInPath) {
  const std::uint32_t white = LABCMSSingletoBGRA(nullptr, 100, 0, 0);
  EXPECT_EQ(white, 0xFFFFFFFFu);
  TBGRAPixel128 p{};
  LABCMSSingletoBGRA128(nullptr, p, 0, 0, 0);
  EXPECT_EQ(p.R, 0);
  // The pixel started out zeroed, so the call itself must have written the opaque alpha.
  EXPECT_EQ(p.A, 255.0f);
}

TEST(SoftClip, BlackStaysAndTheLargestChannelEndsAtOne) {
  float r = 0, g = 0, b = 0;
  SoftClip3(r, g, b, 0.5f, 0.3f, 1, 1, 1);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(b, 0);
  r = 1.8f, g = 0.4f, b = 0.2f;
  SoftClip3(r, g, b, 1.0f, 0.2f, 2, 2, 2);
  EXPECT_LE(std::max({r, g, b}), 1.0f + 1e-6f);
  EXPECT_GT(r, g);
  // A channel that is not a number or is negative ends as 0 and must not spoil its neighbour, so
  // blue stays positive.
  r = std::nanf(""), g = -1, b = 0.5f;
  SoftClip3(r, g, b, 0.5f, 0.3f, 1, 1, 1);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(g, 0);
  EXPECT_GT(b, 0);
}

TEST(SoftClip, ARunsPreparedClipGivesTheBytesOfTheNodeByNodeOne) {
  // Knees on both sides of 1 (threshold and shoulder), mixes, even and uneven limits, colours
  // below, inside and above them: hashed against the values of the clip that worked every
  // constant out at each node.
  uint64_t h = 14695981039346656037ull;
  const float knees[] = {0.0f, 0.2f, 0.6f, 1.0f, 2.0f, 4.0f};
  const float mixes[] = {0.0f, 0.3f, 1.0f};
  const float limits[][3] = {{1, 1, 1}, {2, 2, 2}, {0.8f, 1.2f, 0.9f}, {1000, 1000, 1000}};
  for (float knee : knees)
    for (float mix : mixes)
      for (const auto& l : limits) {
        // One prepared clip serves all 4096 colours of its setting; 6 knees, 3 mixes and 4 limit
        // sets make 72 clips.
        const TSoftClip clip(mix, knee, l[0], l[1], l[2]);
        for (int i = 0; i < 4096; ++i) {
          // The index is split by whole-number division into three digits of 16 steps each. Red
          // runs from -0.2 to 2.4, green from -0.1 to 1.4 and blue from 0 to 3.
          float r = -0.2f + 2.6f * float(i % 16) / 15, g = -0.1f + 1.5f * float((i / 16) % 16) / 15,
                b = 3.0f * float(i / 256) / 15;
          clip.Apply(r, g, b);
          // The bits are hashed instead of the values, so a difference in the last place already
          // changes the result. Taking the bytes by shifts, lowest first, keeps the hash
          // independent of the machine's byte order.
          for (float v : {r, g, b}) {
            uint32_t u;
            std::memcpy(&u, &v, sizeof u);
            for (int k = 0; k < 4; ++k) h = (h ^ ((u >> (8 * k)) & 0xFFu)) * 1099511628211ull;
          }
        }
      }
  // The hash shows that some result changed, not which one. A deliberate change to the clip's
  // arithmetic needs a new value here.
  EXPECT_EQ(h, 2889676950433296476ull);
}

TEST(Sigmoid, FixedPointsAndInverse) {
  for (float k : {0.5f, 2.0f, 8.0f}) {
    EXPECT_NEAR(ContrastSigmoid(0.5f, k), 0.5f, 1e-6);
    EXPECT_NEAR(ContrastSigmoid(1, k), 1, 1e-6);
    for (float x = 0.05f; x < 1; x += 0.05f)
      EXPECT_NEAR(ContrastSigmoidReverse(ContrastSigmoid(x, k), k), x, 2e-5) << k << " " << x;
  }
  // Contrast 0 must hand back the input exactly, and so must a negative input at any other
  // contrast tried here.
  EXPECT_EQ(ContrastSigmoid(0.3f, 0), 0.3f);
  EXPECT_EQ(ContrastSigmoid(-0.2f, 5), -0.2f);
  float r = 0.6f, g = 0.3f, b = 0.2f;
  ContrastSigmoidRGB(r, g, b, 0);
  // The three values are reused below as the reference colour, so contrast 0 has to leave them
  // untouched.
  EXPECT_EQ(r, 0.6f);
  float gr = 0.4f, gg = 0.4f, gb = 0.4f;
  ContrastSigmoidRGB(gr, gg, gb, 3);
  EXPECT_FLOAT_EQ(gr, gg);
  EXPECT_FLOAT_EQ(gg, gb);
  // The three-channel pair undoes itself nearly (each restores a different reference spread).
  float cr = r, cg = g, cb = b;
  ContrastSigmoidRGB(cr, cg, cb, 3);
  // Root of the summed squared distances from the mean, which measures how far a colour is from
  // grey. For 0.6, 0.3, 0.2 the mean is 0.367 and the spread 0.294.
  auto spread = [](double x, double y, double z) {
    const double m = (x + y + z) / 3;
    return std::sqrt((x - m) * (x - m) + (y - m) * (y - m) + (z - m) * (z - m));
  };
  EXPECT_NEAR(spread(cr, cg, cb), spread(r, g, b), 1e-5);  // the spread around the mean is kept
  EXPECT_NE(cr, r);
  ContrastSigmoidReverseRGB(r, g, b, 3);
  ContrastSigmoidRGB(r, g, b, 3);
  EXPECT_NEAR(r, 0.6f, 0.01);
  EXPECT_NEAR(g, 0.3f, 0.01);
  EXPECT_NEAR(b, 0.2f, 0.01);
}

TEST(MasterSplit, Modes) {
  float r, g, b, m;
  CurvesMasterModeSplit(0, 0, 0, 3, r, g, b, m);
  EXPECT_EQ(m, 0);
  // Black gives a master of 0 with all-ones channels instead of quotients by zero.
  EXPECT_EQ(r, 1);
  EXPECT_EQ(b, 1);
  CurvesMasterModeSplit(0.2f, 0.5f, 0.8f, 5, r, g, b, m);
  // Mode 5 takes the smallest channel as master and leaves the differences: 0.2 out of 0.2, 0.5,
  // 0.8 leaves 0, 0.3, 0.6.
  EXPECT_FLOAT_EQ(m, 0.2f);
  EXPECT_NEAR(r, 0, 1e-7);
  EXPECT_NEAR(g, 0.3f, 1e-7);
  EXPECT_NEAR(b, 0.6f, 1e-7);
  CurvesMasterModeSplit(0.2f, 0.5f, 0.8f, 4, r, g, b, m);
  EXPECT_NEAR(m, 1 - 0.2 * 0.2, 1e-6);
  CurvesMasterModeSplit(0.2f, 0.5f, 0.8f, 0, r, g, b, m);
  EXPECT_NEAR(m, 0.5f, 1e-7);
  CurvesMasterModeSplit(0.5f, 0.5f, 0.5f, 1, r, g, b, m);
  EXPECT_NEAR(m, 0.5f, 1e-6);  // the weights sum to 1
}

TEST(Image64Linear, LogCAndSRGB) {
  TImage64 img;
  img.Init();
  img.Alloc(3, 1);
  img.Data[0] = {0, 0, 0, 123};
  img.Data[1] = {65535, 65535, 65535, 65535};
  img.Data[2] = {13107, 0, 65535, 7};
  Image64ConvertLinearToLogC(img, 1);
  // Black is lifted in this curve, to 6082 / 65535 = 0.093, so a zero result would mean the pixel
  // was skipped.
  EXPECT_EQ(img.Data[0].R, 6082);
  EXPECT_NEAR(img.Data[1].G, 37396, 1);
  EXPECT_EQ(img.Data[0].A, 123);

  img.Data[0] = {0, 0, 0, 1};
  img.Data[1] = {65535, 202, 32768, 2};  // 0.0031 sits just below the linear segment's end
  Image64ConvertLinearToSRGB(img);
  EXPECT_EQ(img.Data[0].R, 0);
  EXPECT_EQ(img.Data[1].R, 65535);
  EXPECT_EQ(img.Data[1].G, 2610);  // 12.92 x 202
  EXPECT_NEAR(img.Data[1].B, 0.7354 * 65535, 10);
  EXPECT_EQ(img.Data[1].A, 2);

  // Capture starts only here, so the count below covers the failing call and not the conversions
  // before it.
  testing::MessageCapture capture;
  img.Data[0] = {60000, 60000, 60000, 1};
  img.Data[1] = {60000, 60000, 60000, 2};
  Image64ConvertLinearToLogC(img, std::nanf(""));  // not a number: the conversion stops
  ASSERT_EQ(testing::MessageCapture::Texts().size(), 1u);
  EXPECT_EQ(testing::MessageCapture::Texts()[0], "Exception in Image64ConvertLinearToLogC");
  // The pixel after the failing one keeps its old value, which shows that the loop was left and
  // not merely one pixel passed over.
  EXPECT_EQ(img.Data[1].R, 60000);
  img.Dispose();
}

}  // namespace
}  // namespace chromlet
