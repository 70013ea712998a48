#include "core/Images.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::MessageCapture;
using Texts = std::vector<std::string>;

TEST(Image32Life, AllocOfEmptySideGivesNoBufferAndNoMessage) {
  MessageCapture capture;
  TImage32 img;
  img.Init();
  EXPECT_FALSE(img.Alloc(0, 100));
  EXPECT_EQ(img.Data, nullptr);
  EXPECT_EQ(img.Size, 0);
  EXPECT_FALSE(img.Alloc(-3, -4));  // both negative must not pass as 12 pixels
  EXPECT_EQ(img.Size, 0);
  EXPECT_TRUE(capture.Texts().empty());
}

TEST(Image32Life, AllocOnSameSizeReusesAndReports) {
  MessageCapture capture;
  TImage32 img;
  img.Init();
  ASSERT_TRUE(img.Alloc(3, 2));
  img.Data[5] = {1, 2, 3, 4};
  TBGRAPixel32* before = img.Data;
  EXPECT_TRUE(img.Alloc(3, 2));
  EXPECT_EQ(capture.Texts(), (Texts{"TImage32.Alloc on not nil object, w=3 h=2", "Reusing TImage32!"}));
  EXPECT_EQ(img.Data, before);
  EXPECT_EQ(img.Data[5].R, 3);

  capture.Clear();
  img.Realloc(3, 2);
  EXPECT_TRUE(capture.Texts().empty());
  EXPECT_EQ(img.Data, before);

  img.Realloc(0, 10);
  EXPECT_EQ(img.Data, nullptr);
  EXPECT_EQ(img.Size, 0);
  EXPECT_EQ(img.Width, 0);
  img.Dispose();
}

TEST(Image32Life, InitAndDisposeLeaveMargins) {
  TImage32 img;
  img.MarginLeft = 7;
  img.Init();
  ASSERT_TRUE(img.Alloc(2, 2));
  img.Dispose();
  EXPECT_EQ(img.MarginLeft, 7);
  EXPECT_EQ(img.Width, 0);
}

TEST(Image32Life, ViewRowsSharesTheBand) {
  TImage32 img;
  img.Init();
  ASSERT_TRUE(img.Alloc(100, 50));
  img.Pixel(0, 10) = {9, 8, 7, 6};
  TImage32 view;
  view.ViewRows(img, 10, 5);
  EXPECT_EQ(view.Width, 100);
  EXPECT_EQ(view.Height, 5);
  EXPECT_EQ(view.Size, 500);
  EXPECT_EQ(view.Pixel(0, 0).B, 9);
  view.ViewRows(img, 48, 5);  // cut at the source's last row
  EXPECT_EQ(view.Height, 2);
  view.ViewRows(img, 50, 1);
  EXPECT_EQ(view.Data, nullptr);
  img.Dispose();
}

}  // namespace
}  // namespace chromlet
