// The tool pages of the real window, offscreen, with a 24 MP working image shown at 1400 x 900:
// binding every control, a page switch with its views refreshed, and from a change to the
// repainted preview for a Transform slider (Tag 3), a master slider's path (Tag 0) and an A/B
// dot drag (999); and one Hue-box drag step on a 32-division circular grid, with the heap
// allocations it makes counted.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>

#include "components/gui/DisplacementGrid.h"
#include "components/gui/GlyphScrollBarWithCaption.h"
#include "components/gui/KivRadioGroup.h"
#include "components/gui/LabelBox.h"
#include "grading/ChromletPresets.h"
#include "grading/LUTProcessing_Master.h"
#include "mainwindow/gui/ChromletMain.h"
#include "mainwindow/gui/DocumentMutex_Qt.h"
#include "platform/gui/MainThreadQt.h"
#include "bench/BenchWindow.h"

namespace {
std::atomic<int64_t> gAllocations{0};
}  // namespace

void* operator new(size_t n) {
  ++gAllocations;
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace chromlet {
namespace {

struct TWindow : TBenchWindow {
  TWindow() : TBenchWindow("pages", true) {}
};

TWindow& Window() {
  static TWindow* window = new TWindow();  // kept to the end: Qt's objects outlive the benchmarks
  return *window;
}

void BM_BindControlsToPreset(benchmark::State& state) {
  TChromletMainForm& f = *Window().form;
  for (auto _ : state) f.BindControlsToPreset();
}
BENCHMARK(BM_BindControlsToPreset)->Unit(benchmark::kMillisecond);

void BM_PageSwitchWithDirtyViews(benchmark::State& state) {
  TWindow& w = Window();
  TChromletMainForm& f = *w.form;
  int32_t page = 2;
  for (auto _ : state) {
    f.Distributions = {true, true, true, true, true, true, true};
    page = page == 2 ? 4 : 2;
    f.PagesRadioGroup->SetItemIndex(page);
    f.PageControl1->repaint();
  }
  f.PagesRadioGroup->SetItemIndex(2);
}
BENCHMARK(BM_PageSwitchWithDirtyViews)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TransformSliderToPreview(benchmark::State& state) {
  TWindow& w = Window();
  TGlyphScrollBarWithCaption& knob = *w.form->TransformSaturationKnob;
  int32_t v = 100;
  for (auto _ : state) {
    v = v == 100 ? 130 : 100;
    knob.SetValue(v);
    if (!w.WaitForPass()) state.SkipWithError("no pass");
  }
}
BENCHMARK(BM_TransformSliderToPreview)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);

void BM_MasterSliderToPreview(benchmark::State& state) {
  TWindow& w = Window();
  TChromletMainForm& f = *w.form;
  float v = 0.5f;
  for (auto _ : state) {
    v = v == 0.5f ? 0.6f : 0.5f;
    f.State.Preset->Master->Saturation->SetValue(v);
    f.GrandMasterOpacityScrollBarChange(nullptr);  // the master sliders' Tag 0
    if (!w.WaitForPass()) state.SkipWithError("no pass");
  }
}
BENCHMARK(BM_MasterSliderToPreview)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

void BM_ABDotDragToPreview(benchmark::State& state) {
  TWindow& w = Window();
  TChromletMainForm& f = *w.form;
  TDisplacementGridBox& box = *f.DisplacementGridBox1;
  T2DEnvelopeDots& g = *box.EditedGrid();
  const int32_t c = g.Cols / 2, r = g.Rows - 1;
  int32_t dx = 0;
  for (auto _ : state) {
    dx = dx == 0 ? 60 : 0;
    TDotPoint d = g.Dots[size_t(c)][size_t(r)];
    d.X = g.StartDots[size_t(c)][size_t(r)].X + dx;
    d.Pinned = 1;
    g.Dots[size_t(c)][size_t(r)] = d;
    g.Dirty = true;
    f.DisplacementGridBox1Change(&box);
    if (!w.WaitForPass()) state.SkipWithError("no pass");
  }
}
BENCHMARK(BM_ABDotDragToPreview)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);



// One step of a Hue-box drag over every dot of a 32-spoke, 12-ring grid (the preview request
// it makes included, the calculator and renderer held so the step is measured alone).
void BM_HueBoxDragStep(benchmark::State& state) {
  TWindow& w = Window();
  TChromletMainForm& f = *w.form;
  f.ABGridShapeRadioGroup->SetItemIndex(1);
  f.GridSizeRadioGroup->SetItemIndex(7);
  f.GridSizeRadioGroupClick();
  f.SetPageSwitch(2, true);
  f.SelectAll1Click();
  f.HueLabelBoxMouseDown();
  f.State.LutCalculator->Block();
  TLabelBox& hue = *f.HueLabelBox;
  const int32_t start = hue.Value();
  int32_t step = 0;
  int64_t allocations = 0;
  for (auto _ : state) {
    step = (step + 7) % 900;
    const int64_t before = gAllocations.load();
    hue.SetValue(start + step);
    allocations += gAllocations.load() - before;
  }
  f.HueLabelBoxChangeEnd();
  f.State.LutCalculator->Unblock();
  state.counters["allocations/step"] = benchmark::Counter(double(allocations) / double(state.iterations()));
  state.counters["dots"] = double(f.DisplacementGridBox1->EditedGrid()->DotCount());
}
BENCHMARK(BM_HueBoxDragStep)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace chromlet
BENCHMARK_MAIN();
