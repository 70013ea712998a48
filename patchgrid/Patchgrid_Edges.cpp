// Canny edges of one 8-bit plane with the 5 x 5 Sobel aperture and the L1 gradient, the same
// pixels as cv::Canny(plane, edges, low, high, 5, false). The square search runs it with a low
// threshold of 0, where nearly every ridge pixel is a candidate and OpenCV's per-pixel branches
// and edge queue cost four times the gradient; here the suppression is one branch-free row loop
// (built with the vectoriser's full cost model) and the hysteresis a flat stack.
//
// What must match OpenCV: gradients by cv::Sobel into 16-bit with replicated borders; magnitude
// |dx| + |dy|, taken as 0 outside the image; the direction sectors by tan 22.5 deg = 13573 / 2^15
// and tan 67.5 = 2 + 13573 / 2^15 on |dy| << 15; a horizontal or vertical peak beats its first
// neighbour strictly and the second or equally, a diagonal one both strictly; edges are the
// 8-connected groups of peaks above low that hold a peak above high.
#include <cstdlib>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "patchgrid/Patchgrid_internal.h"

namespace chromlet {

namespace {

constexpr int kTan22 = 13573;  // tan(22.5 deg) * 2^15, rounded as OpenCV has it

// Map values: 1 no edge, 0 a peak that becomes an edge when linked, 2 an edge.
constexpr uint8_t kCandidate = 0;
constexpr uint8_t kNoEdge = 1;
constexpr uint8_t kEdge = 2;

// One row of non-maximum suppression. prev/cur/next are magnitude rows with a 0 on each side.
void SuppressRow(const short* __restrict dx, const short* __restrict dy, const int* __restrict prev,
                 const int* __restrict cur, const int* __restrict next, uint8_t* __restrict out,
                 int cols, int low, int high) {
  for (int x = 0; x < cols; ++x) {
    // Every neighbour loaded, then selected: the loop stays free of branches.
    const int m = cur[x];
    const int left = cur[x - 1], right = cur[x + 1];
    const int upLeft = prev[x - 1], up = prev[x], upRight = prev[x + 1];
    const int downLeft = next[x - 1], down = next[x], downRight = next[x + 1];
    const int xs = dx[x], ys = dy[x];
    const int ax = xs < 0 ? -xs : xs;
    const int ay = (ys < 0 ? -ys : ys) << 15;
    const int tan22x = ax * kTan22;
    const int tan67x = tan22x + (ax << 16);
    const int horizontal = ay < tan22x;
    const int vertical = (ay > tan67x) & !horizontal;
    const int diagonal = !(horizontal | vertical);
    // Opposite signs: the gradient runs from bottom-left to top-right.
    const int rising = (xs ^ ys) < 0;
    const int a = horizontal ? left : (vertical ? up : (rising ? upRight : upLeft));
    const int b = horizontal ? right : (vertical ? down : (rising ? downLeft : downRight));
    const int peak = (m > low) & (m > a) & ((m > b) | ((m == b) & !diagonal));
    out[x] = static_cast<uint8_t>(peak ? (m > high ? kEdge : kCandidate) : kNoEdge);
  }
}

void MagnitudeRow(const short* dx, const short* dy, int* magnitude, int cols) {
  for (int x = 0; x < cols; ++x) magnitude[x] = std::abs(int{dx[x]}) + std::abs(int{dy[x]});
}

}  // namespace

void CannyL1Edges(const cv::Mat& plane, cv::Mat& edges, int low, int high) {
  CV_Assert(plane.type() == CV_8UC1);
  const int rows = plane.rows, cols = plane.cols;
  cv::Mat dx, dy;
  cv::Sobel(plane, dx, CV_16S, 1, 0, 5, 1, 0, cv::BORDER_REPLICATE);
  cv::Sobel(plane, dy, CV_16S, 0, 1, 5, 1, 0, cv::BORDER_REPLICATE);

  // The map has a frame of "no edge" so that the hysteresis needs no bounds checks.
  const int step = cols + 2;
  std::vector<uint8_t> map(static_cast<size_t>(rows + 2) * static_cast<size_t>(step), kNoEdge);
  std::vector<int> ring(3 * static_cast<size_t>(step), 0);
  int* prev = ring.data() + 1;
  int* cur = prev + step;
  int* next = cur + step;
  MagnitudeRow(dx.ptr<short>(0), dy.ptr<short>(0), cur, cols);

  std::vector<int> stack;
  for (int y = 0; y < rows; ++y) {
    if (y + 1 < rows)
      MagnitudeRow(dx.ptr<short>(y + 1), dy.ptr<short>(y + 1), next, cols);
    else
      std::fill(next, next + cols, 0);
    uint8_t* row = map.data() + static_cast<size_t>(y + 1) * static_cast<size_t>(step) + 1;
    SuppressRow(dx.ptr<short>(y), dy.ptr<short>(y), prev, cur, next, row, cols, low, high);
    const int rowOffset = (y + 1) * step + 1;
    for (int x = 0; x < cols; ++x)
      if (row[x] == kEdge) stack.push_back(rowOffset + x);
    int* const oldest = prev;
    prev = cur;
    cur = next;
    next = oldest;
  }

  uint8_t* const cells = map.data();
  const int around[8] = {-step - 1, -step, -step + 1, -1, 1, step - 1, step, step + 1};
  while (!stack.empty()) {
    const int i = stack.back();
    stack.pop_back();
    for (const int offset : around)
      if (cells[i + offset] == kCandidate) {
        cells[i + offset] = kEdge;
        stack.push_back(i + offset);
      }
  }

  edges.create(rows, cols, CV_8UC1);
  for (int y = 0; y < rows; ++y) {
    const uint8_t* row = cells + static_cast<size_t>(y + 1) * static_cast<size_t>(step) + 1;
    uint8_t* out = edges.ptr<uint8_t>(y);
    for (int x = 0; x < cols; ++x) out[x] = row[x] == kEdge ? 255 : 0;
  }
}

}  // namespace chromlet
