/*
 * Reorders lists of colour pairs, held as a source row and a destination row, so that an entry of
 * one row stays matched with the same entry of the other. The plain sorts differ only in the key
 * they pass to one shared template, which reads destination colours, builds a permutation and
 * applies it to both rows and to the optional neutral flags. The ordering for tetrahedralization
 * works differently: it ranks by source colours, interleaves neutral with coloured pairs and may
 * shorten the lists. Both ways build their result in temporary vectors and then write it back into
 * the caller's images.
 */
#include "matching/Images128Utils.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <numeric>
#include <string>
#include <vector>

#include "core/ShowMessageUniversal.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {

// Reorders both lists by the destination key. std::stable_sort keeps equal keys in their order,
// which is the order the neighbour-exchange sort gives for finite keys; NaN keys, which that
// sort would leave wherever they stood, go last so that the ordering stays strict.
template <class Key>
bool SortPairs(TImage128& sources, TImage128& destinations, TBooleanArray* flags, const char* message, Key key) {
  if (sources.Size != destinations.Size) {
    ShowMessageProc(_(message));
    return false;
  }
  const int32_t n = sources.Size;
  // Fewer than two pairs are already in order, and the flags need no move either.
  if (n < 2) return true;
  // Each key is computed once per pair, not again at every comparison.
  std::vector<float> keys(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) keys[size_t(i)] = key(destinations.Data[i]);
  // order[i] is the old index of the pair that ends up at place i: keys 0.7, 0.2, 0.5 give 1, 2,
  // 0.
  std::vector<int32_t> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    const float ka = keys[size_t(a)], kb = keys[size_t(b)];
    // Testing ka first makes two NaN keys compare false both ways, so they count as equal and keep
    // their order.
    if (std::isnan(ka)) return false;
    if (std::isnan(kb)) return true;
    return ka < kb;
  });
  std::vector<TBGRAPixel128> s(static_cast<size_t>(n)), d(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    s[size_t(i)] = sources.Data[order[size_t(i)]];
    d[size_t(i)] = destinations.Data[order[size_t(i)]];
  }
  std::copy(s.begin(), s.end(), sources.Data);
  std::copy(d.begin(), d.end(), destinations.Data);
  // The neutral flags belong to their pairs: they move with them (a shorter list stays put).
  if (flags != nullptr && flags->size() >= size_t(n)) {
    // The flags are read from a copy, because writing in place would overwrite entries still to be
    // moved. Flags beyond the first n stay as they are.
    const TBooleanArray old(flags->begin(), flags->begin() + n);
    for (int32_t i = 0; i < n; ++i) (*flags)[size_t(i)] = old[size_t(order[size_t(i)])];
  }
  return true;
}

// Unweighted, so it runs from 0 to 3 for channels in 0..1; the 0.001 margin used below is on this
// scale.
float SourceSum(const TBGRAPixel128& p) { return p.R + p.G + p.B; }

}  // namespace

int32_t BooleanArrayCountTrue(const TBooleanArray& flags) {
  return int32_t(std::count(flags.begin(), flags.end(), true));
}

void BooleanArrayFill(TBooleanArray& flags, bool value) { std::fill(flags.begin(), flags.end(), value); }

bool SortImage128PairsBySaturation(TImage128& sources, TImage128& destinations, TBooleanArray* flags) {
  return SortPairs(sources, destinations, flags, "SortImage128PairsBySaturation error: Src.Size<>Dest.Size",
                   [](const TBGRAPixel128& p) { return Pixel128Saturation(p); });
}

bool SortImage128PairsByLuminance(TImage128& sources, TImage128& destinations, TBooleanArray* flags) {
  return SortPairs(sources, destinations, flags, "SortImage128PairsByLuminance error: Src.Size<>Dest.Size",
                   [](const TBGRAPixel128& p) { return Pixel128Brightness(p); });
}

bool SortImage128PairsByMinimum(TImage128& sources, TImage128& destinations, TBooleanArray* flags) {
  return SortPairs(sources, destinations, flags, "SortImage128PairsByMinimum error: Src.Size<>Dest.Size",
                   [](const TBGRAPixel128& p) { return Pixel128MinRGB(p); });
}

// With factor 0 the largest channel alone decides; with factor 0.5, saturation 0.4 and largest
// channel 0.8 the key is 1.0.
bool SortImage128PairsByMaximum(TImage128& sources, TImage128& destinations, float factor, TBooleanArray* flags) {
  return SortPairs(sources, destinations, flags, "SortImage128PairsByMaximum error: Src.Size<>Dest.Size",
                   [factor](const TBGRAPixel128& p) { return factor * Pixel128Saturation(p) + Pixel128MaxRGB(p); });
}

bool SortImage128PairsByLuminanceAndSaturation(TImage128& sources, TImage128& destinations,
                                               float factor, TBooleanArray* flags) {
  return SortPairs(sources, destinations, flags, "SortImage128PairsByLuminance error: Src.Size<>Dest.Size",
                   [factor](const TBGRAPixel128& p) {
                     return factor * Pixel128Saturation(p) + Pixel128Brightness(p);
                   });
}

bool SortImage128PairsForTetrahedralization(TImage128& sources, TImage128& destinations,
                                            TBooleanArray& neutralFlags) {
  try {
    if (sources.Size != destinations.Size) {
      ShowMessageProc(_("Error in SortImage128PairsForTetrahedralization"));
      return false;
    }
    const int32_t n = sources.Size;
    // The selection works on copies, so an exception thrown before the resize leaves the caller's
    // lists unchanged.
    std::vector<TBGRAPixel128> src(sources.Data, sources.Data + n), dst(destinations.Data, destinations.Data + n);
    TBooleanArray flags(size_t(n), false);
    for (int32_t i = 0; i < n && size_t(i) < neutralFlags.size(); ++i) flags[size_t(i)] = neutralFlags[size_t(i)];
    for (int32_t i = 0; i < n; ++i) {
      // Negative reds become 0 in both lists. For destinations this keeps an input value from
      // looking like the taken mark; for sources it also changes the sum that ranks the pair.
      if (src[size_t(i)].R < 0) src[size_t(i)].R = 0;
      if (dst[size_t(i)].R < 0) dst[size_t(i)].R = 0;
    }
    // A destination red of -1 marks a pair already taken.
    auto eligible = [&](int32_t i) { return dst[size_t(i)].A > 0.5f && !(dst[size_t(i)].R < 0); };
    std::vector<TBGRAPixel128> outSrc, outDst;
    TBooleanArray outFlags;
    auto take = [&](int32_t i) {
      outSrc.push_back(src[size_t(i)]);
      outDst.push_back(dst[size_t(i)]);
      outFlags.push_back(flags[size_t(i)]);
      // Marked only after the pair was copied out, so the output keeps the real red.
      dst[size_t(i)].R = -1;
    };
    // Each round takes the darkest neutral left, then the coloured pairs darker than it. Neutral
    // sums 0.6 and 1.5 with coloured sums 0.3, 1.2 and 2.0 come out as 0.6, 0.3, 1.5, 1.2, 2.0.
    for (;;) {
      int32_t neutral = -1;
      float key = -1;
      for (int32_t i = 0; i < n; ++i)
        if (flags[size_t(i)] && eligible(i) && (neutral < 0 || SourceSum(src[size_t(i)]) < key)) {
          neutral = i;
          key = SourceSum(src[size_t(i)]);
        }
      if (neutral >= 0) take(neutral);
      bool tookColoured = false;
      // Without a neutral left, this takes every eligible coloured pair that remains. Otherwise a
      // coloured pair within 0.001 of the neutral's sum waits for a later round.
      for (int32_t i = 0; i < n; ++i)
        if (!flags[size_t(i)] && eligible(i) && (neutral < 0 || SourceSum(src[size_t(i)]) < key - 0.001f)) {
          take(i);
          tookColoured = true;
        }
      // Every round before the last takes at least one pair, so the loop ends.
      if (neutral < 0 && !tookColoured) break;
    }
    const int32_t m = int32_t(outSrc.size());
    sources.Resize(m, 1);
    destinations.Resize(m, 1);
    // An empty result is valid, so missing pixel data counts as failure only when there are pairs
    // to store.
    if (m > 0 && (!sources.Data || !destinations.Data)) return false;
    std::copy(outSrc.begin(), outSrc.end(), sources.Data);
    std::copy(outDst.begin(), outDst.end(), destinations.Data);
    neutralFlags = outFlags;
    return true;
  } catch (const std::exception&) {
    ShowMessageProc(_("Exception in SortImage128PairsForTetrahedralization"));
    return false;
  }
}

}  // namespace chromlet
