// The renderer's graphics-card status as the preferences read it: published by the renderer
// thread, and a reset of the error code that the renderer thread makes before its next pass.
#include <gtest/gtest.h>

#include "grading/LUTProcessing_RGBCurves.h"
#include "lut/Lib3DLUT_OpenCL.h"
#include "tests/lut/OpenCLTestSupport.h"
#include "tests/mainwindow/PipelineTestSupport.h"
#include "tests/support/PresetBake.h"

namespace chromlet {
namespace {

using PipelineOpenCLStatus = testing::PipelineFixture;

TEST_F(PipelineOpenCLStatus, ResetReachesTheProcessorThroughTheRenderer) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "PoCL's threads and AddressSanitizer do not end together";
#endif
  testing::UsePoclCacheInBuildTree();
  LoadOpenCLLibrary();
  StartRenderer(64, 40);
  EXPECT_FALSE(state.LutRendererThread->OpenCLStatus().HasProcessor);  // "Enable OpenCL" off
  state.SetLutSize(17);
  testing::BendRedCurve(*state.Preset, 12000);
  state.InvalidateStages(4);
  host.Pass.UseOpenCL = true;
  state.UpdateImage(false, false);
  ASSERT_TRUE(Settle(60000));
  TLutRenderer& renderer = *state.LutRendererThread;
  if (!renderer.OpenCLProcessor) GTEST_SKIP() << "no OpenCL device";
  TRendererOpenCLStatus status = renderer.OpenCLStatus();
  EXPECT_TRUE(status.HasProcessor);
  EXPECT_EQ(status.PlatformName, renderer.OpenCLProcessor->PlatformName);
  EXPECT_EQ(status.DeviceName, renderer.OpenCLProcessor->DeviceName);

  // An error the card left (set while the renderer is idle) shows after the next pass.
  renderer.OpenCLProcessor->LastError = -5;
  state.ProcessImageStart();
  ASSERT_TRUE(Settle(60000));
  EXPECT_EQ(renderer.OpenCLStatus().LastError, -5);

  // The click: the label reads 0 at once; the processor's own code is the renderer's to clear.
  renderer.ResetOpenCLError();
  EXPECT_EQ(renderer.OpenCLStatus().LastError, 0);
  EXPECT_EQ(renderer.OpenCLProcessor->LastError, -5);
  state.ProcessImageStart();
  ASSERT_TRUE(Settle(60000));
  EXPECT_EQ(renderer.OpenCLProcessor->LastError, 0);
  EXPECT_EQ(renderer.OpenCLStatus().LastError, 0);
}

}  // namespace
}  // namespace chromlet
