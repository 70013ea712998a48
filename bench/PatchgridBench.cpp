// getChartPoints on a 1280 x 960 synthetic photograph, through dlopen as the program calls it:
// a scene with a chart (the search stops at the first attempt that fits) and one without (all
// five attempts run, the worst case); and on 640 x 480, what the program passes for a
// 1280 x 960 photograph after halving it. The search runs on OpenCV's threads, so the times are
// wall-clock times.
#include <benchmark/benchmark.h>

#include "tests/patchgrid/PatchgridLibrary.h"
#include "tests/patchgrid/SyntheticChart.h"

namespace {

using namespace chromlet::testing;

void RunScene(benchmark::State& state, int width, int height, bool withChart) {
  TPatchgridLibrary library;
  if (!library.getChartPoints) {
    state.SkipWithError("libpatchgrid.so not loaded");
    return;
  }
  TSceneOptions o;
  o.Width = width;
  o.Height = height;
  o.Seed = 1002;
  o.ChartWidthShare = 0.6;
  o.WithChart = withChart;
  const TScene scene = RenderScene(o);
  int32_t found = 0;
  // One call before timing: the first maps the library's pages and starts OpenCV's threads.
  int32_t warm[48] = {};
  library.getChartPoints(scene.Bgra.data(), scene.Width, scene.Height, 0, warm);
  for (auto _ : state) {
    int32_t points[48] = {};
    library.getChartPoints(scene.Bgra.data(), scene.Width, scene.Height, 0, points);
    found = points[0] != 0;
    benchmark::DoNotOptimize(points);
  }
  state.counters["found"] = found;
}

void BM_GetChartPoints_1280_Chart(benchmark::State& state) { RunScene(state, 1280, 960, true); }
void BM_GetChartPoints_1280_NoChart(benchmark::State& state) { RunScene(state, 1280, 960, false); }
void BM_GetChartPoints_640_Chart(benchmark::State& state) { RunScene(state, 640, 480, true); }

BENCHMARK(BM_GetChartPoints_1280_Chart)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_GetChartPoints_1280_NoChart)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_GetChartPoints_640_Chart)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
