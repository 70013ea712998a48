// The graphics-card path against the processor path: a 33-level LUT applied to a 24-megapixel
// 16-bit preview into the 8-bit display image (TCLLUTProcessor against
// T3DLut::ProcessImage64To32 on one thread and on 8 row strips, as the renderer runs it), and
// the retouching filter's variable blur on a 1920 × 1080 image (processor passes against the
// OpenCL disc kernel, which makes its own context for every call), the radius search and the
// whole filter. On this machine the OpenCL device is PoCL's CPU driver; a graphics
// card changes the OpenCL figures, not the processor ones.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "bench/BenchLuts.h"
#include "lut/ImageRetouching.h"
#include "lut/Lib3DLUT.h"
#include "lut/Lib3DLUT_OpenCL.h"

namespace chromlet {
namespace {

struct ApplyFixture {
  T3DLut lut;
  TImage64 src;
  TImage32 dest;
  ApplyFixture() {
    constexpr int w = 6000, h = 4000;
    src.Init();
    dest.Init();
    src.Alloc(w, h);
    dest.Alloc(w, h);
    std::memset(dest.Data, 0, size_t(dest.Size) * 4);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const float u = float(x) / w, v = float(y) / h;
        src.Data[int64_t(y) * w + x] = {uint16_t(65535 * (0.5f + 0.5f * std::sin(9 * u + 3 * v))),
                                        uint16_t(65535 * v), uint16_t((x * 7 + y * 3) & 65535),
                                        65535};
      }
    bench::MakeGradedLut(lut, 33);
    LoadOpenCLLibrary();
  }
};

ApplyFixture& Apply() {
  static ApplyFixture f;
  return f;
}

void BM_ProcessImage64To32(benchmark::State& state) {
  ApplyFixture& f = Apply();
  const int threads = int(state.range(0));
  for (auto _ : state) {
    if (threads == 1) {
      f.lut.ProcessImage64To32(f.src, f.dest, true);
    } else {
      std::vector<std::thread> strips;
      const int rows = f.src.Height / threads;
      for (int k = 0; k < threads; ++k)
        strips.emplace_back([&, k] {
          const int first = k * rows, n = k == threads - 1 ? f.src.Height - first : rows;
          TImage64 s;
          TImage32 d;
          s.ViewRows(f.src, first, n);
          d.ViewRows(f.dest, first, n);
          f.lut.ProcessImage64To32(s, d, true);
        });
      for (auto& t : strips) t.join();
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * f.src.Size);
}
BENCHMARK(BM_ProcessImage64To32)->ArgName("threads")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenCLProcessImage32WithLUT(benchmark::State& state) {
  ApplyFixture& f = Apply();
  TCLLUTProcessor processor;
  if (!processor.Kernel) {
    state.SkipWithError("no OpenCL device");
    return;
  }
  processor.ProcessImage32WithLUT(f.src, f.dest, f.lut);  // first run outside the timing
  for (auto _ : state) {
    if (!processor.ProcessImage32WithLUT(f.src, f.dest, f.lut)) {
      state.SkipWithError("the kernel did not run");
      break;
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * f.src.Size);
  state.SetLabel(processor.DeviceName);
}
BENCHMARK(BM_OpenCLProcessImage32WithLUT)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 1920 × 1080 skin-like image whose alpha is a radius map of 0 to 40 pixels (× 100).
struct BlurFixture {
  TImage64 input;
  TImage64 work;
  BlurFixture() {
    constexpr int w = 1920, h = 1080;
    input.Init();
    work.Init();
    input.Alloc(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const float s = std::sin(x / 37.0f) * std::cos(y / 23.0f);
        const uint16_t v = uint16_t(40000 + 8000 * s + ((x * 131 + y * 71) % 1200));
        const int radius = (x / 48 + y / 27) % 41;
        input.Data[int64_t(y) * w + x] = {v, uint16_t(v * 0.8f), uint16_t(v * 0.65f),
                                          uint16_t(radius * 100)};
      }
    work.Copy(input);
    LoadOpenCLLibrary();
  }
};

BlurFixture& Blur() {
  static BlurFixture f;
  return f;
}

template <class TRun>
void RunOnFreshCopy(benchmark::State& state, TRun run) {
  BlurFixture& f = Blur();
  for (auto _ : state) {
    state.PauseTiming();
    f.work.Copy(f.input);
    state.ResumeTiming();
    run(f.work);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * f.input.Size);
}

void BM_VariableBlurCPU(benchmark::State& state) {
  RunOnFreshCopy(state, [](TImage64& img) { VariableBlurCPU(img, 0.01f); });
}
BENCHMARK(BM_VariableBlurCPU)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VariableBlurOpenCL(benchmark::State& state) {
  if (!OpenCLAvailable) {
    state.SkipWithError("no OpenCL");
    return;
  }
  RunOnFreshCopy(state, [](TImage64& img) { VariableBlur(img, 0.01f); });
}
BENCHMARK(BM_VariableBlurOpenCL)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FindBlackRadius(benchmark::State& state) {
  BlurFixture& f = Blur();
  TImage64 mask;
  mask.Init();
  mask.Copy(f.input);
  for (auto _ : state) {
    state.PauseTiming();
    // Sparse detail: a dot every 64 pixels each way.
    for (int y = 0; y < mask.Height; ++y)
      for (int x = 0; x < mask.Width; ++x) mask.Pixel(x, y).R = (x % 64 == 0 && y % 64 == 0) ? 65535 : 0;
    state.ResumeTiming();
    FindBlackRadius(mask, 300);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * mask.Size);
  mask.Dispose();
}
BENCHMARK(BM_FindBlackRadius)->Unit(benchmark::kMillisecond)->UseRealTime();

// The filter as the main window runs it (processor blur). With the OpenCL blur a CPU device
// needs minutes for the discs of up to 125 pixels; BM_VariableBlurOpenCL shows the kernel.
void BM_RetouchImage64(benchmark::State& state) {
  RunOnFreshCopy(state, [&](TImage64& img) {
    RetouchImage64(img, 5000, 2000, 300, 5, 5, 0.0f, 0, true, nullptr);
  });
}
BENCHMARK(BM_RetouchImage64)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace chromlet

BENCHMARK_MAIN();
