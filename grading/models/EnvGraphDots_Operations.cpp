// Shaping operations of the curve: preset shapes, point-wise transforms, repairs of order and
// of monotonic shape, smoothing, thinning to a point budget, extension to the full input range
// and the proportional stretch of a drag. All work on the points in place; "div" below is
// integer division truncating toward zero, Round() is to nearest with ties to even.
// Working copies are plain stack objects: none of these allocate.
#include <cstdlib>
#include <random>

#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "grading/models/EnvGraphDots.h"
#include "grading/models/EnvGraphDots_internal.h"

namespace chromlet {

using namespace envdetail;

namespace {

// A working copy that evaluates exactly as the curve does: points, coefficients and every
// setting that evaluation reads (CopyFrom keeps the target's own segment settings).
void CopyShape(TEnvelopeDots& target, const TEnvelopeDots& source) {
  target.Dots = source.Dots;
  target.Count = source.Count;
  target.Amplitude = source.Amplitude;
  target.Spline = source.Spline;
  target.B = source.B;
  target.C = source.C;
  target.D = source.D;
  for (int i = 0; i < 132; ++i) target.M[i] = source.M[i];
  target.Bipolar = source.Bipolar;
  target.Cyclic = source.Cyclic;
  target.NaturalSpline = source.NaturalSpline;
  // Calculated says whether B, C, D and M belong to the points, so it travels with them. A target
  // that kept its own flag could evaluate these points with coefficients computed for others, or
  // discard good ones.
  target.Calculated = source.Calculated;
}

int32_t ClampCount(int32_t n, int32_t low, int32_t high) { return n < low ? low : (n > high ? high : n); }

double UniformRandom() {
  // Each thread seeds its own engine once, on first use, so threads share no generator state and
  // need no lock. Results lie in 0 (included) to 1 (excluded).
  thread_local std::mt19937_64 engine{std::random_device{}()};
  return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
}

int32_t RoundTo32(TExtended v) { return RoundSaturated(v); }

}  // namespace

// --- Preset shapes ---

void TEnvelopeDots::ResetDots(int32_t n) {
  // At least two points are needed, because n - 1 is the divisor below. With n = 5 the inputs are
  // 0, 4096, 8192, 12288, 16384 and the outputs 0, 8191, 16383, 24575, 32767; the last point lands
  // exactly on both maxima.
  n = ClampCount(n, 2, kMaxResetDots);
  for (int i = 0; i < n; ++i) Dots[i] = TEnvelopeDot{i * kMaxX / (n - 1), i * kMaxY / (n - 1), 0};
  Count = n;
  // The old index would now name an unrelated point, or one past the new Count.
  SelectedDot = -1;
  Recalc();
  Repaint();
}

// Value is stored as given, without a range check, so the caller keeps it within the output range.
// The selection is left as it was.
void TEnvelopeDots::ResetFlat(int32_t value, int32_t n) {
  n = ClampCount(n, 2, kMaxDots);
  for (int i = 0; i < n; ++i) Dots[i] = TEnvelopeDot{i * kMaxX / (n - 1), value, 0};
  Count = n;
  Recalc();
  Repaint();
}

void TEnvelopeDots::ResetFlatTop(int32_t n) { ResetFlat(kMaxY, n); }

void TEnvelopeDots::SetBand(int32_t lo, int32_t hi, int32_t ramp) {
  // A window from lo to hi widened by 192 on each side, or a notch when hi lies left of lo.
  int64_t a = int64_t(lo) - 192, b = int64_t(hi) + 192;
  int32_t outside = 0, inside = kMaxY;
  // The widening comes first, so the swap to a notch needs hi to lie more than 384 below lo. With
  // lo = 10000 and hi = 6000 the edges are 9808 and 6192; swapped, they enclose a zero stretch
  // from 6192 to 9808 inside a full curve.
  if (b < a) {
    std::swap(a, b);
    std::swap(outside, inside);
  }
  if (a > kMaxX) a = kMaxX;
  if (b > kMaxX) b = kMaxX;
  // Edges that nearly coincide are pushed 128 apart on each side, so the flat part keeps some
  // width. This follows the clamping: two edges both cut to 16384 become 16256 and 16384, not one
  // doubled point.
  if (std::abs(a - b) <= 256) {
    a -= 128;
    b += 128;
    if (b > kMaxX) b = kMaxX;
  }
  int n = 0;
  // An edge at or beyond an end of the input range gets no ramp there, so the result has two to
  // four points. With lo = 4000, hi = 8000 and ramp = 500 they are (3308, 0), (3808, 32767),
  // (8192, 32767) and (8692, 0).
  if (a > 0) Dots[n++] = TEnvelopeDot{Wrap32(a - ramp), outside, 0};
  Dots[n++] = TEnvelopeDot{Wrap32(a > 0 ? a : 0), inside, 0};
  Dots[n++] = TEnvelopeDot{Wrap32(b), inside, 0};
  if (b < kMaxX) Dots[n++] = TEnvelopeDot{Wrap32(b + ramp), outside, 0};
  Count = n;
  Recalc();
  Repaint();
}

void TEnvelopeDots::RandomCurve(int32_t n) {
  n = ClampCount(n, 2, kMaxDots);
  Dots = {};
  Count = n;
  TEnvelopeDot& first = Dots[0];
  TEnvelopeDot& last = Dots[n - 1];
  last = TEnvelopeDot{kMaxX, kMaxY, 0};
  // Each end slides along one axis, by up to a tenth of the range: the first point moves right or
  // up, the last one left or down.
  if (UniformRandom() > 0.5)
    first.X = RoundTo32(UniformRandom() * kMaxX * 0.1);
  else
    first.Y = RoundTo32(UniformRandom() * kMaxY * 0.1);
  if (UniformRandom() > 0.5)
    last.X = RoundTo32((1 - UniformRandom() * 0.1) * kMaxX);
  else
    last.Y = RoundTo32((1 - UniformRandom() * 0.1) * kMaxY);
  // The middle input falls between 0.2 and 0.8 of the range, and its output within 5 percent of
  // full scale (about 1638) of the diagonal at that input.
  if (n == 3) {
    Dots[1].X = RoundTo32(((UniformRandom() - 0.5) * 0.6 + 0.5) * kMaxX);
    Dots[1].Y = RoundTo32(((UniformRandom() - 0.5) * 0.1 + static_cast<TExtended>(Dots[1].X) / kMaxX) * kMaxY);
  }
  Recalc();
  Repaint();
}

// --- Point-wise transforms ---

void TEnvelopeDots::Invert() {
  for (int i = 0; i < Count; ++i) Dots[i].Y = Wrap32(kMaxY - int64_t(Dots[i].Y));
  Recalc();
  Repaint();
}

// Mirrors the curve at the diagonal by exchanging the axes and rescaling: (4096, 16383) becomes
// (8191, 8191). Both coordinates are read before either is written.
void TEnvelopeDots::Transpose() {
  for (int i = 0; i < Count; ++i) {
    const int64_t x = Dots[i].X, y = Dots[i].Y;
    Dots[i].X = Wrap32(y * kMaxX / kMaxY);
    Dots[i].Y = Wrap32(x * kMaxY / kMaxX);
  }
  // Flat stretches turn into equal inputs and falling ones into descending inputs, which must be
  // put in order before the curve can be evaluated again.
  RepairOrder();
  // RepairOrder clears the flag itself just when its exchange or spreading passes moved something,
  // so it is cleared here for an already ordered result too.
  Calculated = false;
  Repaint();
}

// Composes the curves: each output, rescaled from 32767 to 16384, becomes the input of the other
// curve. The inputs stay, so the composition is exact to rounding at the points and interpolated
// between them.
void TEnvelopeDots::ApplyCurve(TEnvelopeDots& other) {
  TEnvelopeDots copy;
  TEnvelopeDots* through = &other;
  // Applied to itself, the curve needs a copy; otherwise later points would be looked up in a
  // partly rewritten curve.
  if (through == this) {
    CopyShape(copy, other);
    through = &copy;
  }
  for (int i = 0; i < Count; ++i)
    Dots[i].Y = through->GetValue(RoundTo32(static_cast<TExtended>(Dots[i].Y) / kMaxY * kMaxX));
  Recalc();
}

// Factor 1 keeps the curve and 0 gives the diagonal.
void TEnvelopeDots::BlendWithDiagonal(float factor) {
  const TExtended f = factor;
  for (int i = 0; i < Count; ++i)
    Dots[i].Y = RoundTo32(f * Dots[i].Y + (1 - f) * (static_cast<TExtended>(Dots[i].X) / kMaxX * kMaxY));
  Recalc();
}

// Factor 0 keeps the curve and 1 gives the diagonal, the reverse of BlendWithDiagonal.
void TEnvelopeDots::BlendTowardDiagonal(float factor) {
  // The diagonal on the scale 32768 here, 32767 in BlendWithDiagonal.
  const TExtended f = factor;
  for (int i = 0; i < Count; ++i)
    Dots[i].Y = RoundTo32((1 - f) * Dots[i].Y + f * (static_cast<TExtended>(int64_t(Dots[i].X) * 32768) / kMaxX));
  Recalc();
  Repaint();
}

void TEnvelopeDots::AverageOf(TEnvelopeDots& a, TEnvelopeDots& b, TEnvelopeDots& c) {
  // The target must be none of the sources; when it is, the sources are read from copies.
  TEnvelopeDots copies[3];
  TEnvelopeDots* sources[3] = {&a, &b, &c};
  for (int s = 0; s < 3; ++s)
    if (sources[s] == this) {
      CopyShape(copies[s], *this);
      sources[s] = &copies[s];
    }
  // Emptied after the copies are made, since a source that is this same curve would otherwise have
  // no points left to read.
  Count = 0;
  for (TEnvelopeDots* source : sources)
    for (int j = 0; j < source->Count; ++j) {
      const int32_t x = source->Dots[j].X;
      // All three curves are evaluated at the inputs of each source's points, so a bend in one of
      // them also gets a point in the average. The sum is 64-bit and the division truncates toward
      // zero.
      const int64_t sum = int64_t(sources[0]->GetValue(x)) + sources[1]->GetValue(x) + sources[2]->GetValue(x);
      AddDot(x, Wrap32(sum / 3), 100);
    }
  Calculated = false;
}

void TEnvelopeDots::Densify(int32_t maxGap) {
  if (maxGap < 1) return;
  // The copy keeps the indices of the walk steady while AddDot inserts, and the new outputs come
  // from the curve as it was, not from one already altered by earlier insertions.
  TEnvelopeDots copy;
  CopyShape(copy, *this);
  for (int i = 0; i + 1 < copy.Count; ++i) {
    const int64_t x0 = copy.Dots[i].X;
    const int64_t gap = int64_t(copy.Dots[i + 1].X) - x0;
    if (gap <= maxGap) continue;
    // A gap of 1000 with maxGap 300 gives k = 3 and new points 333 and 666 past x0. A gap below
    // twice maxGap gives k = 1 and stays as it is.
    const int64_t k = gap / maxGap;
    for (int64_t c = 1; c < k; ++c) {
      const int32_t x = Wrap32(x0 + c * gap / k);
      AddDot(x, copy.GetValue(x), 100);
    }
  }
  Recalc();
}

// --- Repairs ---

void TEnvelopeDots::RepairOrder() {
  constexpr int kMaxPasses = 1001;
  bool moved = false;
  bool changed = false;
  // Walking down keeps the indices still to be visited valid after a deletion. Runs of equal
  // inputs are folded pair by pair from the right, so outputs 0, 100, 200 give 150 and then 75,
  // not their mean.
  for (int i = Count - 1; i >= 1; --i)
    if (Dots[i].X == Dots[i - 1].X) {
      Dots[i - 1].Y = Wrap32((int64_t(Dots[i - 1].Y) + Dots[i].Y) / 2);
      DeleteDot(i);
    }
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    bool any = false;
    for (int k = 0; k + 1 < Count; ++k)
      if (Dots[k].X >= Dots[k + 1].X) {
        // Exchanges the two inputs and sets them one further apart, while the outputs stay with
        // their indices: 500, 400 becomes 399, 501, and 500, 500 becomes 499, 501. Repeated passes
        // sort the inputs much like a bubble sort; the pass limit guarantees an end.
        const int32_t oldNext = Dots[k + 1].X;
        Dots[k + 1].X = Wrap32(int64_t(Dots[k].X) + 1);
        Dots[k].X = Wrap32(int64_t(oldNext) - 1);
        any = true;
      }
    if (!any) break;
    moved = true;
  }
  for (int i = Count - 1; i >= 1; --i)
    if (int64_t(Dots[i].X) - Dots[i - 1].X < 10) {
      Dots[i - 1].X = Wrap32((int64_t(Dots[i - 1].X) + Dots[i].X) / 2);
      Dots[i - 1].Y = Wrap32((int64_t(Dots[i - 1].Y) + Dots[i].Y) / 2);
      DeleteDot(i);
    }
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    bool any = false;
    for (int m = 1; m + 1 < Count; ++m) {
      const int64_t xm = Dots[m].X, xl = Dots[m - 1].X, xr = Dots[m + 1].X;
      if (std::abs(xm - xr) < 10 || std::abs(xm - xl) < 10) {
        const int32_t x = Wrap32((xl + xm + xr) / 3);
        // A rounded mean equal to the present input counts as settled, so a cluster that cannot
        // spread further ends the loop early.
        if (x != Dots[m].X) {
          Dots[m].X = x;
          any = true;
        }
      }
    }
    if (!any) break;
    changed = true;
  }
  // Merging points does not by itself lead to smoothing; exchanged or spread inputs do.
  if (moved || changed) {
    Calculated = false;
    SmoothXY();
  }
}

// Keeps one clipped point at each side as the corner of the curve: outputs 0, 0, 0, 5000, 32767,
// 32767 become 0, 5000, 32767. Two points remain at least.
void TEnvelopeDots::TrimClippedEnds() {
  while (Count > 2 && Dots[0].Y <= 0 && Dots[1].Y <= 0) DeleteDot(0);
  while (Count > 2 && Dots[Count - 1].Y >= kMaxY && Dots[Count - 2].Y >= kMaxY) DeleteDot(Count - 1);
}

void TEnvelopeDots::EnforceMinGap(int32_t minGap) {
  constexpr int kMaxPasses = 1001;
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    // Each pass settles the leftmost narrow gap and then searches again from the start, because a
    // deletion changes the gaps around it.
    int j = -1;
    for (int k = 0; k + 1 < Count; ++k)
      if (int64_t(Dots[k + 1].X) - Dots[k].X < minGap) {
        j = k;
        break;
      }
    if (j < 0) break;
    // With two points nothing can be deleted, so the right one moves: 100 and 150 with minGap 128
    // become 100 and 278.
    if (Count <= 2) {
      Dots[j + 1].X = Wrap32(int64_t(Dots[j + 1].X) + minGap);
      Calculated = false;
    } else if (Dots[j].X < 8192 && j < Count - 2) {
      DeleteDot(j + 1);
    } else {
      // The last point is never deleted, and the first one just when it lies at 8192 or beyond.
      DeleteDot(j);
    }
  }
}

bool TEnvelopeDots::RemoveShelfAreas() {
  // The last segment runs to the end extension point, which the coefficients build.
  if (!Calculated) Recalc();
  auto slope = [this](int k) -> TExtended {
    return static_cast<TExtended>(int64_t(Dots[k + 1].Y) - Dots[k].Y) / Nz(int64_t(Dots[k + 1].X) - Dots[k].X);
  };
  bool merged = false;
  for (int i = Count - 2; i >= 1; --i) {
    const TExtended before = slope(i - 1), here = slope(i), after = slope(i + 1);
    // A segment flatter than both its neighbours is a shelf, and its two points merge into their
    // midpoint. With slopes 8, 1, 8 around (1000, 8000) and (2000, 9000), the result is (1500,
    // 8500). The loop stops at 1, so the first point stays.
    if (before > here && after > here) {
      Dots[i].Y = Wrap32((int64_t(Dots[i].Y) + Dots[i + 1].Y) / 2);
      Dots[i].X = Wrap32((int64_t(Dots[i].X) + Dots[i + 1].X) / 2);
      DeleteDot(i + 1);
      merged = true;
    }
  }
  Recalc();
  Repaint();
  return merged;
}

void TEnvelopeDots::RemoveNonMonotonicDots() {
  for (int i = Count - 3; i >= 1; --i) {
    if (i > Count - 3) continue;
    auto y = [this](int k) { return Dots[k].Y; };
    // A rise broken by one drop. Outputs 10, 50, 20, 40 lose the 50, which overshoots the point
    // after the drop; 10, 30, 20, 40 have their middle pair averaged to 25.
    if (y(i - 1) < y(i) && y(i) > y(i + 1) && y(i + 1) < y(i + 2)) {
      if (y(i) > y(i + 2)) {
        DeleteDot(i);
      } else {
        Dots[i].X = Wrap32((int64_t(Dots[i].X) + Dots[i + 1].X) / 2);
        Dots[i].Y = Wrap32((int64_t(Dots[i].Y) + Dots[i + 1].Y) / 2);
        DeleteDot(i + 1);
      }
    } else if (y(i - 1) > y(i) && y(i) < y(i + 1) && y(i + 1) < y(i + 2)) {
      // A single dip before a rise: 20, 10, 30, 40 becomes 20, 30, 40.
      DeleteDot(i);
    }
  }
  Recalc();
  Repaint();
}

void TEnvelopeDots::MakeMonotonous() {
  constexpr int kMaxPasses = 201;
  constexpr int kReportFromPass = 101;
  bool reported = false;
  int passes = 0;
  bool changed = true;
  while (changed && passes < kMaxPasses) {
    changed = false;
    const int pass = passes++;
    for (int i = 0; i + 1 < Count; ++i) {
      TEnvelopeDot& left = Dots[i];
      TEnvelopeDot& right = Dots[i + 1];
      if (left.Y >= right.Y) {
        // A falling or level pair is set just around its mean, so 100, 60 becomes 79, 81. At the
        // ceiling the right output stays and the left one drops to 32766.
        const int64_t m = (int64_t(left.Y) + right.Y) / 2;
        left.Y = Wrap32(m - 1);
        if (m < kMaxY) right.Y = Wrap32(m + 1);
        changed = true;
        // The mid-sample below must see the points as they are now.
        Calculated = false;
      }
      const int32_t xm = Wrap32((int64_t(left.X) + right.X) / 2);
      // Rising points are not enough, since a spline can overshoot between them; the middle of the
      // segment is therefore sampled too.
      const int32_t v = GetValue(xm);
      if (v < left.Y || v > right.Y) {
        const int64_t mid = (int64_t(left.Y) + right.Y) / 2;
        // The pair is opened by a quarter of the sample's distance from its mean, at least 1.
        // Outputs 100 and 200 with a sample of 240 give 22, hence 78 and 222. This can upset
        // neighbouring segments, which is why passes repeat.
        const int64_t e = std::max<int64_t>(1, std::abs(v - mid) / 4);
        if (pass >= kReportFromPass && !reported) {
          reported = true;
          ShowMessageProc("TEnvelopeDots.MakeMonotonous problem at I=" + std::to_string(i) +
                          ", LeftX=" + std::to_string(left.X) + ", InterX=" + std::to_string(xm) +
                          ", RightX=" + std::to_string(right.X) + ", LeftY=" + std::to_string(left.Y) +
                          ", InterSampleY=" + std::to_string(v) + ", RightY=" + std::to_string(right.Y));
        }
        const int32_t newLeft = Wrap32(std::max<int64_t>(0, int64_t(left.Y) - e));
        const int32_t newRight = Wrap32(std::min<int64_t>(kMaxY, int64_t(right.Y) + e));
        // Outputs already held at 0 and 32767 do not count as a change, otherwise such a pair
        // would keep the loop running to its limit.
        if (newLeft != left.Y || newRight != right.Y) {
          left.Y = newLeft;
          right.Y = newRight;
          changed = true;
          Calculated = false;
        }
      }
    }
  }
  if (passes >= kMaxPasses) ShowMessageProc("TEnvelopeDots.MakeMonotonous - Iterations>200!");
  Calculated = false;
}

// --- Smoothing and thinning ---

void TEnvelopeDots::SmoothXY() {
  // Weights 1, 10, 1, applied in place: the left neighbour is already smoothed, the right one not
  // yet. Inputs 0, 1000, 4000 move the middle to 1166. The end points stay.
  for (int i = 1; i + 1 < Count; ++i) {
    const int64_t xl = Dots[i - 1].X, xr = Dots[i + 1].X;
    int64_t x = (xl + 10 * int64_t(Dots[i].X) + xr) / 12;
    // For ordered neighbours the weighted mean already lies between them; these two lines matter
    // when the inputs are out of order.
    if (x > xr) x = xr - 1;
    if (x < xl) x = xl + 1;
    Dots[i].X = Wrap32(x);
    Dots[i].Y = Wrap32((int64_t(Dots[i - 1].Y) + 10 * int64_t(Dots[i].Y) + Dots[i + 1].Y) / 12);
  }
  Recalc();
  Repaint();
}

void TEnvelopeDots::MedianSmoothCyclic(int32_t span, float factor) {
  const int n = Count;
  if (n < 6) return;
  // Medians are taken from the unmodified copy, so one smoothed point does not influence the next.
  TEnvelopeDots copy;
  CopyShape(copy, *this);
  const TExtended f = factor;
  for (int i = 0; i < n; ++i) {
    auto at = [n](int k) { return ((k % n) + n) % n; };
    int64_t distance = int64_t(copy.Dots[at(i + 2)].X) - copy.Dots[at(i - 2)].X;
    // A window that crosses the seam lacks one period: inputs 15000 and 500 differ by -14500,
    // which becomes 1884.
    if (i - 2 < 0 || i + 2 >= n) distance += kMaxX;
    // Points are smoothed just where five of them crowd within less than span; sparse ones are
    // kept.
    if (distance >= span) continue;
    const int med = MedianOf5(copy.Dots[at(i - 2)].Y, copy.Dots[at(i - 1)].Y, copy.Dots[i].Y,
                              copy.Dots[at(i + 1)].Y, copy.Dots[at(i + 2)].Y);
    Dots[i].Y = RoundTo32(f * med + (1 - f) * copy.Dots[i].Y);
  }
  Recalc();
}

void TEnvelopeDots::ThinOut() {
  constexpr int kMaxError = 20;
  TEnvelopeDots copy;
  CopyShape(copy, *this);
  // The copy holds the last accepted state. A deletion stands when the remaining curve passes
  // within less than 20 of the removed point, and is otherwise undone, coefficients included. Both
  // end points stay.
  for (int i = Count - 2; i >= 1; --i) {
    const TEnvelopeDot old = Dots[i];
    DeleteDot(i);
    if (std::abs(int64_t(GetValue(old.X)) - old.Y) < kMaxError)
      CopyShape(copy, *this);
    else
      CopyShape(*this, copy);
  }
  Repaint();
}

// Here n is the number of points to remove, not to keep. Each round tries every interior point
// unless a good enough one ends the search, and removes the one whose loss shifts the curve least
// at its own input.
void TEnvelopeDots::ThinOutCount(int32_t n) {
  constexpr int64_t kGoodEnough = 2;
  TEnvelopeDots copy;
  for (int32_t round = 0; round < n; ++round) {
    CopyShape(copy, *this);
    int best = -1;
    int64_t bestError = 0;
    for (int i = Count - 2; i >= 1; --i) {
      const TEnvelopeDot old = Dots[i];
      DeleteDot(i);
      const int64_t error = std::abs(int64_t(GetValue(old.X)) - old.Y);
      CopyShape(*this, copy);
      if (best < 0 || error < bestError) {
        best = i;
        bestError = error;
      }
      // The point that ends the search is also the best so far, because an earlier error this
      // small would have ended it already.
      if (error < kGoodEnough) break;
    }
    if (best < 0) break;
    DeleteDot(best);
  }
  Repaint();
}

void TEnvelopeDots::LimitDotCount(int32_t n) {
  // Crowded points go first, whatever the budget; this alone may bring Count below n.
  EnforceMinGap(128);
  // ThinOutCount keeps the two end points; a budget below that ends when nothing is removed.
  while (n < Count) {
    const int32_t before = Count;
    // Points go in pairs, so the result can end one below the budget: 10 points limited to 9
    // become 8.
    ThinOutCount(2);
    if (Count == before) break;
  }
}

// --- Extension and stretching ---

void TEnvelopeDots::ExtendToEnds(bool zeroStart, bool fullEnd, float factor) {
  if (Count < 2) return;
  const TExtended f = factor;
  // Deleting a neighbour never takes the curve below two points: the lines need two.
  if (Dots[0].X > 0) {
    if (Dots[1].X == Dots[0].X && Count > 2) DeleteDot(1);
    if (Dots[1].Y == Dots[0].Y && Count > 2) DeleteDot(1);
    const int64_t x0 = Dots[0].X, y0 = Dots[0].Y, x1 = Dots[1].X, y1 = Dots[1].Y;
    const int64_t d = x1 - x0;
    if (d > 0) {
      // Extends the line through the first two points back to input 0. (1000, 3000) and (2000,
      // 5000) reach 1000 there. (1000, 1000) and (2000, 5000) reach -3000, so the point goes where
      // the line crosses zero, at 750 times factor.
      const int32_t atZero = RoundTo32(y0 - static_cast<TExtended>((y1 - y0) * x0) / d);
      if (atZero > 0)
        AddDot(0, zeroStart ? 0 : atZero, 100);
      else if (y1 != y0)
        AddDot(RoundTo32((x0 - static_cast<TExtended>((x1 - x0) * y0) / (y1 - y0)) * f), 0, 100);
    }
  }
  if (Dots[Count - 1].X < kMaxX - 1) {
    if (Count > 2 && Dots[Count - 2].X == Dots[Count - 1].X) DeleteDot(Count - 2);
    // Read after the deletion, which shifts the last index. The line through the last two points
    // is carried on to 16384: (12000, 20000) and (14000, 24000) give 28768.
    const int64_t xl = Dots[Count - 1].X, yl = Dots[Count - 1].Y;
    const int64_t xp = Dots[Count - 2].X, yp = Dots[Count - 2].Y;
    if (fullEnd)
      AddDot(kMaxX, kMaxY, 100);
    else if (xp != xl)
      AddDot(kMaxX, RoundTo32(static_cast<TExtended>((kMaxX - xl) * (yp - yl)) / (xp - xl) + yl), 100);
  }
  Repaint();
}

void TEnvelopeDots::StretchFromDot(const TEnvelopeDots& before, int32_t k) {
  // Before holds the points as they were ahead of the move, while this curve already has point k
  // in its new place. Points are paired by index, so the counts must match.
  if (k < 0 || k >= Count || Count > kMaxDots || before.Count != Count) return;
  const int last = Count - 1;
  const int64_t x0 = before.Dots[0].X, xN = before.Dots[last].X;
  const int64_t dy = int64_t(Dots[k].Y) - before.Dots[k].Y;
  // The floors avoid division by zero and keep a very short side from magnifying the shift.
  const int64_t leftSpan = std::max<int64_t>(30, before.Dots[k].X - x0);
  const int64_t rightX = std::max<int64_t>(1, xN - before.Dots[k].X);
  const int64_t rightY = std::max<int64_t>(30, xN - before.Dots[k].X);
  for (int j = 0; j < k; ++j) {
    // Inputs left of k scale about the first point: with x0 = 0 and k moved from 4000 to 6000, a
    // point at 2000 goes to 3000. Its output then takes 3000/4000 of dy, using the new input, and
    // the first point keeps its output.
    Dots[j].X = Wrap32(x0 + (before.Dots[j].X - x0) * (Dots[k].X - x0) / leftSpan);
    Dots[j].Y = Wrap32(before.Dots[j].Y + dy * (int64_t(Dots[j].X) - Dots[0].X) / leftSpan);
  }
  for (int j = k + 1; j <= last; ++j) {
    // The right side mirrors this about the last point: with xN = 16000 and k moved from 8000 to
    // 10000, a point at 12000 goes to 13000.
    Dots[j].X = Wrap32(xN - (xN - before.Dots[j].X) * (xN - Dots[k].X) / rightX);
    Dots[j].Y = Wrap32(before.Dots[j].Y + dy * (int64_t(Dots[last].X) - Dots[j].X) / rightY);
  }
  const int32_t low = Bipolar ? -kMaxY : 0;
  for (int j = 0; j <= last; ++j)
    if (Dots[j].Y < low) Dots[j].Y = low;
  Calculated = false;
}

}  // namespace chromlet
