// The pipeline without a window: a fake host that records what the threads hand it, a state
// fixture whose test body plays the main thread's event (it holds the document, and the pump
// lets it go while it sleeps, as the event loop does), and helpers to wait for quiet.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <unistd.h>

#include "grading/LUTProcessing_CLGrid.h"
#include "mainwindow/ChromletMain.h"
#include "tests/support/MainThreadPump.h"

namespace chromlet::testing {

// Unique per process and call: ctest runs test programs side by side.
inline std::string UniqueEventName(const char* what) {
  static std::atomic<int> counter{0};
  return std::string("ChromletTest_") + what + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
}

class TFakeHost : public TChromletMainHost {
 public:
  TChromletMainState* State = nullptr;
  TRenderPass Pass;
  std::atomic<int> Published{0};
  std::atomic<int> Afters{0};
  std::atomic<int> Pictures{0};
  std::atomic<int> Refreshes{0};
  std::atomic<int> Analyzed{0};
  bool AnalyzerFails = false;

  TCalcRequest BakeInputs() override {
    TCalcRequest r;
    // As the window computes it from the C/L rotation control, and as the test bake does.
    if (State != nullptr && State->Preset && State->Preset->CLGrid != nullptr)
      r.AxisScale = CLGridAxisScale(State->Preset->CLGrid->GridRotation->Value(),
                                    State->Preset->ColorModelParameter->Value());
    return r;
  }
  TRenderPass PassInputs() override { return Pass; }
  bool OpenCLEnabled() override { return Pass.UseOpenCL; }
  void ShowResult() override {}
  void PublishResultLut() override { ++Published; }
  void AfterCalculation() override { ++Afters; }
  bool CalcAnalyzer(const TImage32&) override {
    ++Analyzed;
    return !AnalyzerFails;
  }
  void PassPicture(const TImage32& picture) override {
    std::lock_guard<std::mutex> hold(pictureLock_);
    Picture.Realloc(picture.Width, picture.Height);
    Picture.Copy(picture, false);
    ++Pictures;
  }
  void PassRefresh() override { ++Refreshes; }

  // The last picture (main thread, with the renderer quiet).
  TImage32 Picture{};
  TFakeHost() { Picture.Init(); }
  ~TFakeHost() override { Picture.Dispose(); }

 private:
  std::mutex pictureLock_;
};

// A graded 16-bit source: every row and column differs.
inline void FillViewSource(TImageVBPP& source, int32_t width, int32_t height, uint32_t seed) {
  source.Realloc(width, height, true);
  std::mt19937 rng(seed);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      TRGBAPixel64& p = source.Image64.Pixel(x, y);
      p.R = static_cast<uint16_t>(x * 65535 / std::max(1, width - 1));
      p.G = static_cast<uint16_t>(y * 65535 / std::max(1, height - 1));
      p.B = static_cast<uint16_t>(rng());
      p.A = 65535;
    }
}

class PipelineFixture : public ::testing::Test {
 protected:
  PipelineFixture() : state(host, UniqueEventName("Idle")) { host.State = &state; }

  void SetUp() override {
    pump.OnAwake = [this] { state.DocumentMutex.MainAwake(); };
    pump.OnAboutToBlock = [this] { state.DocumentMutex.MainAboutToBlock(); };
    state.DocumentMutex.MainAwake();
    state.CreateCalculator();
    state.CreateDocument();
    state.UpdateLock = 0;
    state.FormShown = true;
  }
  void TearDown() override { state.StopThreads(); }

  // Renderer on a w × h view.
  void StartRenderer(int32_t w, int32_t h) {
    FillViewSource(state.ViewSource, w, h, 7);
    state.ViewOutput.Realloc(w, h);
    state.RendererCreate();
  }

  // True once neither thread has work nor anything waits in the pump, twice in a row.
  bool Settle(int timeoutMs = 20000) {
    int quiet = 0;
    return pump.PumpUntil(
        [this, &quiet] {
          const bool calcIdle = !state.LutCalculator || (!state.LutCalculator->Busy() && !state.LutCalculator->Request());
          const bool renderIdle =
              !state.LutRendererThread || (!state.LutRendererThread->Busy() && !state.LutRendererThread->Requested());
          quiet = calcIdle && renderIdle ? quiet + 1 : 0;
          return quiet >= 3;
        },
        timeoutMs);
  }

  MainThreadPump pump;
  TFakeHost host;
  TChromletMainState state;
};

}  // namespace chromlet::testing
