// Speed of the scopes on a 24-megapixel and a 2-megapixel 8-bit frame, on 1 and 8 strips: the
// waveform and parade (512 × 259), the vectorscope (512 × 259), the RGB and hue histograms; the
// view modes 1 and 9 on 2 megapixels; the colour plane of every grid model at 256 × 256.
// SCOPESBENCH_RAW (RGBA bytes, SCOPESBENCH_WIDTH × SCOPESBENCH_HEIGHT) replaces the built-in
// 24-megapixel frame, so that ffmpeg_scopes_compare.py times both programs on one input.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include "colour/RGBLabXYZ.h"
#include "components/Histograms.h"
#include "components/Images_ViewChannels.h"
#include "components/StripWorkers.h"

namespace chromlet {
namespace {

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v != nullptr ? std::atoi(v) : fallback;
}

// A photo-like frame: smooth gradients, a flat band and texture.
void FillFrame(TImage32& image) {
  for (int32_t y = 0; y < image.Height; ++y)
    for (int32_t x = 0; x < image.Width; ++x) {
      const float u = float(x) / float(image.Width), v = float(y) / float(image.Height);
      image.Pixel(x, y) = {uint8_t(255 * (0.5f + 0.5f * std::sin(9 * u + 3 * v))),
                           uint8_t(255 * v * (0.8f + 0.2f * std::cos(40 * u))),
                           uint8_t(u < 0.3f ? 250 : (x * 7 + y * 3) % 256), 255};
    }
}

struct TFrame {
  TImage32 image;
  explicit TFrame(int megapixels) {
    image.Init();
    int w = megapixels == 24 ? 6000 : 1920, h = megapixels == 24 ? 4000 : 1080;
    const char* raw = megapixels == 24 ? std::getenv("SCOPESBENCH_RAW") : nullptr;
    if (raw) {
      w = EnvInt("SCOPESBENCH_WIDTH", w);
      h = EnvInt("SCOPESBENCH_HEIGHT", h);
    }
    image.Alloc(w, h);
    bool loaded = false;
    if (raw)
      if (std::FILE* f = std::fopen(raw, "rb")) {
        // The file is R, G, B, A; the image B, G, R, A.
        loaded = std::fread(image.Data, 4, size_t(image.Size), f) == size_t(image.Size);
        std::fclose(f);
        for (int32_t i = 0; loaded && i < image.Size; ++i) std::swap(image.Data[i].B, image.Data[i].R);
      }
    if (!loaded) FillFrame(image);
  }
  ~TFrame() { image.Dispose(); }
};

TFrame& Frame(int megapixels) {
  static std::map<int, std::unique_ptr<TFrame>> frames;
  auto& f = frames[megapixels];
  if (!f) f = std::make_unique<TFrame>(megapixels);
  return *f;
}

struct TScope {
  TImage32 image;
  TScope(int w, int h) {
    image.Init();
    image.Alloc(w, h);
    image.Clear();
  }
  ~TScope() { image.Dispose(); }
};

// Arguments: megapixels, threads.
template <typename F>
void RunScope(benchmark::State& state, F f) {
  TFrame& frame = Frame(int(state.range(0)));
  const int saved = ScopeThreads();
  SetScopeThreads(int(state.range(1)));
  for (auto _ : state) {
    f(frame.image);
    benchmark::ClobberMemory();
  }
  SetScopeThreads(saved);
  state.SetItemsProcessed(state.iterations() * frame.image.Size);
}

void BM_BuildWaveform(benchmark::State& state) {
  TScope scope(512, 259);
  RunScope(state, [&](const TImage32& src) { BuildWaveform(src, scope.image, true); });
}
void BM_BuildRGBParade(benchmark::State& state) {
  TScope scope(512, 259);
  RunScope(state, [&](const TImage32& src) { BuildRGBParade(src, scope.image, true); });
}
void BM_BuildVectorscope(benchmark::State& state) {
  TScope scope(512, 259);
  RunScope(state, [&](const TImage32& src) { BuildVectorscope(src, scope.image, false, false, 0, 1); });
}
void BM_CalcRGBHistograms(benchmark::State& state) {
  TSample32 luma(256), r(256), g(256), b(256);
  RunScope(state, [&](const TImage32& src) { CalcRGBHistograms(src, &luma, r, g, b, 0); });
}
void BM_CalcHueHistogram(benchmark::State& state) {
  TSample32 hue(256);
  TImage64 strip;
  strip.Init();
  strip.Alloc(256, 1);
  RunScope(state, [&](const TImage32& src) { CalcHueHistogram(src, strip, hue); });
  strip.Dispose();
}

#define SCOPE_ARGS(bm)                                                                                      \
  BENCHMARK(bm)->ArgNames({"mp", "threads"})->Args({24, 1})->Args({24, 8})->Args({2, 1})->Args({2, 8}) \
      ->Unit(benchmark::kMillisecond)->UseRealTime()
SCOPE_ARGS(BM_BuildWaveform);
SCOPE_ARGS(BM_BuildRGBParade);
SCOPE_ARGS(BM_BuildVectorscope);
SCOPE_ARGS(BM_CalcRGBHistograms);
SCOPE_ARGS(BM_CalcHueHistogram);

// The renderer's per-frame view mode over a 2-megapixel display image (restored each round
// outside the timing would cost as much as the mode, so the modes run on their own output).
void BM_ImageApplyViewMode(benchmark::State& state) {
  TFrame& frame = Frame(2);
  TImage32 work;
  work.Init();
  work.Copy(frame.image, true);
  work.MarginLeft = work.MarginRight = 0;
  for (auto _ : state) {
    ImageApplyViewMode(work, TViewMode(state.range(0)));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * work.Size);
  work.Dispose();
}
BENCHMARK(BM_ImageApplyViewMode)->ArgName("mode")->Arg(1)->Arg(9)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DrawModelPlane32(benchmark::State& state) {
  const uint8_t saved = CurrentColorModel().Model;
  SelectColorModel(uint8_t(state.range(0)));
  TScope plane(256, 256);
  for (auto _ : state) {
    DrawModelPlane32(plane.image, false, 50);
    benchmark::ClobberMemory();
  }
  state.SetLabel(ColorModelRecordOf(uint8_t(state.range(0))) ? std::to_string(state.range(0)) : "");
  SelectColorModel(saved);
}
BENCHMARK(BM_DrawModelPlane32)->ArgName("model")->DenseRange(0, 15)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace chromlet

BENCHMARK_MAIN();
