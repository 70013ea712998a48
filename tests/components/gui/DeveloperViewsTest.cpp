// The developer views: the equaliser plot (axes, handles, sub-values, its controller number),
// the spectrum dialog (layout, the period readout of stripes), the waveform viewer (envelope,
// zoom and scroll by the wheel, markers under the mouse) and the wave window (labels, the 89
// semitone markers and the detune bar).
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <vector>

#include "components/FFT.h"
#include "components/gui/EQFrequencyPlot.h"
#include "components/gui/GlyphScrollBar.h"
#include "components/gui/GraphBox.h"
#include "components/gui/SampleModalDlg.h"
#include "components/gui/WaveFormViewer.h"
#include "components/gui/WaveWindow.h"
#include "core/Images64.h"
#include "core/Sample32.h"
#include "tests/components/gui/ComponentsApp.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::App;

// A move with the buttons held (QTest's move does not reach a window that is not exposed).
void Move(QWidget& w, QPoint at, Qt::MouseButtons buttons = Qt::LeftButton) {
  QMouseEvent e(QEvent::MouseMove, QPointF(at), QPointF(w.mapToGlobal(at)), Qt::NoButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(&w, &e);
}

void Wheel(QWidget& w, QPoint at, int delta, Qt::KeyboardModifiers modifiers = {}) {
  QWheelEvent e(QPointF(at), QPointF(w.mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                Qt::NoScrollPhase, false);
  QApplication::sendEvent(&w, &e);
}

TEST(EQFrequencyPlot, HandlesDragAndSubValues) {
  App();
  TEQFrequencyPlot plot;
  EXPECT_EQ(plot.size(), QSize(657, 329));
  EXPECT_EQ(plot.NumBands(), 6);
  EXPECT_EQ(plot.ControllersCount(), 12);
  plot.SetNumBands(12);
  EXPECT_EQ(plot.NumBands(), kEQMaxBands);
  plot.SetNumBands(6);
  plot.SetControllersPerBand(3);
  EXPECT_EQ(plot.ControllersCount(), 18);
  // The default bands spread over the axis in log steps.
  for (int32_t b = 1; b < 6; ++b) EXPECT_GT(plot.Band(b).Frequency, plot.Band(b - 1).Frequency);
  EXPECT_EQ(plot.HandleCentre(0).y(), EQDBToY(plot.Axis, plot.height(), 0));

  // Sub-values stay unchanged while the controller number is 0.
  const float before = plot.GetSubValue(1);
  EXPECT_FLOAT_EQ(before, 0.5f);
  plot.SetSubValue(1, 1.0f);
  EXPECT_FLOAT_EQ(plot.GetSubValue(1), 0.5f);
  plot.SetControllerNumber(40);
  plot.SetSubValue(1, 1.0f);
  EXPECT_FLOAT_EQ(plot.Band(0).Gain, plot.Axis.GainDBRange);
  plot.SetSubValue(0, 0.0f);
  EXPECT_EQ(plot.Band(0).Frequency, 30);
  plot.SetSubValue(3 * 2 + 2, 1.0f);  // band 2's poles
  EXPECT_EQ(plot.Band(2).Poles, 1);
  EXPECT_FLOAT_EQ(plot.GetSubValue(99), -1.0f);

  // Dragging band 3's handle: gain and frequency follow, its controllers fire.
  std::vector<std::pair<int, float>> fired;
  plot.OnControllerChange = [&](TController*, int32_t n, float v) { fired.emplace_back(n, v); };
  int gainCalls = 0;
  plot.OnGainChange = [&](TEQFrequencyPlot*, int32_t band, float) {
    EXPECT_EQ(band, 3);
    ++gainCalls;
  };
  plot.show();
  const QPoint handle = plot.HandleCentre(3);
  QTest::mousePress(&plot, Qt::LeftButton, {}, handle);
  EXPECT_EQ(plot.SelectedBand(), 3);
  const QPoint to(handle.x() + 40, EQDBToY(plot.Axis, plot.height(), 6));
  Move(plot, to);
  QTest::mouseRelease(&plot, Qt::LeftButton, {}, to);
  EXPECT_NEAR(plot.Band(3).Gain, 6.0f, 0.2f);
  EXPECT_EQ(plot.Band(3).Frequency, EQXToFrequency(plot.Axis, plot.width(), to.x()));
  EXPECT_GE(gainCalls, 1);
  ASSERT_GE(fired.size(), 2u);
  EXPECT_EQ(fired[0].first, 40 + 3 * 3);
  EXPECT_EQ(fired[1].first, 40 + 3 * 3 + 1);
  // The right button flips the poles; a press away from every handle selects none.
  fired.clear();
  QTest::mouseClick(&plot, Qt::RightButton, {}, plot.HandleCentre(3));
  EXPECT_EQ(plot.Band(3).Poles, 1);
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0].first, 40 + 3 * 3 + 2);
  QTest::mouseClick(&plot, Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_EQ(plot.SelectedBand(), -1);
  // The wheel widens the band under the mouse.
  const float width = plot.Band(4).Width;
  Wheel(plot, plot.HandleCentre(4), 120);
  EXPECT_NEAR(plot.Band(4).Width, width + 0.012f, 1e-6);
  // Not editable: the mouse changes nothing.
  plot.Editable = false;
  const int32_t frequency = plot.Band(1).Frequency;
  QTest::mousePress(&plot, Qt::LeftButton, {}, plot.HandleCentre(1));
  Move(plot, plot.HandleCentre(1) + QPoint(30, 30));
  QTest::mouseRelease(&plot, Qt::LeftButton, {}, plot.HandleCentre(1) + QPoint(30, 30));
  EXPECT_EQ(plot.Band(1).Frequency, frequency);
}

TEST(EQFrequencyPlot, DrawsTheFilterResponseAndTheReadout) {
  App();
  TEQFrequencyPlot plot;
  plot.Editable = false;
  EXPECT_EQ(plot.ReadoutAt(1), u"30 Hz");
  EXPECT_EQ(plot.ReadoutAt(plot.width() - 1), u"20000 Hz");
  // A flat plot draws its response on the 0 dB line; a gain stage of 2 lifts it by 6 dB.
  const int zero = EQDBToY(plot.Axis, plot.height(), 0), six = EQDBToY(plot.Axis, plot.height(), 20 * std::log10(2.0));
  // Columns with the response's green in the rows about y.
  auto lit = [&](const QImage& shot, int y) {
    int count = 0;
    for (int x = 100; x < 500; x += 10) {
      bool found = false;
      for (int dy = -1; dy <= 1; ++dy) found |= qGreen(shot.pixel(x, y + dy)) > 90;
      count += found;
    }
    return count;
  };
  QImage shot = plot.grab().toImage();
  EXPECT_GE(lit(shot, zero), 38);
  TEQBandFilter gain;
  gain.StageCount = 1;
  IIRBandInit(gain.Stages[0]);
  gain.Stages[0].B0 = 2;
  plot.SetBandFilter(0, gain);
  EXPECT_NEAR(EQFilterMagnitude(gain, 1000, 44100), 2.0, 1e-9);
  shot = plot.grab().toImage();
  EXPECT_GE(lit(shot, six), 38);
  EXPECT_LE(lit(shot, zero), 2);
}

TEST(SampleModalDlg, LayoutAndStripesReadAsPeriods) {
  App();
  EXPECT_EQ(SampleModalDlg(), nullptr);
  TSampleModalDlg dialog;
  EXPECT_EQ(dialog.size(), QSize(706, 435));
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Dialog"));
  EXPECT_EQ(dialog.EQFrequencyPlot1()->geometry(), QRect(24, 24, 657, 329));
  EXPECT_FALSE(dialog.GraphBox1()->isVisibleTo(&dialog));
  EXPECT_EQ(dialog.OKButton()->geometry(), QRect(541, 396, 75, 25));
  EXPECT_EQ(dialog.CancelButton()->geometry(), QRect(622, 396, 75, 25));
  EXPECT_EQ(dialog.EQFrequencyPlot1()->Axis.ViewDBRange, 24.0f);
  EXPECT_FALSE(dialog.EQFrequencyPlot1()->Editable) << "shown only";

  // Vertical stripes of period 4: the peak is at a quarter of the rate and the readout there
  // says 4.0 pixels.
  TImage64 image;
  ASSERT_TRUE(image.Alloc(1100, 16));
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 1100; ++x) {
      const uint16_t g = (x % 4) < 2 ? 60000 : 5000;
      image.Data[size_t(y) * 1100 + size_t(x)] = {g, g, g, 65535};
    }
  TSample32 spectrum(512);
  CalcImage32FFT(image, spectrum, 256);
  image.Dispose();
  const double rate = 16.0 * 1100, highest = rate / 2, lowest = highest / 256;
  dialog.Prepare(spectrum, rate, highest, lowest);
  TEQFrequencyPlot& plot = *dialog.EQFrequencyPlot1();
  ASSERT_NE(plot.Analyzer, nullptr);
  EXPECT_EQ(plot.Analyzer->Length, 512);
  EXPECT_FLOAT_EQ(plot.Axis.MinFrequency, float(lowest));
  EXPECT_FLOAT_EQ(plot.Axis.MaxFrequency, float(highest));
  int peak = 0;
  for (int i = 1; i < spectrum.Length; ++i)
    if (spectrum[i] > spectrum[peak]) peak = i;
  // The curve's peak is drawn where the axis puts R / 4, and reads 4.0 there.
  const int peakX = 1 + peak * (plot.width() - 2) / (spectrum.Length - 1);
  const int x = EQFrequencyToX(plot.Axis, plot.width(), rate / 4);
  EXPECT_NEAR(peakX, x, 2);
  EXPECT_EQ(plot.ReadoutAt(x), u"4.0");
  Move(plot, {x, 100}, Qt::NoButton);
  const QImage shot = plot.grab().toImage();
  EXPECT_FALSE(shot.isNull());
  dialog.Prepare(spectrum, 0, 20000, 30);
  EXPECT_EQ(plot.ReadoutAt(1), u"30 Hz");

  // The kept dialog is made on first use and reused.
  QTimer::singleShot(0, [] { SampleModalDlg()->OKButton()->click(); });
  EXPECT_EQ(ShowSampleModal(spectrum, nullptr, rate, highest, lowest), QDialog::Accepted);
  TSampleModalDlg* kept = SampleModalDlg();
  ASSERT_NE(kept, nullptr);
  QTimer::singleShot(0, [] { SampleModalDlg()->CancelButton()->click(); });
  EXPECT_EQ(ShowSampleModal(spectrum, nullptr, rate, highest, lowest), QDialog::Rejected);
  EXPECT_EQ(SampleModalDlg(), kept);
  delete kept;
}

TEST(GraphBox, WaveAroundTheMiddleWithBorderAndZeroLine) {
  App();
  TGraphBox box;
  box.resize(101, 51);
  TSample32 wave(101);
  for (int i = 0; i < 101; ++i) wave[i] = 0.5f;
  box.Wave = &wave;
  const QImage shot = box.grab().toImage();
  EXPECT_EQ(QColor(shot.pixel(50, 25)), QColor(0, 255, 0)) << "the zero line";
  EXPECT_EQ(QColor(shot.pixel(0, 10)), QColor(Qt::black)) << "the border";
  bool wavePixel = false;
  for (int y = 5; y < 20; ++y) wavePixel |= qGray(shot.pixel(50, y)) < 128;
  EXPECT_TRUE(wavePixel);
}

struct TViewerSetup {
  TSample32 samples{1000000};
  TWaveFormViewer viewer;
  TWavMarkersList markers;
  TViewerSetup() {
    for (int i = 0; i < samples.Length; ++i) samples[i] = float(std::sin(i * 0.001));
    viewer.resize(1000, 200);
    viewer.SoftScale = false;
    viewer.SetView(SampleViewOf(samples));
  }
};

TEST(WaveFormViewer, EnvelopeZoomAndScroll) {
  App();
  TViewerSetup s;
  TWaveFormViewer& v = s.viewer;
  EXPECT_EQ(v.Range(), (TWaveRange{0, 999999}));
  ASSERT_EQ(v.EnvelopeMax().size(), 1000u);
  EXPECT_NEAR(*std::max_element(v.EnvelopeMax().begin(), v.EnvelopeMax().end()), 1.0f, 1e-4);
  EXPECT_NEAR(*std::min_element(v.EnvelopeMin().begin(), v.EnvelopeMin().end()), -1.0f, 1e-4);
  EXPECT_EQ(v.SampleAtX(0), 0);
  EXPECT_EQ(v.SampleAtX(999), 999999);
  EXPECT_EQ(v.XAtSample(999999), 999);
  int scrolls = 0;
  v.OnScroll = [&](TWaveFormViewer*) { ++scrolls; };
  Wheel(v, {500, 100}, 120, Qt::ControlModifier);
  EXPECT_EQ(v.Range(), WaveZoom({0, 999999}, true, 1000, 1000000));
  EXPECT_EQ(v.Range().End - v.Range().Start, 666666);
  EXPECT_EQ(scrolls, 1);
  const TWaveRange zoomed = v.Range();
  Wheel(v, {500, 100}, -120);
  EXPECT_EQ(v.Range(), WaveScroll(zoomed, -120, 1000, 1000000));
  for (int i = 0; i < 60; ++i) v.ZoomIn();
  EXPECT_GE(v.Range().End - v.Range().Start, 1000 - 1) << "never narrower than the viewer";
  for (int i = 0; i < 60; ++i) v.ZoomOut();
  EXPECT_EQ(v.Range(), (TWaveRange{0, 999999}));
  // A one-pixel viewer reads the start; no data draws no envelope.
  v.resize(1, 200);
  EXPECT_EQ(v.SampleAtX(0), 0);
  v.SetView(TSampleView{});
  EXPECT_TRUE(v.EnvelopeMax().empty());
  Wheel(v, {0, 100}, 120);
}

TEST(WaveFormViewer, MarkersGrabMoveSortAddAndDelete) {
  App();
  TViewerSetup s;
  TWaveFormViewer& v = s.viewer;
  TSample32 small(1000);
  for (int i = 0; i < 1000; ++i) small[i] = 0;
  v.SetView(SampleViewOf(small));
  v.Markers = &s.markers;
  s.markers.Add(100, -1, "a", 0, 0, 0);
  s.markers.Add(500, -1, "b", 0, 0, 0);
  s.markers.Add(300, -1, "", 0, 0, 3);  // a range start
  s.markers.Add(400, -1, "", 0, 0, 4);  // its end
  int changes = 0;
  v.OnMarkersChange = [&](TWaveFormViewer*) { ++changes; };
  v.show();
  // Hidden markers take no mouse.
  QTest::mouseClick(&v, Qt::RightButton, {}, {v.XAtSample(700), 100});
  EXPECT_EQ(s.markers.Count(), 4);
  v.ShowMarkers = true;
  // Marker "b" dragged left of "a" is sorted first on release.
  const QPoint b(v.XAtSample(500), 100);
  QTest::mousePress(&v, Qt::LeftButton, {}, b);
  EXPECT_EQ(v.GrabbedMarker(), 1);
  Move(v, {v.XAtSample(50), 100});
  QTest::mouseRelease(&v, Qt::LeftButton, {}, {v.XAtSample(50), 100});
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(s.markers[0].Name, "b");
  EXPECT_NEAR(s.markers[0].Position, 50, 2);
  // The range start pushes its end along; it is grabbed in the bottom band only.
  const int32_t start = s.markers.FindKind(0, 3);
  QTest::mousePress(&v, Qt::LeftButton, {}, {v.XAtSample(300), 195});
  EXPECT_EQ(v.GrabbedMarker(), start);
  Move(v, {v.XAtSample(600), 195});
  QTest::mouseRelease(&v, Qt::LeftButton, {}, {v.XAtSample(600), 195});
  EXPECT_GE(s.markers[s.markers.FindKind(0, 4)].Position, s.markers[s.markers.FindKind(0, 3)].Position);
  // The right button adds where nothing is and deletes a plain marker; range ends stay.
  QTest::mouseClick(&v, Qt::RightButton, {}, {v.XAtSample(800), 100});
  EXPECT_EQ(s.markers.Count(), 5);
  EXPECT_NEAR(s.markers[4].Position, 800, 2);
  QTest::mouseClick(&v, Qt::RightButton, {}, {v.XAtSample(s.markers[4].Position), 100});
  EXPECT_EQ(s.markers.Count(), 4);
  QTest::mouseClick(&v, Qt::RightButton, {}, {v.XAtSample(s.markers[s.markers.FindKind(0, 4)].Position), 195});
  EXPECT_EQ(s.markers.Count(), 4);
}

TEST(WaveWindow, LabelsSemitoneMarkersAndDetune) {
  App();
  TWaveWindowForm wave;
  EXPECT_EQ(wave.size(), QSize(734, 471));
  wave.show();
  EXPECT_EQ(wave.WaveFormViewer1()->geometry(), QRect(0, 0, 734, 471 - 44));
  EXPECT_EQ(wave.windowTitle(), QStringLiteral("Wave"));
  EXPECT_EQ(wave.WaveFormViewer1()->Markers, &wave.Markers());
  EXPECT_FALSE(wave.WaveFormViewer1()->ShowMarkers);
  EXPECT_EQ(wave.Markers().Count(), 0);
  TSample32 samples(4000);
  for (int i = 0; i < 4000; ++i) samples[i] = float(std::sin(i * 0.05)) * 0.6f;
  wave.SetSamples(samples);
  samples[0] = 99;  // the window keeps its own copy
  EXPECT_NE(wave.WaveFormViewer1()->View().Mono[0], 99.0f);
  ASSERT_EQ(wave.Markers().Count(), 89);
  int cs = 0;
  for (int i = 0; i < 89; ++i) cs += wave.Markers()[i].Kind == 12;
  EXPECT_EQ(cs, 8) << "the Cs stand out";
  EXPECT_EQ(wave.Markers()[3].Kind, 12);
  EXPECT_EQ(wave.Markers()[0].Kind, 8);
  const double octaves = std::log2(22050.0 / 40.0);
  // A at 440 Hz is marker 36.
  EXPECT_NEAR(wave.Markers()[36].Position, std::log2(440.0 / 40) * 4000 / octaves, 1);

  // The labels under the mouse.
  wave.ReadAt(0);
  EXPECT_EQ(wave.FreqLabel()->text(), QStringLiteral("Freq: 40"));
  const int x440 = wave.WaveFormViewer1()->XAtSample(wave.Markers()[36].Position);
  wave.ReadAt(x440);
  EXPECT_TRUE(wave.NoteLabel()->text().startsWith(QStringLiteral("A3 "))) << wave.NoteLabel()->text().toStdString();
  const int freq = wave.FreqLabel()->text().mid(6).toInt();
  EXPECT_NEAR(freq, 440, 3);

  // Detuning by 100 cents moves every marker a semitone down the axis.
  const int32_t before = wave.Markers()[36].Position, below = wave.Markers()[35].Position;
  wave.TuneScrollBar()->SetPosition(100);
  EXPECT_EQ(wave.DetuneLabel()->text(), QStringLiteral("Detune: 100"));
  ASSERT_EQ(wave.Markers().Count(), 89);
  EXPECT_NEAR(wave.Markers()[36].Position, below, 1);
  EXPECT_NEAR(before - wave.Markers()[36].Position, 4000 / octaves / 12, 1.5);
  wave.ReadAt(x440);
  EXPECT_TRUE(wave.NoteLabel()->text().startsWith(QStringLiteral("A#3 "))) << wave.NoteLabel()->text().toStdString();
  QTimer::singleShot(0, [&] { wave.CloseButton()->click(); });
  EXPECT_EQ(wave.exec(), 1);
}

}  // namespace
}  // namespace chromlet
