// getChartPoints on a 1280 x 960 synthetic photograph, through dlopen as the program calls it:
// a scene with a chart (the search stops at the first attempt that fits) and one without (all
// five attempts run, the worst case).
#include <benchmark/benchmark.h>

#include "tests/patchgrid/PatchgridLibrary.h"
#include "tests/patchgrid/SyntheticChart.h"

namespace {

using namespace chromlet::testing;

void RunScene(benchmark::State& state, bool withChart) {
  TPatchgridLibrary library;
  if (!library.getChartPoints) {
    state.SkipWithError("libpatchgrid.so not loaded");
    return;
  }
  TSceneOptions o;
  o.Width = 1280;
  o.Height = 960;
  o.Seed = 1002;
  o.ChartWidthShare = 0.6;
  o.WithChart = withChart;
  const TScene scene = RenderScene(o);
  int32_t found = 0;
  for (auto _ : state) {
    int32_t points[48] = {};
    library.getChartPoints(scene.Bgra.data(), scene.Width, scene.Height, 0, points);
    found = points[0] != 0;
    benchmark::DoNotOptimize(points);
  }
  state.counters["found"] = found;
}

void BM_GetChartPoints_1280_Chart(benchmark::State& state) { RunScene(state, true); }
void BM_GetChartPoints_1280_NoChart(benchmark::State& state) { RunScene(state, false); }

BENCHMARK(BM_GetChartPoints_1280_Chart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetChartPoints_1280_NoChart)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
