// The chart finder on synthetic photographs, called through its C export as the program calls
// it. Each scene kind is counted as right (all 24 centres within a quarter pitch of the truth),
// wrong (reported found with points off) and not found; the table is printed for the record.
// A wrong "found" makes the chart tool sample the background, so on untextured backgrounds it
// must not happen at all. JPEG scenes go through ImageMagick.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/patchgrid/PatchgridLibrary.h"
#include "tests/patchgrid/ScenePpm.h"
#include "tests/patchgrid/SyntheticChart.h"

namespace chromlet::testing {
namespace {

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

  std::string Path(const std::string& name) const { return (path_ / name).string(); }

  // Every scene to PPM, all of them to JPEG and back in two ImageMagick calls.
  bool JpegRoundTrip(std::vector<TScene>& scenes, int quality) {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(path_, ignored))
      std::filesystem::remove(entry.path(), ignored);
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
    return (path_ / ("scene" + std::to_string(1000 + i) + extension)).string();
  }
  std::filesystem::path path_;
};

bool HaveImageMagick() { return std::system("command -v mogrify >/dev/null 2>&1") == 0; }

double WorstCentreError(const TScene& scene, const int32_t* points) {
  double worst = 0;
  for (int s = 0; s < 24; ++s) {
    const auto& truth = scene.Centres[static_cast<size_t>(s)];
    worst = std::max(worst, std::hypot(points[2 * s] - truth.X, points[2 * s + 1] - truth.Y));
  }
  return worst;
}

struct TSceneKind {
  const char* Name;
  TBackground Background;
  int Clutter;
  double Blur;
  double Noise;
  int JpegQuality;  // 0: no JPEG
  bool FindsEvery;  // every chart of this kind is found, and right
};

// Upright charts 15 to 40 % of the width, up to 5 degrees turned, a little perspective.
const TSceneKind kKinds[] = {
    {"plain", TBackground::Plain, 0, 0.8, 2, 0, true},
    {"plain, blur 2", TBackground::Plain, 0, 2.0, 2, 0, false},
    {"plain, noise 8", TBackground::Plain, 0, 0.8, 8, 0, false},
    {"plain, JPEG 50", TBackground::Plain, 0, 0.8, 3, 50, false},
    {"gradient", TBackground::Gradient, 0, 0.8, 2, 0, true},
    {"gradient, blur 2", TBackground::Gradient, 0, 2.0, 2, 0, false},
    {"gradient, noise 8", TBackground::Gradient, 0, 0.8, 8, 0, false},
    {"gradient, JPEG 50", TBackground::Gradient, 0, 0.8, 3, 50, false},
    {"textured", TBackground::Textured, 0, 0.8, 2, 0, true},
    {"textured, blur 2", TBackground::Textured, 0, 2.0, 2, 0, false},
    {"textured, noise 8", TBackground::Textured, 0, 0.8, 8, 0, false},
    {"textured, JPEG 50", TBackground::Textured, 0, 0.8, 3, 50, false},
    {"cluttered", TBackground::Gradient, 12, 0.8, 2, 0, false},
    {"cluttered, JPEG 50", TBackground::Gradient, 12, 0.8, 3, 50, false},
    {"textured + clutter, JPEG 50", TBackground::Textured, 12, 0.8, 3, 50, false},
};

TScene KindScene(const TSceneKind& kind, int index) {
  TSceneOptions o;
  o.Width = 640;
  o.Height = 480;
  o.Seed = 5000 + static_cast<uint32_t>(index);
  o.Background = kind.Background;
  o.ClutterCount = kind.Clutter;
  o.ChartWidthShare = 0.15 + 0.25 * ((index * 7) % 10) / 9.0;
  o.MaxRotationDegrees = 1 + index % 5;
  o.MaxCornerJitter = 0.01 + 0.01 * (index % 3);
  o.BlurSigma = kind.Blur;
  o.NoiseSigma = kind.Noise;
  return RenderScene(o);
}

struct TTally {
  int Right = 0, Wrong = 0, NotFound = 0;
};

// PATCHGRID_SCENES_PER_KIND raises the count for a fuller table. The sanitizer build looks for
// memory faults, not statistics: there every scene costs ten times as much, so it takes fewer.
int ScenesPerKind() {
#if defined(__SANITIZE_ADDRESS__)
  constexpr int kDefaultPerKind = 3;
#else
  constexpr int kDefaultPerKind = 10;
#endif
  const char* text = std::getenv("PATCHGRID_SCENES_PER_KIND");
  const int n = text ? std::atoi(text) : 0;
  return n > 0 ? n : kDefaultPerKind;
}

// Three photograph-like scenes of a chart among coloured rectangles (tests/data/patchgrid/README.md),
// halved as the program halves a picture of more than 1,048,576 pixels before it calls the
// finder: every centre, doubled back, lies within a quarter pitch of where a person sees it.
TEST(PatchgridDetection, ChartsAmongClutterAreFound) {
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick (convert) is not installed";
  TPatchgridLibrary library;
  ASSERT_NE(library.getChartPoints, nullptr);
  TSceneFolder folder;
  const std::string data = std::string(CHROMLET_TEST_DATA) + "/patchgrid/";
  for (const char* name : {"cluttered-a", "cluttered-b", "cluttered-c"}) {
    SCOPED_TRACE(name);
    std::ifstream truthFile(data + name + ".json");
    const nlohmann::json truth = nlohmann::json::parse(truthFile);
    const double pitch = truth.at("patch_pitch_px").get<double>();
    const auto& centres = truth.at("patch_centres_xy");
    ASSERT_EQ(centres.size(), 24u);

    TScene scene;
    scene.Width = 640;
    scene.Height = 426;
    const std::string ppm = folder.Path(std::string(name) + ".ppm");
    const std::string command = "convert '" + data + name + "-half.png' 'ppm:" + ppm + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_TRUE(ReadPpm(ppm, scene.Width, scene.Height, scene.Bgra));

    int32_t points[48] = {};
    library.getChartPoints(scene.Bgra.data(), scene.Width, scene.Height, 0, points);
    ASSERT_NE(points[0], 0) << "not found";
    for (size_t s = 0; s < 24; ++s) {
      SCOPED_TRACE("slot " + std::to_string(s));
      const double x = 2.0 * points[2 * s], y = 2.0 * points[2 * s + 1];
      EXPECT_LE(std::hypot(x - centres[s][0].get<double>(), y - centres[s][1].get<double>()), pitch / 4);
    }
  }
}

TEST(PatchgridDetection, SceneKindsRightWrongNotFound) {
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick (mogrify) is not installed";
  TPatchgridLibrary library;
  ASSERT_NE(library.getChartPoints, nullptr);
  TSceneFolder folder;
  const int perKind = ScenesPerKind();

  TTally total;
  std::printf("%-28s %6s %6s %10s\n", "scene kind", "right", "wrong", "not found");
  for (const TSceneKind& kind : kKinds) {
    SCOPED_TRACE(kind.Name);
    std::vector<TScene> scenes;
    for (int i = 0; i < perKind; ++i) scenes.push_back(KindScene(kind, i));
    if (kind.JpegQuality > 0) {
      ASSERT_TRUE(folder.JpegRoundTrip(scenes, kind.JpegQuality));
    }
    TTally tally;
    for (size_t i = 0; i < scenes.size(); ++i) {
      int32_t points[48] = {};
      library.getChartPoints(scenes[i].Bgra.data(), scenes[i].Width, scenes[i].Height, 0, points);
      if (points[0] == 0) {
        ++tally.NotFound;
      } else if (WorstCentreError(scenes[i], points) <= scenes[i].Pitch / 4) {
        ++tally.Right;
      } else {
        ++tally.Wrong;
        // On an untextured background nothing excuses a wrong grid.
        if (kind.Background != TBackground::Textured && kind.Clutter == 0)
          ADD_FAILURE() << "scene " << i << " found with a point "
                        << WorstCentreError(scenes[i], points) << " px off, pitch " << scenes[i].Pitch;
      }
    }
    std::printf("%-28s %6d %6d %10d\n", kind.Name, tally.Right, tally.Wrong, tally.NotFound);
    if (kind.FindsEvery) {
      EXPECT_EQ(tally.Right, perKind);
    }
    total.Right += tally.Right, total.Wrong += tally.Wrong, total.NotFound += tally.NotFound;
  }
  std::printf("%-28s %6d %6d %10d\n", "all", total.Right, total.Wrong, total.NotFound);
}

// A small chart (pitch 30) on a plain blue card, JPEG 50: the card's 16-pixel blocks give squares
// of the patches' size beside the chart, two of them about two steps left of its first column.
// Taken into the chart's grid they made a wrong grid two columns to the left.
TEST(PatchgridDetection, JpegBlocksBesideTheChartStayOut) {
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick (mogrify) is not installed";
  TPatchgridLibrary library;
  ASSERT_NE(library.getChartPoints, nullptr);
  TSceneFolder folder;
  const TSceneKind& plainJpeg = kKinds[3];
  ASSERT_EQ(plainJpeg.JpegQuality, 50);
  std::vector<TScene> scenes{KindScene(plainJpeg, 18)};
  ASSERT_TRUE(folder.JpegRoundTrip(scenes, plainJpeg.JpegQuality));
  int32_t points[48] = {};
  library.getChartPoints(scenes[0].Bgra.data(), scenes[0].Width, scenes[0].Height, 0, points);
  ASSERT_NE(points[0], 0) << "not found";
  EXPECT_LE(WorstCentreError(scenes[0], points), scenes[0].Pitch / 4);
}

std::vector<TScene> ScenesWithoutChart() {
  std::vector<TScene> scenes;
  for (TBackground background : {TBackground::Gradient, TBackground::Textured}) {
    TSceneOptions o;
    o.Width = 512;
    o.Height = 384;
    o.WithChart = false;
    o.Seed = 7;
    o.Background = background;
    o.ClutterCount = 30;
    scenes.push_back(RenderScene(o));
  }
  // A flat grey card and a checkerboard of many equal squares (more than a chart's 24).
  TScene grey = scenes[0];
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

TEST(PatchgridDetection, ScenesWithoutChartComeBackNotFound) {
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick (mogrify) is not installed";
  TPatchgridLibrary library;
  ASSERT_NE(library.getChartPoints, nullptr);
  TSceneFolder folder;
  std::vector<TScene> scenes = ScenesWithoutChart();
  ASSERT_TRUE(folder.JpegRoundTrip(scenes, 60));
  for (size_t i = 0; i < scenes.size(); ++i) {
    SCOPED_TRACE("scene without chart " + std::to_string(i));
    int32_t points[48] = {};
    library.getChartPoints(scenes[i].Bgra.data(), scenes[i].Width, scenes[i].Height, 0, points);
    for (int32_t v : points) ASSERT_EQ(v, 0);
  }
}

}  // namespace
}  // namespace chromlet::testing
