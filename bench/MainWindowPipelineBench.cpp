// From a slider change to the updated preview through the main window's real threads: a
// 6000 × 4000 16-bit working image shown in a 1920 × 1080 view, the 33-level result LUT, the
// calculator thread and the renderer's eight strips, the display transform from sRGB to a
// Display P3 monitor. Each iteration bends the red curve as a curve drag does, drops the
// stages from the curves on, asks for an image and waits for the repaint. The counters split
// the time into the bake (request to the calculator's continuation) and the pass (from there
// to the repaint); medians in milliseconds. Also: a change of stage 0 (every stage re-baked),
// the pass on the graphics card, and the display conversion on one thread against the strips.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

#include "colour/LCMS2Utils.h"
#include "grading/LUTProcessing_Basic.h"
#include "grading/LUTProcessing_CLGrid.h"
#include "lut/Lib3DLUT_OpenCL.h"
#include "mainwindow/ChromletMain.h"
#include "tests/support/MainThreadPump.h"
#include "tests/support/PresetBake.h"

namespace chromlet {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLevels = 33;
constexpr int32_t kImageWidth = 6000, kImageHeight = 4000;
constexpr int32_t kViewWidth = 1920, kViewHeight = 1080;

class TBenchHost : public TChromletMainHost {
 public:
  TChromletMainState* State = nullptr;
  TRenderPass Pass;
  std::atomic<int> Refreshes{0};
  Clock::time_point Finished;

  TCalcRequest BakeInputs() override {
    TCalcRequest r;
    if (State->Preset->CLGrid != nullptr)
      r.AxisScale = CLGridAxisScale(State->Preset->CLGrid->GridRotation->Value(),
                                    State->Preset->ColorModelParameter->Value());
    return r;
  }
  TRenderPass PassInputs() override { return Pass; }
  bool OpenCLEnabled() override { return Pass.UseOpenCL; }
  void ShowResult() override {}
  void PublishResultLut() override { Finished = Clock::now(); }
  void AfterCalculation() override {}
  bool CalcAnalyzer(const TImage32&) override { return true; }
  void PassPicture(const TImage32& picture) override { benchmark::DoNotOptimize(picture.Data); }
  void PassRefresh() override { ++Refreshes; }
};

// The working image: smooth gradients with fine texture, as a photograph has.
void MakeWorkingImage(TImage64& image) {
  image.Init();
  image.Alloc(kImageWidth, kImageHeight);
  for (int32_t y = 0; y < kImageHeight; ++y) {
    TRGBAPixel64* row = image.Row(y);
    for (int32_t x = 0; x < kImageWidth; ++x)
      row[x] = {static_cast<uint16_t>(x * 65535 / kImageWidth), static_cast<uint16_t>(y * 65535 / kImageHeight),
                static_cast<uint16_t>(((x * 7919 + y * 104729) & 0xFFFF)), 65535};
  }
}

// The view's source: the working image fitted into the view by nearest neighbour, as the
// image view's visible part would be.
void FitIntoView(const TImage64& image, TImageVBPP& view) {
  view.Realloc(kViewWidth, kViewHeight, true);
  for (int32_t y = 0; y < kViewHeight; ++y) {
    const TRGBAPixel64* s = image.Row(static_cast<int32_t>(int64_t(y) * kImageHeight / kViewHeight));
    TRGBAPixel64* d = view.Image64.Row(y);
    for (int32_t x = 0; x < kViewWidth; ++x) d[x] = s[int64_t(x) * kImageWidth / kViewWidth];
  }
}

struct TPipeline {
  explicit TPipeline(bool openCL) : state(host, "ChromletBench_" + std::to_string(::getpid())) {
    host.State = &state;
    host.Pass.UseOpenCL = openCL;
    pump.OnAwake = [this] { state.DocumentMutex.MainAwake(); };
    pump.OnAboutToBlock = [this] { state.DocumentMutex.MainAboutToBlock(); };
    state.DocumentMutex.MainAwake();
    MakeWorkingImage(image);
    state.CreateCalculator();
    state.CreateDocument();
    state.UpdateLock = 0;
    state.FormShown = true;
    FitIntoView(image, state.ViewSource);
    state.ViewOutput.Realloc(kViewWidth, kViewHeight);
    cmsHPROFILE display = CreateDisplayP3Profile();
    transforms.SourceProfile = cmsCreate_sRGBProfile();
    CreateCMSTransforms(transforms, display, nullptr, 0, INTENT_PERCEPTUAL);
    cmsCloseProfile(display);
    state.DisplayTransforms = &transforms;
    state.RendererCreate();
    state.SetLutSize(kLevels);
    WaitForRepaint(host.Refreshes.load());
  }
  ~TPipeline() {
    state.StopThreads();
    FreeCMSTransforms(transforms);
    if (transforms.SourceProfile != nullptr) cmsCloseProfile(transforms.SourceProfile);
    image.Dispose();
  }
  bool WaitForRepaint(int before) {
    return pump.PumpUntil([&] { return host.Refreshes.load() > before; }, 60000);
  }

  testing::MainThreadPump pump;
  TBenchHost host;
  TChromletMainState state;
  TImage64 image{};
  TCMSTransforms transforms;
};

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// stage: 4 bends the red curve (a curves drag), 0 moves the exposure (every stage re-baked).
void RunEdits(benchmark::State& bench, bool openCL, int stage) {
  TPipeline p(openCL);
  if (openCL && !OpenCLAvailable.load()) {
    bench.SkipWithError("no OpenCL loader");
    return;
  }
  std::vector<double> total, bake, pass;
  int32_t y = 9000;
  float exposure = 0.1f;
  for (auto _ : bench) {
    if (stage == 4) {
      y = y == 9000 ? 11000 : 9000;
      testing::BendRedCurve(*p.state.Preset, y);
    } else {
      exposure = -exposure;
      p.state.Preset->Basic->Exposure->SetValue(0.5f + exposure);
    }
    p.state.InvalidateStages(stage);
    const int before = p.host.Refreshes.load();
    const auto start = Clock::now();
    p.state.UpdateImage(false, false);
    if (!p.WaitForRepaint(before)) {
      bench.SkipWithError("no repaint within a minute");
      return;
    }
    const auto end = Clock::now();
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    total.push_back(ms(end - start));
    bake.push_back(ms(p.host.Finished - start));
    pass.push_back(ms(end - p.host.Finished));
  }
  bench.counters["median_ms"] = Median(total);
  bench.counters["bake_ms"] = Median(bake);
  bench.counters["pass_ms"] = Median(pass);
  if (openCL)
    bench.SetLabel(p.state.LutRendererThread && p.state.LutRendererThread->LastPassOnCard() ? "card" : "card refused: strips");
}

void BM_SliderToPreview(benchmark::State& bench) { RunEdits(bench, false, 4); }
BENCHMARK(BM_SliderToPreview)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(60);

void BM_StageZeroChangeToPreview(benchmark::State& bench) { RunEdits(bench, false, 0); }
BENCHMARK(BM_StageZeroChangeToPreview)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

void BM_SliderToPreviewOnCard(benchmark::State& bench) { RunEdits(bench, true, 4); }
BENCHMARK(BM_SliderToPreviewOnCard)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

// What the split saved: the view's display conversion on one thread.
void BM_DisplayConversionOneThread(benchmark::State& bench) {
  TImage32 src{}, dst{};
  src.Init();
  dst.Init();
  src.Alloc(kViewWidth, kViewHeight);
  dst.Alloc(kViewWidth, kViewHeight);
  for (int32_t i = 0; i < src.Size; ++i)
    src.Data[i] = {uint8_t(i), uint8_t(i >> 8), uint8_t(i >> 16), 255};
  TCMSTransforms t;
  cmsHPROFILE display = CreateDisplayP3Profile();
  t.SourceProfile = cmsCreate_sRGBProfile();
  CreateCMSTransforms(t, display, nullptr, 0, INTENT_PERCEPTUAL);
  cmsCloseProfile(display);
  for (auto _ : bench) {
    Image32CMSCopyToImage32(src, dst, t.BGRA8);
    benchmark::DoNotOptimize(dst.Data);
  }
  FreeCMSTransforms(t);
  cmsCloseProfile(t.SourceProfile);
  src.Dispose();
  dst.Dispose();
}
BENCHMARK(BM_DisplayConversionOneThread)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace chromlet

int main(int argc, char** argv) {
  chromlet::LoadOpenCLLibrary();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
