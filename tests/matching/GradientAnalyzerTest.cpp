// The gradient analyzer: bounds between swatches and their widening, hue unwrapping, the mid
// colour, rows, the hue and chroma reading of a level, the common ranges of two gradients,
// their comparison, and the drawing (any image size, nothing written outside).
#include "matching/GradientAnalyzer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "core/ImagesColorModels.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::MessageCapture;

struct TColours {
  TImage128 List;
  // Swatches given in HSL (hue, saturation, lightness).
  explicit TColours(const std::vector<std::array<float, 3>>& hsl) {
    List.Init();
    List.Alloc(int32_t(hsl.size()), 1);
    for (size_t i = 0; i < hsl.size(); ++i) {
      float r, g, b;
      HSLToRGB(hsl[i][0], hsl[i][1], hsl[i][2], r, g, b);
      List.Data[i] = MakePixel128(r, g, b, 1);
    }
  }
  ~TColours() { List.Dispose(); }
};

TEST(GradientAnalyzerTest, TwoSwatchesFillTheLevelsBetween) {
  TGradientAnalyzer a;
  TColours c({{0.2f, 0.7f, 0.6f}, {0.1f, 0.5f, 0.2f}});  // given out of order
  a.CalculateGradientBounds(c.List);
  EXPECT_EQ(a.FirstLevel, 51);
  EXPECT_EQ(a.LastLevel, 153);
  EXPECT_NEAR(a.HueMin, 0.1f, 1e-5);
  EXPECT_NEAR(a.HueMax, 0.2f, 1e-5);
  EXPECT_NEAR(a.SatMin, 0.5f, 1e-5);
  EXPECT_NEAR(a.SatMax, 0.7f, 1e-5);
  // Level 102 lies half way: hue 0.15, saturation 0.6; a straight gradient is not widened.
  for (const auto* bounds : {&a.LowerBounds, &a.UpperBounds}) {
    EXPECT_NEAR((*bounds)[102].C0, 0.15f, 1e-5);
    EXPECT_NEAR((*bounds)[102].C1, 0.6f, 1e-5);
    EXPECT_FLOAT_EQ((*bounds)[102].C2, 102.0f / 255);
    EXPECT_NEAR((*bounds)[51].C0, 0.1f, 1e-5);
    EXPECT_NEAR((*bounds)[153].C0, 0.2f, 1e-5);
    for (const int level : {0, 50, 154, 255}) {
      EXPECT_EQ((*bounds)[size_t(level)].C0, 0.0f) << level;
      EXPECT_EQ((*bounds)[size_t(level)].C2, 0.0f) << level;
    }
  }
}

TEST(GradientAnalyzerTest, BandHoldsEveryChordOver25Levels) {
  TGradientAnalyzer a;
  // Hue rises to a peak at lightness 0.3 and falls back; saturation dips there.
  // Lightness levels 51, 76, 102 and 179.
  TColours c({{0.1f, 0.8f, 0.2f}, {0.3f, 0.2f, 0.298f}, {0.1f, 0.8f, 0.4f}, {0.15f, 0.6f, 0.702f}});
  a.CalculateGradientBounds(c.List);
  // The curve before widening: the interpolation alone, from a copy with the window closed.
  std::vector<float> hue(256), sat(256);
  {
    THSLPixel128Array list;
    for (int32_t i = 0; i < c.List.Size; ++i) {
      THSLPixel128 e;
      RGBToHSL(c.List.Data[i].R, c.List.Data[i].G, c.List.Data[i].B, e.H, e.S, e.L);
      list.push_back(e);
    }
    SortHSLPixelsByL(list);
    for (size_t k = 0; k + 1 < list.size(); ++k) {
      const int r = int(std::nearbyint(list[k].L * 255)), q = int(std::nearbyint(list[k + 1].L * 255));
      for (int i = r; i <= q; ++i) {
        hue[size_t(i)] = ((q - i) * list[k].H + (i - r) * list[k + 1].H) / float(q - r);
        sat[size_t(i)] = ((q - i) * list[k].S + (i - r) * list[k + 1].S) / float(q - r);
      }
    }
  }
  ASSERT_EQ(a.FirstLevel, 51);
  ASSERT_EQ(a.LastLevel, 179);
  for (int l = a.FirstLevel; l <= a.LastLevel; ++l)
    for (int e = l + 1; e <= std::min(l + 25, a.LastLevel); ++e)
      for (int j = l; j <= e; ++j) {
        const float t = float(j - l) / float(e - l);
        const float chordHue = (1 - t) * hue[size_t(l)] + t * hue[size_t(e)];
        const float chordSat = (1 - t) * sat[size_t(l)] + t * sat[size_t(e)];
        ASSERT_LE(a.LowerBounds[size_t(j)].C0, chordHue + 1e-5f) << l << " " << e << " " << j;
        ASSERT_GE(a.UpperBounds[size_t(j)].C0, chordHue - 1e-5f) << l << " " << e << " " << j;
        ASSERT_LE(a.LowerBounds[size_t(j)].C1, chordSat + 1e-5f);
        ASSERT_GE(a.UpperBounds[size_t(j)].C1, chordSat - 1e-5f);
      }
  // At the peak the lower hue bound dropped below the curve, the upper stayed on it.
  EXPECT_LT(a.LowerBounds[76].C0, 0.29f);
  EXPECT_NEAR(a.UpperBounds[76].C0, 0.3f, 1e-5);
  EXPECT_GT(a.UpperBounds[76].C1, 0.21f);
}

TEST(GradientAnalyzerTest, HuesAcrossZeroAreUnwrapped) {
  TGradientAnalyzer a;
  TColours c({{0.95f, 0.5f, 0.4f}, {0.05f, 0.5f, 0.502f}});  // levels 102 and 128
  a.CalculateGradientBounds(c.List);
  EXPECT_NEAR(a.HueMin, 0.95f, 1e-5);
  EXPECT_NEAR(a.HueMax, 1.05f, 1e-5);
  EXPECT_NEAR(a.UpperBounds[115].C0, 1.0f, 0.005);
}

TEST(GradientAnalyzerTest, OneSwatchLeavesEverythingZero) {
  TDoubleGradientAnalyzer d;
  TColours one({{0.3f, 0.5f, 0.5f}});
  d.Source.CalculateGradientBounds(one.List);
  EXPECT_EQ(d.Source.HueMax, 0.0f);
  EXPECT_EQ(d.Source.LastLevel, 0);
  for (const auto& b : d.Source.UpperBounds) EXPECT_EQ(b.C2, 0.0f);
  d.CalculateRanges();
  EXPECT_EQ(d.HueRow(200, 0.3f), -1);
  EXPECT_EQ(d.SatRow(200, 0.3f), -1);
  EXPECT_EQ(d.MeanHueShift, 0.0f);
}

TEST(GradientAnalyzerTest, MidColourRowsAndShift) {
  TGradientAnalyzer a;
  a.LowerBounds[0] = {-1.5f, 0.2f, 0.0f};
  a.UpperBounds[0] = {-1.0f, 0.4f, 0.02f};
  a.LowerBounds[255] = {1.2f, 0.6f, 1.0f};
  a.UpperBounds[255] = {1.4f, 0.8f, 1.0f};
  float c0, c1, c2;
  a.GetMidColor(-0.1f, c0, c1, c2);  // level 0: hue −1.25 keeps its sign as −0.25
  EXPECT_FLOAT_EQ(c0, -0.25f);
  EXPECT_FLOAT_EQ(c1, 0.3f);
  EXPECT_FLOAT_EQ(c2, 0.01f);
  a.GetMidColor(1.2f, c0, c1, c2);  // level 255
  EXPECT_NEAR(c0, 0.3f, 1e-6);
  EXPECT_FLOAT_EQ(c1, 0.7f);

  // Height 200: hue rows span 200 div 2 − 2 = 98; 0.5 of the range is row 49. Saturation rows
  // start at 100 and run down 98 rows: 0.25 gives 100 + round(0.75 × 98) = 100 + 74 (73.5 to
  // even). A range below 0.01 counts as 0.01.
  EXPECT_EQ(a.HueToRow(200, 0.5f, 1.0f, 0.0f), 49);
  EXPECT_EQ(a.SatToRow(200, 0.25f, 1.0f, 0.0f), 174);
  EXPECT_EQ(a.HueToRow(200, 0.305f, 0.3f, 0.3f), 49);

  a.HueMin = 0.1f;
  a.HueMax = 0.2f;
  a.ShiftHue(1);
  EXPECT_FLOAT_EQ(a.HueMin, 1.1f);
  EXPECT_FLOAT_EQ(a.UpperBounds[0].C0, 0.0f);
  EXPECT_FLOAT_EQ(a.LowerBounds[100].C0, 1.0f);
}

// A model for reading levels: FromModel passes (c0, c1, c2) through as R, G, B, and the
// conversion puts the hue R (in turns) and the chroma G onto the two chroma axes, so a level's
// hue and chroma are its entries' c0 and c1.
void PassThrough(float a, float b, float c, float& x, float& y, float& z) {
  x = a;
  y = b;
  z = c;
}
void HueChromaAxes(float r, float g, float b, float& p, float& x, float& y) {
  p = b;
  x = float(g * std::sin(2 * std::numbers::pi * r));
  y = float(g * std::cos(2 * std::numbers::pi * r));
}

TEST(GradientAnalyzerTest, LevelHueIntervalRunsFromBUpToA) {
  struct TCase { float lower, upper, a, b; };
  const TCase cases[] = {
      {0.1f, 0.2f, 0.2f, 0.1f},     // swapped into order
      {0.2f, 0.1f, 0.2f, 0.1f},     // already in order
      {-0.45f, 0.45f, 0.55f, 0.45f},  // across half a turn: A moves up by 1
      {0.3f, -0.3f, 0.3f, -0.3f},   // more than half a turn apart: left as they are
      {-0.2f, -0.1f, -0.1f, -0.2f},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.lower) + " " + std::to_string(c.upper));
    TGradientAnalyzer a;
    a.FromModel = &PassThrough;
    a.LowerBounds[10] = {c.lower, 0.25f, 0.5f};
    a.UpperBounds[10] = {c.upper, 0.5f, 0.5f};
    float hueA, hueB, chromaA, chromaB;
    a.GetLevelHueChroma(&HueChromaAxes, 10, hueA, hueB, chromaA, chromaB);
    EXPECT_NEAR(hueA, c.a, 1e-5);
    EXPECT_NEAR(hueB, c.b, 1e-5);
    EXPECT_NEAR(chromaA, 0.25f, 1e-6);
    EXPECT_NEAR(chromaB, 0.5f, 1e-6);
  }
}

void FillBand(TGradientAnalyzer& a, int first, int last, float hueLow, float hueHigh, float satLow,
              float satHigh) {
  a.FirstLevel = first;
  a.LastLevel = last;
  for (int i = first; i <= last; ++i) {
    a.LowerBounds[size_t(i)] = {hueLow, satLow, i / 255.0f};
    a.UpperBounds[size_t(i)] = {hueHigh, satHigh, i / 255.0f};
  }
  a.HueMin = hueLow;
  a.HueMax = hueHigh;
  a.SatMin = satLow;
  a.SatMax = satHigh;
}

TEST(GradientAnalyzerTest, CommonRangesOfTwoGradients) {
  TDoubleGradientAnalyzer d;
  FillBand(d.Source, 40, 120, 0.3f, 0.4f, 0.2f, 0.5f);
  FillBand(d.Target, 60, 200, 0.33f, 0.38f, 0.1f, 0.3f);
  // A range of 0.1 widened to exactly 0.2 about its centre.
  d.CalculateRanges();
  EXPECT_NEAR(d.HueMin, 0.25f, 1e-6);
  EXPECT_NEAR(d.HueMax, 0.45f, 1e-6);
  EXPECT_FLOAT_EQ(d.SatMin, 0.1f);
  EXPECT_FLOAT_EQ(d.SatMax, 0.5f);
  // Mean over levels 60..119 of 0.35 − 0.355.
  EXPECT_NEAR(d.MeanHueShift, -0.005f, 1e-6);
  EXPECT_EQ(d.HueRow(200, 0.35f), 49);
  EXPECT_EQ(d.HueRow(200, 1.35f), 49);  // wrapped by −1
  EXPECT_EQ(d.HueRow(200, 0.6f), -1);
  EXPECT_EQ(d.SatRow(200, 0.3f), 100 + 49);
  EXPECT_EQ(d.SatRow(200, 0.6f), -1);

  // A target a turn away is shifted next to the source; an empty one takes its ranges.
  TDoubleGradientAnalyzer e;
  FillBand(e.Source, 40, 120, 0.05f, 0.1f, 0.2f, 0.5f);
  FillBand(e.Target, 40, 120, 0.9f, 0.95f, 0.2f, 0.5f);
  const float shift = e.CalculateRanges();
  EXPECT_NEAR(e.Target.HueMin, -0.1f, 1e-6);
  EXPECT_NEAR(e.Target.LowerBounds[50].C0, -0.1f, 1e-6);
  EXPECT_NEAR(shift, 0.15f, 1e-6);
  TDoubleGradientAnalyzer f;
  FillBand(f.Source, 40, 120, 0.3f, 0.6f, 0.2f, 0.5f);
  f.CalculateRanges();
  EXPECT_FLOAT_EQ(f.Target.HueMax, 0.6f);
  EXPECT_FLOAT_EQ(f.Target.SatMax, 0.5f);
}

TEST(GradientAnalyzerTest, CompareGradientsOverTheCommonLevels) {
  TDoubleGradientAnalyzer d;
  d.SetColorModelConversion(&PassThrough, &PassThrough);
  FillBand(d.Source, 50, 100, 0.1f, 0.2f, 0.3f, 0.5f);
  FillBand(d.Target, 70, 150, 0.3f, 0.4f, 0.6f, 0.8f);
  float chroma = -1, hue = -1, hueMin = -9, hueMax = -9, chromaMin = -9, chromaMax = -9;
  d.CompareGradients(&HueChromaAxes, chroma, hue, hueMin, hueMax, chromaMin, chromaMax);
  EXPECT_NEAR(chroma, 0.7f, 1e-5);
  EXPECT_NEAR(hue, -0.2f, 1e-5);
  EXPECT_NEAR(hueMin, 0.1f, 1e-5);
  EXPECT_NEAR(hueMax, 0.2f, 1e-5);
  EXPECT_NEAR(chromaMin, 0.3f, 1e-5);
  EXPECT_NEAR(chromaMax, 0.5f, 1e-5);

  // Source hues that cross half a turn (0.40..0.45, then −0.48..−0.45, which is 0.52..0.55)
  // join the running range from above: 0.40..0.55.
  for (int i = 76; i <= 100; ++i) {
    d.Source.LowerBounds[size_t(i)].C0 = -0.48f;
    d.Source.UpperBounds[size_t(i)].C0 = -0.45f;
  }
  for (int i = 50; i <= 75; ++i) {
    d.Source.LowerBounds[size_t(i)].C0 = 0.40f;
    d.Source.UpperBounds[size_t(i)].C0 = 0.45f;
  }
  d.CompareGradients(&HueChromaAxes, chroma, hue, hueMin, hueMax, chromaMin, chromaMax);
  EXPECT_NEAR(hueMin, 0.40f, 1e-5);
  EXPECT_NEAR(hueMax, 0.55f, 1e-5);

  // No common level: chroma and hue difference 0, the ranges left alone.
  FillBand(d.Target, 120, 150, 0.3f, 0.4f, 0.6f, 0.8f);
  hueMin = -9;
  d.CompareGradients(&HueChromaAxes, chroma, hue, hueMin, hueMax, chromaMin, chromaMax);
  EXPECT_EQ(chroma, 0.0f);
  EXPECT_EQ(hue, 0.0f);
  EXPECT_EQ(hueMin, -9.0f);
}

struct TImage32Holder {
  TImage32 Image;
  TImage32Holder(int32_t w, int32_t h) {
    Image.Init();
    Image.Alloc(w, h);
    std::fill(Image.Data, Image.Data + Image.Size, TBGRAPixel32{0x11, 0x11, 0x11, 0x11});
  }
  ~TImage32Holder() { Image.Dispose(); }
  uint32_t At(int32_t x, int32_t y) const { return PixelToPacked(Image.Pixel(x, y)); }
};

TEST(GradientAnalyzerTest, DrawingGridBandsAndAnySize) {
  MessageCapture capture;
  TGradientAnalyzer a;
  TColours c({{0.3f, 0.5f, 0.2f}, {0.3f, 0.5f, 0.6f}});
  a.CalculateGradientBounds(c.List);
  TImage32Holder image(300, 100);  // h = 50
  DrawGradientAnalyzer(a, image.Image, 0.0f, 1.0f, 0.0f, 1.0f);
  const uint32_t kUntouched = 0x11111111;
  // Grid rows round(k / 6 × 47): k 0 row 0 red, 1 row 8 yellow, 3 row 24 (23.5 to even) grey,
  // 5 row 39 magenta, 6 row 47 red (k = −1 is above the image). Dotted: even columns only.
  EXPECT_EQ(image.At(0, 0), 0xFFA04040u);
  EXPECT_EQ(image.At(0, 8), 0xFFA0A040u);
  EXPECT_EQ(image.At(2, 24), 0xFF808080u);
  EXPECT_EQ(image.At(0, 39), 0xFFA040A0u);
  EXPECT_EQ(image.At(298, 47), 0xFFA04040u);
  EXPECT_EQ(image.At(1, 8), kUntouched);
  EXPECT_EQ(image.At(0, 9), kUntouched);
  // The dividing line in colour 0 across row h − 2 = 48.
  EXPECT_EQ(image.At(5, 48), 0u);
  EXPECT_EQ(image.At(299, 48), 0u);

  // Level 100: hue band rows round(0.3 × 46) = 14 to 17, saturation band d = round(0.5 × 46)
  // = 23 to 26, rows 97 − d = 74 down to 71; every pixel is the level's colour, HSL (0.3, 0.5,
  // 100 / 255), within a unit of rounding.
  float r, g, b;
  HSLToRGB(0.3f, 0.5f, 100.0f / 255, r, g, b);
  const TBGRAPixel32 colour = PackedToPixel(Pixel128ToBGRAUnclamped(MakePixel128(r, g, b, 1)));
  auto near = [&](int y) {
    const TBGRAPixel32 p = image.Image.Pixel(100, y);
    return std::abs(p.R - colour.R) <= 1 && std::abs(p.G - colour.G) <= 1 &&
           std::abs(p.B - colour.B) <= 1 && p.A == 255;
  };
  for (const int y : {14, 17, 71, 74}) EXPECT_TRUE(near(y)) << y;
  for (const int y : {13, 18, 70, 75}) EXPECT_EQ(image.At(100, y), kUntouched) << y;
  EXPECT_EQ(image.At(50, 13), kUntouched);   // below the first level
  EXPECT_EQ(image.At(154, 13), kUntouched);  // above the last

  // Narrow and flat images: every band pixel that falls outside is skipped (the sanitizer
  // build checks that nothing is written beyond the rows).
  for (const auto& [w, h] : {std::pair{100, 40}, std::pair{1, 1}, std::pair{255, 3}, std::pair{3, 600}}) {
    TImage32Holder small(w, h);
    DrawGradientAnalyzer(a, small.Image, -0.5f, 0.6f, 0.55f, 0.3f);
    DrawGradientAnalyzer(a, small.Image, 0.24f, 0.51f, 0.49f, 0.26f);
  }
  TImage32 none;
  none.Init();
  DrawGradientAnalyzer(a, none, 0, 1, 0, 1);
  EXPECT_TRUE(MessageCapture::Texts().empty());
}

}  // namespace
}  // namespace chromlet
