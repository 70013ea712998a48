// The search structure behind the reverse LUT: a k-d tree over the node outputs of a cubic LUT
// that returns exactly the node T3DLut::FindNearestNode returns. That scan takes, by the single
// sum |B out - B| + |G out - G| + |R out - R|, the least distance, and among equal distances
// the node it meets first (red index outer, green, blue inner; its early stop at distance 0
// gives the same node). So the tree orders candidates by (distance, scan position) and skips
// a subtree only when its bounds prove every node in it strictly farther than the best found:
// a subtree that might hold an equally near node is searched, since that node could come first.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "lut/Lib3DLUT.h"
#include "lut/Lib3DLUT_internal.h"

namespace chromlet::lutdetail {

namespace {

constexpr uint32_t kLeafSize = 8;
// The index holds 16 bytes a node beside the LUT; past this many nodes the plain scan (which
// needs nothing) serves, as the scan's time is then out of reach anyway.
constexpr int64_t kMaxIndexedNodes = int64_t(1) << 28;

// The single-precision distance of the scan, summed in its order.
inline float ScanDistance(float pr, float pg, float pb, float r, float g, float b) {
  return std::fabs(pb - b) + std::fabs(pg - g) + std::fabs(pr - r);
}

// A lower bound of ScanDistance for every point inside [lo, hi], made safe against rounding:
// the scan's three subtractions and two additions each round by at most half an ulp, so its
// result is at least the exact distance × (1 - 4·2^-24), less a subnormal amount. The bound is
// formed in double (exact for the differences of singles in 0..1 and near it) and lowered by
// a wider margin than that; a subtree is skipped only when this bound exceeds the best.
inline double SafeLowerBound(const float lo[3], const float hi[3], float r, float g, float b) {
  const float t[3] = {r, g, b};
  double sum = 0;
  for (int k = 0; k < 3; ++k) {
    if (t[k] < lo[k])
      sum += double(lo[k]) - double(t[k]);
    else if (t[k] > hi[k])
      sum += double(t[k]) - double(hi[k]);
  }
  return sum * (1 - 1e-6) - 1e-37;
}

}  // namespace

bool TNearestNodeIndex::Build(const T3DLut& lut) {
  points_.clear();
  nodes_.clear();
  levels_ = 0;
  const int n = lut.NumLevels;
  if (n < 2 || lut.PlaneR == nullptr || lut.PlaneG == nullptr || lut.PlaneB == nullptr) return false;
  const int64_t count = int64_t(n) * n * n;
  if (count > kMaxIndexedNodes) return false;
  points_.resize(size_t(count));
  size_t k = 0;
  for (int r = 0; r < n; ++r)
    for (int g = 0; g < n; ++g)
      for (int b = 0; b < n; ++b, ++k) {
        const int64_t i = r + int64_t(n) * (g + int64_t(n) * b);
        const TPoint p{{lut.PlaneR[i], lut.PlaneG[i], lut.PlaneB[i]}, static_cast<uint32_t>(k)};
        // A NaN distance never replaces the best in the scan and an infinite one ties with
        // others: such LUTs take the scan itself.
        if (!std::isfinite(p.C[0]) || !std::isfinite(p.C[1]) || !std::isfinite(p.C[2])) {
          points_.clear();
          return false;
        }
        points_[k] = p;
      }
  nodes_.reserve(size_t(2 * count / kLeafSize + 2));
  BuildRange(0, static_cast<uint32_t>(count));
  levels_ = n;
  return true;
}

uint32_t TNearestNodeIndex::BuildRange(uint32_t begin, uint32_t end) {
  const uint32_t self = static_cast<uint32_t>(nodes_.size());
  nodes_.push_back(TNode{});
  TNode node{};
  node.Begin = begin;
  node.End = end;
  for (int k = 0; k < 3; ++k) node.Lo[k] = node.Hi[k] = points_[begin].C[k];
  for (uint32_t i = begin; i < end; ++i)
    for (int k = 0; k < 3; ++k) {
      const float v = points_[i].C[k];
      node.Lo[k] = std::min(node.Lo[k], v);
      node.Hi[k] = std::max(node.Hi[k], v);
    }
  if (end - begin > kLeafSize) {
    int axis = 0;
    for (int k = 1; k < 3; ++k)
      if (node.Hi[k] - node.Lo[k] > node.Hi[axis] - node.Lo[axis]) axis = k;
    const uint32_t mid = begin + (end - begin) / 2;
    std::nth_element(points_.begin() + begin, points_.begin() + mid, points_.begin() + end,
                     [axis](const TPoint& a, const TPoint& b) { return a.C[axis] < b.C[axis]; });
    BuildRange(begin, mid);
    node.Right = BuildRange(mid, end);
  }
  nodes_[self] = node;
  return self;
}

void TNearestNodeIndex::Find(float r, float g, float b, int& ir, int& ig, int& ib) const {
  ir = ig = ib = 0;
  // A target that is not finite is infinitely or NaN far from every (finite) node: the scan
  // keeps its first node.
  if (levels_ == 0 || !std::isfinite(r) || !std::isfinite(g) || !std::isfinite(b)) return;
  float best = INFINITY;
  uint32_t bestRank = UINT32_MAX;
  struct TPending {
    uint32_t Node;
    double Bound;
  };
  TPending stack[96];
  int depth = 0;
  stack[depth++] = {0, SafeLowerBound(nodes_[0].Lo, nodes_[0].Hi, r, g, b)};
  while (depth > 0) {
    const TPending top = stack[--depth];
    if (top.Bound > best) continue;
    const TNode& node = nodes_[top.Node];
    if (node.Right == 0) {
      for (uint32_t i = node.Begin; i < node.End; ++i) {
        const TPoint& p = points_[i];
        const float d = ScanDistance(p.C[0], p.C[1], p.C[2], r, g, b);
        if (d < best || (d == best && p.Rank < bestRank)) best = d, bestRank = p.Rank;
      }
      continue;
    }
    const uint32_t left = top.Node + 1, right = node.Right;
    const double boundLeft = SafeLowerBound(nodes_[left].Lo, nodes_[left].Hi, r, g, b);
    const double boundRight = SafeLowerBound(nodes_[right].Lo, nodes_[right].Hi, r, g, b);
    // The nearer child is searched first, so the best distance falls early.
    if (boundLeft <= boundRight) {
      stack[depth++] = {right, boundRight};
      stack[depth++] = {left, boundLeft};
    } else {
      stack[depth++] = {left, boundLeft};
      stack[depth++] = {right, boundRight};
    }
  }
  const uint32_t n = static_cast<uint32_t>(levels_);
  ir = static_cast<int>(bestRank / (n * n));
  ig = static_cast<int>(bestRank / n % n);
  ib = static_cast<int>(bestRank % n);
}

}  // namespace chromlet::lutdetail
