// Curves from chart colour pairs: per-channel linearisation from the neutrals and cyclic hue
// curves. Curve x 0..16384 for inputs 0..1, y 0..32767 (bipolar −32767..32767).
#include "matching/ColorChecker.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>

#include "colour/RGBLabXYZ.h"
#include "grading/models/LuminanceShiftAmount.h"
#include "matching/ColorPairs.h"
#include "matching/Images128Utils.h"
#include "platform/Translation.h"

namespace chromlet {

TProcedureVariable<TCurveDebugViewProc> CurveDebugViewProc{nullptr};

namespace {

constexpr float kNeutralLimit = 0.06f, kWideNeutralLimit = 0.15f;
constexpr float kSameReference = 0.01f;
// On the 0..16384 scale, 200 is about 1.2 % of the input range and 100 about 2.2 degrees of hue.
constexpr int32_t kLinearSnap = 200, kHueSnap = 100;

// Rounded and kept inside the bipolar range, so a wild ratio cannot overflow the cast.
int32_t CurveY(double v) { return int32_t(std::nearbyint(std::clamp(v, -32767.0, 32767.0))); }

// The angle is atan2(x, y), so it runs from the model's y axis; negative angles gain a full turn
// to give 0..2π. A grey with x = y = 0 gets hue 0 and chroma 0.
void ModelPolar(const TBGRAPixel128& p, float& l, float& hue, float& chroma) {
  float x, y;
  RGBToModel(p.R, p.G, p.B, l, x, y);
  hue = std::atan2(x, y);
  if (hue < 0) hue += float(2 * std::numbers::pi);
  chroma = std::sqrt(x * x + y * y);
}

}  // namespace

// Averages flagged pairs with nearly equal references into one dot per channel curve. The caller's
// data changes on the way: source weights are overwritten, flags may be replaced, and the
// monotonous fallback reorders both lists.
bool ColorCheckerMakeLinearizeCurves(TImage128& sources, TImage128& destinations, TBooleanArray& flags,
                                     bool allowMonotonous, bool smooth, TEnvelopeDots& curveR,
                                     TEnvelopeDots& curveG, TEnvelopeDots& curveB) {
  TEnvelopeDots* curves[3] = {&curveR, &curveG, &curveB};
  bool locked = false;
  try {
    const int32_t n = std::min(sources.Size, destinations.Size);
    // From here on the weight only marks a source as not yet used; the merge below clears it.
    for (int32_t i = 0; i < sources.Size; ++i) sources.Data[i].A = 1;
    float limit = kNeutralLimit;
    if (BooleanArrayCountTrue(flags) < 2) {
      float mean = 0;
      const int32_t c = destinations.AverageSaturationBelow(kNeutralLimit, mean);
      // The wider limit applies with fewer than 4 neutrals, fewer than 6 on a chart of 24 or more,
      // or a mean above 0.045. Five neutrals of low mean thus suffice for 20 patches but not for
      // 24.
      if (c < 4 || (c < 6 && destinations.Size > 23) || mean > 0.75f * kNeutralLimit) {
        limit = kWideNeutralLimit;
        int32_t wide = 0;
        for (int32_t i = 0; i < destinations.Size; ++i)
          if (Pixel128SaturationSoft(destinations.Data[i]) < kWideNeutralLimit) ++wide;
        if (wide < 3) {
          if (!allowMonotonous) {
            ShowMessageProc(_("Error: less than 3 neutral colors were found! Please check your reference values"));
            return false;
          }
          // The check compares neighbours only, so the sort has to come first.
          SortImage128PairsByMinimum(sources, destinations);
          if (!CheckColorPairsMonotonous(sources, destinations)) {
            ShowMessageProc(_("Error: less than 3 neutral colors were found and color series are not monotonous! "
                              "Please check your reference values"));
            return false;
          }
          flags.assign(std::max(flags.size(), size_t(std::max(n, 0))), true);
        }
      }
      if (BooleanArrayCountTrue(flags) < 2) {
        flags.assign(size_t(destinations.Size), false);
        for (int32_t i = 0; i < destinations.Size; ++i) flags[size_t(i)] = Pixel128Saturation(destinations.Data[i]) < limit;
      }
    }
    for (TEnvelopeDots* c : curves) {
      ++c->UpdateLock;
      c->Clear();
    }
    locked = true;
    auto flagged = [&](int32_t i) { return size_t(i) < flags.size() && flags[size_t(i)] && sources.Data[i].A > 0; };
    for (int32_t i = 0; i < n; ++i) {
      if (!flagged(i)) continue;
      const TBGRAPixel128 di = destinations.Data[i];
      double s[3] = {}, d[3] = {};
      int32_t count = 0;
      // Starts at 0 and includes i itself. Partners are compared with pair i, not with the running
      // mean, and pairs used by an earlier group stay out through their zero weight.
      for (int32_t j = 0; j < n; ++j) {
        const TBGRAPixel128 dj = destinations.Data[j];
        if (!flagged(j) || std::fabs(dj.R - di.R) >= kSameReference || std::fabs(dj.G - di.G) >= kSameReference ||
            std::fabs(dj.B - di.B) >= kSameReference)
          continue;
        const TBGRAPixel128 sj = sources.Data[j];
        s[0] += sj.R, s[1] += sj.G, s[2] += sj.B;
        d[0] += dj.R, d[1] += dj.G, d[2] += dj.B;
        ++count;
        sources.Data[j].A = 0;
      }
      if (count == 0) continue;
      int32_t x[3], y[3];
      for (int k = 0; k < 3; ++k) {
        // A source mean of 0.25 gives x 4096 and a reference mean of 0.5 gives y 16384. The clamp
        // keeps extreme values inside the int32_t range.
        x[k] = int32_t(std::nearbyint(std::clamp(s[k] / count * 16384, -1e9, 1e9)));
        y[k] = int32_t(std::nearbyint(std::clamp(d[k] / count * 32768, -1e9, 1e9)));
      }
      // A close dot in one channel drops the group from all three, so the curves are built from
      // the same patches and the earlier group wins.
      bool near = false;
      for (int k = 0; k < 3; ++k) near |= curves[k]->FindDotNear(x[k], kLinearSnap) >= 0;
      if (!near)
        for (int k = 0; k < 3; ++k) curves[k]->AddDot(x[k], y[k], kLinearSnap);
    }
    for (TEnvelopeDots* c : curves)
      if (c->Count < 2) c->ResetDots(2);
    if (smooth)
      for (TEnvelopeDots* c : curves) {
        c->RemoveNonMonotonicDots();
        c->SmoothXY();
        // Passes grow with the dots left after the removal: one up to 7, two from 8, four from 16.
        if (c->Count > 7) c->SmoothXY();
        if (c->Count > 15) {
          c->SmoothXY();
          c->SmoothXY();
        }
        c->ExtendToEnds(true, true, 0.9f);
      }
    for (TEnvelopeDots* c : curves) --c->UpdateLock;
    return true;
  } catch (const std::exception&) {
    if (locked)
      for (TEnvelopeDots* c : curves) --c->UpdateLock;
    ShowMessageProc("Exception in ColorCheckerMakeLinearizeCurves");
    return false;
  }
}

void MakeHueCurvesFromPairs(const TImage128& sources, const TImage128& destinations, const TBooleanArray& flags,
                            bool debugView, TEnvelopeDots& hueShift, TEnvelopeDots& saturationRatio,
                            TEnvelopeDots& lightnessShift) {
  try {
    for (TEnvelopeDots* c : {&hueShift, &saturationRatio, &lightnessShift}) {
      c->Clear();
      c->SetCyclic(true);
    }
    hueShift.Bipolar = true;
    lightnessShift.Bipolar = true;
    const int32_t n = std::min(sources.Size, destinations.Size);
    auto neutral = [&](int32_t i) { return size_t(i) < flags.size() && flags[size_t(i)]; };
    auto weighted = [&](int32_t i) { return sources.Data[i].A > 0 && destinations.Data[i].A > 0; };
    // The first pass finds the strongest colours, which set the scale for the relative limits of
    // the second. If no pair qualifies, both stay 0.
    float cmax = 0, smax = 0;
    for (int32_t i = 0; i < n; ++i) {
      if (neutral(i) || !weighted(i) || Pixel128Saturation(destinations.Data[i]) <= 0.1f) continue;
      float l, h, c;
      ModelPolar(sources.Data[i], l, h, c);
      cmax = std::max(cmax, c);
      smax = std::max(smax, Pixel128Saturation(destinations.Data[i]));
    }
    constexpr double kTurn = 2 * std::numbers::pi;
    for (int32_t i = 0; i < n; ++i) {
      if (neutral(i) || !weighted(i) || Pixel128Saturation(destinations.Data[i]) <= 0.3f * smax) continue;
      float ls, hs, cs, ld, hd, cd;
      ModelPolar(sources.Data[i], ls, hs, cs);
      ModelPolar(destinations.Data[i], ld, hd, cd);
      // Takes the short way round: source 350° and destination 10° differ by −340°, so the
      // destination becomes 370° and the shift +20°.
      if (hd - hs > std::numbers::pi) hd -= float(kTurn);
      if (hs - hd > std::numbers::pi) hd += float(kTurn);
      // The chroma limit also rejects cs = 0, which would divide by zero below.
      if (cs <= 0.2f * cmax || ls <= 8 || ld >= 85) continue;
      const int32_t x = int32_t(std::nearbyint(hs / kTurn * 16384));
      // The sign is reversed: a shift of +20° is stored as −1820.
      hueShift.AddDot(x, -CurveY((hd - hs) / kTurn * 32768), kHueSnap);
      // Ratio 1 sits at 4096, and ratios from 8 up end at 32767.
      saturationRatio.AddDot(x, CurveY(double(cd) / cs / 8 * 32768), kHueSnap);
      // Expressed per 100 units of source chroma: an amount of 0.05 at chroma 50 becomes 0.1,
      // stored as 3277.
      lightnessShift.AddDot(x, CurveY(double(LuminanceShiftAmount(ls, ld)) / (cs / 100.0) * 32768), kHueSnap);
    }
    if (debugView) CurveDebugViewProc(hueShift, "Hue shift before smoothing");
    // Only the hue shift is smoothed; the other two curves keep their dots as added.
    hueShift.MedianSmoothCyclic(1024, 0.7f);
    hueShift.Recalc();
    if (debugView) CurveDebugViewProc(hueShift, "Hue shift after smoothing");
  } catch (const std::exception&) {
    ShowMessageProc("Exception in MakeHueCurvesFromPairs");
  }
}

}  // namespace chromlet
