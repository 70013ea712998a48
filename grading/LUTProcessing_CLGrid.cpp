/*
 * Moves colours by two displacement grids that share the lightness axis, or shows the weight of
 * grid dots as lightness. Process converts to the custom colour model, turns and scales the colour
 * plane into grid coordinates, looks up both grids from the same starting point, then turns the
 * summed shifts back into the node. CLGridAxisScale supplies a scale that suits the rotation.
 */
#include "grading/LUTProcessing_CLGrid.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "core/DebugShowMessage.h"
#include "core/ParallelLoops.h"
#include "grading/models/DisplacementGridDots.h"
#include "lut/LUTProcessing.h"

namespace chromlet {

TCLGridAdjustments::TCLGridAdjustments(TControlledParameter* owner, TParameterList* list)
    : TLUTProcessingUnit(owner, list, "CLGrid", "C/L"),
      Enabled(new TControlledParameterInteger(this, ParameterList.get(), "Enabled", 0)),
      AL(new TControlledParameterGrid(this, ParameterList.get(), "AL", 9, 9, -1000, 1000, 0, 1000)),
      BL(new TControlledParameterGrid(this, ParameterList.get(), "BL", 9, 9, -1000, 1000, 0, 1000)),
      GridRotation(new TControlledParameterSingle(this, ParameterList.get(), "GridRotation", 0.5f)) {
  ColorModel = lcsCustom;
}

std::string TCLGridAdjustments::ClassName() const { return "TCLGridAdjustments"; }

bool TCLGridAdjustments::IsActive() { return Enabled->GetBoolean(); }

void TCLGridAdjustments::SetEnabled(bool flag) { Enabled->SetBoolean(flag); }

void TCLGridAdjustments::Process(T3DLut* src, T3DLut* dst, const TColorModelPreferences& prefs) {
  if (src == nullptr || dst == nullptr) return;
  const uint8_t view = ViewMode;
  const bool weightView = view == 3 || view == 4 || view == 6 || view == 7;
  // The dot weight views run even with the step disabled, while views 2 and 5 pass the source
  // through even with it enabled.
  if (!((Enabled->GetBoolean() && view != 2 && view != 5) || weightView)) {
    dst->CopyFrom(src);
    return;
  }
  const int n = src->NumLevels;
  ProcessColorModelConversion(src, dst, lcsCustom, &prefs);
  if (dst->NumLevels != n || dst->PlaneR == nullptr) return;
  const int64_t side = n;
  // Splits the flat node index, with R running fastest: for side 33, index 1123 is R 1, G 1, B 1.
  auto report = [side](int64_t i) {
    ShowMessageThreadSafe("Exception in ProcessCLGrid R=" + std::to_string(i % side) + " G=" +
                          std::to_string(i / side % side) + " B=" + std::to_string(i / side / side));
  };
  try {
    const float theta = (GridRotation->Value() - 0.5f) * std::numbers::pi_v<float>;
    const float s = std::sin(theta), c = std::cos(theta), k = AxisScale;
    const int64_t count = dst->NodeCount();
    const bool oneDot = view == 6 || view == 7;
    // The current column and row mean something only if the selection belongs to the grid on view.
    // Otherwise -1 leaves the weight, and so the lightness, at 0.
    const bool chosen = SelectionGrid == (view == 3 || view == 6 ? AL->Grid.get() : BL->Grid.get());
    const int32_t col = chosen ? SelectionGrid->CurrentCol : -1, row = chosen ? SelectionGrid->CurrentRow : -1;
    // The loop threads read copies; the grids of the grade (not of the weight views) have their
    // dots brought up to date first, as their first lookup would.
    T2DEnvelopeDots al = GridForLookups(*AL->Grid, !weightView && count > 0);
    T2DEnvelopeDots bl = GridForLookups(*BL->Grid, !weightView && count > 0);
    T2DEnvelopeDots* viewGrid = view == 3 || view == 6 ? &al : &bl;
    ParallelFor(count, dst->NumLevelsRH, [&](int64_t begin, int64_t end) {
      // Declared outside the try so that the handler can name the node that failed; the rest of
      // this range is then skipped.
      int64_t i = begin;
      try {
        for (; i < end; ++i) {
          float l = dst->PlaneR[i], a = dst->PlaneG[i], b = dst->PlaneB[i];
          const float u = (10 * a * c - 10 * b * s) * k;
          const float v = (10 * a * s + 10 * b * c) * k;
          l = std::min(l, 100.0f);
          const float h = 10 * l;
          if (weightView) {
            float x = view == 3 || view == 6 ? u : v, y = h, weight = 0;
            if (!oneDot)
              viewGrid->InterpolationSelection(x, y, weight);
            else if (col >= 0 && row >= 0)
              viewGrid->DotWeight(x, y, col, row, weight);
            l = 100 * weight;
          } else {
            // The lookups move the coordinates passed to them, so each grid gets its own copies
            // and u, v and h remain for taking the differences.
            float ua = u, ha = h, vb = v, hb = h;
            const float valueA = al.Interpolation(ua, ha);
            const float valueB = bl.Interpolation(vb, hb);
            // A dot value of 128 adds 500 grid units, which is 50 plane units when k is 1.
            const float dA = (ua - u) + valueB * 5 / 1.28f;
            const float dB = (vb - v) + valueA * 5 / 1.28f;
            const float dL = (ha - h) + (hb - h);
            l += dL / 10;
            // The transposed rotation and the division by k undo the mapping to u and v, so
            // AxisScale must not be 0.
            a += (dA / 10 * c + dB / 10 * s) / k;
            b += (-dA / 10 * s + dB / 10 * c) / k;
          }
          dst->PlaneR[i] = std::max(l, 0.0f);
          dst->PlaneG[i] = a;
          dst->PlaneB[i] = b;
        }
      } catch (...) {
        report(i);
      }
    });
  } catch (...) {
    report(0);
  }
}

float CLGridAxisScale(float rotation, int32_t gridColourModel) {
  if (gridColourModel >= 7 && gridColourModel <= 12) return 1.0f;
  const float theta = (rotation - 0.5f) * std::numbers::pi_v<float>;
  return 1.0f / (std::fabs(std::sin(theta)) + std::fabs(std::cos(theta)));
}

}  // namespace chromlet
