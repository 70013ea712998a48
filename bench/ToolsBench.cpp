// The on-image tools and the Curves page of the real window, offscreen, with a 24 MP working
// image shown at 1400 x 900: a Grey target press to the repainted preview, a switch to the Curves
// page with its histograms, and auto black on the 24 MP source.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "components/gui/KivRadioGroup.h"
#include "components/gui/ImageWithZoom.h"
#include "grading/ChromletPresets.h"
#include "mainwindow/gui/ChromletMain.h"
#include "mainwindow/gui/DocumentMutex_Qt.h"
#include "platform/gui/MainThreadQt.h"
#include "bench/BenchWindow.h"

namespace chromlet {
namespace {


struct TWindow : TBenchWindow {
  TWindow() : TBenchWindow("tools", true) {}
};

TWindow& Window() {
  static TWindow* window = new TWindow();  // kept to the end: Qt's objects outlive the benchmarks
  return *window;
}

void Click(TChromletMainForm& f) {
  const QPoint at = f.ImageWithZoom1->rect().center();
  QMouseEvent down(QEvent::MouseButtonPress, QPointF(at), f.ImageWithZoom1->mapToGlobal(QPointF(at)), Qt::LeftButton,
                   Qt::LeftButton, Qt::NoModifier);
  f.Image1MouseDown(&down);
  QMouseEvent up(QEvent::MouseButtonRelease, QPointF(at), f.ImageWithZoom1->mapToGlobal(QPointF(at)), Qt::LeftButton,
                 Qt::NoButton, Qt::NoModifier);
  f.Image1MouseUp(&up);
}

void BM_CurvesPageSwitchWithHistograms(benchmark::State& state) {
  TChromletMainForm& f = *Window().form;
  for (auto _ : state) {
    f.PagesRadioGroup->SetItemIndex(2);
    f.Distributions.SatLumDirty = f.Distributions.RGBDirty = true;
    f.PagesRadioGroup->SetItemIndex(4);
    f.DrawCurvesHistograms(true);
  }
}
BENCHMARK(BM_CurvesPageSwitchWithHistograms)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GreyTargetPressToPreview(benchmark::State& state) {
  TWindow& w = Window();
  TChromletMainForm& f = *w.form;
  f.PagesRadioGroup->SetItemIndex(4);
  for (auto _ : state) {
    f.CurvesTATTypeRadioGroup->SetItemIndex(0);
    Click(f);
    if (!w.WaitForPass()) state.SkipWithError("no pass");
  }
}
BENCHMARK(BM_GreyTargetPressToPreview)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_AutoBlack24MP(benchmark::State& state) {
  TChromletMainForm& f = *Window().form;
  f.PagesRadioGroup->SetItemIndex(4);
  for (auto _ : state) f.CurvesAutoBlackButtonClick(true);
}
BENCHMARK(BM_AutoBlack24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace chromlet

BENCHMARK_MAIN();
