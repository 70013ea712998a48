// The exported chart finder: five resolution attempts, each searching squares on a few colour
// variants of the image and fitting the 4 x 6 grid to them. The library keeps no state between
// calls and reads the caller's pixels only. Nothing may leave the export but its result: an
// escaping C++ exception would abort the host program.
#include "patchgrid/Patchgrid.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <mutex>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include "patchgrid/Patchgrid_internal.h"

namespace chromlet {

namespace {

void WriteStdOutLine(const char* text) {
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Saturation pushed to full: the hue alone decides the colour, so pale patches stand out.
cv::Mat FullySaturated(const cv::Mat& bgra) {
  // The first byte is read as red on purpose: the hue scale is turned, which keeps the
  // variants distinct from the plain image's channels.
  cv::Mat hsv;
  cv::cvtColor(bgra, hsv, cv::COLOR_RGB2HSV_FULL);
  std::vector<cv::Mat> planes;
  cv::split(hsv, planes);
  cv::add(planes[1], cv::Scalar(25000), planes[1]);  // saturates at 255
  cv::merge(planes, hsv);
  cv::Mat bgr;
  cv::cvtColor(hsv, bgr, cv::COLOR_HSV2BGR_FULL);
  return bgr;
}

// Each rewrite reads what the one before left: C1 = (255-b0, b0, b0),
// C2 = (255-b0, 255-b0, b0), C3 = (255-b0, 255-b0, 255-b0) in the variant's first byte b0.
enum class TRewrite { C1, C2, C3 };

void RewriteInPlace(cv::Mat& bgr, TRewrite kind) {
  for (int y = 0; y < bgr.rows; ++y) {
    uint8_t* p = bgr.ptr<uint8_t>(y);
    for (int x = 0; x < bgr.cols; ++x, p += 3) {
      const uint8_t c0 = p[0], c1 = p[1], c2 = p[2];
      switch (kind) {
        case TRewrite::C1:
          p[0] = static_cast<uint8_t>(255 - c0);
          p[1] = c0;
          p[2] = c0;
          break;
        case TRewrite::C2:
          p[0] = static_cast<uint8_t>(255 - c1);
          p[1] = static_cast<uint8_t>(255 - c1);
          p[2] = c1;
          break;
        case TRewrite::C3:
          p[0] = p[1] = p[2] = static_cast<uint8_t>(255 - c2);
          break;
      }
    }
  }
}

}  // namespace

std::optional<TAttemptSize> AttemptSize(int width, int height, int attempt) {
  if (width <= 0 || height <= 0 || attempt < 0) return std::nullopt;
  TAttemptSize size;
  if (attempt == 0) {
    size.Width = width;
    size.Height = height;
    return size;
  }
  // Single precision throughout: 640 x 480 must give 256 x 192, which double would make 191.
  const int longer = 256 * attempt;
  if (width > height) {
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    const float shorter = static_cast<float>(longer) / aspect;
    size.Width = longer;
    size.Height = static_cast<int>(shorter);
  } else {
    const float aspect = static_cast<float>(height) / static_cast<float>(width);
    const float shorter = static_cast<float>(longer) / aspect;
    size.Height = longer;
    size.Width = static_cast<int>(shorter);
  }
  // An aspect ratio above 256 k leaves no pixel on the shorter side: nothing to search.
  if (size.Width <= 0 || size.Height <= 0) return std::nullopt;
  size.ScaleX = static_cast<float>(width) / static_cast<float>(size.Width);
  size.ScaleY = static_cast<float>(height) / static_cast<float>(size.Height);
  return size;
}

cv::Mat equalizeBgraChannels(const cv::Mat& image) {
  if (image.type() != CV_8UC4) {
    WriteStdOutLine("ERROR: image input is not a BGRA image!");
    return cv::Mat();
  }
  std::vector<cv::Mat> planes;
  cv::split(image, planes);
  for (int c = 0; c < 3; ++c) cv::equalizeHist(planes[c], planes[c]);
  cv::Mat result;
  cv::merge(planes, result);
  return result;
}

namespace {

// The variants one after another, each searched whole: the reference for the parallel search.
TSquareList SequentialAttemptSquares(const cv::Mat& base) {
  TSquareList squares;
  findSquarePatches(base, squares);
  cv::Mat vivid = FullySaturated(base);
  findSquarePatches(vivid, squares);
  for (TRewrite kind : {TRewrite::C1, TRewrite::C2, TRewrite::C3}) {
    RewriteInPlace(vivid, kind);
    findSquarePatches(vivid, squares);
  }
  return squares;
}

// Runs task(0) .. task(count - 1) on OpenCV's threads, each worker taking the next task as it
// gets free, so that tasks listed heaviest first spread evenly over however many threads turn up
// (fewer on a busy machine, one inside another parallel region). The first failure is raised
// here again.
template <class TTask>
void RunTasks(int count, const TTask& task) {
  std::atomic<int> next{0};
  std::mutex failureLock;
  std::exception_ptr failure;
  const int workers = std::clamp(cv::getNumThreads(), 1, count);
  cv::parallel_for_(cv::Range(0, workers), [&](const cv::Range& range) {
    for (int w = range.start; w < range.end; ++w)
      for (int i = next++; i < count; i = next++) {
        try {
          task(i);
        } catch (...) {
          const std::lock_guard<std::mutex> hold(failureLock);
          if (!failure) failure = std::current_exception();
        }
      }
  }, workers);
  if (failure) std::rethrow_exception(failure);
}

// The distinct planes of the variants in search order: A's three channels, B's three, and C1's
// first. In B's first byte b0, C1 = (255 - b0, b0, b0), C2 = (255 - b0, 255 - b0, b0) and
// C3 = (255 - b0, 255 - b0, 255 - b0): every other plane repeats one of these. A repeated plane
// gives the same candidates again, and each lies at distance 0 from its own earlier copy or still
// near the square that dropped it, so it adds nothing to the list.
constexpr int kDistinctPlanes = 7;
constexpr int kLevels = 5;

TSquareList ParallelAttemptSquares(const cv::Mat& base) {
  if (!CanHoldSquare(base.size())) return {};
  std::vector<cv::Mat> planes, vividPlanes;
  cv::split(base, planes);
  planes.resize(3);  // alpha is never searched
  cv::split(FullySaturated(base), vividPlanes);
  planes.insert(planes.end(), vividPlanes.begin(), vividPlanes.end());
  cv::Mat inverted;
  cv::bitwise_not(vividPlanes[0], inverted);  // 255 - c, exact for bytes
  planes.push_back(inverted);

  // Per plane, the edge level costs several times the four thresholds together: the edge tasks
  // go first, then the threshold tasks. Each smooths its plane itself, which costs less than a
  // barrier between smoothing and search.
  std::vector<std::vector<TSquare>> candidates(kDistinctPlanes * kLevels);
  RunTasks(2 * kDistinctPlanes, [&](int t) {
    const int p = t % kDistinctPlanes;
    const bool edges = t < kDistinctPlanes;
    const cv::Mat smoothed = SmoothedPlane(planes[static_cast<size_t>(p)]);
    cv::Mat mask;
    for (int level = edges ? 0 : 1; level < (edges ? 1 : kLevels); ++level) {
      LevelMask(smoothed, level, mask);
      FindLevelCandidates(mask, candidates[static_cast<size_t>(p * kLevels + level)]);
    }
  });
  TSquareList squares;
  for (const std::vector<TSquare>& level : candidates) AppendUnlisted(level, squares);
  return squares;
}

}  // namespace

TSquareList FindAttemptSquares(const cv::Mat& base, TSearchPath path) {
  return path == TSearchPath::Parallel ? ParallelAttemptSquares(base) : SequentialAttemptSquares(base);
}

bool FindChartPoints(const uint8_t* pixels, int width, int height, int32_t* points, TSearchPath path) {
  // Read only: every variant below is built into buffers of its own.
  const cv::Mat source(height, width, CV_8UC4, const_cast<uint8_t*>(pixels));
  for (int attempt = 0; attempt < kAttemptCount; ++attempt) {
    const std::optional<TAttemptSize> size = AttemptSize(width, height, attempt);
    if (!size) continue;
    cv::Mat base = source;
    if (attempt > 0)
      cv::resize(source, base, cv::Size(size->Width, size->Height), 0, 0, cv::INTER_LINEAR);
    const TSquareList squares = FindAttemptSquares(base, path);
    // The fit reads this darkened, equalised copy to tell the black patch from the rest.
    cv::Mat darkened;
    equalizeBgraChannels(base).convertTo(darkened, -1, 1.0, -70.0);
    if (fitChartGrid(squares, darkened, base, points, size->ScaleX, size->ScaleY)) return true;
  }
  return false;
}

}  // namespace chromlet

extern "C" int32_t getChartPoints(const uint8_t* pixels, int32_t width, int32_t height,
                                  int32_t /*chartType*/, int32_t* points) {
  try {
    if (pixels == nullptr || width <= 0 || height <= 0) {
      chromlet::WriteStdOutLine("Could not open or find the image");
      return 0;
    }
    if (points == nullptr) return 0;
    return chromlet::FindChartPoints(pixels, width, height, points) ? 1 : 0;
  } catch (...) {
    // Out of memory or an OpenCV failure: the chart counts as not found.
    return 0;
  }
}
