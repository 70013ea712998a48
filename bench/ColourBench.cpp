// Colour science costs: building the gamut limit tables on first use, a grid model's round
// trip per colour (the preset calculator runs one per LUT node), and CIEDE2000 per pair.
#include <benchmark/benchmark.h>

#include <chrono>

#include "colour/RGBLabXYZ.h"
#include "colour/RGBLabXYZGamut.h"

namespace {

using namespace chromlet;

void BM_GamutTablesFirstUse(benchmark::State& state) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int t = 0; t < kGamutTableCount; ++t) benchmark::DoNotOptimize(GamutLimitTable(static_cast<TGamutTable>(t)));
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(BM_GamutTablesFirstUse)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A 33^3 LUT's nodes through one model and back.
void BM_GridModelRoundTrip(benchmark::State& state) {
  const TColorModelRecord* m = ColorModelRecordOf(static_cast<std::uint8_t>(state.range(0)));
  for (int t = 0; t < kGamutTableCount; ++t) GamutLimitTable(static_cast<TGamutTable>(t));
  for (auto _ : state) {
    for (int b = 0; b < 33; ++b)
      for (int g = 0; g < 33; ++g)
        for (int r = 0; r < 33; ++r) {
          float L, X, Y, R, G, B;
          m->RGBToModel(r / 32.0f, g / 32.0f, b / 32.0f, L, X, Y);
          m->ModelToRGB(L, X, Y, R, G, B);
          benchmark::DoNotOptimize(R + G + B);
        }
  }
  state.SetItemsProcessed(state.iterations() * 33 * 33 * 33);
}
BENCHMARK(BM_GridModelRoundTrip)->DenseRange(0, 15)->Unit(benchmark::kMillisecond);

void BM_DeltaE2000(benchmark::State& state) {
  float v = 0;
  for (auto _ : state) {
    v += 0.001f;
    if (v > 1) v = 0;
    benchmark::DoNotOptimize(RGBCalcDeltaE2000CMS(nullptr, v, 0.4f, 0.2f, 0.3f, v, 0.6f));
  }
}
BENCHMARK(BM_DeltaE2000);

}  // namespace

BENCHMARK_MAIN();
