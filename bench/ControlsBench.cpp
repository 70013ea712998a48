// The value controls on Qt's offscreen platform: a colour watch's UpdateText in each of the 15
// readout modes (the picker's watches run it once a frame), with the heap allocations it makes;
// building a 40-item tool palette's buttons (and its first paint); one drag step of a knob and
// of a three-thumb bar (set and repaint).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "colour/ImagesStrings.h"
#include "components/gui/KivColorWatch.h"
#include "components/gui/KivRadioGroup.h"
#include "components/gui/Knob.h"
#include "components/gui/MultiRangeScrollbar.h"
#include "components/gui/StyleGUI.h"
#include "core/MiscPortable.h"
#include "core/UnicodeText.h"

// Every heap allocation of the program is counted, so a benchmark can report its own.
namespace {
std::atomic<long long> gAllocations{0};
}  // namespace

void* operator new(std::size_t n) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace chromlet;

// The picker's watch: two colours, plate titles, two lines, built-in sRGB readout.
void BM_ColorWatchUpdateText(benchmark::State& state) {
  QWidget form;
  auto* watch = new TKivColorWatch(&form);
  watch->SetColor1Title("Source");
  watch->SetColor2Title("Result");
  watch->SetColor1(0x204080);
  watch->SetColor2(0x2F4F8F);
  const auto mode = static_cast<int32_t>(state.range(0));
  watch->SetReadoutMode(mode);
  form.show();
  long long allocations = 0;
  for (auto _ : state) {
    const long long before = gAllocations.load(std::memory_order_relaxed);
    watch->UpdateText();
    allocations += gAllocations.load(std::memory_order_relaxed) - before;
    benchmark::DoNotOptimize(watch->ValueColumn());
  }
  state.counters["allocs"] = benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
  state.SetLabel(GetSemicolonField(kColorTextKindNames, mode));
}
BENCHMARK(BM_ColorWatchUpdateText)->DenseRange(0, 14)->Unit(benchmark::kMicrosecond);

// A frame of the picker: both colours set (each setter recolours and rebuilds the texts) and the
// watch painted.
void BM_ColorWatchFrame(benchmark::State& state) {
  QWidget form;
  auto* watch = new TKivColorWatch(&form);
  watch->SetColor1Title("Source");
  watch->SetColor2Title("Result");
  watch->SetReadoutMode(6);
  form.show();
  QImage canvas(watch->size(), QImage::Format_RGB32);
  TColor c = 0x204080;
  for (auto _ : state) {
    c = (c * 1103515245u + 12345u) & 0xFFFFFFu;
    watch->SetColor1(c);
    watch->SetColor2(c ^ 0x0F0F0F);
    QPainter painter(&canvas);
    watch->render(&painter);
    painter.end();
    benchmark::DoNotOptimize(canvas.constBits());
  }
  state.SetLabel("LAB");
}
BENCHMARK(BM_ColorWatchFrame)->Unit(benchmark::kMicrosecond);

// 40 items as the colour tools' palette holds them: 30 pictures with hints, 4 sub-tool groups of
// two, 4 captions with an inner switch, 2 tumblers without button.
std::string Picture(int seed) {
  static const char* digits = "0123456789ABCDEF";
  std::string hex = "#";
  unsigned v = 2166136261u ^ unsigned(seed);
  for (int i = 0; i < 128; ++i) {
    v = v * 16777619u + 7u;
    hex += digits[(v >> 13) & 15];
  }
  return hex;
}

void FillPalette(TKivRadioGroup* group) {
  group->Items().BeginUpdate();
  group->Items().Clear();
  for (int i = 0; i < 30; ++i) group->Items().Add(UTF8ToWide(Picture(i) + "`Tool " + std::to_string(i)));
  for (int i = 0; i < 4; ++i)
    group->Items().Add(UTF8ToWide("|>" + Picture(100 + i) + "`Pull`Pull points in|>" + Picture(200 + i) +
                                  "`Push`Push points out"));
  for (int i = 0; i < 4; ++i) group->Items().Add(UTF8ToWide("[x" + std::to_string(20 + i) + "]Page " + std::to_string(i)));
  group->Items().Add(u"^Plain");
  group->Items().Add(u"^Other");
  group->Items().EndUpdate();
}

struct TPaletteForm {
  QWidget form;
  TStyleGui* skin = new TStyleGui(&form);
  TPaletteForm() {
    form.resize(400, 600);
    skin->SetStyleType(TStyleType::stBlack);
    form.show();
  }
  TKivRadioGroup* NewGroup() {
    auto* group = new TKivRadioGroup(&form);
    group->setGeometry(10, 10, 60, 20 * 22);
    group->SetColumns(2);
    group->show();
    return group;
  }
};

// A new palette: its 40 items parsed into new buttons and sub-tool groups, arranged.
void BM_RadioGroupBuild40(benchmark::State& state) {
  TPaletteForm f;
  for (auto _ : state) {
    state.PauseTiming();
    TKivRadioGroup* group = f.NewGroup();
    state.ResumeTiming();
    FillPalette(group);  // EndUpdate runs UpdateButtons
    benchmark::DoNotOptimize(group->ButtonCount());
    state.PauseTiming();
    delete group;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RadioGroupBuild40)->Unit(benchmark::kMillisecond);

// The same palette updated again: the buttons are there, their captions and hints set anew.
void BM_RadioGroupUpdateButtons40(benchmark::State& state) {
  TPaletteForm f;
  TKivRadioGroup* group = f.NewGroup();
  FillPalette(group);
  for (auto _ : state) {
    group->UpdateButtons();
    benchmark::DoNotOptimize(group->ButtonCount());
  }
}
BENCHMARK(BM_RadioGroupUpdateButtons40)->Unit(benchmark::kMillisecond);

// A new palette built and painted once, every button picture drawn by the skin.
void BM_RadioGroupBuildAndPaint40(benchmark::State& state) {
  TPaletteForm f;
  QImage canvas(f.form.size(), QImage::Format_RGB32);
  for (auto _ : state) {
    state.PauseTiming();
    TKivRadioGroup* group = f.NewGroup();
    state.ResumeTiming();
    FillPalette(group);
    QPainter painter(&canvas);
    group->render(&painter);
    painter.end();
    benchmark::DoNotOptimize(canvas.constBits());
    state.PauseTiming();
    delete group;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RadioGroupBuildAndPaint40)->Unit(benchmark::kMillisecond);

// Alternating moves of the pressed control: each one sets the value and repaints at once.
template <class Control>
void DragSteps(benchmark::State& state, Control* control, QPoint start, bool horizontal) {
  const QPointF global = control->mapToGlobal(QPointF(start));
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(start), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(control, &press);
  int step = 0;
  for (auto _ : state) {
    const int d = (step++ % 40) - 20;
    const QPointF at = horizontal ? QPointF(start.x() + d, start.y()) : QPointF(start.x(), start.y() + d);
    QMouseEvent move(QEvent::MouseMove, at, control->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(control, &move);
    control->repaint();
  }
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(start), global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(control, &release);
}

void BM_KnobDragStep(benchmark::State& state) {
  QWidget form;
  form.setGeometry(100, 200, 200, 200);
  auto* knob = new TKnob(&form);
  knob->setGeometry(50, 50, 32, 32);
  QImage cap(32, 32, QImage::Format_ARGB32);
  cap.fill(QColor(0x50, 0x50, 0x50));
  knob->SetGlyph(cap);
  knob->SetValue(100);
  form.show();
  DragSteps(state, knob, QPoint(16, 16), false);
}
BENCHMARK(BM_KnobDragStep)->Unit(benchmark::kMicrosecond);

void BM_MultiRangeDragStep(benchmark::State& state) {
  QWidget form;
  auto* bar = new TMultiRangeScrollBar(&form);
  bar->setGeometry(10, 10, 216, 16);
  bar->SetDotCount(3);
  bar->SetMax(1000);
  std::span<int32_t> p = bar->Positions();
  p[0] = 100;
  p[1] = 500;
  p[2] = 900;
  form.show();
  DragSteps(state, bar, QPoint(500 * 167 / 1000 + 8 + 16, 8), true);
}
BENCHMARK(BM_MultiRangeDragStep)->Unit(benchmark::kMicrosecond);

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
