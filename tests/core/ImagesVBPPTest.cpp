/*
 * Checks an image that keeps its pixels in Image32 or Image64, depending on the flag given to
 * Realloc. The tests cover when it counts as empty, what a change of depth does, copies in and
 * out, and row views that point into another image's buffer and must not free it.
 */
#include "core/ImagesVBPP.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::MessageCapture;
using Texts = std::vector<std::string>;

TEST(ImageVBPP, EmptyAndDepth) {
  TImageVBPP img;
  EXPECT_EQ(img.GetWidth(), 0);
  EXPECT_TRUE(img.IsEmpty());
  img.Realloc(4, 3, false);
  EXPECT_FALSE(img.IsEmpty());
  EXPECT_EQ(img.GetSize(), 12);
  img.Image32.Size = 0;  // data but no pixels counts as empty
  EXPECT_TRUE(img.IsEmpty());
  img.Image32.Size = 12;
  img.Image32.FillColor(0xFF0000FF);  // red
  TRGBAPixel64 avg = img.GetAverageColor(1, 1, 1);
  // Bytes are widened by 257, so 255 becomes 65535.
  EXPECT_EQ((std::vector<int>{avg.R, avg.G, avg.B, avg.A}), (std::vector<int>{65535, 0, 0, 65535}));
  img.SetAlpha(0);
  // SetAlpha leaves the 32-bit pixels opaque.
  EXPECT_EQ(img.Image32.Data[0].A, 255);
  const TRGBAPixel64 dark = img.AverageDarkest(5);
  EXPECT_EQ(dark.R + dark.G + dark.B, 0);

  MessageCapture capture;
  // Asking for the other depth while Image32 is filled is reported, yet both buffers exist
  // afterwards.
  img.Realloc(4, 3, true);
  EXPECT_EQ(capture.Texts(), (Texts{"TImageVBPP.Realloc collision"}));
  EXPECT_NE(img.Image32.Data, nullptr);
  EXPECT_NE(img.Image64.Data, nullptr);
  img.Dispose();
  EXPECT_TRUE(img.IsEmpty());
}

TEST(ImageVBPP, CopyFromImage64IntoEmptyReportsTodo) {
  MessageCapture capture;
  TImageVBPP img;
  TImage64 src;
  src.Init();
  src.Alloc(2, 2);
  img.CopyFromImage64(src);
  EXPECT_EQ(capture.Texts(), (Texts{"TImageVBPP.CopyFromImage64 - todo"}));
  EXPECT_TRUE(img.IsEmpty());
  // With a 64-bit buffer in place the copy works and takes the source's 2 × 2 shape.
  img.Realloc(5, 5, true);
  src.Fill({1, 2, 3, 4});
  img.CopyFromImage64(src);
  EXPECT_EQ(img.GetWidth(), 2);
  EXPECT_EQ(img.Image64.Data[3].B, 3);
  src.Dispose();
}

TEST(ImageVBPP, RowViewsShareBandsAndFreeNothing) {
  TImageVBPP img;
  img.Realloc(100, 50, false);
  img.Image32.Pixel(0, 10) = {1, 2, 3, 4};
  {
    TImageVBPP view;
    img.ViewRows(view, 10, 5);
    EXPECT_TRUE(view.IsView());
    EXPECT_EQ(view.GetWidth(), 100);
    EXPECT_EQ(view.GetHeight(), 5);
    EXPECT_EQ(view.Image32.Pixel(0, 0).R, 3);
    EXPECT_EQ(view.Image64.Data, nullptr);
    view.Image32.Pixel(1, 0).G = 99;  // writes into the source
  }  // the view's destructor must not free the source's buffer
  EXPECT_EQ(img.Image32.Pixel(1, 10).G, 99);

  TImageVBPP deep;
  deep.Realloc(8, 8, true);
  TImageVBPP view;
  deep.ViewRows(view, 4, 4);
  // Four rows of 8 pixels put the view 32 pixels into the buffer.
  EXPECT_EQ(view.Image64.Data, deep.Image64.Data + 32);
  TImage32 display;
  display.Init();
  view.CopyToImage32(display);
  EXPECT_EQ(display.Height, 4);
  display.Dispose();
}

}  // namespace
}  // namespace chromlet
