// The image view on Qt's offscreen platform with a 24-megapixel 16-bit source in a 1920 × 1080
// pane: the visible part made at fit, 1:1 and 4:1 and one zoom step from each, one frame of a
// pan (the full "Before" picture stretched into the pane), and the full "Before" picture made
// once per source; each on 1 and 8 strips.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <memory>

#include "components/StripWorkers.h"
#include "components/gui/ImageWithZoom.h"

namespace chromlet {
namespace {

// The widget is built on first use, since a QWidget needs a living QApplication, and is then
// shared by all benchmarks so that the 24 MP source is filled only once. Returning the unique_ptr
// itself lets main destroy the view at the right moment.
std::unique_ptr<TImageWithZoom>& View() {
  static std::unique_ptr<TImageWithZoom> view;
  if (!view) {
    view = std::make_unique<TImageWithZoom>();
    view->resize(1920, 1080);
    view->Source.Realloc(6000, 4000, true);
    TImage64& s = view->Source.Image64;
    for (int32_t y = 0; y < s.Height; ++y)
      for (int32_t x = 0; x < s.Width; ++x) {
        const float u = float(x) / float(s.Width), v = float(y) / float(s.Height);
        // Red is a wave over the full range and green a vertical ramp. Blue takes the low 8 bits
        // of a pixel pattern times 257, which stretches 0..255 to exactly 0..65535 (255 * 257 =
        // 65535).
        s.Pixel(x, y) = {uint16_t(65535 * (0.5f + 0.5f * std::sin(9 * u + 3 * v))), uint16_t(65535 * v),
                         uint16_t(((x * 7 + y * 3) & 255) * 257), 65535};
      }
    view->SourceImageChanged();
    view->LayoutPanes();
    view->MakeFullBeforeBitmapsCMS();
  }
  return view;
}

// 0 fit, 1 one to one, 2 four screen pixels per image pixel.
void SetZoom(TImageWithZoom& view, int64_t zoom) {
  // Starting from fit gives each benchmark a known state, whatever zoom the previous one left in
  // the shared view. Level 2 passes through 1:1 first, so its factor of 4 applies to the actual
  // size.
  view.ZoomToFit();
  if (zoom >= 1) view.ZoomActualSize();
  if (zoom == 2) view.ZoomAt(-1, -1, 4);
}

// Sets the number of strips for one benchmark and restores the earlier number on leaving the
// scope, so a run with 1 strip cannot influence the next.
struct TThreads {
  explicit TThreads(int n) : saved(ScopeThreads()) { SetScopeThreads(n); }
  ~TThreads() { SetScopeThreads(saved); }
  int saved;
};

void BM_MakeVisiblePartMain(benchmark::State& state) {
  TImageWithZoom& view = *View();
  TThreads threads(int(state.range(1)));
  SetZoom(view, state.range(0));
  for (auto _ : state) view.MakeVisiblePartMain();
  state.SetLabel("zoom " + std::to_string(view.ViewZoomMain.Zoom));
}

void BM_ZoomStep(benchmark::State& state) {
  TImageWithZoom& view = *View();
  TThreads threads(int(state.range(1)));
  SetZoom(view, state.range(0));
  bool in = true;
  for (auto _ : state) {
    // Alternating the factors keeps the view near its starting zoom: 1.33333 * 0.75 = 0.9999975
    // after each pair of steps.
    view.ZoomAt(960, 540, in ? 1.33333f : 0.75f);
    in = !in;
  }
}

void BM_PanFrame(benchmark::State& state) {
  TImageWithZoom& view = *View();
  TThreads threads(int(state.range(1)));
  SetZoom(view, state.range(0));
  QImage screen(1920, 1080, QImage::Format_RGB32);
  const QPointF at(960, 540);
  // The pan is driven by real mouse events: a middle-button press starts it, and the moves report
  // that button as held.
  QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::MiddleButton, Qt::MiddleButton, Qt::NoModifier);
  QApplication::sendEvent(&view, &press);
  int dx = 0;
  for (auto _ : state) {
    // The offset changes in every frame (7, 14 … 196, then 3), so no frame repeats the position
    // before it.
    dx = (dx + 7) % 200;
    const QPointF to(960 - dx, 540 - dx / 2);
    QMouseEvent move(QEvent::MouseMove, to, to, Qt::NoButton, Qt::MiddleButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    QPainter canvas(&screen);
    view.render(&canvas);
  }
  // Ends the drag, because the view is shared and the next benchmark must not find it still
  // panning.
  QMouseEvent release(QEvent::MouseButtonRelease, at, at, Qt::MiddleButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&view, &release);
}

// The product of three zoom levels and two thread counts gives six runs per benchmark. They are
// measured in real time, since CPU time of the calling thread would leave out the work of other
// strips.
#define ZOOM_ARGS(bm)                                                                                             \
  BENCHMARK(bm)->ArgNames({"zoom", "threads"})->ArgsProduct({{0, 1, 2}, {1, 8}})->Unit(benchmark::kMillisecond) \
      ->UseRealTime()
ZOOM_ARGS(BM_MakeVisiblePartMain);
ZOOM_ARGS(BM_ZoomStep);
ZOOM_ARGS(BM_PanFrame);

void BM_MakeFullBeforeBitmapsCMS(benchmark::State& state) {
  TImageWithZoom& view = *View();
  TThreads threads(int(state.range(0)));
  for (auto _ : state) {
    // Announcing a changed source makes the pictures due again; they are otherwise made once per
    // source.
    view.SourceImageChanged();
    view.MakeFullBeforeBitmapsCMS();
  }
}
BENCHMARK(BM_MakeFullBeforeBitmapsCMS)->ArgName("threads")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace chromlet

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The view must go while app still exists; left to static destruction, it would outlive the
  // QApplication.
  chromlet::View().reset();
  return 0;
}
