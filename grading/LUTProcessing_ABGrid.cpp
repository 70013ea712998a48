/*
 * Displaces the two colour coordinates of LUT nodes through one or two grids, weighted by
 * lightness, and shifts lightness by the value the grids return. Process converts to the custom
 * model, prepares private copies of the grids, then takes each node through tonal weight, lookup,
 * mixing and a lightness curve. With one grid, Highlights serves both tonal ends; with two,
 * Shadows takes the dark side. The hue range methods edit the Highlights grid directly. Grid
 * positions are ten times the model's units, hence the scaling around the lookups.
 */
#include "grading/LUTProcessing_ABGrid.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/DebugShowMessage.h"
#include "core/ParallelLoops.h"
#include "grading/models/DisplacementGridDots.h"
#include "lut/LUTProcessing.h"

namespace chromlet {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// One grid's lookup in the current view: the moved position, its value and the selection
// weight (view modes 2 and 5 only).
struct TGridLookup {
  T2DEnvelopeDots* grid;
  uint8_t viewMode;
  int32_t col, row;  // the dot of view mode 5, -1 when this grid has none

  float Run(float& x, float& y, float& weight) const {
    weight = 0;
    if (viewMode == 2) return grid->InterpolationSelection(x, y, weight);
    if (viewMode == 5) {
      // A grid that does not hold the selected dot still moves the colour, but its weight stays 0.
      if (col < 0 || row < 0) return grid->Interpolation(x, y);
      return grid->DotWeight(x, y, col, row, weight);
    }
    return grid->Interpolation(x, y);
  }
};

}  // namespace

TABGridAdjustments::TABGridAdjustments(TControlledParameter* owner, TParameterList* list)
    : TLUTProcessingUnit(owner, list, "ABGrid", "A/B"),
      Enabled(new TControlledParameterInteger(this, ParameterList.get(), "Enabled", 0)),
      Highlights(new TControlledParameterGrid(this, ParameterList.get(), "Highlights", 9, 9, -1000, 1000, -1000, 1000)),
      Shadows(new TControlledParameterGrid(this, ParameterList.get(), "Shadows", 9, 9, -1000, 1000, -1000, 1000)),
      HSThreshold(new TControlledParameterSingle(this, ParameterList.get(), "HSThreshold", 0.5f)),
      AffectShadows(new TControlledParameterInteger(this, ParameterList.get(), "AffectShadows", 1)),
      AffectHighlights(new TControlledParameterInteger(this, ParameterList.get(), "AffectHighlights", 1)),
      Double(new TControlledParameterInteger(this, ParameterList.get(), "Double", 0)),
      LumaMode(new TControlledParameterInteger(this, ParameterList.get(), "LumaMode", 0)),
      Brightness(new TControlledParameterSingle(this, ParameterList.get(), "Brightness", 0.5f)) {
  ColorModel = lcsCustom;
}

std::string TABGridAdjustments::ClassName() const { return "TABGridAdjustments"; }

// A brightness away from 0.5 counts as work even with the grids switched off, since Process can
// apply it without them.
bool TABGridAdjustments::IsActive() { return Enabled->GetBoolean() || Brightness->Value() != 0.5f; }

void TABGridAdjustments::SetEnabled(bool flag) { Enabled->SetBoolean(flag); }

void TABGridAdjustments::ResetGrids() {
  Highlights->Grid->ResetToStart();
  Shadows->Grid->ResetToStart();
}

void TABGridAdjustments::MapColorThroughHighlights(const THSLPixel128& hsl, THSLPixel128& result) {
  float l100, p, q, fourth;
  HSLToHSLXY(hsl, l100, p, q, fourth);
  float x = p * 10, y = q * 10;
  // Only the moved position is used; the returned value is dropped, so the lightness passes
  // through.
  Highlights->Grid->Interpolation(x, y);
  HSLXYToHSL(l100, x / 10, y / 10, result.H, result.S, result.L);
  result.A = hsl.A;
}

namespace {

// The % operator keeps the sign of k, so n is added and the remainder taken again: k = -1 with n =
// 16 gives 15. n must be positive.
int32_t Modulo(int32_t k, int32_t n) { return ((k % n) + n) % n; }

}  // namespace

void TABGridAdjustments::RotateHueRange(int32_t fromDeg, int32_t toDeg, float feather, int32_t angleDeg) {
  T2DEnvelopeDots& grid = *Highlights->Grid;
  const int32_t n = grid.Cols;
  if (n <= 0 || grid.Rows <= 0) return;
  const auto first = static_cast<int32_t>(std::floor(static_cast<double>(fromDeg) * n / 360));
  const auto last = static_cast<int32_t>(std::ceil(static_cast<double>(toDeg) * n / 360));
  const float f = (static_cast<float>(fromDeg) + static_cast<float>(toDeg)) / 2 / 360;
  for (int32_t spoke = first; spoke <= last; ++spoke) {
    const int32_t k = Modulo(spoke, n);
    float g = static_cast<float>(k) / static_cast<float>(n);
    // Brings the spoke within half a turn of the range's centre f, so that a range across 0
    // degrees is measured the short way round: with 16 spokes and f = 0, spoke 15 becomes -0.0625.
    if (f + 0.5f < g) g -= 1;
    if (f - 0.5f > g) g += 1;
    TDotPoint& dot = grid.Dots[size_t(k)][size_t(grid.Rows - 1)];
    // Feather 1 turns the spokes by angleDeg alone; smaller values add part of the distance from
    // the centre. For -0.0625, feather 0.5 and 10 degrees the turn is -11.25 + 10 = -1.25 degrees.
    dot.Rotate(((g - f) * (1 - feather) + static_cast<float>(angleDeg) / 360) * 2 * kPi);
  }
  grid.Dirty = true;
}

void TABGridAdjustments::ScaleHueRange(float strength, float scale, float radiusTo, float radiusFrom, float hueTo,
                                       float hueFrom) {
  T2DEnvelopeDots& grid = *Highlights->Grid;
  // Positions are read below, so the untouched dots have to be brought up to date first.
  grid.InterpolateUntouchedDots();
  const int32_t n = grid.Cols, r = grid.Rows;
  if (n <= 0 || r < 2) return;
  const auto first = static_cast<int32_t>(std::floor(n * hueFrom / 360));
  const auto last = static_cast<int32_t>(std::ceil(n * hueTo / 360));
  auto l = static_cast<int32_t>(std::floor((r - 1) * radiusFrom / 100));
  auto m = std::min(static_cast<int32_t>(std::ceil((r - 1) * radiusTo / 100)), r - 1);
  if (m < l) l = m - 1;
  // Only the two limit rings are written, not those between them, and an inner limit of 0 becomes
  // ring 1. With 9 rows and 25 to 75 percent these are rings 6 and 2.
  const int32_t rings[2] = {m, l == 0 ? 1 : l};
  for (int32_t spoke = first; spoke <= last; ++spoke) {
    auto& column = grid.Dots[size_t(Modulo(spoke, n))];
    // A copy, because the first ring may be the outermost one and the second must still see the
    // old position.
    const TDotPoint outer = column[size_t(r - 1)];
    for (int32_t ring : rings) {
      if (ring < 0 || ring >= r) continue;
      TDotPoint& dot = column[size_t(ring)];
      const float x = static_cast<float>(dot.X), y = static_cast<float>(dot.Y);
      // Strength 0.5 and scale 0.5 take x = 100 with an outer X of 400 to 50 + 100 = 150.
      dot.X = static_cast<int32_t>(std::nearbyint((1 - strength) * x + strength * scale * static_cast<float>(outer.X)));
      dot.Y = static_cast<int32_t>(std::nearbyint((1 - strength) * y + strength * scale * static_cast<float>(outer.Y)));
      dot.Pinned = 1;
    }
  }
  grid.Dirty = true;
}

// Rises smoothly from 0 at lightness 0 to 1 at 100, passing 0.5 at 50 when the exponent is 1.
// Lightness must not be negative, because pow gives NaN for a negative base with a fractional
// exponent.
float TABGridAdjustments::TonalWeight(float lightness, float exponent) {
  return 0.5f + 0.5f * std::sin(kPi / 2 * -std::cos(kPi * std::pow(lightness / 100.0f, exponent)));
}

void TABGridAdjustments::Process(T3DLut* src, T3DLut* dst, const TColorModelPreferences& prefs) {
  if (src == nullptr || dst == nullptr) return;
  const int n = src->NumLevels;
  ProcessColorModelConversion(src, dst, lcsCustom, &prefs);
  dst->ColorModelPreferences = prefs;
  if (dst->NumLevels != n || dst->PlaneR == nullptr) return;
  try {
    const uint8_t view = ViewMode;
    const bool selectionView = view == 2 || view == 5;
    const bool enabled = Enabled->GetBoolean();
    const bool s = (AffectShadows->GetBoolean() && enabled) || selectionView;
    const bool h = (AffectHighlights->GetBoolean() && enabled) || selectionView;
    // Brightness 0.5 is neutral; 0.75 gives an offset of -0.5, which raises u by 0.5 below.
    const float offset = NoLogInput ? 1.0f - 2.0f * Brightness->Value() : 0.0f;
    // Threshold 0.5 gives exponent 1; 0 gives 0.25 and 1 gives 4, which moves the even mix from
    // lightness 50 to about 6 or 84.
    const float e = std::pow(4.0f, 2.0f * HSThreshold->Value() - 1.0f);
    const bool twoGrids = Double->GetBoolean();
    const int lumaMode = LumaMode->Value();
    T2DEnvelopeDots* selection = SelectionGrid;
    auto lookupOf = [&](T2DEnvelopeDots* grid) {
      const bool chosen = selection == grid && selection != nullptr;
      return TGridLookup{grid, view, chosen ? selection->CurrentCol : -1, chosen ? selection->CurrentRow : -1};
    };
    const int64_t count = dst->NodeCount();
    TGridLookup high = lookupOf(Highlights->Grid.get());
    TGridLookup shadow = lookupOf(Shadows->Grid.get());
    // The loop threads read copies; a grid the loop interpolates in has its dots brought up to
    // date first, as its first lookup would.
    auto interpolates = [&](const TGridLookup& lookup, bool used) {
      // This has to mirror the branches of Run and the conditions in the loop. A lookup that
      // interpolates without being announced here would meet dots that were not refreshed, while
      // several threads share the grid.
      return used && count > 0 && view != 14 && view != 2 && !(view == 5 && lookup.col >= 0 && lookup.row >= 0);
    };
    T2DEnvelopeDots highGrid = GridForLookups(*high.grid, interpolates(high, twoGrids ? h : s || h));
    T2DEnvelopeDots shadowGrid = GridForLookups(*shadow.grid, interpolates(shadow, twoGrids && s));
    high.grid = &highGrid;
    shadow.grid = &shadowGrid;
    ParallelForEach(count, dst->NumLevelsRH, [&](int64_t i) {
      float l = std::max(dst->PlaneR[i], 0.0f);
      const float x = dst->PlaneG[i], y = dst->PlaneB[i];
      const float w0 = TonalWeight(l, e);
      if (view == 14) {
        dst->PlaneR[i] = w0;
        dst->PlaneG[i] = 0.5f;
        dst->PlaneB[i] = 1.0f - w0;
        return;
      }
      // With one grid k is w0 for highlights only, 1 - w0 for shadows only, 1 for both and 0 for
      // neither. Two grids are mixed by w0 further down and do not use k.
      float k = w0;
      if (twoGrids) k = 1;
      if (s && !h) k = 1 - k;
      if (s && h) k = 1;
      if (!s && !h) k = 0;
      const float px = 10.0f * x, py = 10.0f * y;
      float nx, ny, v, weight = 0;
      if (!twoGrids) {
        float qx = px, qy = py;
        v = 0;
        if (s || h) v = high.Run(qx, qy, weight);
        nx = (k * qx + (1 - k) * px) / 10.0f;
        ny = (k * qy + (1 - k) * py) / 10.0f;
        v *= k;
      } else {
        float hx = px, hy = py, sx = px, sy = py, vh = 0, vs = 0, wh = 0, ws = 0;
        // A side that is switched off keeps the input position and value 0 but still takes part in
        // the mix: w0 = 0.25 with hx = 40 and sx = 20 gives 25, or 2.5 after the division.
        if (h) vh = high.Run(hx, hy, wh);
        if (s) vs = shadow.Run(sx, sy, ws);
        nx = (w0 * hx + (1 - w0) * sx) / 10.0f;
        ny = (w0 * hy + (1 - w0) * sy) / 10.0f;
        v = w0 * vh + (1 - w0) * vs;
        weight = w0 * wh + (1 - w0) * ws;
      }
      const float u = v / 127.0f - offset;
      if (selectionView) {
        l = 100.0f * weight;
      } else if (lumaMode == 0) {
        // Both branches keep 0 and 100 fixed and blend towards a cubic: l = 50 goes to 68.75 for u
        // = 0.5 and to 31.25 for u = -0.5.
        if (u > 0)
          l = (1 - u) * l + u * ((l - 100) * (l - 100) * (l - 100) / 10000.0f + 100);
        else
          l = 100 - (100 - l) * (1 + u) + u * (100 - l * l * l / 10000.0f);
        l = std::max(l, 0.0f);
      } else if (lumaMode == 1) {
        l = std::clamp(l * std::exp2(u / 1.5f), 0.0f, 100.0f);
      } else if (lumaMode == 2) {
        l = std::max(l + 20 * u, 0.0f);
      } else if (lumaMode == 3) {
        // A negative u sets a ceiling of 100 + 100u and a positive one a floor of 100u; lightness
        // beyond it moves halfway back. u = -0.4 takes 80 to 70, and u = 0.4 takes 20 to 30.
        if (u < 0 && 100 * u + 100 < l)
          l = (100 * u + 100) / 2 + l / 2;
        else if (u > 0 && 100 * u > l)
          l = 100 * u / 2 + l / 2;
      }
      dst->PlaneR[i] = l;
      dst->PlaneG[i] = nx;
      dst->PlaneB[i] = ny;
    });
    // The tonal view wrote its weights as direct channel values, so the result is marked as RGB
    // and no longer as the custom model.
    if (view == 14 && count > 0) dst->ColorSpace = lcsProfileRGB;
  } catch (...) {
    ShowMessageThreadSafe("Exception in ProcessTransform 1");
  }
}

}  // namespace chromlet
