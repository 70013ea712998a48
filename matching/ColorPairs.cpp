/*
 * Cleans and tests lists of measured and reference colours. Merging averages pairs with close
 * destinations into the earliest one and sets both weights of the others to 0; the rest of the
 * merge and the contradiction search then skip them by weight. The order test ignores weights and
 * compares neighbouring sources as they stand. Distances are sums over the three channels, so 0.03
 * is a mean difference of 0.01.
 */
#include "matching/ColorPairs.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "core/ShowErrorMessage.h"
#include "core/ShowMessageUniversal.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {

float ManhattanDistance(const TBGRAPixel128& a, const TBGRAPixel128& b) {
  return std::fabs(a.R - b.R) + std::fabs(a.G - b.G) + std::fabs(a.B - b.B);
}

bool IsBlackRGB(const TBGRAPixel128& p) { return p.R == 0 && p.G == 0 && p.B == 0; }

}  // namespace

bool SourceColorsDiffer(const TBGRAPixel128& a, const TBGRAPixel128& b, float relative, float absolute) {
  float m = std::max(Pixel128Brightness(a), Pixel128Brightness(b));
  if (m < 0.01f) m = 0.01f;
  const float d = ManhattanDistance(a, b) / 3;
  return d > absolute && d / m > relative;
}

void ColorPairsAverageDuplicates(TImage128& sources, TImage128& destinations,
                                 const TBooleanArray& neutralFlags) {
  // Declared outside the try so that the handler can name the pair reached.
  int32_t i = 0;
  try {
    // Flags, sources and destinations may come in different lengths: only the common part counts.
    const int32_t n = std::min({sources.Size, destinations.Size, int32_t(std::min<size_t>(neutralFlags.size(), INT32_MAX))});
    for (i = 0; i < n; ++i) {
      TBGRAPixel128& src = sources.Data[i];
      TBGRAPixel128& dst = destinations.Data[i];
      if (IsBlackRGB(dst) || !(src.A > 0)) continue;
      float sR = src.R, sG = src.G, sB = src.B, dR = dst.R, dG = dst.G, dB = dst.B;
      int32_t count = 1;
      // The pair at i keeps its old values until this loop ends, so groups do not chain: of
      // destinations differing only in red, 0.500, 0.506 and 0.512, the first two merge and the
      // third stays apart.
      for (int32_t k = i + 1; k < n; ++k) {
        TBGRAPixel128& s2 = sources.Data[k];
        TBGRAPixel128& d2 = destinations.Data[k];
        if (!(s2.A > 0) || !(ManhattanDistance(d2, dst) < 0.01f) || neutralFlags[size_t(k)] != neutralFlags[size_t(i)])
          continue;
        // Only warns; the pair is merged all the same.
        if (SourceColorsDiffer(src, s2, 0.15f, 0.07f))
          ShowErrorMessageDialog(
              _("Warning"),
              _("Attempt of removing duplicate target patches, while source patches have serious difference: ") +
                  "\n" + _("Patches ") + std::to_string(i) + _(" and ") + std::to_string(k) + "\n" + "Src1: " +
                  Pixel128ToStrRGB(src) + "\n" + "Src2: " + Pixel128ToStrRGB(s2) + "\n" + "Dest1: " +
                  Pixel128ToStrRGB(dst) + "\n" + "Dest2: " + Pixel128ToStrRGB(d2) + "\n" +
                  _("This might be caused by shadows or uneven lighting. Patches will be averaged, but it's "
                    "recommended to shoot color charts more accurately."));
        sR += s2.R;
        sG += s2.G;
        sB += s2.B;
        dR += d2.R;
        dG += d2.G;
        dB += d2.B;
        s2.A = 0;
        d2.A = 0;
        ++count;
      }
      // A plain mean: weights do not enter it, and the kept pair's own weights stay.
      src.R = sR / float(count);
      src.G = sG / float(count);
      src.B = sB / float(count);
      dst.R = dR / float(count);
      dst.G = dG / float(count);
      dst.B = dB / float(count);
    }
  } catch (const std::exception&) {
    ShowMessageProc(_("Exception in ColorPairsAverageDuplicates, i=") + std::to_string(i));
  }
}

bool CheckColorPairsMonotonous(const TImage128& sources, const TImage128& destinations) {
  if (sources.Size != destinations.Size) {
    ShowMessageProc(_("CheckColorPairsMonotonous error: Src.Size<>Dest.Size"));
    return false;
  }
  for (int32_t i = 1; i < sources.Size; ++i) {
    const TBGRAPixel128& a = sources.Data[i - 1];
    const TBGRAPixel128& b = sources.Data[i];
    // Equal neighbours pass, and so do lists of one pair or none.
    if (!(b.R >= a.R && b.G >= a.G && b.B >= a.B)) return false;
  }
  return true;
}

bool FindContradictingColorPairs(const TImage128& sources, const TImage128& destinations,
                                 int32_t& i, int32_t& j) {
  i = j = -1;
  const int32_t n = std::min(sources.Size, destinations.Size);
  for (int32_t a = 0; a < n; ++a) {
    if (!(destinations.Data[a].A > 0)) continue;
    for (int32_t b = a + 1; b < n; ++b) {
      if (!(destinations.Data[b].A > 0)) continue;
      // One source asked to become both grey 0.50 and grey 0.51 is a contradiction, the
      // destinations being 0.03 apart; no single mapping can meet both.
      if (ManhattanDistance(sources.Data[a], sources.Data[b]) < 0.0035f &&
          ManhattanDistance(destinations.Data[a], destinations.Data[b]) > 0.021f) {
        i = a;
        j = b;
        return true;
      }
    }
  }
  return false;
}

}  // namespace chromlet
