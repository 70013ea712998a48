// What the analyzer feed adds to a renderer pass on a 1920 × 1080 view, every scope on, and
// the histogram alone.
#include <benchmark/benchmark.h>

#include "mainwindow/ChromletMain_AnalyzerFeed.h"

namespace chromlet {
namespace {

// Feeds CalcAnalyzer a synthetic view and times the whole call. View fills a 16-bit source and an
// 8-bit output with gradients and sets up a default LUT; the benchmark keeps it static, so it is
// built once and both runs use it.
struct View {
  TImageVBPP Source;
  TImage32 Output{};
  T3DLut Lut;
  View() {
    Source.Realloc(1920, 1080, true);
    Output.Realloc(1920, 1080);
    for (int32_t y = 0; y < 1080; ++y)
      for (int32_t x = 0; x < 1920; ++x) {
        // The factors keep the first two channels within 16 bits without wrapping: 1919 × 34 =
        // 65,246 and 1079 × 60 = 64,740.
        Source.Image64.Pixel(x, y) = {uint16_t(x * 34), uint16_t(y * 60), uint16_t((x ^ y) * 23), 65535};
        Output.Pixel(x, y) = {uint8_t(x), uint8_t(y), uint8_t(x ^ y), 255};
      }
    Lut.SetSize(33);
    Lut.SetDefault();
  }
};

void BM_CalcAnalyzer(benchmark::State& state) {
  static View v;
  TAnalyzerSettings s;
  s.FormShown = s.AnalyzerVisible = s.Histogram = true;
  // Argument 0 leaves only the histogram on; 1 adds the other scopes.
  if (state.range(0) != 0) {
    s.Waveform = s.Vectorscope = s.Averages = s.ColorSort = s.ColorCircle = s.LutStatistics = s.LutCurves = true;
    s.WaveformWidth = 512;
    s.WaveformHeight = 257;
  }
  TAnalyzerInputs in;
  in.ViewOutput = &v.Output;
  in.ViewSource = &v.Source;
  in.ResultLut = &v.Lut;
  // Declared outside the loop, so the passes reuse one set of buffers.
  TAnalyzerBuffers b;
  for (auto _ : state) benchmark::DoNotOptimize(CalcAnalyzer(false, s, in, b));
}
BENCHMARK(BM_CalcAnalyzer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace chromlet

BENCHMARK_MAIN();
