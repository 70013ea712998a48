/*
 * Locates the four corner patches of a 24-patch chart with a neural network and judges whether the
 * answer really is a chart. TPatchgridCNN starts with zero weights, so LoadWeights has to succeed
 * before DetectCorners can give a meaningful result. DetectCorners scales the network's eight
 * outputs back to image pixels and stores them in Corners. VerifyChartCorners does not touch the
 * network: it lays the 6 × 4 grid over the image through a homography, averages each patch and
 * compares the means with a reference table. Its measurements go into a TChartCornerCheck, so a
 * caller can see why an answer was refused.
 */
#include "matching/NNPatchgrid.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <numeric>

#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "matching/Images_NN.h"

namespace chromlet {

namespace {

void PassToShowMessageProc(void*, const std::string& text) { ShowMessageProc(text); }

// The 22 layers: four stages of three 5 × 5 convolutions and a 2 × 2 pool (16, 32, 64, 128
// features; 384 → 186 → 87 → 37 → 12), then 256 features 5 × 5 and twice 3 × 3 (12 → 8 → 6 → 4),
// and two fully connected layers on the 4 × 4 × 256 volume.
std::vector<std::unique_ptr<TNNetLayer>> CornerNetworkLayers() {
  std::vector<std::unique_ptr<TNNetLayer>> layers;
  layers.push_back(std::make_unique<TNNetInput>(kPatchgridCNNInputSize, kPatchgridCNNInputSize, 3));
  // Each 5 × 5 convolution takes 4 off the side and the pool halves it: 384 − 12 = 372, then 186.
  // In the third stage 87 − 12 = 75 is halved to 37, rounded down.
  for (const int32_t features : {16, 32, 64, 128}) {
    for (int i = 0; i < 3; ++i) layers.push_back(std::make_unique<TNNetConvolutionReLU>(features, 5));
    layers.push_back(std::make_unique<TNNetMaxPoolPortable>(2));
  }
  layers.push_back(std::make_unique<TNNetConvolutionReLU>(256, 5));
  layers.push_back(std::make_unique<TNNetConvolutionReLU>(256, 3));
  layers.push_back(std::make_unique<TNNetConvolutionReLU>(256, 3));
  layers.push_back(std::make_unique<TNNetFullConnectReLU>(64));
  // Eight outputs, an x and a y for each of the four corners, which is the size DetectCorners
  // insists on.
  layers.push_back(std::make_unique<TNNetFullConnectReLU>(8));
  return layers;
}

// Limits before the cast, since converting an out-of-range double to an integer is undefined. NaN
// would slip past both comparisons, so callers must pass finite values.
int32_t RoundToInt32(double v) {
  v = std::nearbyint(v);  // halves to even
  if (v >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (v <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return int32_t(v);
}

// sRGB bytes of the 24 patches, row by row from the top-left: the table the training scenes
// are drawn with.
constexpr double kChartSRGB[24][3] = {
    {115, 82, 68},   {194, 150, 130}, {98, 122, 157},  {87, 108, 67},   {133, 128, 177}, {103, 189, 170},
    {214, 126, 44},  {80, 91, 166},   {193, 90, 99},   {94, 60, 108},   {157, 188, 64},  {224, 163, 46},
    {56, 61, 150},   {70, 148, 73},   {175, 54, 60},   {231, 199, 31},  {187, 86, 149},  {8, 133, 161},
    {243, 243, 242}, {200, 200, 200}, {160, 160, 160}, {122, 122, 121}, {85, 85, 85},    {52, 52, 52}};

struct TPoint {
  double X = 0, Y = 0;
};

// Homography h (row-major, h[8] = 1) taking src[i] to dst[i]; false when degenerate.
bool SolveHomography(const TPoint src[4], const TPoint dst[4], std::array<double, 9>& h) {
  // Eight equations in h[0..7], with the right-hand side in column 8. Each point gives two, from x
  // · (h6·u + h7·v + 1) = h0·u + h1·v + h2 and the same for y.
  double a[8][9] = {};
  for (int i = 0; i < 4; ++i) {
    const double u = src[i].X, v = src[i].Y, x = dst[i].X, y = dst[i].Y;
    const double r0[9] = {u, v, 1, 0, 0, 0, -u * x, -v * x, x};
    const double r1[9] = {0, 0, 0, u, v, 1, -u * y, -v * y, y};
    std::copy(r0, r0 + 9, a[2 * i]);
    std::copy(r1, r1 + 9, a[2 * i + 1]);
  }
  // Gauss-Jordan elimination with row pivoting: each column is cleared above and below its pivot,
  // so only the diagonal is left and no back substitution is needed.
  for (int c = 0; c < 8; ++c) {
    int pivot = c;
    for (int r = c + 1; r < 8; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    // No usable pivot means that the points do not determine a homography, for instance when three
    // of them lie on one line.
    if (std::fabs(a[pivot][c]) < 1e-12) return false;
    std::swap(a[c], a[pivot]);
    for (int r = 0; r < 8; ++r) {
      if (r == c) continue;
      const double f = a[r][c] / a[c][c];
      for (int k = c; k < 9; ++k) a[r][k] -= f * a[c][k];
    }
  }
  for (int i = 0; i < 8; ++i) h[size_t(i)] = a[i][8] / a[i][i];
  h[8] = 1;
  return std::all_of(h.begin(), h.end(), [](double v) { return std::isfinite(v); });
}

// Per-channel gains g minimising Σ (m − g·t)² over the kept slots.
std::array<double, 3> FitGain(const std::array<std::array<double, 3>, 24>& means, const std::array<bool, 24>& keep) {
  // The least-squares solution is g = Σ m·t / Σ t² per channel: means at half the table values
  // give 0.5. With no slot kept the gain is 0.
  std::array<double, 3> gain{};
  for (int c = 0; c < 3; ++c) {
    double mt = 0, tt = 0;
    for (size_t s = 0; s < 24; ++s)
      if (keep[s]) mt += means[s][size_t(c)] * kChartSRGB[s][c], tt += kChartSRGB[s][c] * kChartSRGB[s][c];
    gain[size_t(c)] = tt > 0 ? mt / tt : 0;
  }
  return gain;
}

// A sum of squares over the three channels, without a root, so that it serves both for ranking the
// slots and for adding up the residual.
double SlotError(const std::array<std::array<double, 3>, 24>& means, const std::array<double, 3>& gain, size_t s) {
  double e = 0;
  for (size_t c = 0; c < 3; ++c) {
    const double d = means[s][c] - gain[c] * kChartSRGB[s][c];
    e += d * d;
  }
  return e;
}

}  // namespace

bool VerifyChartCorners(const TImage32& image, const std::array<int32_t, 8>& corners, TChartCornerCheck* check) {
  TChartCornerCheck local;
  TChartCornerCheck& r = check ? *check : local;
  // Cleared first, so an early return leaves no measurements of an earlier call behind.
  r = TChartCornerCheck{};
  if (!image.Data || image.Width < 3 || image.Height < 3) return false;
  // Network order: bottom right, bottom left, top right, top left; the quad walks TL, TR, BR, BL.
  const TPoint quad[4] = {{double(corners[6]), double(corners[7])},
                          {double(corners[4]), double(corners[5])},
                          {double(corners[0]), double(corners[1])},
                          {double(corners[2]), double(corners[3])}};
  // The one-pixel margin refuses any corner that the network's final ReLU has cut to 0.
  r.InFrame = std::all_of(std::begin(quad), std::end(quad), [&](const TPoint& p) {
    return p.X >= 1 && p.Y >= 1 && p.X <= image.Width - 2 && p.Y <= image.Height - 2;
  });
  r.Convex = true;
  for (int i = 0; i < 4; ++i) {
    const TPoint& a = quad[i];
    const TPoint& b = quad[(i + 1) % 4];
    const TPoint& c = quad[(i + 2) % 4];
    // With y pointing down, a clockwise turn is positive: (0, 0), (100, 0), (100, 60) gives 100 ·
    // 60 = 6000. A mirrored or self-crossing quad has at least one turn that is not.
    const double cross = (b.X - a.X) * (c.Y - b.Y) - (b.Y - a.Y) * (c.X - b.X);
    // Five patch pitches at least 2 pixels each, or there is nothing to sample.
    if (cross <= 0 || std::hypot(b.X - a.X, b.Y - a.Y) < 10) r.Convex = false;
  }
  if (!r.InFrame || !r.Convex) return false;
  // Grid units are patch pitches, with patch centres at the halves: slot 0 lies at (0.5, 0.5) and
  // slot 23 at (5.5, 3.5), in the same order as quad.
  const TPoint grid[4] = {{0.5, 0.5}, {5.5, 0.5}, {5.5, 3.5}, {0.5, 3.5}};
  std::array<double, 9> h{};
  if (!SolveHomography(grid, quad, h)) {
    r.Convex = false;
    return false;
  }
  // The middle of each patch: 5 × 5 samples within ±0.2 pitch of its centre, so a corner off by
  // 2 % of the diagonal still samples the patch and not the gap.
  for (size_t s = 0; s < 24; ++s) {
    std::array<double, 3> sum{};
    for (int j = 0; j < 5; ++j)
      for (int i = 0; i < 5; ++i) {
        // Slot 8 is column 2, row 1, with its centre at (2.5, 1.5), so u runs from 2.3 to 2.7 and
        // v from 1.3 to 1.7.
        const double u = double(s % 6) + 0.5 + (i - 2) * 0.1, v = double(s / 6) + 0.5 + (j - 2) * 0.1;
        const double w = h[6] * u + h[7] * v + h[8];
        const double x = std::nearbyint((h[0] * u + h[1] * v + h[2]) / w);
        const double y = std::nearbyint((h[3] * u + h[4] * v + h[5]) / w);
        // Tested while still double, before the casts below. A w that is not positive lies beyond
        // the horizon of the perspective, and NaN coordinates fail the comparisons too.
        if (!(w > 0) || !(x >= 0 && y >= 0 && x < image.Width && y < image.Height)) {
          r.InFrame = false;
          return false;
        }
        const TBGRAPixel32 p = image.Pixel(int32_t(x), int32_t(y));
        sum[0] += p.R, sum[1] += p.G, sum[2] += p.B;
      }
    for (size_t c = 0; c < 3; ++c) r.Means[s][c] = sum[c] / 25;
  }
  // The gain on all patches, then again without the two that fit worst: an object over a patch
  // or a glare spot may spoil one or two.
  std::array<bool, 24> keep;
  keep.fill(true);
  r.Gain = FitGain(r.Means, keep);
  std::array<size_t, 24> order;
  std::iota(order.begin(), order.end(), size_t(0));
  // Largest error first, so order[0] and order[1] are the two slots to leave out.
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return SlotError(r.Means, r.Gain, a) > SlotError(r.Means, r.Gain, b); });
  // Exactly 22 slots remain, which the divisors 22 * 3 below rely on.
  keep[order[0]] = keep[order[1]] = false;
  r.Gain = FitGain(r.Means, keep);
  double squares = 0, level = 0;
  for (size_t s = 0; s < 24; ++s)
    if (keep[s]) {
      squares += SlotError(r.Means, r.Gain, s);
      for (size_t c = 0; c < 3; ++c) level += r.Gain[c] * kChartSRGB[s][c];
    }
  level /= 22 * 3;
  // Dividing by the mean fitted level makes the limit independent of exposure: an RMS error of 12
  // at level 100 gives 0.12, within 0.22. A nearly black fit gets infinity and is refused.
  r.Residual = level > 1 ? std::sqrt(squares / (22 * 3)) / level : std::numeric_limits<double>::infinity();
  // The bottom row, slots 18 to 23, is judged in full, even where the fit left one of its patches
  // out.
  std::array<double, 6> grey{};
  for (size_t i = 0; i < 6; ++i) grey[i] = (r.Means[18 + i][0] + r.Means[18 + i][1] + r.Means[18 + i][2]) / 3;
  r.GreyContrast = grey[0] - grey[5];
  r.GreyOrdered = true;
  // A patch may be up to 8 levels brighter than its left neighbour: 100 followed by 108 passes,
  // 109 does not.
  for (size_t i = 0; i + 1 < 6; ++i)
    if (grey[i] < grey[i + 1] - kChartCornerGreyTolerance) r.GreyOrdered = false;
  const bool gainsPositive = std::all_of(r.Gain.begin(), r.Gain.end(), [](double g) { return g > 0; });
  r.Accepted = gainsPositive && r.GreyOrdered && r.GreyContrast >= kChartCornerMinGreyContrast &&
               r.Residual <= kChartCornerMaxResidual;
  return r.Accepted;
}

TPatchgridCNN::TPatchgridCNN()
    : network_(std::make_unique<THistoricalNets>()),
      input_(kPatchgridCNNInputSize, kPatchgridCNNInputSize, 3, 0.0f) {
  network_->SetMessageProc(&PassToShowMessageProc, nullptr);
  network_->AddLayers(CornerNetworkLayers());
}

TPatchgridCNN::~TPatchgridCNN() = default;

bool TPatchgridCNN::LoadWeights(const std::u16string& path) {
  try {
    // The appended name wins: "ColorChecker" finds "ColorChecker.dat", while a path that already
    // ends in .dat is normally found by the second test.
    const std::u16string withDat = path + u".dat";
    std::u16string chosen;
    if (FileExistsW(withDat)) chosen = withDat;
    else if (FileExistsW(path)) chosen = path;
    else return false;
    return network_->LoadWeightsFromFile(WideToUTF8(chosen));
  } catch (const std::exception&) {
    ShowMessageProc("Exception in TPatchgridCNN.LoadWeights");
    return false;
  }
}

bool TPatchgridCNN::DetectCorners(const TImage32& image) {
  TImage32 copy;
  copy.Init();
  bool found = false;
  try {
    if (image.Width > 0 && image.Height > 0 && image.Data) {
      copy.ResizeFrom(image, kPatchgridCNNInputSize, kPatchgridCNNInputSize);
      if (copy.Data) {
        CopyImage32ToNetVolume(copy, input_, 255.0f);
        network_->SetMessageProc(&PassToShowMessageProc, nullptr);
        TNNetVolume output;
        if (network_->Compute(input_)) {
          network_->GetOutput(output);
          // All eight values are checked before Corners is written, so a bad output leaves the
          // earlier corners whole and RoundToInt32 never sees NaN.
          found = output.Size() == Corners.size();
          for (size_t i = 0; found && i < output.Size(); ++i) found = std::isfinite(output[i]);
          if (found)
            for (size_t i = 0; i < 4; ++i) {
              // Each axis has its own factor because the resize ignores the aspect: an output of
              // 192 becomes x = 960 in an image 1920 wide and y = 540 in one 1080 high.
              Corners[2 * i] =
                  RoundToInt32(double(output[2 * i]) * image.Width / kPatchgridCNNInputSize);
              Corners[2 * i + 1] =
                  RoundToInt32(double(output[2 * i + 1]) * image.Height / kPatchgridCNNInputSize);
            }
        }
      }
    }
  } catch (const std::exception&) {
    ShowMessageProc("Exception in TPatchgridCNN.DetectCorners");
    found = false;
  }
  // Placed after the handler so that the copy is released on the exception path too.
  copy.Dispose();
  return found;
}

}  // namespace chromlet
