// The graphics-card path on a real OpenCL client: PoCL's CPU device ("pthread-…"), which
// scripts/install-deps installs with clinfo. The search for a device without OpenCL or without
// a platform is in tests/lut/noopencl (a process of its own: the ICD loader reads its
// environment once).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lut/Lib3DLUT.h"
#include "lut/Lib3DLUT_OpenCL.h"
#include "lut/Lib3DLUT_OpenCL_internal.h"
#include "tests/lut/LutTestSupport.h"
#include "tests/lut/OpenCLTestSupport.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using opencldetail::TDeviceProbe;
using testing::MessageCapture;
using testing::TImage32Owner;
using testing::TImage64Owner;

// Loads the OpenCL library once for the whole suite. The tests of the search with a made-up probe
// use plain TEST, as they need no device.
class OpenCLTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The cache location is set before the library is loaded, so that it is in place ahead of the
    // first OpenCL call.
    testing::UsePoclCacheInBuildTree();
    LoadOpenCLLibrary();
  }
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test calls into a library
    // that did not load.
    ASSERT_TRUE(OpenCLAvailable) << "libOpenCL.so.1 (ocl-icd) is installed by scripts/install-deps";
  }
};

TEST_F(OpenCLTest, ClinfoListsOnePoclCpuDeviceWithImages) {
  // The tool looks at the machine independently of the client code. The tests below count on one
  // platform with one CPU device; a second one could change which device the search picks.
  const std::string list = testing::RunTool("clinfo -l 2>&1");
  EXPECT_NE(list.find("Platform #0: Portable Computing Language"), std::string::npos) << list;
  EXPECT_NE(list.find("Device #0: pthread-"), std::string::npos) << list;
  EXPECT_EQ(list.find("Device #1"), std::string::npos) << list;
  EXPECT_EQ(list.find("Platform #1"), std::string::npos) << list;
  // The text match includes the padding between the columns, so it depends on how clinfo lays out
  // its output.
  const std::string all = testing::RunTool("clinfo 2>&1");
  EXPECT_NE(all.find("Image support                                   Yes"), std::string::npos);
}

// PoCL offers no GPU, so the first round (GPU only) fails and the second (any type) finds
// the CPU device.
TEST_F(OpenCLTest, ContextFindsTheCpuDeviceInTheSecondRound) {
  MessageCapture messages;
  TOpenCLContext context;
  EXPECT_EQ(context.PlatformName, "Portable Computing Language");
  // rfind with start 0 matches only at the very beginning, which makes it a test for a prefix; the
  // rest depends on the installed release.
  EXPECT_EQ(context.PlatformVersion.rfind("OpenCL ", 0), 0u) << context.PlatformVersion;
  EXPECT_EQ(context.DeviceName.rfind("pthread-", 0), 0u) << context.DeviceName;
  EXPECT_EQ(context.LastError, CL_SUCCESS);
  EXPECT_NE(context.Context, nullptr);
  EXPECT_NE(context.Queue, nullptr);
  ASSERT_NE(context.Platform, nullptr);
  // Asking the same platform for a GPU again shows that the first round could not have succeeded,
  // so the device came from the second.
  cl_device_id gpu = nullptr;
  EXPECT_EQ(opencldetail::CL.GetDeviceIDs(context.Platform, CL_DEVICE_TYPE_GPU, 1, &gpu, nullptr),
            CL_DEVICE_NOT_FOUND);
  cl_device_type type = 0;
  ASSERT_EQ(opencldetail::CL.GetDeviceInfo(context.Device, CL_DEVICE_TYPE, sizeof type, &type,
                                           nullptr),
            CL_SUCCESS);
  // The type is a bit field and may carry further bits such as the default flag, so the CPU bit is
  // tested alone.
  EXPECT_EQ(type & CL_DEVICE_TYPE_CPU, CL_DEVICE_TYPE_CPU);
  EXPECT_TRUE(messages.Texts().empty());
}

// What the made-up probe answers for one platform. A platform with Gpu set has Any set too, since
// a GPU is a device of some type.
struct FakePlatform {
  std::string Name;
  bool Gpu, Any;  // has a GPU; has a device of some type
};

// Attempts are numbered through both rounds: with n platforms, 0 to n - 1 ask for a GPU and n to
// 2n - 1 for any type.
struct SearchCase {
  const char* Case;
  std::vector<FakePlatform> Platforms;
  int32_t Attempt;         // the attempt that succeeds, -1 for none
  std::string LastPlatform;  // the platform that stays
};

TEST(OpenCLSearchTest, ChoosesTheFirstNonIntelDeviceGpuRoundFirst) {
  // With a CPU on the first of two platforms and a GPU on the second, attempt 1 wins, because the
  // CPU would only be reached at attempt 2. When nothing is found, the last attempt stays: for two
  // platforms that is attempt 3, platform 3 mod 2 = 1, hence "Empty too".
  const SearchCase cases[] = {
      {"cpu only: second round", {{"Portable Computing Language", false, true}}, 1,
       "Portable Computing Language"},
      {"gpu first", {{"Vendor A", true, true}}, 0, "Vendor A"},
      {"intel skipped for the other gpu", {{"Intel(R) OpenCL", true, true}, {"Intel(R) HD", true, true}, {"Vendor B", true, true}}, 2, "Vendor B"},
      {"only intel: last attempt stays", {{"Intel(R) OpenCL", true, true}}, -1, "Intel(R) OpenCL"},
      {"gpu on the second platform before cpu on the first", {{"Cpu Vendor", false, true}, {"Gpu Vendor", true, true}}, 1, "Gpu Vendor"},
      {"nothing at all", {{"Empty", false, false}, {"Empty too", false, false}}, -1, "Empty too"},
      {"intel is case-sensitive", {{"intel lowercase", true, true}}, 0, "intel lowercase"},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.Case);
    std::vector<std::pair<int32_t, bool>> calls;
    // The handles only have to be non-null and distinct; they are made from a counter and stand
    // for no real device.
    int deviceTag = 1;
    const auto probe = [&](int32_t platform, bool gpuOnly) {
      calls.emplace_back(platform, gpuOnly);
      const FakePlatform& p = c.Platforms[std::size_t(platform)];
      TDeviceProbe r;
      r.PlatformName = p.Name;
      // The probe reports a device on Intel platforms as well, so skipping them is left to
      // SearchDevice.
      if (gpuOnly ? p.Gpu : p.Any) {
        r.Status = CL_SUCCESS;
        r.Device = reinterpret_cast<cl_device_id>(static_cast<intptr_t>(deviceTag++));
      }
      return r;
    };
    TDeviceProbe last;
    EXPECT_EQ(opencldetail::SearchDevice(int32_t(c.Platforms.size()), probe, last), c.Attempt);
    EXPECT_EQ(last.PlatformName, c.LastPlatform);
    // Attempt i asks platform i mod n, GPU only in the first round.
    const int32_t n = int32_t(c.Platforms.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
      // For two platforms the calls run 0, 1 with GPU only and then 0, 1 with any type.
      EXPECT_EQ(calls[i].first, int32_t(i) % n);
      EXPECT_EQ(calls[i].second, int32_t(i) < n);
    }
  }
}

TEST(OpenCLSearchTest, AnAttemptThatThrowsIsReportedAndTheSearchGoesOn) {
  MessageCapture messages;
  const auto probe = [](int32_t, bool gpuOnly) -> TDeviceProbe {
    // The whole GPU round fails by exception. Attempt 0 must count as a miss, so that attempt 1
    // still finds the device.
    if (gpuOnly) throw std::runtime_error("driver fault");
    TDeviceProbe r;
    r.PlatformName = "Vendor";
    r.Status = CL_SUCCESS;
    r.Device = reinterpret_cast<cl_device_id>(intptr_t(7));
    return r;
  };
  TDeviceProbe last;
  EXPECT_EQ(opencldetail::SearchDevice(1, probe, last), 1);
  // The report names the place but not the text of the exception.
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Exception in TCLLUTProcessor.Create 1"});
}

TEST(OpenCLSearchTest, InfoTextsEndAtTheirFirstZeroAndAt128Characters) {
  // The array has 13 bytes with its closing zero; the text must stop after 4, at the zero inside.
  const char withZero[] = "Name\0garbage";
  EXPECT_EQ(opencldetail::CutInfoText(withZero, sizeof withZero), "Name");
  // 200 characters without a zero, so the length limit alone ends the text.
  const std::string longText(200, 'x');
  EXPECT_EQ(opencldetail::CutInfoText(longText.data(), longText.size()), std::string(128, 'x'));
}

TEST_F(OpenCLTest, BuildFailureIsReportedWithTheBuildLog) {
  MessageCapture messages;
  TOpenCLContext context;
  ASSERT_NE(context.Context, nullptr);
  std::vector<int32_t> codes;
  // Errors go out two ways, as a code to this callback and as a text to the message display; both
  // are checked.
  context.OnError = [&](int32_t code, const std::string&) { codes.push_back(code); };
  EXPECT_FALSE(context.SetShader("__kernel void broken(__global int* a) { a[0] = undeclared; }",
                                 "broken"));
  EXPECT_EQ(context.LastError, CL_BUILD_PROGRAM_FAILURE);
  EXPECT_EQ(codes, std::vector<int32_t>{CL_BUILD_PROGRAM_FAILURE});
  const auto texts = messages.Texts();
  ASSERT_EQ(texts.size(), 1u);
  // The message opens with the code and continues with the compiler's log, which must name the
  // unknown identifier.
  EXPECT_EQ(texts[0].rfind("OpenCL Error -11\n", 0), 0u) << texts[0];
  EXPECT_NE(texts[0].find("undeclared"), std::string::npos) << texts[0];
  // A kernel name the program lacks.
  messages.Clear();
  // This source builds, so the failure comes from creating the kernel and the message has no log
  // after the code.
  EXPECT_FALSE(context.SetShader("__kernel void present(__global int* a) { a[0] = 1; }", "absent"));
  EXPECT_EQ(context.LastError, CL_INVALID_KERNEL_NAME);
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{"OpenCL Error -46\n"});
}

TEST_F(OpenCLTest, LutTravelsAsFloat4InNodeOrder) {
  T3DLut lut;
  testing::MakeGradedLut(lut, 33);
  TCLLUTProcessor processor;
  processor.MakeLutFloat4(lut);
  // 33 * 33 * 33 nodes of four 4-byte floats: 35937 * 16 = 574992 bytes.
  EXPECT_EQ(processor.LutArray.Bytes(), 574992u);
  EXPECT_EQ(processor.LutArray.N, 33);
  EXPECT_EQ(processor.LutArray.ChannelOrder, cl_uint(CL_RGBA));
  EXPECT_EQ(processor.LutArray.ChannelType, cl_uint(CL_FLOAT));
  // Three different coordinates make a swapped axis show: 5 + 33 * (7 + 363) = 12215.
  const int64_t node = 5 + 33 * (7 + 33 * 11);  // r 5, g 7, b 11
  const cl_float4 v = processor.LutArray.Data[std::size_t(node)];
  EXPECT_EQ(v.s[0], lut.PlaneR[node]);
  EXPECT_EQ(v.s[1], lut.PlaneG[node]);
  EXPECT_EQ(v.s[2], lut.PlaneB[node]);
  // The fourth component fills up the RGBA texel; the table has no value for it.
  EXPECT_EQ(v.s[3], 1.0f);
}

// The card path against the processor path of the same image: within one level, alpha the same
// byte. Both round the same lookup the same way, so in practice every byte is equal.
TEST_F(OpenCLTest, GivesTheProcessorBytesWithinOneLevel) {
  MessageCapture messages;
  TCLLUTProcessor processor;
  // Without a kernel each later call would fail, so the test stops here and shows the error code.
  ASSERT_NE(processor.Kernel, nullptr) << processor.LastError;
  struct LutCase {
    const char* Name;
    int Levels;
    bool Identity;
  };
  for (const LutCase lc : {LutCase{"graded 33", 33, false}, LutCase{"identity 17", 17, true},
                           LutCase{"graded 2", 2, false}}) {
    T3DLut lut;
    if (lc.Identity) testing::MakeIdentity(lut, lc.Levels);
    else testing::MakeGradedLut(lut, lc.Levels);
    for (uint16_t alpha : {uint16_t(0), uint16_t(32768), uint16_t(65535)}) {
      SCOPED_TRACE(::testing::Message() << lc.Name << ", alpha " << alpha);
      TImage64Owner src(257, 131);
      // The seed depends on alpha, so each alpha gets its own picture, the same in every run.
      testing::FillRandom64(src.Img, 1000u + alpha, alpha);
      TImage32Owner card(257, 131), cpu(257, 131);
      // The target starts with a pattern, so pixels the kernel leaves unwritten would differ from
      // the processor's.
      std::memset(card.Img.Data, 0xAB, std::size_t(card.Img.Size) * 4);
      ASSERT_TRUE(processor.ProcessImage32WithLUT(src.Img, card.Img, lut));
      lut.ProcessImage64To32(src.Img, cpu.Img, true);
      int worst = 0;
      int64_t alphaMismatches = 0, unequal = 0;
      for (int32_t i = 0; i < src.Img.Size; ++i) {
        const TBGRAPixel32 a = card.Img.Data[i], b = cpu.Img.Data[i];
        worst = std::max({worst, std::abs(a.R - b.R), std::abs(a.G - b.G), std::abs(a.B - b.B)});
        alphaMismatches += a.A != b.A;
        unequal += PixelToPacked(a) != PixelToPacked(b);
      }
      EXPECT_LE(worst, 1);
      EXPECT_EQ(alphaMismatches, 0);
      // The image has 257 * 131 = 33667 pixels, so at most 33 may differ at all, even by one
      // level.
      EXPECT_LE(unequal, src.Img.Size / 1000);
      // Alpha is reduced by dropping its low byte: 32768 becomes 128 and 65535 becomes 255.
      EXPECT_EQ(card.Img.Data[5].A, alpha >> 8);
    }
  }
  EXPECT_TRUE(messages.Texts().empty());
  EXPECT_EQ(processor.LastError, CL_SUCCESS);
}

TEST_F(OpenCLTest, AlphaZeroKeepsTheSourceAndFullAlphaTakesTheLut) {
  TCLLUTProcessor processor;
  T3DLut lut;
  ASSERT_TRUE(lut.SetSize(2));  // every node black
  TImage64Owner src(4, 1);
  // Two colours, each once with alpha 0 and once with full alpha. The fields run red, green, blue,
  // alpha, and 32896 is 0x8080, which comes out as 128.
  src.Img.Data[0] = {65535, 32896, 0, 0};
  src.Img.Data[1] = {65535, 32896, 0, 65535};
  src.Img.Data[2] = {0, 65535, 65535, 0};
  src.Img.Data[3] = {0, 65535, 65535, 65535};
  TImage32Owner dest(4, 1);
  ASSERT_TRUE(processor.ProcessImage32WithLUT(src.Img, dest.Img, lut));
  // The expected lists below start with blue, the reverse of the source's colour order.
  const auto bytes = [&](int i) {
    const TBGRAPixel32 p = dest.Img.Data[i];
    return std::vector<int>{p.B, p.G, p.R, p.A};
  };
  EXPECT_EQ(bytes(0), (std::vector<int>{0, 128, 255, 0}));
  EXPECT_EQ(bytes(1), (std::vector<int>{0, 0, 0, 255}));
  EXPECT_EQ(bytes(2), (std::vector<int>{255, 255, 0, 0}));
  EXPECT_EQ(bytes(3), (std::vector<int>{0, 0, 0, 255}));
}

TEST_F(OpenCLTest, RefusalsAndTheEmptySource) {
  MessageCapture messages;
  TCLLUTProcessor processor;
  T3DLut lut;
  testing::MakeIdentity(lut, 17);
  {
    // The heights differ by a single row, which must already be refused.
    TImage64Owner src(1920, 1080);
    TImage32Owner dest(1920, 1081);
    EXPECT_FALSE(processor.ProcessImage32WithLUT(src.Img, dest.Img, lut));
    EXPECT_EQ(messages.Texts(),
              std::vector<std::string>{"Error in TCLLUTProcessor.ProcessImage32WithLUT - sizes differ"});
  }
  messages.Clear();
  TImage64Owner empty;
  TImage32Owner emptyDest;
  // An empty source counts as done: the call returns true and reports nothing.
  EXPECT_TRUE(processor.ProcessImage32WithLUT(empty.Img, emptyDest.Img, lut));
  // A LUT without a cubic grid goes to the processor path and does not disable the card.
  TImage64Owner src(8, 8);
  testing::FillRandom64(src.Img, 3, 65535);
  TImage32Owner dest(8, 8);
  T3DLut hsl;
  ASSERT_TRUE(hsl.SetSize3(144, 10, 16));
  EXPECT_FALSE(processor.ProcessImage32WithLUT(src.Img, dest.Img, hsl));
  // OpenCL's own error codes are negative, so a value of 0 or more tells this refusal from a
  // driver failure. The call after it uses the same processor and must succeed.
  EXPECT_GE(processor.LastError, 0);
  EXPECT_TRUE(processor.ProcessImage32WithLUT(src.Img, dest.Img, lut));
  EXPECT_TRUE(messages.Texts().empty());
}

// An image larger than the device takes fails that call with the processor's own code, and
// the next call runs again.
TEST_F(OpenCLTest, AFailedImageObjectFailsOneCallOnly) {
  MessageCapture messages;
  TCLLUTProcessor processor;
  T3DLut lut;
  testing::MakeIdentity(lut, 9);
  // The limit is asked from the device instead of assumed, as it differs between devices.
  size_t maxWidth = 0;
  ASSERT_EQ(opencldetail::CL.GetDeviceInfo(processor.Device, CL_DEVICE_IMAGE2D_MAX_WIDTH,
                                           sizeof maxWidth, &maxWidth, nullptr),
            CL_SUCCESS);
  {
    // One pixel over the limit in a single row exceeds the width while taking little memory.
    TImage64Owner wide(int32_t(maxWidth) + 1, 1);
    testing::FillRandom64(wide.Img, 9, 65535);
    TImage32Owner dest(int32_t(maxWidth) + 1, 1);
    EXPECT_FALSE(processor.ProcessImage32WithLUT(wide.Img, dest.Img, lut));
    EXPECT_EQ(processor.LastError, kCLErrorDestImage);
    // PoCL says CL_INVALID_OPERATION (-59) where the image is too wide; others CL_INVALID_IMAGE_SIZE.
    const auto texts = messages.Texts();
    // The message has to exist and carry a negative code, but which code is left open.
    ASSERT_FALSE(texts.empty());
    for (const std::string& t : texts) EXPECT_EQ(t.rfind("TCLImage2D.Create error: -", 0), 0u) << t;
  }
  TImage64Owner src(16, 16);
  testing::FillRandom64(src.Img, 10, 65535);
  TImage32Owner dest(16, 16);
  EXPECT_TRUE(processor.ProcessImage32WithLUT(src.Img, dest.Img, lut));
  // A later success must also clear the error left by the failed call.
  EXPECT_EQ(processor.LastError, CL_SUCCESS);
}

}  // namespace
}  // namespace chromlet
