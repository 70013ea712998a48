// The skin and the controls on Qt's offscreen platform: restyling a form of 165 switches and
// 50 labelled sliders with every picture drawn, and one drag step (set and repaint) of a
// 216-pixel bar, a label box and a labelled slider's caption.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <string>

#include "components/gui/GSwitch.h"
#include "components/gui/GlyphScrollBar.h"
#include "components/gui/GlyphScrollBarWithCaption.h"
#include "components/gui/KivPanel.h"
#include "components/gui/LabelBox.h"
#include "components/gui/StyleGUI.h"

namespace {

using namespace chromlet;

// 165 switches of every kind (a fifth plain ones, whose active pictures carry the glow) and
// 50 labelled sliders, in panels as the tool pages hold them.
struct TForm {
  QWidget form;
  TStyleGui* skin;
  TForm() {
    form.resize(1600, 1000);
    skin = new TStyleGui(&form);
    skin->Loading = true;
    static const TSwitchKind kinds[] = {TSwitchKind::skTumbler, TSwitchKind::skButton, TSwitchKind::skSelector,
                                        TSwitchKind::skIndicator, TSwitchKind::skTumblerWithoutButton};
    auto* panel = new TKivPanel(&form);
    panel->setGeometry(0, 0, 900, 1000);
    for (int i = 0; i < 165; ++i) {
      auto* sw = new TGlyphSwitch(panel);
      sw->setGeometry(10 + (i % 11) * 80, 10 + (i / 11) * 30, 75, 25);
      const TSwitchKind kind = kinds[i % 5];
      sw->SetKind(kind);
      sw->SetCaption(kind == TSwitchKind::skSelector ? u"Lab;LCh;HSP" : u"Switch " + std::u16string(1, char16_t(u'A' + i % 26)));
      sw->SelectorModesCount = 3;
    }
    auto* sliders = new TKivPanel(&form);
    sliders->setGeometry(910, 0, 680, 1000);
    for (int i = 0; i < 50; ++i) {
      auto* s = new TGlyphScrollBarWithCaption(sliders);
      s->setGeometry(10 + (i % 2) * 330, 10 + (i / 2) * 24, 320, 17);
      s->SetCaption(u"Slider");
      s->SetValue(i * 2);
    }
    form.show();
    skin->Loading = false;
  }
};

void BM_UpdateGuiFormWithEveryPicture(benchmark::State& state) {
  TForm f;
  QImage canvas(f.form.size(), QImage::Format_RGB32);
  for (auto _ : state) {
    // A new style drops every switch picture; the paint draws them all again.
    f.skin->SetStyleType(TStyleType::stBlack);
    f.skin->UpdateGui(&f.form, false, kSkinBackgroundColor);
    QPainter painter(&canvas);
    f.form.render(&painter);
    benchmark::DoNotOptimize(canvas.constBits());
  }
}
BENCHMARK(BM_UpdateGuiFormWithEveryPicture)->Unit(benchmark::kMillisecond);

// Alternating moves of the pressed thumb: each one sets the position and repaints at once.
template <class Control>
void DragSteps(benchmark::State& state, Control* control, QPoint start, bool horizontal) {
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(start), QPointF(start), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(control, &press);
  int step = 0;
  for (auto _ : state) {
    const int d = (step++ % 40) - 20;
    const QPointF at = horizontal ? QPointF(start.x() + d, start.y()) : QPointF(start.x(), start.y() + d);
    QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(control, &move);
    control->repaint();
  }
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(start), QPointF(start), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(control, &release);
}

void BM_GlyphScrollBarDragStep(benchmark::State& state) {
  QWidget form;
  TStyleGui skin(&form);
  auto* bar = new TGlyphScrollBar(&form);
  bar->setGeometry(10, 10, 216, 17);
  bar->SetPosition(50);
  form.show();
  skin.SetStyleType(TStyleType::stBlack);
  const TGlyphScrollBarRects r = bar->GetRects();
  DragSteps(state, bar, QPoint((r.Thumb.Left + r.Thumb.Right) / 2, 8), true);
}
BENCHMARK(BM_GlyphScrollBarDragStep)->Unit(benchmark::kMicrosecond);

void BM_LabelBoxDragStep(benchmark::State& state) {
  QWidget form;
  TStyleGui skin(&form);
  auto* box = new TLabelBox(&form);
  box->setGeometry(10, 10, 120, 18);
  box->SetCaption(u"Contrast 40");
  box->SetValue(100);
  form.show();
  skin.SetStyleType(TStyleType::stBlack);
  DragSteps(state, box, QPoint(60, 9), false);
}
BENCHMARK(BM_LabelBoxDragStep)->Unit(benchmark::kMicrosecond);

void BM_LabelledSliderCaptionDragStep(benchmark::State& state) {
  QWidget form;
  TStyleGui skin(&form);
  auto* slider = new TGlyphScrollBarWithCaption(&form);
  slider->setGeometry(10, 10, 250, 17);
  slider->SetCaption(u"Exposure");
  slider->SetValue(50);
  form.show();
  skin.SetStyleType(TStyleType::stBlack);
  DragSteps(state, slider->CaptionBox(), QPoint(30, 8), true);
}
BENCHMARK(BM_LabelledSliderCaptionDragStep)->Unit(benchmark::kMicrosecond);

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
