// The displacement grid's costs: a lookup (a handful of array reads, run for every LUT node of a
// grid step), the recomputation of untouched dots (only when the grid is dirty) and the 2D curves'
// resampling of a 7 x 7 grid to their 14 x 14 work grid (after every move of one of its dots), whose
// unpinning recomputes the grid once per dot it tries.
#include <benchmark/benchmark.h>

#include "grading/models/DisplacementGridDots.h"

namespace {

using chromlet::T2DEnvelopeDots;

T2DEnvelopeDots Grid(int32_t n, bool circular) {
  T2DEnvelopeDots g;
  g.SetBounds(-1000, -1000, 1000, 1000);
  g.SetNumberOfDotsRow(n);
  g.SetNumberOfDotsCol(n);
  if (circular)
    g.InitializeCircular(true);
  else
    g.InitializeRectangular(true);
  chromlet::TDotPoint d = g.Dots[size_t(n / 2)][size_t(n / 2)];
  d.X += 120;
  d.Value = 30;
  d.Pinned = 1;
  g.Dots[size_t(n / 2)][size_t(n / 2)] = d;
  g.InterpolateUntouchedDots();
  return g;
}

void BM_GridLookup(benchmark::State& state) {
  T2DEnvelopeDots g = Grid(9, state.range(0) != 0);
  float p = -990;
  for (auto _ : state) {
    float x = p, y = -p * 0.5f;
    benchmark::DoNotOptimize(g.Interpolation(x, y));
    benchmark::DoNotOptimize(x);
    p = p > 990 ? -990 : p + 7.3f;
  }
}
BENCHMARK(BM_GridLookup)->Arg(0)->Arg(1);

void BM_GridRecompute(benchmark::State& state) {
  T2DEnvelopeDots g = Grid(int32_t(state.range(0)), false);
  for (auto _ : state) {
    g.InterpolateUntouchedDots();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_GridRecompute)->Arg(9)->Arg(17);

void BM_GridResample(benchmark::State& state) {
  T2DEnvelopeDots g;
  g.SetBounds(0, 0, 1000, 1000);
  g.SetNumberOfDotsRow(7);
  g.SetNumberOfDotsCol(7);
  g.InitializeRectangular(true);
  for (auto& column : g.Dots)
    for (chromlet::TDotPoint& d : column) {
      d.X += 20;
      d.Y += 10;
      d.Value = 20;
      d.Pinned = 1;
    }
  g.Dots[3][3].X += 25;
  for (auto _ : state) {
    T2DEnvelopeDots work = g;
    work.Resample(14, 14, 0, false);
    benchmark::DoNotOptimize(work.Dots[5][5].X);
  }
}
BENCHMARK(BM_GridResample)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
