// The A/B grids' three equalisation commands of the real window, offscreen, on a 24 MP photo
// (and a 24 MP reference for the match): each analyses the image and lays the first A/B grid.
// The analysis runs on the loop threads: CPU is the whole process's, beside the wall time.
#include <benchmark/benchmark.h>

#include "bench/BenchWindow.h"
#include "mainwindow/gui/ChromletMain.h"

namespace chromlet {
namespace {

struct TWindow : TBenchWindow {
  TWindow() : TBenchWindow("abequalize", true) {
    form->LoadReferencePicture((folder + QStringLiteral("/photo24mp.png")).toStdU16String());
    Pump(200);
  }
};

TWindow& Window() {
  static TWindow* window = new TWindow();
  return *window;
}

void BM_EqualizeHue24MP(benchmark::State& state) {
  TChromletMainForm& f = *Window().form;
  for (auto _ : state) f.EqualizeHue1Click();
}
BENCHMARK(BM_EqualizeHue24MP)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_EqualizeAB24MP(benchmark::State& state) {
  TChromletMainForm& f = *Window().form;
  for (auto _ : state) f.EqualizeAB1Click();
}
BENCHMARK(BM_EqualizeAB24MP)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_MatchABToReference24MP(benchmark::State& state) {
  TChromletMainForm& f = *Window().form;
  for (auto _ : state) f.MatchABtoreference1Click();
}
BENCHMARK(BM_MatchABToReference24MP)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
}  // namespace chromlet

BENCHMARK_MAIN();
