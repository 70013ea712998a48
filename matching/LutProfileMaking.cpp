/*
 * Turns two lists of paired colours into a filled 3D LUT. CreateProfileLUT averages duplicates and
 * adds missing black and white anchors in the caller's lists, then hands them to the mesh. From
 * there the pruning, merging and sorting work on the mesh's own sources, destinations and neutral
 * flags, which must stay parallel. Pairs are dropped by setting their weight A to 0, not by
 * removal, so indices hold until the sort. The finished mesh is queried once per LUT node, and a
 * failed build leaves the identity LUT.
 */
#include "matching/LutProfileMaking.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "core/ShowMessageUniversal.h"
#include "matching/ColorPairs.h"
#include "matching/Images128Utils.h"
#include "matching/ScatteredPoints3DInterpolation.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {

// A source this close to black or white stands in for the anchor, which avoids adding a second,
// nearly coincident point.
constexpr float kAnchorTolerance = 0.01f;
constexpr float kNeutralMergeTolerance = 0.1f;

float Sum3(const TBGRAPixel128& p) { return p.R + p.G + p.B; }

// Each list grows at its own end (lists of unequal length stay unequal and are refused later).
void AppendPair(TImage128& sources, TImage128& destinations, TBooleanArray& flags, TBGRAPixel128 colour) {
  for (TImage128* list : {&sources, &destinations}) {
    const int32_t n = list->Size;
    list->Resize(n + 1, 1);
    // Written only when the resize delivered n + 1 pixels, so a failed allocation never leads to a
    // write past the end.
    if (list->Data && list->Size == n + 1) list->Data[n] = colour;
  }
  flags.push_back(true);
}

// Methods 4 and 6 share one sort and differ only in its third argument (0 or 0.3), as do 5 and 7
// (1 or 0.3). A false result makes CreateProfileLUT fall back to the identity LUT.
bool SortByMethod(TTetrahedralization& mesh, int32_t method) {
  switch (method) {
    case 1: return SortImage128PairsBySaturation(mesh.Sources, mesh.Destinations, &mesh.NeutralFlags);
    case 2: return SortImage128PairsByLuminance(mesh.Sources, mesh.Destinations, &mesh.NeutralFlags);
    case 3: return SortImage128PairsByMinimum(mesh.Sources, mesh.Destinations, &mesh.NeutralFlags);
    case 4: return SortImage128PairsByMaximum(mesh.Sources, mesh.Destinations, 0, &mesh.NeutralFlags);
    case 5: return SortImage128PairsByLuminanceAndSaturation(mesh.Sources, mesh.Destinations, 1, &mesh.NeutralFlags);
    case 6: return SortImage128PairsByMaximum(mesh.Sources, mesh.Destinations, 0.3f, &mesh.NeutralFlags);
    case 7:
      return SortImage128PairsByLuminanceAndSaturation(mesh.Sources, mesh.Destinations, 0.3f, &mesh.NeutralFlags);
    default: return SortImage128PairsForTetrahedralization(mesh.Sources, mesh.Destinations, mesh.NeutralFlags);
  }
}

}  // namespace

void DropLowSaturationPairs(TTetrahedralization& mesh, float share) {
  // The negated test also returns for a NaN share.
  if (!(share > 0)) return;
  const int32_t n = std::min(mesh.Sources.Size, mesh.Destinations.Size);
  // The cut is relative to the most saturated destination that still has weight: with share 0.1
  // and a maximum of 0.8, non-neutral pairs below 0.08 lose their weight.
  float smax = 0;
  for (int32_t i = 0; i < n; ++i)
    if (mesh.Destinations.Data[i].A > 0) smax = std::max(smax, Pixel128Saturation(mesh.Destinations.Data[i]));
  for (int32_t i = 0; i < n; ++i) {
    // A pair without a flag counts as not neutral and can be dropped.
    const bool neutral = size_t(i) < mesh.NeutralFlags.size() && mesh.NeutralFlags[size_t(i)];
    if (!neutral && Pixel128Saturation(mesh.Destinations.Data[i]) < share * smax) {
      mesh.Sources.Data[i].A = 0;
      mesh.Destinations.Data[i].A = 0;
    }
  }
}

void MergeCloseNeutralPairs(TTetrahedralization& mesh, bool neutralOnly, float tolerance) {
  const int32_t n = std::min({mesh.Sources.Size, mesh.Destinations.Size, int32_t(mesh.NeutralFlags.size())});
  TBGRAPixel128* s = mesh.Sources.Data;
  TBGRAPixel128* d = mesh.Destinations.Data;
  auto takes = [&](int32_t i) { return !neutralOnly || mesh.NeutralFlags[size_t(i)]; };
  // Each pair still in use absorbs the later ones whose source sum is near its own. The key stays
  // that of the first pair, so groups do not chain: with sums 0.30, 0.38, 0.45 and tolerance 0.1,
  // the second joins the first, while the third (0.15 away) starts its own group.
  for (int32_t i = 0; i < n; ++i) {
    if (!takes(i) || d[i].A == 0 || !(s[i].A > 0)) continue;
    const float key = Sum3(s[i]);
    TBGRAPixel128 sumS = s[i], sumD = d[i];
    int32_t count = 1;
    for (int32_t k = i + 1; k < n; ++k) {
      if (!takes(k) || !(s[k].A > 0) || !(std::fabs(Sum3(s[k]) - key) < tolerance)) continue;
      sumS.R += s[k].R;
      sumS.G += s[k].G;
      sumS.B += s[k].B;
      sumD.R += d[k].R;
      sumD.G += d[k].G;
      sumD.B += d[k].B;
      // Zero weights mark the pair as absorbed, so it neither starts a group nor joins another one
      // later.
      s[k].A = 0;
      d[k].A = 0;
      ++count;
    }
    // A plain mean in which weights play no part; pair i keeps its own weight.
    s[i].R = sumS.R / float(count);
    s[i].G = sumS.G / float(count);
    s[i].B = sumS.B / float(count);
    d[i].R = sumD.R / float(count);
    d[i].G = sumD.G / float(count);
    d[i].B = sumD.B / float(count);
  }
}

bool CreateProfileLUT(T3DLUTWithStatistics& lut, TImage128& sources, TImage128& destinations,
                      TBooleanArray& neutralFlags, bool debugView, bool reportErrors, bool interpolateOnly,
                      bool stepDebug, float extrapolationLimit, float lowSaturationShare, int32_t method,
                      const TProfileProgress& progress, bool smooth) {
  lut.SetDefault();
  if (sources.IsBlack()) {
    ShowMessageProc(_("All source data is zero. Can not continue."));
    return false;
  }
  TTetrahedralization mesh;
  // Every failure of the build ends here: the identity LUT, and false.
  auto identity = [&lut]() {
    lut.SetDefault();
    return false;
  };
  try {
    ColorPairsAverageDuplicates(sources, destinations, neutralFlags);
    // One flag per pair, so that the anchors' flags land beside their pairs.
    neutralFlags.resize(size_t(std::max(sources.Size, 0)), false);
    // Anchors map black to black and white to white. Their neutral flag exempts them from the
    // saturation cut, but the neutral merge may still average them with a close grey.
    if (sources.FindColorWithin(0, 0, 0, kAnchorTolerance) < 0)
      AppendPair(sources, destinations, neutralFlags, MakePixel128(0, 0, 0, 1));
    if (sources.FindColorWithin(1, 1, 1, kAnchorTolerance) < 0)
      AppendPair(sources, destinations, neutralFlags, MakePixel128(1, 1, 1, 1));
    if (!mesh.SetData(sources, destinations, neutralFlags)) return identity();
    DropLowSaturationPairs(mesh, lowSaturationShare);
    MergeCloseNeutralPairs(mesh, true, kNeutralMergeTolerance);
    // Sorting comes last because its order is the order of insertion into the mesh.
    if (!SortByMethod(mesh, method)) return identity();
    if (!mesh.CalcTetrahedralization(reportErrors, debugView, stepDebug, extrapolationLimit, progress))
      return identity();
  } catch (const std::exception&) {
    ShowMessageProc(_("Exception in CreateProfileLUT 1"));
    return identity();
  }
  try {
    // Without all three planes the node counts are 0 and the loops below write nothing.
    const bool planes = lut.PlaneR && lut.PlaneG && lut.PlaneB;
    const int32_t nr = planes ? lut.NumLevelsRH : 0, ng = planes ? lut.NumLevelsGS : 0,
                  nb = planes ? lut.NumLevelsBL : 0;
    // Dividing by levels − 1 puts the last node at exactly 1 (32 / 32 for 33 levels); the max
    // keeps a one-level axis from dividing by zero.
    const float dr = float(std::max(nr - 1, 1)), dg = float(std::max(ng - 1, 1)), db = float(std::max(nb - 1, 1));
    bool report = reportErrors;
    int64_t i = 0;
    for (int32_t b = 0; b < nb; ++b) {
      for (int32_t g = 0; g < ng; ++g)
        for (int32_t r = 0; r < nr; ++r, ++i) {
          TBGRAPixel128 mapped;
          TetrahedralizationCalcColor(mesh, MakePixel128(float(r) / dr, float(g) / dg, float(b) / db, 0), report,
                                      debugView, interpolateOnly, mapped);
          lut.PlaneR[i] = std::clamp(mapped.R, 0.0f, 1.0f);
          lut.PlaneG[i] = std::clamp(mapped.G, 0.0f, 1.0f);
          lut.PlaneB[i] = std::clamp(mapped.B, 0.0f, 1.0f);
          // std::clamp passes NaN through, because its comparisons are false, so NaN needs its own
          // replacement.
          if (std::isnan(mapped.R)) lut.PlaneR[i] = 0;
          if (std::isnan(mapped.G)) lut.PlaneG[i] = 0;
          if (std::isnan(mapped.B)) lut.PlaneB[i] = 0;
          if (lut.PlaneWeight) lut.PlaneWeight[i] = mapped.A;
          // The first result of weight −1 silences further reports, so a fault that hits many
          // nodes is not reported for each.
          if (mapped.A == -1) report = false;
        }
      // Counts the slices before this one, so it ends below 100: with 33 blue levels the last
      // value is 3200 / 33 = 96.
      if (progress) progress(int(int64_t(b) * 100 / nb));
    }
    lut.Name = u"Color chart matching 3DLUT";
    if (smooth)
      for (int k = 0; k < 3; ++k) lut.SmoothSaturationExtrapolate(0.3f);
    // The smoothing runs after the clamp of each node, so its results need limiting again.
    lut.Clamp01();
    return true;
  } catch (const std::exception&) {
    ShowMessageProc(_("Exception in CreateProfileLUT"));
    return identity();
  }
}

}  // namespace chromlet
