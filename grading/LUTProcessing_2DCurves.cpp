/*
 * Moves each LUT node through up to three two-channel grids in the order RB, RG, GB, each plane
 * working on the channels the one before it left. Process2i converts the input into dst, prepares
 * a resampled working grid for each enabled plane, then runs the nodes in parallel ranges and
 * blends the result with the converted input. Resampled grids are cached per plane and checked
 * against a fresh copy on each call. In a selection view the weight replaces the node's colour and
 * the remaining planes are skipped.
 */
#include "grading/LUTProcessing_2DCurves.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/DebugShowMessage.h"
#include "core/ParallelLoops.h"
#include "grading/models/DisplacementGridDots.h"
#include "lut/LUTProcessing.h"

namespace chromlet {

namespace {

constexpr int32_t kWorkDots = 14;

// A plane's run: the resampled working copy and, in its weight view, the grid shown.
struct TPlane {
  bool on = false;
  std::unique_ptr<T2DEnvelopeDots> work;
  T2DEnvelopeDots* shown = nullptr;  // the view's grid, or none
  bool oneDot = false;
  int32_t col = -1, row = -1;
  float ratioLimit = 0;  // 0: none
};

// Equals x + v / 128 * x * (1 - x / 1000), so 0 and 1000 stay fixed and the middle moves most: x =
// 500 with v = 64 gives 625.
inline void LiftByValue(float& x, float v) { x = x * (1 + v / 128.0f) - v * (x * x / 1000.0f) / 128.0f; }

// Moves (a, b) = the plane's two channels and shapes o, the third, as the plane's grid says.
inline bool MovePlane(TPlane& plane, float& a, float& b, float& o, float r, float g, float bl, bool proportional,
                      float (&weightOut)[3], bool& weightShown) {
  if (plane.shown != nullptr) {
    float x = a, y = b, w = 0;
    if (plane.oneDot) {
      if (plane.col >= 0 && plane.row >= 0) plane.shown->DotWeight(x, y, plane.col, plane.row, w);
    } else {
      plane.shown->InterpolationSelection(x, y, w);
    }
    const float in[3] = {r, g, bl};
    // The weight is tinted by the node's own colour: w = 1 with a channel at 200 gives 0.401.
    for (int k = 0; k < 3; ++k) weightOut[k] = std::clamp((w + 2 * w * in[k]) / 1000.0f, 0.0f, 1.0f);
    weightShown = true;
    return false;
  }
  // Interpolation moves a and b in place, so the old values are kept for the ratio. The parameters
  // r, g and bl are passed by value and still hold the colour before the move, although a, b and o
  // refer to the same variables in the caller.
  const float oldA = a, oldB = b, oldO = o;
  const float v = plane.work->Interpolation(a, b);
  if (proportional) {
    float ratio = 1;
    if (oldA + oldB > 0.001f) {
      ratio = (a + b) / (oldA + oldB);
      const float m = (r + g + bl) / 3.0f;
      const float s = (std::fabs(r - m) + std::fabs(g - m) + std::fabs(bl - m)) / (3 * m);
      // s is 0 for grey and grows with saturation, which fades the ratio towards 1. For (400, 300,
      // 200) s is 0.222, so a ratio of 1.2 becomes about 1.156.
      ratio = 1 + std::max(1 - s, 0.0f) * (ratio - 1);
      if (plane.ratioLimit > 0) ratio = std::min(ratio, plane.ratioLimit);
    }
    o *= ratio;
    const float f = std::min(std::min(a, b) + 1000 - std::max(a, b), 999.0f);
    const float gap = std::min(f / (ratio + 0.000001f), 999.0f);
    // A scaled-up channel above f is compressed instead of clipped: old values from gap to 1000
    // are spread over f to 1000. With a = 800, b = 600 and ratio 1.25, f is 800 and gap 640, so an
    // old value of 820 gives 900, not 1025. The cap of 999 keeps 1000 - gap above zero.
    if (o > f && ratio > 1) o = f + (oldO - gap) / (1000 - gap) * (1000 - f);
  }
  LiftByValue(o, v);
  return true;
}

void StoreThousandths(T3DLut* lut, int64_t i, float r, float g, float b) {
  if (lut == nullptr) return;
  lut->PlaneR[i] = r / 1000.0f;
  lut->PlaneG[i] = g / 1000.0f;
  lut->PlaneB[i] = b / 1000.0f;
}

// Comparing bytes can at worst report equal dots as different, which costs a resample but does not
// reuse a wrong grid.
bool SameDots(const T2DDotsArray& a, const T2DDotsArray& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].size() != b[i].size() ||
        (!a[i].empty() && std::memcmp(a[i].data(), b[i].data(), a[i].size() * sizeof(TDotPoint)) != 0))
      return false;
  return true;
}

// Everything a fresh grid takes from CopyFrom, the resampling's only input.
bool SameCopy(const T2DEnvelopeDots& a, const T2DEnvelopeDots& b) {
  return a.Cols == b.Cols && a.Rows == b.Rows && a.MinX == b.MinX && a.MinY == b.MinY && a.MaxX == b.MaxX &&
         a.MaxY == b.MaxY && a.Circular == b.Circular && a.Dirty == b.Dirty && SameDots(a.Dots, b.Dots) &&
         SameDots(a.StartDots, b.StartDots);
}

}  // namespace

struct T2DCurvesAdjustments::TResampled {
  T2DEnvelopeDots source;  // the fresh copy that was resampled
  T2DEnvelopeDots work;    // as the resampling left it
};

// Defined here, where TResampled is complete, because the unique_ptr members need the full type to
// delete it.
T2DCurvesAdjustments::~T2DCurvesAdjustments() = default;

T2DCurvesAdjustments::T2DCurvesAdjustments(TControlledParameter* owner, TParameterList* list)
    : TLUTProcessingUnit(owner, list, "2DCurves", "2D"),
      Enabled(new TControlledParameterInteger(this, ParameterList.get(), "Enabled", 0)),
      Blend(new TControlledParameterSingle(this, ParameterList.get(), "Blend", 0.5f)),
      RBEnabled(new TControlledParameterInteger(this, ParameterList.get(), "RBEnabled", 0)),
      RGEnabled(new TControlledParameterInteger(this, ParameterList.get(), "RGEnabled", 0)),
      GBEnabled(new TControlledParameterInteger(this, ParameterList.get(), "GBEnabled", 0)),
      Proportional(new TControlledParameterInteger(this, ParameterList.get(), "Proportional", 0)),
      RB(new TControlledParameterGrid(this, ParameterList.get(), "RB", 7, 7, 0, 1000, 0, 1000)),
      RG(new TControlledParameterGrid(this, ParameterList.get(), "RG", 7, 7, 0, 1000, 0, 1000)),
      GB(new TControlledParameterGrid(this, ParameterList.get(), "GB", 7, 7, 0, 1000, 0, 1000)) {
  Kind = 2;
  ColorModel = lcsProfileRGB;
}

std::string T2DCurvesAdjustments::ClassName() const { return "T2DCurvesAdjustments"; }

bool T2DCurvesAdjustments::IsActive() {
  return Enabled->GetBoolean() && (RBEnabled->GetBoolean() || RGEnabled->GetBoolean() || GBEnabled->GetBoolean());
}

void T2DCurvesAdjustments::SetEnabled(bool flag) { Enabled->SetBoolean(flag); }

void T2DCurvesAdjustments::Process2i(T3DLut* src, T3DLut* out1, T3DLut* out2, T3DLut* dst,
                                     const TColorModelPreferences& prefs) {
  if (src == nullptr || dst == nullptr) return;
  // Blend 0 keeps the input, 0.5 takes the full result and 1 doubles the change: 0.4 moved to 0.5
  // ends at 0.6.
  const float k = Blend->Value() * 2.0f;
  const int n = src->NumLevels;
  ProcessColorModelConversion(src, dst, lcsProfileRGB, &prefs);
  if (dst->NumLevels != n || dst->PlaneR == nullptr) return;
  const uint8_t view = SelectionGrid != nullptr ? ViewMode : 0;
  TPlane planes[3];
  TControlledParameterGrid* grids[3] = {RB, RG, GB};
  const bool on[3] = {RBEnabled->GetBoolean(), RGEnabled->GetBoolean(), GBEnabled->GetBoolean()};
  try {
    for (int p = 0; p < 3; ++p) {
      planes[p].on = on[p];
      if (!on[p]) continue;
      // A fresh grid takes the dots and bounds only: no events, no editor, no pinned mode.
      T2DEnvelopeDots copy;
      copy.CopyFrom(*grids[p]->Grid);
      copy.Dirty = grids[p]->Grid->Dirty;
      std::unique_ptr<TResampled>& cached = resampled_[size_t(p)];
      if (!cached || !SameCopy(cached->source, copy)) {
        auto fresh = std::make_unique<TResampled>();
        fresh->source = copy;
        fresh->work = copy;
        fresh->work.Resample(kWorkDots, kWorkDots, 0, false);
        // What the first lookup would recompute, done once: the loop threads only read.
        if (fresh->work.Dirty) fresh->work.InterpolateUntouchedDots();
        // The entry is replaced only once it is complete, so an exception above leaves the
        // previous pair usable.
        cached = std::move(fresh);
      }
      // The run looks up in its own copy and leaves the cached grid as the resampling left it.
      planes[p].work = std::make_unique<T2DEnvelopeDots>(cached->work);
      // The view number and the selection grid must both belong to this plane; otherwise, or when
      // the plane is disabled, it is processed as usual.
      if ((view == 8 + 2 * p || view == 9 + 2 * p) && SelectionGrid == grids[p]->Grid.get()) {
        planes[p].shown = SelectionGrid;
        planes[p].oneDot = view == 9 + 2 * p;
        planes[p].col = SelectionGrid->CurrentCol;
        planes[p].row = SelectionGrid->CurrentRow;
      }
    }
    // Only the GB plane is capped: its proportional step may at most double red.
    planes[2].ratioLimit = 2;
  } catch (...) {
    ShowMessageThreadSafe("Exception in Process2DCurves 1");
  }
  const bool proportional = Proportional->GetBoolean();
  const bool write1 = out1 != nullptr && out1->NumLevels == n && out1->PlaneR != nullptr;
  const bool write2 = out2 != nullptr && out2->NumLevels == n && out2->PlaneR != nullptr;
  ParallelFor(dst->NodeCount(), dst->NumLevelsRH, [&](int64_t begin, int64_t end) {
    float r = 0, g = 0, b = 0;
    try {
      for (int64_t i = begin; i < end; ++i) {
        r = 1000 * std::max(dst->PlaneR[i], 0.0f);
        g = 1000 * std::max(dst->PlaneG[i], 0.0f);
        b = 1000 * std::max(dst->PlaneB[i], 0.0f);
        float weight[3];
        bool shown = false;
        // RB: (blue, red), third green; RG: (red, green), third blue; GB: (blue, green), third red.
        if (planes[0].on && planes[0].work) MovePlane(planes[0], b, r, g, r, g, b, proportional, weight, shown);
        // An RB weight view writes neither out1 nor out2, while an RG view still fills out1.
        if (!shown) {
          if (write1) StoreThousandths(out1, i, r, g, b);
          if (planes[1].on && planes[1].work) MovePlane(planes[1], r, g, b, r, g, b, proportional, weight, shown);
        }
        if (!shown) {
          if (write2) StoreThousandths(out2, i, r, g, b);
          if (planes[2].on && planes[2].work) MovePlane(planes[2], b, g, r, r, g, b, proportional, weight, shown);
        }
        if (shown) {
          dst->PlaneR[i] = weight[0];
          dst->PlaneG[i] = weight[1];
          dst->PlaneB[i] = weight[2];
          continue;
        }
        const float next[3] = {r / 1000.0f, g / 1000.0f, b / 1000.0f};
        float* out[3] = {dst->PlaneR, dst->PlaneG, dst->PlaneB};
        // Up to this write dst still holds the converted input, which is the other half of the
        // blend.
        for (int c = 0; c < 3; ++c) out[c][i] = std::clamp((1 - k) * out[c][i] + k * next[c], 0.0f, 1.0f);
      }
    } catch (...) {
      // The exception ends this range, so its remaining nodes keep the converted input.
      char text[160];
      std::snprintf(text, sizeof text, "Exception in Process2DCurves, TmpR=%.1f, ResR=%.1f, ResG=%.1f, ResB=%.1f",
                    static_cast<double>(r), static_cast<double>(r), static_cast<double>(g), static_cast<double>(b));
      ShowMessageThreadSafe(text);
    }
  });
}

}  // namespace chromlet
