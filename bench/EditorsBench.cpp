// The editors on Qt's offscreen platform: one drag step of the grid box (the selection
// following the dragged dot, the recomputation of untouched dots, the paint into its picture;
// 17 × 17 dots over a 512 × 512 plane, 10 selected) and one paint of the curve box (1000 × 700,
// four envelopes of 131 points). Both must fit a quarter of a 60 Hz frame.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <cmath>

#include "components/gui/DisplacementGrid.h"
#include "components/gui/EnvGraph.h"

namespace {

using namespace chromlet;

QImage Plane(int size) {
  QImage plane(size, size, QImage::Format_RGB32);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) plane.setPixel(x, y, qRgb(x / 2, 255 - y / 2, (x + y) / 4));
  return plane;
}

void BM_GridDragStep(benchmark::State& state) {
  TDisplacementGridBox box;
  box.resize(512, 512);
  box.SetMinX(-1000);
  box.SetMaxX(1000);
  box.SetMinY(-1000);
  box.SetMaxY(1000);
  box.SetGridSize(17, 17);
  box.CreateGrid();
  box.SetBackground(Plane(512));
  box.SetShowStartDotsPos(true);
  T2DEnvelopeDots& g = *box.EditedGrid();
  for (int k = 0; k < 10; ++k) {
    TDotPoint d = g.Dots[size_t(4 + k % 5)][size_t(6 + k / 5)];
    d.Selected = 1;
    g.Dots[size_t(4 + k % 5)][size_t(6 + k / 5)] = d;
  }
  g.CurrentCol = 4;
  g.CurrentRow = 6;
  box.UpdateBackupGrid();
  int step = 0;
  for (auto _ : state) {
    TDotPoint d = g.Dots[4][6];
    d.X += (step++ & 1) ? -7 : 7;
    d.Pinned = 1;
    g.Dots[4][6] = d;
    box.DragSelection();
    g.InterpolateUntouchedDots();
    box.PaintBitmap();
    benchmark::DoNotOptimize(box.GraphBoxBitmap().constBits());
  }
}
BENCHMARK(BM_GridDragStep)->Unit(benchmark::kMillisecond);

void BM_CurveBoxPaint(benchmark::State& state) {
  TEnvelopeGraphBox box;
  box.resize(1000, 700);
  box.SetNumberOfEnvelopes(4);
  for (int e = 0; e < 4; ++e) {
    TEnvelopeDots& c = box.OwnCurve(e);
    c.Count = 131;
    for (int i = 0; i < 131; ++i)
      c.Dots[i] = {i * 16384 / 130, int32_t(20000 * std::sin(i * 0.1 + e)), 0};
    c.LineColor = int32_t(0x303030 + 0x303030 * e);
    c.SelectedDot = 60;
    c.MarkerX = 4000 * e;
    c.Recalc();
  }
  box.SetCurrentEnvelope(1);
  for (auto _ : state) {
    box.DrawGraph();
    benchmark::DoNotOptimize(box.TmpBmp().constBits());
  }
}
BENCHMARK(BM_CurveBoxPaint)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
