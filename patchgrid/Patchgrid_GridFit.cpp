// Grid fit: from the squares of one attempt to the 24 patch centres of a 4 x 6 chart. Keeps the
// squares of the dominant size, takes the grid's step from a patch with exactly four close
// neighbours, keeps the squares that lie on that patch's grid within one 6 x 4 window, predicts
// missing patches, starts at the black corner and walks six columns by four rows, snapping each
// point onto an entry; a walk that finds no entry for a point, or leaves the image, fails.
// Quadratic in the number of centres, at most 21 passes of growing radii.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>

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
// Squares in line with the chart but outside its window, beyond which the grid is taken for a
// tiled surface (a checkerboard, a wall) rather than a chart with something set beside it.
constexpr size_t kMaxStrays = 2;
// A square joins the chart's grid within this share of the step of where its neighbour
// predicts it, whatever the pass's snap radius: a looser link lets the squares of JPEG blocks
// or a patterned background join a chart's grid.
constexpr int kClusterShare = 4;
// Two squares are of one size when their areas differ by less than this factor: the patches
// of one photographed chart spread by half their area and more (perspective, and a threshold
// that takes a patch's inner or its outer edge), so their exact areas seldom repeat.
constexpr double kAreaSpread = 1.25;
// The perspective map through the found patches needs this many of them, and each within half
// the snap radius of it (never less than this many pixels, for JPEG-noisy centres).
constexpr size_t kMinMapped = 6;
constexpr int kMinMapTolerance = 2;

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
  size_t Entry = 0;  // the entry with four neighbours that gave the step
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
      step = TGridStep{cv::Point(m, -c), cv::Point(c, m), distance, i};
    }
  }
  return step;
}

// One entry of the chart: where it lies and the cell of the chart's window it takes, counted
// in steps of R and D from the window's first cell.
struct TGridEntry {
  cv::Point At;
  cv::Point Cell;
  bool Found = true;  // false for a patch predicted from its neighbours
};

struct TChartGrid {
  std::vector<TGridEntry> Entries;  // the found ones in list order, then the predicted ones
  cv::Size Window;                  // 6 x 4 or 4 x 6 cells
};

// The entries of the chart that the step was found on: those reached from the step's own entry
// by whole steps, each step as last measured along its axis on the way (so a chart seen in
// perspective, whose step grows across it, is followed), with an entry within a quarter step
// (or the snap radius, when smaller) of each point; a step passes over one patch the search
// missed. Squares of the chart's size elsewhere in the scene stay out.
std::optional<TChartGrid> GridCluster(const std::vector<cv::Point>& entries, const TGridStep& step,
                                      int snap) {
  constexpr int kNone = std::numeric_limits<int>::min();
  std::vector<cv::Point> cell(entries.size(), cv::Point(kNone, kNone));
  // The steps along R and D as last measured on the way to each entry.
  std::vector<std::array<cv::Point, 2>> local(entries.size(), {step.Right, step.Down});
  std::vector<size_t> queue{step.Entry};
  cell[step.Entry] = cv::Point(0, 0);
  const cv::Point cellSteps[2] = {{1, 0}, {0, 1}};
  const int radius = std::min(snap, std::max(1, step.Distance / kClusterShare));
  int minU = 0, maxU = 0, minV = 0, maxV = 0;
  // More than 24 entries and the strays on one grid make it no chart, and end the walk over it
  // before a tiled surface costs its every square.
  for (size_t q = 0; q < queue.size() && queue.size() <= kPatches + kMaxStrays; ++q) {
    const size_t from = queue[q];
    for (int axis = 0; axis < 2; ++axis)
      for (int sign = -1; sign <= 1; sign += 2)
        for (int reach = 1; reach <= 2; ++reach) {
          const cv::Point target = entries[from] + sign * reach * local[from][static_cast<size_t>(axis)];
          size_t j = 0;
          while (j < entries.size() && TruncatedDistance(entries[j], target) >= radius) ++j;
          if (j == entries.size()) continue;
          if (cell[j].x == kNone) {
            cell[j] = cell[from] + sign * reach * cellSteps[axis];
            local[j] = local[from];
            local[j][static_cast<size_t>(axis)] = sign * (entries[j] - entries[from]) / reach;
            minU = std::min(minU, cell[j].x), maxU = std::max(maxU, cell[j].x);
            minV = std::min(minV, cell[j].y), maxV = std::max(maxV, cell[j].y);
            queue.push_back(j);
          }
          break;
        }
  }

  const size_t reached = queue.size();
  if (reached > kPatches + kMaxStrays) return std::nullopt;

  // The chart is the 6 x 4 window (either way round) that holds the most of the grid's entries;
  // a square that sits in line beside the chart stays out. A window tied with another that holds
  // other entries leaves the chart undecided, and a grid with more than a few entries outside
  // its best window is no chart.
  auto inside = [&](cv::Point c, const cv::Rect& window) { return c.x != kNone && window.contains(c); };
  auto sameEntries = [&](const cv::Rect& a, const cv::Rect& b) {
    return std::all_of(cell.begin(), cell.end(), [&](cv::Point c) { return inside(c, a) == inside(c, b); });
  };
  cv::Rect best;
  size_t bestCount = 0;
  bool tied = false;
  for (const cv::Size size : {cv::Size(kColumns, kRows), cv::Size(kRows, kColumns)}) {
    const int lastU = maxU - size.width + 1, lastV = maxV - size.height + 1;
    for (int v = std::min(minV, lastV); v <= std::max(minV, lastV); ++v)
      for (int u = std::min(minU, lastU); u <= std::max(minU, lastU); ++u) {
        const cv::Rect window(cv::Point(u, v), size);
        const auto count = static_cast<size_t>(
            std::count_if(cell.begin(), cell.end(), [&](cv::Point c) { return inside(c, window); }));
        if (count > bestCount) {
          bestCount = count;
          best = window;
          tied = false;
        } else if (count == bestCount && !sameEntries(window, best)) {
          tied = true;
        }
      }
  }
  if (tied || reached - bestCount > kMaxStrays) return std::nullopt;
  TChartGrid grid;
  grid.Window = best.size();
  for (size_t j = 0; j < entries.size(); ++j)
    if (inside(cell[j], best)) grid.Entries.push_back({entries[j], cell[j] - best.tl()});
  return grid;
}

// Least squares over the found entries for the perspective map from cells to image points (a
// flat chart's grid is one homography, h33 = 1), with the points taken relative to their mean
// in steps for a well-conditioned system. Nothing when the found entries do not pin it down:
// fewer than kMinMapped, all in one row or column, or one of them off the map.
std::optional<cv::Matx33d> FitCellMap(const std::vector<TGridEntry>& entries, int stepDistance,
                                      int snap) {
  std::vector<const TGridEntry*> found;
  cv::Point2d mean(0, 0);
  for (const TGridEntry& e : entries)
    if (e.Found) {
      found.push_back(&e);
      mean += cv::Point2d(e.At);
    }
  if (found.size() < kMinMapped) return std::nullopt;
  const auto [minU, maxU] = std::minmax_element(found.begin(), found.end(),
      [](const TGridEntry* a, const TGridEntry* b) { return a->Cell.x < b->Cell.x; });
  const auto [minV, maxV] = std::minmax_element(found.begin(), found.end(),
      [](const TGridEntry* a, const TGridEntry* b) { return a->Cell.y < b->Cell.y; });
  if ((*minU)->Cell.x == (*maxU)->Cell.x || (*minV)->Cell.y == (*maxV)->Cell.y) return std::nullopt;
  mean *= 1.0 / static_cast<double>(found.size());
  const double unit = std::max(1, stepDistance);

  // x = (h0 u + h1 v + h2) / (h6 u + h7 v + 1), y = (h3 u + h4 v + h5) / (h6 u + h7 v + 1).
  cv::Mat a(static_cast<int>(2 * found.size()), 8, CV_64F, cv::Scalar(0)), b(a.rows, 1, CV_64F);
  for (size_t i = 0; i < found.size(); ++i) {
    const double u = found[i]->Cell.x, v = found[i]->Cell.y;
    const double x = (found[i]->At.x - mean.x) / unit, y = (found[i]->At.y - mean.y) / unit;
    double* rx = a.ptr<double>(static_cast<int>(2 * i));
    double* ry = a.ptr<double>(static_cast<int>(2 * i + 1));
    rx[0] = u, rx[1] = v, rx[2] = 1, rx[6] = -u * x, rx[7] = -v * x;
    ry[3] = u, ry[4] = v, ry[5] = 1, ry[6] = -u * y, ry[7] = -v * y;
    b.at<double>(static_cast<int>(2 * i)) = x;
    b.at<double>(static_cast<int>(2 * i + 1)) = y;
  }
  cv::Mat h;
  if (!cv::solve(a, b, h, cv::DECOMP_SVD)) return std::nullopt;
  // Back to image pixels: p = unit * q + mean.
  const cv::Matx33d normalised(h.at<double>(0), h.at<double>(1), h.at<double>(2), h.at<double>(3),
                               h.at<double>(4), h.at<double>(5), h.at<double>(6), h.at<double>(7), 1.0);
  const cv::Matx33d back(unit, 0, mean.x, 0, unit, mean.y, 0, 0, 1);
  const cv::Matx33d map = back * normalised;
  const double tolerance = std::max(kMinMapTolerance, snap / 2);
  for (const TGridEntry* e : found) {
    const cv::Vec3d p = map * cv::Vec3d(e->Cell.x, e->Cell.y, 1.0);
    if (!(std::fabs(p[2]) > 1e-9)) return std::nullopt;
    if (std::hypot(p[0] / p[2] - e->At.x, p[1] / p[2] - e->At.y) > tolerance) return std::nullopt;
  }
  return map;
}

std::optional<cv::Point> MapCell(const cv::Matx33d& map, cv::Point cell) {
  const cv::Vec3d p = map * cv::Vec3d(cell.x, cell.y, 1.0);
  if (!(std::fabs(p[2]) > 1e-9)) return std::nullopt;
  const double x = p[0] / p[2], y = p[1] / p[2];
  if (!(std::fabs(x) < 1e9 && std::fabs(y) < 1e9)) return std::nullopt;
  return cv::Point(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
}

// Predicts the patches the search missed: a free cell of the window joins when two of its own
// neighbour cells hold entries, so gaps fill and the grid never grows past the entries found.
// It joins where the perspective map through the found entries puts it; without a map, at the
// mean of what those neighbours predict, not one step from the entry it was seen from: the step
// is the shortest pair of the whole list, short by a pixel or two, and predictions from
// predictions would carry that error on to half a patch.
void PredictMissing(TChartGrid& grid, const TGridStep& step, int snap) {
  const std::optional<cv::Matx33d> map = FitCellMap(grid.Entries, step.Distance, snap);
  std::vector<int> held(static_cast<size_t>(grid.Window.area()), -1);
  auto slot = [&](cv::Point c) -> int* {
    if (c.x < 0 || c.y < 0 || c.x >= grid.Window.width || c.y >= grid.Window.height) return nullptr;
    return &held[static_cast<size_t>(c.y * grid.Window.width + c.x)];
  };
  for (size_t i = 0; i < grid.Entries.size(); ++i) *slot(grid.Entries[i].Cell) = static_cast<int>(i);
  const cv::Point cellMoves[4] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  const cv::Point moves[4] = {step.Right, -step.Right, step.Down, -step.Down};
  for (size_t i = 0; i < grid.Entries.size(); ++i)
    for (const cv::Point move : cellMoves) {
      const cv::Point cell = grid.Entries[i].Cell + move;
      int* free = slot(cell);
      if (!free || *free >= 0) continue;
      int support = 0;
      cv::Point2d sum(0, 0);
      for (int k = 0; k < 4; ++k)
        if (const int* near = slot(cell + cellMoves[k]); near && *near >= 0) {
          ++support;
          sum += cv::Point2d(grid.Entries[static_cast<size_t>(*near)].At - moves[k]);
        }
      if (support < 2) continue;
      std::optional<cv::Point> at = map ? MapCell(*map, cell) : std::nullopt;
      if (!at)
        at = cv::Point(static_cast<int>(std::lround(sum.x / support)), static_cast<int>(std::lround(sum.y / support)));
      *free = static_cast<int>(grid.Entries.size());
      grid.Entries.push_back({*at, cell, false});
    }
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

int DominantArea(const std::vector<int>& areas) {
  auto similar = [](int a, int b) {
    return a > 0 && b > 0 && static_cast<double>(b) < kAreaSpread * a && static_cast<double>(a) < kAreaSpread * b;
  };
  long best = 0;
  size_t chosen = 0;
  for (size_t i = 0; i < areas.size(); ++i) {
    const long count = std::count_if(areas.begin(), areas.end(), [&](int b) { return similar(areas[i], b); });
    if (count == 0 || count < best) continue;
    best = count;
    chosen = i;
  }
  if (best == 0) return 0;
  std::vector<int> group;
  for (const int b : areas)
    if (similar(areas[chosen], b)) group.push_back(b);
  const auto middle = group.begin() + static_cast<std::ptrdiff_t>(group.size() / 2);
  std::nth_element(group.begin(), middle, group.end());
  return *middle;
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
  std::vector<std::pair<int, cv::Point>> sized;
  std::vector<int> areas;
  for (const TSquare& square : squares) {
    const int area = SquareArea(square);
    if (area <= 0) continue;
    sized.emplace_back(area, SquareCentre(square));
    areas.push_back(area);
  }
  if (sized.empty()) return false;
  const int dominant = DominantArea(areas);

  int lower = 0, upper = 0;
  ChartAreaWindow(dominant, lower, upper);
  std::vector<cv::Point> centres;
  for (const auto& [area, centre] : sized)
    if (area > lower && area < upper) centres.push_back(centre);

  for (int pass = 0; pass <= kLastPass; ++pass) {
    const std::optional<TGridStep> step = FindGridStep(centres, NeighbourRadius(dominant, pass));
    if (!step) continue;
    const int snap = SnapRadius(pass, step->Distance);
    std::optional<TChartGrid> grid = GridCluster(centres, *step, snap);
    if (!grid) continue;
    if (grid->Entries.size() != kPatches) PredictMissing(*grid, *step, snap);
    if (grid->Entries.size() != kPatches) continue;
    std::vector<cv::Point> entries;
    for (const TGridEntry& e : grid->Entries) entries.push_back(e.At);

    // The start is chosen on the final 24 entries.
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
