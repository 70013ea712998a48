// View modes and the clip warning, one table of pixels through every mode.
#include <gtest/gtest.h>

#include "components/ImagesClipWarning.h"
#include "components/Images_ViewChannels.h"
#include "tests/components/ScopesTestSupport.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::Bgra;
using testing::TImage32Owner;

// Sends single pixels through a view mode in place and compares packed words, so alpha is checked
// along with the colours. Larger images then show that false colour respects the margins, the
// table is probed at its band edges, and the clip warning is run from one image to another and
// onto itself.
uint32_t Through(uint32_t pixel, TViewMode mode) {
  TImage32Owner img(1, 1, pixel);
  ImageApplyViewMode(img.image, mode);
  return PixelToPacked(img.image.Data[0]);
}

TEST(ViewModes, PixelsThroughEachMode) {
  // In mode 1 a pixel with a 255 channel keeps those channels and sets the others to 32, but full
  // white turns to 32 throughout. Otherwise zero channels become 128 and the rest 0. Mode 7
  // expects 15 × 8 = 120 and 255 − 15 × 8 = 135 near the ends. Mode 8 spreads the largest colour
  // into alpha too.
  struct TCase {
    uint32_t in;
    TViewMode mode;
    uint32_t out;
  } cases[] = {
      {Bgra(255, 255, 255, 200), 1, Bgra(32, 32, 32, 200)},
      {Bgra(0, 0, 0), 1, Bgra(128, 128, 128)},
      {Bgra(0, 0, 0, 0), 1, Bgra(0, 0, 0, 0)},
      {Bgra(10, 255, 255), 1, Bgra(32, 255, 255)},
      {Bgra(255, 0, 40), 1, Bgra(255, 32, 32)},  // clipped wins over crushed
      {Bgra(40, 0, 0), 1, Bgra(0, 128, 128)},
      {Bgra(40, 50, 0), 1, Bgra(0, 0, 128)},
      {Bgra(40, 50, 60), 1, Bgra(40, 50, 60)},
      {Bgra(200, 10, 10), 2, Bgra(200, 188, 188)},
      {Bgra(10, 200, 10), 3, Bgra(188, 200, 188)},
      {Bgra(10, 10, 200), 4, Bgra(188, 188, 200)},
      {Bgra(10, 20, 30, 77), 5, Bgra(77, 77, 77, 77)},
      {Bgra(100, 200, 50, 9), 6, Bgra(165, 165, 165, 9)},  // (24100 + 138200 + 3400) / 1000
      {Bgra(15, 16, 239), 7, Bgra(120, 128, 128)},
      {Bgra(240, 255, 0), 7, Bgra(135, 255, 0)},
      {Bgra(10, 90, 30, 5), 8, Bgra(90, 90, 90, 90)},
      {Bgra(255, 255, 255, 0), 9, Bgra(255, 0, 0)},
      {Bgra(0, 0, 0), 9, Bgra(50, 20, 48)},
      {Bgra(1, 2, 3, 4), 0, Bgra(1, 2, 3, 4)},
      {Bgra(1, 2, 3, 4), 10, Bgra(1, 2, 3, 4)},
      {Bgra(1, 2, 3, 4), 255, Bgra(1, 2, 3, 4)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.in << " mode " << int(c.mode));
    EXPECT_EQ(Through(c.in, c.mode), c.out);
  }
}

TEST(ViewModes, FalseColourLeavesTheMargins) {
  TImage32Owner img(10, 6, Bgra(5, 6, 7, 0));
  // These margins leave columns 2 to 6 and rows 1 to 4, and the checks sit on both sides of those
  // edges.
  img.image.MarginLeft = 2;
  img.image.MarginRight = 3;
  img.image.MarginTop = 1;
  img.image.MarginBottom = 1;
  ImageApplyViewMode(img.image, 9);
  EXPECT_EQ(PixelToPacked(img.image.Pixel(1, 2)), Bgra(5, 6, 7, 0));
  EXPECT_EQ(PixelToPacked(img.image.Pixel(7, 2)), Bgra(5, 6, 7, 0));
  EXPECT_EQ(PixelToPacked(img.image.Pixel(2, 0)), Bgra(5, 6, 7, 0));
  EXPECT_EQ(PixelToPacked(img.image.Pixel(2, 1)), Bgra(50, 20, 48));
  EXPECT_EQ(PixelToPacked(img.image.Pixel(6, 4)), Bgra(50, 20, 48));
  // 2 + 8 uses up the whole width of 10. The pixel is reset first so that a stray write would
  // show.
  img.image.MarginRight = 8;  // nothing inside
  img.image.Pixel(2, 1) = PackedToPixel(Bgra(5, 6, 7, 0));
  ImageApplyViewMode(img.image, 9);
  EXPECT_EQ(PixelToPacked(img.image.Pixel(2, 1)), Bgra(5, 6, 7, 0));
}

TEST(ViewModes, FalseColourBands) {
  // Mostly neighbours on either side of a band edge: 23 and 24, 127 and 128, 231 and 232. A TColor
  // has red in the low byte, so 255 is pure red.
  const struct {
    int luma;
    TColor colour;
  } bands[] = {{23, 50 | 20 << 8 | 48 << 16}, {24, 0 | 67 << 8 | 106 << 16}, {127, 86 | 156 << 8 | 42 << 16},
               {128, 140 | 140 << 8 | 140 << 16}, {231, 255 | 246 << 8 | 22 << 16}, {232, 255}};
  for (const auto& b : bands) EXPECT_EQ(FalseColorTable[size_t(b.luma)], b.colour) << b.luma;
}

TEST(ViewModes, ClipWarningSizeMismatchReports) {
  testing::MessageCapture capture;
  TImage32Owner a(2, 2, Bgra(255, 255, 255)), b(3, 2, Bgra(1, 1, 1));
  ProcessImage32ClipWarning(a.image, b.image);
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{"ProcessImage32ClipWarning error - sizes are different"});
  EXPECT_EQ(PixelToPacked(b.image.Data[0]), Bgra(1, 1, 1));
  // Source and target may be the same image.
  ProcessImage32ClipWarning(a.image, a.image);
  EXPECT_EQ(PixelToPacked(a.image.Data[3]), Bgra(32, 32, 32));
}

}  // namespace
}  // namespace chromlet
