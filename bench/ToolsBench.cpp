// The on-image tools and the Curves page of the real window, offscreen, with a 24 MP working
// image shown at 1400 x 900: a Grey target press, an A/B point drag, a pull-in press and a
// Luminance target drag, each to the repainted preview; the plain mouse-move readout; a switch to
// the Curves page with its histograms; auto black and white, De-grade and curves imported from
// the 24 MP picture.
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
#include "core/Images_FreeImage.h"
#include "components/gui/ImageWithZoom.h"
#include "grading/ChromletPresets.h"
#include "mainwindow/ChromletMain_CurveTools.h"
#include "mainwindow/ChromletMain_OnImageTools.h"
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

QPoint Centre(TChromletMainForm& f) { return f.ImageWithZoom1->rect().center(); }

void Press(TChromletMainForm& f, QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QMouseEvent down(QEvent::MouseButtonPress, QPointF(at), f.ImageWithZoom1->mapToGlobal(QPointF(at)), Qt::LeftButton,
                   Qt::LeftButton, mods);
  f.Image1MouseDown(&down);
}

void Move(TChromletMainForm& f, QPoint at, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QMouseEvent move(QEvent::MouseMove, QPointF(at), f.ImageWithZoom1->mapToGlobal(QPointF(at)), Qt::NoButton, buttons,
                   mods);
  f.Image1MouseMove(&move);
}

void Release(TChromletMainForm& f, QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QMouseEvent up(QEvent::MouseButtonRelease, QPointF(at), f.ImageWithZoom1->mapToGlobal(QPointF(at)), Qt::LeftButton,
                 Qt::NoButton, mods);
  f.Image1MouseUp(&up);
}

void Click(TChromletMainForm& f) {
  Press(f, Centre(f));
  Release(f, Centre(f));
}

void SelectTool(TChromletMainForm& f, int32_t code) {
  f.ToolKivRadioGroup->SetItemIndex(code % 32);
  f.ToolKivRadioGroupChange();
}

// One stroke step through the view, as the mouse gives it (the view hands a grid point's drag
// on to its grid): the press outside the clock, the move to the preview timed, the release (and
// its undo step) outside again, so that every iteration starts from the same grade.
template <typename Start>
void DragSteps(benchmark::State& state, TWindow& w, Start start, Qt::KeyboardModifiers mods) {
  TChromletMainForm& f = *w.form;
  QWidget* view = f.ImageWithZoom1;
  auto send = [view, mods](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(at), view->mapToGlobal(QPointF(at)), button, held, mods);
    QCoreApplication::sendEvent(view, &e);
  };
  int32_t k = 0;
  for (auto _ : state) {
    state.PauseTiming();
    start();
    send(QEvent::MouseButtonPress, Centre(f), Qt::LeftButton, Qt::LeftButton);
    w.Pump(30);  // a press that changes the grade has its pass here
    state.ResumeTiming();
    const QPoint to = Centre(f) + QPoint(20 + (k++ % 5) * 4, 12);
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    if (!w.WaitForPass()) {
      state.SkipWithError("no pass after the move");
      break;
    }
    state.PauseTiming();
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    w.Pump(30);
    state.ResumeTiming();
  }
  state.SetLabel(f.LastUndoStepName);  // what the stroke recorded, to show it was the tool's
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

// The switch alone, with the histograms stale: they are counted once, on the way.
void BM_CurvesPageSwitch(benchmark::State& state) {
  TChromletMainForm& f = *Window().form;
  for (auto _ : state) {
    f.PagesRadioGroup->SetItemIndex(2);
    f.Distributions.SatLumDirty = f.Distributions.RGBDirty = true;
    f.PagesRadioGroup->SetItemIndex(4);
    if (f.Distributions.SatLumDirty || f.Distributions.RGBDirty) state.SkipWithError("histograms left stale");
  }
}
BENCHMARK(BM_CurvesPageSwitch)->Unit(benchmark::kMillisecond)->UseRealTime();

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

void BM_AutoWhite24MP(benchmark::State& state) {
  TChromletMainForm& f = *Window().form;
  f.PagesRadioGroup->SetItemIndex(4);
  for (auto _ : state) f.CurvesAutoBlackButtonClick(false);
}
BENCHMARK(BM_AutoWhite24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// An A/B grid point dragged from the image on the Transform page.
void BM_ABPointDragStepToPreview(benchmark::State& state) {
  TWindow& w = Window();
  TChromletMainForm& f = *w.form;
  f.PagesRadioGroup->SetItemIndex(2);
  SelectTool(f, kToolMovePoint);
  DragSteps(state, w, [] {}, Qt::NoModifier);
}
BENCHMARK(BM_ABPointDragStepToPreview)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// Shift+drag with the Luminance target: the curve follows the mouse.
void BM_CurveTargetDragStepToPreview(benchmark::State& state) {
  TWindow& w = Window();
  TChromletMainForm& f = *w.form;
  f.PagesRadioGroup->SetItemIndex(4);
  SelectTool(f, kToolMovePoint);
  DragSteps(state, w, [&f] { f.CurvesTATTypeRadioGroup->SetItemIndex(kCurveLum); }, Qt::ShiftModifier);
}
BENCHMARK(BM_CurveTargetDragStepToPreview)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// A pull-in press on the A/B grid.
void BM_PullInPressToPreview(benchmark::State& state) {
  TWindow& w = Window();
  TChromletMainForm& f = *w.form;
  f.PagesRadioGroup->SetItemIndex(2);
  SelectTool(f, kToolPullIn);
  for (auto _ : state) {
    Click(f);
    if (!w.WaitForPass()) {
      state.SkipWithError("no pass");
      break;
    }
  }
  state.SetLabel(f.LastUndoStepName);
  SelectTool(f, kToolMovePoint);
}
BENCHMARK(BM_PullInPressToPreview)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// The readout of a plain move: the picker area's colour and its way through the result LUT.
void BM_MouseMoveReadout(benchmark::State& state) {
  TChromletMainForm& f = *Window().form;
  f.PagesRadioGroup->SetItemIndex(2);
  int32_t k = 0;
  for (auto _ : state) Move(f, Centre(f) + QPoint((k++ % 64) - 32, 5), Qt::NoButton);
}
BENCHMARK(BM_MouseMoveReadout)->Unit(benchmark::kMicrosecond)->UseRealTime();

// De-grade: curves extracted from the Curves step's 24 MP input.
void BM_ExtractCurvesDegrade24MP(benchmark::State& state) {
  TChromletMainForm& f = *Window().form;
  f.PagesRadioGroup->SetItemIndex(4);
  for (auto _ : state) f.CurvesRGBInvertGlyphSwitchClick();
}
BENCHMARK(BM_ExtractCurvesDegrade24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Curves imported from the 24 MP picture file (its reading included).
void BM_ExtractCurvesFromFile24MP(benchmark::State& state) {
  TWindow& w = Window();
  w.form->PagesRadioGroup->SetItemIndex(4);
  const std::u16string photo = (w.folder + QStringLiteral("/photo24mp.png")).toStdU16String();
  for (auto _ : state)
    if (!w.form->ExtractCurves(photo)) state.SkipWithError("no curves");
}
BENCHMARK(BM_ExtractCurvesFromFile24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same without the file: the extraction from the 24 MP picture already read, and the
// reading alone.
void BM_ExtractCurvesFromPicture24MP(benchmark::State& state) {
  TWindow& w = Window();
  TImage32 picture;
  picture.Init();
  if (!LoadImage32FromFile(picture, (w.folder + QStringLiteral("/photo24mp.png")).toStdU16String())) {
    state.SkipWithError("no picture");
    return;
  }
  w.form->PagesRadioGroup->SetItemIndex(4);
  for (auto _ : state)
    if (!w.form->ExtractCurvesImg(picture)) state.SkipWithError("no curves");
  picture.Dispose();
}
BENCHMARK(BM_ExtractCurvesFromPicture24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ReadPicture24MP(benchmark::State& state) {
  const std::u16string photo = (Window().folder + QStringLiteral("/photo24mp.png")).toStdU16String();
  for (auto _ : state) {
    TImage32 picture;
    picture.Init();
    if (!LoadImage32FromFile(picture, photo)) state.SkipWithError("no picture");
    picture.Dispose();
  }
}
BENCHMARK(BM_ReadPicture24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace chromlet

BENCHMARK_MAIN();
