// The finder's pieces on hand-made inputs: attempt sizes, the square acceptance tests, the
// square search and the grid fit with its slot order, radii and scaling.
#include <gtest/gtest.h>

#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "patchgrid/Patchgrid_internal.h"

namespace chromlet {
namespace {

TEST(PatchgridAttempts, SizesAndScaleFactors) {
  struct TCase { int w, h, attempt, nw, nh; float sx, sy; };
  const TCase cases[] = {
      {640, 480, 0, 640, 480, 1.0f, 1.0f},     {640, 480, 1, 256, 192, 2.5f, 2.5f},
      {640, 480, 4, 1024, 768, 0.625f, 0.625f}, {1920, 1080, 1, 256, 144, 7.5f, 7.5f},
      {3000, 4000, 2, 384, 512, 7.8125f, 7.8125f}, {100, 100, 3, 768, 768, 100.0f / 768, 100.0f / 768},
      {200, 50, 1, 256, 64, 200.0f / 256, 50.0f / 64},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " attempt " + std::to_string(c.attempt));
    const auto size = AttemptSize(c.w, c.h, c.attempt);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->Width, c.nw);
    EXPECT_EQ(size->Height, c.nh);
    EXPECT_FLOAT_EQ(size->ScaleX, c.sx);
    EXPECT_FLOAT_EQ(size->ScaleY, c.sy);
  }
  // Shorter side 0: 300 x 1 at attempt 1 gives 256 x 0; the attempt is skipped.
  EXPECT_FALSE(AttemptSize(300, 1, 1));
  EXPECT_TRUE(AttemptSize(300, 1, 0));
  EXPECT_FALSE(AttemptSize(0, 10, 0));
}

TEST(PatchgridEqualize, ChannelsEqualisedAlphaKeptOtherInputRefused) {
  cv::Mat image(4, 4, CV_8UC4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) image.at<cv::Vec4b>(y, x) = cv::Vec4b(x < 2 ? 10 : 20, 100, y < 2 ? 30 : 31, 77);
  const cv::Mat out = equalizeBgraChannels(image);
  ASSERT_EQ(out.type(), CV_8UC4);
  // Two levels spread to 0 and 255; a constant channel stays as it is.
  EXPECT_EQ(out.at<cv::Vec4b>(0, 0), cv::Vec4b(0, 100, 0, 77));
  EXPECT_EQ(out.at<cv::Vec4b>(3, 3), cv::Vec4b(255, 100, 255, 77));

  ::testing::internal::CaptureStdout();
  const cv::Mat refused = equalizeBgraChannels(cv::Mat(4, 4, CV_8UC3, cv::Scalar::all(5)));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "ERROR: image input is not a BGRA image!\n");
  EXPECT_TRUE(refused.empty());
}

TEST(PatchgridSquares, AcceptanceTests) {
  using Q = std::vector<cv::Point>;
  struct TCase { const char* name; Q quad; bool ok; };
  const TCase cases[] = {
      {"40 square, left side first", {{10, 10}, {10, 50}, {50, 50}, {50, 10}}, true},
      {"40 square, top side first", {{10, 10}, {50, 10}, {50, 50}, {10, 50}}, false},
      {"first corner on the left border", {{5, 10}, {5, 50}, {45, 50}, {45, 10}}, false},
      {"first corner on the top border", {{10, 5}, {10, 45}, {50, 45}, {50, 5}}, false},
      {"area 49", {{10, 10}, {10, 17}, {17, 17}, {17, 10}}, false},
      {"60 degree rhombus", {{20, 10}, {10, 27}, {30, 27}, {40, 10}}, false},
      {"too wide", {{10, 10}, {10, 50}, {70, 50}, {70, 10}}, false},
      {"three corners", {{10, 10}, {10, 50}, {50, 50}}, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsChartPatchQuad(c.quad), c.ok);
  }
}

TEST(PatchgridSquares, FindsAPatchOnceAcrossSearches) {
  cv::Mat image(120, 160, CV_8UC4, cv::Scalar(90, 90, 90, 255));
  cv::rectangle(image, cv::Rect(50, 40, 40, 40), cv::Scalar(30, 200, 220, 255), cv::FILLED);
  TSquareList squares;
  findSquarePatches(image, squares);
  ASSERT_EQ(squares.size(), 1u);
  const cv::Point centre = SquareCentre(squares[0]);
  EXPECT_NEAR(centre.x, 69.5, 2);
  EXPECT_NEAR(centre.y, 59.5, 2);
  findSquarePatches(image, squares);  // the same image again adds nothing
  EXPECT_EQ(squares.size(), 1u);

  TSquareList none;
  findSquarePatches(cv::Mat(11, 300, CV_8UC4, cv::Scalar::all(0)), none);  // too small to hold one
  findSquarePatches(cv::Mat(120, 160, CV_8UC4, cv::Scalar::all(128)), none);
  EXPECT_TRUE(none.empty());
}

TEST(PatchgridGridFit, Radii) {
  int lower = 0, upper = 0;
  ChartAreaWindow(100, lower, upper);
  EXPECT_EQ(lower, 49);
  EXPECT_EQ(upper, 151);
  ChartAreaWindow(1024, lower, upper);
  EXPECT_EQ(lower, 511);
  EXPECT_EQ(upper, 1537);
  const int expected[] = {3, 9, 16, 22, 28, 35, 41, 48, 54, 60};
  for (int pass = 0; pass < 10; ++pass) EXPECT_EQ(NeighbourRadius(1024, pass), expected[pass]) << pass;
  EXPECT_EQ(SnapRadius(6, 40), 14);
}

// A 4 x 6 chart of 32-pixel squares, 40 apart, centres (100 + 40 c, 50 + 40 r), corners in the
// order the search accepts; the darkened image marks grey patches by their blue value.
struct TFitChart {
  TSquareList squares;
  cv::Mat image = cv::Mat(260, 400, CV_8UC4, cv::Scalar(0, 120, 240, 255));  // nowhere grey

  TFitChart() {
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 6; ++c) {
        const int x = 84 + 40 * c, y = 34 + 40 * r;
        squares.push_back(TSquare{{{x, y}, {x, y + 32}, {x + 32, y + 32}, {x + 32, y}}});
      }
  }
  void Grey(int row, int column, uint8_t level) {
    image.at<cv::Vec4b>(50 + 40 * row, 100 + 40 * column) = cv::Vec4b(level, level, level, 255);
  }
  void Remove(int row, int column) {
    const cv::Point centre(100 + 40 * column, 50 + 40 * row);
    std::erase_if(squares, [&](const TSquare& s) { return SquareCentre(s) == centre; });
  }
};

void ExpectUprightSlots(const int32_t* points, float scale) {
  for (int s = 0; s < 24; ++s) {
    SCOPED_TRACE("slot " + std::to_string(s));
    EXPECT_EQ(points[2 * s], static_cast<int32_t>((100 + 40 * (s % 6)) * scale));
    EXPECT_EQ(points[2 * s + 1], static_cast<int32_t>((50 + 40 * (s / 6)) * scale));
  }
}

TEST(PatchgridGridFit, BlackBottomRightGivesRowsFromTheTopLeft) {
  TFitChart chart;
  chart.Grey(3, 5, 0);   // black
  chart.Grey(3, 0, 90);  // white after darkening: grey, but lighter
  int32_t points[48] = {};
  ASSERT_TRUE(fitChartGrid(chart.squares, chart.image, points, 1.0f, 1.0f));
  ExpectUprightSlots(points, 1.0f);
  // (100, 50) at scale 2.5 is (250, 125).
  ASSERT_TRUE(fitChartGrid(chart.squares, chart.image, points, 2.5f, 2.5f));
  EXPECT_EQ(points[0], 250);
  EXPECT_EQ(points[1], 125);
  ExpectUprightSlots(points, 2.5f);
}

TEST(PatchgridGridFit, MissingPatchesArePredicted) {
  TFitChart chart;
  chart.Grey(3, 5, 0);
  chart.Remove(0, 0);
  chart.Remove(1, 3);
  chart.Remove(2, 4);
  int32_t points[48] = {};
  ASSERT_TRUE(fitChartGrid(chart.squares, chart.image, points, 1.0f, 1.0f));
  ExpectUprightSlots(points, 1.0f);
}

TEST(PatchgridGridFit, EqualGreyStartsAtTheLaterSquare) {
  TFitChart chart;
  chart.Grey(3, 5, 10);
  chart.Grey(0, 0, 10);
  // Top-left moved behind the others: the walk starts there and the slots turn round.
  std::rotate(chart.squares.begin(), chart.squares.begin() + 1, chart.squares.end());
  int32_t points[48] = {};
  ASSERT_TRUE(fitChartGrid(chart.squares, chart.image, points, 1.0f, 1.0f));
  EXPECT_EQ(points[46], 100);
  EXPECT_EQ(points[47], 50);
  EXPECT_EQ(points[0], 300);
  EXPECT_EQ(points[1], 170);
}

TEST(PatchgridGridFit, FailuresLeaveTheBufferAlone) {
  int32_t points[48];
  std::fill(std::begin(points), std::end(points), 7);
  TFitChart chart;
  EXPECT_FALSE(fitChartGrid({}, chart.image, points, 1.0f, 1.0f));
  // A 25th square of the same size in line with the grid: more than 24 centres never fit.
  TFitChart extra;
  extra.squares.push_back(TSquare{{{324, 34}, {324, 66}, {356, 66}, {356, 34}}});
  EXPECT_FALSE(fitChartGrid(extra.squares, extra.image, points, 1.0f, 1.0f));
  for (int32_t v : points) EXPECT_EQ(v, 7);
}

}  // namespace
}  // namespace chromlet
