// The preferences' rules without the window: the OpenCL label's text.
#include <gtest/gtest.h>

#include "windows/ChromletPreferences.h"

namespace chromlet {
namespace {

TEST(OpenCLStatusText, LinesAndState) {
  TOpenCLStatusInfo s{"Portable Computing Language", "OpenCL 3.0 PoCL", "cpu-haswell", 0};
  EXPECT_EQ(OpenCLStatusText(s, true), "Portable Computing Language\nOpenCL 3.0 PoCL\ncpu-haswell\nStatus: OK");
  EXPECT_EQ(OpenCLStatusText(s, false), "Portable Computing Language\nOpenCL 3.0 PoCL\ncpu-haswell\nStatus: No OpenCL found");
  s.LastError = -36;
  EXPECT_EQ(OpenCLStatusText(s, true), "Portable Computing Language\nOpenCL 3.0 PoCL\ncpu-haswell\nStatus: Error -36");
  s.LastError = 3;  // the processor's own positive codes are no OpenCL error
  EXPECT_EQ(OpenCLStatusText(s, true), "Portable Computing Language\nOpenCL 3.0 PoCL\ncpu-haswell\nStatus: OK");
}

}  // namespace
}  // namespace chromlet
