// The C export as the program sees it: loaded with dlopen, called on bad and odd input.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/patchgrid/PatchgridLibrary.h"
#include "tests/patchgrid/SyntheticChart.h"

namespace chromlet::testing {
namespace {

TEST(PatchgridExport, RefusesImagesWithoutPixelsAndLeavesTheBuffer) {
  TPatchgridLibrary library;
  ASSERT_NE(library.getChartPoints, nullptr);
  // 64 pixels of 4 bytes hold a full 8 x 8 image, so the null-buffer call at the end has real
  // pixels behind it.
  const std::vector<uint8_t> pixels(64 * 4, 0);
  struct TCase { const uint8_t* pixels; int32_t w, h; };
  // Each case has one kind of fault: a zero or negative side with a valid pointer, or a null
  // pointer with a valid 8 x 8 size.
  const TCase cases[] = {{pixels.data(), 0, 0}, {pixels.data(), 8, 0}, {pixels.data(), -8, 8},
                         {pixels.data(), 8, -1}, {nullptr, 8, 8}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    int32_t points[48];
    // A non-zero fill, so that zeros written by a refused call would show too.
    std::fill(std::begin(points), std::end(points), 5);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(library.getChartPoints(c.pixels, c.w, c.h, 0, points), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Could not open or find the image\n");
    for (int32_t v : points) ASSERT_EQ(v, 5);
  }
  // Here the image is valid and only the result buffer is missing; what is printed is not checked.
  EXPECT_EQ(library.getChartPoints(pixels.data(), 8, 8, 0, nullptr), 0);
}

TEST(PatchgridExport, OddShapesComeBackNotFound) {
  TPatchgridLibrary library;
  ASSERT_NE(library.getChartPoints, nullptr);
  // A single pixel (enlarged to 1024 x 1024 in the last attempt), and strips whose shorter
  // side vanishes in the resized attempts.
  const int sizes[][2] = {{1, 1}, {3000, 1}, {1, 3000}, {2000, 7}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size[0]) + "x" + std::to_string(size[1]));
    const std::vector<uint8_t> pixels(static_cast<size_t>(size[0]) * size[1] * 4, 200);
    int32_t points[48] = {};
    EXPECT_EQ(library.getChartPoints(pixels.data(), size[0], size[1], 0, points), 0);
    for (int32_t v : points) ASSERT_EQ(v, 0);
  }
}

TEST(PatchgridExport, ChartTypeMakesNoDifference) {
  TPatchgridLibrary library;
  ASSERT_NE(library.getChartPoints, nullptr);
  TSceneOptions o;
  o.Width = 512;
  o.Height = 384;
  o.Seed = 1002;
  o.ChartWidthShare = 0.6;
  const TScene scene = RenderScene(o);
  int32_t first[48] = {};
  // The chart must be found first: two failed searches would both leave zeros and compare equal
  // below.
  ASSERT_EQ(library.getChartPoints(scene.Bgra.data(), scene.Width, scene.Height, 0, first), 1);
  for (int s = 0; s < 24; ++s) {
    // Slot s keeps x at 2s and y at 2s + 1, so slot 8 is read from entries 16 and 17. The quarter
    // pitch applies to each axis separately.
    EXPECT_NEAR(first[2 * s], scene.Centres[static_cast<size_t>(s)].X, scene.Pitch / 4) << s;
    EXPECT_NEAR(first[2 * s + 1], scene.Centres[static_cast<size_t>(s)].Y, scene.Pitch / 4) << s;
  }
  // Type 0 gave the reference points. The buffer starts at zero each time, so a type that was
  // refused would differ from them.
  for (int32_t type : {5, -1}) {
    int32_t again[48] = {};
    library.getChartPoints(scene.Bgra.data(), scene.Width, scene.Height, type, again);
    EXPECT_TRUE(std::equal(std::begin(first), std::end(first), std::begin(again))) << type;
  }
}

}  // namespace
}  // namespace chromlet::testing
