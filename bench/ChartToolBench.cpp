// The colour chart tool's work per bake and per command: the panel's measurement on a 24-patch
// chart (its squares sampled on the loop threads: CPU is the whole process's) and on a 125 × 125
// HALD grid, the chart location on a 24 MP photo (halved twice before the library, refined on
// the full picture), and the matching LUT on 140 pairs with its checks against CreateProfileLUT
// alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "mainwindow/ChromletMain_Chart.h"
#include "matching/LutProfileMaking.h"
#include "matching/PatchgridDetector.h"
#include "tests/patchgrid/SyntheticChart.h"

namespace chromlet {
namespace {

struct TChartScene {
  TImage64 Image{};
  TChartTool Tool;
  T3DLut Lut;
  TChartScene(int32_t width, int32_t height, int32_t cols, int32_t rows) {
    Image.Alloc(width, height);
    std::mt19937 random(5);
    for (int32_t k = 0; k < Image.Size; ++k) {
      const uint16_t v = uint16_t(20000 + random() % 20000);
      Image.Data[k] = {v, uint16_t(v / 2), uint16_t(v / 3), 65535};
    }
    Tool.SetVisibleRect(0, 0, width, height);
    if (cols == 6 && rows == 4) {
      Tool.ApplyBuiltInType(0);
    } else {
      // A grid this size comes from a chart file: the table is filled as a custom one would be.
      Tool.Table.Clear();
      Tool.Table.Columns = cols;
      Tool.Table.Rows = rows;
      Tool.Table.SetCount(cols * rows);
      for (int32_t i = 0; i < cols * rows; ++i) {
        Tool.Table.Patches[size_t(i)].L = float(i) / float(cols * rows - 1) * 89.9f + 10;
        Tool.Table.Patches[size_t(i)].A = float(i % cols) / float(cols) * 80 - 40;
        Tool.Table.Patches[size_t(i)].Weight = 1;
      }
      Tool.InitializeGrid();
    }
    const int32_t corners[8] = {width / 10, height / 10, width / 10, height * 9 / 10,
                                width * 9 / 10, height / 10, width * 9 / 10, height * 9 / 10};
    Tool.SetGridCorners(corners);
    Tool.DeltaEKind = 2;
    Lut.SetSize(33);
    Lut.SetDefault();
  }
  ~TChartScene() { Image.Dispose(); }
};

void BM_CalculateColorCheckerDeltaE24(benchmark::State& state) {
  TChartScene scene(2048, 1365, 6, 4);
  for (auto _ : state) benchmark::DoNotOptimize(scene.Tool.Measure(scene.Image, nullptr, &scene.Lut, false));
}
BENCHMARK(BM_CalculateColorCheckerDeltaE24)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_CalculateColorCheckerDeltaE24NoCompensation(benchmark::State& state) {
  TChartScene scene(2048, 1365, 6, 4);
  scene.Tool.BlackWhiteInterpolation = false;
  for (auto _ : state) benchmark::DoNotOptimize(scene.Tool.Measure(scene.Image, nullptr, &scene.Lut, false));
}
BENCHMARK(BM_CalculateColorCheckerDeltaE24NoCompensation)->Unit(benchmark::kMillisecond);

// The squares grow with the picture: 6000 x 4000 samples about 3.5 million pixels a bake.
void BM_CalculateColorCheckerDeltaE24At24MP(benchmark::State& state) {
  TChartScene scene(6000, 4000, 6, 4);
  for (auto _ : state) benchmark::DoNotOptimize(scene.Tool.Measure(scene.Image, nullptr, &scene.Lut, false));
}
BENCHMARK(BM_CalculateColorCheckerDeltaE24At24MP)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_CalculateColorCheckerDeltaEHald125(benchmark::State& state) {
  TChartScene scene(1250, 1250, 125, 125);
  scene.Tool.BlackWhiteInterpolation = false;
  for (auto _ : state) benchmark::DoNotOptimize(scene.Tool.Measure(scene.Image, nullptr, &scene.Lut, false));
}
BENCHMARK(BM_CalculateColorCheckerDeltaEHald125)->Unit(benchmark::kMillisecond);

void BM_LocateChart24MP(benchmark::State& state) {
  LoadPatchgridLibrary();
  if (!PatchgridAvailable) {
    state.SkipWithError("libpatchgrid.so not found");
    return;
  }
  testing::TSceneOptions o;
  o.Width = 6000;
  o.Height = 4000;
  o.Background = testing::TBackground::Plain;
  o.ClutterCount = 0;
  const testing::TScene scene = testing::RenderScene(o);
  TImage32 image{};
  image.Alloc(scene.Width, scene.Height);
  std::copy(scene.Bgra.begin(), scene.Bgra.end(), reinterpret_cast<uint8_t*>(image.Data));
  TChartTool tool;
  tool.SetVisibleRect(0, 0, scene.Width, scene.Height);
  tool.ApplyBuiltInType(0);
  bool found = false;
  for (auto _ : state) found = tool.DetectPatchgrid(image);
  state.counters["found"] = found ? 1 : 0;
  image.Dispose();
}
BENCHMARK(BM_LocateChart24MP)->Unit(benchmark::kMillisecond)->Iterations(3);

// 140 pairs: a 14 × 10 spread of colours and a mild grade as the reference.
void MakePairs(TImage128& s, TImage128& d, TBooleanArray& flags) {
  s.Alloc(140, 1);
  d.Alloc(140, 1);
  flags.assign(140, false);
  std::mt19937 random(11);
  std::uniform_real_distribution<float> u(0.05f, 0.95f);
  for (int32_t k = 0; k < 140; ++k) {
    const float r = u(random), g = u(random), b = u(random);
    s.Data[k] = {b, g, r, 1};
    d.Data[k] = {std::pow(b, 0.9f), std::pow(g, 1.05f), std::pow(r, 0.95f), 1};
  }
}

void BM_CreateProfileLUT140(benchmark::State& state) {
  for (auto _ : state) {
    TImage128 s{}, d{};
    TBooleanArray flags;
    MakePairs(s, d, flags);
    T3DLUTWithStatistics lut;
    lut.SetSize(33);
    benchmark::DoNotOptimize(CreateProfileLUT(lut, s, d, flags, false, false, false, false, 0.5f, 0.15f, 0, {}, true));
    s.Dispose();
    d.Dispose();
  }
}
BENCHMARK(BM_CreateProfileLUT140)->Unit(benchmark::kMillisecond);

void BM_MakeMatchingLUT140(benchmark::State& state) {
  for (auto _ : state) {
    TImage128 s{}, d{};
    TBooleanArray flags;
    MakePairs(s, d, flags);
    benchmark::DoNotOptimize(CheckMatchingSources(s));
    DropContradictingPairs(s, d, [](int32_t, int32_t) { return true; });
    T3DLUTWithStatistics lut;
    lut.SetSize(33);
    benchmark::DoNotOptimize(CreateProfileLUT(lut, s, d, flags, false, false, false, false,
                                              MatchingExtrapolationLimit(5), 0.15f, 0, [](int) {}, true));
    s.Dispose();
    d.Dispose();
  }
}
BENCHMARK(BM_MakeMatchingLUT140)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace chromlet

BENCHMARK_MAIN();
