// The Mask page, the Volume page's luminance curve and the block diagram of the real window,
// offscreen: the key histograms behind the mask curves over a 24 MP processing image, one
// redraw of the 3D mask view as a drag step makes it, the version-1 diagram, a switch to the
// Mask page and "Make Luminance curve" over a 1920 x 1080 view.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "components/gui/KivComboBox.h"
#include "components/gui/KivImage.h"
#include "components/gui/KivRadioGroup.h"
#include "grading/ChromletPresets.h"
#include "grading/models/EnvGraphDots.h"
#include "mainwindow/gui/ChromletMain.h"
#include "mainwindow/gui/DocumentMutex_Qt.h"
#include "platform/gui/MainThreadQt.h"
#include "bench/BenchWindow.h"

namespace chromlet {
namespace {

struct TWindow : TBenchWindow {
  TWindow() : TBenchWindow("toolpages", false) {}
  // A processing image of the size, a smooth photo-like pattern, alpha opaque.
  void SetViewSource(int32_t w, int32_t h) {
    form->State.RendererBlock();
    TImageVBPP& v = form->State.ViewSource;
    v.Realloc(w, h, true);
    for (int32_t y = 0; y < h; ++y) {
      TRGBAPixel64* row = v.Image64.Row(y);
      for (int32_t x = 0; x < w; ++x)
        row[x] = {uint16_t(x * 65535 / w), uint16_t(y * 65535 / h), uint16_t(((x * 7 + y * 13) & 0xFF) * 257), 65535};
    }
  }
};

// The process's user and system CPU time in ms: the loop threads' share as well.
double ProcessCpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (double(u.ru_utime.tv_sec) + double(u.ru_stime.tv_sec)) * 1e3 +
         (double(u.ru_utime.tv_usec) + double(u.ru_stime.tv_usec)) * 1e-3;
}

TWindow& Window() {
  static TWindow* window = new TWindow();
  return *window;
}

void BM_CalcMaskChannelHistogram24MP(benchmark::State& state) {
  TWindow& w = Window();
  TChromletMainForm& f = *w.form;
  f.PagesRadioGroup->SetItemIndex(6);
  w.Pump(50);
  f.State.UpdateImage(true, true);  // the mask key LUTs
  w.SetViewSource(6000, 4000);
  const double cpu = ProcessCpuMs();
  for (auto _ : state) f.CalcMaskChannelHistogram();
  state.counters["process_cpu_ms"] = benchmark::Counter(ProcessCpuMs() - cpu, benchmark::Counter::kAvgIterations);
  w.SetViewSource(1400, 900);
}
BENCHMARK(BM_CalcMaskChannelHistogram24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DrawHSLMaskImageDragStep(benchmark::State& state) {
  TWindow& w = Window();
  TChromletMainForm& f = *w.form;
  f.PagesRadioGroup->SetItemIndex(6);
  f.Mask1ChannelComboBoxController->SetSelectorPosition(22);
  f.Mask3DExpandGlyphSwitchClick(3);  // a full mask draws every node
  w.Pump(50);
  int32_t x = 0;
  for (auto _ : state) {
    f.LutHSLMaskImage->XShift = (x += 7);
    f.LutHSLMaskImageDragged();
  }
}
BENCHMARK(BM_DrawHSLMaskImageDragStep)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DrawSignalPathVersion1(benchmark::State& state) {
  TChromletMainForm& f = *Window().form;
  for (auto _ : state) f.DrawSignalPath();
}
BENCHMARK(BM_DrawSignalPathVersion1)->Unit(benchmark::kMicrosecond);

void BM_SwitchToTheMaskPage(benchmark::State& state) {
  TWindow& w = Window();
  TChromletMainForm& f = *w.form;
  for (auto _ : state) {
    f.Distributions.MaskDirty = true;
    f.PagesRadioGroup->SetItemIndex(6);
    f.PageControl1->repaint();
    state.PauseTiming();
    f.PagesRadioGroup->SetItemIndex(2);
    f.PageControl1->repaint();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SwitchToTheMaskPage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MakeLuminanceCurve1080p(benchmark::State& state) {
  TWindow& w = Window();
  TChromletMainForm& f = *w.form;
  w.SetViewSource(1920, 1080);
  for (auto _ : state) {
    TEnvelopeDots curve;
    f.MakeLuminanceCurveInto(curve);
    benchmark::DoNotOptimize(curve.Count);
  }
}
BENCHMARK(BM_MakeLuminanceCurve1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace chromlet

BENCHMARK_MAIN();
