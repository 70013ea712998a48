// The Look Manager's tick (a 33-point .cube loaded, applied to a 300 × 225 thumbnail, tagged
// and described), its grid and filters over 2,000 items, and the smoothing dialog's methods
// at 33 points, 20 iterations.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/BenchLuts.h"
#include "core/UnicodeText.h"
#include "windows/ChromletLutManager.h"
#include "windows/ChromletSmoothDlg.h"

namespace chromlet {
namespace {

// Measures the Look Manager's work without opening a window: a tick on a real file, the layout and
// filter logic on made-up items, and the smoothing methods. CubeFile writes the sample look to the
// temporary directory on its first call and returns the same path afterwards. BM_LookManagerTick
// asks for that path before its loop, so writing the file is not timed while reading it is.
std::u16string CubeFile() {
  static const std::string path = [] {
    const std::string p = (std::filesystem::temp_directory_path() / "chromlet_bench_look.cube").string();
    T3DLut lut;
    bench::MakeGradedLut(lut, 33, 0.01f);
    lut.Save3dLutCube(UTF8ToWide(p), nullptr, "bench", "");
    return p;
  }();
  return UTF8ToWide(path);
}

void BM_LookManagerTick(benchmark::State& state) {
  TImage32 reduced, out;
  reduced.Init();
  out.Init();
  reduced.Realloc(300, 225);
  // The casts wrap at 256, which keeps the colours varied across the thumbnail: at i = 40 the
  // first channel is 280 - 256 = 24.
  for (int32_t i = 0; i < reduced.Size; ++i)
    reduced.Data[i] = TBGRAPixel32{uint8_t(i * 7), uint8_t(i * 3), uint8_t(i), 255};
  out.Realloc(300, 225);
  const std::u16string file = CubeFile();
  for (auto _ : state) {
    // A new object for each pass makes the load start from an empty LUT, so construction and
    // destruction are part of the measured time.
    T3DLUTWithStatistics lut;
    lut.LoadFromFile(file, false, nullptr, 0, false);
    lut.ProcessImage(reduced, out, false);
    lut.Calctags();
    benchmark::DoNotOptimize(LutDescription(lut));
  }
  reduced.Dispose();
  out.Dispose();
}
BENCHMARK(BM_LookManagerTick)->Unit(benchmark::kMillisecond);

void BM_ArrangeGeometry2000(benchmark::State& state) {
  TLutFilters filters;
  filters.Enabled = true;
  filters.InputCurveNames = {"Any", "Off", "LogC"};
  for (int k = 0; k < kLutFilterListCount; ++k) filters.Selected[k].assign(kLutFilterItems[k], true);
  filters.Colors.assign(kLutColorFilterItems, true);
  const std::string description =
      "LUT Name: x\nLUT Input curve: \nAuto Tags: Normal-Saturation SkinTonePreserve SkinTonePreserveL Warm "
      "Normal-Contrast NoHueChanges Usual-Red Usual-Yellow Little-Green Usual-Cyan Much-Blue Usual-Purple\nUser Tags: ";
  for (auto _ : state) {
    const TThumbnailGrid grid = ArrangeGrid(1000, 700, 300, 225);
    int32_t position = 0;
    for (int i = 0; i < 2000; ++i) {
      if (!LutItemVisible(false, "/LOOKS/LOOK.CUBE", "LOOK", true, description, filters)) continue;
      // position advances only for items that pass the filter, so visible thumbnails fill the grid
      // without gaps: if items 0 and 2 are visible, they take places 0 and 1. The final count then
      // sets the scroll range.
      benchmark::DoNotOptimize(ThumbnailRect(grid, position++, 300, 225, 0));
    }
    benchmark::DoNotOptimize(ScrollRange(grid, position));
  }
}
BENCHMARK(BM_ArrangeGeometry2000)->Unit(benchmark::kMillisecond);

void BM_SmoothMethod33x20(benchmark::State& state) {
  T3DLut source, smoothed;
  bench::MakeGradedLut(source, 33, 0.02f);
  TSmoothSettings settings;
  settings.Method = static_cast<TSmoothMethod>(state.range(0));
  settings.Iterations = 20;
  settings.ProtectNeutrals = state.range(1) != 0;
  // The number cast to TSmoothMethod also indexes the name table, so the names must stay in the
  // order of the enum values.
  state.SetLabel(std::string(kSmoothMethodNames[state.range(0)]) + (settings.ProtectNeutrals ? ", protected" : ""));
  for (auto _ : state) ApplyLutSmoothing(source, smoothed, settings);
}
// Nine methods, 0 to 8 inclusive, each without and with neutral protection, give 18 runs.
BENCHMARK(BM_SmoothMethod33x20)->ArgsProduct({benchmark::CreateDenseRange(0, 8, 1), {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace chromlet

BENCHMARK_MAIN();
