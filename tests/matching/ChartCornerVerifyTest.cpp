// VerifyChartCorners on the tests' synthetic chart scenes: the true corner patch centres pass,
// the answers a corner network gets wrong (turned, mirrored, one column off, clamped at the
// frame, on a scene without a chart) are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "matching/NNPatchgrid.h"
#include "../patchgrid/SyntheticChart.h"

namespace chromlet {
namespace {

using testing::TBackground;
using testing::TScene;
using testing::TSceneOptions;

struct TSceneImage {
  TScene Scene;
  TImage32 Image;
  TSceneImage(const TSceneOptions& o) : Scene(testing::RenderScene(o)) {
    Image.Init();
    Image.Alloc(Scene.Width, Scene.Height);
    std::memcpy(Image.Data, Scene.Bgra.data(), Scene.Bgra.size());
  }
  ~TSceneImage() { Image.Dispose(); }
};

// The network's order: bottom right (slot 23), bottom left (18), top right (5), top left (0).
std::array<int32_t, 8> CornersOf(const TScene& s, std::array<int, 4> slots = {23, 18, 5, 0}) {
  std::array<int32_t, 8> c{};
  for (size_t k = 0; k < 4; ++k) {
    c[2 * k] = int32_t(std::nearbyint(s.Centres[size_t(slots[k])].X));
    c[2 * k + 1] = int32_t(std::nearbyint(s.Centres[size_t(slots[k])].Y));
  }
  return c;
}

TSceneOptions Options(uint32_t seed, TBackground background, bool withChart = true) {
  TSceneOptions o;
  o.Width = 1280;
  o.Height = 960;
  o.Seed = seed;
  o.Background = background;
  o.WithChart = withChart;
  o.MaxRotationDegrees = 25;
  return o;
}

TEST(ChartCornerVerifyTest, TrueCornersPassAndWrongAnswersAreRefused) {
  for (const TBackground background : {TBackground::Plain, TBackground::Gradient, TBackground::Textured})
    for (const uint32_t seed : {3u, 11u, 29u}) {
      SCOPED_TRACE("background " + std::to_string(int(background)) + " seed " + std::to_string(seed));
      const TSceneImage s(Options(seed, background));
      TChartCornerCheck check;
      EXPECT_TRUE(VerifyChartCorners(s.Image, CornersOf(s.Scene), &check))
          << "residual " << check.Residual << " grey contrast " << check.GreyContrast;
      EXPECT_TRUE(check.InFrame && check.Convex && check.GreyOrdered);
      EXPECT_LT(check.Residual, kChartCornerMaxResidual / 2);
      // The chart read upside down: the grey row runs black to white along the top.
      EXPECT_FALSE(VerifyChartCorners(s.Image, CornersOf(s.Scene, {0, 5, 18, 23})));
      // Mirrored: the quad turns the other way.
      EXPECT_FALSE(VerifyChartCorners(s.Image, CornersOf(s.Scene, {18, 23, 0, 5}), &check));
      EXPECT_FALSE(check.Convex);
      // One column off: the grid samples the neighbouring patches and the body beside them.
      auto shifted = CornersOf(s.Scene);
      const double dx = s.Scene.Centres[1].X - s.Scene.Centres[0].X, dy = s.Scene.Centres[1].Y - s.Scene.Centres[0].Y;
      for (size_t k = 0; k < 4; ++k) {
        shifted[2 * k] -= int32_t(std::nearbyint(dx));
        shifted[2 * k + 1] -= int32_t(std::nearbyint(dy));
      }
      EXPECT_FALSE(VerifyChartCorners(s.Image, shifted));
      // A corner the ReLU clamped to the frame's edge.
      auto clamped = CornersOf(s.Scene);
      clamped[6] = 0;
      EXPECT_FALSE(VerifyChartCorners(s.Image, clamped, &check));
      EXPECT_FALSE(check.InFrame);
      // The same quad over the same kind of scene without a chart.
      const TSceneImage empty(Options(seed, background, false));
      EXPECT_FALSE(VerifyChartCorners(empty.Image, CornersOf(s.Scene)));
    }
}

TEST(ChartCornerVerifyTest, DegenerateAnswersAndImagesAreRefused) {
  const TSceneImage s(Options(5, TBackground::Gradient));
  std::array<int32_t, 8> point{};
  point.fill(200);
  EXPECT_FALSE(VerifyChartCorners(s.Image, point));
  std::array<int32_t, 8> huge{};
  huge.fill(std::numeric_limits<int32_t>::max());
  EXPECT_FALSE(VerifyChartCorners(s.Image, huge));
  TImage32 none;
  none.Init();
  EXPECT_FALSE(VerifyChartCorners(none, CornersOf(s.Scene)));
}

}  // namespace
}  // namespace chromlet
