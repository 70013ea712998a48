// The analyzer feed with a fake analyzer window: what it computes and when, numpy as the judge
// of the histogram counts, and a renderer-like thread feeding while the main thread changes
// the settings and shows the data (run under ThreadSanitizer with the pipeline tests).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <sstream>
#include <chrono>
#include <thread>

#include "core/Images_FreeImage.h"
#include "mainwindow/ChromletMain_ImageRecords.h"
#include "mainwindow/ChromletMain_AnalyzerFeed.h"
#include "tests/support/FolderTest.h"

namespace chromlet {
namespace {

struct Scene {
  TImageVBPP Source;
  TImage32 Output{};
  T3DLut Lut;
  TAnalyzerInputs Inputs;
  TAnalyzerSettings Settings;
  Scene(int32_t w, int32_t h, TBGRAPixel32 colour) {
    Source.Realloc(w, h, true);
    for (int32_t i = 0; i < Source.Image64.Size; ++i)
      Source.Image64.Data[i] = {uint16_t(colour.R * 257), uint16_t(colour.G * 257), uint16_t(colour.B * 257), 65535};
    Output.Realloc(w, h);
    for (int32_t i = 0; i < Output.Size; ++i) Output.Data[i] = colour;
    Lut.SetSize(5);
    Lut.SetDefault();
    Inputs.ViewOutput = &Output;
    Inputs.ViewSource = &Source;
    Inputs.ResultLut = &Lut;
    Settings.FormShown = true;
    Settings.AnalyzerVisible = true;
    Settings.Histogram = true;
  }
  ~Scene() { Output.Dispose(); }
};

int NonZeroBins(const TSample32& s) {
  int n = 0;
  for (int32_t i = 0; i < s.Length; ++i) n += s.Data[i] != 0;
  return n;
}

TEST(PipelineAnalyzerFeed, HiddenAnalyzerComputesNothing) {
  Scene scene(8, 8, {10, 20, 30, 255});
  TAnalyzerBuffers b;
  TAnalyzerSettings hidden = scene.Settings, notShown = scene.Settings, locked = scene.Settings;
  hidden.AnalyzerVisible = false;
  notShown.FormShown = false;
  locked.UpdateLock = 1;
  for (const TAnalyzerSettings* s : {&hidden, &notShown, &locked}) {
    EXPECT_TRUE(CalcAnalyzer(false, *s, scene.Inputs, b));
    EXPECT_EQ(b.Computations, 0);
  }
  TAnalyzerInputs noLut = scene.Inputs;
  noLut.ResultLut = nullptr;
  EXPECT_TRUE(CalcAnalyzer(false, scene.Settings, noLut, b));
  EXPECT_EQ(b.Computations, 0);
  EXPECT_EQ(NonZeroBins(b.Histograms[0]), 0);
}

TEST(PipelineAnalyzerFeed, SolidImageGivesOneBin) {
  Scene scene(16, 12, {50, 100, 200, 255});  // B, G, R
  TAnalyzerBuffers b;
  ASSERT_TRUE(CalcAnalyzer(false, scene.Settings, scene.Inputs, b));
  EXPECT_EQ(b.Computations, 1);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(NonZeroBins(b.Histograms[c]), 1) << c;
  EXPECT_GT(b.Histograms[0].Data[200], 0.0f);  // red
  EXPECT_GT(b.Histograms[1].Data[100], 0.0f);
  EXPECT_GT(b.Histograms[2].Data[50], 0.0f);
  scene.Settings.HistogramKind = TAnalyzerHistogramKind::Saturation;
  ASSERT_TRUE(CalcAnalyzer(false, scene.Settings, scene.Inputs, b));
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(NonZeroBins(b.Histograms[c]), 1) << c;
    EXPECT_GT(b.Histograms[c].Data[150], 0.0f) << c;
  }
  // Averages: the solid colour itself (TColor, red low).
  EXPECT_EQ(b.Average, TColor(200 | 100 << 8 | 50 << 16));
}

class PipelineAnalyzerNumpy : public testing::FolderTest {};

// numpy counts the picture's channels; capped at N/8, divided by the largest, bent by
// 1 − (1 − v)², the counts must be ours.
TEST_F(PipelineAnalyzerNumpy, HistogramCountsEqualNumpys) {
  Scene scene(97, 61, {0, 0, 0, 255});
  uint32_t seed = 7;
  for (int32_t i = 0; i < scene.Output.Size; ++i) {
    seed = seed * 1664525u + 1013904223u;
    // Skewed levels so that the cap at N/8 matters for some bins.
    const uint8_t r = uint8_t((seed >> 24) % 64 == 0 ? 17 : seed >> 24), g = uint8_t(seed >> 16), b = uint8_t(seed >> 8);
    scene.Output.Data[i] = {b, g, r, 255};
  }
  ASSERT_TRUE(SaveImage32ToFile(scene.Output, WPath("view.png"), TICCProfileBlob{}));
  TAnalyzerBuffers buffers;
  ASSERT_TRUE(CalcAnalyzer(false, scene.Settings, scene.Inputs, buffers));
  Write("count.py", R"(
import sys, numpy as np, subprocess
raw = subprocess.run(['convert', sys.argv[1], '-depth', '8', 'rgb:-'], capture_output=True, check=True).stdout
px = np.frombuffer(raw, dtype=np.uint8).reshape(-1, 3)
n = px.shape[0]
h = [np.minimum(np.bincount(px[:, c], minlength=256).astype(np.float64), n / 8) for c in range(3)]
largest = max(max(x.max() for x in h), 1.0)
for x in h:
    v = x / largest
    print(' '.join('%.7f' % y for y in 1 - (1 - v) ** 2))
)");
  if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick missing";
  std::istringstream out(Run("/usr/bin/python3 " + Path("count.py") + " " + Path("view.png")));
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 256; ++i) {
      float expected = -1;
      ASSERT_TRUE(out >> expected) << "channel " << c;
      ASSERT_NEAR(buffers.Histograms[c].Data[i], expected, 2e-6f) << "channel " << c << " bin " << i;
    }
}

TEST(PipelineAnalyzerFeed, CurvesLockToNeutralAndShowBefore) {
  Scene scene(8, 8, {0, 0, 0, 255});
  for (int i = 0; i < scene.Lut.NumPoints; ++i) scene.Lut.PlaneG[i] *= 0.5f;
  scene.Settings.Histogram = false;
  scene.Settings.LutCurves = true;
  scene.Settings.PickerColor = 0x2050E0;
  TAnalyzerBuffers picked, locked, neutral;
  ASSERT_TRUE(CalcAnalyzer(false, scene.Settings, scene.Inputs, picked));
  scene.Settings.CurvesLockToNeutral = true;
  ASSERT_TRUE(CalcAnalyzer(false, scene.Settings, scene.Inputs, locked));
  scene.Settings.CurvesLockToNeutral = false;
  scene.Settings.PickerColor = kNeutralCurvesColor;
  ASSERT_TRUE(CalcAnalyzer(false, scene.Settings, scene.Inputs, neutral));
  EXPECT_TRUE(locked.Curves.IsEqual(neutral.Curves));
  EXPECT_FALSE(locked.Curves.IsEqual(picked.Curves));
  // Rows 266..275 the ramp as it is, 256..265 through the LUT (green halved).
  const TBGRAPixel32 raw = neutral.Curves.Pixel(200, 270), through = neutral.Curves.Pixel(200, 260);
  EXPECT_NEAR(through.G, raw.G / 2, 1);
  EXPECT_EQ(through.R, raw.R);

  // "Show Before": the averages describe the view source, not the processed output.
  Scene before(8, 8, {0, 0, 0, 255});
  for (int32_t i = 0; i < before.Source.Image64.Size; ++i) before.Source.Image64.Data[i] = {25700, 25700, 25700, 65535};
  before.Settings.ShowBefore = true;
  TAnalyzerBuffers b;
  ASSERT_TRUE(CalcAnalyzer(false, before.Settings, before.Inputs, b));
  EXPECT_EQ(b.Average, TColor(0x646464));
  before.Settings.ShowBefore = false;
  ASSERT_TRUE(CalcAnalyzer(false, before.Settings, before.Inputs, b));
  EXPECT_EQ(b.Average, TColor(0));
  // The reference as source; a missing one computes nothing.
  TImage32 reference;
  const TDisposeAtEnd dispose151(reference);
  reference.Realloc(4, 4);
  for (int32_t i = 0; i < reference.Size; ++i) reference.Data[i] = {255, 255, 255, 255};
  before.Settings.Source = 1;
  ASSERT_TRUE(CalcAnalyzer(false, before.Settings, before.Inputs, b));
  EXPECT_EQ(b.Computations, 2);
  before.Inputs.Reference = &reference;
  ASSERT_TRUE(CalcAnalyzer(false, before.Settings, before.Inputs, b));
  EXPECT_EQ(b.Average, TColor(0xFFFFFF));
}

class CountingSink : public TAnalyzerSink {
 public:
  int Shown = 0;
  float Seen = 0;
  void ShowAnalyzerData(const TAnalyzerSettings&, const TAnalyzerBuffers& b) override {
    ++Shown;
    for (const TSample32& h : b.Histograms) Seen += h.Data[128];
    Seen += float(b.Vectorscope.Data[1000].G) + float(b.Average & 0xFF);
  }
};

// The renderer's thread feeds pass after pass; the main thread changes the checks and shows
// the buffers meanwhile, as a view change would.
TEST(PipelineAnalyzerFeed, RendererThreadFeedsWhileMainThreadShows) {
  Scene scene(64, 48, {40, 90, 160, 255});
  TAnalyzerFeed feed;
  TAnalyzerSettings s = scene.Settings;
  s.Vectorscope = true;
  s.Waveform = true;
  feed.TakeSnapshot(s);
  std::atomic<bool> stop{false};
  std::atomic<int> passes{0};
  std::thread renderer([&] {
    while (!stop) {
      feed.Calc(false, scene.Inputs);
      ++passes;
      // A pass follows a render, never the last pass at once: back to back, the lock went
      // straight back to this thread and the main thread's calls waited minutes under TSan.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  CountingSink sink;
  for (int i = 0; i < 40; ++i) {
    s.Parade = (i % 2) != 0;
    s.HistogramKind = (i % 3) == 0 ? TAnalyzerHistogramKind::Hue : TAnalyzerHistogramKind::RGB;
    s.WaveformWidth = 200 + i % 7;
    feed.TakeSnapshot(s);
    feed.Calc(true, scene.Inputs);  // a view change on the main thread
    feed.Publish(sink, false);
  }
  while (passes < 5) std::this_thread::yield();
  stop = true;
  renderer.join();
  EXPECT_EQ(sink.Shown, 40);
  feed.Publish(sink, true);  // closing: nothing shown
  EXPECT_EQ(sink.Shown, 40);
  feed.Inspect([](const TAnalyzerBuffers& b) { EXPECT_GT(b.Computations, 40); });
}

}  // namespace
}  // namespace chromlet

namespace chromlet {
namespace {

// The variability readout: nothing for the identity or a uniform gain, a contrast figure where
// the luma slope changes around the colour, a hue figure where the hue shift does.
TEST(PipelineAnalyzerFeed, VariabilityAroundThePickedColour) {
  T3DLut lut;
  lut.SetSize(17);
  lut.SetDefault();
  const TLutVariability identity = MeasureLutVariability(lut, 0x406080);
  EXPECT_FLOAT_EQ(identity.Hue, 0);
  EXPECT_NEAR(identity.Saturation, 0, 1e-6);
  EXPECT_NEAR(identity.Contrast, 0, 1e-4);
  EXPECT_EQ(LutVariabilityText(identity), "Variability Hue:    0%\tSat:    0%\tContr:    0%");
  // Squared values: the slope 2x differs on the two sides of every colour.
  T3DLut squared;
  squared.SetSize(17);
  squared.SetDefault();
  for (int32_t i = 0; i < squared.NumLevelsRH * squared.NumLevelsGS * squared.NumLevelsBL; ++i) {
    squared.PlaneR[i] *= squared.PlaneR[i];
    squared.PlaneG[i] *= squared.PlaneG[i];
    squared.PlaneB[i] *= squared.PlaneB[i];
  }
  const TLutVariability v = MeasureLutVariability(squared, 0x808080);
  EXPECT_GT(v.Contrast, 0.1f);
  const std::string text = LutVariabilityText(v);
  EXPECT_EQ(text.rfind("Variability Hue: ", 0), 0u) << text;
  EXPECT_NE(text.find("\tContr: "), std::string::npos) << text;
  // An empty LUT measures nothing.
  T3DLut empty;
  EXPECT_FLOAT_EQ(MeasureLutVariability(empty, 0x808080).Contrast, 0);
}

}  // namespace
}  // namespace chromlet
