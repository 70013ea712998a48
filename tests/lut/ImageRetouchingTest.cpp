/*
 * Checks the retouching pipeline stage by stage: the radius search over a detail mask, the
 * recursive line blur, the multi-scale split into base and detail, the whole retouch in its three
 * modes, and the OpenCL disc blur. The stages meet in the alpha word, where a pixel's blur radius
 * is stored as 100 per pixel and later read back by the blurs through a factor of 0.01. The
 * functions under test work in place, so the tests refill or copy an image before each run and
 * compare against the copy, a slower reference or numbers worked out by hand. Random input comes
 * from fixed seeds. The OpenCL tests need a working OpenCL library and fail without one.
 */
#include "lut/ImageRetouching.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/Images_FreeImage.h"
#include "core/UnicodeText.h"
#include "lut/ImageRetouching_internal.h"
#include "lut/Lib3DLUT_OpenCL.h"
#include "tests/lut/OpenCLTestSupport.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::MessageCapture;
using testing::TImage64Owner;

// Zero on the outermost pixels, so a radius limited by this distance never reaches outside the
// image.
int BorderDistance(int x, int y, int w, int h) { return std::min({x, y, w - 1 - x, h - 1 - y}); }

// R of 1000 is below the detail threshold, so the border and the limit alone decide. At (10, 8)
// the border distance is min(10, 8, 9, 7) = 7, which the limit cuts to 5, giving 500. The radius
// goes to G and A, while R and B must survive.
TEST(FindBlackRadiusTest, WithoutDetailEveryRadiusIsTheBorderDistanceOrTheLimit) {
  TImage64Owner mask(20, 16);
  mask.Img.Fill({1000, 7, 9, 0});
  FindBlackRadius(mask.Img, 5);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 20; ++x) {
      SCOPED_TRACE(::testing::Message() << x << "," << y);
      const TRGBAPixel64 p = mask.Img.Pixel(x, y);
      EXPECT_EQ(p.A, 100 * std::min(BorderDistance(x, y, 20, 16), 5));
      EXPECT_EQ(p.G, p.A);
      EXPECT_EQ(p.R, 1000);
      EXPECT_EQ(p.B, 9);
    }
}

TEST(FindBlackRadiusTest, RadiusIsTheDistanceToTheNearestDetailPixel) {
  struct Case {
    int X, Y, MaxRadius, Alpha;
  };
  // One detail pixel at (20, 20) of a 41 × 41 mask.
  const Case cases[] = {
      {20, 26, 300, 600},   // straight below: ring 6
      {14, 20, 300, 600},   // straight left
      {23, 24, 300, 500},   // 3-4-5 triangle: found on ring 4, distance 5
      {25, 19, 300, 500},   // √26 rounds to 5
      {20, 26, 3, 300},     // the limit
      {20, 20, 300, 2000},  // the detail pixel itself: no other one, the border distance
      {0, 20, 300, 0},      // the border
      {38, 20, 300, 200},   // nearer the border than the dot
  };
  TImage64Owner mask(41, 41);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.X << "," << c.Y << " max " << c.MaxRadius);
    // The search writes its result into the mask, so each case starts from a cleared one.
    mask.Img.Fill({0, 0, 0, 0});
    mask.Img.Pixel(20, 20).R = 20001;
    FindBlackRadius(mask.Img, c.MaxRadius);
    EXPECT_EQ(mask.Img.Pixel(c.X, c.Y).A, c.Alpha);
  }
  // R of 20000 is not detail.
  mask.Img.Fill({0, 0, 0, 0});
  // With the dot just under the threshold, (20, 26) falls back to its border distance, 40 - 26 =
  // 14 pixels.
  mask.Img.Pixel(20, 20).R = 20000;
  FindBlackRadius(mask.Img, 300);
  EXPECT_EQ(mask.Img.Pixel(20, 26).A, 1400);
}

// The table-driven search against the plain ring scan: the same radius for every pixel.
TEST(FindBlackRadiusTest, FastSearchGivesTheReferenceRadii) {
  struct Case {
    int W, H;
    double Density;  // of single detail pixels
    int Blobs;       // discs of detail
    int MaxRadius;
  };
  // The sizes include masks 1 and 2 pixels wide, where every pixel lies on the border, and 130 ×
  // 40 has no detail at all. The limit of 9 ends searches early that 300 would let run on.
  const Case cases[] = {{97, 61, 0.002, 0, 300}, {97, 61, 0.05, 0, 300}, {80, 80, 0.0, 3, 300},
                        {80, 80, 0.01, 2, 9},    {1, 40, 0.1, 0, 300},   {2, 2, 0.5, 0, 300},
                        {3, 50, 0.05, 0, 300},   {130, 40, 0.0, 0, 300}, {64, 64, 0.6, 0, 300}};
  // The standard fixes the engine's sequence but not that of the distributions, so the masks may
  // differ between standard libraries. That does no harm, as the two searches are compared with
  // each other and not with stored radii.
  std::mt19937 rng(8);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.W << "x" << c.H << " density " << c.Density);
    TImage64Owner fast(c.W, c.H), reference;
    std::uniform_real_distribution<double> u(0, 1);
    // The odd alpha of 12345 makes a pixel that one search fills and the other skips show up in
    // the comparison.
    for (int32_t i = 0; i < fast.Img.Size; ++i)
      fast.Img.Data[i] = {uint16_t(u(rng) < c.Density ? 65535 : 0), 0, 0, 12345};
    for (int k = 0; k < c.Blobs; ++k) {
      const int cx = int(u(rng) * c.W), cy = int(u(rng) * c.H), r = 2 + int(u(rng) * 6);
      for (int y = 0; y < c.H; ++y)
        for (int x = 0; x < c.W; ++x)
          if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) fast.Img.Pixel(x, y).R = 40000;
    }
    reference.Img.Copy(fast.Img);
    FindBlackRadius(fast.Img, c.MaxRadius);
    retouchdetail::FindBlackRadiusReference(reference.Img, c.MaxRadius);
    // Eight bytes are the four 16-bit words of a pixel, so untouched channels are compared as
    // well.
    EXPECT_EQ(0, std::memcmp(fast.Img.Data, reference.Img.Data, std::size_t(fast.Img.Size) * 8));
  }
}

TEST(VariableBlurLineTest, RecursiveSmoothingFollowsTheRadius) {
  TImage64Owner line(4, 1);
  auto set = [&](uint16_t alpha) {
    const uint16_t v[4] = {0, 0, 65535, 65535};
    for (int i = 0; i < 4; ++i) line.Img.Data[i] = {v[i], v[i], uint16_t(v[i] / 2), alpha};
  };
  // Radius 10: f = 13, g = round(256 tan(π/13)) = 63; v := (63 p + 193 v) >> 8.
  set(1000);
  // Arguments 0 and 1 are the start index and the step. Each output feeds the next pixel: pixel 2
  // gives (63 · 65535 + 193 · 0) >> 8 = 16127, and pixel 3 gives (63 · 65535 + 193 · 16127) >> 8 =
  // 28286. The shift drops the fraction.
  VariableBlurLine(0, 1, 4, line.Img, 0.01f);
  const uint16_t expectedR[4] = {0, 0, 16127, 28286};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(line.Img.Data[i].R, expectedR[i]) << i;
    EXPECT_EQ(line.Img.Data[i].G, expectedR[i]) << i;
    EXPECT_EQ(line.Img.Data[i].A, 1000) << i;
  }
  EXPECT_EQ(line.Img.Data[2].B, (63 * 32767) >> 8);
  // Alpha 0 and radii up to 3 pixels (g = 256) leave the line as it is.
  for (uint16_t alpha : {uint16_t(0), uint16_t(300)}) {
    set(alpha);
    // Run from the right end, any smoothing would drag the bright half into pixel 1, the first
    // dark one on the way.
    VariableBlurLine(3, -1, 4, line.Img, 0.01f);
    EXPECT_EQ(line.Img.Data[1].R, 0);
    EXPECT_EQ(line.Img.Data[2].R, 65535);
  }
}

// The two weights add up to 256, so a constant value passes through the shift exactly, whatever
// the radius. The varied alpha gives radii from 0 to just under 30 pixels and must itself come out
// unchanged, since it steers the blur.
TEST(VariableBlurCPUTest, UniformImageStaysUniform) {
  TImage64Owner img(30, 20);
  for (int32_t i = 0; i < img.Img.Size; ++i) img.Img.Data[i] = {40000, 20000, 12345, uint16_t(i * 37 % 3000)};
  VariableBlurCPU(img.Img, 0.01f);
  for (int32_t i = 0; i < img.Img.Size; ++i) {
    ASSERT_EQ(img.Img.Data[i].R, 40000);
    ASSERT_EQ(img.Img.Data[i].B, 12345);
    ASSERT_EQ(img.Img.Data[i].A, uint16_t(i * 37 % 3000));
  }
}

TEST(MultiScaleBlurTest, UnknownSchemeLeavesTheBaseAndAFlatDetailLayer) {
  TImage64Owner img(16, 12), detail;
  std::mt19937 rng(4);
  for (int32_t i = 0; i < img.Img.Size; ++i)
    img.Img.Data[i] = {uint16_t(rng()), uint16_t(rng()), uint16_t(rng()), 65535};
  TImage64Owner before;
  before.Img.Copy(img.Img);
  MultiScaleBlur(img.Img, detail.Img, 5, 6);
  EXPECT_EQ(0, std::memcmp(img.Img.Data, before.Img.Data, std::size_t(img.Img.Size) * 8));
  for (int32_t i = 0; i < detail.Img.Size; ++i) {
    // 32768 is the zero level of the detail layer: nothing was taken from the base.
    ASSERT_EQ(detail.Img.Data[i].R, 32768);
    ASSERT_EQ(detail.Img.Data[i].G, 32768);
    ASSERT_EQ(detail.Img.Data[i].B, 32768);
  }
  // Every known scheme blurs: an impulse spreads and the detail layer holds what it lost.
  for (int scheme = 1; scheme <= 5; ++scheme) {
    SCOPED_TRACE(scheme);
    img.Img.Fill({0, 0, 0, 65535});
    img.Img.Pixel(8, 6) = {65535, 65535, 65535, 65535};
    MultiScaleBlur(img.Img, detail.Img, 2, scheme);
    EXPECT_LT(img.Img.Pixel(8, 6).R, 65535);
    EXPECT_GT(img.Img.Pixel(9, 6).R, 0);
    // The loss is stored at half scale around 32768 so that differences of either sign fit into 16
    // bits. A peak that falls by 40000 gives 32768 + 20000 = 52768. The tolerance of 0.5 allows
    // for an odd loss rounded either way.
    EXPECT_NEAR(detail.Img.Pixel(8, 6).R, 32768 + (65535 - img.Img.Pixel(8, 6).R) / 2.0, 0.5);
  }
}

// A portrait-like test card: a smooth warm gradient (skin), mid-scale blotches, fine grain, a
// dark disc with a sharp edge (an eye) and a hard vertical edge.
void FillTestCard(TImage64& img) {
  std::mt19937 rng(11);
  std::normal_distribution<float> grain(0.0f, 600.0f);
  const int w = img.Width, h = img.Height;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Gradient, disc and edge scale with the image, but the blotches have fixed periods of about
      // 44 pixels across and 57 down.
      const float u = float(x) / w, v = float(y) / h;
      float base = 42000 + 9000 * u - 6000 * v + 2500 * std::sin(x / 7.0f) * std::cos(y / 9.0f);
      const float dx = x - w * 0.35f, dy = y - h * 0.4f;
      if (dx * dx + dy * dy < (w * 0.08f) * (w * 0.08f)) base = 9000;
      // Tested after the disc, so the dark strip would win where they overlap. At a width of 240
      // it begins at column 181.
      if (x > w * 0.75f) base = 20000;
      // One grain value per pixel goes into all three channels, so the grain changes brightness
      // and not the balance between channels.
      const float n = grain(rng);
      // Converting a float outside the range of uint16_t is undefined, hence the clamp before the
      // cast.
      auto word = [](float f) { return uint16_t(std::clamp(f, 0.0f, 65535.0f)); };
      img.Pixel(x, y) = {word(base + n), word(base * 0.78f + n), word(base * 0.62f + n), 65535};
    }
}

std::string PngFolder() {
  const std::string dir = ::testing::TempDir() + "chromlet_lut_png";
  std::filesystem::create_directories(dir);
  return dir;
}

void SavePng(const TImage64& img, const std::string& name) {
  // A failed save marks the test as failed but lets the pixel checks go on.
  const TICCProfileBlob none{};
  EXPECT_TRUE(SaveImage64ToFile8bit(img, UTF8ToWide(PngFolder() + "/" + name), none));
}

TEST(RetouchImage64Test, ModesReturnTheMaskTheRadiusMapAndTheResult) {
  constexpr int W = 240, H = 180, kMaxRadius = 300;
  TImage64Owner card(W, H);
  FillTestCard(card.Img);
  SavePng(card.Img, "retouch_input.png");

  struct ModeCase {
    int Mode;
    std::vector<int32_t> Steps;
  };
  // Modes 1 and 2 end early, after steps 3 and 4, while mode 0 runs through step 6. The exact list
  // also catches repeated or swapped progress calls.
  for (const ModeCase& mc : {ModeCase{1, {0, 1, 2, 3}}, ModeCase{2, {0, 1, 2, 3, 4}},
                             ModeCase{0, {0, 1, 2, 3, 4, 5, 6}}}) {
    SCOPED_TRACE(mc.Mode);
    TImage64Owner img;
    img.Img.Copy(card.Img);
    std::vector<int32_t> steps;
    RetouchImage64(img.Img, 5000, 2000, kMaxRadius, 5, 5, 0.0f, mc.Mode, true,
                   [&](int32_t s) { steps.push_back(s); });
    EXPECT_EQ(steps, mc.Steps);
    if (mc.Mode == 2) {
      // 100 a pixel of radius is dark on screen: brightened 16 times for the eye.
      TImage64Owner shown;
      shown.Img.Copy(img.Img);
      for (int32_t i = 0; i < shown.Img.Size; ++i) {
        // The product is an int, so it can't wrap before the limit: 40 pixels give 4000 · 16 =
        // 64000, and from 41 pixels on the picture is white.
        const uint16_t v = uint16_t(std::min(shown.Img.Data[i].R * 16, 65535));
        shown.Img.Data[i] = {v, v, v, 65535};
      }
      SavePng(shown.Img, "retouch_mode2.png");
    } else {
      SavePng(img.Img, "retouch_mode" + std::to_string(mc.Mode) + ".png");
    }
    if (mc.Mode == 1) {
      int64_t detail = 0;
      for (int32_t i = 0; i < img.Img.Size; ++i) {
        const TRGBAPixel64 p = img.Img.Data[i];
        ASSERT_TRUE(p.R == 0 || p.R == 65535) << i;
        ASSERT_TRUE(p.R == p.G && p.G == p.B) << i;
        detail += p.R != 0;
      }
      // Beside the disc's rim and the hard edge is detail (on the edge itself the smoothed
      // deviation crosses zero); the open skin is not.
      auto detailIn = [&](int x0, int x1, int y) {
        for (int x = x0; x <= x1; ++x)
          if (img.Img.Pixel(x, y).R != 0) return true;
        return false;
      };
      // These are columns 180 and 64, so the scans cover columns 165 to 177 at the hard edge and
      // 56 to 66 at the disc's rim.
      const int edge = int(W * 0.75), discLeft = int(W * 0.35 - W * 0.08);
      EXPECT_TRUE(detailIn(edge - 15, edge - 3, H / 2));
      EXPECT_TRUE(detailIn(discLeft - 8, discLeft + 2, int(H * 0.4)));
      EXPECT_GT(detail, 2000);
      EXPECT_EQ(img.Img.Pixel(int(W * 0.55), int(H * 0.7)).R, 0);
    } else if (mc.Mode == 2) {
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          const TRGBAPixel64 p = img.Img.Pixel(x, y);
          ASSERT_EQ(p.R % 100, 0);
          ASSERT_TRUE(p.R == p.G && p.G == p.B && p.B == p.A);
          // An upper bound and not an equality, because nearby detail may shorten the radius
          // further.
          ASSERT_LE(p.R, 100 * std::min(BorderDistance(x, y, W, H), kMaxRadius));
        }
      // Small next to the edge, large in the open skin.
      EXPECT_LE(img.Img.Pixel(int(W * 0.75) - 2, H / 2).R, 500);
      // This point lies about 48 pixels from the hard edge and farther from the disc, so 15 pixels
      // leaves room for stray detail in the grain.
      EXPECT_GE(img.Img.Pixel(int(W * 0.55), int(H * 0.7)).R, 1500);
    } else {
      // The mid-scale blotches of the open skin are smoothed (the grain, detail, stays): the
      // spread of 7 × 7 means over a patch of skin shrinks.
      auto spread = [&](const TImage64& im) {
        double lo = 1e9, hi = -1e9;
        for (int y = 110; y < 140; ++y)
          for (int x = 110; x < 150; ++x) {
            // Averaging 49 independent grain values cuts their deviation from 600 to about 86, so
            // the means mostly show the blotches. The patch with its margin of 3 stays clear of
            // disc, edge and border.
            double sum = 0;
            for (int j = -3; j <= 3; ++j)
              for (int i = -3; i <= 3; ++i) sum += im.Pixel(x + i, y + j).R;
            lo = std::min(lo, sum / 49);
            hi = std::max(hi, sum / 49);
          }
        return hi - lo;
      };
      EXPECT_LT(spread(img.Img), 0.8 * spread(card.Img));
      const int edge = int(W * 0.75);
      // Three pixels to either side of the edge the step must remain, which shows that the blur
      // did not run across it.
      EXPECT_GT(std::abs(int(img.Img.Pixel(edge - 3, H / 2).R) - int(img.Img.Pixel(edge + 3, H / 2).R)), 20000);
    }
  }
}

TEST(RetouchImage64Test, UniformImageIsKeptAndItsRadiusMapFollowsTheBorder) {
  constexpr int W = 40, H = 30;
  TImage64Owner img(W, H);
  img.Img.Fill({30000, 30000, 30000, 65535});
  // The callback may be null. In mode 0 the alpha of the result carries the radius map, replacing
  // the 65535 put in.
  RetouchImage64(img.Img, 5000, 2000, 8, 5, 5, 0.0f, 0, true, nullptr);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const TRGBAPixel64 p = img.Img.Pixel(x, y);
      ASSERT_EQ(p.R, 30000);
      ASSERT_EQ(p.B, 30000);
      ASSERT_EQ(p.A, 100 * std::min(BorderDistance(x, y, W, H), 8));
    }
}

// The disc mean of the OpenCL kernel, computed here in double precision.
TRGBAPixel64 DiscMean(const TImage64& img, int x, int y, int maskK, int maxRadius) {
  // The radius falls slightly short of the whole number: alpha 700 gives 700 / 65535 · 655 =
  // 6.996. The disc then reaches 6 pixels along the axes and not 7, and a nominal radius of 1
  // averages just the pixel itself.
  const float radius = std::min(float(img.Pixel(x, y).A) / 65535.0f * float(maskK), float(maxRadius));
  double sum[4] = {0, 0, 0, 0};
  int count = 0;
  for (int a = -int(radius); float(a) < radius + 1.0f; ++a) {
    // The loop bound may overshoot by one column, and there the square root below would get a
    // negative argument.
    if (float(a * a) > radius * radius) continue;
    const int r = int(std::sqrt(radius * radius - float(a * a)));
    for (int b = -r; b <= r; ++b) {
      // Outside the image the nearest edge pixel is taken again and counted again. The centre is
      // always inside the disc, so count is at least 1.
      const TRGBAPixel64 p = img.Pixel(std::clamp(x + a, 0, img.Width - 1), std::clamp(y + b, 0, img.Height - 1));
      sum[0] += p.R, sum[1] += p.G, sum[2] += p.B, sum[3] += p.A;
      ++count;
    }
  }
  auto w = [&](double s) { return uint16_t(std::lround(s / count)); };
  return {w(sum[0]), w(sum[1]), w(sum[2]), w(sum[3])};
}

class VariableBlurOpenCLTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing::UsePoclCacheInBuildTree();
    LoadOpenCLLibrary();
  }
  // A fatal failure here keeps the test body from running.
  void SetUp() override { ASSERT_TRUE(OpenCLAvailable); }
  // Grain with a radius map of 0 to 7 pixels.
  static void FillBlurInput(TImage64& img) {
    // The radius is constant in blocks of 5 × 4 pixels and steps by one between neighbouring
    // blocks, falling from 7 back to 0. Pixel (12, 9) gets (2 + 2) · 100 = 400, or 4 pixels. The
    // ramp x · 900 fits into 16 bits up to a width of 73.
    std::mt19937 rng(21);
    for (int y = 0; y < img.Height; ++y)
      for (int x = 0; x < img.Width; ++x)
        img.Pixel(x, y) = {uint16_t(rng()), uint16_t(x * 900), uint16_t(40000 + (rng() & 0xFFF)),
                           uint16_t(((x / 5 + y / 4) % 8) * 100)};
  }
};

TEST_F(VariableBlurOpenCLTest, AveragesTheDiscOfEachPixelsRadius) {
  MessageCapture messages;
  TImage64Owner img(64, 48), before;
  FillBlurInput(img.Img);
  before.Img.Copy(img.Img);
  VariableBlur(img.Img, 0.01f);
  int worst = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      // 655 is 0.01 · 65535 without its fraction. The cap of 125 is not reached by radii of at
      // most 7. The alpha is averaged like the colours.
      const TRGBAPixel64 e = DiscMean(before.Img, x, y, 655, 125), g = img.Img.Pixel(x, y);
      worst = std::max({worst, std::abs(e.R - g.R), std::abs(e.G - g.G), std::abs(e.B - g.B),
                        std::abs(e.A - g.A)});
    }
  EXPECT_LE(worst, 1);
  // Silence matters as much as the pixels: a failed OpenCL run reports itself, as the next test
  // shows.
  EXPECT_TRUE(messages.Texts().empty());
}

// A failed kernel run used to copy back whatever the destination held; now the image keeps
// its pixels and VariableBlur gives it the processor blur.
TEST_F(VariableBlurOpenCLTest, AFailedKernelRunKeepsTheImage) {
  MessageCapture messages;
  TImage64Owner img(32, 24), before;
  FillBlurInput(img.Img);
  before.Img.Copy(img.Img);
  // A fifth argument that is never set: the enqueue fails with CL_INVALID_KERNEL_ARGS.
  const char* fiveArguments = R"CLC(
__kernel void gaussian_blur(__read_only image2d_t src, __write_only image2d_t dst,
                            int maskK, int maxRadius, int unset) {
  write_imagef(dst, (int2)(get_global_id(0), get_global_id(1)), (float4)(0.0f));
}
)CLC";
  // Called directly, below VariableBlur, so that the failure comes back as false and no processor
  // blur changes the pixels before they are compared.
  EXPECT_FALSE(retouchdetail::VariableBlurOpenCL(img.Img, 0.01f, fiveArguments, "gaussian_blur"));
  EXPECT_EQ(0, std::memcmp(img.Img.Data, before.Img.Data, std::size_t(img.Img.Size) * 8));
  // Error -52 is CL_INVALID_KERNEL_ARGS, which shows that the run failed at the enqueue and not
  // while building the source.
  EXPECT_EQ(messages.Texts(),
            (std::vector<std::string>{"OpenCL Error -52\n", "VariableBlur OpenCL Error!"}));
}

}  // namespace
}  // namespace chromlet
