// The 16-bit blur on a working-image size, and the raw and 16-bit file round trips.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/Images64_Draw.h"
#include "core/Images_FreeImage.h"
#include "core/UnicodeText.h"

namespace {

using namespace chromlet;

// A repeatable pattern with different slopes per channel. At 4000 × 3000 nothing wraps: red ends
// at 3999 * 13 = 51987 and green at 2999 * 17 = 50983.
void FillPhoto(TImage64& image) {
  for (int32_t y = 0; y < image.Height; ++y)
    for (int32_t x = 0; x < image.Width; ++x)
      image.Pixel(x, y) = {uint16_t(x * 13), uint16_t(y * 17), uint16_t((x ^ y) * 7), 65535};
}

// 12 megapixels, sigma 2 (15 taps) and 8 (37 taps).
void BM_GaussianBlur(benchmark::State& state) {
  TImage64 image;
  image.Init();
  image.Alloc(4000, 3000);
  FillPhoto(image);
  for (auto _ : state) {
    // The blur works in place, so each iteration smooths the result of the one before; the picture
    // is not refilled.
    GaussianBlur(image, float(state.range(0)));
    benchmark::DoNotOptimize(image.Data[0]);
  }
  state.SetItemsProcessed(state.iterations() * image.Size);
  image.Dispose();
}
BENCHMARK(BM_GaussianBlur)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_Save16BitTiffAndLoad(benchmark::State& state) {
  TImage64 image, back;
  image.Init();
  back.Init();
  image.Alloc(2000, 1500);
  FillPhoto(image);
  const std::string file = (std::filesystem::temp_directory_path() / "chromlet_bench16.tif").string();
  for (auto _ : state) {
    // One iteration is a save and a load together, and each pixel counts once in the throughput.
    // The same file is overwritten every time, and back is reused as the target, then disposed of
    // after the loop.
    SaveImage64ToFile(image, UTF8ToWide(file), {});
    LoadImage64FromFile(back, UTF8ToWide(file), false, 1);
    benchmark::DoNotOptimize(back.Data);
  }
  state.SetItemsProcessed(state.iterations() * image.Size);
  std::filesystem::remove(file);
  image.Dispose();
  back.Dispose();
}
BENCHMARK(BM_Save16BitTiffAndLoad)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
