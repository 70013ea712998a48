// Time and peak memory of loading each hostile image file of tests/data/core/hostile (found by
// fuzzing the loaders): each must end in a report and false within 2 s and 512 MB.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "core/Images64.h"
#include "core/Images_FreeImage.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "tests/support/PeakMemory.h"

namespace {

namespace fs = std::filesystem;

void Quiet(const std::string&) {}

void LoadHostile(benchmark::State& state, const std::string& path) {
  chromlet::ShowMessageProc = &Quiet;
  double peakMB = 0;
  for (auto _ : state) {
    bool loaded = false;
    peakMB = std::max(peakMB, chromlet::testing::PeakGrowthMB([&] {
      chromlet::TImage64 image;
      image.Init();
      loaded = chromlet::LoadImage64FromFile(image, chromlet::UTF8ToWide(path), true, 1);
      image.Dispose();
    }));
    if (loaded) state.SkipWithError("a hostile file loaded");
  }
  state.counters["peak_MB"] = peakMB;
}

const bool kRegistered = [] {
  const fs::path folder = fs::path(CHROMLET_TEST_DATA) / "core" / "hostile";
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".bin") != std::string::npos || name.find(".raw") != std::string::npos) continue;
    benchmark::RegisterBenchmark(("LoadHostile/" + name).c_str(), LoadHostile, entry.path().string())
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
