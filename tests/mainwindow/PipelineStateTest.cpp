// The whole pipeline with its real threads and a fake window: the requests' gates, the
// synchronous path, the renderer's strips and card, and a long run of edits that ends in the
// one-thread bake's LUT.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>

#include "core/DebugShowMessage.h"
#include "grading/LUTProcessing_RGBCurves.h"
#include "lut/Lib3DLUT_OpenCL.h"
#include "tests/lut/OpenCLTestSupport.h"
#include "tests/mainwindow/PipelineTestSupport.h"
#include "tests/support/MessageCapture.h"
#include "tests/support/PresetBake.h"

namespace chromlet {
namespace {

using testing::PipelineFixture;

bool SameLut(const T3DLut& a, const T3DLut& b) {
  if (a.NumLevels != b.NumLevels || a.NumPoints != b.NumPoints || a.PlaneR == nullptr || b.PlaneR == nullptr)
    return false;
  for (int32_t i = 0; i < a.NumPoints; ++i)
    if (a.PlaneR[i] != b.PlaneR[i] || a.PlaneG[i] != b.PlaneG[i] || a.PlaneB[i] != b.PlaneB[i]) return false;
  return true;
}

// The picture a pass should give without display transforms: the LUT through ProcessImageVBPP
// as one strip.
void ExpectedPicture(const T3DLut& lut, const TImageVBPP& source, TImage32& picture) {
  picture.Realloc(source.GetWidth(), source.GetHeight());
  lut.ProcessImageVBPP(source, picture, false, true);
  for (int32_t i = 0; i < picture.Size; ++i) picture.Data[i].A = 255;
}

using PipelineGates = PipelineFixture;

// Before FormShow, under the update lock, or without a renderer, a request leaves nothing
// behind; once allowed, one request gives one bake.
TEST_F(PipelineGates, RequestsThatAreNotAllowedLeaveNothing) {
  state.UpdateImage(true, false);  // no renderer yet
  StartRenderer(32, 24);
  state.FormShown = false;
  state.UpdateImage(true, false);
  state.FormShown = true;
  state.UpdateLock = 1;
  state.UpdateImage(true, false);
  state.ProcessImageStart();
  ASSERT_TRUE(Settle());
  EXPECT_FALSE(state.LutCalculator->Started());
  EXPECT_EQ(state.LutRendererThread->Passes(), 0);
  state.UpdateLock = 0;
  state.UpdateImage(true, false);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(state.LutCalculator->Calculations(), 1);
  EXPECT_EQ(host.Published.load(), 1);
  EXPECT_GE(state.LutRendererThread->Passes(), 1);
}

// The synchronous path bakes on the main thread with the calculator held, runs the
// continuation, and leaves no request behind.
TEST_F(PipelineGates, SyncPathBakesOnTheMainThread) {
  StartRenderer(16, 16);
  state.SetLutSize(17);
  ASSERT_TRUE(Settle());
  const int before = state.LutCalculator->Calculations();
  testing::BendRedCurve(*state.Preset, 12000);
  state.InvalidateStages(4);
  state.UpdateImage(true, true);
  EXPECT_FALSE(state.LutCalculator->Request());
  EXPECT_FALSE(state.LutCalculator->Blocked());
  EXPECT_EQ(state.LutCalculator->Calculations(), before);
  EXPECT_EQ(host.Published.load(), 2);
  TChromletPresetCalculator reference;
  reference.Preset = state.Preset.get();
  T3DLut expected;
  testing::BakePreset(reference, expected, 17);
  EXPECT_TRUE(SameLut(*state.ResultLut, expected));
  ASSERT_TRUE(Settle());
}

TEST(PipelineStrips, RowsOfEveryHeightAreCoveredOnce) {
  for (const int32_t h : {0, 1, 7, 8, 9, 101, 1080}) {
    SCOPED_TRACE(h);
    std::vector<int> hits(static_cast<size_t>(h), 0);
    int32_t next = 0;
    for (int32_t i = 0; i < kRendererStrips; ++i) {
      int32_t first = 0, count = 0;
      RendererStripRows(i, h, first, count);
      EXPECT_EQ(first, next);
      EXPECT_GE(count, 0);
      for (int32_t r = first; r < first + count; ++r) ++hits[static_cast<size_t>(r)];
      next = first + count;
    }
    EXPECT_EQ(next, h);
    for (const int n : hits) EXPECT_EQ(n, 1);
  }
}

using PipelineRenderer = PipelineFixture;

// Views of heights 1, 7, 8 and 101: every row of the picture and of ViewOutput is the LUT's
// result, none left at the fill it had before.
TEST_F(PipelineRenderer, StripsCoverEveryRowOfSmallAndOddHeights) {
  StartRenderer(8, 8);
  state.SetLutSize(17);
  testing::BendRedCurve(*state.Preset, 12000);
  state.InvalidateStages(4);
  state.UpdateImage(false, false);
  ASSERT_TRUE(Settle());
  for (const int32_t h : {1, 7, 8, 101}) {
    SCOPED_TRACE(h);
    ASSERT_TRUE(state.RendererBlock());
    testing::FillViewSource(state.ViewSource, 37, h, static_cast<uint32_t>(h));
    state.ViewOutput.Realloc(37, h);
    state.ViewOutput.FillColor(0x00FF00FF);
    state.RendererCreate();
    const int pictures = host.Pictures.load();
    state.ProcessImageStart();
    ASSERT_TRUE(pump.PumpUntil([&] { return host.Pictures.load() > pictures; }, 10000));
    ASSERT_TRUE(Settle());
    TImage32 expected;
    expected.Init();
    ExpectedPicture(*state.ResultLut, state.ViewSource, expected);
    EXPECT_TRUE(expected.IsEqual(host.Picture));
    EXPECT_TRUE(expected.IsEqual(state.ViewOutput));
    expected.Dispose();
  }
}

// "Enable OpenCL": the card's picture is the strips' within one level; without a usable
// device the pass takes the strips and gives their picture exactly.
TEST_F(PipelineRenderer, CardAgreesWithTheStrips) {
#if defined(__SANITIZE_ADDRESS__)
  // PoCL's worker threads end after AddressSanitizer has torn down their signal stacks, and
  // its runtime aborts there ("unable to unmap"); the normal build runs this comparison.
  GTEST_SKIP() << "PoCL's threads and AddressSanitizer do not end together";
#endif
  testing::UsePoclCacheInBuildTree();
  LoadOpenCLLibrary();
  StartRenderer(97, 61);
  state.SetLutSize(33);
  testing::BendRedCurve(*state.Preset, 12500);
  state.InvalidateStages(4);
  state.UpdateImage(false, false);
  ASSERT_TRUE(Settle());
  TImage32 strips;
  strips.Init();
  strips.Realloc(97, 61);
  strips.Copy(host.Picture, false);
  ASSERT_FALSE(state.LutRendererThread->LastPassOnCard());
  host.Pass.UseOpenCL = true;
  state.ProcessImageStart();
  ASSERT_TRUE(Settle(60000));
  if (!state.LutRendererThread->LastPassOnCard()) {
    EXPECT_TRUE(strips.IsEqual(host.Picture));
    strips.Dispose();
    GTEST_SKIP() << "no OpenCL device: the pass took the strips";
  }
  int worst = 0;
  for (int32_t i = 0; i < strips.Size; ++i) {
    worst = std::max({worst, std::abs(strips.Data[i].R - host.Picture.Data[i].R),
                      std::abs(strips.Data[i].G - host.Picture.Data[i].G),
                      std::abs(strips.Data[i].B - host.Picture.Data[i].B)});
  }
  EXPECT_LE(worst, 1);
  strips.Dispose();
}

using PipelineRendererNoDriver = PipelineFixture;

TEST_F(PipelineRendererNoDriver, PassTakesTheStrips) {
  if (std::getenv("CHROMLET_EXPECT_NO_OPENCL") == nullptr) GTEST_SKIP() << "run with OCL_ICD_VENDORS=/nonexistent";
  LoadOpenCLLibrary();
  host.Pass.UseOpenCL = true;
  StartRenderer(64, 40);
  state.SetLutSize(17);
  testing::BendRedCurve(*state.Preset, 11000);
  state.InvalidateStages(4);
  state.UpdateImage(false, false);
  ASSERT_TRUE(Settle());
  EXPECT_FALSE(state.LutRendererThread->LastPassOnCard());
  EXPECT_FALSE(state.LutRendererThread->OpenCLProcessor);
  TImage32 expected;
  expected.Init();
  ExpectedPicture(*state.ResultLut, state.ViewSource, expected);
  EXPECT_TRUE(expected.IsEqual(host.Picture));
  expected.Dispose();
}

// A pass whose window closes midway refreshes nothing on the main thread; an analyzer that
// fails is reported and the pass goes on.
TEST_F(PipelineRenderer, ClosingWindowSkipsTheRefreshAndAnalyzerFailureIsReported) {
  testing::MessageCapture capture;
  host.Pass.Analyzer = true;
  host.AnalyzerFails = true;
  StartRenderer(16, 16);
  state.UpdateImage(false, false);
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(capture.Contains("TLutRenderer.Render Exception in CalcAnalyzer - 4"));
  EXPECT_GE(host.Refreshes.load(), 1);
  const int refreshes = host.Refreshes.load();
  const int passes = state.LutRendererThread->Passes();
  state.FormShown = false;
  state.LutRendererThread->Start(host.Pass);
  ASSERT_TRUE(pump.PumpUntil([&] { return state.LutRendererThread->Passes() > passes; }, 10000));
  EXPECT_EQ(host.Refreshes.load(), refreshes);
}

using PipelineThreads = PipelineFixture;

// The real threads at 17³: 500 curve writes with a request each, a preset load, the LUT size
// 17 → 33, a view reallocation and a step's report in the middle of a bake. Nothing deadlocks,
// and the last ResultLut and picture are those of a one-thread bake of the final preset.
TEST_F(PipelineThreads, EditsWhileBakingEndInTheOneThreadBake) {
  testing::MessageCapture capture;
  StartRenderer(120, 90);
  state.SetLutSize(17);
  state.UpdateImage(true, false);
  ASSERT_TRUE(Settle());

  std::stringstream graded;
  testing::BendRedCurve(*state.Preset, 4000);
  ASSERT_TRUE(state.Preset->SavePresetToStream(graded, false));

  std::atomic<bool> reportArmed{false};
  std::atomic<int> reports{0};
  state.ResultLut->OnChange = [&](TLut*) {
    if (reportArmed.exchange(false)) {
      ShowMessageThreadSafe("A step's report in the middle of a bake");
      ++reports;
    }
  };

  for (int i = 0; i < 500; ++i) {
    if (i == 100) {
      state.BeginStructureChange();
      graded.clear();
      graded.seekg(0);
      int32_t version = 0;
      ASSERT_TRUE(state.Preset->LoadPresetFromStream(graded, u"graded.chp", false, version));
      state.InvalidateStages(0);
      state.EndStructureChange();
    }
    if (i == 200) state.SetLutSize(33);
    if (i == 300) {
      state.ReallocViewBuffers(77, 53);
      testing::FillViewSource(state.ViewSource, 77, 53, 3);
    }
    if (i == 400) reportArmed = true;
    testing::BendRedCurve(*state.Preset, 6000 + (i % 37) * 150);
    state.InvalidateStages(4);
    state.UpdateImage(false, false);
    if (i % 5 == 0) pump.PumpFor(1);
  }
  ASSERT_TRUE(Settle(60000)) << "the pipeline did not come to rest";
  EXPECT_EQ(reports.load(), 1);
  EXPECT_TRUE(capture.Contains("A step's report in the middle of a bake"));
  EXPECT_GE(state.LutCalculator->Calculations(), 2);

  TChromletPresetCalculator reference;
  reference.Preset = state.Preset.get();
  T3DLut expected;
  testing::BakePreset(reference, expected, 33);
  EXPECT_EQ(state.ResultLut->NumLevels, 33);
  EXPECT_TRUE(SameLut(*state.ResultLut, expected));

  TImage32 picture;
  picture.Init();
  ExpectedPicture(*state.ResultLut, state.ViewSource, picture);
  EXPECT_TRUE(picture.IsEqual(host.Picture));
  picture.Dispose();
}

}  // namespace
}  // namespace chromlet
