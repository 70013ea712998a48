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

namespace chromlet {
namespace {


struct TWindow {
  TWindow() {
    static int argc = 1;
    static char name[] = "bench_ToolsBench";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    folder = QDir::tempPath() + QStringLiteral("/chromlet-tools-bench");
    QDir().mkpath(folder);
    ::setenv("XDG_CONFIG_HOME", (folder + QStringLiteral("/config")).toLocal8Bit().constData(), 1);
    ::setenv("TEMP", folder.toLocal8Bit().constData(), 1);
    app = std::make_unique<TChromletApplication>(argc, argv);
    InstallQtMainThreadRunner();
    prefs.Values.ConfirmExit = false;
    form = std::make_unique<TChromletMainForm>(&prefs);
    app->SetDocumentMutex(&form->State.DocumentMutex);
    form->resize(1400, 900);
    form->show();
    Pump(500);
    const QString photo = folder + QStringLiteral("/photo24mp.png");
    if (!QFileInfo::exists(photo)) {
      QImage image(6000, 4000, QImage::Format_RGB888);
      for (int y = 0; y < image.height(); ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
          row[3 * x] = uchar(x * 255 / 6000);
          row[3 * x + 1] = uchar(y * 255 / 4000);
          row[3 * x + 2] = uchar((x * 7 + y * 13) & 0xFF);
        }
      }
      image.save(photo, "PNG", 90);
    }
    form->LoadWorkingImage(photo.toStdU16String());
    WaitForPass();
  }
  ~TWindow() {
    form->close();
    app->SetDocumentMutex(nullptr);
    form.reset();
  }
  void Pump(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  // Events run until the renderer has made a pass after the change and its repaint ran.
  bool WaitForPass() {
    TLutRenderer* renderer = form->State.LutRendererThread.get();
    if (renderer == nullptr) return false;
    const int before = renderer->Passes();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Waiting as the program's event loop waits: a loop that never blocks keeps the document
    // held on this thread, and the calculator would get it only between two delivered events.
    QTimer tick;
    tick.start(2);
    while (renderer->Passes() == before && std::chrono::steady_clock::now() < end)
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
    return renderer->Passes() != before;
  }
  QString folder;
  TDefaultPreferences prefs;
  std::unique_ptr<TChromletApplication> app;
  std::unique_ptr<TChromletMainForm> form;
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
