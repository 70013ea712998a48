// Grid model: sizes, layouts, lookups, the recomputation of untouched dots, copies and "DGRD".
// Positions are int32 in the grid's bound units; lookups run in double and round ties to even.
#include "grading/models/DisplacementGridDots.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <istream>
#include <limits>
#include <new>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "core/DebugShowMessage.h"
#include "core/ShowMessageUniversal.h"
#include "grading/models/DisplacementGridDots_internal.h"
#include "platform/ComponentStream.h"

namespace chromlet {

using griddetail::DivI;
using griddetail::RoundI;
using griddetail::SaturateI;
using griddetail::TruncI;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr char kGridMagic[4] = {'D', 'G', 'R', 'D'};
constexpr int32_t kGridBlockTag = 16;
constexpr int32_t kGridVersion = 2;
const char* const kGridCorrupt = "TDisplacementGridBox.LoadFromStream - Error reading grid, file corrupt";
// Blocks of at most this record size predate the Visible byte.
constexpr int32_t kRecordSizeWithoutVisible = 35;
// A stream that cannot tell its length may ask for no more dots than this.
constexpr int64_t kMaxDotsUnknownLength = 1 << 20;
// Bounds given to a circular grid by a block without bounds.
constexpr int32_t kVersion1CircularBound = 1000;

// Work states of the recomputation.
constexpr int16_t kStateNone = 0;
constexpr int16_t kStateFirst = 1;
constexpr int16_t kStateGrowing = 2;
constexpr int16_t kStateGrown = 3;
constexpr int16_t kStateFilling = 4;
constexpr int16_t kStateFilled = 5;
constexpr int16_t kStateClosing = 6;
constexpr int16_t kStatePinned = 100;

std::string IntText(int64_t v) { return std::to_string(v); }

std::string FloatText(double v) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, result.ptr);
}

// Matches a dot whose work state is one of a set of states (a bit per state, the pinned state
// on bit 7): the scans test it for every dot they pass.
struct TStates {
  uint32_t bits;
  bool operator()(const TDotPoint& d) const {
    const int16_t s = d.WorkState;
    const unsigned bit = s == kStatePinned ? 7u : static_cast<unsigned>(s);
    return bit < 32 && ((bits >> bit) & 1u) != 0;
  }
};
constexpr uint32_t StateBit(int16_t s) { return s == kStatePinned ? 1u << 7 : 1u << unsigned(s); }
TStates AnyState(int16_t a, int16_t b) { return TStates{StateBit(a) | StateBit(b)}; }

void ResetWork(TDotPoint& d) {
  d.X = 0;
  d.Y = 0;
  d.Value = 0;
  d.WorkCount = 0;
  d.WorkState = kStateNone;
}

void Average(TDotPoint& d) {
  if (d.WorkCount > 0) {
    d.X = DivI(d.X, d.WorkCount);
    d.Y = DivI(d.Y, d.WorkCount);
    d.Value = DivI(d.Value, d.WorkCount);
  }
  d.WorkCount = 0;
}

// The dots of one row or one column of the work copy, addressed by index along the line. The
// copy is one array, column after column, so a line is a start and a stride.
// Beside it, each dot's work state as its bit of a TStates mask, which the scans read.
struct TLine {
  TDotPoint* first;
  uint8_t* state;
  int32_t stride;
  bool alongRow;  // index runs over the columns of row `fixed`
  int32_t fixed;
  int32_t length;
  TDotPoint& operator[](int32_t k) const { return first[ptrdiff_t(k) * stride]; }
  uint8_t State(int32_t k) const { return state[ptrdiff_t(k) * stride]; }
  void Mark(int32_t k, int16_t s) const {
    (*this)[k].WorkState = s;
    state[ptrdiff_t(k) * stride] = static_cast<uint8_t>(StateBit(s));
  }
  // Pattern coordinate of a dot along this line.
  double Pattern(int32_t k) const { return alongRow ? (*this)[k].U : (*this)[k].V; }
};

// The share of the pair da, db in a dot at t along the way from da to db.
void AddShare(TDotPoint& d, const TDotPoint& da, const TDotPoint& db, double t) {
  d.X = SaturateI(int64_t(d.X) + RoundI(da.X * (1 - t) + t * db.X));
  d.Y = SaturateI(int64_t(d.Y) + RoundI(da.Y * (1 - t) + t * db.Y));
  d.Value = SaturateI(int64_t(d.Value) + RoundI(da.Value * (1 - t) + t * db.Value));
  if (d.WorkCount < INT16_MAX) d.WorkCount = static_cast<int16_t>(d.WorkCount + 1);
}

// Adds the contribution of the pair a, b to every dot strictly between them that accept() takes.
template <class Accept>
void InterpolateBetween(const TLine& line, int32_t a, int32_t b, bool pattern, int16_t mark,
                        Accept accept) {
  // The dots strictly between a and b are the only ones written.
  const TDotPoint& da = line[a];
  const TDotPoint& db = line[b];
  double divisor = pattern ? line.Pattern(b) - line.Pattern(a) : double(b - a);
  // A pattern whose coordinates coincide would divide by nothing.
  if (pattern && std::fabs(divisor) < 0.0000001) divisor = 1;
  const int32_t step = b > a ? 1 : -1;
  for (int32_t m = a + step; m != b; m += step) {
    TDotPoint& d = line[m];
    if (!accept(d)) continue;
    const double t = pattern ? (line.Pattern(m) - line.Pattern(a)) / divisor : double(m - a) / divisor;
    AddShare(d, da, db, t);
    line.Mark(m, mark);
  }
}

}  // namespace

// --- TDotPoint ---

void TDotPoint::Assign(const TDotPoint& other) {
  X = other.X;
  Y = other.Y;
  Value = other.Value;
  Color = other.Color;
}

int32_t TDotPoint::Length() const { return RoundI(std::sqrt(double(X) * X + double(Y) * Y)); }

float TDotPoint::Angle() const { return static_cast<float>(std::atan2(double(X), double(Y))); }

void TDotPoint::Rotate(float a) {
  const double c = std::cos(double(a)), s = std::sin(double(a));
  const double x = X, y = Y;
  X = RoundI(c * x - s * y);
  Y = RoundI(s * x + c * y);
}

void TDotPoint::SetAngle(float a) { Rotate(Angle() - a); }

void TDotPoint::SetDistance(float d) {
  const double length = std::sqrt(double(X) * X + double(Y) * Y);
  if (length <= 0.001) return;
  const double x = X, y = Y;
  X = RoundI(x * d / length);
  Y = RoundI(y * d / length);
}

void TDotPoint::Scale(float f) {
  X = RoundI(double(X) * f);
  Y = RoundI(double(Y) * f);
}

// --- Size and bounds ---

void T2DEnvelopeDots::SetSize(int32_t cols, int32_t rows) {
  cols = std::max(cols, 0);
  rows = std::max(rows, 0);
  Cols = cols;
  Rows = rows;
  auto shaped = [&](const auto& a) {
    if (a.size() != size_t(cols)) return false;
    for (const auto& c : a)
      if (c.size() != size_t(rows)) return false;
    return true;
  };
  if (shaped(Dots) && shaped(StartDots) && shaped(Tags)) return;
  PatternMode = false;
  PinnedMode = false;
  CurrentCol = -1;
  CurrentRow = -1;
  Dots.resize(size_t(cols));
  StartDots.resize(size_t(cols));
  Tags.resize(size_t(cols));
  for (int32_t i = 0; i < cols; ++i) {
    Dots[size_t(i)].resize(size_t(rows));
    StartDots[size_t(i)].resize(size_t(rows));
    Tags[size_t(i)].resize(size_t(rows));
  }
  for (T2DDotsArray* a : {&Dots, &StartDots})
    for (int32_t i = 0; i < cols; ++i)
      for (int32_t j = 0; j < rows; ++j) {
        TDotPoint& d = (*a)[size_t(i)][size_t(j)];
        d.Visible = 1;
        d.U = cols > 1 ? float(i) / float(cols - 1) : 0.0f;
        d.V = rows > 1 ? float(j) / float(rows - 1) : 0.0f;
      }
}

namespace {
void ResizeSelection(T2DBooleanArray& s, int32_t cols, int32_t rows) {
  s.resize(size_t(cols));
  for (auto& c : s) c.resize(size_t(rows), false);
}
}  // namespace

void T2DEnvelopeDots::SetNumberOfDotsRow(int32_t n) {
  try {
    n = std::max(n, 1);
    SetSize(Cols, n);
    CurrentCol = std::min(CurrentCol, Cols - 1);
    CurrentRow = std::min(CurrentRow, Rows - 1);
    ResizeSelection(SavedSelection, Cols, Rows);
  } catch (const std::exception&) {
    ShowMessageProc("Exception in T2DEnvelopeDots.SetNumberOfDotsRow " + Name);
  }
}

void T2DEnvelopeDots::SetNumberOfDotsCol(int32_t n) {
  try {
    n = std::max(n, 1);
    if (n != Cols) SetSize(n, Rows);
    CurrentCol = std::min(CurrentCol, Cols - 1);
    CurrentRow = std::min(CurrentRow, Rows - 1);
    ResizeSelection(SavedSelection, Cols, Rows);
  } catch (const std::exception&) {
    ShowErrorAccumulated("Exception in T2DEnvelopeDots.SetNumberOfDotsCol " + Name);
  }
}

#define CHROMLET_GRID_BOUND_SETTER(Setter, Field) \
  void T2DEnvelopeDots::Setter(int32_t value) {    \
    if (Field == value) return;                    \
    Field = value;                                 \
    if (OnBoundsChange) OnBoundsChange(this);      \
  }
CHROMLET_GRID_BOUND_SETTER(SetMinX, MinX)
CHROMLET_GRID_BOUND_SETTER(SetMinY, MinY)
CHROMLET_GRID_BOUND_SETTER(SetMaxX, MaxX)
CHROMLET_GRID_BOUND_SETTER(SetMaxY, MaxY)
#undef CHROMLET_GRID_BOUND_SETTER

void T2DEnvelopeDots::SetBounds(int32_t minX, int32_t minY, int32_t maxX, int32_t maxY) {
  SetMinX(minX);
  SetMinY(minY);
  SetMaxX(maxX);
  SetMaxY(maxY);
}

// --- Layouts ---

void T2DEnvelopeDots::InitializeRectangular(bool show) {
  Circular = false;
  SetSize(Cols, Rows);
  for (int32_t i = 0; i < Cols; ++i)
    for (int32_t j = 0; j < Rows; ++j) {
      TDotPoint d = Dots[size_t(i)][size_t(j)];
      d.X = Cols > 1 ? RoundI(MinX + i * (double(MaxX) - MinX) / (Cols - 1))
                     : DivI(int64_t(MinX) + MaxX, 2);
      d.Y = Rows > 1 ? RoundI(MinY + j * (double(MaxY) - MinY) / (Rows - 1))
                     : DivI(int64_t(MinY) + MaxY, 2);
      d.Value = 0;
      d.Pinned = 0;
      d.Selected = 0;
      if (show) d.Visible = 1;
      Dots[size_t(i)][size_t(j)] = d;
    }
  if (Cols > 0 && Rows > 0) {
    for (int32_t i : {0, Cols - 1})
      for (int32_t j : {0, Rows - 1}) Dots[size_t(i)][size_t(j)].Pinned = 1;
  }
  StartDots = Dots;
}

void T2DEnvelopeDots::InitializeCircular(bool show) {
  try {
    Circular = true;
    SetSize(Cols, Rows);
    const int32_t cx = DivI(int64_t(MinX) + MaxX, 2), cy = DivI(int64_t(MinY) + MaxY, 2);
    for (int32_t i = 0; i < Cols; ++i)
      for (int32_t j = 0; j < Rows; ++j) {
        const double a = i * 2 * kPi / Cols;
        const double g = Rows > 1 ? double(j) / (Rows - 1) : 0.0;
        for (T2DDotsArray* arr : {&Dots, &StartDots}) {
          TDotPoint d = (*arr)[size_t(i)][size_t(j)];
          d.X = SaturateI(int64_t(RoundI(g * std::sin(a) * (double(MaxX) - MinX) / 2)) + cx);
          d.Y = SaturateI(int64_t(RoundI(g * std::cos(a) * (double(MaxY) - MinY) / 2)) + cy);
          d.Value = 0;
          d.Pinned = (j == 0 || j == Rows - 1) ? 1 : 0;
          d.Selected = 0;
          if (show) d.Visible = 1;
          (*arr)[size_t(i)][size_t(j)] = d;
        }
      }
  } catch (const std::exception&) {
    ShowErrorAccumulated("Exception in T2DEnvelopeDots.InitializeCircular: Rows=" + IntText(Rows) +
                         " Cols=" + IntText(Cols));
  }
}

void T2DEnvelopeDots::Initialize() {
  if (Circular)
    InitializeCircular(true);
  else
    InitializeRectangular(true);
}

// --- Lookup ---

namespace {

// Position along one axis of a rectangular grid in lattice units, kept inside the last cell.
// Inlined: two per lookup, and the lookups run per node of every grid step.
[[gnu::always_inline]] inline double LatticeCoordinate(double p, int32_t lo, int32_t hi, int32_t count) {
  const double span = double(hi) - lo;
  double u = span != 0 ? (p - lo) * (count - 1) / span : 0.0;
  if (std::isnan(u) || u < 0) u = 0;
  if (u >= count - 1) u = count - 1 - 0.00001;
  if (u < 0) u = 0;
  return u;
}

struct TCorner {
  const TDotPoint* dot;
  double indicator;  // selection or dot weight
};

// The cell split along its diagonal (i, j)-(i + 1, j + 1): weights of the three corners.
void TriangleWeights(double fu, double fv, double& w00, double& w10, double& w01, double& w11) {
  w00 = w10 = w01 = w11 = 0;
  if (fu > fv) {
    w00 = 1 - fu;
    w10 = fu - fv;
    w11 = fv;
  } else {
    w00 = 1 - fv;
    w01 = fv - fu;
    w11 = fu;
  }
}

}  // namespace

namespace {

// What a circular lookup needs of its n-gon, the same for every lookup of a grid: computed once
// per thread and ring count.
struct TPolygon {
  int32_t n = 0;
  double cosHalf = 0;  // cos(pi / n)
  double edge = 0;     // the length of an edge of the unit n-gon
};

const TPolygon& PolygonOf(int32_t n) {
  thread_local TPolygon polygon;
  if (polygon.n != n) {
    polygon.cosHalf = std::cos(kPi / n);
    const double ex = std::cos(2 * kPi / n) - 1, ey = std::sin(2 * kPi / n);
    polygon.edge = std::hypot(ex, ey);
    polygon.n = n;
  }
  return polygon;
}

}  // namespace

float T2DEnvelopeDots::Interpolation(float& x, float& y) {
  if (Cols <= 0 || Rows <= 0) return 0;
  if (Dirty) InterpolateUntouchedDots();
  if (Dots.size() != size_t(Cols)) return 0;
  int32_t i = 0, j = 0;
  try {
    double rx = 0, ry = 0, rv = 0;
    if (!Circular) {
      const double u = LatticeCoordinate(x, MinX, MaxX, Cols);
      const double v = LatticeCoordinate(y, MinY, MaxY, Rows);
      i = TruncI(u);
      j = TruncI(v);
      const double fu = u - i, fv = v - j;
      const int32_t i1 = std::min(i + 1, Cols - 1), j1 = std::min(j + 1, Rows - 1);
      double w00, w10, w01, w11;
      TriangleWeights(fu, fv, w00, w10, w01, w11);
      const TDotPoint& d00 = Dots.at(size_t(i)).at(size_t(j));
      const TDotPoint& d10 = Dots.at(size_t(i1)).at(size_t(j));
      const TDotPoint& d01 = Dots.at(size_t(i)).at(size_t(j1));
      const TDotPoint& d11 = Dots.at(size_t(i1)).at(size_t(j1));
      rx = w00 * d00.X + w10 * d10.X + w01 * d01.X + w11 * d11.X;
      ry = w00 * d00.Y + w10 * d10.Y + w01 * d01.Y + w11 * d11.Y;
      rv = w00 * d00.Value + w10 * d10.Value + w01 * d01.Value + w11 * d11.Value;
    } else {
      const int32_t n = Cols;
      const double radius = (double(MaxX) - MinX) / 2;
      const double theta = std::atan2(double(x), double(y)) + 4 * kPi;
      double s = theta / (2 * kPi) * n;
      if (!(s >= 0)) s = 0;
      const double fs = s - std::floor(s);
      double rho = radius != 0 ? std::sqrt(double(x) * x + double(y) * y) / radius * (Rows - 1) : 0.0;
      if (!std::isfinite(rho)) rho = 0;
      // Rings are regular n-gons with their corners on the spokes: the radius is measured
      // against the polygon edge, and the spoke fraction along that edge.
      double ck = 1, fsEdge = fs;
      if (n >= 3) {
        const TPolygon& polygon = PolygonOf(n);
        const double c = std::cos(2 * kPi * fs / n - kPi / n);
        ck = c / polygon.cosHalf;
        const double px = std::cos(2 * kPi * fs / n) / ck, py = std::sin(2 * kPi * fs / n) / ck;
        fsEdge = std::hypot(px - 1, py) / polygon.edge;
      }
      const double rhoP = rho * ck;
      i = TruncI(std::fmod(std::trunc(s), double(n)));
      const int32_t s1 = (i + 1) % n;
      int32_t r1 = 0;
      double fr = 0;
      if (rhoP >= Rows - 1) {
        j = r1 = Rows - 1;
      } else {
        j = TruncI(rhoP);
        r1 = j + 1;
        fr = rhoP - j;
      }
      const TDotPoint& a = Dots.at(size_t(i)).at(size_t(j));
      const TDotPoint& b = Dots.at(size_t(i)).at(size_t(r1));
      const TDotPoint& c = Dots.at(size_t(s1)).at(size_t(j));
      const TDotPoint& d = Dots.at(size_t(s1)).at(size_t(r1));
      const double wa = (1 - fsEdge) * (1 - fr), wb = (1 - fsEdge) * fr, wc = fsEdge * (1 - fr), wd = fsEdge * fr;
      rx = wa * a.X + wb * b.X + wc * c.X + wd * d.X;
      ry = wa * a.Y + wb * b.Y + wc * c.Y + wd * d.Y;
      rv = wa * a.Value + wb * b.Value + wc * c.Value + wd * d.Value;
    }
    x = static_cast<float>(rx);
    y = static_cast<float>(ry);
    return static_cast<float>(rv);
  } catch (const std::exception&) {
    ShowErrorAccumulated("Exception in T2DEnvelopeDots.Interpolation: X=" + FloatText(x) + ", Y=" +
                         FloatText(y) + ", X1=" + IntText(i) + ", Y1=" + IntText(j));
    return 0;
  }
}

namespace {

// Shared by InterpolationSelection and DotWeight: the triangle lookup of position, value and an
// indicator per corner (plain polar coordinates on a circular grid).
template <class Indicator>
float SelectionLookup(T2DEnvelopeDots& g, float& x, float& y, float& weight, Indicator indicator) {
  weight = 0;
  if (g.Cols <= 0 || g.Rows <= 0 || g.Dots.size() != size_t(g.Cols)) return 0;
  if (g.Cols < 2 || g.Rows < 2) {
    const TDotPoint& d = g.Dots[0].at(0);
    x = static_cast<float>(d.X);
    y = static_cast<float>(d.Y);
    return static_cast<float>(d.Value);
  }
  int32_t i = 0, j = 0, i1 = 0, j1 = 0;
  double fu = 0, fv = 0;
  if (!g.Circular) {
    const double u = LatticeCoordinate(x, g.MinX, g.MaxX, g.Cols);
    const double v = LatticeCoordinate(y, g.MinY, g.MaxY, g.Rows);
    i = TruncI(u);
    j = TruncI(v);
    fu = u - i;
    fv = v - j;
    i1 = std::min(i + 1, g.Cols - 1);
    j1 = std::min(j + 1, g.Rows - 1);
  } else {
    const double radius = (double(g.MaxX) - g.MinX) / 2;
    double s = (std::atan2(double(x), double(y)) + 4 * kPi) / (2 * kPi) * g.Cols;
    if (!(s >= 0)) s = 0;
    double rho = radius != 0 ? std::sqrt(double(x) * x + double(y) * y) / radius * (g.Rows - 1) : 0.0;
    if (!std::isfinite(rho) || rho < 0) rho = 0;
    rho = std::min(rho, g.Rows - 1 - 0.00001);
    i = TruncI(std::fmod(std::trunc(s), double(g.Cols)));
    i1 = (i + 1) % g.Cols;
    fu = s - std::floor(s);
    j = TruncI(rho);
    j1 = std::min(j + 1, g.Rows - 1);
    fv = rho - j;
  }
  double w00, w10, w01, w11;
  TriangleWeights(fu, fv, w00, w10, w01, w11);
  const TDotPoint& d00 = g.Dots.at(size_t(i)).at(size_t(j));
  const TDotPoint& d10 = g.Dots.at(size_t(i1)).at(size_t(j));
  const TDotPoint& d01 = g.Dots.at(size_t(i)).at(size_t(j1));
  const TDotPoint& d11 = g.Dots.at(size_t(i1)).at(size_t(j1));
  x = static_cast<float>(w00 * d00.X + w10 * d10.X + w01 * d01.X + w11 * d11.X);
  y = static_cast<float>(w00 * d00.Y + w10 * d10.Y + w01 * d01.Y + w11 * d11.Y);
  weight = static_cast<float>(w00 * indicator(i, j, d00) + w10 * indicator(i1, j, d10) +
                              w01 * indicator(i, j1, d01) + w11 * indicator(i1, j1, d11));
  return static_cast<float>(w00 * d00.Value + w10 * d10.Value + w01 * d01.Value + w11 * d11.Value);
}

}  // namespace

float T2DEnvelopeDots::InterpolationSelection(float& x, float& y, float& weight) {
  const float x0 = x;
  try {
    return SelectionLookup(*this, x, y, weight,
                           [](int32_t, int32_t, const TDotPoint& d) { return d.Selected ? 1.0 : 0.0; });
  } catch (const std::exception&) {
    ShowErrorAccumulated("Exception in T2DEnvelopeDots.InterpolationSelection: X=" + FloatText(x0));
    return 0;
  }
}

float T2DEnvelopeDots::DotWeight(float& x, float& y, int32_t col, int32_t row, float& weight) {
  const float x0 = x;
  const bool centre = Circular && row == 0;
  try {
    return SelectionLookup(*this, x, y, weight, [&](int32_t i, int32_t j, const TDotPoint&) {
      if (centre) return j == 0 ? 1.0 : 0.0;
      return (i == col && j == row) ? 1.0 : 0.0;
    });
  } catch (const std::exception&) {
    ShowErrorAccumulated("Exception in T2DEnvelopeDots.InterpolationSelection: X=" + FloatText(x0));
    return 0;
  }
}

void T2DEnvelopeDots::PositionToCell(float x, float y, int32_t& col, int32_t& row) const {
  if (!Circular) {
    col = (MaxX != MinX) ? RoundI((double(x) - MinX) / (double(MaxX) - MinX) * (Cols - 1)) : 0;
    row = (MaxY != MinY) ? RoundI((double(y) - MinY) / (double(MaxY) - MinY) * (Rows - 1)) : 0;
  } else {
    const double radius = (double(MaxX) - MinX) / 2;
    col = Cols > 0 ? RoundI(std::atan2(double(x), double(y)) / (2 * kPi) * Cols + Cols) % Cols : 0;
    row = radius != 0 ? RoundI(std::sqrt(double(x) * x + double(y) * y) / radius * (Rows - 1)) : 0;
  }
  col = std::clamp(col, 0, std::max(Cols - 1, 0));
  row = std::clamp(row, 0, std::max(Rows - 1, 0));
}

void T2DEnvelopeDots::PositionToCellFloor(float x, float y, int32_t& col, int32_t& row) const {
  if (!Circular) {
    col = (MaxX != MinX) ? TruncI((double(x) - MinX) / (double(MaxX) - MinX) * (Cols - 1)) : 0;
    row = (MaxY != MinY) ? TruncI((double(y) - MinY) / (double(MaxY) - MinY) * (Rows - 1)) : 0;
    col = std::clamp(col, 0, std::max(Cols - 2, 0));
  } else {
    const double radius = (double(MaxX) - MinX) / 2;
    col = Cols > 0 ? TruncI(std::atan2(double(x), double(y)) / (2 * kPi) * Cols + Cols) % Cols : 0;
    row = radius != 0 ? TruncI(std::sqrt(double(x) * x + double(y) * y) / radius * (Rows - 1)) : 0;
    col = std::clamp(col, 0, std::max(Cols - 1, 0));
  }
  row = std::clamp(row, 0, std::max(Rows - 2, 0));
}

// --- Recomputation of untouched dots ---

void T2DEnvelopeDots::RecomputeRegular(T2DDotsArray& w, bool pattern) const {
  const int32_t cols = Cols, rows = Rows;
  const bool rowsToo = !Circular;  // rings of a circular grid are not interpolated along
  // The work copy in one array reused from call to call (a grid's resampling runs this once
  // per tried dot): dot (i, j) at i * rows + j.
  thread_local std::vector<TDotPoint> flat;
  flat.resize(size_t(cols) * size_t(rows));
  for (int32_t i = 0; i < cols; ++i) std::copy_n(w[size_t(i)].begin(), rows, flat.begin() + ptrdiff_t(i) * rows);
  TDotPoint* const dots = flat.data();
  auto cell = [&](int32_t i, int32_t j) -> TDotPoint& { return dots[ptrdiff_t(i) * rows + j]; };
  thread_local std::vector<uint8_t> states;
  states.resize(flat.size());
  uint8_t* const state = states.data();
  auto line = [&](bool alongRow, int32_t fixed) {
    return alongRow ? TLine{dots + fixed, state + fixed, rows, true, fixed, cols}
                    : TLine{dots + ptrdiff_t(fixed) * rows, state + ptrdiff_t(fixed) * rows, 1, false, fixed, rows};
  };
  auto mirrorStates = [&] {
    for (size_t k = 0; k < flat.size(); ++k) state[k] = static_cast<uint8_t>(StateBit(flat[k].WorkState));
  };
  // Whichever way this ends, w takes what was done.
  struct TWriteBack {
    const std::vector<TDotPoint>& flat;
    T2DDotsArray& w;
    int32_t rows;
    ~TWriteBack() {
      for (size_t i = 0; i < w.size(); ++i) std::copy_n(flat.begin() + ptrdiff_t(i) * rows, rows, w[i].begin());
    }
  } writeBack{flat, w, rows};

  if (Circular)
    for (int32_t i = 0; i < cols; ++i) {
      cell(i, 0).Pinned = 1;
      if (!pattern) cell(i, rows - 1).Pinned = 1;
    }

  for (TDotPoint& d : flat) {
    if (d.Pinned) {
      d.WorkState = kStatePinned;
    } else {
      d.WorkState = kStateNone;
      d.X = d.Y = d.Value = 0;
    }
    d.WorkCount = 0;
  }
  mirrorStates();

  auto forEachDot = [&](auto f) {
    for (int32_t i = 0; i < cols; ++i)
      for (int32_t j = 0; j < rows; ++j) f(i, j);
  };

  // First pass: between neighbouring pinned dots of a row or a column.
  forEachDot([&](int32_t i, int32_t j) {
    if (!cell(i, j).Pinned) return;
    for (bool alongRow : {true, false}) {
      if (alongRow && !rowsToo) continue;
      const TLine l = line(alongRow, alongRow ? j : i);
      const int32_t at = alongRow ? i : j;
      int32_t k = at - 1;
      while (k >= 0 && !l[k].Pinned) --k;
      if (k >= 0) InterpolateBetween(l, at, k, pattern, kStateFirst, [](const TDotPoint&) { return true; });
    }
  });
  for (TDotPoint& d : flat)
    if (d.WorkState == kStateFirst) Average(d);

  // Every pair a scan meets: from a source over skipped dots to the first other dot.
  auto forEachPair = [&](auto isSource, auto skipped, bool bothWays, auto f) {
    forEachDot([&](int32_t i, int32_t j) {
      if (!isSource(cell(i, j))) return;
      for (bool alongRow : {true, false}) {
        if (alongRow && !rowsToo) continue;
        const TLine l = line(alongRow, alongRow ? j : i);
        const int32_t at = alongRow ? i : j;
        for (int32_t dir : {-1, 1}) {
          if (dir == 1 && !bothWays) continue;
          int32_t k = at + dir;
          while (k >= 0 && k < l.length && (l.State(k) & skipped.bits) != 0 && !(pattern && l[k].Barrier)) k += dir;
          if (k < 0 || k >= l.length) continue;
          if (pattern && l[k].Barrier) continue;
          f(l, at, k);
        }
      }
    });
  };
  // Scans within reach.
  auto scanPass = [&](auto isSource, auto skipped, int16_t mark, int32_t reach, bool bothWays) {
    forEachPair(isSource, skipped, bothWays, [&](const TLine& l, int32_t at, int32_t k) {
      if (reach > 0 && std::abs(k - at) >= reach) return;
      InterpolateBetween(l, at, k, pattern, mark, skipped);
    });
  };
  // The least reach at which a scan pass gives some dot `shares` shares. A pass of a smaller
  // reach gives none that many, so it leaves every dot as it found it.
  // The pairs it met are kept: a pass meets the same ones, since its marks are skipped as the
  // dots without a value they were.
  struct TPair {
    bool alongRow;
    int32_t fixed, at, k;
  };
  thread_local std::vector<TPair> pairs;
  thread_local std::vector<int32_t> nearest, second;
  nearest.resize(size_t(cols) * size_t(rows));
  second.resize(nearest.size());
  auto leastReach = [&](auto isSource, auto skipped, int shares) {
    std::fill(nearest.begin(), nearest.end(), std::numeric_limits<int32_t>::max());
    std::fill(second.begin(), second.end(), std::numeric_limits<int32_t>::max());
    pairs.clear();
    forEachPair(isSource, skipped, true, [&](const TLine& l, int32_t at, int32_t k) {
      pairs.push_back({l.alongRow, l.fixed, at, k});
      const int32_t distance = std::abs(k - at);
      const int32_t step = k > at ? 1 : -1;
      for (int32_t m = at + step; m != k; m += step) {
        const size_t index = l.alongRow ? size_t(m) * size_t(rows) + size_t(l.fixed)
                                        : size_t(l.fixed) * size_t(rows) + size_t(m);
        if (distance < nearest[index]) {
          second[index] = nearest[index];
          nearest[index] = distance;
        } else if (distance < second[index]) {
          second[index] = distance;
        }
      }
    });
    const std::vector<int32_t>& counted = shares > 1 ? second : nearest;
    const int32_t least = *std::min_element(counted.begin(), counted.end());
    return least == std::numeric_limits<int32_t>::max() ? least : least + 1;
  };
  // A scan pass over the pairs leastReach met.
  auto pairPass = [&](auto skipped, int16_t mark, int32_t reach) {
    for (const TPair& q : pairs) {
      if (std::abs(q.k - q.at) >= reach) continue;
      InterpolateBetween(line(q.alongRow, q.fixed), q.at, q.k, pattern, mark, skipped);
    }
  };

  // The passes below change only dots that have no value yet: once none is left, the rest of
  // them would change nothing (a trial unpinning of one dot is mostly done by the first pass).
  auto anyLeft = [&] {
    for (const TDotPoint& d : flat)
      if (d.WorkState == kStateNone) return true;
    return false;
  };

  const int32_t passes = std::max(cols, rows);
  // Growing passes: a dot takes a value only when two sides agree on it.
  for (int32_t r = 1; r <= passes && anyLeft(); ++r) {
    r = std::max(r, leastReach([](const TDotPoint& d) { return d.Pinned != 0; },
                               AnyState(kStateNone, kStateGrowing), 2));
    if (r > passes) break;
    pairPass(AnyState(kStateNone, kStateGrowing), kStateGrowing, r);
    for (TDotPoint& d : flat) {
      if (d.WorkState == kStateGrowing && d.WorkCount > 1) {
        Average(d);
        d.WorkState = kStateGrown;
      } else if (d.WorkState == kStateNone || d.WorkState == kStateGrowing) {
        ResetWork(d);
      }
    }
    mirrorStates();
  }
  // Filling passes: one side is enough.
  for (int32_t r = 1; r <= passes && anyLeft(); ++r) {
    r = std::max(r, leastReach(AnyState(kStateGrown, kStatePinned), AnyState(kStateNone, kStateFilling), 1));
    if (r > passes) break;
    pairPass(AnyState(kStateNone, kStateFilling), kStateFilling, r);
    for (TDotPoint& d : flat) {
      if (d.WorkState == kStateFilling && d.WorkCount >= 1) {
        Average(d);
        d.WorkState = kStateFilled;
      } else if (d.WorkState == kStateNone) {
        ResetWork(d);
      }
    }
    mirrorStates();
  }
  // Closing pass: whatever is left, from the dots to the right and above, without a limit.
  if (!Circular) {
    for (TDotPoint& d : flat)
      if (d.WorkState == kStateFirst && d.WorkCount > 0) Average(d);
    if (!anyLeft()) return;
    scanPass(TStates{StateBit(kStateFirst) | StateBit(kStateGrowing) | StateBit(kStateGrown) | StateBit(kStateFilled) |
                     StateBit(kStatePinned)},
             AnyState(kStateNone, kStateClosing), kStateClosing, 0, false);
    for (TDotPoint& d : flat)
      if (d.WorkState == kStateClosing) Average(d);
  }
}

bool T2DEnvelopeDots::FirstPassDot(int32_t col, int32_t row, TDotPoint& d) const {
  if (Circular || Cols < 2 || Rows < 2 || Dots.size() != size_t(Cols)) return false;
  for (const auto& c : Dots)
    if (c.size() != size_t(Rows)) return false;
  // An unseen corner would be repaired from its neighbour first.
  if (!Dots[0][0].Visible || !Dots[size_t(Cols - 1)][0].Visible || !Dots[size_t(Cols - 1)][size_t(Rows - 1)].Visible)
    return false;
  if (Dots[size_t(col)][size_t(row)].Pinned) return false;
  d.X = d.Y = d.Value = 0;
  d.WorkCount = 0;
  // The recomputation meets a dot's column pair before its row pair.
  for (bool alongRow : {false, true}) {
    const int32_t length = alongRow ? Cols : Rows;
    const int32_t at = alongRow ? col : row;
    auto dot = [&](int32_t k) -> const TDotPoint& {
      return alongRow ? Dots[size_t(k)][size_t(row)] : Dots[size_t(col)][size_t(k)];
    };
    auto pattern = [&](int32_t k) -> double { return alongRow ? dot(k).U : dot(k).V; };
    int32_t b = at - 1;
    while (b >= 0 && !dot(b).Pinned) --b;
    int32_t a = at + 1;
    while (a < length && !dot(a).Pinned) ++a;
    if (b < 0 || a >= length) continue;
    // As InterpolateBetween(line, a, b): from the later pinned dot back to the earlier one.
    double divisor = PatternMode ? pattern(b) - pattern(a) : double(b - a);
    if (PatternMode && std::fabs(divisor) < 0.0000001) divisor = 1;
    const double t = PatternMode ? (pattern(at) - pattern(a)) / divisor : double(at - a) / divisor;
    AddShare(d, dot(a), dot(b), t);
  }
  if (d.WorkCount == 0) return false;
  Average(d);
  d.WorkState = kStateFirst;
  return true;
}

void T2DEnvelopeDots::InterpolateUntouchedDots() {
  Dirty = false;
  if (Cols <= 0 || Rows <= 0 || Dots.size() != size_t(Cols)) return;
  for (const auto& c : Dots)
    if (c.size() != size_t(Rows)) return;
  T2DDotsArray w = Dots;
  try {
    if (Rows >= 2) {
      auto repair = [&](int32_t col, int32_t row, int32_t from) {
        TDotPoint d = w[size_t(col)][size_t(row)];
        const TDotPoint s = w[size_t(col)][size_t(from)];
        if (!d.Visible && s.Visible && s.Pinned) {
          d.X = s.X;
          d.Y = s.Y;
          w[size_t(col)][size_t(row)] = d;
        }
      };
      repair(0, 0, 1);
      repair(Cols - 1, 0, 1);
      repair(Cols - 1, Rows - 1, Rows - 2);
    }
    RecomputeRegular(w, PatternMode);
  } catch (const std::exception&) {
    ShowErrorAccumulated(PatternMode ? "Exception in TDisplacementGridBox.InterpolateUntouchedDotsPattern. XL=0"
                                     : "Exception in TDisplacementGridBox.InterpolateUntouchedDots");
  }
  Dots = std::move(w);
}

// --- Copies ---

void T2DEnvelopeDots::CopyFrom(const T2DEnvelopeDots& source) {
  if (&source == this) return;
  SetBounds(source.MinX, source.MinY, source.MaxX, source.MaxY);
  Circular = source.Circular;
  SetSize(source.Cols, source.Rows);
  for (int32_t i = 0; i < Cols && size_t(i) < source.Dots.size() && size_t(i) < source.StartDots.size(); ++i)
    for (int32_t j = 0; j < Rows; ++j) {
      if (size_t(j) < source.Dots[size_t(i)].size()) Dots[size_t(i)][size_t(j)] = source.Dots[size_t(i)][size_t(j)];
      if (size_t(j) < source.StartDots[size_t(i)].size())
        StartDots[size_t(i)][size_t(j)] = source.StartDots[size_t(i)][size_t(j)];
    }
}

// --- The "DGRD" block ---

void T2DEnvelopeDots::SaveToStream(std::ostream& stream, const std::u16string& text) const {
  stream.write(kGridMagic, 4);
  TComponentWriter writer(stream);
  writer.WriteInteger(kGridBlockTag);
  writer.WriteInteger(kGridVersion);
  writer.WriteString(text);
  writer.WriteBoolean(Circular);
  writer.WriteInteger(MinX);
  writer.WriteInteger(MinY);
  writer.WriteInteger(MaxX);
  writer.WriteInteger(MaxY);
  writer.WriteInteger(Rows);
  writer.WriteInteger(Cols);
  writer.WriteInteger(kDotRecordSize);
  const TDotPoint empty{};
  for (const T2DDotsArray* a : {&Dots, &StartDots})
    for (int32_t j = 0; j < Rows; ++j)
      for (int32_t i = 0; i < Cols; ++i) {
        const bool present = size_t(i) < a->size() && size_t(j) < (*a)[size_t(i)].size();
        writer.Write(present ? &(*a)[size_t(i)][size_t(j)] : &empty, sizeof(TDotPoint));
      }
}

bool T2DEnvelopeDots::LoadFromStream(std::istream& stream, bool report) {
  if (SavedSelection.size() > 100) ShowMessageProc(Name + " incorrect SavedSelection size");
  const std::istream::pos_type start = stream.tellg();
  char magic[4] = {};
  if (!stream.read(magic, 4) || std::memcmp(magic, kGridMagic, 4) != 0) {
    if (report) ShowErrorAccumulated(kGridCorrupt);
    stream.clear();
    if (start != std::istream::pos_type(-1)) stream.seekg(start);
    return false;
  }
  const T2DEnvelopeDots before = *this;
  TComponentReader reader(stream);

  int32_t tag = 0, version = 0;
  std::u16string text;
  bool circular = Circular;
  int32_t bounds[4] = {MinX, MinY, MaxX, MaxY};
  int32_t rows = 0, cols = 0, recordSize = 0;
  bool header = reader.ReadInteger(tag) && reader.ReadInteger(version);
  if (header && version > kGridVersion)
    ShowErrorAccumulated("Displacement grid: loading data, saved with newer version. Loading may fail!");
  header = header && reader.ReadString(text);
  if (header && version >= 2) {
    header = reader.ReadBoolean(circular);
    for (int k = 0; k < 4 && header; ++k) header = reader.ReadInteger(bounds[k]);
  } else if (header && circular) {
    bounds[0] = bounds[1] = -kVersion1CircularBound;
    bounds[2] = bounds[3] = kVersion1CircularBound;
  }
  header = header && reader.ReadInteger(rows) && reader.ReadInteger(cols) && reader.ReadInteger(recordSize);
  if (!header) {
    ShowErrorAccumulated("Exception in TDisplacementGridBox.LoadFromStream, NR=" + IntText(rows) +
                         " NC=" + IntText(cols));
    return false;
  }
  // The records are copied into 50-byte dots and the counts size the lattice: a record that
  // does not fit a dot, or more dots than the rest of the stream holds, is a corrupt block.
  const int64_t dotCount = int64_t(rows) * cols;
  const int64_t remaining = reader.Remaining();
  const bool fits = rows >= 0 && cols >= 0 && recordSize > 0 && recordSize <= kDotRecordSize &&
                    (remaining >= 0 ? dotCount <= remaining / (2 * int64_t(recordSize)) : dotCount <= kMaxDotsUnknownLength);
  if (!fits) {
    ShowErrorAccumulated(kGridCorrupt);
    return false;
  }
  std::string records(size_t(dotCount * 2 * recordSize), '\0');
  for (int64_t k = 0; k < dotCount * 2; ++k)
    if (!reader.Read(records.data() + k * recordSize, size_t(recordSize))) {
      const int64_t inArray = k % (dotCount > 0 ? dotCount : 1);
      ShowErrorAccumulated("Exception in TDisplacementGridBox.LoadFromStream, X=" +
                           IntText(cols > 0 ? inArray % cols : 0) + " Y=" + IntText(cols > 0 ? inArray / cols : 0));
      return false;
    }

  if (version >= 2) Circular = circular;
  SetBounds(bounds[0], bounds[1], bounds[2], bounds[3]);
  SetNumberOfDotsRow(rows);
  SetNumberOfDotsCol(cols);
  const char* next = records.data();
  for (T2DDotsArray* a : {&Dots, &StartDots})
    for (int32_t j = 0; j < rows; ++j)
      for (int32_t i = 0; i < cols; ++i) {
        TDotPoint d = (*a)[size_t(i)][size_t(j)];
        std::memcpy(reinterpret_cast<char*>(&d), next, size_t(recordSize));
        next += recordSize;
        if (recordSize <= kRecordSizeWithoutVisible) d.Visible = 1;
        (*a)[size_t(i)][size_t(j)] = d;
      }

  bool changed = before.Cols != Cols || before.Rows != Rows;
  for (int32_t i = 0; i < Cols && !changed; ++i)
    for (int32_t j = 0; j < Rows && !changed; ++j) {
      const TDotPoint& a = Dots[size_t(i)][size_t(j)];
      const TDotPoint& b = before.Dots[size_t(i)][size_t(j)];
      changed = a.X != b.X || a.Y != b.Y || a.Pinned != b.Pinned || a.Value != b.Value;
    }
  if (changed) FireOnChange();
  return true;
}

void T2DEnvelopeDots::FireOnChange() {
  if (OnChange) OnChange(this);
}

void T2DEnvelopeDots::FireChange() {
  if (OnChange) OnChange(nullptr);
}

bool T2DEnvelopeDots::IsCorner(int32_t col, int32_t row) const {
  return (col == 0 || col == Cols - 1) && (row == 0 || row == Rows - 1);
}

}  // namespace chromlet
