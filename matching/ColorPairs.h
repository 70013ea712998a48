// Checks and clean-up of colour-pair lists (two one-row TImage128 lists: measured sources and
// the destinations they should become, R, G, B in 0..1, the fourth float a weight; a pair takes
// part when its weight is above 0). Engine only: no toolkit.
#pragma once

#include <cstdint>

#include "core/Images128.h"
#include "core/MiscPortable.h"

namespace chromlet {

// Merges later pairs whose destination lies within 0.01 (|dR| + |dG| + |dB|) of an earlier one
// with the same neutral flag: the earlier pair becomes the mean, the later ones weight 0. Walks
// the shortest of the three lists. Sources that differ much raise the "Warning" dialog.
void ColorPairsAverageDuplicates(TImage128& sources, TImage128& destinations,
                                 const TBooleanArray& neutralFlags);

// d = mean absolute channel difference; true when d > absolute and d / max(brightness) >
// relative (the brightness at least 0.01).
bool SourceColorsDiffer(const TBGRAPixel128& a, const TBGRAPixel128& b, float relative, float absolute);

// True when every source is at least its predecessor in R, G and B.
bool CheckColorPairsMonotonous(const TImage128& sources, const TImage128& destinations);

// The first i < j with both destination weights above 0, sources closer than 0.0035 and
// destinations farther apart than 0.021 (|dR| + |dG| + |dB|); i = j = -1 and false when none.
bool FindContradictingColorPairs(const TImage128& sources, const TImage128& destinations,
                                 int32_t& i, int32_t& j);

}  // namespace chromlet
