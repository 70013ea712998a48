#include "matching/Histograms3D.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <string>
#include <system_error>
#include <thread>

#include "colour/RGBLabXYZ.h"
#include "core/ShowMessageUniversal.h"

namespace chromlet {

namespace {

constexpr uint16_t kCountedAlpha = 16384;  // a pixel counts when its alpha is above this
constexpr int16_t kMaxCount = 32767;
constexpr int64_t kDistanceStep = 255000;  // distance per step of the distance factor
constexpr int64_t kMaxDistanceFactor = 10;
constexpr int64_t kSaturatedChroma = 20;   // above it the chroma factor is 11
constexpr int64_t kSaturatedFactor = 11;
constexpr int64_t kMaxAssignWeight = 30000;
constexpr int32_t kMaxWorkers = 8;
constexpr size_t kBinsPerWorker = 4096;  // below this a step runs on one thread

struct THSP3 {
  float P, X, Y;
};

THSP3 ToHSP3(uint32_t c) {
  const TBGRAPixel32 p = PackedToPixel(c);
  THSP3 h;
  RGBtoHSP3XYSingle(float(p.R) / 255, float(p.G) / 255, float(p.B) / 255, h.P, h.X, h.Y);
  return h;
}

// round(x) with halves to even for 0 <= x < 2^52: adding 2^52 leaves no fraction bits, so the
// addition itself rounds in the default rounding mode, exactly as nearbyint does, without a
// library call on processors that lack a rounding instruction.
double RoundNonNegative(double x) {
  constexpr double kTwo52 = 4503599627370496.0;
  return (x + kTwo52) - kTwo52;
}

// The one formula behind ColorDistance and the cached fast path, so both give the same numbers.
// Distances lie within 0 .. 9·10^7 (HSP3 spans about 100 × 200 × 200).
template <class A, class B>
int64_t DistanceOf(const A& a, const B& b) {
  const double dp = double(b.P) - double(a.P);
  const double dx = double(b.X) - double(a.X);
  const double dy = double(b.Y) - double(a.Y);
  return int64_t(RoundNonNegative((dp * dp + dx * dx + dy * dy) * 1000.0));
}

template <class A>
int64_t ChromaOf(const A& a) {
  return int64_t(RoundNonNegative((double(a.X) * a.X + double(a.Y) * a.Y) / 100.0));
}

int32_t CappedCount(int16_t count) { return std::min<int32_t>(count, THistogram3D::kMaxBinWeight); }

void AddWeighted(TClusterSum& sum, uint32_t color, uint64_t weight) {
  const TBGRAPixel32 p = PackedToPixel(color);
  sum.B += weight * p.B;
  sum.G += weight * p.G;
  sum.R += weight * p.R;
  sum.Weight += weight;
}

}  // namespace

THistogram3D::THistogram3D(int32_t binsPerAxis)
    : BinsPerAxis(std::clamp(binsPerAxis, 2, 256)) {
  const size_t n = size_t(BinsPerAxis);
  Bins.assign(n * n * n, 0);
  for (TImage32& image : Images) image.Init();
}

THistogram3D::~THistogram3D() {
  for (TImage32& image : Images) image.Dispose();
}

void THistogram3D::Clear() { std::fill(Bins.begin(), Bins.end(), int16_t(0)); }

void THistogram3D::AddImage(const TImage64& image) {
  if (!image.Data) return;
  const uint32_t scale = uint32_t(BinsPerAxis - 1);
  const uint32_t n = uint32_t(BinsPerAxis);
  for (int32_t i = 0; i < image.Size; ++i) {
    const TRGBAPixel64 p = image.Data[i];
    if (p.A <= kCountedAlpha) continue;
    const uint32_t r = (p.R * scale) >> 16, g = (p.G * scale) >> 16, b = (p.B * scale) >> 16;
    int16_t& count = Bins[r + n * (g + n * b)];
    if (count < kMaxCount) ++count;
  }
}

uint32_t THistogram3D::BinColor(int32_t bin) const {
  const int32_t n = BinsPerAxis;
  const uint32_t r = uint32_t(bin % n) * 255 / uint32_t(n);
  const uint32_t g = uint32_t((bin / n) % n) * 255 / uint32_t(n);
  const uint32_t b = uint32_t((bin / (n * n)) % n) * 255 / uint32_t(n);
  const uint32_t a = uint32_t(CappedCount(Bins[size_t(bin)]));
  return b | (g << 8) | (r << 16) | (a << 24);
}

int64_t THistogram3D::ColorDistance(uint32_t a, uint32_t b, int64_t& chroma) {
  const THSP3 ha = ToHSP3(a), hb = ToHSP3(b);
  chroma = ChromaOf(ha);
  return DistanceOf(ha, hb);
}

bool THistogram3D::PrepareClusters(int32_t k) {
  if (k < 2 || k > BinsPerAxis) {
    ShowMessageProc("Error in THistogram3D.PrepareClusters, K=" + std::to_string(k) +
                    " must lie within 2.." + std::to_string(BinsPerAxis));
    return false;
  }
  for (TImage32& image : Images) {
    image.Realloc(k, 1);
    image.Clear();
  }
  if (!Images[0].Data) return false;
  for (int32_t i = 0; i < k; ++i) {
    const uint8_t grey = uint8_t(i * 255 / (k - 1));
    Images[0].Data[i] = {grey, grey, grey, 0};
  }
  Labels.assign(Bins.size(), kNoLabel);
  ClusterSums.assign(size_t(k), TClusterSum{});
  return true;
}

void THistogram3D::FreeLabels() {
  Labels.clear();
  Labels.shrink_to_fit();
}

int32_t THistogram3D::NearestCluster(uint32_t color, int64_t& distance, int64_t& chroma) const {
  const TImage32& palette = Images[0];
  int32_t best = -1;
  distance = 0;
  chroma = 0;
  for (int32_t i = 0; i < palette.Size; ++i) {
    int64_t c = 0;
    const int64_t d = ColorDistance(color, PixelToPacked(palette.Data[i]), c);
    if (best < 0 || d < distance) {
      best = i;
      distance = d;
      chroma = c;
    }
  }
  return best;
}

int32_t THistogram3D::NearestFreeBin(uint32_t color) const {
  int32_t best = -1;
  int64_t bestDistance = 0;
  for (int32_t bin = 0; bin < int32_t(Bins.size()); ++bin) {
    if (Bins[size_t(bin)] == 0 || (!Labels.empty() && !IsFree(bin))) continue;
    int64_t chroma = 0;
    const int64_t d = ColorDistance(color, BinColor(bin), chroma);
    if (best < 0 || d < bestDistance) {
      best = bin;
      bestDistance = d;
    }
  }
  return best;
}

void THistogram3D::PrepareBinCoords() {
  if (coords_.size() != Bins.size()) {
    coords_.assign(Bins.size(), TCoords{});
    converted_.assign(Bins.size(), 0);
  }
  occupied_.clear();
  for (int32_t bin = 0; bin < int32_t(Bins.size()); ++bin) {
    if (Bins[size_t(bin)] == 0) continue;
    occupied_.push_back(bin);
    if (!converted_[size_t(bin)]) {
      const THSP3 h = ToHSP3(BinColor(bin));
      coords_[size_t(bin)] = {h.P, h.X, h.Y, ChromaOf(h)};
      converted_[size_t(bin)] = 1;
    }
  }
}

namespace {

// One candidate of a cluster's seed search: ordered by distance, then by bin index, which is
// the order in which a scan over the bins keeps the first of equal distances.
struct TCandidate {
  int64_t Distance;
  int32_t Bin;
  bool operator<(const TCandidate& o) const {
    return Distance != o.Distance ? Distance < o.Distance : Bin < o.Bin;
  }
};

// The `size` best candidates seen, ascending.
struct TBestList {
  std::vector<TCandidate> Items;
  size_t Size = 0;
  void Offer(const TCandidate& c) {
    if (Items.size() == Size && !(c < Items.back())) return;
    auto at = std::upper_bound(Items.begin(), Items.end(), c);
    Items.insert(at, c);
    if (Items.size() > Size) Items.pop_back();
  }
};

// Runs work(worker, from, to) over count items split into equal ranges, on up to 8 threads
// when the count is large enough to pay for them.
template <class Work>
void RunSplit(size_t count, size_t workers, const Work& work) {
  const size_t chunk = (count + workers - 1) / workers;
  std::vector<std::thread> pool;
  auto range = [&](size_t w) { work(w, std::min(count, w * chunk), std::min(count, (w + 1) * chunk)); };
  try {
    for (size_t w = 1; w < workers; ++w) pool.emplace_back(range, w);
  } catch (const std::system_error&) {
    // Fewer threads than asked: this one takes the ranges left over.
  }
  range(0);
  for (size_t w = pool.size() + 1; w < workers; ++w) range(w);
  for (auto& t : pool) t.join();
}

}  // namespace

bool THistogram3D::IterateClusters() {
  try {
    TImage32& palette = Images[0];
    const int32_t k = palette.Size;
    if (Labels.size() != Bins.size() || k < 2 || ClusterSums.size() != size_t(k)) return false;

    bool changed = true;
    for (size_t i = 1; i < Images.size(); ++i)
      if (palette.IsEqual(Images[i])) changed = false;
    for (size_t i = Images.size() - 1; i >= 1; --i) Images[i].Copy(Images[i - 1], false);
    std::fill(Labels.begin(), Labels.end(), kNoLabel);
    std::fill(ClusterSums.begin(), ClusterSums.end(), TClusterSum{});

    // Every bin colour is converted once and every palette colour once per step: the
    // distances are the ones ColorDistance gives.
    PrepareBinCoords();
    const size_t count = occupied_.size();
    const size_t workers = std::clamp<size_t>(
        std::min<size_t>(std::thread::hardware_concurrency(), kMaxWorkers), 1,
        std::max<size_t>(1, count / kBinsPerWorker));

    // One pass gives every bin its nearest centre (for the assignment) and every centre its k
    // nearest bins (for the seeds). A centre's seed is its nearest bin that no earlier centre
    // took; at most k − 1 are taken, so it is among those k.
    std::vector<int32_t> nearest(count);
    std::vector<int64_t> nearestDistance(count);
    std::vector<std::vector<TBestList>> best(workers, std::vector<TBestList>(size_t(k)));
    for (auto& lists : best)
      for (TBestList& l : lists) l.Size = size_t(k);
    // Centres as separate rows, so the distances of one bin to all of them form one loop the
    // compiler vectorises; the rounded distances stay doubles (whole numbers, exact) there.
    const size_t kc = static_cast<size_t>(k);
    std::vector<double> cp(kc), cx(kc), cy(kc);
    for (int32_t i = 0; i < k; ++i) {
      const THSP3 h = ToHSP3(PixelToPacked(palette.Data[i]));
      cp[size_t(i)] = h.P;
      cx[size_t(i)] = h.X;
      cy[size_t(i)] = h.Y;
    }
    RunSplit(count, workers, [&](size_t w, size_t from, size_t to) {
      std::vector<TBestList>& lists = best[w];
      std::vector<double> distance(kc);
      // Each list's entry bar: a distance must be below it to enter (the list is full).
      std::vector<double> bar(kc, std::numeric_limits<double>::infinity());
      for (size_t j = from; j < to; ++j) {
        const int32_t bin = occupied_[j];
        const TCoords& c = coords_[size_t(bin)];
        // ColorDistance(centre, bin) for the seeds, (bin, centre) for the assignment: the
        // squares make them equal. The formula is DistanceOf's.
        for (int32_t i = 0; i < k; ++i) {
          const double dp = c.P - cp[size_t(i)], dx = c.X - cx[size_t(i)], dy = c.Y - cy[size_t(i)];
          distance[size_t(i)] = RoundNonNegative((dp * dp + dx * dx + dy * dy) * 1000.0);
        }
        int32_t g = 0;
        for (int32_t i = 0; i < k; ++i) {
          const double di = distance[size_t(i)];
          if (di < distance[size_t(g)]) g = i;
          if (di < bar[size_t(i)]) {
            TBestList& l = lists[size_t(i)];
            l.Offer({int64_t(di), bin});
            if (l.Items.size() == l.Size) bar[size_t(i)] = double(l.Items.back().Distance);
          }
        }
        nearest[j] = g;
        nearestDistance[j] = int64_t(distance[size_t(g)]);
      }
    });
    for (int32_t i = 0; i < k; ++i) {
      TBestList merged{{}, size_t(k)};
      for (const auto& lists : best)
        for (const TCandidate& c : lists[size_t(i)].Items) merged.Offer(c);
      for (const TCandidate& c : merged.Items) {
        if (!IsFree(c.Bin)) continue;
        Labels[size_t(c.Bin)] = uint16_t(i);
        AddWeighted(ClusterSums[size_t(i)], BinColor(c.Bin), uint64_t(CappedCount(Bins[size_t(c.Bin)])));
        break;
      }
    }

    // Assignment of every other bin. Sums are integers, so the split over threads gives the
    // same totals in any order.
    std::vector<std::vector<TClusterSum>> partial(workers, std::vector<TClusterSum>(size_t(k)));
    RunSplit(count, workers, [&](size_t w, size_t from, size_t to) {
      for (size_t j = from; j < to; ++j) {
        const int32_t bin = occupied_[j];
        if (!IsFree(bin)) continue;
        const int64_t chroma = coords_[size_t(bin)].Chroma;
        const int64_t distanceFactor =
            std::clamp(nearestDistance[j] / kDistanceStep, int64_t(1), kMaxDistanceFactor);
        const int64_t chromaFactor = chroma > kSaturatedChroma ? kSaturatedFactor : chroma / 4 + 1;
        const int64_t weight = std::min(
            int64_t(CappedCount(Bins[size_t(bin)])) * distanceFactor * chromaFactor, kMaxAssignWeight);
        AddWeighted(partial[w][size_t(nearest[j])], BinColor(bin), uint64_t(weight));
        Labels[size_t(bin)] = uint16_t(nearest[j]);
      }
    });
    for (const auto& sums : partial)
      for (int32_t i = 0; i < k; ++i) {
        TClusterSum& s = ClusterSums[size_t(i)];
        s.B += sums[size_t(i)].B;
        s.G += sums[size_t(i)].G;
        s.R += sums[size_t(i)].R;
        s.Weight += sums[size_t(i)].Weight;
      }

    for (int32_t i = 0; i < k; ++i) {
      const TClusterSum& s = ClusterSums[size_t(i)];
      if (s.Weight == 0) continue;
      TBGRAPixel32& p = palette.Data[i];
      p.B = uint8_t(s.B / s.Weight);
      p.G = uint8_t(s.G / s.Weight);
      p.R = uint8_t(s.R / s.Weight);
    }
    return changed;
  } catch (const std::exception&) {
    ShowMessageProc("Exception in THistogram3D.IterateClusters");
    return false;
  }
}

}  // namespace chromlet
