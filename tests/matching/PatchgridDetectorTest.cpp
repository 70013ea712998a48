// The binding of the chart finder: loading by absolute path, the missing library and export,
// the halving of large images and the scaling of the points, against a stand-in library that
// reports what it was given and against the real one.
#include "matching/PatchgridDetector.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tests/patchgrid/PatchgridLibrary.h"
#include "tests/patchgrid/SyntheticChart.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::MessageCapture;

// Drives the binding's load, locate and free calls and checks three outcomes: points found, chart
// not found, and no usable library. The loaded library is process-wide state, so a test first
// loads the library it needs, then passes pixels in, and the fixture unloads it at the end.
// Problems with loading stay silent until a locate call, which then reports them once through the
// captured messages. A failed locate call has to leave the caller's points as they were, which the
// tests check with marker values.
constexpr const char* kUnavailable = "Color chart detector library not available.";

class PatchgridDetectorTest : public ::testing::Test {
 protected:
  // The handle, the flag and the function pointer are globals, so a library left loaded here would
  // carry over into the next test. A test may already have unloaded it itself, so the free call
  // has to bear being repeated.
  void TearDown() override { FreePatchgridLibrary(); }
};

TEST_F(PatchgridDetectorTest, LoadsTheBuiltLibraryByAbsolutePath) {
  MessageCapture capture;
  const std::string path = PatchgridLibraryPath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), '/');
  EXPECT_EQ(path, PATCHGRID_LIBRARY_FILE);
  LoadPatchgridLibrary();
  EXPECT_TRUE(PatchgridAvailable);
  EXPECT_NE(PatchgridLibrary, nullptr);
  EXPECT_NE(PatchgridGetChartPoints, nullptr);
  FreePatchgridLibrary();
  EXPECT_FALSE(PatchgridAvailable);
  EXPECT_EQ(PatchgridGetChartPoints, nullptr);
  EXPECT_TRUE(MessageCapture::Texts().empty());
}

TEST_F(PatchgridDetectorTest, MissingLibraryOrExportIsSilentUntilUsed) {
  MessageCapture capture;
  Dl_info libc{};
  // dladdr returns nonzero on success. It gives the path of the loaded object that holds fputs, a
  // library that certainly opens but has no chart finder in it.
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&std::fputs), &libc), 0);
  struct TCase { const char* name; std::string path; bool handle; };
  // In the last case the handle is set although the finder is unavailable, so PatchgridAvailable
  // and not the handle tells whether a chart can be located.
  const TCase cases[] = {
      {"missing file", "/nonexistent/folder/libpatchgrid.so", false},
      {"bare name", "libpatchgrid.so", false},      // never through the search path
      {"relative path", "./libpatchgrid.so", false},
      {"library without the export", libc.dli_fname, true},
  };
  std::vector<uint8_t> pixels(64 * 64 * 4, 100);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    MessageCapture::Clear();
    EXPECT_FALSE(LoadPatchgridLibraryFrom(c.path));
    EXPECT_FALSE(PatchgridAvailable);
    EXPECT_EQ(PatchgridLibrary != nullptr, c.handle);
    EXPECT_TRUE(MessageCapture::Texts().empty());
    TPatchgridPoints points;
    points[0] = {7, 7};
    EXPECT_FALSE(PatchgridLocateChart(pixels.data(), 64, 64, 0, points));
    // The list was cleared at the start of the case, so this demands exactly one message, raised
    // by the locate call and not by the load before it.
    EXPECT_EQ(MessageCapture::Texts(), std::vector<std::string>{kUnavailable});
    EXPECT_EQ(points[0].X, 7);
  }
}

TEST_F(PatchgridDetectorTest, LargeImagesAreHalvedAtMostTwiceAndPointsScaledBack) {
  ASSERT_TRUE(LoadPatchgridLibraryFrom(PATCHGRID_FAKE_FILE));
  struct TCase { int w, h, passedW, passedH, scale; };
  // Halving goes by pixel count: 1024 x 1024 passes unchanged, while 1025 x 1024 is halved, its
  // odd width rounding down to 512. 3000 x 2000 has 6 million pixels, then 1.5 million at 1500 x
  // 1000, still too many, so it ends at 750 x 500 with scale 4.
  const TCase cases[] = {
      {4000, 3000, 1000, 750, 4}, {2000, 1500, 1000, 750, 2}, {1024, 1024, 1024, 1024, 1},
      {1025, 1024, 512, 512, 2},  {3000, 2000, 750, 500, 4},   {640, 480, 640, 480, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    TImage32 image;
    image.Init();
    ASSERT_TRUE(image.Alloc(c.w, c.h));
    // With every byte 60, averaging pixels gives 60 again, so the value seen after halving can be
    // predicted.
    std::memset(image.Data, 60, static_cast<size_t>(image.Size) * 4);
    TPatchgridPoints points;
    ASSERT_TRUE(PatchgridLocateChart(image, 3, points));
    EXPECT_EQ(points[0].X, c.passedW * c.scale);
    EXPECT_EQ(points[0].Y, c.passedH * c.scale);
    EXPECT_EQ(points[1].X, c.scale);
    EXPECT_EQ(points[23].Y, c.scale);
    EXPECT_EQ(points[2].X, 3 * c.scale);   // chart type passed on
    EXPECT_EQ(points[2].Y, 60 * c.scale);  // the halved pixels keep their value
    image.Dispose();
  }
}

TEST_F(PatchgridDetectorTest, ZeroXInSlotZeroMeansNotFound) {
  ASSERT_TRUE(LoadPatchgridLibraryFrom(PATCHGRID_FAKE_FILE));
  MessageCapture capture;
  for (int width : {333, 444}) {
    SCOPED_TRACE(width);
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * 10 * 4, 1);
    TPatchgridPoints points;
    points[5] = {9, 9};
    // Not finding a chart is an ordinary result: false, no message, and slot 5 keeps its marker.
    EXPECT_FALSE(PatchgridLocateChart(pixels.data(), width, 10, 0, points));
    EXPECT_EQ(points[5].X, 9);
  }
  EXPECT_TRUE(MessageCapture::Texts().empty());
}

// A 600 x 450 scene blown up twice (1200 x 900, above a megapixel): halving gives the scene
// back exactly, so the binding's points must be the finder's own on the small scene, doubled.
TEST_F(PatchgridDetectorTest, RealLibraryOnATwiceEnlargedScene) {
  constexpr int kW = 600, kH = 450;
  testing::TSceneOptions o;
  o.Width = kW;
  o.Height = kH;
  o.Seed = 1002;
  o.ChartWidthShare = 0.6;
  const testing::TScene scene = testing::RenderScene(o);
  testing::TPatchgridLibrary direct;
  ASSERT_NE(direct.getChartPoints, nullptr);
  int32_t expected[48] = {};
  direct.getChartPoints(scene.Bgra.data(), scene.Width, scene.Height, 0, expected);
  ASSERT_NE(expected[0], 0) << "the finder should find this scene";

  TImage32 large;
  large.Init();
  ASSERT_TRUE(large.Alloc(2 * kW, 2 * kH));
  const auto* small = reinterpret_cast<const TBGRAPixel32*>(scene.Bgra.data());
  // Each scene pixel fills a 2 x 2 block, so averaging a block returns it unchanged. For example,
  // x = 5, y = 3 reads column 2 of row 1.
  for (int y = 0; y < 2 * kH; ++y)
    for (int x = 0; x < 2 * kW; ++x) large.Data[static_cast<size_t>(y) * 2 * kW + x] = small[(y / 2) * kW + x / 2];

  LoadPatchgridLibrary();
  ASSERT_TRUE(PatchgridAvailable);
  TPatchgridPoints points;
  ASSERT_TRUE(PatchgridLocateChart(large, 0, points));
  large.Dispose();
  for (int s = 0; s < 24; ++s) {
    SCOPED_TRACE("slot " + std::to_string(s));
    EXPECT_EQ(points[static_cast<size_t>(s)].X, expected[2 * s] * 2);
    EXPECT_EQ(points[static_cast<size_t>(s)].Y, expected[2 * s + 1] * 2);
    // Agreement with the direct call alone would not show that the points are right, so they must
    // also lie within a quarter of the patch pitch of the rendered centres.
    EXPECT_LE(std::hypot(expected[2 * s] - scene.Centres[static_cast<size_t>(s)].X,
                         expected[2 * s + 1] - scene.Centres[static_cast<size_t>(s)].Y),
              scene.Pitch / 4);
  }
}

}  // namespace
}  // namespace chromlet
