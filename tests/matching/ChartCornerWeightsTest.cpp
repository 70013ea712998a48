// The shipped corner weights (resources/nn/ColorChecker.dat.xz, unpacked beside the program):
// they load through LoadWeights and, with VerifyChartCorners, locate the charts of the tests'
// own scenes and find nothing in scenes without one. Skipped where no weights ship, and under
// the sanitizers (ninety forward passes).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/MiscPortable.h"
#include "core/UnicodeText.h"
#include "matching/NNPatchgrid.h"
#include "../patchgrid/SyntheticChart.h"

namespace chromlet {
namespace {

using testing::TBackground;

const std::string kShippedWeights = std::string(CHROMLET_BINARY_DIR) + "/app/" + kPatchgridCNNWeightsFile;

bool Located(const TPatchgridCNN& net, const testing::TScene& s) {
  const int slots[4] = {23, 18, 5, 0};
  const auto& c = s.Centres;
  const double diagonal = (std::hypot(c[23].X - c[0].X, c[23].Y - c[0].Y) + std::hypot(c[18].X - c[5].X, c[18].Y - c[5].Y)) / 2;
  for (size_t k = 0; k < 4; ++k)
    if (std::hypot(net.Corners[2 * k] - c[size_t(slots[k])].X, net.Corners[2 * k + 1] - c[size_t(slots[k])].Y) >
        0.02 * diagonal)
      return false;
  return true;
}

TEST(ChartCornerWeightsTest, ShippedWeightsLocateChartsAndFindNoneWithout) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "ninety forward passes: the normal build runs them";
#endif
  if (!FileExistsW(UTF8ToWide(kShippedWeights))) GTEST_SKIP() << "no weights ship in this tree";
  TPatchgridCNN net;
  ASSERT_TRUE(net.LoadWeights(UTF8ToWide(kShippedWeights)));
  int located = 0, found = 0;
  for (int n = 0; n < 90; ++n) {
    testing::TSceneOptions o;
    o.Width = 1280;
    o.Height = 960;
    o.Background = TBackground(n % 3);
    o.Seed = 7000 + uint32_t(n);
    o.WithChart = n < 60;
    const testing::TScene scene = testing::RenderScene(o);
    TImage32 image;
    image.Init();
    image.Alloc(scene.Width, scene.Height);
    std::memcpy(image.Data, scene.Bgra.data(), scene.Bgra.size());
    ASSERT_TRUE(net.DetectCorners(image));
    const bool accepted = VerifyChartCorners(image, net.Corners);
    image.Dispose();
    if (o.WithChart) located += accepted && Located(net, scene);
    else found += accepted;
  }
  EXPECT_GE(located, 57) << "of 60 scenes with a chart";
  EXPECT_EQ(found, 0) << "of 30 scenes without a chart";
}

}  // namespace
}  // namespace chromlet
