// Speed of baking a preset into the 33-level result, in both engines: the default preset with
// every cached stage invalid (a new preset or LUT size), and the re-bake after one RGB curve
// moved, which is what a slider drag asks for at display rate.
#include <benchmark/benchmark.h>

#include "grading/ChromletPresets.h"
#include "grading/Controller.h"
#include "lut/Lib3DLUT.h"
#include "tests/support/PresetBake.h"

namespace chromlet {
namespace {

constexpr int kLevels = 33;

struct Fixture {
  explicit Fixture(bool chain) : engine(chain), preset(&controllers) {
    calc.Preset = &preset;
    calc.SetStageLutSize(kLevels);
  }
  testing::EngineSwitch engine;
  TControllersArray controllers;
  TChromletPreset preset;
  TChromletPresetCalculator calc;
  T3DLut result;
};

void BM_DefaultBakeAllInvalid(benchmark::State& state) {
  Fixture f(state.range(0) != 0);
  for (auto _ : state) {
    testing::InvalidateStagesFrom(f.calc, 0);
    testing::BakePreset(f.calc, f.result, kLevels);
    benchmark::DoNotOptimize(f.result.PlaneR);
  }
  state.SetLabel(state.range(0) ? "effect chain" : "fixed order");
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
  state.SetLabel(chain ? "effect chain" : "fixed order");
}
BENCHMARK(BM_RGBCurveRebake)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace chromlet

BENCHMARK_MAIN();
