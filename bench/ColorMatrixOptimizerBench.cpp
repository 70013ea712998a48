// The exposure fit's random search (2,000,001 error evaluations) on chart-like pair lists of 24
// and 140 pairs: a grey ramp of a sixth of the pairs plus random colours, the destinations the
// sources under known gains. Reported in ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

#include "matching/ColorMatrixOptimizer.h"

namespace chromlet {
namespace {

void BM_FitChartExposureRandomSearch(benchmark::State& state) {
  const int n = int(state.range(0));
  TImage128 sources, destinations;
  sources.Init();
  destinations.Init();
  sources.Alloc(n, 1);
  destinations.Alloc(n, 1);
  std::mt19937 colours{uint32_t(n)};
  std::uniform_real_distribution<float> u(0.04f, 0.8f);
  const int greys = std::max(4, n / 6);
  for (int i = 0; i < n; ++i) {
    const float v = 0.05f + 0.75f * float(i) / float(greys - 1);
    const TBGRAPixel128 s = i < greys ? MakePixel128(v, v, v, 1) : MakePixel128(u(colours), u(colours), u(colours), 1);
    sources.Data[i] = s;
    destinations.Data[i] = MakePixel128(s.R * 1.1f, s.G * 0.95f, s.B * 1.05f, 1);
  }
  for (auto _ : state) {
    std::mt19937 random(1);
    TColorMatrix m;
    benchmark::DoNotOptimize(FitChartExposure(sources, destinations, m, nullptr, true, random));
    benchmark::DoNotOptimize(m.M[0]);
  }
  sources.Dispose();
  destinations.Dispose();
}
BENCHMARK(BM_FitChartExposureRandomSearch)->Arg(24)->Arg(140)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace chromlet

BENCHMARK_MAIN();
