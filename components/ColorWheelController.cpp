/*
 * Computes a wheel's plot geometry, converts its dot between integer coordinates and fractions of
 * the bounds, and moves the dot within them. SetWheelSubValue inverts WheelSubValue up to
 * rounding. Sums and products are widened to 64 bits or double and saturated on the way back to
 * int32.
 */
#include "components/ColorWheelController.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace chromlet {

namespace {

int32_t Saturate(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int32_t Nearest(double v) { return Saturate(int64_t(std::nearbyint(std::clamp(v, -2147483648.0, 2147483647.0)))); }

}  // namespace

void CalcWheelPlot(TGridPlot& p, bool hasCaption) {
  const int64_t spanX = int64_t(p.MaxX) - p.MinX, spanY = int64_t(p.MaxY) - p.MinY;
  p.PlotWidth = Saturate(int64_t(p.Width) - 2 * int64_t(p.Margin));
  p.PlotHeight = Saturate(int64_t(p.Height) - 2 * int64_t(p.Margin) - (hasCaption ? kWheelCaptionHeight : 0));
  p.OriginX = spanX < 1 ? 0 : Saturate(int64_t(p.Width) * -int64_t(p.MinX) / spanX);
  // With Height 215, margin 5, a caption and Y from -100 to 100, PlotHeight is 190 and OriginY is
  // 95 + 5 + 15 = 115. A reversed Y range is accepted, a reversed X range gives origin 0.
  p.OriginY = spanY == 0 ? 0
                         : Saturate(-int64_t(p.MinY) * p.PlotHeight / spanY + p.Margin +
                                    (hasCaption ? kWheelCaptionHeight : 0));
  p.Rotated = false;
}

float WheelSubValue(const TCWDotPoint& point, const TGridPlot& b, int32_t index) {
  // One empty range makes all three sub-values 0, brightness included.
  if (b.MinX == b.MaxX || b.MinY == b.MaxY) return 0.0f;
  if (index == 2) return float((double(point.Brightness) + 128) / 256);
  if (index == 1) return float((double(point.Y) - b.MinY) / (double(b.MaxY) - b.MinY));
  return float((double(point.X) - b.MinX) / (double(b.MaxX) - b.MinX));
}

bool SetWheelSubValue(TCWDotPoint& point, const TGridPlot& b, int32_t index, float value) {
  // NaN is tested first because std::clamp would let it through.
  const double v = std::isnan(value) ? 0.0 : std::clamp(double(value), 0.0, 1.0);
  const TCWDotPoint before = point;
  if (index == 2)
    point.Brightness = Nearest(v * 256 - 128);
  else if (index == 1)
    point.Y = Nearest(v * (double(b.MaxY) - b.MinY) + b.MinY);
  else
    point.X = Nearest(v * (double(b.MaxX) - b.MinX) + b.MinX);
  // Compared after rounding, so a change too small to reach another integer reports false.
  return point.X != before.X || point.Y != before.Y || point.Brightness != before.Brightness;
}

void MoveWheelPoint(TCWDotPoint& point, const TGridPlot& b, int32_t dx, int32_t dy, int32_t dv) {
  if (b.MaxY < b.MinY) dy = -dy;
  // std::clamp needs ordered limits, hence min and max for reversed bounds.
  point.X = Saturate(std::clamp<int64_t>(int64_t(point.X) + dx, std::min(b.MinX, b.MaxX), std::max(b.MinX, b.MaxX)));
  point.Y = Saturate(std::clamp<int64_t>(int64_t(point.Y) + dy, std::min(b.MinY, b.MaxY), std::max(b.MinY, b.MaxY)));
  point.Brightness = Saturate(std::clamp<int64_t>(int64_t(point.Brightness) + dv, -128, 128));
}

}  // namespace chromlet
