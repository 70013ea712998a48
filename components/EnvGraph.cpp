/*
 * Holds the geometry and editing rules of an envelope curve editor as free functions over a
 * TEnvelopeDots and a TEnvGraphPlot. EnvGraphLayout comes first, since the pixel mappings, the hit
 * test, the drag and the release snap measure with the plot it fills. Drag, snap and nudge act on
 * SelectedDot and change nothing when it names no dot. The whole-curve edits clear Calculated.
 */
#include "components/EnvGraph.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

namespace chromlet {

namespace {

int32_t Saturate(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Keeps loops inside Dots even when Count is negative or above the limit.
int32_t Count(const TEnvelopeDots& c) { return std::clamp(c.Count, 0, kEnvGraphMaxDots); }

bool HasSelection(const TEnvelopeDots& c) { return c.SelectedDot >= 0 && c.SelectedDot < Count(c); }

}  // namespace

void EnvGraphLayout(TEnvGraphPlot& p, int32_t width, int32_t height, int32_t margin, int32_t numberOfButtons) {
  const int32_t buttons = numberOfButtons > 0 ? 56 : 0;
  // At least 1 pixel remains, so the mappings can divide by it. Width 400 with margin 10 and
  // buttons leaves 324, starting at 66.
  p.PlotWidth = std::max(1, Saturate(int64_t(width) - 2 * int64_t(margin) - buttons));
  p.PlotHeight = std::max(1, Saturate(int64_t(height) - 2 * int64_t(margin)));
  p.PlotLeft = Saturate(int64_t(buttons) + margin);
  p.PlotTop = margin;
}

int32_t EnvGraphColumn(const TEnvGraphPlot& p, int32_t x) {
  return Saturate(p.PlotLeft + int64_t(x) * p.PlotWidth / TEnvelopeDots::kMaxX);
}

int32_t EnvGraphRow(const TEnvGraphPlot& p, int32_t y) {
  // Rows grow downward, so y is subtracted from the zero row: on a bipolar plot 200 high, 32767
  // gives 100 - 99, one row below PlotTop.
  return Saturate(int64_t(p.PlotTop) + p.ZeroRow() - int64_t(y) * p.PlotHeight / p.Range());
}

int32_t EnvGraphXAt(const TEnvGraphPlot& p, int32_t column) {
  return p.PlotWidth <= 0 ? 0 : Saturate((int64_t(column) - p.PlotLeft) * TEnvelopeDots::kMaxX / p.PlotWidth);
}

int32_t EnvGraphYAt(const TEnvGraphPlot& p, int32_t row) {
  return p.PlotHeight <= 0 ? 0 : Saturate(int64_t(p.Range()) * (int64_t(p.PlotTop) + p.ZeroRow() - row) / p.PlotHeight);
}

int32_t EnvGraphDotAt(const TEnvelopeDots& curve, const TEnvGraphPlot& p, int32_t x, int32_t y) {
  int32_t result = -1;
  int64_t limit = 11;
  for (int32_t i = 0; i < Count(curve); ++i) {
    const int64_t d = std::llabs(int64_t(EnvGraphColumn(p, curve.Dots[i].X)) - x) +
                      std::llabs(int64_t(EnvGraphRow(p, curve.Dots[i].Y)) - y);
    if (d <= limit) {
      result = i;
      limit = d;
    }
  }
  return result;
}

bool EnvGraphNeedsReset(const TEnvelopeDots& curve) {
  // The count tests come first so that the index Count - 1 is valid when the last X is read.
  return curve.Count > kEnvGraphMaxDots || curve.Count < 2 || curve.Dots[curve.Count - 1].X < 1;
}

TEnvDragResult EnvGraphDragTo(TEnvelopeDots& curve, const TEnvGraphPlot& p, int32_t x, int32_t y) {
  if (!HasSelection(curve) || p.PlotWidth <= 0 || p.PlotHeight <= 0) return TEnvDragResult::Ignored;
  const int32_t k = curve.SelectedDot, n = Count(curve);
  // Left unclamped so that the removal test below can see how far outside the pixel lies; its x
  // limits allow half a plot width on either side.
  int64_t f = (int64_t(x) - p.PlotLeft) * TEnvelopeDots::kMaxX / p.PlotWidth;
  int64_t g = int64_t(p.Range()) * (int64_t(p.PlotTop) + p.ZeroRow() - y) / p.PlotHeight;
  const bool end = k == 0 || k == n - 1;
  if (!((g >= -50000 && g <= 50000 && f >= -8192 && f <= 24576) || end)) {
    curve.DeleteDot(k);
    // With the selection cleared, further moves of the same drag are ignored.
    curve.SelectedDot = -1;
    return TEnvDragResult::Deleted;
  }
  // The left neighbour is applied second and wins if both limits clash. Between dots at 4000 and
  // 8000, a drag to 9000 stops at 7999.
  if (k + 1 < n && f >= curve.Dots[k + 1].X) f = int64_t(curve.Dots[k + 1].X) - 1;
  if (k > 0 && f <= curve.Dots[k - 1].X) f = int64_t(curve.Dots[k - 1].X) + 1;
  if (f < 0) f = 0;
  g = std::clamp<int64_t>(g, -TEnvelopeDots::kMaxY, TEnvelopeDots::kMaxY);
  if (g < 0 && !curve.Bipolar) g = 0;
  curve.Dots[k].X = int32_t(std::min<int64_t>(f, TEnvelopeDots::kMaxX));
  curve.Dots[k].Y = int32_t(g);
  return TEnvDragResult::Moved;
}

void EnvGraphSnapOnRelease(TEnvelopeDots& curve, const TEnvGraphPlot& p) {
  if (!HasSelection(curve) || p.PlotHeight <= 0) return;
  // At height 200 the band is 655: a y of 600 becomes 0, while 655 stays.
  const int32_t band = 131072 / p.PlotHeight;
  int32_t& y = curve.Dots[curve.SelectedDot].Y;
  if (-band < y && y < band) y = 0;
}

bool EnvGraphNudge(TEnvelopeDots& curve, int32_t dx, int32_t dy) {
  if (!HasSelection(curve)) return false;
  const int32_t k = curve.SelectedDot, n = Count(curve);
  int64_t x = int64_t(curve.Dots[k].X) + dx, y = int64_t(curve.Dots[k].Y) + dy;
  // In a gap under 20 units both limits cannot hold; the left one, applied second, decides.
  if (k + 1 < n) x = std::min<int64_t>(x, int64_t(curve.Dots[k + 1].X) - 10);
  if (k > 0) x = std::max<int64_t>(x, int64_t(curve.Dots[k - 1].X) + 10);
  curve.Dots[k].X = int32_t(std::clamp<int64_t>(x, 0, TEnvelopeDots::kMaxX));
  curve.Dots[k].Y = int32_t(std::clamp<int64_t>(y, curve.Bipolar ? -TEnvelopeDots::kMaxY : 0, TEnvelopeDots::kMaxY));
  return true;
}

// Half the divisor is added to round: 8192 reads as 128, which EnvGraphEditToX turns into 8224,
// not back into 8192. A typed 128 still reads back as 128.
int32_t EnvGraphXToEdit(int32_t x) { return Saturate((int64_t(x) * 255 + 8192) / 16384); }
int32_t EnvGraphYToEdit(int32_t y) { return Saturate((int64_t(y) * 255 + 16383) / 32767); }
int32_t EnvGraphEditToX(int32_t v) { return (std::clamp(v, 0, 255) * 16384 + 127) / 255; }
int32_t EnvGraphEditToY(int32_t v) { return (std::clamp(v, 0, 255) * 32767 + 127) / 255; }

std::string EnvGraphValuesText(const TEnvelopeDots& curve) {
  if (!HasSelection(curve)) return {};
  const TEnvelopeDot& d = curve.Dots[curve.SelectedDot];
  return std::to_string(EnvGraphXToEdit(d.X)) + " / " + std::to_string(EnvGraphYToEdit(d.Y));
}

void EnvGraphResetFirstDot(TEnvelopeDots& curve) {
  if (curve.Count < 1) return;
  TEnvelopeDot& d = curve.Dots[0];
  d.X = 0;
  switch (curve.Kind) {
    case 0: case 1: d.Y = 0; break;
    case 2: d.Y = 16387; break;
    case 3: d.Y = 32767; break;
    default: break;
  }
}

void EnvGraphResetLastDot(TEnvelopeDots& curve) {
  if (curve.Count < 1 || curve.Count > kEnvGraphMaxDots) return;
  TEnvelopeDot& d = curve.Dots[curve.Count - 1];
  d.X = TEnvelopeDots::kMaxX;
  // Kind 0 alone gets a different height here than at the first dot, 32767 against 0. With another
  // Kind than these four only X moves.
  switch (curve.Kind) {
    case 0: d.Y = 32767; break;
    case 1: d.Y = 0; break;
    case 2: d.Y = 16387; break;
    case 3: d.Y = 32767; break;
    default: break;
  }
}

void EnvGraphReset(TEnvelopeDots& curve) {
  // Dots past the second stay in the array but no longer count, and a selection of one lapses in
  // HasSelection.
  curve.Count = 2;
  curve.Dots[0].X = 0;
  curve.Dots[0].Y = 0;
  curve.Dots[1].X = TEnvelopeDots::kMaxX;
  curve.Dots[1].Y = 0;
  curve.Calculated = false;
}

void EnvGraphInvert(TEnvelopeDots& curve) {
  for (int32_t i = 0; i < Count(curve); ++i) curve.Dots[i].Y = -curve.Dots[i].Y;
  curve.Calculated = false;
}

void EnvGraphReverse(TEnvelopeDots& curve) {
  const int32_t n = Count(curve);
  for (int32_t i = 0, j = n - 1; i < j; ++i, --j) std::swap(curve.Dots[i], curve.Dots[j]);
  // Mirroring restores ascending X after the swap: 0, 4000, 16384 becomes 0, 12384, 16384.
  for (int32_t i = 0; i < n; ++i) curve.Dots[i].X = TEnvelopeDots::kMaxX - curve.Dots[i].X;
  curve.Calculated = false;
}

void EnvGraphFadeIn(TEnvelopeDots& curve) {
  for (int32_t i = 0; i < Count(curve); ++i)
    curve.Dots[i].Y = Saturate(int64_t(curve.Dots[i].Y) * curve.Dots[i].X / TEnvelopeDots::kMaxX);
  curve.Calculated = false;
}

void EnvGraphFadeOut(TEnvelopeDots& curve) {
  for (int32_t i = 0; i < Count(curve); ++i)
    curve.Dots[i].Y =
        Saturate(int64_t(curve.Dots[i].Y) * (TEnvelopeDots::kMaxX - int64_t(curve.Dots[i].X)) / TEnvelopeDots::kMaxX);
  curve.Calculated = false;
}

bool EnvGraphDouble(TEnvelopeDots& curve) {
  const int32_t n = curve.Count;
  if (n < 0 || 2 * n > kEnvGraphMaxDots) return false;
  for (int32_t i = 0; i < n; ++i) {
    curve.Dots[i + n] = curve.Dots[i];
    curve.Dots[i].X /= 2;
    // The halved X also places the copy: dots at 0 and 16384 become 0, 8192, 8192, 16384, so two
    // dots share the seam.
    curve.Dots[i + n].X = curve.Dots[i].X + 8192;
  }
  curve.Count = 2 * n;
  curve.Calculated = false;
  return true;
}

}  // namespace chromlet
