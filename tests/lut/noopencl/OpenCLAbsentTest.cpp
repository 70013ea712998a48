// The graphics-card path where OpenCL cannot serve: the ICD loader present but no platform
// (OCL_ICD_VENDORS set to an empty folder before the first OpenCL call of this process), and
// no loader at all. Every processing call must decline, so callers keep the processor path.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "lut/ImageRetouching.h"
#include "lut/Lib3DLUT.h"
#include "lut/Lib3DLUT_OpenCL.h"
#include "tests/lut/LutTestSupport.h"
#include "tests/lut/OpenCLTestSupport.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::MessageCapture;
using testing::TImage32Owner;
using testing::TImage64Owner;

std::string EmptyVendorFolder() {
  const std::string dir = std::string(CHROMLET_BINARY_DIR) + "/ocl-no-vendors";
  std::filesystem::create_directories(dir);
  return dir;
}

// The loader reads the variable once, at its first call.
const bool kNoVendors = [] {
  setenv("OCL_ICD_VENDORS", EmptyVendorFolder().c_str(), 1);
  return true;
}();

// What must hold whenever no device is there: the processor declines (an empty source
// excepted) and the OpenCL blur gives the processor blur.
void ExpectProcessingDeclines() {
  TCLLUTProcessor processor;
  EXPECT_EQ(processor.PlatformName, "None");
  EXPECT_EQ(processor.Context, nullptr);
  T3DLut lut;
  testing::MakeIdentity(lut, 17);
  TImage64Owner src(32, 24);
  testing::FillRandom64(src.Img, 5, 65535);
  TImage32Owner dest(32, 24);
  EXPECT_FALSE(processor.ProcessImage32WithLUT(src.Img, dest.Img, lut));
  TImage64Owner empty;
  TImage32Owner emptyDest;
  EXPECT_TRUE(processor.ProcessImage32WithLUT(empty.Img, emptyDest.Img, lut));

  TImage64Owner viaCard(40, 30), viaCpu(40, 30);
  testing::FillRandom64(viaCard.Img, 6, 0);
  for (int32_t i = 0; i < viaCard.Img.Size; ++i) viaCard.Img.Data[i].A = uint16_t((i % 9) * 100);
  viaCpu.Img.Copy(viaCard.Img);
  VariableBlur(viaCard.Img, 0.01f);
  VariableBlurCPU(viaCpu.Img, 0.01f);
  EXPECT_EQ(0, std::memcmp(viaCard.Img.Data, viaCpu.Img.Data, std::size_t(viaCpu.Img.Size) * 8));
}

TEST(OpenCLAbsentTest, ClinfoSeesNoPlatformWithTheEmptyVendorFolder) {
  ASSERT_TRUE(kNoVendors);
  const std::string list = testing::RunTool("clinfo -l 2>&1");
  EXPECT_EQ(list.find("Platform #"), std::string::npos) << list;
}

TEST(OpenCLAbsentTest, NoPlatform) {
  ASSERT_TRUE(kNoVendors);
  ASSERT_TRUE(LoadOpenCLLibrary());
  EXPECT_TRUE(OpenCLAvailable);
  MessageCapture messages;
  {
    TOpenCLContext context;
    EXPECT_EQ(context.PlatformName, "None");
    EXPECT_EQ(context.PlatformVersion, "");
    EXPECT_EQ(context.DeviceName, "");
    EXPECT_EQ(context.Context, nullptr);
    // ocl-icd's "no platform found".
    EXPECT_EQ(context.LastError, -1001);
    EXPECT_FALSE(context.SetShader(kApplyLutKernelSource, "apply_lut"));
    EXPECT_FALSE(context.RunKernel2D(4, 4));
  }
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{"OpenCL Error -1001\n"});
  ExpectProcessingDeclines();
}

TEST(OpenCLAbsentTest, NoLibrary) {
  EXPECT_FALSE(LoadOpenCLLibrary("libOpenCL-not-installed.so.1"));
  EXPECT_FALSE(OpenCLAvailable);
  MessageCapture messages;
  {
    TOpenCLContext context;
    EXPECT_EQ(context.PlatformName, "None");
    EXPECT_EQ(context.DeviceName, "");
    EXPECT_EQ(context.LastError, 0);
  }
  ExpectProcessingDeclines();
  // Without the library nothing is even tried, so nothing is reported.
  EXPECT_TRUE(messages.Texts().empty());

  TImage64Owner a(48, 40), b(48, 40);
  for (int32_t i = 0; i < a.Img.Size; ++i)
    a.Img.Data[i] = {uint16_t(i * 977), uint16_t(i * 331), uint16_t(30000 + (i % 48) * 200), 65535};
  b.Img.Copy(a.Img);
  RetouchImage64(a.Img, 5000, 2000, 300, 5, 5, 0.0f, 0, false, nullptr);
  RetouchImage64(b.Img, 5000, 2000, 300, 5, 5, 0.0f, 0, true, nullptr);
  EXPECT_EQ(0, std::memcmp(a.Img.Data, b.Img.Data, std::size_t(a.Img.Size) * 8));
}

}  // namespace
}  // namespace chromlet
