#include "lut/Lib3DLUT_HSLMask.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/Images_FreeImage.h"
#include "core/UnicodeText.h"
#include "lut/Lib3DLUT.h"
#include "tests/lut/OpenCLTestSupport.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::MessageCapture;
using testing::TImage32Owner;
using testing::TImage64Owner;

using Node = std::tuple<int, int, int>;  // hue, saturation, lightness

class HSLMaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mask.SetSize3(kHSLMaskHues, kHSLMaskSaturations, kHSLMaskLightnesses));
    mask.OnChange = [this](TLut*) { ++events; };
  }
  int64_t Index(Node n) const {
    return std::get<0>(n) + 144 * (std::get<1>(n) + 10 * int64_t(std::get<2>(n)));
  }
  float R(Node n) const { return mask.PlaneR[Index(n)]; }
  // The nodes whose R is not zero.
  std::set<Node> Lit() const {
    std::set<Node> lit;
    for (int l = 0; l < 16; ++l)
      for (int s = 0; s < 10; ++s)
        for (int h = 0; h < 144; ++h)
          if (R({h, s, l}) != 0.0f) lit.insert({h, s, l});
    return lit;
  }
  T3DLut mask;
  int events = 0;
};

TEST_F(HSLMaskTest, AddToHSLNodeRoundsToTheNearestNode) {
  struct Case {
    const char* Name;
    float R, G, B;
    Node Expected;
  };
  const Case cases[] = {
      {"red: lightness 7.5 rounds to 8", 1, 0, 0, {0, 9, 8}},
      {"saturation 4.5 rounds to 4", 0.75f, 0.25f, 0.25f, {0, 4, 8}},
      {"white", 1, 1, 1, {0, 0, 15}},
      {"black", 0, 0, 0, {0, 0, 0}},
      {"green: hue 47.67", 0, 1, 0, {48, 9, 8}},
      {"hue 1.0 takes the last hue node", 1, 0, 1e-7f, {143, 9, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    mask.Clear();
    events = 0;
    AddToHSLNode(mask, 0.5f, 0.25f, 2.0f, c.R, c.G, c.B);
    AddToHSLNode(mask, 0.5f, 0.25f, 2.0f, c.R, c.G, c.B);
    EXPECT_EQ(Lit(), std::set<Node>{c.Expected});
    const int64_t i = Index(c.Expected);
    EXPECT_EQ(mask.PlaneR[i], 1.0f);
    EXPECT_EQ(mask.PlaneG[i], 0.5f);
    EXPECT_EQ(mask.PlaneB[i], 4.0f);
    EXPECT_EQ(events, 2);
  }
}

TEST_F(HSLMaskTest, MaskFromAlphaSelectionRampsFromAFiftiethToTwoFiftieths) {
  TImage64Owner img(40, 30);
  img.Img.Fill({0, 0, 65535, 65535});  // blue, selected
  // Of the 1200 pixels, selected: 24 red (node 0), 54 green (node 48), 96 yellow (node 24) and
  // the 926 blue ones left (node 95, the fullest: m = 926); 100 magenta at alpha 30000 are not.
  struct Part {
    TRGBAPixel64 Pixel;
    int Count;
  };
  const Part parts[] = {{{65535, 0, 0, 65535}, 24},
                        {{0, 65535, 0, 65535}, 54},
                        {{65535, 65535, 0, 65535}, 96},
                        {{65535, 0, 65535, 30000}, 100}};
  int at = 0;
  for (const Part& p : parts)
    for (int k = 0; k < p.Count; ++k) img.Img.Data[at++] = p.Pixel;
  MaskFromAlphaSelection(img.Img, mask);
  // 0 up to 926/25 = 37.04 pixels, 1 from 74.08: green is 54 × 25/926 − 1 = 0.45788.
  EXPECT_EQ(R({95, 9, 8}), 1.0f);
  EXPECT_NEAR(R({48, 9, 8}), 0.45788, 1e-5);
  EXPECT_EQ(R({24, 9, 8}), 1.0f);
  EXPECT_EQ(R({0, 9, 8}), 0.0f);
  EXPECT_EQ(R({119, 9, 8}), 0.0f);
  EXPECT_EQ(Lit(), (std::set<Node>{{95, 9, 8}, {48, 9, 8}, {24, 9, 8}}));
  EXPECT_EQ(mask.PlaneG[Index({48, 9, 8})], R({48, 9, 8}));
  // Once for the clearing and once for the result, not once a pixel.
  EXPECT_LE(events, 2);
  EXPECT_GE(events, 1);
}

TEST_F(HSLMaskTest, MaskFromAlphaSelectionEdgeCounts) {
  TImage64Owner img(10, 10);
  // No pixel above 30000: m is raised to 25 and every node is 0.
  img.Img.Fill({65535, 0, 0, 30000});
  mask.PlaneR[5] = 0.7f;
  MaskFromAlphaSelection(img.Img, mask);
  EXPECT_TRUE(Lit().empty());
  // 50 of one colour (m = 50) give 24, limited to 1; a colour seen once gives 0.
  img.Img.Fill({0, 0, 0, 0});
  for (int i = 0; i < 50; ++i) img.Img.Data[i] = {65535, 0, 0, 65535};
  img.Img.Data[60] = {0, 65535, 0, 65535};
  MaskFromAlphaSelection(img.Img, mask);
  EXPECT_EQ(Lit(), (std::set<Node>{{0, 9, 8}}));
  EXPECT_EQ(R({0, 9, 8}), 1.0f);
  EXPECT_EQ(mask.PlaneB[Index({0, 9, 8})], 1.0f);
}

TEST_F(HSLMaskTest, SplatSetsTheBoxAroundTheColourCell) {
  struct Case {
    const char* Name;
    int Radius;
    float R, G, B;
    std::set<Node> Expected;
  };
  auto box = [](std::vector<int> hues, std::vector<int> sats, std::vector<int> lights) {
    std::set<Node> nodes;
    for (int l : lights)
      for (int s : sats)
        for (int h : s == 0 ? [] { std::vector<int> all(144); for (int i = 0; i < 144; ++i) all[i] = i; return all; }() : hues)
          nodes.insert({h, s, l});
    return nodes;
  };
  const Case cases[] = {
      // Hue 1.0 is cell 143: the box runs 142..145, wrapping to 0 and 1.
      {"wraps above", 1, 1, 0, 1e-7f, box({142, 143, 0, 1}, {8, 9}, {6, 7, 8, 9})},
      // Red is cell 0: the box starts at -1, which is 143.
      {"wraps below", 1, 1, 0, 0, box({143, 0, 1, 2}, {8, 9}, {6, 7, 8, 9})},
      // Radius 0: the cell and the next index on each axis; the grey row takes every hue.
      {"grey row", 0, 0.5f, 0.5f, 0.52f, box({95, 96}, {0, 1}, {7, 8})},
      {"white: the top layer only", 0, 1, 1, 1, box({0, 1}, {0, 1}, {15})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    mask.Clear();
    events = 0;
    SplatHSLNeighbourhood(mask, c.Radius, c.Radius, c.Radius, 1.0f, 0.5f, 0.25f, c.R, c.G, c.B);
    EXPECT_EQ(Lit(), c.Expected);
    EXPECT_EQ(events, 1);
    const int64_t i = Index(*c.Expected.begin());
    EXPECT_EQ(mask.PlaneG[i], 0.5f);
    EXPECT_EQ(mask.PlaneB[i], 0.25f);
  }
  // Erasing writes the given values over a painted box.
  mask.Clear();
  SplatHSLNeighbourhood(mask, 1, 1, 1, 1, 1, 1, 1, 0, 0);
  SplatHSLNeighbourhood(mask, 1, 1, 1, 0, 1, 1, 1, 0, 0);
  EXPECT_TRUE(Lit().empty());
}

TEST_F(HSLMaskTest, GridCoordinates) {
  float h, s, l;
  HSLGridCoordinates(mask, 143, 9, 15, h, s, l);
  EXPECT_EQ(std::make_tuple(h, s, l), std::make_tuple(1.0f, 1.0f, 1.0f));
  HSLGridCoordinates(mask, 72, 3, 5, h, s, l);
  EXPECT_FLOAT_EQ(h, 72.0f / 143.0f);
  EXPECT_FLOAT_EQ(s, 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(l, 1.0f / 3.0f);
  NotifyLutChanged(mask);
  EXPECT_EQ(events, 1);
}

void Background(TImage32& img) { img.DrawVerticalGradient(0, 64, 255); }

bool SameImage(const TImage32& a, const TImage32& b) {
  return a.Width == b.Width && a.Height == b.Height &&
         std::memcmp(a.Data, b.Data, std::size_t(a.Size) * 4) == 0;
}

int64_t PixelsOffBackground(const TImage32& img) {
  TImage32Owner bg(img.Width, img.Height);
  Background(bg.Img);
  int64_t n = 0;
  for (int32_t i = 0; i < img.Size; ++i) n += PixelToPacked(img.Data[i]) != PixelToPacked(bg.Img.Data[i]);
  return n;
}

void FillMask(T3DLut& mask, float value) {
  for (int32_t i = 0; i < mask.NumPoints; ++i) mask.PlaneR[i] = value;
}

TEST_F(HSLMaskTest, DrawingAnEmptyMaskLeavesTheRamp) {
  MessageCapture messages;
  TImage32Owner img(200, 150), ramp(200, 150);
  img.Img.FillColor(0x00FF00FF);
  Draw3DLUTHSLMask(img.Img, mask, 0.7f, 1.0f);
  Background(ramp.Img);
  EXPECT_TRUE(SameImage(img.Img, ramp.Img));
  EXPECT_EQ(img.Img.Pixel(0, 0).G, 0);
  EXPECT_EQ(img.Img.Pixel(0, 149).G, 64);
  EXPECT_EQ(img.Img.Pixel(0, 149).A, 255);
  // One hue node: only the ramp.
  T3DLut thin;
  ASSERT_TRUE(thin.SetSize3(1, 10, 16));
  FillMask(thin, 1.0f);
  img.Img.FillColor(0);
  Draw3DLUTHSLMask(img.Img, thin, 0.7f, 1.0f);
  EXPECT_TRUE(SameImage(img.Img, ramp.Img));
  EXPECT_TRUE(messages.Texts().empty());
}

TEST_F(HSLMaskTest, RotationAndTiltAreBroughtIntoTheirRanges) {
  FillMask(mask, 0.0f);
  SplatHSLNeighbourhood(mask, 1, 1, 1, 1, 1, 1, 0.9f, 0.6f, 0.5f);
  SplatHSLNeighbourhood(mask, 3, 2, 2, 1, 1, 1, 0.2f, 0.4f, 0.9f);
  for (int i = 0; i < mask.NumPoints; i += 7) mask.PlaneR[i] = std::max(mask.PlaneR[i], 0.5f);
  auto draw = [&](float tilt, float rotation, TImage32& out) { Draw3DLUTHSLMask(out, mask, tilt, rotation); };
  // 242 × 200 at tilt 0.8: radii 120 and 30, so no node lands exactly half a pixel off, where
  // the last bit of the angle could round it either way.
  TImage32Owner a(242, 200), b(242, 200);
  const float pi = std::numbers::pi_v<float>;
  struct Same {
    const char* Name;
    float TiltA, RotA, TiltB, RotB;
  };
  const Same same[] = {
      {"2π as 0", 0.8f, 0, 0.8f, 2 * pi},
      {"−π/2 as 3π/2", 0.8f, -pi / 2, 0.8f, 3 * pi / 2},
      {"a turn and a bit as the bit", 0.8f, 0.4f, 0.8f, 2 * pi + 0.4f},
      {"tilt below 0.05 as flattest", -1.0f, 0.3f, 0.0f, 0.3f},
      {"tilt above 2 as most open", 2.0f, 0.3f, 7.5f, 0.3f},
  };
  for (const Same& s : same) {
    SCOPED_TRACE(s.Name);
    draw(s.TiltA, s.RotA, a.Img);
    draw(s.TiltB, s.RotB, b.Img);
    int64_t differ = 0;
    for (int32_t i = 0; i < a.Img.Size; ++i) differ += PixelToPacked(a.Img.Data[i]) != PixelToPacked(b.Img.Data[i]);
    EXPECT_EQ(differ, 0);
    EXPECT_GT(PixelsOffBackground(a.Img), 1000);
  }
  draw(0.0f, 0.3f, a.Img);
  draw(2.0f, 0.3f, b.Img);
  EXPECT_FALSE(SameImage(a.Img, b.Img));
}

// On an image a few pixels high or one pixel wide the node positions fall outside; the
// single-pixel writes must skip them rather than land in the rows around the image.
TEST_F(HSLMaskTest, TinyImagesAreNotWrittenOutside) {
  FillMask(mask, 1.0f);
  struct Tiny {
    int W, SourceRows, First, Rows;
    float Tilt;
  };
  for (const Tiny t : {Tiny{6, 8, 3, 2, 0.0f}, Tiny{1, 24, 8, 8, 2.0f}, Tiny{3, 9, 3, 3, 1.0f},
                       Tiny{2, 7, 3, 1, 0.5f}}) {
    SCOPED_TRACE(::testing::Message() << t.W << "x" << t.Rows);
    TImage32Owner source(t.W, t.SourceRows);
    source.Img.FillColor(0x11223344);
    const uint32_t sentinel = PixelToPacked(source.Img.Data[0]);
    TImage32 view;
    view.Init();
    view.ViewRows(source.Img, t.First, t.Rows);
    ASSERT_EQ(view.Height, t.Rows);
    for (float rotation : {0.0f, 1.0f, 2.5f, 4.0f, 5.5f}) Draw3DLUTHSLMask(view, mask, t.Tilt, rotation);
    for (int y = 0; y < t.SourceRows; ++y) {
      if (y >= t.First && y < t.First + t.Rows) continue;
      for (int x = 0; x < t.W; ++x)
        ASSERT_EQ(PixelToPacked(source.Img.Pixel(x, y)), sentinel) << x << "," << y;
    }
  }
}

std::string PngFolder() {
  const std::string dir = ::testing::TempDir() + "chromlet_lut_png";
  std::filesystem::create_directories(dir);
  return dir;
}

// A painted mask (skin tones, a blue sky, a faint selection of greens) drawn for a look.
TEST_F(HSLMaskTest, DrawnMaskForTheEye) {
  SplatHSLNeighbourhood(mask, 1, 1, 1, 1, 1, 1, 0.85f, 0.62f, 0.5f);
  SplatHSLNeighbourhood(mask, 4, 2, 2, 1, 1, 1, 0.3f, 0.5f, 0.95f);
  for (int l = 3; l < 12; ++l)
    for (int s = 3; s < 10; ++s)
      for (int h = 30; h < 60; ++h) mask.PlaneR[h + 144 * (s + 10 * l)] = 0.5f;
  for (const auto& [tilt, rotation, name] :
       {std::tuple{0.8f, 0.5f, "hslmask_open.png"}, std::tuple{0.0f, 0.0f, "hslmask_flat.png"},
        std::tuple{2.0f, 3.0f, "hslmask_top.png"}}) {
    TImage32Owner img(480, 360);
    Draw3DLUTHSLMask(img.Img, mask, tilt, rotation);
    EXPECT_GT(PixelsOffBackground(img.Img), 500);
    img.Img.SetAlpha(255);  // drawn pixels carry alpha 0; the view ignores it
    const TICCProfileBlob none{};
    EXPECT_TRUE(SaveImage32ToFile(img.Img, UTF8ToWide(PngFolder() + "/" + name), none));
  }
}

}  // namespace
}  // namespace chromlet
