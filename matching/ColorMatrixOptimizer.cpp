/*
 * Fits a colour matrix to chart pairs in two ways. The exposure fit drops coloured and black
 * patches in a private copy of the destinations, then finds diagonal gains either by random
 * search, scored by an error that favours matrices near the identity, or directly as weighted mean
 * ratios. The matrix fit averages small fits over every two pairs and marks black destinations in
 * the caller's list. Both skip pairs with destination weight 0, so that field carries the
 * selection from step to step.
 */
#include "matching/ColorMatrixOptimizer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/ShowMessageUniversal.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {

constexpr float kNeutralLimits[3] = {0.12f, 0.33f, 0.63f};
// Full width of the draw: gains first move by up to 0.005 either way, offsets by up to 0.0005.
constexpr double kInitialStep = 0.01;
constexpr double kOffsetStepFactor = 0.1;
constexpr double kFirstTolerance = 0.2;
constexpr double kLastTolerance = 0.0015;

bool IsClipped(float v) { return v == 0.0f || v == 1.0f; }
bool IsBlack(const TBGRAPixel128& p) { return p.R == 0 && p.G == 0 && p.B == 0; }
bool HasLight(const TBGRAPixel128& p) { return p.R > 0 || p.G > 0 || p.B > 0; }

// A pair as the error needs it; built once, so the search's two million evaluations read only
// what changes between them.
struct TErrorPair {
  double S[3];
  double D[3];
  double C;          // clipping weight
  double InvMean;    // 1 / (max(mean of D, 1e-4) + 0.001)
  double Weight;     // destination weight
};

std::vector<TErrorPair> PreparePairs(const TImage128& sources, const TImage128& destinations) {
  std::vector<TErrorPair> pairs;
  const int32_t n = (sources.Data && destinations.Data) ? std::min(sources.Size, destinations.Size) : 0;
  pairs.reserve(size_t(std::max(n, 0)));
  for (int32_t i = 0; i < n; ++i) {
    const TBGRAPixel128& s = sources.Data[i];
    const TBGRAPixel128& d = destinations.Data[i];
    if (d.A == 0) continue;
    // A clipped channel on one side cuts the weight to 0.2, on both sides to 0.04.
    double c = (IsClipped(s.R) || IsClipped(s.G) || IsClipped(s.B)) ? 0.2 : 1.0;
    if (IsClipped(d.R) || IsClipped(d.G) || IsClipped(d.B)) c *= 0.2;
    // Errors count relative to the reference brightness; the floor bounds the factor at about 909
    // for black.
    const double mean = std::max((double(d.R) + d.G + d.B) / 3, 1e-4);
    pairs.push_back(TErrorPair{{s.R, s.G, s.B}, {d.R, d.G, d.B}, c, 1.0 / (mean + 0.001), d.A});
  }
  return pairs;
}

// −1 when no pair takes part. W = V / (m + 0.001) is taken as V × (1 / (m + 0.001)).
float PairsError(const std::vector<TErrorPair>& pairs, const TColorMatrix& m) {
  if (pairs.empty()) return -1;
  const double o[3] = {m.Offsets[0], m.Offsets[1], m.Offsets[2]};
  double largest = 0, sum = 0;
  bool first = true;
  for (const TErrorPair& p : pairs) {
    const double in[3] = {p.S[0] + o[0], p.S[1] + o[1], p.S[2] + o[2]};
    double v = 0;
    double below = 0;
    for (int r = 0; r < 3; ++r) {
      const double out = m.M[3 * r] * in[0] + m.M[3 * r + 1] * in[1] + m.M[3 * r + 2] * in[2];
      const double d = p.D[r] - out;
      v += d * d;
      // A negative output costs at least 1 per channel, whatever the clipping weight: −0.01 adds
      // 1.1.
      if (out < 0) below += (0.1 - out) * 10;
    }
    v = p.C * v + below;
    const double w = v * p.InvMean;
    if (first || w > largest) largest = w;
    first = false;
    sum += p.Weight * w;
  }
  const double* e = m.M;
  // The worst pair counts in full beside the mean, so one bad patch cannot hide among good ones.
  // The 0.001 term pulls towards the identity: a single gain of 1.5 costs 0.0005.
  double result = largest + sum / double(pairs.size()) +
                  0.001 * (std::fabs(e[0] - 1) + std::fabs(e[1]) + std::fabs(e[2]) + std::fabs(e[3]) +
                           std::fabs(e[4] - 1) + std::fabs(e[5]) + std::fabs(e[6]) + std::fabs(e[7]) +
                           std::fabs(e[8] - 1));
  // Positive offsets cost their full value, negative ones nothing.
  for (double k : o)
    if (k > 0) result += k;
  return float(result);
}

// Uniform in [0, 1) from the full 32 bits of one draw.
double Uniform(std::mt19937& random) { return double(random()) * (1.0 / 4294967296.0); }

}  // namespace

float ChartFitError(const TImage128& sources, const TImage128& destinations, const TColorMatrix& matrix) {
  return PairsError(PreparePairs(sources, destinations), matrix);
}

bool FitChartExposure(const TImage128& sources, const TImage128& destinations, TColorMatrix& matrix,
                      const TFitProgress& progress, bool randomSearch, std::mt19937& random) {
  const int32_t count = destinations.Data ? destinations.Size : 0;
  TImage128 work;
  work.Init();
  if (count > 0) {
    work.Alloc(count, 1);
    std::copy(destinations.Data, destinations.Data + count, work.Data);
  }
  // Frees the copy on every return and exception after this point.
  struct TDispose {
    TImage128& image;
    ~TDispose() { image.Dispose(); }
  } dispose{work};

  float limit = kNeutralLimits[0];
  // Two lit patches under the limit are enough; otherwise it widens, and the third limit is used
  // whatever it finds.
  for (int attempt = 0; attempt < 3; ++attempt) {
    limit = kNeutralLimits[attempt];
    int32_t neutrals = 0;
    for (int32_t i = 0; i < count; ++i)
      if (HasLight(work.Data[i]) && Pixel128Saturation(work.Data[i]) < limit) ++neutrals;
    if (neutrals >= 2 || attempt == 2) break;
    if (attempt == 1) ShowMessageProc(_("No neutral colors found. Will try to match exposure by colored colors."));
  }
  for (int32_t i = 0; i < count; ++i)
    if (Pixel128Saturation(work.Data[i]) > limit || IsBlack(work.Data[i])) work.Data[i].A = 0;

  const std::vector<TErrorPair> pairs = PreparePairs(sources, work);
  if (PairsError(pairs, matrix) < 0) return false;

  if (randomSearch) {
    const float offsets[3] = {matrix.Offsets[0], matrix.Offsets[1], matrix.Offsets[2]};
    MatrixIdentity(matrix);
    std::copy(offsets, offsets + 3, matrix.Offsets);
    TColorMatrix current = matrix, best = matrix;
    float bestError = 1e8f;
    double step = kInitialStep;
    int32_t reported = -1;
    for (int32_t k = 0; k < kExposureSearchSteps; ++k) {
      // Widths run 0.01, 0.0033 and 0.0011 over a third of the steps each: coarse first, then
      // fine.
      if (k == kExposureSearchSteps / 3 || k == 2 * kExposureSearchSteps / 3) step /= 3;
      const float e = PairsError(pairs, current);
      // Step 0 scores the unmodified start, so later candidates have to beat it.
      if (k == 0 || e < bestError) {
        best = current;
        bestError = e;
      }
      // Candidates spring from the best so far, not from the last try. Off-diagonals stay 0, and
      // the fixed order of draws lets the same generator state repeat its result.
      for (int d : {0, 4, 8}) current.M[d] = best.M[d] + (Uniform(random) - 0.5) * step;
      for (int c = 0; c < 3; ++c)
        current.Offsets[c] = float(best.Offsets[c] + (Uniform(random) - 0.5) * step * kOffsetStepFactor);
      // Once per odd percentage, so every two percent.
      const int32_t p = int32_t(int64_t(k) * 100 / kExposureSearchSteps);
      // Reports 0, 2, 4 and so on up to 98; 100 is not sent.
      if (progress && p % 2 == 1 && p != reported) {
        reported = p;
        progress(p - 1);
      }
    }
    matrix = best;
    return PairsError(pairs, best) >= 0;
  }

  MatrixZero(matrix);
  double gain[3] = {0, 0, 0}, weight[3] = {0, 0, 0};
  const int32_t n = sources.Data ? std::min(sources.Size, count) : 0;
  for (int32_t i = 0; i < n; ++i) {
    const TBGRAPixel128& d = work.Data[i];
    if (!(d.A > 0)) continue;
    const TBGRAPixel128& s = sources.Data[i];
    const float sc[3] = {s.R, s.G, s.B}, dc[3] = {d.R, d.G, d.B};
    for (int c = 0; c < 3; ++c)
      if (sc[c] > 0.002f && dc[c] < 1.0f) {
        // The gain is the mean of d / s weighted by d: pairs (0.4, 0.5) and (0.2, 0.3) give (0.625
        // + 0.45) / 0.8 = 1.34. Near-black sources, whose ratios would explode, and full-scale
        // references are left out channel by channel.
        gain[c] += double(dc[c]) * dc[c] / sc[c];
        weight[c] += dc[c];
      }
  }
  // A channel without samples gets gain 1, but the return value is then false.
  for (int c = 0; c < 3; ++c) matrix.M[4 * c] = weight[c] != 0 ? gain[c] / weight[c] : 1.0;
  return weight[0] > 0 && weight[1] > 0 && weight[2] > 0;
}

void FitChartMatrix(const TImage128& sources, TImage128& destinations, TColorMatrix& matrix) {
  const int32_t n = (sources.Data && destinations.Data) ? std::min(sources.Size, destinations.Size) : 0;
  for (int32_t i = 0; i < (destinations.Data ? destinations.Size : 0); ++i)
    if (IsBlack(destinations.Data[i])) destinations.Data[i].A = 0;

  TColorMatrix accumulator;
  double sum = 0;
  int32_t fits = 0;
  // Each round starts afresh with half the tolerance, and the first whose qualities sum above 3 is
  // kept; if none does, the last round, at 0.0015625, stands.
  for (double t = kFirstTolerance; t >= kLastTolerance; t /= 2) {
    MatrixZero(accumulator);
    sum = 0;
    fits = 0;
    for (int32_t i = 0; i < n; ++i) {
      if (destinations.Data[i].A == 0) continue;
      for (int32_t j = i + 1; j < n; ++j) {
        if (destinations.Data[j].A == 0) continue;
        TColorMatrix fit;
        const float q = MatrixFitTwoColors(fit, sources.Data[i], sources.Data[j], destinations.Data[i],
                                           destinations.Data[j], t);
        if (q > 0) {
          MatrixScaleDouble(fit, q);
          MatrixAdd(accumulator, fit);
          sum += q;
          ++fits;
        }
      }
    }
    if (sum > 3) break;
  }
  if (fits == 0 || sum <= 0.01) {
    ShowMessageProc(_("Matrix optimization error: not enough colors found"));
    return;
  }
  // Turns the sum into a mean: qualities 1 and 3 weigh 1/4 and 3/4.
  MatrixScaleDouble(accumulator, 1.0 / sum);
  matrix = accumulator;
}

}  // namespace chromlet
