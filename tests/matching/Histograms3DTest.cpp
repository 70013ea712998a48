// The 3D histogram and its palette clustering: counting, the starting palette, the weights of
// seeds and members, convergence on an ImageMagick image of four colours, the 64-bit sums, and
// the fast step against the step written literally on the public search routines.
#include "matching/Histograms3D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/Images_FreeImage.h"
#include "core/UnicodeText.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::MessageCapture;

struct TImage64Holder {
  TImage64 Image;
  TImage64Holder(int32_t w, int32_t h) {
    Image.Init();
    Image.Alloc(w, h);
    Image.Fill({0, 0, 0, 65535});
  }
  ~TImage64Holder() { Image.Dispose(); }
};

std::vector<int> Palette(const THistogram3D& h) {
  std::vector<int> v;
  for (int32_t i = 0; i < h.Images[0].Size; ++i) {
    const TBGRAPixel32 p = h.Images[0].Data[i];
    v.insert(v.end(), {p.R, p.G, p.B, p.A});
  }
  return v;
}

// Pixels of the given 16-bit colours, count of each.
void AddPixels(THistogram3D& h, const std::vector<std::tuple<uint16_t, uint16_t, uint16_t, int>>& colours) {
  for (const auto& [r, g, b, count] : colours) {
    TImage64Holder image(count, 1);
    image.Image.Fill({r, g, b, 65535});
    h.AddImage(image.Image);
  }
}

TEST(Histograms3DTest, CountsOpaquePixelsAndSaturates) {
  THistogram3D h(64);
  TImage64Holder image(4, 1);
  image.Image.Data[0] = {65535, 0, 0, 16385};  // counted: bin (62, 0, 0)
  image.Image.Data[1] = {65535, 0, 0, 16384};  // not counted
  image.Image.Data[2] = {2500, 40000, 65535, 65535};  // bin (2, 38, 62)
  image.Image.Data[3] = {0, 0, 0, 0};
  h.AddImage(image.Image);
  EXPECT_EQ(h.Bins[62], 1);
  EXPECT_EQ(h.Bins[2 + 64 * (38 + 64 * 62)], 1);
  int total = 0;
  for (const int16_t c : h.Bins) total += c;
  EXPECT_EQ(total, 2);
  // Bin colours: coordinate × 255 / 64, the count as alpha (capped at 50 later).
  EXPECT_EQ(h.BinColor(2 + 64 * (38 + 64 * 62)), 0x010797F7u);  // A 1, R 7, G 151, B 247

  // 40,000 pixels of one colour stop at 32767 instead of wrapping negative.
  AddPixels(h, {{65535, 0, 0, 40000}});
  EXPECT_EQ(h.Bins[62], 32767);
  EXPECT_EQ(h.BinColor(62) >> 24, 50u);
  h.Clear();
  EXPECT_EQ(*std::max_element(h.Bins.begin(), h.Bins.end()), 0);
}

TEST(Histograms3DTest, StartingPaletteAndRefusedSizes) {
  MessageCapture capture;
  THistogram3D h(64);
  EXPECT_FALSE(h.IterateClusters());  // nothing prepared
  ASSERT_TRUE(h.PrepareClusters(21));
  const int ramp[] = {0, 12, 25, 38, 51, 63, 76, 89, 102, 114, 127, 140, 153, 165, 178, 191, 204, 216, 229, 242, 255};
  std::vector<int> expected;
  for (const int g : ramp) expected.insert(expected.end(), {g, g, g, 0});
  EXPECT_EQ(Palette(h), expected);
  EXPECT_TRUE(MessageCapture::Texts().empty());

  for (const int k : {1, 0, -3, 65}) {
    MessageCapture::Clear();
    EXPECT_FALSE(h.PrepareClusters(k));
    EXPECT_EQ(MessageCapture::Texts(),
              std::vector<std::string>{"Error in THistogram3D.PrepareClusters, K=" + std::to_string(k) +
                                       " must lie within 2..64"});
  }
  EXPECT_EQ(Palette(h), expected);  // a refused size changes nothing
  EXPECT_TRUE(h.PrepareClusters(64));
}

TEST(Histograms3DTest, EmptyHistogramKeepsThePalette) {
  THistogram3D h(64);
  TImage64Holder image(8, 8);
  image.Image.SetAlpha(0);
  h.AddImage(image.Image);
  ASSERT_TRUE(h.PrepareClusters(3));
  const auto start = Palette(h);
  EXPECT_TRUE(h.IterateClusters());  // the ramp differs from the zeroed history
  EXPECT_EQ(Palette(h), start);
  for (const TClusterSum& s : h.ClusterSums) EXPECT_EQ(s.Weight, 0u);
  EXPECT_FALSE(h.IterateClusters());  // now it repeats the palette before
  h.FreeLabels();
  EXPECT_TRUE(h.Labels.empty());
  EXPECT_FALSE(h.IterateClusters());
}

TEST(Histograms3DTest, ColorDistanceOfGreys) {
  int64_t chroma = -1;
  // HSP3 of black is (0, 0, 0) and of white (100, 0, 0): 100² × 1000.
  EXPECT_EQ(THistogram3D::ColorDistance(0xFF000000u, 0x00FFFFFFu, chroma), 10000000);
  EXPECT_EQ(chroma, 0);
  EXPECT_EQ(THistogram3D::ColorDistance(0x00808080u, 0x00808080u, chroma), 0);
}

// Seeds black (bin 0) and white (bin 62, 62, 62, colour 247), 300 pixels each, so each seed
// weighs 50;
// one more bin of 300 pixels joins its nearest seed with weight 50 × distance factor × chroma
// factor. Palette after PrepareClusters(2): black and white.
TEST(Histograms3DTest, MembersWeighByDistanceAndChroma) {
  struct TCase {
    const char* name;
    uint16_t r, g, b;  // 16-bit colour of the member
    int cluster;
    uint64_t weight;
  };
  const TCase cases[] = {
      // Bin (2, 2, 2), colour 7: HSP3 lightness 1.93, so distance 3,724 to black: factor 1;
      // grey, chroma 0: factor 1.
      {"dark grey", 2500, 2500, 2500, 0, 50},
      // Bin (62, 0, 0), colour (247, 0, 0): HSP3 (51.6, 70.7, 70.7), nearer white
      // (12.34 M against 12.66 M): factor 10; chroma 100: factor 11.
      {"red", 65535, 0, 0, 1, 50 * 10 * 11},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    THistogram3D h(64);
    AddPixels(h, {{0, 0, 0, 300}, {65535, 65535, 65535, 300}, {c.r, c.g, c.b, 300}});
    ASSERT_TRUE(h.PrepareClusters(2));
    EXPECT_TRUE(h.IterateClusters());
    EXPECT_EQ(h.ClusterSums[size_t(c.cluster)].Weight, 50 + c.weight);
    EXPECT_EQ(h.ClusterSums[size_t(1 - c.cluster)].Weight, 50u);
  }
  // Dark grey: cluster 0 = (0 × 50 + 7 × 50) / 100 = 3. Red: cluster 1 R = 247, G and B =
  // 247 × 50 / 5550 = 2.
  THistogram3D h(64);
  AddPixels(h, {{0, 0, 0, 300}, {65535, 65535, 65535, 300}, {2500, 2500, 2500, 300}, {65535, 0, 0, 300}});
  ASSERT_TRUE(h.PrepareClusters(2));
  h.IterateClusters();
  EXPECT_EQ(Palette(h), (std::vector<int>{3, 3, 3, 0, 247, 2, 2, 0}));

  // The chroma factor steps from 6 at chroma 20 to 11 at 21; the distance factor is
  // clamp(distance div 255000, 1, 10).
  for (const int64_t wanted : {20, 21}) {
    SCOPED_TRACE("chroma " + std::to_string(wanted));
    THistogram3D probe(64);
    int32_t bin = -1;
    for (int32_t b = 0; b < 64 * 64 * 64 && bin < 0; ++b) {
      if (b % 64 == 63 || b / 64 % 64 == 63 || b / 4096 == 63) continue;  // never filled
      int64_t chroma = 0;
      THistogram3D::ColorDistance(probe.BinColor(b), 0, chroma);
      if (chroma == wanted) bin = b;
    }
    ASSERT_GE(bin, 0);
    // The smallest word w with w × 63 >> 16 = v.
    const auto coordinate = [](int32_t v) { return uint16_t((v * 65536 + 62) / 63); };
    THistogram3D g(64);
    AddPixels(g, {{0, 0, 0, 300}, {65535, 65535, 65535, 300},
                  {coordinate(bin % 64), coordinate(bin / 64 % 64), coordinate(bin / 4096), 300}});
    ASSERT_GT(g.Bins[size_t(bin)], 0);
    ASSERT_TRUE(g.PrepareClusters(2));
    g.IterateClusters();
    int64_t chroma = 0;
    const int64_t toBlack = THistogram3D::ColorDistance(g.BinColor(bin), 0x00000000u, chroma);
    const int64_t toWhite = THistogram3D::ColorDistance(g.BinColor(bin), 0x00FFFFFFu, chroma);
    const int cluster = toWhite < toBlack ? 1 : 0;
    const uint64_t distanceFactor = std::clamp<int64_t>(std::min(toBlack, toWhite) / 255000, 1, 10);
    EXPECT_EQ(g.ClusterSums[size_t(cluster)].Weight, 50 + 50 * distanceFactor * (wanted == 20 ? 6 : 11));
  }
}

TEST(Histograms3DTest, FourColourImageFromImageMagickGivesItsColours) {
  if (!std::filesystem::exists("/usr/bin/convert")) GTEST_SKIP() << "ImageMagick is missing";
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("chromlet_four_" + std::to_string(std::random_device{}()) + ".png");
  const std::string command = "/usr/bin/convert xc:'#FF0000' xc:'#00FF00' xc:'#0000FF' xc:'#808080' "
                              "+append -scale 800% PNG24:'" + file.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  TImage64 image;
  image.Init();
  ASSERT_TRUE(LoadImage64FromFile(image, UTF8ToWide(file.string()), false, 1.0f));
  std::filesystem::remove(file);
  ASSERT_EQ(image.Width, 32);

  THistogram3D h(64);
  h.AddImage(image);
  image.Dispose();
  ASSERT_TRUE(h.PrepareClusters(4));
  int steps = 1;
  while (h.IterateClusters() && steps < 20) ++steps;
  EXPECT_LE(steps, 3);
  // Byte 255 enters as 65535, bin 65535 × 63 >> 16 = 62, colour 62 × 255 / 64 = 247; byte 128
  // as 32896, bin 31, colour 123.
  std::set<std::vector<int>> colours;
  for (int32_t i = 0; i < 4; ++i) {
    const TBGRAPixel32 p = h.Images[0].Data[i];
    colours.insert({p.R, p.G, p.B});
  }
  EXPECT_EQ(colours, (std::set<std::vector<int>>{{247, 0, 0}, {0, 247, 0}, {0, 0, 247}, {123, 123, 123}}));
}

TEST(Histograms3DTest, SumsBeyond32BitsGiveTheMean) {
  THistogram3D h(64);
  TImage64Holder image(1024, 512);
  std::mt19937 rng(3);
  for (int32_t i = 0; i < image.Image.Size; ++i)
    image.Image.Data[i] = {uint16_t(rng()), uint16_t(rng()), uint16_t(rng()), 65535};
  h.AddImage(image.Image);
  ASSERT_TRUE(h.PrepareClusters(2));
  h.IterateClusters();
  uint64_t largest = 0;
  for (const TClusterSum& s : h.ClusterSums) largest = std::max({largest, s.B, s.G, s.R});
  EXPECT_GT(largest, uint64_t(1) << 32);
  for (int32_t i = 0; i < 2; ++i) {
    const TClusterSum& s = h.ClusterSums[size_t(i)];
    const TBGRAPixel32 p = h.Images[0].Data[i];
    ASSERT_GT(s.Weight, 0u);
    EXPECT_EQ(p.R, s.R / s.Weight);
    EXPECT_EQ(p.G, s.G / s.Weight);
    EXPECT_EQ(p.B, s.B / s.Weight);
    // Means of bins spread over the whole cube lie well inside it.
    EXPECT_GT(p.R + p.G + p.B, 150);
  }
}

// The step exactly as the algorithm reads, on the public routines (every distance converted
// anew): what the cached and threaded step must reproduce.
bool IterateLiterally(THistogram3D& h) {
  TImage32& palette = h.Images[0];
  bool changed = true;
  for (int i = 1; i <= 6; ++i)
    if (palette.IsEqual(h.Images[size_t(i)])) changed = false;
  for (int i = 6; i >= 1; --i) h.Images[size_t(i)].Copy(h.Images[size_t(i - 1)], false);
  std::fill(h.Labels.begin(), h.Labels.end(), THistogram3D::kNoLabel);
  std::fill(h.ClusterSums.begin(), h.ClusterSums.end(), TClusterSum{});
  const int32_t k = palette.Size;
  auto add = [&](int32_t cluster, int32_t bin, uint64_t weight) {
    const TBGRAPixel32 c = PackedToPixel(h.BinColor(bin));
    TClusterSum& s = h.ClusterSums[size_t(cluster)];
    s.B += weight * c.B;
    s.G += weight * c.G;
    s.R += weight * c.R;
    s.Weight += weight;
  };
  for (int32_t i = 0; i < k; ++i) {
    const int32_t e = h.NearestFreeBin(PixelToPacked(palette.Data[i]));
    if (e < 0) continue;
    h.Labels[size_t(e)] = uint16_t(i);
    add(i, e, std::min<uint64_t>(uint64_t(h.Bins[size_t(e)]), 50));
  }
  for (int32_t bin = 0; bin < int32_t(h.Bins.size()); ++bin) {
    if (h.Bins[size_t(bin)] == 0 || h.Labels[size_t(bin)] <= h.BinsPerAxis) continue;
    int64_t d = 0, c = 0;
    const int32_t g = h.NearestCluster(h.BinColor(bin), d, c);
    const int64_t weight = std::min<int64_t>(std::min<int64_t>(h.Bins[size_t(bin)], 50) *
                                                 std::clamp<int64_t>(d / 255000, 1, 10) *
                                                 (c > 20 ? 11 : c / 4 + 1),
                                             30000);
    add(g, bin, uint64_t(weight));
    h.Labels[size_t(bin)] = uint16_t(g);
  }
  for (int32_t i = 0; i < k; ++i) {
    const TClusterSum& s = h.ClusterSums[size_t(i)];
    if (s.Weight == 0) continue;
    palette.Data[i].B = uint8_t(s.B / s.Weight);
    palette.Data[i].G = uint8_t(s.G / s.Weight);
    palette.Data[i].R = uint8_t(s.R / s.Weight);
  }
  return changed;
}

TEST(Histograms3DTest, FastStepMatchesTheLiteralStep) {
  // A picture-like image: smooth colour fields with noise, so clusters move for a while.
  TImage64Holder image(640, 480);
  std::mt19937 rng(17);
  for (int32_t y = 0; y < 480; ++y)
    for (int32_t x = 0; x < 640; ++x) {
      const uint32_t n = rng();
      image.Image.Pixel(x, y) = {uint16_t(x * 100 + (n & 4095)), uint16_t(y * 130 + ((n >> 12) & 4095)),
                                 uint16_t((x + y) * 50 + ((n >> 20) & 2047)), 65535};
    }
  THistogram3D fast(32), literal(32);
  fast.AddImage(image.Image);
  literal.AddImage(image.Image);
  ASSERT_TRUE(fast.PrepareClusters(12));
  ASSERT_TRUE(literal.PrepareClusters(12));
  int steps = 0;
  for (bool going = true; going && steps < 60; ++steps) {
    SCOPED_TRACE("step " + std::to_string(steps));
    going = fast.IterateClusters();
    ASSERT_EQ(going, IterateLiterally(literal));
    ASSERT_EQ(Palette(fast), Palette(literal));
    ASSERT_EQ(fast.Labels, literal.Labels);
    for (size_t i = 0; i < 12; ++i) {
      ASSERT_EQ(fast.ClusterSums[i].Weight, literal.ClusterSums[i].Weight);
      ASSERT_EQ(fast.ClusterSums[i].R, literal.ClusterSums[i].R);
    }
  }
  EXPECT_GT(steps, 3);
}

}  // namespace
}  // namespace chromlet
