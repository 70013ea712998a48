// The curve object: evaluation, spline coefficients, point primitives, copying and the "EnvG"
// stream block. The shaping operations are in EnvGraphDots_Operations.cpp.
//
// Evaluation order (kept exactly, steps evaluate it for every LUT node):
//   Akima   v = ((D_i·d + C_i)·d + B_i)·d + Y_i,             d = x - X_i
//   natural v = A·Y_i + t·Y_(i+1) + h²/6·((A³-A)·M_i + (t³-t)·M_(i+1)), t = d / max(1, h), A = 1 - t
//   line    v = (d·(Y_(i+1) - Y_i) / (X_(i+1) - X_i) + Y_i)·(256 - Amplitude) / 256
// with every intermediate in long double and the coefficients stored as singles.
#include "grading/models/EnvGraphDots.h"

#include <cstring>
#include <istream>
#include <ostream>

#include "core/DebugShowMessage.h"
#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "grading/models/EnvGraphDots_internal.h"

namespace chromlet {

using namespace envdetail;

namespace {

// A stored coefficient; false when the value does not fit a single (the store would fault).
bool StoreSingle(TExtended v, float& out) {
  // The test is written as a negated "fits" so that NaN, which fails every comparison, is refused
  // together with infinities and values beyond FLT_MAX. On false, out keeps its former value.
  if (!(std::fabs(v) <= static_cast<TExtended>(FLT_MAX))) return false;
  out = static_cast<float>(v);
  return true;
}

// Text form of a handler for error messages. target() yields a pointer only when the handler holds
// a plain function of exactly that signature; for a lambda or other functor the address of the
// handler object itself is printed instead, and an empty handler gives "0".
std::string HandlerAddress(const TEnvelopeDots::TChangeEvent& handler) {
  if (!handler) return "0";
  using TPlain = void (*)(TEnvelopeDotsEditor*);
  if (const TPlain* plain = handler.target<TPlain>())
    return std::to_string(reinterpret_cast<uintptr_t>(*plain));
  return std::to_string(reinterpret_cast<uintptr_t>(&handler));
}

// The fifth byte is the string terminator; saving and loading handle just the first four.
constexpr char kEnvGMagic[5] = "EnvG";
constexpr int32_t kEnvGVersion = 1;
// Three int32 fields: x, y, flags. Loading also uses it as the upper limit for the record size in
// the stream, because each record is read into a 12-byte buffer.
constexpr int32_t kEnvGRecordSize = 12;
const char* const kEnvGCorrupt = "TEnvelopeDots.LoadFromStream - Error reading curve, file corrupt";

}  // namespace

TEnvelopeDots::TEnvelopeDots() { Recalc(); }

TEnvelopeDots::~TEnvelopeDots() = default;

void TEnvelopeDots::Repaint() {
  if (Editor != nullptr) Editor->Invalidate();
}

// The extension points and the range of slopes depend on Cyclic, so the coefficients are rebuilt
// at once.
void TEnvelopeDots::SetCyclic(bool value) {
  Cyclic = value;
  Recalc();
}

void TEnvelopeDots::SetKind(uint8_t value) {
  Kind = value;
  switch (value) {
    case 0: ResetDots(2); break;
    case 1: ResetFlat(0, 2); break;
    case 2: ResetFlat(kMaxX, 2); break;
    case 3: ResetFlat(kMaxY, 2); break;
    default: break;
  }
}

// Fills M for a natural spline, or B, C and D for Akima. Calculated is set even when the
// calculation gave up partway, so GetValueS does not repeat it, and its message, for each x.
void TEnvelopeDots::Recalc() {
  // Callers write Count directly; the arrays hold no more than kMaxDots points.
  if (Count > kMaxDots) Count = kMaxDots;
  if (NaturalSpline)
    CalcNaturalSpline();
  else
    CalcSplineAkima();
  Calculated = true;
}

// --- Evaluation ---

float TEnvelopeDots::StraightValue(float x, int i, bool& fault) const {
  // Widened to 64 bits because the difference of two int32 coordinates can overflow int32.
  const int64_t dx = int64_t(Dots[i + 1].X) - Dots[i].X;
  if (dx == 0) {
    fault = true;
    return static_cast<float>(Dots[i].Y);
  }
  const TExtended d = static_cast<TExtended>(x) - Dots[i].X;
  // Interpolates, then scales towards 0 by Amplitude. For points (0,0) and (100,200), x = 25 and
  // Amplitude 128: 25·200/100 + 0 = 50, times 128/256 gives 25.
  const TExtended v = (d * static_cast<TExtended>(int64_t(Dots[i + 1].Y) - Dots[i].Y) / dx + Dots[i].Y) *
                      (256 - int64_t(Amplitude)) / 256;
  return static_cast<float>(v);
}

float TEnvelopeDots::GetValueS(float x) {
  if (Count > kMaxDots) Count = kMaxDots;
  if (Count <= 0) return 0.0f;
  if (Count == 1) return static_cast<float>(Dots[0].Y);
  if (!Calculated) Recalc();
  const TExtended ex = x;
  // A curve that is not cyclic holds its end values outside the points. A cyclic one goes on to
  // the search, which also covers the extension slots.
  if (!Cyclic) {
    if (ex < Dots[0].X) return static_cast<float>(Dots[0].Y);
    if (ex > Dots[Count - 1].X) return static_cast<float>(Dots[Count - 1].Y);
  }
  const int limit = Cyclic ? Count + 1 : Count;
  int pos = Cyclic ? 0 : 1;
  while (pos < limit && (Dots[pos].X < ex || Dots[pos].X == Dots[pos - 1].X)) ++pos;
  // The search stops at the first point not left of x, skipping zero-width segments, so a hit on a
  // point belongs to the segment ending there. With X of 0, 100, 200, x = 100 gives i = 0 and x =
  // 150 gives i = 1. On a cyclic curve i runs from -1 to Count.
  const int i = pos - 1;

  bool fault = false;
  TExtended v;
  if (Spline == 0 || Count < 3) {
    const float line = StraightValue(x, i, fault);
    // A line value returns here directly; the limits at the end of the method apply to the cubic
    // branches.
    if (!fault) return line;
    v = line;
  } else if (NaturalSpline) {
    // The second derivatives exist for the control points only; beyond them (the wrap-around
    // segments of a cyclic curve) the natural end condition, 0, holds.
    auto m = [this](int k) -> TExtended { return k >= 0 && k < Count ? M[k] : 0.0L; };
    const int64_t h = int64_t(Dots[i + 1].X) - Dots[i].X;
    const TExtended t = (ex - Dots[i].X) / static_cast<TExtended>(h > 1 ? h : 1);
    const TExtended a = 1 - t;
    // For points (0,0), (60,60), (120,0), M[1] is -0.05 and the end values are 0. At x = 30, t = A
    // = 0.5: the linear part is 30, the cubic part 3600/6·(-0.375·-0.05) = 11.25, together 41.25.
    v = a * Dots[i].Y + t * Dots[i + 1].Y +
        static_cast<TExtended>(h * h) / 6 * ((a * a * a - a) * m(i) + (t * t * t - t) * m(i + 1));
  } else if ((Dots[i].Flags & 1) != 0) {
    // Bit 0 in the left point's Flags makes its segment straight. The natural branch is tested
    // earlier, so the bit has no effect there.
    const float line = StraightValue(x, i, fault);
    if (!fault) return line;
    v = line;
  } else {
    const TExtended d = ex - Dots[i].X;
    v = ((static_cast<TExtended>(D[i]) * d + C[i]) * d + B[i]) * d + Dots[i].Y;
  }
  // Only StraightValue sets fault, for a segment of zero width. This call answers with the left
  // point's Y, and the recalculation serves later calls.
  if (fault) {
    ShowMessageProc("TEnvelopeGraphBox: Exception in GetValueS, I=" + std::to_string(i) +
                    " Num=" + std::to_string(Count));
    Recalc();
    return static_cast<float>(v);
  }
  // A cubic can overshoot its control points, so the result is cut to ±kMaxY, and at 0 from below
  // unless the curve is Bipolar.
  if (v > kMaxY) v = kMaxY;
  if (v < -kMaxY) v = -kMaxY;
  if (v < 0 && !Bipolar) v = 0;
  return static_cast<float>(v);
}

int32_t TEnvelopeDots::GetValue(int32_t x) {
  return RoundSaturated(GetValueS(static_cast<float>(x)));
}

// --- Coefficients ---

void TEnvelopeDots::CalcSplineAkima() {
  // Changes Dots as well as the coefficients: X must rise strictly, so X values 10, 10, 5 become
  // 10, 11, 12. Then two extension points are placed beyond each end, a slope per point goes into
  // B, and C and D are derived from the slopes.
  try {
    const int n = Count;
    for (int i = 0; i < n; ++i)
      if (Dots[i].Y > kMaxY) Dots[i].Y = kMaxY;
    // Order repair; the slots n and n + 1 take part and are replaced below.
    for (int i = 1; i <= n + 1; ++i)
      if (Dots[i].X <= Dots[i - 1].X) Dots[i].X = Wrap32(int64_t(Dots[i - 1].X) + 1);
    for (int i = n - 1; i >= 0; --i)
      if (Dots[i].X >= Dots[i + 1].X) Dots[i].X = Wrap32(int64_t(Dots[i + 1].X) - 1);
    if (n < 2) return;

    auto x = [this](int k) -> int64_t { return Dots[k].X; };
    auto y = [this](int k) -> int64_t { return Dots[k].Y; };

    // Extension points, two beyond each end.
    int faultIndex = 0;
    bool extensionOk = true;
    if (!Cyclic) {
      // The end slope is extrapolated from the first two segments as 1.5·s0 - 0.5·s1. For (0,0),
      // (100,100), (200,100): s0 = 1, s1 = 0, slot -1 gets X = -100 and Y = 1.5·(-100) + 0 = -150,
      // and slot -2 gets X = -200 with the same Y.
      const TExtended s0 = static_cast<TExtended>(y(1) - y(0)) / Nz(x(1) - x(0));
      const TExtended s1 = n > 2 ? static_cast<TExtended>(y(2) - y(1)) / Nz(x(2) - x(1)) : 0.0L;
      Dots[-1].X = Wrap32(2 * x(0) - x(1));
      Dots[-2].X = Wrap32(2 * x(0) - x(2));
      int64_t r = 0;
      // Set before the conversion it describes, so that the message names the slot whose Y could
      // not be rounded.
      faultIndex = -1;
      if (RoundChecked((1.5L * s0 - 0.5L * s1) * (x(-1) - x(0)) + y(0), r)) {
        Dots[-1].Y = Wrap32(r);
        Dots[-2].Y = Dots[-1].Y;
        const int64_t dA = x(n - 2) - x(n - 1);
        const TExtended sA = static_cast<TExtended>(y(n - 2) - y(n - 1)) / static_cast<TExtended>(dA == 0 ? 1 : dA);
        // With two points, n - 3 is slot -1, so the left extension must be in place before the
        // right one is worked out.
        const TExtended sB = static_cast<TExtended>(y(n - 3) - y(n - 2)) / Nz(x(n - 3) - x(n - 2));
        Dots[n].X = Wrap32(x(n - 1) + x(n - 2) - x(n - 3));
        Dots[n + 1].X = Wrap32(2 * x(n - 1) - x(n - 3));
        faultIndex = n;
        if (RoundChecked((1.5L * sA - 0.5L * sB) * (x(n) - x(n - 1)) + y(n - 1), r)) {
          Dots[n].Y = Wrap32(r);
          Dots[n + 1].Y = Dots[n].Y;
        } else {
          extensionOk = false;
        }
      } else {
        extensionOk = false;
      }
    } else {
      // The curve repeats with period kMaxX: a last point at kMaxX - 10 reappears at -10. Whole
      // points are copied so that Flags come along and GetValueS treats the wrap-around segments
      // like the originals.
      Dots[-1] = Dots[n - 1];
      Dots[-1].X = Wrap32(x(-1) - kMaxX);
      Dots[-2] = Dots[n - 2];
      Dots[-2].X = Wrap32(x(-2) - kMaxX);
      Dots[n] = Dots[0];
      Dots[n].X = Wrap32(x(n) + kMaxX);
      Dots[n + 1] = Dots[1];
      Dots[n + 1].X = Wrap32(x(n + 1) + kMaxX);
    }
    if (!extensionOk)
      ShowMessageProc("TEnvelopeGraphBox: Exception in CalcSplineAkima 1, NumDots=" + std::to_string(n) +
                      ", I=" + std::to_string(faultIndex) + "\n" + DotsText());

    // Order repair over the extended range.
    for (int i = -1; i <= n + 1; ++i)
      if (Dots[i].X <= Dots[i - 1].X) Dots[i].X = Wrap32(x(i - 1) + 1);
    // Moving a point left can make it collide with its own left neighbour, so the inner loop
    // carries the shift on. Slot -2 stays where it is.
    for (int i = n - 1; i >= -2; --i)
      for (int j = i; j > -2 && Dots[j].X >= Dots[j + 1].X; --j) Dots[j].X = Wrap32(x(j + 1) - 1);

    // Used as "return fail(i)": the calculation ends there, and coefficients already stored for
    // lower indices remain.
    auto fail = [&](int i) {
      ShowMessageThreadSafe("TEnvelopeGraphBox: Exception in CalcSplineAkima 2, N=" + std::to_string(n) +
                            " CurveName: " + CurveName + " I=" + std::to_string(i) + "\n" + DotsText());
    };
    auto s = [&](int a, int b) -> TExtended { return static_cast<TExtended>(y(b) - y(a)) / Nz(x(b) - x(a)); };

    // Slopes at the points: Akima's weighted mean of the neighbouring segment slopes.
    const int lastSlope = Cyclic ? n : n - 1;
    for (int i = -1; i <= lastSlope; ++i) {
      // Slot -1 has just one extension point to its left, so the missing outer slope counts as 0.
      const TExtended p = i == -1 ? 0.0L : s(i - 2, i - 1);
      const TExtended q = s(i - 1, i);
      TExtended r = s(i, i + 1);
      const TExtended u = s(i + 1, i + 2);
      // Each inner slope is weighted by the change of slope on the opposite side, so the calmer
      // side dominates. Slopes 1, 1, 0, 2 give w1 = 2, w2 = 0 and a result of 1; slopes 0, 1, 3, 4
      // give equal weights and the mean, 2.
      TExtended w1 = std::fabs(u - r);
      const TExtended w2 = std::fabs(q - p);
      TExtended slope = 0;
      if (std::fabs(w1 + w2) > 0.00001L) {
        slope = (w1 * q + w2 * r) / (w1 + w2);
      } else {
        // Both weights are practically zero, as on a straight run, and the mean would divide by
        // about zero. Widening the segment by one unsettles r slightly: with points 100 apart and
        // slope 1, r = 100/101, w1 is about 0.0099, and the result is q = 1. On a flat run the
        // weights stay 0 and so does the slope.
        const int64_t dx = x(i + 1) - x(i) + 1;
        if (dx == 0) return fail(i);
        r = static_cast<TExtended>(y(i + 1) - y(i)) / dx;
        w1 = std::fabs(u - r);
        if (std::fabs(w1 + w2) > 0.00001L) slope = (w1 * q + w2 * r) / (w1 + w2);
      }
      if (!StoreSingle(slope, B[i])) return fail(i);
    }

    // Polynomials of the segments.
    for (int i = -1; i <= n; ++i) {
      const int64_t dx = x(i + 1) - x(i);
      if (dx == 0) return fail(i);
      const TExtended h = Nz(dx);
      const int64_t dy = y(i + 1) - y(i);
      const TExtended sl = static_cast<TExtended>(dy) / dx;
      const TExtended bi = B[i], bn = B[i + 1];
      // C and D make the cubic meet the next point with that point's slope. For dx = dy = 100, bi
      // = 1, bn = 0: C = (3 - 2)/100 = 0.01 and D = (1 - 2)/10000 = -0.0001; at d = 100 this gives
      // the value 100 and slope 0.
      if (!StoreSingle((3 * sl - 2 * bi - bn) / h, C[i])) return fail(i);
      if (!StoreSingle((bi + bn - static_cast<TExtended>(2 * dy) / h) / (h * h), D[i])) return fail(i);
    }
  } catch (...) {
    ShowMessageProc("TEnvelopeGraphBox: Exception in CalcSplineAkima, N=" + std::to_string(Count));
  }
}

void TEnvelopeDots::CalcNaturalSpline() {
  const int n = Count;
  // M is left as it was; GetValueS uses straight lines below three points anyway.
  if (n < 2) return;
  struct TRow {
    float Sub, Diag, Super, Right;
  };
  // One row per point; Recalc has already limited Count to kMaxDots.
  TRow rows[kMaxDots];
  // The end rows state that the second derivative is 0 there, the natural end condition.
  rows[0] = {0, 1, 0, 0};
  rows[n - 1] = {0, 1, 0, 0};
  // Each inner row demands that the slopes of both neighbouring cubics agree at the point. For
  // (0,0), (60,60), (120,0) the row is 10, 40, 10 with right side -1 - 1 = -2, hence M[1] = -2/40
  // = -0.05.
  for (int i = 1; i <= n - 2; ++i) {
    const int64_t left = int64_t(Dots[i].X) - Dots[i - 1].X;
    const int64_t right = int64_t(Dots[i + 1].X) - Dots[i].X;
    const int64_t span = int64_t(Dots[i + 1].X) - Dots[i - 1].X;
    rows[i].Sub = static_cast<float>(static_cast<TExtended>(left) / 6);
    rows[i].Diag = static_cast<float>(static_cast<TExtended>(span) / 3);
    rows[i].Super = static_cast<float>(static_cast<TExtended>(right) / 6);
    rows[i].Right = static_cast<float>(
        static_cast<TExtended>(int64_t(Dots[i + 1].Y) - Dots[i].Y) / (right > 1 ? right : 1) -
        static_cast<TExtended>(int64_t(Dots[i].Y) - Dots[i - 1].Y) / (left > 1 ? left : 1));
  }
  // Elimination without pivoting; a zero pivot (points sharing an x) contributes nothing.
  auto ratio = [](TExtended a, TExtended b) -> TExtended { return b == 0 ? 0.0L : a / b; };
  // Runs upwards because each row is reduced with the already reduced row before it.
  for (int i = 1; i <= n - 1; ++i) {
    const TExtended factor = ratio(rows[i].Sub, rows[i - 1].Diag);
    rows[i].Diag = static_cast<float>(rows[i].Diag - factor * rows[i - 1].Super);
    rows[i].Sub = 0;
    rows[i].Right = static_cast<float>(rows[i].Right - factor * rows[i - 1].Right);
  }
  // Clears the upper diagonal from the bottom up, so that each unknown is afterwards simply Right
  // / Diag.
  for (int i = n - 2; i >= 0; --i) {
    const TExtended factor = ratio(rows[i].Super, rows[i + 1].Diag);
    rows[i].Right = static_cast<float>(rows[i].Right - factor * rows[i + 1].Right);
    rows[i].Super = 0;
  }
  for (int i = 0; i < n; ++i) M[i] = static_cast<float>(ratio(rows[i].Right, rows[i].Diag));
}

// --- Points ---

int32_t TEnvelopeDots::AddDot(int32_t x, int32_t y, int32_t snap) {
  if (Count > kMaxDots) Count = kMaxDots;
  if (Count < 0) Count = 0;
  x = x < 0 ? 0 : (x > kMaxX ? kMaxX : x);
  const int32_t low = Bipolar ? -kMaxY : 0;
  y = y < low ? low : (y > kMaxY ? kMaxY : y);
  int i = 0;
  while (i < Count && Dots[i].X < x) ++i;
  // Computed in 64 bits so that distant coordinates cannot overflow.
  auto near = [&](int k) { return std::abs(int64_t(Dots[k].X) - x) <= int64_t(snap); };
  int index;
  if (i < Count) {
    // i is the first point at or right of x, and it alone is tested for snapping here. With points
    // at 100 and 500 and snap 100, x = 450 replaces the second point, while x = 250 is inserted
    // between them. When the array is full, point i is replaced whatever its distance.
    if (near(i) || Count >= kMaxDots) {
      index = i;
    } else {
      // Copies from the end downwards so that no point is overwritten before it has moved.
      for (int k = Count; k > i; --k) Dots[k] = Dots[k - 1];
      ++Count;
      index = i;
    }
  } else if (Count == 0) {
    Count = 1;
    index = 0;
  } else if (near(Count - 1)) {
    index = Count - 1;
  } else if (Count >= kMaxDots) {
    // Full, and x lies beyond the last point: nothing is stored. The returned Count is no valid
    // index, and the range checks in MoveSelectedDot and GetSelectedDotX reject it as a selection.
    return Count;
  } else {
    index = Count++;
  }
  // A replaced point takes the new x and y, and its Flags go back to 0.
  Dots[index] = TEnvelopeDot{x, y, 0};
  // The coefficients are rebuilt by the next GetValueS call, so several points can be added at the
  // cost of one calculation.
  Calculated = false;
  return index;
}

void TEnvelopeDots::AddDotAndSelect(int32_t x, int32_t y) {
  SelectedDot = AddDot(x, y, 100);
  Repaint();
}

void TEnvelopeDots::DeleteDot(int32_t index) {
  if (index < 0 || index >= Count || Count > kMaxDots) return;
  for (int k = index; k < Count - 1; ++k) Dots[k] = Dots[k + 1];
  --Count;
  Calculated = false;
}

int32_t TEnvelopeDots::FindDotNear(int32_t x, int32_t distance) const {
  int32_t found = -1;
  int64_t best = 0;
  const int n = Count < kMaxDots ? Count : kMaxDots;
  for (int i = 0; i < n; ++i) {
    const int64_t d = std::abs(int64_t(Dots[i].X) - x);
    // The "<=" against best lets the later point win a tie: for points at 100 and 200, x = 150 and
    // distance 60, the result is 1. Without a match it is -1.
    if (d <= distance && (found < 0 || d <= best)) {
      found = i;
      best = d;
    }
  }
  return found;
}

void TEnvelopeDots::MoveSelectedDot(int32_t x, int32_t y) {
  if (SelectedDot >= 0 && SelectedDot < Count && SelectedDot < kMaxDots) {
    Dots[SelectedDot].X = x;
    Dots[SelectedDot].Y = y;
    // Points keep their index order. In Akima mode the order repair pushes neighbours aside
    // instead: with X of 0, 100, 200, moving point 1 to 250 puts point 2 at 251.
    Recalc();
  }
  Repaint();
}

int32_t TEnvelopeDots::GetSelectedDotX() const {
  if (SelectedDot < 0 || SelectedDot >= Count || SelectedDot >= kMaxDots) return -1;
  return Dots[SelectedDot].X;
}

void TEnvelopeDots::SetMarkerX(int32_t value) {
  if (value == MarkerX) return;
  MarkerX = value;
  Repaint();
}

void TEnvelopeDots::Clear() {
  Count = 0;
  Calculated = false;
  Repaint();
}

bool TEnvelopeDots::CopyFrom(const TEnvelopeDots& source) {
  Dots = source.Dots;
  Count = source.Count;
  // SetCyclic recalculates, still with this curve's old NaturalSpline, and overwrites coefficients
  // and Calculated. Those must therefore be copied after it. Spline, Bipolar, Amplitude and the
  // selection are not taken over.
  SetCyclic(source.Cyclic);
  NaturalSpline = source.NaturalSpline;
  Calculated = source.Calculated;
  B = source.B;
  C = source.C;
  D = source.D;
  // memmove permits overlap, so copying a curve onto itself is well defined.
  std::memmove(M, source.M, sizeof M);
  try {
    Repaint();
  } catch (...) {
    // The data is already copied at this point; false reports just the failed repaint.
    ShowMessageProc("TEnvelopeDots.CopyFrom 3, OnChange=" + HandlerAddress(OnChange) +
                    " src.onchange=" + HandlerAddress(source.OnChange));
    return false;
  }
  return true;
}

std::string TEnvelopeDots::DotsText() const {
  std::string text;
  // Includes the extension slots on both sides, since the messages that use this text concern them
  // too.
  const int last = (Count < kMaxDots ? Count : kMaxDots) + 2;
  for (int i = -2; i <= last; ++i)
    text += std::to_string(i) + ": (X: " + std::to_string(Dots[i].X) + ", " + std::to_string(Dots[i].Y) + ")\n";
  return text;
}

// --- "EnvG" block ---
// "EnvG", int32 size of what follows (12 + 12·count), int32 version 1, int32 count, int32
// record size 12, then count records of int32 x, y, flags; all little-endian.

void TEnvelopeDots::SaveToStream(std::ostream& stream) const {
  // Only the control points are stored; loading rebuilds extension slots and coefficients. Three
  // points give a size field of 12 + 36 = 48 and a block of 56 bytes, as magic and size field are
  // not counted.
  const int32_t n = Count < 0 ? 0 : (Count > kMaxDots ? kMaxDots : Count);
  stream.write(kEnvGMagic, 4);
  // The size is known before the records are written, so it is written in place rather than
  // patched afterwards; the bytes are the same and the stream need not seek.
  WriteLE32(stream, 12 + 12 * n);
  WriteLE32(stream, kEnvGVersion);
  WriteLE32(stream, n);
  WriteLE32(stream, kEnvGRecordSize);
  for (int i = 0; i < n; ++i) {
    WriteLE32(stream, Dots[i].X);
    WriteLE32(stream, Dots[i].Y);
    WriteLE32(stream, Dots[i].Flags);
  }
}

bool TEnvelopeDots::LoadFromStream(std::istream& stream) {
  char magic[4];
  if (!stream.read(magic, 4) || std::memcmp(magic, kEnvGMagic, 4) != 0) {
    // Clears the error state so that the caller can go on using the stream; the bytes read stay
    // consumed.
    stream.clear();
    ShowMessageProc(kEnvGCorrupt);
    return false;
  }
  // size is read to get past it; what is read afterwards is governed by count and recordSize.
  int32_t size = 0, version = 0, count = 0, recordSize = 0;
  if (!ReadLE32(stream, size) || !ReadLE32(stream, version)) {
    ShowMessageProc(kEnvGCorrupt);
    return false;
  }
  if (version > kEnvGVersion)
    ShowMessageProc("EnvelopeGraphBoxVersion: loading data, saved with newer version. Loading may fail!");
  // The records go into the fixed array: a count or record size that does not fit is refused
  // before anything is read into the curve.
  if (!ReadLE32(stream, count) || !ReadLE32(stream, recordSize) || count < 0 ||
      count > kMaxDots || recordSize < 0 || recordSize > kEnvGRecordSize) {
    ShowMessageProc(kEnvGCorrupt);
    return false;
  }
  // A shorter record fills only the leading bytes of each point; the rest keep their values.
  TEnvelopeDot loaded[kMaxDots];
  // Records gather in loaded first, so a stream that ends midway returns false with Count and Dots
  // untouched.
  for (int i = 0; i < count; ++i) {
    unsigned char bytes[12];
    // The buffer starts with the current point in little-endian order. With a record size of 8, x
    // and y come from the stream and flags keep the value in Dots[i]; with 0 nothing is read.
    const int32_t fields[3] = {Dots[i].X, Dots[i].Y, Dots[i].Flags};
    for (int f = 0; f < 3; ++f)
      for (int b = 0; b < 4; ++b) bytes[4 * f + b] = static_cast<unsigned char>(uint32_t(fields[f]) >> (8 * b));
    if (recordSize > 0 && !stream.read(reinterpret_cast<char*>(bytes), recordSize)) {
      stream.clear();
      ShowMessageProc(kEnvGCorrupt);
      return false;
    }
    int32_t out[3];
    for (int f = 0; f < 3; ++f)
      out[f] = static_cast<int32_t>(uint32_t(bytes[4 * f]) | uint32_t(bytes[4 * f + 1]) << 8 |
                                    uint32_t(bytes[4 * f + 2]) << 16 | uint32_t(bytes[4 * f + 3]) << 24);
    loaded[i] = TEnvelopeDot{out[0], out[1], out[2]};
  }
  // Compared before the points are stored and before Recalc, which can itself shift X values.
  bool changed = count != Count;
  for (int i = 0; i < count && !changed; ++i)
    changed = loaded[i].X != Dots[i].X || loaded[i].Y != Dots[i].Y || loaded[i].Flags != Dots[i].Flags;
  // An isolated curve consumes the block and keeps its points: nothing changed, nothing to tell.
  if (Isolate) {
    changed = false;
  } else {
    Count = count;
    for (int i = 0; i < count; ++i) Dots[i] = loaded[i];
  }
  Recalc();
  // Repaint and handler come after Recalc so that they see the finished curve. Reloading identical
  // points triggers neither.
  if (changed) {
    Repaint();
    if (OnChange) OnChange(Editor);
  }
  return true;
}

}  // namespace chromlet
