// The matching LUT and its mesh on chart-like pair lists (a grey ramp of a sixth of the pairs
// plus random colours, destinations a mild non-linear grade of the sources): CreateProfileLUT
// into 33³ for 24 and 140 pairs with the count of extrapolated nodes, and CalcTetrahedralization
// for 140 and 468 pairs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/ShowMessageUniversal.h"
#include "matching/LutProfileMaking.h"
#include "matching/ScatteredPoints3DInterpolation.h"

namespace chromlet {
namespace {

// Installed as ShowMessageProc before the matching code runs, so its messages are dropped.
void Quiet(const std::string&) {}

// The random generator is seeded with the pair count, so equal counts give the same list in every
// iteration. The struct owns both images until its destructor disposes them.
struct ChartPairs {
  TImage128 Sources{}, Destinations{};
  TBooleanArray Neutral;
  explicit ChartPairs(int n) {
    Sources.Init();
    Destinations.Init();
    Sources.Alloc(n, 1);
    Destinations.Alloc(n, 1);
    std::mt19937 rng(static_cast<uint32_t>(n));
    std::uniform_real_distribution<float> u(0.04f, 0.96f);
    // At least 4 greys keep the divisor greys - 1 above zero; 24 pairs give 4 greys, 140 give 23
    // and 468 give 78.
    const int greys = std::max(4, n / 6);
    for (int i = 0; i < n; ++i) {
      TBGRAPixel128 s;
      if (i < greys) {
        // Runs from 0.05 to 0.95 inclusive; 4 greys become 0.05, 0.35, 0.65 and 0.95.
        const float v = 0.05f + 0.9f * float(i) / float(greys - 1);
        s = MakePixel128(v, v, v, 2);
      } else {
        s = MakePixel128(u(rng), u(rng), u(rng), 2);
      }
      Sources.Data[i] = s;
      // Channels mix and bend differently, so greys do not stay grey: 0.5 in each channel becomes
      // about 0.530, 0.483, 0.490.
      Destinations.Data[i] = MakePixel128(std::pow(s.R, 0.9f) * 0.97f + 0.02f * s.G, std::pow(s.G, 1.05f),
                                          0.9f * s.B + 0.08f * s.R, 2);
      Neutral.push_back(i < greys);
    }
  }
  ~ChartPairs() {
    Sources.Dispose();
    Destinations.Dispose();
  }
};

void BM_CreateProfileLUT(benchmark::State& state) {
  ShowMessageProc = &Quiet;
  const int n = int(state.range(0));
  int extrapolated = 0;
  for (auto _ : state) {
    // Each iteration fills a fresh LUT, and building it and the pairs stays off the clock.
    state.PauseTiming();
    ChartPairs pairs(n);
    T3DLUTWithStatistics lut;
    lut.SetSize(33);
    state.ResumeTiming();
    CreateProfileLUT(lut, pairs.Sources, pairs.Destinations, pairs.Neutral, false, false, false, false, 0, 0, 0,
                     nullptr, false);
    state.PauseTiming();
    extrapolated = 0;
    // The comparison adds 1 for each node with a weight above zero; the reset above makes the
    // counter describe the last iteration alone.
    for (int i = 0; i < lut.NumPoints; ++i) extrapolated += lut.PlaneWeight[i] > 0;
    state.ResumeTiming();
  }
  state.counters["extrapolated_nodes"] = extrapolated;
  state.counters["nodes"] = 33 * 33 * 33;
}
BENCHMARK(BM_CreateProfileLUT)->Arg(24)->Arg(140)->Unit(benchmark::kMillisecond);

void BM_CalcTetrahedralization(benchmark::State& state) {
  ShowMessageProc = &Quiet;
  const int n = int(state.range(0));
  ChartPairs pairs(n);
  int tetrahedra = 0;
  for (auto _ : state) {
    // A new mesh per iteration keeps earlier results out; its construction and SetData are timed
    // too.
    TTetrahedralization mesh;
    mesh.SetData(pairs.Sources, pairs.Destinations, pairs.Neutral);
    mesh.CalcTetrahedralization(false, false, false, 0, nullptr);
    tetrahedra = mesh.TetraCount;
  }
  state.counters["tetrahedra"] = tetrahedra;
}
BENCHMARK(BM_CalcTetrahedralization)->Arg(140)->Arg(468)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace chromlet

BENCHMARK_MAIN();
