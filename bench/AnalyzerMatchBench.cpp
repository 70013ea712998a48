// The colour match analysis and matching on two 800 × 600 images (480,000 pixels each, the
// largest size analysed without halving): StartMatching (reduce, dither, profiles), DoMatching
// into one grid and into both (Double), and ReduceImageForMatching of a 3000 × 3000 image. The
// analyzer window's layout with every display on, and the swatch placement of 200 swatches.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "colour/RGBLabXYZ.h"
#include "grading/ChromletPresets.h"
#include "grading/Controller.h"
#include "grading/ControlledParameter.h"
#include "windows/ChromletAnalyzerWindow.h"
#include "windows/ColorMatchingProfile.h"

namespace chromlet {
namespace {

// Times the colour match without a window. BenchHost owns the preset the analysis works on and
// answers its callbacks at once, so no calculator or renderer adds to the figures. Picture makes
// repeatable images from a seed, MatchSetup hands two of them to the analysis, and each matching
// benchmark builds its own setup ahead of its timed loop. The calls follow the order
// PrepareSourceImages, StartMatching, DoMatching. The layout and swatch benchmarks use neither
// host nor images.
class BenchHost : public TColorMatchHost {
 public:
  BenchHost() : preset(&controllers) {}
  // Declared ahead of preset, whose constructor takes its address: members are built in this order
  // and destroyed in reverse, so the array outlives the preset.
  TControllersArray controllers;
  TChromletPreset preset;
  TChromletPreset* MatchPreset() override { return &preset; }
  void RaiseUpdateLock() override {}
  void LowerUpdateLock() override {}
  bool BlockCalculator() override { return true; }
  void UnblockCalculator() override {}
  void InvalidateStages(int32_t) override {}
  bool MapThroughStage(int32_t, TImage32&) override { return true; }
  void UpdateImageSync() override {}
  void RequestImage() override {}
};

// A smooth photograph-like image: hue and lightness gradients plus noise.
TImage32 Picture(int32_t w, int32_t h, uint32_t seed, float hueTurn) {
  TImage32 img{};
  img.Alloc(w, h);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> noise(-6, 6);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // One full turn of hue across the width. With w = 800, x = 200 and no hueTurn the angle is a
      // quarter turn; a hueTurn of 0.1 shifts the hues by a tenth of the width.
      const float a = (float(x) / float(w) + hueTurn) * 6.2831853f;
      // Runs from 60 to just under 180, so the swing of 50 and the noise of 6 keep the channels
      // between about 4 and 236, clear of the clamp.
      const float l = 60 + 120 * float(y) / float(h);
      auto c = [&](float v) { return uint8_t(std::clamp(int(v) + noise(rng), 0, 255)); };
      // Braced values are evaluated left to right, so the three noise draws have a fixed order and
      // a seed gives the same picture on each run.
      img.Pixel(x, y) = {c(l + 50 * std::sin(a + 2.1f)), c(l + 50 * std::sin(a + 4.2f)), c(l + 50 * std::sin(a)), 255};
    }
  // The pixels now belong to the caller, who frees them with Dispose.
  return img;
}

struct MatchSetup {
  BenchHost host;
  TColorMatchAnalysis analysis;
  TColorMatchSettings settings;
  TImage32 src = Picture(800, 600, 1, 0), ref = Picture(800, 600, 2, 0.1f);
  MatchSetup() {
    SelectColorModel(kDefaultGridColorModel);
    analysis.PrepareSourceImages(src, ref);
  }
  ~MatchSetup() {
    src.Dispose();
    ref.Dispose();
  }
};

void BM_StartMatching480k(benchmark::State& state) {
  MatchSetup s;
  for (auto _ : state) benchmark::DoNotOptimize(s.analysis.StartMatching(s.host, s.settings));
  // Both images count: 960,000 pixels an iteration.
  state.SetItemsProcessed(state.iterations() * 2 * 800 * 600);
}
BENCHMARK(BM_StartMatching480k)->Unit(benchmark::kMillisecond);

void BM_DoMatching(benchmark::State& state) {
  MatchSetup s;
  s.settings.Double = state.range(0) != 0;
  // Run once outside the loop, with Double already set, so that only DoMatching is timed.
  s.analysis.StartMatching(s.host, s.settings);
  for (auto _ : state) benchmark::DoNotOptimize(s.analysis.DoMatching(s.host, s.settings));
}
BENCHMARK(BM_DoMatching)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ReduceImage3000(benchmark::State& state) {
  TImage32 big = Picture(3000, 3000, 3, 0);
  for (auto _ : state) {
    TImage32 small = ReduceImageForMatching(big);
    benchmark::DoNotOptimize(small.Data);
    // Each round allocates a new reduced image; without this the memory would grow with the
    // iteration count. The release is part of the measured time.
    small.Dispose();
  }
  big.Dispose();
}
BENCHMARK(BM_ReduceImage3000)->Unit(benchmark::kMillisecond);

void BM_LayoutAnalyzerAllOn(benchmark::State& state) {
  TAnalyzerLayoutInput in;
  in.WindowWidth = in.ClientWidth = 1556;
  in.On.fill(true);
  in.LocalSwatches = 20;
  in.GlobalSwatches = 20;
  for (auto _ : state) benchmark::DoNotOptimize(LayoutAnalyzer(in));
}
BENCHMARK(BM_LayoutAnalyzerAllOn);

void BM_PlaceSwatches200(benchmark::State& state) {
  std::vector<TSwatchState> sw(200);
  // Every third swatch, from index 0, is not local: 67 of the 200, mixed among 133 local ones.
  for (size_t i = 0; i < sw.size(); ++i) sw[i].Local = i % 3 != 0;
  int32_t rows = 0;
  for (auto _ : state) benchmark::DoNotOptimize(PlaceSwatches(sw, 600, 0, rows));
}
BENCHMARK(BM_PlaceSwatches200);

}  // namespace
}  // namespace chromlet

BENCHMARK_MAIN();
