#include "colour/RGBLabXYZGamut.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "colour/RGBLabXYZ_internal.h"

namespace chromlet {

std::array<bool, kGamutTableCount> GamutLimitEnabled = {true, true, true, true,
                                                        true, true, true, true};

namespace {

using namespace colour_internal;

constexpr double kPi = 3.14159265358979323846;
constexpr double kStepOf = 0.05;       // entries are multiples of this, rounded up
constexpr double kMarchStep = 4.0;     // first coarse exit along the ray, then bisection
constexpr int kBisections = 7;         // 4 / 2^7 = 0.031 < kStepOf
constexpr double kCubeSlack = 1e-6;    // white lands a hair outside through the matrices
constexpr double kSearchLimit = 260.0; // beyond every model's largest plane radius
// At M = 0 the MABe inverse maps every radius to black; its forward never leaves about 110.
constexpr double kMABeReach = 110.0;

bool InCube(double R, double G, double B) {
  return R >= -kCubeSlack && G >= -kCubeSlack && B >= -kCubeSlack && R <= 1 + kCubeSlack &&
         G <= 1 + kCubeSlack && B <= 1 + kCubeSlack;
}

// Whether the table's model maps the plane point at (L, radius, direction) into the cube.
bool Inside(TGamutTable table, double L, double radius, double sinT, double cosT) {
  const double X = radius * sinT, Y = radius * cosT;
  double R = 0, G = 0, B = 0;
  switch (table) {
    case gtLXY: LXYToRGBRaw(L, X, Y, R, G, B); break;
    case gtMXY: MXYToRGBRaw(L, X, Y, R, G, B); break;
    case gtMXYe: MXYeToRGBRaw(L, X, Y, R, G, B); break;
    case gtMABe: MABeToRGBRaw(L, X, Y, R, G, B); break;
    case gtLab: LabToLinearRGBRaw(L, X, Y, R, G, B); break;
    case gtHSP:
    case gtHSP3:
    case gtHSPItten: {
      // HSP is shared by HSPn (S = r) and HSP (S = sqrt r): the table keeps HSPn's, the larger.
      const double x = X / 100, y = Y / 100, r = std::sqrt(x * x + y * y);
      const bool itten = table == gtHSPItten;
      const double H = HSPPlaneHue(x, y, itten ? -0.52359877559829887 : kPi / 4);
      const double S = table == gtHSP ? r : std::sqrt(r);
      HSPCore(H, 1 - S, LumaOfL(L),
              itten ? THSPSectors::Itten
                    : (table == gtHSP3 ? THSPSectors::Squared : THSPSectors::Standard),
              R, G, B);
      break;
    }
  }
  return InCube(R, G, B);
}

float CellLimit(TGamutTable table, double L, double turn) {
  const double sinT = std::sin(2 * kPi * turn), cosT = std::cos(2 * kPi * turn);
  const bool hsp = table >= gtHSP;
  const double top = hsp ? 100.0 : (table == gtMABe ? kMABeReach : kSearchLimit);  // HSP: S <= 1
  double lo = 0, hi = -1;
  for (double r = kMarchStep; r < top + kMarchStep; r += kMarchStep) {
    r = std::min(r, top);
    if (!Inside(table, L, r, sinT, cosT)) {
      hi = r;
      break;
    }
    lo = r;
  }
  if (hi < 0) return hsp ? kGamutUnlimited : static_cast<float>(top);
  for (int i = 0; i < kBisections; ++i) {
    const double mid = (lo + hi) / 2;
    (Inside(table, L, mid, sinT, cosT) ? lo : hi) = mid;
  }
  const double steps = std::max(1.0, std::ceil(hi / kStepOf - 1e-9));
  return static_cast<float>(steps * kStepOf);
}

// Truncation towards zero into first..last; not-a-number counts as first.
int TruncClamped(double v, int first, int last) {
  if (!(v >= first)) return first;
  if (v >= last) return last;
  return static_cast<int>(v);
}

// The Lab gamut's chroma peaks on the cube's edges (yellow is a sharp corner of it), between the
// lightnesses and hues the entries stand for: each entry a colour of an edge falls in, and the
// neighbour a rounding of its hue may pick, holds at least that colour's chroma, so no colour
// inside the cube is shortened.
void RaiseLabTableAlongCubeEdges(float* data) {
  constexpr int kSamples = 1 << 14;
  static const double corners[8][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0},
                                       {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
  auto raise = [data](int row, int col, double chroma) {
    const double steps = std::ceil((chroma + 1e-4) / kStepOf);
    float& entry = data[static_cast<std::size_t>(row) * kGamutColumns + col];
    entry = std::max(entry, static_cast<float>(steps * kStepOf));
  };
  for (int from = 0; from < 8; ++from)
    for (int axis = 0; axis < 3; ++axis) {
      if (corners[from][axis] != 0) continue;  // each edge once, from its lower end
      for (int k = 0; k <= kSamples; ++k) {
        double rgb[3] = {corners[from][0], corners[from][1], corners[from][2]};
        rgb[axis] = static_cast<double>(k) / kSamples;
        double L, a, b;
        LinearRGBToLabRaw(rgb[0], rgb[1], rgb[2], L, a, b);
        const double chroma = std::sqrt(a * a + b * b);
        double hue = std::atan2(a, b) / (2 * kPi);
        if (hue < 0) hue += 1;
        const int row = TruncClamped(L * 511.0 / 100.0, 0, 510);
        for (double nudge : {-1e-6, 0.0, 1e-6}) {
          double h = hue + nudge;
          if (h < 0) h += 1;
          if (h >= 1) h -= 1;
          raise(row, TruncClamped(h * 512.0, 0, 511), chroma);
        }
      }
    }
  for (int r = 0; r < kGamutRows; ++r)
    data[static_cast<std::size_t>(r) * kGamutColumns + kGamutColumns - 1] =
        data[static_cast<std::size_t>(r) * kGamutColumns];
}

void BuildRows(TGamutTable table, float* data, int firstRow, int lastRow) {
  for (int r = firstRow; r < lastRow; ++r) {
    const double L = r * 100.0 / 511.0;
    float* row = data + static_cast<std::size_t>(r) * kGamutColumns;
    for (int c = 0; c < kGamutColumns - 1; ++c) row[c] = CellLimit(table, L, c / 512.0);
    row[kGamutColumns - 1] = row[0];
  }
}

struct TTableSlot {
  std::once_flag once;
  std::unique_ptr<float[]> data;
};

std::array<TTableSlot, kGamutTableCount>& Slots() {
  static std::array<TTableSlot, kGamutTableCount> slots;
  return slots;
}

void BuildTable(TGamutTable table, TTableSlot& slot) {
  slot.data = std::make_unique<float[]>(static_cast<std::size_t>(kGamutRows) * kGamutColumns);
  const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  std::vector<std::thread> pool;
  const int band = (kGamutRows + static_cast<int>(workers) - 1) / static_cast<int>(workers);
  try {
    for (unsigned w = 1; w < workers; ++w) {
      const int first = static_cast<int>(w) * band, last = std::min(kGamutRows, first + band);
      if (first < last) pool.emplace_back(BuildRows, table, slot.data.get(), first, last);
    }
  } catch (...) {
    // Threads may be unavailable; the calling thread then builds the remaining rows itself.
  }
  const int doneByPool = static_cast<int>(pool.size());
  BuildRows(table, slot.data.get(), 0, std::min(kGamutRows, band));
  for (auto& t : pool) t.join();
  for (int w = doneByPool + 1; w < static_cast<int>(workers); ++w)
    BuildRows(table, slot.data.get(), std::min(kGamutRows, w * band),
              std::min(kGamutRows, (w + 1) * band));
  if (table == gtLab) RaiseLabTableAlongCubeEdges(slot.data.get());
}

}  // namespace

const float* GamutLimitTable(TGamutTable table) {
  TTableSlot& slot = Slots()[table & 7];
  std::call_once(slot.once, [&] { BuildTable(static_cast<TGamutTable>(table & 7), slot); });
  return slot.data.get();
}

float GamutLimitLookup(float L, float hue, TGamutTable table) {
  const float* t = GamutLimitTable(table);
  const int r = TruncClamped(static_cast<double>(L) * 511.0 / 100.0, 0, 510);
  double h = hue;
  if (h < 0) h += 1;
  const int c = TruncClamped(h * 512.0, 0, 511);
  const int c1 = (c + 1) % 512;
  auto at = [t](int row, int col) { return t[static_cast<std::size_t>(row) * kGamutColumns + col]; };
  float limit = std::max({at(r, c), at(r, c1), at(r + 1, c), at(r + 1, c1)});
  if (r > 0) limit = std::max({limit, at(r - 1, c), at(r - 1, c1)});
  if (c > 0) limit = std::max(limit, at(r, c - 1));
  return limit;
}

void GamutLimitXY(float L, float& X, float& Y, TGamutTable table) {
  const double h = std::atan2(static_cast<double>(X), static_cast<double>(Y)) / (2 * kPi);
  const float limit = GamutLimitLookup(L, static_cast<float>(h), table);
  const double d = std::sqrt(static_cast<double>(X) * X + static_cast<double>(Y) * Y);
  if (d > limit) {
    const double k = limit / d;
    X = static_cast<float>(X * k);
    Y = static_cast<float>(Y * k);
  }
}

void GamutLimitPolar(float& Hue, float& Chroma, float L, TGamutTable table) {
  const float limit = GamutLimitLookup(L, Hue, table);
  if (Chroma > limit) Chroma = limit;
}

}  // namespace chromlet
