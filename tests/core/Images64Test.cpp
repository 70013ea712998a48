#include "core/Images64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ImagesVBPP.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::MessageCapture;
using Texts = std::vector<std::string>;

TEST(Image64Life, AllocOfZeroWidthReportsBothTexts) {
  MessageCapture capture;
  TImage64 img;
  img.Init();
  EXPECT_FALSE(img.Alloc(0, 5));
  EXPECT_EQ(capture.Texts(), (Texts{"TImage64.Alloc error: size=0",
                                    "Error in TImage64.Alloc: not enough memory. Size=0"}));
  EXPECT_EQ(img.Width, 0);
  EXPECT_EQ(img.Height, 5);
  EXPECT_EQ(img.Size, 0);
  EXPECT_EQ(img.Data, nullptr);
}

TEST(Image64Life, ReallocKeepsABufferOfTheSameSize) {
  MessageCapture capture;
  TImage64 img;
  img.Init();
  ASSERT_TRUE(img.Alloc(4, 3));
  auto* before = img.Data;
  img.Realloc(4, 3);
  EXPECT_EQ(img.Data, before);
  img.Realloc(3, 4);
  EXPECT_EQ(img.Size, 12);
  EXPECT_EQ(img.Width, 3);
  EXPECT_TRUE(capture.Texts().empty());
  img.Dispose();
  EXPECT_TRUE(img.IsEmpty());
}

}  // namespace
}  // namespace chromlet
