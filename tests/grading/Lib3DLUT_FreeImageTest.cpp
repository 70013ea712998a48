// A LUT applied to FreeImage bitmaps: refused depths and LUTs, alpha 0 pixels kept, and ffmpeg's
// lut3d filter applying our .cube to ImageMagick's 24-bit PNG, 32-bit PNG and 16-bit TIFF as we do.
#include "grading/Lib3DLUT_FreeImage.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "lut/Lib3DLUT.h"
#include "tests/grading/models/CurveTestSupport.h"
#include "tests/grading/StepTestSupport.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::MessageCapture;

// A smooth grade that moves every channel: gamma, cross-talk and an offset.
void GradedLut(T3DLut& lut, int n) {
  // The identity comes first because each node's own colour is the input of the grade. White
  // becomes about (1, 0.98, 0.97) and black (0, 0.03, 0), so no node leaves 0..1 and clipping
  // cannot hide a difference.
  testing::MakeIdentityLut(lut, n);
  for (int i = 0; i < lut.NumPoints; ++i) {
    // All three inputs are copied before the first write, since the later channels mix in values
    // that would already be overwritten.
    const float r = lut.PlaneR[i], g = lut.PlaneG[i], b = lut.PlaneB[i];
    lut.PlaneR[i] = std::pow(0.8f * r + 0.2f * g, 0.8f);
    lut.PlaneG[i] = 0.9f * g + 0.05f * b + 0.03f;
    lut.PlaneB[i] = std::pow(b, 1.3f) * 0.95f + 0.02f * r;
  }
}

class FreeBitmapByLut : public testing::CurveFilesTest {
 protected:
  FIBITMAP* Load(const std::string& name) {
    const std::string path = Path(name);
    // The caller owns the bitmap and has to unload it.
    return FreeImage_Load(FreeImage_GetFileType(path.c_str(), 0), path.c_str(), 0);
  }
  // The bitmap's pixels top row first, as ffmpeg writes them.
  static std::vector<uint8_t> TopDownBytes(FIBITMAP* bitmap) {
    const unsigned w = FreeImage_GetWidth(bitmap), h = FreeImage_GetHeight(bitmap);
    // Counts pixel bytes only, without line padding: 37 pixels of 24 bits are 111 bytes, while
    // FreeImage stores such a line in 112.
    const unsigned rowBytes = w * FreeImage_GetBPP(bitmap) / 8;
    std::vector<uint8_t> out(size_t(rowBytes) * h);
    for (unsigned y = 0; y < h; ++y)
      std::memcpy(&out[size_t(y) * rowBytes], FreeImage_GetScanLine(bitmap, int(h - 1 - y)), rowBytes);
    return out;
  }
  // Reads x.cube from the test's folder, so the LUT must have been saved there before the call.
  // Tetrahedral interpolation is requested explicitly because ffmpeg's other modes give different
  // values between nodes.
  std::string Ffmpeg(const std::string& in, const std::string& pixFmt) {
    const std::string out = Path(in + ".raw");
    const std::string cmd = "ffmpeg -hide_banner -loglevel error -y -i '" + Path(in) + "' -vf \"lut3d=file='" +
                            Path("x.cube") + "':interp=tetrahedral\" -f rawvideo -pix_fmt " + pixFmt + " '" + out +
                            "' 2>&1";
    // A fatal assertion needs a void function, so a failed command is only recorded here and the
    // caller goes on with whatever was read.
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return Read(in + ".raw");
  }
  bool MakeFixture(const std::string& args) {
    const std::string cmd = "/usr/bin/convert " + args + " 2>&1";
    return std::system(cmd.c_str()) == 0;
  }
};

// Each bitmap is filled with 77 so that a refused call which still wrote pixels would show.
TEST_F(FreeBitmapByLut, RefusesAnUninitialisedLutAndPaletteBitmaps) {
  MessageCapture capture;
  FIBITMAP* palette = FreeImage_Allocate(8, 4, 8);
  ASSERT_NE(palette, nullptr);
  std::memset(FreeImage_GetBits(palette), 77, FreeImage_GetPitch(palette) * 4);
  FIBITMAP* rgb = FreeImage_Allocate(8, 4, 24);
  std::memset(FreeImage_GetBits(rgb), 77, FreeImage_GetPitch(rgb) * 4);
  T3DLut one;
  testing::MakeIdentityLut(one, 1);
  // A one-level LUT has no interval to interpolate in and is reported as not initialised. The
  // palette bitmap below gets a valid LUT, so there only the depth can be the reason.
  EXPECT_FALSE(ProcessFreeBitmapByLUT(rgb, one));
  T3DLut lut;
  GradedLut(lut, 5);
  EXPECT_FALSE(ProcessFreeBitmapByLUT(palette, lut));
  // Compared before the float bitmap is tried, so the list holds just these two messages.
  EXPECT_EQ(MessageCapture::Texts(),
            (std::vector<std::string>{"Error in ProcessFreeBitmapByLUT - LUT is not initialized",
                                      "ProcessFreeBitmapByLUT error: incompatible bit depth: 8"}));
  for (FIBITMAP* b : {palette, rgb})
    for (unsigned y = 0; y < 4; ++y)
      for (unsigned x = 0; x < 8; ++x) ASSERT_EQ(FreeImage_GetScanLine(b, int(y))[x], 77);
  // A 32-bit float image is not four 8-bit channels.
  FIBITMAP* floats = FreeImage_AllocateT(FIT_FLOAT, 8, 4, 32);
  // Its depth is also 32 bits, so the image type has to be looked at as well as the bit count.
  EXPECT_FALSE(ProcessFreeBitmapByLUT(floats, lut));
  FreeImage_Unload(floats);
  FreeImage_Unload(palette);
  FreeImage_Unload(rgb);
}

struct FfmpegCase {
  const char* file;
  // Ends in a format prefix such as PNG24: because the quoted output path is appended directly to
  // it.
  const char* convertArgs;
  const char* pixFmt;
  unsigned bpp;
  int tolerance;  // in levels of the channel depth
};

// The same grade reaches the pixels by two routes: ours from the LUT in memory, ffmpeg's from the
// saved .cube and the image file on disk.
TEST_F(FreeBitmapByLut, FfmpegLut3dGivesOurPixels) {
  if (!testing::HaveTool("ffmpeg") || !testing::HaveTool("/usr/bin/convert")) GTEST_SKIP() << "ffmpeg or convert missing";
  T3DLut lut;
  GradedLut(lut, 17);
  ASSERT_TRUE(lut.Save3dLutCube(WPath("x.cube"), nullptr, "Chromlet", ""));
  // The 24-bit PNG's width 37 pads its lines; the 32-bit PNG's left block is fully transparent.
  const FfmpegCase cases[] = {
      {"a.png", "-seed 4 -size 37x23 plasma:fractal PNG24:", "rgb24", 24, 1},
      {"b.png", "-seed 5 -size 40x24 plasma:fractal -alpha set -region 12x10+0+0 -alpha transparent PNG32:",
       "rgba", 32, 1},
      {"c.tif", "-seed 6 -size 40x24 plasma:fractal -alpha set -depth 16 TIFF:", "rgba64le", 64, 1},
  };
  for (const FfmpegCase& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(MakeFixture(std::string(c.convertArgs) + "'" + Path(c.file) + "'"));
    FIBITMAP* bitmap = Load(c.file);
    ASSERT_NE(bitmap, nullptr);
    // The channel offsets below depend on this depth, so a loader that returned another one must
    // stop the case here.
    ASSERT_EQ(FreeImage_GetBPP(bitmap), c.bpp);
    // The LUT is applied in place, so the original pixels have to be copied first.
    const std::vector<uint8_t> before = TopDownBytes(bitmap);
    ASSERT_TRUE(ProcessFreeBitmapByLUT(bitmap, lut));
    const std::vector<uint8_t> ours = TopDownBytes(bitmap);
    const std::string theirs = Ffmpeg(c.file, c.pixFmt);
    ASSERT_EQ(theirs.size(), ours.size());
    int worst = 0, transparent = 0;
    if (c.bpp == 64) {
      // A pixel is 8 bytes, two per channel with the low byte first, so bytes 0x34 0x12 make
      // 0x1234. Both sides hold 16-bit channels in the order R, G, B, A and need no swap; byte 6
      // starts the alpha.
      for (size_t k = 0; k + 1 < ours.size(); k += 2) {
        if (k % 8 == 6) continue;  // alpha
        const int a = ours[k] | ours[k + 1] << 8;
        const int b = uint8_t(theirs[k]) | uint8_t(theirs[k + 1]) << 8;
        worst = std::max(worst, std::abs(a - b));
      }
    } else {
      const size_t step = c.bpp / 8;
      for (size_t p = 0; p < ours.size(); p += step) {
        // FreeImage holds B, G, R(, A); ffmpeg's rgb24 and rgba hold R, G, B(, A).
        if (step == 4 && before[p + 3] == 0) {
          ++transparent;
          // A fully transparent pixel must keep its colour bytes as well as its alpha, so it is
          // checked against the original and not against ffmpeg.
          for (int k = 0; k < 4; ++k) {
            ASSERT_EQ(ours[p + k], before[p + k]) << p;
          }
          continue;
        }
        if (step == 4) {
          // The fixture has only alpha 0 and 255, so partly transparent pixels do not come into
          // the comparison.
          ASSERT_EQ(before[p + 3], 255);
        }
        // Index 2 - k reverses our order: k = 0 compares red, at p + 2 in ours and at p in
        // ffmpeg's.
        for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(int(ours[p + 2 - k]) - int(uint8_t(theirs[p + k]))));
      }
    }
    EXPECT_LE(worst, c.tolerance);
    if (c.bpp == 32) {
      // The transparent block is 12 by 10 pixels, which also proves that the branch above was
      // taken.
      EXPECT_EQ(transparent, 120);
    }
    // Rules out agreement between two pictures that were never graded.
    EXPECT_NE(before, ours);
    FreeImage_Unload(bitmap);
  }
}

}  // namespace
}  // namespace chromlet
