// The developer views and the path labels on Qt's offscreen platform: the image spectrum of a
// 16-bit 1920 x 1080 frame and of 24 megapixels (1024-sample FFTs along every row and column),
// the waveform viewer's Update of a million samples on 1000 pixels (envelope and repaint
// request), the envelope alone, and shortening a 200-character path to a 300-pixel label.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFont>
#include <QFontMetrics>

#include <cmath>
#include <random>
#include <string>

#include "components/FFT.h"
#include "components/WaveFormViewer.h"
#include "components/gui/WaveFormViewer.h"
#include "core/Images64.h"
#include "core/Sample32.h"
#include "core/gui/WindowHelpers_Qt.h"

namespace {

using namespace chromlet;

// Allocates the image, which the caller must dispose. The fixed seed gives the same noise for
// equal sizes.
void FillImage(TImage64& image, int w, int h) {
  image.Alloc(w, h);
  std::mt19937 random(7);
  std::uniform_int_distribution<int> noise(-3000, 3000);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Waves of about 9 pixels across and 48 rows down plus noise. The swing is at most 12000 +
      // 8000 + 3000 = 23000 around 32768, so values stay within 9768 to 55768 and the clamp below
      // is only a guard.
      const int v = 32768 + int(12000 * std::sin(x * 0.7) + 8000 * std::sin(y * 0.13)) + noise(random);
      const auto g = uint16_t(std::clamp(v, 0, 65535));
      image.Data[size_t(y) * size_t(w) + size_t(x)] = {g, g, g, 65535};
    }
}

void BM_CalcImage32FFT(benchmark::State& state) {
  TImage64 image;
  FillImage(image, int(state.range(0)), int(state.range(1)));
  // Allocated once and reused, so the loop times the transform without this buffer's allocation.
  TSample32 spectrum(512);
  for (auto _ : state) {
    CalcImage32FFT(image, spectrum, 256);
    benchmark::DoNotOptimize(spectrum.Data);
  }
  state.counters["Mpx"] = double(state.range(0)) * double(state.range(1)) / 1e6;
  image.Dispose();
}
BENCHMARK(BM_CalcImage32FFT)->Args({1920, 1080})->Args({6000, 4000})->Unit(benchmark::kMillisecond);

// A fast sine with a period of about 2094 samples under a slow cosine of about 57120, so the
// envelope varies across the view.
struct TMillion {
  TSample32 samples{1000000};
  TMillion() {
    for (int i = 0; i < samples.Length; ++i) samples[i] = float(std::sin(i * 0.003) * std::cos(i * 0.00011));
  }
};

void BM_WaveViewerUpdate(benchmark::State& state) {
  // Static, because the library may call this function several times while it settles the
  // iteration count; the samples are then computed once.
  static TMillion million;
  TWaveFormViewer viewer;
  viewer.resize(1000, 200);
  viewer.SetView(SampleViewOf(million.samples));
  for (auto _ : state) {
    viewer.Update();
    benchmark::DoNotOptimize(viewer.EnvelopeMax().data());
  }
}
BENCHMARK(BM_WaveViewerUpdate)->Unit(benchmark::kMillisecond);

void BM_WaveEnvelope(benchmark::State& state) {
  static TMillion million;
  const TSampleView view = SampleViewOf(million.samples);
  // Kept outside the loop so that later iterations can reuse their storage.
  std::vector<float> minimum, maximum;
  for (auto _ : state) {
    // The range ends at the last sample's index, 999999; on 1000 pixels that is about 1000 samples
    // per pixel.
    CalcWaveEnvelope(view, 0, million.samples.Length - 1, 1000, state.range(0) != 0, minimum, maximum);
    benchmark::DoNotOptimize(maximum.data());
  }
}
BENCHMARK(BM_WaveEnvelope)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ShortenPathToWidth(benchmark::State& state) {
  QFont font(QStringLiteral("Arial"));
  // A size in pixels keeps the text width independent of the screen's resolution.
  font.setPixelSize(12);
  const QFontMetrics metrics(font);
  std::u16string path = u"/home/ann";
  while (path.size() < 190) path += u"/Pictures \u00E9t\u00E9";
  // The loop stops at 9 + 14 * 13 = 191 characters; cutting to 190 and adding the 10 of the file
  // name gives exactly 200.
  path = path.substr(0, 190) + u"/look.cube";
  for (auto _ : state) {
    std::u16string shown = ShortenPathToWidth(path, metrics, 300);
    benchmark::DoNotOptimize(shown.data());
  }
  state.counters["chars"] = double(path.size());
}
BENCHMARK(BM_ShortenPathToWidth)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Must precede QApplication, which picks its platform on construction; a value already set in
  // the environment wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // QApplication has already removed the Qt options from argv, and this call takes the benchmark
  // ones, so whatever remains is unknown and ends the program with 1.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
