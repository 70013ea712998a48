// The finder's pieces on hand-made inputs: attempt sizes, the square acceptance tests, the
// square search and the grid fit with its slot order, radii and scaling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include <opencv2/imgproc.hpp>

#include "patchgrid/Patchgrid_internal.h"
#include "tests/patchgrid/SyntheticChart.h"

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

TEST(PatchgridSquares, EdgesUseTheL1Gradient) {
  // A soft diagonal edge whose gradient passes the upper threshold as |dx| + |dy| but not as
  // the Euclidean length.
  cv::Mat plane(64, 64, CV_8UC1);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) plane.at<uint8_t>(y, x) = static_cast<uint8_t>(100 + std::clamp((x + y - 64) / 2, -10, 10));
  cv::Mat euclidean;
  cv::Canny(plane, euclidean, 0, 100, 5, true);
  ASSERT_EQ(cv::countNonZero(euclidean), 0) << "the fixture no longer tells the gradients apart";
  cv::Mat mask;
  LevelMask(plane, 0, mask);
  EXPECT_GT(cv::countNonZero(mask), 0);
}

// Our edge pass against OpenCV's Canny itself, pixel for pixel: noise (every direction sector
// and tie), blocks with faint noise (long hysteresis chains), ramps (plateaus of equal
// magnitude), sizes down to one pixel, and a photograph-like plane.
TEST(PatchgridSquares, FastEdgesMatchOpenCvCanny) {
  std::mt19937 rng(7);
  auto expectSame = [](const cv::Mat& plane, int low, int high) {
    cv::Mat ours, theirs;
    CannyL1Edges(plane, ours, low, high);
    cv::Canny(plane, theirs, low, high, 5, false);
    ASSERT_EQ(ours.size(), theirs.size());
    EXPECT_EQ(cv::countNonZero(ours != theirs), 0) << plane.cols << "x" << plane.rows << " " << low << "/" << high;
  };
  for (int n = 0; n < 600; ++n) {
    const int w = 1 + static_cast<int>(rng() % 48), h = 1 + static_cast<int>(rng() % 48);
    cv::Mat plane(h, w, CV_8UC1);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int noise = static_cast<int>(rng() % 8);
        const int value = n % 3 == 0 ? static_cast<int>(rng() % 256)
                        : n % 3 == 1 ? ((x / 5 + y / 7) % 2) * 200 + noise
                                     : 3 * x + 2 * y + noise % 3;
        plane.at<uint8_t>(y, x) = static_cast<uint8_t>(std::min(value, 255));
      }
    expectSame(plane, 0, 100);
    if (n % 10 == 0) expectSame(plane, 40, 400);
  }
  testing::TSceneOptions o;
  o.Background = testing::TBackground::Textured;
  const testing::TScene scene = testing::RenderScene(o);
  const cv::Mat bgra(scene.Height, scene.Width, CV_8UC4, const_cast<uint8_t*>(scene.Bgra.data()));
  std::vector<cv::Mat> planes;
  cv::split(bgra, planes);
  expectSame(SmoothedPlane(planes[1]), 0, 100);
}

// The parallel search skips the planes the variants repeat and appends per-plane results
// afterwards: the lists and the points must be the sequential search's, square for square.
TEST(PatchgridSearch, ParallelGivesTheSequentialResult) {
  std::vector<testing::TScene> scenes;
  for (testing::TBackground background : {testing::TBackground::Textured, testing::TBackground::Plain}) {
    testing::TSceneOptions o;
    o.Width = background == testing::TBackground::Plain ? 641 : 640;  // odd sizes for the pyramid
    o.Height = background == testing::TBackground::Plain ? 479 : 480;
    o.Background = background;
    o.ClutterCount = 12;
    o.ChartWidthShare = 0.3;
    o.Seed = 11;
    scenes.push_back(testing::RenderScene(o));
  }
  for (size_t n = 0; n < scenes.size(); ++n) {
    const testing::TScene& scene = scenes[n];
    const cv::Mat source(scene.Height, scene.Width, CV_8UC4, const_cast<uint8_t*>(scene.Bgra.data()));
    for (int attempt = 0; attempt < kAttemptCount; ++attempt) {
      SCOPED_TRACE("scene " + std::to_string(n) + " attempt " + std::to_string(attempt));
      const auto size = AttemptSize(scene.Width, scene.Height, attempt);
      cv::Mat base = source;
      if (attempt > 0) cv::resize(source, base, cv::Size(size->Width, size->Height), 0, 0, cv::INTER_LINEAR);
      const TSquareList parallel = FindAttemptSquares(base, TSearchPath::Parallel);
      const TSquareList sequential = FindAttemptSquares(base, TSearchPath::Sequential);
      ASSERT_EQ(parallel.size(), sequential.size());
      EXPECT_GT(sequential.size(), 0u);
      for (size_t i = 0; i < parallel.size(); ++i)
        for (int k = 0; k < 4; ++k) ASSERT_EQ(parallel[i].p[k], sequential[i].p[k]) << "square " << i;
    }
    int32_t parallelPoints[48] = {}, sequentialPoints[48] = {};
    const bool parallelFound = FindChartPoints(scene.Bgra.data(), scene.Width, scene.Height, parallelPoints, TSearchPath::Parallel);
    const bool sequentialFound = FindChartPoints(scene.Bgra.data(), scene.Width, scene.Height, sequentialPoints, TSearchPath::Sequential);
    EXPECT_TRUE(sequentialFound);
    EXPECT_EQ(parallelFound, sequentialFound);
    EXPECT_TRUE(std::equal(std::begin(parallelPoints), std::end(parallelPoints), std::begin(sequentialPoints)));
  }
  // Too small to hold a square, and just large enough.
  for (const cv::Size size : {cv::Size(11, 300), cv::Size(12, 12), cv::Size(13, 17)}) {
    const cv::Mat tiny(size, CV_8UC4, cv::Scalar(20, 200, 90, 255));
    EXPECT_EQ(FindAttemptSquares(tiny, TSearchPath::Parallel).size(),
              FindAttemptSquares(tiny, TSearchPath::Sequential).size());
  }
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
// order the search accepts. darkened is the equalised, lowered copy the fit reads for grey
// patches, own the attempt's image itself; both start nowhere grey.
struct TFitChart {
  TSquareList squares;
  cv::Mat darkened = cv::Mat(260, 400, CV_8UC4, cv::Scalar(0, 120, 240, 255));
  cv::Mat own = darkened.clone();

  TFitChart() {
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 6; ++c) AddSquare(100 + 40 * c, 50 + 40 * r);
  }
  void AddSquare(int cx, int cy) {
    const int x = cx - 16, y = cy - 16;
    squares.push_back(TSquare{{{x, y}, {x, y + 32}, {x + 32, y + 32}, {x + 32, y}}});
  }
  static cv::Point Centre(int row, int column) { return {100 + 40 * column, 50 + 40 * row}; }
  // A 5 x 5 grey spot at a patch centre in one image, or in both.
  static void Spot(cv::Mat& image, int row, int column, uint8_t level) {
    cv::rectangle(image, cv::Rect(Centre(row, column) - cv::Point(2, 2), cv::Size(5, 5)),
                  cv::Scalar(level, level, level, 255), cv::FILLED);
  }
  void Grey(int row, int column, uint8_t level) {
    Spot(darkened, row, column, level);
    Spot(own, row, column, level);
  }
  void Remove(int row, int column) {
    const cv::Point centre = Centre(row, column);
    std::erase_if(squares, [&](const TSquare& s) { return SquareCentre(s) == centre; });
  }
  bool Fit(int32_t* points, float scale = 1.0f) const {
    return fitChartGrid(squares, darkened, own, points, scale, scale);
  }
};

void ExpectUprightSlots(const int32_t* points, float scale) {
  for (int s = 0; s < 24; ++s) {
    SCOPED_TRACE("slot " + std::to_string(s));
    EXPECT_EQ(points[2 * s], static_cast<int32_t>((100 + 40 * (s % 6)) * scale));
    EXPECT_EQ(points[2 * s + 1], static_cast<int32_t>((50 + 40 * (s / 6)) * scale));
  }
}

// Walked from the top-left patch: the grid turned by half a turn.
void ExpectTurnedSlots(const int32_t* points) {
  for (int s = 0; s < 24; ++s) {
    SCOPED_TRACE("slot " + std::to_string(s));
    EXPECT_EQ(points[2 * s], 100 + 40 * (5 - s % 6));
    EXPECT_EQ(points[2 * s + 1], 50 + 40 * (3 - s / 6));
  }
}

TEST(PatchgridGridFit, BlackBottomRightGivesRowsFromTheTopLeft) {
  TFitChart chart;
  chart.Grey(3, 5, 0);   // black
  chart.Grey(3, 0, 90);  // white after darkening: grey, but lighter
  int32_t points[48] = {};
  ASSERT_TRUE(chart.Fit(points));
  ExpectUprightSlots(points, 1.0f);
  // (100, 50) at scale 2.5 is (250, 125).
  ASSERT_TRUE(chart.Fit(points, 2.5f));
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
  ASSERT_TRUE(chart.Fit(points));
  ExpectUprightSlots(points, 1.0f);
}

TEST(PatchgridGridFit, PredictedPatchSitsBetweenItsNeighbours) {
  // The step comes from the closest pair: (2, 5) sits 2 pixels in, so the step is 38 and one
  // step from a neighbour would put the missing (1, 2) 2 pixels off.
  TFitChart chart;
  chart.Remove(2, 5);
  chart.AddSquare(298, 130);
  chart.Remove(1, 2);
  chart.Grey(3, 5, 0);
  int32_t points[48] = {};
  ASSERT_TRUE(chart.Fit(points));
  EXPECT_EQ(points[2 * 8], 180);
  EXPECT_EQ(points[2 * 8 + 1], 90);
  EXPECT_EQ(points[2 * 17], 298);
}

// The start must be the black corner; each row is a way the darkened image alone misleads.
TEST(PatchgridGridFit, StartIsTheBlackCorner) {
  struct TCase {
    const char* name;
    void (*paint)(TFitChart&);
    bool upright;
  };
  const TCase cases[] = {
      {"an inner patch darker than black", [](TFitChart& c) {
         c.Grey(3, 5, 40);
         c.Grey(1, 2, 0);
       }, true},
      // Both lowered to 0; the list's later entry would be the brown top-left.
      {"brown and black equal after darkening", [](TFitChart& c) {
         TFitChart::Spot(c.darkened, 3, 5, 0);
         TFitChart::Spot(c.darkened, 0, 0, 0);
         TFitChart::Spot(c.own, 3, 5, 50);
         TFitChart::Spot(c.own, 0, 0, 90);
         std::rotate(c.squares.begin(), c.squares.begin() + 1, c.squares.end());
       }, true},
      // Equalising lifted black out of grey; white stays grey in both.
      {"black grey only in its own image", [](TFitChart& c) {
         cv::rectangle(c.darkened, cv::Rect(TFitChart::Centre(3, 5) - cv::Point(2, 2), cv::Size(5, 5)),
                       cv::Scalar(0, 0, 114, 255), cv::FILLED);
         TFitChart::Spot(c.own, 3, 5, 52);
         c.Grey(3, 0, 185);
       }, true},
      {"equal corners: the later entry", [](TFitChart& c) {
         c.Grey(3, 5, 10);
         c.Grey(0, 0, 10);
         std::rotate(c.squares.begin(), c.squares.begin() + 1, c.squares.end());
       }, false},
      // No grey corner: the darkest grey entry of the darkened image, entry 0 when none is.
      {"nothing grey: entry 0", [](TFitChart&) {}, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TFitChart chart;
    c.paint(chart);
    int32_t points[48] = {};
    ASSERT_TRUE(chart.Fit(points));
    if (c.upright)
      ExpectUprightSlots(points, 1.0f);
    else
      ExpectTurnedSlots(points);
  }
}

TEST(PatchgridGridFit, FailuresLeaveTheBufferAlone) {
  struct TCase {
    const char* name;
    void (*change)(TFitChart&);
  };
  const TCase cases[] = {
      {"no squares", [](TFitChart& c) { c.squares.clear(); }},
      // A tiled surface: the grid runs on past any 6 x 4 window by more than a stray or two.
      {"grid of 7 x 5 squares", [](TFitChart& c) {
         for (int r = 0; r < 5; ++r) c.AddSquare(340, 50 + 40 * r);
         for (int col = 0; col < 6; ++col) c.AddSquare(100 + 40 * col, 210);
       }},
      // Columns 0..5 and 1..6 hold 21 entries each: which one is the chart is undecided.
      {"two windows hold as many", [](TFitChart& c) {
         for (int r = 0; r < 3; ++r) c.Remove(r, 0);
         c.AddSquare(340, 170);
         c.Grey(3, 5, 0);
       }},
      // No corner is grey, so the grey inner patch starts a walk that leaves the chart.
      {"start inside the chart", [](TFitChart& c) { c.Grey(1, 2, 0); }},
      // Black is missing and a stray square makes up the 24: a walk from the dark grey next
      // to black would lay a grid shifted by a column onto the stray square.
      {"stray square in place of a missing patch", [](TFitChart& c) {
         c.Remove(3, 5);
         c.AddSquare(60, 170);
         c.Grey(3, 4, 20);
       }},
      // The bottom row lies below the image the squares were found on.
      {"points below the image", [](TFitChart& c) {
         c.darkened = c.darkened.rowRange(0, 160).clone();
         c.own = c.own.rowRange(0, 160).clone();
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TFitChart chart;
    c.change(chart);
    int32_t points[48];
    std::fill(std::begin(points), std::end(points), 7);
    EXPECT_FALSE(chart.Fit(points));
    for (int32_t v : points) ASSERT_EQ(v, 7);
  }
}

TEST(PatchgridGridFit, DominantAreaIsTheMiddleOfTheLargestGroupOfSimilarSizes) {
  struct TCase {
    const char* name;
    std::vector<int> areas;
    int dominant;
  };
  const TCase cases[] = {
      // A chart in perspective gives no area twice; two equal clutter squares would be the most
      // frequent exact value. 880..1100 lie within a quarter of 920, 960, 1000 and 1040 (six
      // each; 920 counted last); the middle of the six is 1000.
      {"chart areas all different", {300, 300, 880, 1000, 960, 1040, 920, 1100, 5000}, 1000},
      {"one square", {500}, 500},
      {"equal groups: the later", {100, 101, 400, 401}, 401},
      {"nothing positive", {0, -4}, 0},
      {"no squares", {}, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DominantArea(c.areas), c.dominant);
  }
}

// Squares of the chart's size that are no patch of it, each beside the full upright chart.
TEST(PatchgridGridFit, SquaresOffTheChartStayOut) {
  struct TCase {
    const char* name;
    void (*change)(TFitChart&);
  };
  const TCase cases[] = {
      {"in line right of the top row", [](TFitChart& c) { c.AddSquare(340, 50); }},
      {"in line below the grey row", [](TFitChart& c) { c.AddSquare(260, 210); }},
      {"two in line, left and below", [](TFitChart& c) {
         c.AddSquare(60, 90);
         c.AddSquare(140, 210);
       }},
      {"off the grid, far and near", [](TFitChart& c) {
         c.AddSquare(370, 236);
         c.AddSquare(30, 240);
         c.AddSquare(62, 112);
       }},
      {"off the grid with patches missing", [](TFitChart& c) {
         c.Remove(1, 1);
         c.Remove(2, 3);
         c.AddSquare(372, 20);
         c.AddSquare(64, 236);
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TFitChart chart;
    chart.Grey(3, 5, 0);
    c.change(chart);
    int32_t points[48] = {};
    ASSERT_TRUE(chart.Fit(points));
    ExpectUprightSlots(points, 1.0f);
  }
}

// A chart seen at a slant: its pitch grows from 44 to 57 pixels across the rows, and the step
// is the shortest pair. Missing patches at the wide end lie where the chart's perspective puts
// them, not one short step from a neighbour.
TEST(PatchgridGridFit, MissingPatchesFollowThePerspective) {
  auto centre = [](int row, int column) {
    const double w = 1.0 - 0.03 * column;
    return cv::Point2d((100 + 40 * column) / w, (50 + 40 * row) / w);
  };
  TFitChart chart;
  chart.squares.clear();
  chart.darkened = cv::Mat(300, 420, CV_8UC4, cv::Scalar(0, 120, 240, 255));
  chart.own = chart.darkened.clone();
  const cv::Point missing[] = {{5, 0}, {5, 1}, {4, 2}, {2, 1}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 6; ++c) {
      if (std::find(std::begin(missing), std::end(missing), cv::Point(c, r)) != std::end(missing)) continue;
      const cv::Point2d p = centre(r, c);
      const double half = 16 / (1.0 - 0.03 * c);
      chart.squares.push_back(TSquare{{cv::Point(cvRound(p.x - half), cvRound(p.y - half)),
                                       cv::Point(cvRound(p.x - half), cvRound(p.y + half)),
                                       cv::Point(cvRound(p.x + half), cvRound(p.y + half)),
                                       cv::Point(cvRound(p.x + half), cvRound(p.y - half))}});
    }
  const cv::Point black(cvRound(centre(3, 5).x), cvRound(centre(3, 5).y));
  for (cv::Mat* image : {&chart.darkened, &chart.own})
    cv::rectangle(*image, cv::Rect(black - cv::Point(2, 2), cv::Size(5, 5)), cv::Scalar(0, 0, 0, 255), cv::FILLED);
  int32_t points[48] = {};
  ASSERT_TRUE(chart.Fit(points));
  for (int s = 0; s < 24; ++s) {
    SCOPED_TRACE("slot " + std::to_string(s));
    const cv::Point2d truth = centre(s / 6, s % 6);
    EXPECT_LE(std::hypot(points[2 * s] - truth.x, points[2 * s + 1] - truth.y), 1.5);
  }
}

TEST(PatchgridGridFit, HugeAreasStayInRange) {
  // 1.5 A + 1 would leave the int range above A = 1.43e9.
  int lower = 0, upper = 0;
  ChartAreaWindow(1500000000, lower, upper);
  EXPECT_EQ(lower, 750000000);
  EXPECT_EQ(upper, std::numeric_limits<int>::max());
  ChartAreaWindow(2147483520, lower, upper);  // the largest area a square can give
  EXPECT_EQ(upper, std::numeric_limits<int>::max());
  // A square of 40000 pixels a side through the whole fit: no grid, no overflow.
  TFitChart chart;
  chart.squares = {TSquare{{{10, 10}, {10, 40010}, {40010, 40010}, {40010, 10}}}};
  EXPECT_GT(SquareArea(chart.squares[0]), 1500000000);
  int32_t points[48] = {};
  EXPECT_FALSE(chart.Fit(points));
}

}  // namespace
}  // namespace chromlet
