// Speed of baking a preset into the 33-level result, in both engines: the default preset with
// every cached stage invalid (a new preset or LUT size), and the re-bake after one RGB curve
// moved, which is what a slider drag asks for at display rate. The heavy preset has every step
// at work: its full bake, and its re-bake after one slider of each stage moved, on 1 and 8 loop
// threads (core/ParallelLoops); their CPU column is the time of every thread of the process, so
// on a loaded machine it still shows the work the wall time would take on free cores.
#include <benchmark/benchmark.h>

#include <iterator>
#include <string>

#include "grading/ChromletPresets.h"
#include "core/ParallelLoops.h"
#include "grading/Controller.h"
#include "lut/Lib3DLUT.h"
#include "tests/support/HeavyPreset.h"
#include "tests/support/PresetBake.h"

namespace chromlet {
namespace {

constexpr int kLevels = 33;

struct Fixture {
  explicit Fixture(bool chain, bool heavy = false) : engine(chain), preset(&controllers) {
    if (heavy) testing::MakeHeavyPreset(preset);
    calc.Preset = &preset;
    calc.SetStageLutSize(kLevels);
  }
  testing::EngineSwitch engine;
  TControllersArray controllers;
  TChromletPreset preset;
  TChromletPresetCalculator calc;
  T3DLut result;
};

const char* EngineName(bool chain) { return chain ? "effect chain" : "fixed order"; }

std::string HeavyLabel(bool chain, int64_t threads) {
  return std::string(EngineName(chain)) + ", " + std::to_string(threads) + (threads == 1 ? " thread" : " threads");
}

// The loop threads for one benchmark, the default again after it.
struct LoopThreads {
  explicit LoopThreads(int64_t count) : saved(ParallelLoopThreads()) {
    SetParallelLoopThreads(static_cast<int32_t>(count));
  }
  ~LoopThreads() { SetParallelLoopThreads(saved); }
  LoopThreads(const LoopThreads&) = delete;
  LoopThreads& operator=(const LoopThreads&) = delete;
  int32_t saved;
};

void BM_DefaultBakeAllInvalid(benchmark::State& state) {
  Fixture f(state.range(0) != 0);
  for (auto _ : state) {
    testing::InvalidateStagesFrom(f.calc, 0);
    testing::BakePreset(f.calc, f.result, kLevels);
    benchmark::DoNotOptimize(f.result.PlaneR);
  }
  state.SetLabel(EngineName(state.range(0) != 0));
}
BENCHMARK(BM_DefaultBakeAllInvalid)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RGBCurveRebake(benchmark::State& state) {
  const bool chain = state.range(0) != 0;
  Fixture f(chain);
  int32_t y = 9000;
  testing::BendRedCurve(f.preset, y);
  testing::BakePreset(f.calc, f.result, kLevels);
  for (auto _ : state) {
    y = y == 9000 ? 11000 : 9000;
    testing::BendRedCurve(f.preset, y);
    // What the window clears for a control of the curves stage.
    if (chain)
      f.preset.Chain->ResetCache(f.preset.Curves);
    else
      testing::InvalidateStagesFrom(f.calc, 4);
    testing::BakePreset(f.calc, f.result, kLevels);
    benchmark::DoNotOptimize(f.result.PlaneR);
  }
  state.SetLabel(EngineName(chain));
}
BENCHMARK(BM_RGBCurveRebake)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Arguments: engine, loop threads.
void BM_HeavyBakeAllInvalid(benchmark::State& state) {
  const bool chain = state.range(0) != 0;
  LoopThreads threads(state.range(1));
  Fixture f(chain, true);
  // The first bake of a process also builds tables made once (and takes the first run of an
  // iteration, there being few): it is left out as in the re-bake.
  testing::BakePreset(f.calc, f.result, kLevels);
  for (auto _ : state) {
    testing::InvalidateStagesFrom(f.calc, 0);
    testing::BakePreset(f.calc, f.result, kLevels);
    benchmark::DoNotOptimize(f.result.PlaneR);
  }
  state.SetLabel(HeavyLabel(chain, state.range(1)));
}
BENCHMARK(BM_HeavyBakeAllInvalid)
    ->ArgsProduct({{0, 1}, {1, 8}})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

// Arguments: engine, slider (index into kHeavySliders), loop threads.
void BM_HeavyRebake(benchmark::State& state) {
  const bool chain = state.range(0) != 0;
  const testing::THeavySlider& slider = testing::kHeavySliders[state.range(1)];
  LoopThreads threads(state.range(2));
  Fixture f(chain, true);
  testing::BakePreset(f.calc, f.result, kLevels);
  bool moved = false;
  for (auto _ : state) {
    moved = !moved;
    slider.Move(f.preset, moved);
    testing::InvalidateForSlider(f.calc, slider);
    testing::BakePreset(f.calc, f.result, kLevels);
    benchmark::DoNotOptimize(f.result.PlaneR);
  }
  state.SetLabel(HeavyLabel(chain, state.range(2)) + ", " + slider.Name);
}
void HeavyRebakeArgs(benchmark::internal::Benchmark* b) {
  for (int chain = 0; chain < 2; ++chain)
    for (int s = 0; s < static_cast<int>(std::size(testing::kHeavySliders)); ++s)
      for (int threads : {1, 8}) b->Args({chain, s, threads});
}
BENCHMARK(BM_HeavyRebake)->Apply(HeavyRebakeArgs)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace chromlet

BENCHMARK_MAIN();
