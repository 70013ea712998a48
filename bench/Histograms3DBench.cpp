// Palette clustering as the main window runs it (64 bins per axis, 21 colours, at most 442
// steps) on a 6000 × 4000 ImageMagick "plasma:" image: the time of one IterateClusters step,
// the number of steps to settle, and the whole request.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/Images64.h"
#include "core/Images_FreeImage.h"
#include "core/UnicodeText.h"
#include "matching/Histograms3D.h"

namespace chromlet {
namespace {

constexpr int32_t kBins = 64;
constexpr int32_t kColours = 21;
// 21 × 21 + 1 = 442: the upper limit on IterateClusters calls in one palette request, for a
// clustering that does not settle sooner.
constexpr int kMaxSteps = kColours * kColours + 1;

// Loaded on the first call and shared by both benchmarks. The PNG stays in the temporary
// directory, so a later run skips the slow generation, and the fixed seed makes a regenerated
// picture comparable. If convert fails, the record comes back as Init left it, which the callers
// detect by its null Data.
const TImage64& PlasmaImage() {
  static TImage64 image = [] {
    TImage64 im;
    im.Init();
    const std::string file =
        (std::filesystem::temp_directory_path() / "chromlet_bench_plasma_6000x4000.png").string();
    if (!std::filesystem::exists(file)) {
      const std::string command =
          "/usr/bin/convert -seed 21 -size 6000x4000 plasma: PNG24:'" + file + "'";
      if (std::system(command.c_str()) != 0) return im;
    }
    LoadImage64FromFile(im, UTF8ToWide(file), false, 1.0f);
    return im;
  }();
  return image;
}

int OccupiedBins(const THistogram3D& h) {
  int n = 0;
  for (const int16_t c : h.Bins) n += c != 0;
  return n;
}

void BM_IterateClustersStep(benchmark::State& state) {
  const TImage64& image = PlasmaImage();
  if (!image.Data) {
    state.SkipWithError("ImageMagick could not make the plasma image");
    return;
  }
  THistogram3D h(kBins);
  h.AddImage(image);
  h.PrepareClusters(kColours);
  int steps = 0;
  for (auto _ : state) {
    // A false return means that the clusters have settled. They are then prepared afresh with the
    // clock stopped, so the loop can go on timing single steps for as many iterations as the
    // library wants.
    if (!h.IterateClusters()) {
      state.PauseTiming();
      h.PrepareClusters(kColours);
      state.ResumeTiming();
    }
    ++steps;
  }
  state.counters["occupied bins"] = OccupiedBins(h);
}
BENCHMARK(BM_IterateClustersStep)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PaletteRequest(benchmark::State& state) {
  const TImage64& image = PlasmaImage();
  if (!image.Data) {
    state.SkipWithError("ImageMagick could not make the plasma image");
    return;
  }
  THistogram3D h(kBins);
  int steps = 0;
  for (auto _ : state) {
    h.Clear();
    h.AddImage(image);
    h.PrepareClusters(kColours);
    // Starting at 1 makes steps equal the number of IterateClusters calls, including the last one:
    // a first call that returns false leaves 1, and the limit stops the loop after call 442.
    steps = 1;
    while (h.IterateClusters() && steps < kMaxSteps) ++steps;
    h.FreeLabels();
  }
  state.counters["steps"] = steps;
  state.counters["occupied bins"] = OccupiedBins(h);
}
BENCHMARK(BM_PaletteRequest)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace chromlet

BENCHMARK_MAIN();
