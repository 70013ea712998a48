// LUT images (tiles, Hald, strips) and the Photoshop byte list; ImageMagick's and ffmpeg's Hald
// identities read back as identities, and ffmpeg's haldclut applies our Hald image as
// ProcessImage applies the LUT.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/Images128.h"
#include "core/Images64.h"
#include "core/Images_FreeImage.h"
#include "lut/Lib3DLUT.h"
#include "tests/lut/LutFormatsTestSupport.h"
#include "tests/lut/LutTestSupport.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::LutFolder;
using testing::MessageCapture;

// Pairs Init with Dispose, so the pixels are released even when an ASSERT leaves the test early.
struct TImage64Owner {
  TImage64 image;
  TImage64Owner() { image.Init(); }
  ~TImage64Owner() { image.Dispose(); }
};

// Node (r, g, b) of a LUT whose values tell the node apart: R = r/64, G = g/64 + 1/4096, B = b/64.
void CoordinateLut(T3DLut& lut, int n) {
  lut.FreeArrays();
  // An ASSERT in a helper returns from the helper alone; the calling test would go on, though
  // marked as failed.
  ASSERT_TRUE(lut.SetSize(n));
  for (int b = 0, i = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r, ++i) {
        lut.PlaneR[i] = r / 64.0f;
        // The offset tells green from red and blue when the indices are equal, and makes it
        // nonzero at index 0. It is 65535 / 4096, about 16 word steps, so it survives rounding.
        lut.PlaneG[i] = g / 64.0f + 1 / 4096.0f;
        lut.PlaneB[i] = b / 64.0f;
      }
}

uint16_t Word(float v) { return uint16_t(std::lround(v * 65535.0)); }

TEST(LutImages, LayoutsPutEachNodeOnItsPixel) {
  T3DLut lut;
  CoordinateLut(lut, 16);
  struct Case {
    const char* name;
    // A member pointer lets the four writers share one loop and one set of checks.
    void (T3DLut::*save)(TImage64&) const;
    int width, height, x, y;  // where node (3, 5, 6) lands
  };
  // For tiles, four stand in a row, so blue 6 is column 6 % 4 = 2 and row 6 / 4 = 1, giving pixel
  // (35, 21). Hald pixel 1619 is (19, 25). In the strips blue picks the tile, so x is 99, and y is
  // 5, or 10 when flipped.
  const Case cases[] = {
      {"tiles", &T3DLut::SaveToGPUImage, 64, 64, 2 * 16 + 3, 1 * 16 + 5},
      {"Hald", &T3DLut::SaveToHaldImage, 64, 64, 1619 % 64, 1619 / 64},  // pixel 3 + 80 + 1536
      {"strip", &T3DLut::SaveToStripImage, 256, 16, 6 * 16 + 3, 5},
      {"flipped strip", &T3DLut::SaveToStripImageFlipped, 256, 16, 6 * 16 + 3, 15 - 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TImage64Owner img;
    (lut.*c.save)(img.image);
    ASSERT_EQ(img.image.Width, c.width);
    ASSERT_EQ(img.image.Height, c.height);
    const TRGBAPixel64 p = img.image.Data[c.y * c.width + c.x];
    EXPECT_EQ(p.R, Word(3 / 64.0f));
    EXPECT_EQ(p.G, Word(5 / 64.0f + 1 / 4096.0f));
    EXPECT_EQ(p.B, Word(6 / 64.0f));
    EXPECT_EQ(p.A, 65535);
  }
  // In the flipped strip green index 0 is on the bottom row.
  TImage64Owner flipped;
  lut.SaveToStripImageFlipped(flipped.image);
  EXPECT_EQ(flipped.image.Data[15 * 256].G, Word(1 / 4096.0f));
}

TEST(LutImages, SquareLayoutsNeedAPerfectSquare) {
  MessageCapture capture;
  T3DLut lut;
  // 17 has no whole square root, so neither a square of tiles nor a Hald image can hold the LUT;
  // both writers must leave the image unallocated.
  testing::MakeIdentity(lut, 17);
  TImage64Owner tiles, hald, strip;
  lut.SaveToGPUImage(tiles.image);
  lut.SaveToHaldImage(hald.image);
  EXPECT_EQ(tiles.image.Data, nullptr);
  EXPECT_EQ(hald.image.Data, nullptr);
  const std::string text = "Unsupported LUT Size to save to GPU Image. Supported sizes are: 9,16,25,64";
  EXPECT_EQ(capture.Texts(), (std::vector<std::string>{text, text}));
  // A strip needs no square root: 17 tiles side by side are 17 * 17 = 289 pixels wide and 17 high.
  lut.SaveToStripImage(strip.image);
  EXPECT_EQ(strip.image.Width, 289);
  EXPECT_EQ(strip.image.Height, 17);
  for (int n : {4, 9, 25}) {
    testing::MakeIdentity(lut, n);
    TImage64Owner img;
    lut.SaveToHaldImage(img.image);
    // The side is n times its square root, so that side * side = n^3: 4 * 2 = 8, 9 * 3 = 27, 25 *
    // 5 = 125.
    const int side = n == 4 ? 8 : n == 9 ? 27 : 125;
    EXPECT_EQ(img.image.Width, side) << n;
    EXPECT_EQ(img.image.Height, side) << n;
  }
}

TEST(LutImages, WordsAreRoundedAndLimited) {
  T3DLut lut;
  testing::MakeIdentity(lut, 4);
  // 1.00002 * 65535 is about 65536.3, which cut to 16 bits without a limit would wrap round to
  // black.
  lut.PlaneR[1] = 1.00002f;
  lut.PlaneG[1] = -0.2f;
  lut.PlaneB[1] = 0.5f;  // 32767.5 rounds to even
  // NaN fails every ordered comparison, so a limit may let it through, and converting it to an
  // integer is undefined. The writer has to give 0.
  lut.PlaneR[2] = std::numeric_limits<float>::quiet_NaN();
  TImage64Owner img;
  lut.SaveToHaldImage(img.image);
  EXPECT_EQ(img.image.Data[1].R, 65535);
  EXPECT_EQ(img.image.Data[1].G, 0);
  EXPECT_EQ(img.image.Data[1].B, 32768);
  EXPECT_EQ(img.image.Data[2].R, 0);
}

TEST(LutImages, ReadersTakeBackWhatTheWritersMade) {
  T3DLut lut;
  testing::GradedLut(lut, 16);
  for (const bool hald : {false, true}) {
    SCOPED_TRACE(hald ? "Hald" : "tiles");
    TImage64Owner img;
    hald ? lut.SaveToHaldImage(img.image) : lut.SaveToGPUImage(img.image);
    T3DLut back;
    ASSERT_TRUE(hald ? back.LoadFromHaldImage(img.image, true) : back.LoadFromGPUImage(img.image, true));
    ASSERT_EQ(back.NumLevels, 16);
    TImage128 floats;
    floats.Init();
    floats.Alloc(img.image.Width, img.image.Height);
    // The float image is made from the same words, so both kinds of reader can be held to the same
    // tolerance against the original LUT.
    floats.CopyFromImage64(img.image, false);
    T3DLut fromFloats;
    ASSERT_TRUE(hald ? fromFloats.LoadFromHaldImage128(floats, true) : fromFloats.LoadFromGPUImage128(floats, true));
    for (int i = 0; i < lut.NumPoints; ++i) {
      ASSERT_NEAR(back.PlaneR[i], lut.PlaneR[i], 0.5 / 65535 + 1e-7) << i;
      ASSERT_NEAR(back.PlaneG[i], lut.PlaneG[i], 0.5 / 65535 + 1e-7) << i;
      ASSERT_NEAR(back.PlaneB[i], lut.PlaneB[i], 0.5 / 65535 + 1e-7) << i;
    }
    // The float readers take the components as they are.
    const int k = 5 + 16 * (7 + 16 * 9);
    const int64_t pixel = hald ? k : (9 / 4 * 16 + 7) * 64 + (9 % 4) * 16 + 5;
    EXPECT_EQ(fromFloats.PlaneR[k], floats.Data[pixel].R);
    EXPECT_EQ(fromFloats.PlaneB[k], floats.Data[pixel].B);
    floats.Dispose();
  }
  // The tile reader also takes a strip of tiles: one row of N tiles.
  TImage64Owner strip;
  lut.SaveToStripImage(strip.image);
  T3DLut fromStrip;
  ASSERT_TRUE(fromStrip.LoadFromGPUImage(strip.image, false));
  // Node 4000 is (0, 10, 15), in the last tile of the strip, where a wrong tile order or count
  // would show.
  EXPECT_NEAR(fromStrip.PlaneB[4000], lut.PlaneB[4000], 0.5 / 65535 + 1e-7);
}

TEST(LutImages, ReadersRefuseWhatHoldsNoWholeLut) {
  struct Case {
    const char* name;
    int width, height;
    bool tiles, hald;  // accepted by each reader
  };
  // Both readers need a pixel count that is a cube of at least 2: 64 * 65 = 4160 is none, and 1 x
  // 1 is too small. The tile reader also needs sides that hold whole tiles, so 8 x 512 fails
  // there, being narrower than one 16-pixel tile, while Hald just counts pixels in order.
  const Case cases[] = {
      {"64 x 64", 64, 64, true, true},
      {"64 x 65", 64, 65, false, false},
      {"sides not multiples of N (8 x 512 = 16^3)", 8, 512, false, true},
      {"8 x 1: two nodes", 8, 1, false, true},
      {"1 x 1: one node", 1, 1, false, false},
      {"2 x 2 x 2 in a column", 2, 4, true, true},
      {"289 x 17: a strip of 17 tiles", 289, 17, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TImage64Owner img;
    ASSERT_TRUE(img.image.Alloc(c.width, c.height));
    img.image.Fill({100, 200, 300, 65535});
    for (const bool tiles : {true, false}) {
      T3DLut lut;
      // Three levels match none of the accepted sizes, and the identity has 0.5 at node 1, so a
      // LUT touched by a refused read is noticed.
      testing::MakeIdentity(lut, 3);
      MessageCapture capture;
      const bool ok = tiles ? lut.LoadFromGPUImage(img.image, true) : lut.LoadFromHaldImage(img.image, true);
      EXPECT_EQ(ok, tiles ? c.tiles : c.hald) << (tiles ? "tiles" : "Hald");
      if (!ok) {
        EXPECT_EQ(capture.Texts(), std::vector<std::string>{tiles ? "T3DLut.LoadFromGPUImage: Incorrect image size"
                                                                   : "T3DLut.LoadFromHaldImage: Incorrect image size"});
        EXPECT_EQ(lut.NumLevels, 3);  // unchanged
        EXPECT_EQ(lut.PlaneR[1], 0.5f);
        capture.Clear();
        EXPECT_FALSE(tiles ? lut.LoadFromGPUImage(img.image, false) : lut.LoadFromHaldImage(img.image, false));
        EXPECT_TRUE(capture.Texts().empty());
      } else {
        // The last node must hold the fill colour too, which shows that reading went on to the
        // end.
        EXPECT_EQ(lut.PlaneR[lut.NumPoints - 1], 100 / 65535.0f);
      }
    }
  }
  // An image that was initialised but never allocated has no pixels and must be refused.
  TImage64Owner empty;
  T3DLut lut;
  EXPECT_FALSE(lut.LoadFromHaldImage(empty.image, false));
}

TEST(LutImages, PhotoshopByteList) {
  T3DLut lut;
  testing::MakeIdentity(lut, 2);
  std::string text = "old";
  lut.GetPhotoshopByteList(text);
  // Node (0, 0, 0), then (0, 0, 1): blue is the fastest index.
  EXPECT_TRUE(text.starts_with("0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, ")) << text;
  EXPECT_TRUE(text.ends_with("255, 255, 255, 255, 255, 255, "));
  size_t commas = 0;
  for (char c : text) commas += c == ',';
  // Each of the 8 nodes gives three words, each word two numbers with the high byte first, and a
  // separator follows the last number as well.
  EXPECT_EQ(commas, 6u * 8);
  lut.PlaneR[1] = 0.5f;     // node (1, 0, 0): 32768 = 128, 0
  lut.PlaneG[1] = 1.5f;     // limited: 255, 255
  lut.PlaneB[1] = -1.0f;    // 0, 0
  lut.GetPhotoshopByteList(text);
  // Node (1, 0, 0) is the fifth in the list (r slowest): after 4 × 6 numbers.
  size_t at = 0;
  // Each round moves at to just behind the next separator, so after 24 rounds it stands at the
  // first number of the fifth node.
  for (int k = 0; k < 24; ++k) at = text.find(", ", at) + 2;
  EXPECT_EQ(text.substr(at, 24), "128, 0, 255, 255, 0, 0, ");
}

class LutImageClients : public LutFolder {
 protected:
  // 16-bit PNG → our Hald reader.
  void ExpectIdentity16(const std::string& file) {
    TImage64Owner img;
    ASSERT_TRUE(LoadImage64FromFile(img.image, WPath(file), false, 1.0f));
    // A side of 64 gives 4096 pixels, which is 16^3, hence the 16 levels expected from the reader.
    ASSERT_EQ(img.image.Width, 64);
    T3DLut lut;
    ASSERT_TRUE(lut.LoadFromHaldImage(img.image, true));
    ASSERT_EQ(lut.NumLevels, 16);
    double worst = 0;
    for (int b = 0, i = 0; b < 16; ++b)
      for (int g = 0; g < 16; ++g)
        for (int r = 0; r < 16; ++r, ++i) {
          worst = std::max({worst, std::abs(lut.PlaneR[i] - r / 15.0), std::abs(lut.PlaneG[i] - g / 15.0),
                            std::abs(lut.PlaneB[i] - b / 15.0)});
        }
    // 8 or 16 bits, the identity of 16 nodes is exact in both: 17·k·257 = 4369·k = 65535·k/15.
    EXPECT_LE(worst, 1e-6) << file;
  }
};

TEST_F(LutImageClients, ImageMagickHaldIdentityReadsAsIdentity) {
  if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick missing";
  // The 4 is the Hald level, not the LUT size: level 4 means 4^2 = 16 nodes per axis and an image
  // side of 4^3 = 64.
  ASSERT_EQ(std::system(("convert hald:4 -depth 16 '" + Path("im.png") + "'").c_str()), 0);
  ExpectIdentity16("im.png");
}

TEST_F(LutImageClients, FfmpegHaldIdentityReadsAsIdentity) {
  if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  // haldclutsrc produces frames without end, so -frames:v 1 is needed for the command to finish.
  const std::string cmd = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i haldclutsrc=level=4 -frames:v 1 '" +
                          Path("ff.png") + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  ExpectIdentity16("ff.png");
}

TEST_F(LutImageClients, FfmpegAppliesOurHaldImageLikeProcessImage) {
  if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  T3DLut lut;
  // A graded LUT is used because with an identity the test would pass even if the Hald image were
  // not applied.
  testing::GradedLut(lut, 16);
  TImage64Owner hald;
  lut.SaveToHaldImage(hald.image);
  ASSERT_TRUE(SaveImage64ToFile(hald.image, WPath("hald.png"), TICCProfileBlob{}));
  // The Hald image is the second input, [1], of the filter. Tetrahedral interpolation is named
  // because colours between the nodes would differ under another method.
  const int worst = testing::WorstFfmpegDifference(
      lut, dir_, 7,
      "-i '" + Path("hald.png") + "' -filter_complex '[0][1]haldclut=interp=tetrahedral' -frames:v 1");
  // A negative result stands for a failed run and would slip through the upper limit below, so it
  // is checked separately.
  EXPECT_GE(worst, 0) << "ffmpeg failed";
  EXPECT_LE(worst, 1);
}

}  // namespace
}  // namespace chromlet
