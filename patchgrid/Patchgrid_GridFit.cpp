// Grid fit: from the squares of one attempt to the 24 patch centres of a 4 x 6 chart. Keeps the
// squares of the dominant size, takes the grid's step from a patch with exactly four close
// neighbours, predicts missing patches, starts at the black corner and walks six columns by four
// rows, snapping each point onto an entry; a walk that finds no entry for a point, or leaves the
// image, fails. Quadratic in the number of centres (at most 25 are scanned), at most 21 passes
// of growing radii.
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>

#include "patchgrid/Patchgrid_internal.h"

namespace chromlet {

namespace {

constexpr int kColumns = 6;
constexpr int kRows = 4;
constexpr int kPatches = kColumns * kRows;
constexpr int kLastPass = 20;
constexpr int kFirstBestDistance = 1000;
constexpr int kGreyTolerance = 15;    // |B - G| and |B - R| below this count as grey
constexpr int kFirstDarkest = 200;

// Every distance of the fit is compared truncated to an integer.
int TruncatedDistance(cv::Point a, cv::Point b) {
  const double dx = a.x - b.x, dy = a.y - b.y;
  return static_cast<int>(std::sqrt(dx * dx + dy * dy));
}

std::optional<cv::Point> FirstEntryWithin(const std::vector<cv::Point>& entries, cv::Point p,
                                          int radius) {
  for (const cv::Point& e : entries)
    if (TruncatedDistance(e, p) < radius) return e;
  return std::nullopt;
}

bool HasEntryWithin(const std::vector<cv::Point>& entries, cv::Point p, int radius) {
  return FirstEntryWithin(entries, p, radius).has_value();
}

float SideLength(cv::Point a, cv::Point b) {
  const double dx = a.x - b.x, dy = a.y - b.y;
  return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

int32_t TruncateToInt32(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

struct TGridStep {
  cv::Point Right;  // (m, -c)
  cv::Point Down;   // (c, m), y growing downward
  int Distance = 0;
};

// The closest neighbour of any centre that has exactly four within the radius gives the step;
// its main component m is the longer of |dx|, |dy|, its cross component c turned so that
// right and down come out the same whichever of the four neighbours it was.
std::optional<TGridStep> FindGridStep(const std::vector<cv::Point>& entries, int radius) {
  int best = kFirstBestDistance;
  std::optional<TGridStep> step;
  std::vector<size_t> neighbours;
  for (size_t i = 0; i < entries.size(); ++i) {
    neighbours.clear();
    for (size_t j = 0; j < entries.size(); ++j)
      if (j != i && TruncatedDistance(entries[i], entries[j]) < radius) neighbours.push_back(j);
    if (neighbours.size() != 4) continue;
    const cv::Point pi = entries[i];
    for (size_t j : neighbours) {
      const cv::Point pj = entries[j];
      const int distance = TruncatedDistance(pi, pj);
      if (distance >= best) continue;
      best = distance;
      const int dx = pj.x - pi.x, dy = pj.y - pi.y;
      int m, c;
      if (std::abs(dx) < std::abs(dy)) {
        m = std::abs(dy);
        c = pj.y < pi.y ? -dx : dx;
      } else {
        m = std::abs(dx);
        c = pj.x > pi.x ? -dy : dy;
      }
      step = TGridStep{cv::Point(m, -c), cv::Point(c, m), distance};
    }
  }
  return step;
}

// Near-grey test on the B, G, R bytes at an entry; entries outside the image are not tested.
std::optional<int> GreyBlueAt(const cv::Mat& image, cv::Point p) {
  if (image.type() != CV_8UC4 || p.x < 0 || p.y < 0 || p.x >= image.cols || p.y >= image.rows)
    return std::nullopt;
  const uint8_t* px = image.ptr<uint8_t>(p.y) + static_cast<size_t>(p.x) * 4;
  const int b = px[0], g = px[1], r = px[2];
  if (std::abs(b - g) < kGreyTolerance && std::abs(b - r) < kGreyTolerance) return b;
  return std::nullopt;
}

// A corner of the grid has a neighbour entry on one side only along each step.
bool IsGridCorner(const std::vector<cv::Point>& entries, size_t index, cv::Point r, cv::Point d,
                  int snap) {
  auto hasOther = [&](cv::Point p) {
    for (size_t j = 0; j < entries.size(); ++j)
      if (j != index && TruncatedDistance(entries[j], p) < snap) return true;
    return false;
  };
  const cv::Point e = entries[index];
  return hasOther(e + r) != hasOther(e - r) && hasOther(e + d) != hasOther(e - d);
}

// Mean B, G and R over the 3 x 3 pixels around an entry (fewer at the border): one pixel of a
// noisy photograph can leave grey by more than the tolerance while the patch is grey.
std::optional<cv::Vec3i> MeanAround(const cv::Mat& image, cv::Point p) {
  if (image.type() != CV_8UC4 || p.x < 0 || p.y < 0 || p.x >= image.cols || p.y >= image.rows)
    return std::nullopt;
  cv::Vec3i sum(0, 0, 0);
  int count = 0;
  for (int y = std::max(0, p.y - 1); y <= std::min(image.rows - 1, p.y + 1); ++y)
    for (int x = std::max(0, p.x - 1); x <= std::min(image.cols - 1, p.x + 1); ++x, ++count) {
      const uint8_t* px = image.ptr<uint8_t>(y) + static_cast<size_t>(x) * 4;
      for (int c = 0; c < 3; ++c) sum[c] += px[c];
    }
  return sum / count;
}

bool IsNearGrey(const cv::Vec3i& bgr) {
  return std::abs(bgr[0] - bgr[1]) < kGreyTolerance && std::abs(bgr[0] - bgr[2]) < kGreyTolerance;
}

// The darkest near-grey entry of the darkened image, the later one among equals.
size_t DarkestGrey(const std::vector<cv::Point>& entries, const cv::Mat& darkened) {
  size_t start = 0;
  int darkest = kFirstDarkest;
  for (size_t i = 0; i < entries.size(); ++i)
    if (const std::optional<int> blue = GreyBlueAt(darkened, entries[i]); blue && *blue <= darkest) {
      darkest = *blue;
      start = i;
    }
  return start;
}

// Among the grid's corners: the black patch is the darkest of them in the attempt's own image.
// The darkened image alone cannot tell: it lowers every dark patch to 0, so the dark brown at
// the other end of the chart ties with black, and equalising lifts black out of grey where the
// background has a channel close to black's. So a corner qualifies when it is near grey in
// either image, and the darkest one by the sum of B, G and R in the attempt's image is the
// start, the later entry among equals.
std::optional<size_t> DarkestGreyCorner(const std::vector<cv::Point>& entries,
                                        const cv::Mat& darkened, const cv::Mat& attemptImage,
                                        const TGridStep& step, int snap) {
  std::optional<size_t> start;
  int darkest = std::numeric_limits<int>::max();
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!IsGridCorner(entries, i, step.Right, step.Down, snap)) continue;
    const std::optional<cv::Vec3i> lowered = MeanAround(darkened, entries[i]);
    const std::optional<cv::Vec3i> own = MeanAround(attemptImage, entries[i]);
    if (!own || !lowered || !(IsNearGrey(*lowered) || IsNearGrey(*own))) continue;
    const int brightness = (*own)[0] + (*own)[1] + (*own)[2];
    if (brightness > darkest) continue;
    darkest = brightness;
    start = i;
  }
  return start;
}

// The walk must start at a corner: from a patch inside the chart it lays part of its grid off
// the chart. The black patch is the darkest grey corner; only when
// no corner is grey does any entry qualify, and entry 0 when none does.
size_t ChooseStart(const std::vector<cv::Point>& entries, const cv::Mat& darkened,
                   const cv::Mat& attemptImage, const TGridStep& step, int snap) {
  if (const std::optional<size_t> corner = DarkestGreyCorner(entries, darkened, attemptImage, step, snap))
    return *corner;
  return DarkestGrey(entries, darkened);
}

// Walks six columns by four rows from the start; returns the placed points in walk order,
// or nothing when a point found no entry or left the image.
std::optional<std::vector<cv::Point>> WalkGrid(const std::vector<cv::Point>& entries,
                                               cv::Point start, const TGridStep& step, int snap,
                                               cv::Size imageSize) {
  const cv::Point r = step.Right, d = step.Down;
  // The six-patch axis is the one whose 5-step reach from the start finds a centre last.
  bool longIsDown = false;
  const cv::Point reach[4] = {start + 5 * r, start - 5 * r, start + 5 * d, start - 5 * d};
  for (int i = 0; i < 4; ++i)
    if (HasEntryWithin(entries, reach[i], snap)) longIsDown = i >= 2;
  const cv::Point alongR = HasEntryWithin(entries, start - r, snap) ? -r : r;
  const cv::Point alongD = HasEntryWithin(entries, start - d, snap) ? -d : d;
  const cv::Point longStep = longIsDown ? alongD : alongR;
  const cv::Point shortStep = longIsDown ? alongR : alongD;

  std::vector<cv::Point> placed;
  placed.reserve(kPatches);
  auto snapPoint = [&](cv::Point& p) {
    for (const cv::Point& e : entries) {
      if (TruncatedDistance(e, p) >= snap || HasEntryWithin(placed, e, snap)) continue;
      p = e;
      return true;
    }
    return false;
  };
  const cv::Rect inside(cv::Point(0, 0), imageSize);

  cv::Point rowStart = start;
  for (int k = 0; k < kRows; ++k) {
    if (k > 0) rowStart += shortStep;
    snapPoint(rowStart);
    cv::Point point = rowStart;
    for (int j = 0; j < kColumns; ++j) {
      if (j > 0) point += longStep;
      // The list holds the 24 patches, found or predicted, so a point of the right grid always
      // lands on one; a point that finds none means the walk is laying a grid the entries do
      // not form (shifted by a column around a stray square), and it gives up.
      if (!snapPoint(point)) return std::nullopt;
      // A patch centre off the picture is no patch: the grid is wrong, not the chart cut off.
      if (!inside.contains(point)) return std::nullopt;
      placed.push_back(point);
    }
  }
  return placed;
}

}  // namespace

int SquareArea(const TSquare& square) {
  const cv::Point* p = square.p;
  const float q01 = SideLength(p[0], p[1]), q12 = SideLength(p[1], p[2]);
  const float q23 = SideLength(p[2], p[3]), q30 = SideLength(p[3], p[0]);
  const float e = SideLength(p[1], p[3]);
  const float h1 = (e + q01 + q30) * 0.5f;
  const float a1 = static_cast<float>(std::sqrt(static_cast<double>((h1 - q01) * h1 * (h1 - e) * (h1 - q30))));
  const float h2 = (q23 + q12 + e) * 0.5f;
  const float a2 = static_cast<float>(std::sqrt(static_cast<double>((h2 - q12) * h2 * (h2 - q23) * (h2 - e))));
  const float area = a1 + a2;
  // A negative Heron product (a degenerate or non-convex corner set) gives NaN: no area.
  if (!(area >= 1.0f) || !(area < 2147483648.0f)) return 0;
  return static_cast<int>(area);
}

void ChartAreaWindow(int dominantArea, int& lower, int& upper) {
  const float a = static_cast<float>(dominantArea);
  const float w = (1.0f / a + 0.5f) * a;  // 0.5 A + 1
  lower = static_cast<int>(a - w);
  // 1.5 A + 1 leaves the int range above A = 1.43e9; no area reaches the limit, so capping
  // the bound keeps every square the window would have held.
  const float top = a + w;
  upper = top < 2147483648.0f ? static_cast<int>(top) : std::numeric_limits<int>::max();
}

int NeighbourRadius(int dominantArea, int pass) {
  const float side = static_cast<float>(std::sqrt(static_cast<double>(dominantArea)));
  return static_cast<int>(side * (0.2f * static_cast<float>(pass) + 0.1f));
}

int SnapRadius(int pass, int stepDistance) {
  return static_cast<int>(static_cast<float>(pass + 1) * 0.05f * static_cast<float>(stepDistance));
}

bool fitChartGrid(const TSquareList& squares, const cv::Mat& image, const cv::Mat& attemptImage,
                  int32_t* points, float scaleX, float scaleY) {
  // The dominant area is the most frequent exact value; among equals the one counted last.
  std::vector<std::pair<int, cv::Point>> sized;
  std::map<int, int> counts;
  int dominant = 0, bestCount = 0;
  for (const TSquare& square : squares) {
    const int area = SquareArea(square);
    if (area <= 0) continue;
    sized.emplace_back(area, SquareCentre(square));
    const int count = ++counts[area];
    if (count >= bestCount) {
      bestCount = count;
      dominant = area;
    }
  }
  if (sized.empty()) return false;

  int lower = 0, upper = 0;
  ChartAreaWindow(dominant, lower, upper);
  std::vector<cv::Point> centres;
  for (const auto& [area, centre] : sized)
    if (area > lower && area < upper) centres.push_back(centre);

  for (int pass = 0; pass <= kLastPass; ++pass) {
    std::vector<cv::Point> entries = centres;
    const std::optional<TGridStep> step = FindGridStep(entries, NeighbourRadius(dominant, pass));
    if (!step) continue;
    const int snap = SnapRadius(pass, step->Distance);
    const cv::Point r = step->Right, d = step->Down;

    // Unless exactly 24 were found, predict the patches the search missed: a free grid point
    // next to an entry joins when two of its own neighbours are entries. It joins at the mean of
    // what those neighbours predict, not one step from the entry it was seen from: the step is
    // the shortest pair of the whole list, short by a pixel or two, and predictions from
    // predictions would carry that error on to half a patch.
    if (entries.size() != kPatches) {
      for (size_t i = 0; i < entries.size() && entries.size() <= kPatches; ++i) {
        const cv::Point e = entries[i];
        for (const cv::Point candidate : {e + r, e - r, e + d, e - d}) {
          if (HasEntryWithin(entries, candidate, snap)) continue;
          int support = 0;
          cv::Point2d sum(0, 0);
          for (const cv::Point offset : {r, -r, d, -d})
            if (const std::optional<cv::Point> near = FirstEntryWithin(entries, candidate + offset, snap)) {
              ++support;
              sum += cv::Point2d(*near - offset);
            }
          if (support >= 2)
            entries.emplace_back(static_cast<int>(std::lround(sum.x / support)),
                                 static_cast<int>(std::lround(sum.y / support)));
          if (entries.size() > kPatches) break;
        }
      }
    }
    if (entries.size() != kPatches) continue;

    // A scan that ends at 24 has tested every entry, so the start is chosen on the final list.
    const size_t start = ChooseStart(entries, image, attemptImage, *step, snap);
    const std::optional<std::vector<cv::Point>> placed =
        WalkGrid(entries, entries[start], *step, snap, image.size());
    if (!placed) continue;
    // Walk point n goes to slot 23 - n: the start patch is the last slot.
    for (int n = 0; n < kPatches; ++n) {
      const int slot = kPatches - 1 - n;
      points[2 * slot] = TruncateToInt32(static_cast<float>((*placed)[n].x) * scaleX);
      points[2 * slot + 1] = TruncateToInt32(static_cast<float>((*placed)[n].y) * scaleY);
    }
    return true;
  }
  return false;
}

}  // namespace chromlet
