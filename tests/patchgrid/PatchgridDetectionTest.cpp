// The chart finder on synthetic photographs, called through its C export as the program calls
// it: the share of scenes found with every centre within a quarter pitch, and scenes without a
// chart that must come back not found. Scenes go through JPEG at quality 60 with ImageMagick.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/patchgrid/PatchgridLibrary.h"
#include "tests/patchgrid/ScenePpm.h"
#include "tests/patchgrid/SyntheticChart.h"

namespace chromlet::testing {
namespace {

// The finder places all 24 centres on 14 of these 20 scenes; fewer is a regression.
constexpr double kMinDetectionRate = 0.6;

class TSceneFolder {
 public:
  TSceneFolder()
      : path_(std::filesystem::temp_directory_path() / ("patchgrid_scenes_" + std::to_string(getpid()))) {
    std::filesystem::create_directories(path_);
  }
  ~TSceneFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TSceneFolder(const TSceneFolder&) = delete;
  TSceneFolder& operator=(const TSceneFolder&) = delete;

  // Every scene to PPM, all of them to JPEG and back in two ImageMagick calls.
  bool JpegRoundTrip(std::vector<TScene>& scenes, int quality) {
    for (size_t i = 0; i < scenes.size(); ++i)
      if (!WritePpm(File(i, ".ppm"), scenes[i].Width, scenes[i].Height, scenes[i].Bgra)) return false;
    const std::string dir = path_.string();
    const std::string command = "cd '" + dir + "' && mogrify -quality " + std::to_string(quality) +
                                " -format jpg *.ppm && rm -f *.ppm && mogrify -format ppm *.jpg";
    if (std::system(command.c_str()) != 0) return false;
    for (size_t i = 0; i < scenes.size(); ++i)
      if (!ReadPpm(File(i, ".ppm"), scenes[i].Width, scenes[i].Height, scenes[i].Bgra)) return false;
    return true;
  }

 private:
  std::string File(size_t i, const char* extension) const {
    return (path_ / ("scene" + std::to_string(100 + i) + extension)).string();
  }
  std::filesystem::path path_;
};

bool HaveImageMagick() {
  return std::system("command -v mogrify >/dev/null 2>&1") == 0;
}

double WorstCentreError(const TScene& scene, const int32_t* points) {
  double worst = 0;
  for (int s = 0; s < 24; ++s) {
    const auto& truth = scene.Centres[static_cast<size_t>(s)];
    worst = std::max(worst, std::hypot(points[2 * s] - truth.X, points[2 * s + 1] - truth.Y));
  }
  return worst;
}

constexpr int kChartScenes = 20;

std::vector<TScene> ChartScenes() {
  std::vector<TScene> scenes;
  for (int i = 0; i < kChartScenes; ++i) {
    TSceneOptions o;
    o.Width = 512;
    o.Height = 384;
    o.Seed = 1000 + static_cast<uint32_t>(i);
    o.ChartWidthShare = 0.35 + 0.4 * ((i * 7) % 10) / 10.0;
    o.MaxRotationDegrees = 2 + i % 5 * 2;
    o.MaxCornerJitter = 0.02 + 0.01 * (i % 4);
    o.BlurSigma = 0.6 + 0.2 * (i % 5);
    o.NoiseSigma = 2 + i % 4;
    o.ClutterCount = 6 + i % 3 * 6;
    scenes.push_back(RenderScene(o));
  }
  return scenes;
}

std::vector<TScene> SceneWithoutChart() {
  std::vector<TScene> scenes;
  for (uint32_t seed : {7u}) {
    TSceneOptions o;
    o.Width = 512;
    o.Height = 384;
    o.WithChart = false;
    o.Seed = seed;
    o.ClutterCount = 30;
    scenes.push_back(RenderScene(o));
  }
  // A flat grey card and a checkerboard of many equal squares (more than a chart's 24).
  TSceneOptions flat;
  flat.Width = 512;
  flat.Height = 384;
  flat.WithChart = false;
  flat.ClutterCount = 0;
  TScene grey = RenderScene(flat);
  std::fill(grey.Bgra.begin(), grey.Bgra.end(), uint8_t{128});
  scenes.push_back(grey);
  TScene board = grey;
  for (int y = 0; y < board.Height; ++y)
    for (int x = 0; x < board.Width; ++x) {
      const bool dark = ((x / 40) + (y / 40)) % 2 == 0;
      for (int c = 0; c < 3; ++c) board.Bgra[(static_cast<size_t>(y) * board.Width + x) * 4 + c] = dark ? 40 : 210;
    }
  scenes.push_back(board);
  return scenes;
}

TEST(PatchgridDetection, FindsChartsInJpegPhotographsAndNothingElse) {
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick (mogrify) is not installed";
  TPatchgridLibrary library;
  ASSERT_NE(library.getChartPoints, nullptr);
  TSceneFolder folder;

  std::vector<TScene> charts = ChartScenes();
  ASSERT_TRUE(folder.JpegRoundTrip(charts, 60));
  int found = 0;
  double seconds = 0;
  for (size_t i = 0; i < charts.size(); ++i) {
    int32_t points[48] = {};
    const auto t0 = std::chrono::steady_clock::now();
    library.getChartPoints(charts[i].Bgra.data(), charts[i].Width, charts[i].Height, 0, points);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double worst = points[0] != 0 ? WorstCentreError(charts[i], points) : -1;
    const bool ok = points[0] != 0 && worst <= charts[i].Pitch / 4;
    found += ok;
    std::printf("scene %2zu: %-9s worst error %6.1f px, pitch %5.1f px\n", i,
                points[0] == 0 ? "not found" : ok ? "found" : "misplaced", worst, charts[i].Pitch);
  }
  const double rate = static_cast<double>(found) / static_cast<double>(charts.size());
  std::printf("patchgrid: %d of %zu chart scenes found (%.0f%%), %.0f ms per scene\n", found,
              charts.size(), rate * 100, seconds * 1000 / static_cast<double>(charts.size()));
  EXPECT_GE(rate, kMinDetectionRate);

  std::vector<TScene> empty = SceneWithoutChart();
  ASSERT_TRUE(folder.JpegRoundTrip(empty, 60));
  for (size_t i = 0; i < empty.size(); ++i) {
    SCOPED_TRACE("scene without chart " + std::to_string(i));
    int32_t points[48] = {};
    library.getChartPoints(empty[i].Bgra.data(), empty[i].Width, empty[i].Height, 0, points);
    for (int32_t v : points) ASSERT_EQ(v, 0);
  }
}

}  // namespace
}  // namespace chromlet::testing
