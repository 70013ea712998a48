// Speed of the reverse LUT: the plain scan of every node of the doubled LUT for every node,
// (2N - 1)³ × N³ distance sums, against the search structure that returns the same nodes. Each
// iteration reverses a fresh copy of a graded LUT of N levels (doubling and desaturation
// included). The scan at 33 levels runs once: about 10¹⁰ sums.
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/BenchLuts.h"
#include "lut/Lib3DLUT.h"
#include "lut/Lib3DLUT_internal.h"

namespace chromlet {
namespace {

void MakeGraded(T3DLut& lut, int n) { bench::MakeGradedLut(lut, n); }

void Reverse(benchmark::State& state, bool useIndex) {
  const int n = static_cast<int>(state.range(0));
  T3DLut source, work;
  MakeGraded(source, n);
  for (auto _ : state) {
    work.CopyFrom(&source);
    benchmark::DoNotOptimize(lutdetail::CalculateReverseLUT(work, nullptr, useIndex));
    benchmark::DoNotOptimize(work.PlaneR[n]);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(n) * n * n);  // nodes reversed
}

void BM_ReverseLUTScan(benchmark::State& state) { Reverse(state, false); }
void BM_ReverseLUTIndex(benchmark::State& state) { Reverse(state, true); }

BENCHMARK(BM_ReverseLUTScan)->Arg(9)->Arg(17)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReverseLUTScan)->Arg(33)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReverseLUTIndex)->Arg(9)->Arg(17)->Arg(33)->Unit(benchmark::kMillisecond);

// The search alone at 33 levels: one query per node against the 65-level doubled LUT.
void BM_NearestNodeIndexQueries(benchmark::State& state) {
  T3DLut source, doubled;
  MakeGraded(source, 33);
  doubled.UpSample2xCubic(source);
  doubled.Desaturate(0.1f);
  lutdetail::TNearestNodeIndex index;
  index.Build(doubled);
  int ir, ig, ib;
  for (auto _ : state) {
    for (int i = 0; i < source.NumPoints; ++i) {
      index.Find(source.PlaneR[i] * 0.1f + 0.3f, source.PlaneG[i] * 0.1f + 0.3f,
                 source.PlaneB[i] * 0.1f + 0.3f, ir, ig, ib);
      benchmark::DoNotOptimize(ir + ig + ib);
    }
  }
  state.SetItemsProcessed(state.iterations() * source.NumPoints);
}
BENCHMARK(BM_NearestNodeIndexQueries)->Unit(benchmark::kMillisecond);

void BM_NearestNodeIndexBuild(benchmark::State& state) {
  T3DLut source, doubled;
  MakeGraded(source, 33);
  doubled.UpSample2xCubic(source);
  doubled.Desaturate(0.1f);
  for (auto _ : state) {
    lutdetail::TNearestNodeIndex index;
    benchmark::DoNotOptimize(index.Build(doubled));
  }
}
BENCHMARK(BM_NearestNodeIndexBuild)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace chromlet

BENCHMARK_MAIN();
