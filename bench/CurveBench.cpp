// Curve costs: one evaluation per LUT node (the steps' hot path) by segment kind and point
// count, and rebuilding the coefficients after an edit. Evaluation never allocates.
#include <benchmark/benchmark.h>

#include <cmath>

#include "grading/models/EnvGraphDots.h"

namespace {

using namespace chromlet;

// range(0): point count; range(1): 0 Akima, 1 natural, 2 polyline.
void Shape(TEnvelopeDots& curve, int points, int kind) {
  curve.Count = 0;
  for (int i = 0; i < points; ++i) {
    const double t = double(i) / (points - 1);
    curve.Dots[i] = TEnvelopeDot{int(t * 16384), int(32767 * std::pow(t, 0.6)), 0};
    ++curve.Count;
  }
  curve.NaturalSpline = kind == 1;
  curve.Spline = kind == 2 ? 0 : 1;
  curve.Recalc();
}

// 65 nodes per axis, as a 65^3 LUT's curve stage evaluates them, x in single precision.
void BM_EvaluateAxis(benchmark::State& state) {
  TEnvelopeDots curve;
  Shape(curve, int(state.range(0)), int(state.range(1)));
  for (auto _ : state)
    for (int i = 0; i < 65; ++i) benchmark::DoNotOptimize(curve.GetValueS(float(i) / 64 * 16384));
  state.SetItemsProcessed(state.iterations() * 65);
}
BENCHMARK(BM_EvaluateAxis)->ArgsProduct({{2, 5, 16, 131}, {0, 1, 2}});

void BM_Recalc(benchmark::State& state) {
  TEnvelopeDots curve;
  Shape(curve, int(state.range(0)), int(state.range(1)));
  for (auto _ : state) {
    curve.Recalc();
    benchmark::DoNotOptimize(curve.B[1]);
  }
}
BENCHMARK(BM_Recalc)->ArgsProduct({{5, 16, 131}, {0, 1}});

}  // namespace

BENCHMARK_MAIN();
