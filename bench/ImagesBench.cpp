// Hot conversions of the image buffers on a 24-megapixel picture (6000 × 4000): 16-bit to
// 8-bit display copies, 8-bit to 16-bit, and the renderer's split into strip views with one
// worker thread per band.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "core/Images.h"
#include "core/Images64.h"
#include "core/ImagesVBPP.h"

namespace {

using namespace chromlet;

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;

void FillImage64(TImage64& img) {
  uint32_t v = 12345;
  for (int32_t i = 0; i < img.Size; ++i) {
    v = v * 1664525u + 1013904223u;
    img.Data[i] = {uint16_t(v), uint16_t(v >> 8), uint16_t(v >> 16), 65535};
  }
}

// An image record owned for the length of one benchmark; empty, or allocated at the given size.
template <class TImage>
struct TBenchImage : TImage {
  TBenchImage() { this->Init(); }
  TBenchImage(int32_t width, int32_t height) : TBenchImage() { this->Alloc(width, height); }
  TBenchImage(const TBenchImage&) = delete;
  TBenchImage& operator=(const TBenchImage&) = delete;
  ~TBenchImage() { this->Dispose(); }
};

// The full-size 16-bit picture of pseudo-random colours.
struct TFilledImage64 : TBenchImage<TImage64> {
  TFilledImage64() : TBenchImage(kWidth, kHeight) { FillImage64(*this); }
};

void BM_Image64ToImage32(benchmark::State& state) {
  TFilledImage64 src;
  TBenchImage<TImage32> dst;
  src.CopyToImage32(dst);  // allocated and touched outside the timing
  for (auto _ : state) {
    src.CopyToImage32(dst);
    benchmark::DoNotOptimize(dst.Data);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(src.Size));
  state.SetBytesProcessed(state.iterations() * int64_t(src.Size) * 12);
}
BENCHMARK(BM_Image64ToImage32)->Unit(benchmark::kMillisecond);

// The plain per-pixel loop, for comparison with the vector path above.
void BM_Image64ToImage32Scalar(benchmark::State& state) {
  TFilledImage64 src;
  TBenchImage<TImage32> dst(kWidth, kHeight);
  for (auto _ : state) {
    const TRGBAPixel64* s = src.Data;
    TBGRAPixel32* d = dst.Data;
    for (int32_t i = 0; i < src.Size; ++i) {
      const TRGBAPixel64 p = s[i];
      d[i] = {uint8_t(p.B >> 8), uint8_t(p.G >> 8), uint8_t(p.R >> 8), uint8_t(p.A >> 8)};
      benchmark::DoNotOptimize(d);  // keeps the compiler from vectorising it away
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(src.Size));
}
BENCHMARK(BM_Image64ToImage32Scalar)->Unit(benchmark::kMillisecond);

void BM_Image32ToImage64(benchmark::State& state) {
  TFilledImage64 big;
  TBenchImage<TImage32> src;
  big.CopyToImage32(src);
  big.CopyFromImage32(src);
  for (auto _ : state) {
    big.CopyFromImage32(src);
    benchmark::DoNotOptimize(big.Data);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(src.Size));
}
BENCHMARK(BM_Image32ToImage64)->Unit(benchmark::kMillisecond);

// The renderer's pattern: 8 workers, each with its own view pair onto a disjoint band.
void BM_ImageVBPPStripViews(benchmark::State& state) {
  const int32_t workers = int32_t(state.range(0));
  TImageVBPP preview;
  preview.Realloc(kWidth, kHeight, true);
  FillImage64(preview.Image64);
  TImageVBPP display;
  display.Realloc(kWidth, kHeight, false);
  preview.CopyToImage32(display.Image32);
  std::vector<TImageVBPP> sourceViews(static_cast<size_t>(workers));
  std::vector<TImageVBPP> targetViews(static_cast<size_t>(workers));
  for (auto _ : state) {
    std::vector<std::thread> threads;
    const int32_t band = (kHeight + workers - 1) / workers;
    for (int32_t w = 0; w < workers; ++w) {
      preview.ViewRows(sourceViews[size_t(w)], w * band, band);
      display.ViewRows(targetViews[size_t(w)], w * band, band);
      threads.emplace_back([&, w] {
        sourceViews[size_t(w)].CopyToImage32(targetViews[size_t(w)].Image32);
      });
    }
    for (auto& t : threads) t.join();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_ImageVBPPStripViews)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Image64FilterMedian(benchmark::State& state) {
  TBenchImage<TImage64> img(kWidth, kHeight / 8);  // one strip's worth; the whole scales linearly
  FillImage64(img);
  for (auto _ : state) {
    img.FilterMedian();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(img.Size));
}
BENCHMARK(BM_Image64FilterMedian)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
