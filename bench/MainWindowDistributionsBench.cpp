// The editors' backgrounds on a 1920 × 1080 view picture, as one page switch redraws them
// (grid pictures of a 400 × 400 editor, a 33-node input LUT).
#include <benchmark/benchmark.h>

#include "lut/Lib3DLUT.h"
#include "mainwindow/ChromletMain_Distributions.h"

namespace chromlet {
namespace {

// Draws the backgrounds of the AB and CL grid editors from one synthetic 16-bit picture. TheView
// builds the picture and its LUT on first use, and the three benchmarks share them. Each benchmark
// keeps its own flags and picture pair across iterations, so later passes work on objects that
// earlier ones have already filled.
struct View {
  TImageVBPP Source;
  T3DLut Lut;
  View() {
    Source.Realloc(1920, 1080, true);
    for (int32_t y = 0; y < 1080; ++y)
      for (int32_t x = 0; x < 1920; ++x)
        Source.Image64.Pixel(x, y) = {uint16_t(x * 34), uint16_t(y * 60), uint16_t((x ^ y) * 23), 65535};
    Lut.SetSize(33);
    Lut.SetDefault();
  }
};

View& TheView() {
  static View v;
  return v;
}

void BM_PlotABDistribution(benchmark::State& state) {
  View& v = TheView();
  TDistributionSettings s;
  // Argument 0 runs with a single grid and 1 with the double grid.
  s.DoubleGrid = state.range(0) != 0;
  TChromletDistributionCalculator flags;
  TGridPairPictures p;
  for (auto _ : state) {
    PlotABDistribution(true, v.Source, &v.Lut, s, 400, 400, flags, p);
    benchmark::DoNotOptimize(p.First.Data);
  }
}
BENCHMARK(BM_PlotABDistribution)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PlotCLDistribution(benchmark::State& state) {
  View& v = TheView();
  TDistributionSettings s;
  TChromletDistributionCalculator flags;
  TGridPairPictures p;
  for (auto _ : state) {
    PlotCLDistribution(true, v.Source, &v.Lut, s, 400, 400, flags, p);
    benchmark::DoNotOptimize(p.First.Data);
  }
}
BENCHMARK(BM_PlotCLDistribution)->Unit(benchmark::kMillisecond);

void BM_PlotABStretchOnly(benchmark::State& state) {
  View& v = TheView();
  TDistributionSettings s;
  TChromletDistributionCalculator flags;
  TGridPairPictures p;
  // One full call before the loop fills flags and p. The timed calls then pass false with the same
  // two objects and ask for 420 × 420 instead of 400 × 400, so the requested size differs from the
  // first drawing.
  PlotABDistribution(true, v.Source, &v.Lut, s, 400, 400, flags, p);
  for (auto _ : state) {
    PlotABDistribution(false, v.Source, &v.Lut, s, 420, 420, flags, p);
    benchmark::DoNotOptimize(p.First.Data);
  }
}
BENCHMARK(BM_PlotABStretchOnly)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace chromlet
BENCHMARK_MAIN();
