/*
 * Checks the conversions between RGB and the HSV, HSL, HSLXY, YUV and byte HSL forms, along with
 * two helpers for lists of HSL pixels. Fixed spot values cover limits and out-of-range input,
 * Python's colorsys serves as an independent reference, and round trips tie each forward
 * conversion to its inverse. Hue is in degrees for HSV but in turns for HSL, so the comparisons
 * scale the two differently.
 */
#include "core/ImagesColorModels.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace chromlet {
namespace {

struct Rgb { float r, g, b; };

TEST(ColorModels, HSVSpotValues) {
  struct Case { Rgb in; float h, s, v; };
  // Greys and black have no hue of their own; the expected convention is hue 0 and saturation 0.
  const Case cases[] = {{{1, 0, 0}, 0, 1, 1},       {{0, 1, 0}, 120, 1, 1},
                        {{1, 0, 1}, 300, 1, 1},     {{0.4f, 0.4f, 0.4f}, 0, 0, 0.4f},
                        {{0, 0, 0}, 0, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.h);
    float h, s, v;
    RGBToHSV(c.in.r, c.in.g, c.in.b, h, s, v);
    EXPECT_FLOAT_EQ(h, c.h);
    EXPECT_FLOAT_EQ(s, c.s);
    EXPECT_FLOAT_EQ(v, c.v);
  }
  float r, g, b;
  // Hue wraps around: -60 is the same as 300, magenta, and 360 is the same as 0, red.
  HSVToRGB(-60, 1, 1, r, g, b);
  EXPECT_EQ((std::vector<float>{r, g, b}), (std::vector<float>{1, 0, 1}));
  HSVToRGB(360, 1, 1, r, g, b);
  EXPECT_EQ((std::vector<float>{r, g, b}), (std::vector<float>{1, 0, 0}));
  EXPECT_EQ(HSVToColor(120, 1, 1), 0x00FF00u);
  EXPECT_EQ(HSVToColor(240, 1, 1), 0xFF0000u);  // TColor: blue in byte 2
  EXPECT_EQ(ColorRotateHue(0x0000FF, 120), 0x00FF00u);
  // -480 + 720 = 240, which turns red into blue.
  EXPECT_EQ(ColorRotateHue(0x0000FF, -480), 0xFF0000u);  // two turns added back
}

TEST(ColorModels, HSLSpotValues) {
  float h, s, l;
  RGBToHSL(1, 0.5f, 0.5f, h, s, l);
  EXPECT_FLOAT_EQ(h, 0);
  EXPECT_FLOAT_EQ(s, 1);
  EXPECT_FLOAT_EQ(l, 0.75f);
  float h2, s2, l2;
  // Components are limited to 0..1 first, so this must equal the result for (1, 0.5, 0). HSLToRGB
  // below treats a saturation of 2 as 1 in the same way.
  RGBToHSL(1.5f, 0.5f, -0.2f, h, s, l);
  RGBToHSL(1, 0.5f, 0, h2, s2, l2);
  EXPECT_EQ((std::vector<float>{h, s, l}), (std::vector<float>{h2, s2, l2}));

  float r, g, b;
  HSLToRGB(0, 1, 0.5f, r, g, b);
  EXPECT_EQ((std::vector<float>{r, g, b}), (std::vector<float>{1, 0, 0}));
  HSLToRGB(0, 2, 0.5f, r, g, b);
  EXPECT_EQ((std::vector<float>{r, g, b}), (std::vector<float>{1, 0, 0}));
}

// Python's colorsys as an outside reference for HSV and HSL over a spread of colours.
TEST(ColorModels, AgreesWithPythonColorsys) {
  std::vector<Rgb> colours;
  // Different multipliers and moduli scatter the channels independently and repeatably over 0..1.
  // The first colour is pure black, so the case without hue is included.
  for (int i = 0; i < 60; ++i)
    colours.push_back({float((i * 37) % 101) / 100, float((i * 53) % 97) / 96,
                       float((i * 11) % 89) / 88});
  std::string script = "import colorsys\nfor r,g,b in [";
  for (const auto& c : colours) {
    // Nine significant digits are enough to reproduce a float exactly, so Python starts from the
    // same values.
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.9g,%.9g,%.9g),", c.r, c.g, c.b);
    script += buf;
  }
  // colorsys returns hue, lightness, saturation; the script prints hue, saturation, lightness, so
  // that each line holds HSV followed by HSL.
  script +=
      "]:\n h,s,v=colorsys.rgb_to_hsv(r,g,b)\n hh,ll,ss=colorsys.rgb_to_hls(r,g,b)\n"
      " print('%.9f %.9f %.9f %.9f %.9f %.9f'%(h,s,v,hh,ss,ll))\n";
  const std::string path = ::testing::TempDir() + "/colorsys_check.py";
  std::FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(script.c_str(), f);
  // Closing flushes the script to disk, which has to happen before the interpreter opens it.
  std::fclose(f);
  std::FILE* p = popen(("/usr/bin/python3 " + path + " 2>/dev/null").c_str(), "r");
  if (!p) GTEST_SKIP() << "python3 not available";
  std::vector<double> ref;
  double x;
  while (std::fscanf(p, "%lf", &x) == 1) ref.push_back(x);
  pclose(p);
  // popen succeeds once the shell starts, even if the interpreter is missing. The count, 60 × 6 =
  // 360 numbers, is what detects that and skips the test.
  if (ref.size() != colours.size() * 6) GTEST_SKIP() << "python3 colorsys not available";
  for (size_t i = 0; i < colours.size(); ++i) {
    const auto& c = colours[i];
    SCOPED_TRACE(i);
    float h, s, v;
    RGBToHSV(c.r, c.g, c.b, h, s, v);
    const double* e = &ref[i * 6];
    // Degrees are divided by 360, and fmod folds a full turn back to 0, where colorsys puts it.
    EXPECT_NEAR(std::fmod(h / 360.0, 1.0), e[0], 1e-5);
    EXPECT_NEAR(s, e[1], 1e-5);
    EXPECT_NEAR(v, e[2], 1e-6);
    float hl, sl, ll;
    RGBToHSL(c.r, c.g, c.b, hl, sl, ll);
    EXPECT_NEAR(std::fmod(hl, 1.0f), e[3], 1e-5);
    EXPECT_NEAR(sl, e[4], 1e-5);
    EXPECT_NEAR(ll, e[5], 1e-6);
    // And back.
    float r, g, b;
    HSVToRGB(h, s, v, r, g, b);
    EXPECT_NEAR(r, c.r, 1e-5);
    EXPECT_NEAR(g, c.g, 1e-5);
    EXPECT_NEAR(b, c.b, 1e-5);
    HSLToRGB(hl, sl, ll, r, g, b);
    EXPECT_NEAR(r, c.r, 1e-5);
    EXPECT_NEAR(g, c.g, 1e-5);
    EXPECT_NEAR(b, c.b, 1e-5);
  }
}

TEST(ColorModels, HSLXYPlane) {
  float l100, p, q;
  RGBToHSLXY(1, 0, 0, l100, p, q);
  EXPECT_FLOAT_EQ(l100, 50);
  // Red has saturation 1, a radius of 100 in this plane, and hue 0 lies on the diagonal: 100 / √2
  // = 70.7107 on both axes.
  EXPECT_NEAR(p, 70.7107f, 1e-3);
  EXPECT_NEAR(q, 70.7107f, 1e-3);
  float r, g, b;
  HSLXYToRGB(l100, p, q, r, g, b);
  EXPECT_NEAR(r, 1, 1e-5);
  EXPECT_NEAR(g, 0, 1e-5);
  EXPECT_NEAR(b, 0, 1e-5);
  float r2, g2, b2;
  HSLXYToRGB(50, 2 * p, 2 * q, r2, g2, b2);  // beyond the rim: saturation 1
  EXPECT_NEAR(r2, r, 1e-5);
  EXPECT_NEAR(g2, g, 1e-5);

  float h, s, l;
  HSLXYToHSL(l100, p, q, h, s, l);
  EXPECT_NEAR(h, 1.0f, 1e-5);  // hue 0 comes back as one turn
  EXPECT_NEAR(s, 1, 1e-5);
  EXPECT_FLOAT_EQ(l, 0.5f);
  float l2, p2, q2, w;
  // The fourth component is not part of the colour and must pass through unchanged, here 7.
  HSLToHSLXY({0.25f, 0.5f, 0.3f, 7}, l2, p2, q2, w);
  HSLXYToHSL(l2, p2, q2, h, s, l);
  EXPECT_NEAR(h, 0.25f, 1e-5);
  EXPECT_NEAR(s, 0.5f, 1e-5);
  EXPECT_EQ(w, 7);
  EXPECT_EQ(HSLVectorToStr(0.25f, 0.5f, 1), "(H:0.25, S:0.50, L:1.00)");
}

TEST(ColorModels, YUVChromaFitting) {
  float y, v, nu;
  RGBToYUV(1, 1, 1, y, v, nu);
  EXPECT_NEAR(y, 100, 1e-4);
  EXPECT_NEAR(v, 0, 1e-4);
  EXPECT_NEAR(nu, -0.00225f, 1e-5);
  float r, g, b;
  YUVToRGB(50, 160, 0, r, g, b);
  EXPECT_FLOAT_EQ(r, 1);
  EXPECT_FLOAT_EQ(g, 0);
  EXPECT_FLOAT_EQ(b, 0.5f);
  YUVToRGB(50, -160, 0, r, g, b);
  EXPECT_NEAR(r, 0, 1e-6);
  // Green is 0.5 + 0.5 × 0.5806 / 1.13983 = 0.75469: the chroma is shrunk until red just reaches
  // 0. Clipping each channel separately would give green 1.
  EXPECT_NEAR(g, 0.75469f, 1e-4);
  EXPECT_FLOAT_EQ(b, 0.5f);
  // Below black (a blend that leaves 0..1 downwards): black, not a fitted full blue.
  for (const auto& [R, G, B] : {std::array<float, 3>{-0.9f, -0.8f, -0.7f}, {-0.5f, -0.5f, -0.5f}, {0.05f, -0.3f, -0.1f}}) {
    RGBToYUV(R, G, B, y, v, nu);
    // Makes sure each sample really has luma at or below zero, even the last one, whose red is
    // positive.
    ASSERT_LE(y, 0);
    YUVToRGB(y, v, nu, r, g, b);
    EXPECT_EQ(r + g + b, 0) << R << " " << G << " " << B << " gave " << r << " " << g << " " << b;
  }
}

TEST(ColorModels, ByteHSL) {
  // The same colour in both byte orders: TColor keeps red in the lowest byte, BGRA in byte 2.
  // Lightness 128 is slightly above half of 255, so the other channels come out as 1 instead of 0.
  EXPECT_EQ(HSLByteToColor(0, 255, 128), 0x0101FFu);
  EXPECT_EQ(HSLByteToBGRA(0, 255, 128), 0xFF0101u);
  EXPECT_EQ(HSLByteToColor(100, 200, 0), 0u);
  // Green sextant: h 85 → sextant 1 (85 × 6 = 510).
  const TColor c = HSLByteToColor(85, 255, 128);
  EXPECT_EQ((c >> 8) & 0xFF, 255u);
}

TEST(ColorModels, HSLListHelpers) {
  THSLPixel128Array a = {{0.9f, 0, 0, 0}, {0.1f, 0, 0, 0}, {0.2f, 0, 0, 0}};
  UnwrapHSLPixelsHue(a);
  // From 0.9 to 0.1 the shorter way is forward through 1, so a turn is added. The next hue follows
  // the unwrapped 1.1 and becomes 1.2, which means results may exceed 1.
  EXPECT_FLOAT_EQ(a[1].H, 1.1f);
  EXPECT_FLOAT_EQ(a[2].H, 1.2f);
  THSLPixel128Array b = {{1, 0, 0.5f, 0}, {2, 0, 0.2f, 0}, {3, 0, 0.5f, 0}, {4, 0, 0.1f, 0}};
  // H serves as a label here. The order is ascending in L, and the two pixels with L 0.5 keep
  // their original order, 1 before 3.
  SortHSLPixelsByL(b);
  EXPECT_EQ((std::vector<float>{b[0].H, b[1].H, b[2].H, b[3].H}),
            (std::vector<float>{4, 2, 1, 3}));
}

}  // namespace
}  // namespace chromlet
