// Internals of the Patchgrid library shared by its sources and its tests. None of this is
// exported from libpatchgrid.so; the tests link the same objects statically.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

namespace chromlet {

// Four corners as the polygon approximation returns them; p[0]/p[2] and p[1]/p[3] are opposite.
struct TSquare {
  cv::Point p[4];
};
using TSquareList = std::vector<TSquare>;

struct TAttemptSize {
  int Width = 0;
  int Height = 0;
  float ScaleX = 1.0f;
  float ScaleY = 1.0f;
};

// Number of resolution attempts: the input size, then longer sides of 256, 512, 768, 1024.
constexpr int kAttemptCount = 5;

// Size and back-scale of attempt k; empty when a side would come out as 0 pixels.
std::optional<TAttemptSize> AttemptSize(int width, int height, int attempt);

// B, G and R equalised each on its own, A copied; an empty image (and a line on standard output)
// for anything but 8-bit 4-channel input.
cv::Mat equalizeBgraChannels(const cv::Mat& image);

// The acceptance tests of one approximated contour: four corners, area above 50, convex, side
// proportions and corner angles near a square's, and clear of the top-left border.
bool IsChartPatchQuad(const std::vector<cv::Point>& quad);

// Appends the convex, nearly square quadrilaterals of channels 0..2 of an 8-bit 3- or
// 4-channel image to the list, skipping those whose centre repeats a listed square's.
void findSquarePatches(const cv::Mat& image, TSquareList& squares);

// The same search taken apart, so that planes and levels can run at once and the results be
// appended afterwards in the order above. Smoothing works on each channel alone, so one plane
// smoothed gives the bytes of that channel of the smoothed image.
bool CanHoldSquare(cv::Size size);
cv::Mat SmoothedPlane(const cv::Mat& plane);
// The pixels of cv::Canny(plane, edges, low, high, 5, false) for an 8-bit plane, faster.
void CannyL1Edges(const cv::Mat& plane, cv::Mat& edges, int low, int high);
// Level 0: dilated edges (by CannyL1Edges; cv::Canny itself with exactOpenCv); levels 1..4: the
// plane at or above 102, 153, 204, 255.
void LevelMask(const cv::Mat& smoothedPlane, int level, cv::Mat& mask, bool exactOpenCv = false);
// The quadrilaterals of one mask that pass the acceptance tests, in contour order.
void FindLevelCandidates(const cv::Mat& mask, std::vector<TSquare>& candidates);
// The duplicate test: appends each candidate whose centre repeats no listed square's.
void AppendUnlisted(const std::vector<TSquare>& candidates, TSquareList& squares);

// Which way the attempts search: the five variants one after another, each searched whole, or
// the parallel search that skips the planes the variants repeat; both give the same squares.
enum class TSearchPath { Parallel, Sequential };

// All squares of one attempt from its resized BGRA image: variants A, B, C1, C2 and C3.
TSquareList FindAttemptSquares(const cv::Mat& base, TSearchPath path);

// Centre with integer halves truncated toward zero, as the duplicate test and the fit use it.
cv::Point SquareCentre(const TSquare& square);

// Area by Heron's formula over the diagonal p1-p3, in single precision; 0 when not positive.
int SquareArea(const TSquare& square);

// The area the chart's squares share: the middle of the areas within a quarter of the one with
// the most such others (the later among equals); 0 when none is positive.
int DominantArea(const std::vector<int>& areas);

// Bounds (exclusive) of the areas taken as chart patches around the dominant area.
void ChartAreaWindow(int dominantArea, int& lower, int& upper);

// Neighbour radius of fit pass r for the dominant area.
int NeighbourRadius(int dominantArea, int pass);

// Snap radius of fit pass r for a step of length d.
int SnapRadius(int pass, int stepDistance);

// Fits the 4 x 6 grid to the squares; on success writes all 24 slots of points (x, y pairs,
// scaled back by scaleX/scaleY) and returns true. Squares off the chart's grid are left out.
// The walk starts at the black corner: among the grid's corners near grey in image (the
// darkened, equalised BGRA copy of the attempt's image) or in attemptImage (the attempt's image
// itself), the darkest in attemptImage.
bool fitChartGrid(const TSquareList& squares, const cv::Mat& image, const cv::Mat& attemptImage,
                  int32_t* points, float scaleX, float scaleY);

// The export's work without its guards: every attempt until one fits.
bool FindChartPoints(const uint8_t* pixels, int width, int height, int32_t* points,
                     TSearchPath path = TSearchPath::Parallel);

}  // namespace chromlet
