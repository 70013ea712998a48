// Square patch search: convex quadrilaterals with nearly right angles and nearly equal sides, in
// each of the first three channels at five binarisation levels. Coordinates are pixels of the
// searched image. The acceptance tests are order-sensitive on purpose (see below); the grid fit
// relies on the order in which squares are appended for its tie-breaks.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <opencv2/imgproc.hpp>

#include "patchgrid/Patchgrid_internal.h"

namespace chromlet {

namespace {

constexpr double kMinArea = 50.0;
constexpr double kMaxAbsCosine = 0.5;   // corner angles strictly between 60 and 120 degrees
constexpr int kMinExtent = 5;           // |x2 - x0| and |y2 - y0| above this, and p0 off the border
constexpr double kApproxAccuracy = 0.03;  // of the closed arc length

// Cosine of the angle at p0 between p1 and p2; the 1e-10 keeps a zero-length side finite.
double CornerCosine(cv::Point p1, cv::Point p2, cv::Point p0) {
  const double dx1 = p1.x - p0.x, dy1 = p1.y - p0.y;
  const double dx2 = p2.x - p0.x, dy2 = p2.y - p0.y;
  return (dx1 * dx2 + dy1 * dy2) / std::sqrt((dx1 * dx1 + dy1 * dy1) * (dx2 * dx2 + dy2 * dy2) + 1e-10);
}

int TruncatedDistance(cv::Point a, cv::Point b) {
  const double dx = a.x - b.x, dy = a.y - b.y;
  return static_cast<int>(std::sqrt(dx * dx + dy * dy));
}

}  // namespace

// The proportion test compares the x extent of one side with the y extent of the side before
// it, so an upright square passes only when its first side p0-p1 runs vertically; the fit was
// tuned on what this lets through.
bool IsChartPatchQuad(const std::vector<cv::Point>& q) {
  if (q.size() != 4) return false;
  if (std::fabs(cv::contourArea(q)) <= kMinArea) return false;
  if (!cv::isContourConvex(q)) return false;

  const int w21 = std::abs(q[2].x - q[1].x), h10 = std::abs(q[1].y - q[0].y);
  const int w30 = std::abs(q[3].x - q[0].x), h32 = std::abs(q[3].y - q[2].y);
  if (!(w21 > 0.7f * h10 && w21 < 1.3f * h10)) return false;
  if (!(w30 > 0.7f * h32 && w30 < 1.3f * h32)) return false;

  double maxCosine = 0.0;
  for (int j = 2; j < 5; ++j)
    maxCosine = std::max(maxCosine, std::fabs(CornerCosine(q[j % 4], q[j - 2], q[j - 1])));
  if (!(maxCosine < kMaxAbsCosine)) return false;

  if (!(std::abs(q[2].x - q[0].x) > kMinExtent && std::abs(q[2].y - q[0].y) > kMinExtent))
    return false;
  return q[0].x > kMinExtent && q[0].y > kMinExtent;
}

namespace {

// A square repeats a listed one when their centres are closer than about its width.
bool RepeatsListed(const TSquare& square, const TSquareList& squares) {
  const cv::Point centre = SquareCentre(square);
  const int limit = std::abs(square.p[2].x - square.p[0].x) + std::abs(square.p[2].y - square.p[0].y) / 100;
  for (const TSquare& listed : squares)
    if (TruncatedDistance(SquareCentre(listed), centre) < limit) return true;
  return false;
}

}  // namespace

cv::Point SquareCentre(const TSquare& square) {
  return {square.p[0].x + (square.p[2].x - square.p[0].x) / 2,
          square.p[0].y + (square.p[2].y - square.p[0].y) / 2};
}

bool CanHoldSquare(cv::Size size) {
  // No square can pass the extent and border tests below 12 pixels, and the pyramid needs 2.
  return size.width >= 2 * kMinExtent + 2 && size.height >= 2 * kMinExtent + 2;
}

void findSquarePatches(const cv::Mat& image, TSquareList& squares) {
  if (image.empty() || image.depth() != CV_8U || image.channels() < 3) return;
  if (!CanHoldSquare(image.size())) return;

  cv::Mat reduced, smoothed;
  cv::pyrDown(image, reduced, cv::Size(image.cols / 2, image.rows / 2), cv::BORDER_DEFAULT);
  cv::pyrUp(reduced, smoothed, image.size(), cv::BORDER_DEFAULT);

  cv::Mat plane(image.size(), CV_8UC1), mask;
  std::vector<std::vector<cv::Point>> contours;
  std::vector<cv::Point> approx;
  for (int c = 0; c < 3; ++c) {
    const int fromTo[] = {c, 0};
    cv::mixChannels(&smoothed, 1, &plane, 1, fromTo, 1);
    for (int level = 0; level < 5; ++level) {
      LevelMask(plane, level, mask, true);
      cv::findContours(mask, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE, cv::Point(0, 0));
      for (const auto& contour : contours) {
        cv::approxPolyDP(contour, approx, cv::arcLength(contour, true) * kApproxAccuracy, true);
        if (!IsChartPatchQuad(approx)) continue;
        TSquare square;
        for (int i = 0; i < 4; ++i) square.p[i] = approx[static_cast<size_t>(i)];
        if (!RepeatsListed(square, squares)) squares.push_back(square);
      }
    }
  }
}

cv::Mat SmoothedPlane(const cv::Mat& plane) {
  cv::Mat reduced, smoothed;
  cv::pyrDown(plane, reduced, cv::Size(plane.cols / 2, plane.rows / 2), cv::BORDER_DEFAULT);
  cv::pyrUp(reduced, smoothed, plane.size(), cv::BORDER_DEFAULT);
  return smoothed;
}

void LevelMask(const cv::Mat& smoothedPlane, int level, cv::Mat& mask, bool exactOpenCv) {
  if (level == 0) {
    // Edges with the L1 gradient, widened so that a patch outline closes.
    if (exactOpenCv)
      cv::Canny(smoothedPlane, mask, 0, 100, 5, false);
    else
      CannyL1Edges(smoothedPlane, mask, 0, 100);
    cv::dilate(mask, mask, cv::Mat(), cv::Point(-1, -1), 1, cv::BORDER_CONSTANT,
               cv::morphologyDefaultBorderValue());
  } else {
    mask = smoothedPlane >= (level + 1) * 255 / 5;  // 102, 153, 204, 255
  }
}

void FindLevelCandidates(const cv::Mat& mask, std::vector<TSquare>& candidates) {
  std::vector<std::vector<cv::Point>> contours;
  std::vector<cv::Point> approx;
  cv::findContours(mask, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE, cv::Point(0, 0));
  for (const auto& contour : contours) {
    // The approximation keeps a subset of the contour's points, so a contour whose bounding box
    // spans 6 pixels or less on a side cannot pass the extent test; most edge contours are such
    // specks, and skipping them before the approximation changes nothing.
    const cv::Rect box = cv::boundingRect(contour);
    if (box.width <= kMinExtent + 1 || box.height <= kMinExtent + 1) continue;
    cv::approxPolyDP(contour, approx, cv::arcLength(contour, true) * kApproxAccuracy, true);
    if (!IsChartPatchQuad(approx)) continue;
    TSquare square;
    for (int i = 0; i < 4; ++i) square.p[i] = approx[static_cast<size_t>(i)];
    candidates.push_back(square);
  }
}

void AppendUnlisted(const std::vector<TSquare>& candidates, TSquareList& squares) {
  for (const TSquare& square : candidates)
    if (!RepeatsListed(square, squares)) squares.push_back(square);
}

}  // namespace chromlet
