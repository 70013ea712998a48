// Orderings of colour-pair lists (two one-row TImage128 lists: sources and destinations, R, G, B
// in 0..1, the fourth float a weight) and the Boolean-array helpers the pair code shares.
// Engine only: no toolkit.
#pragma once

#include <cstdint>

#include "core/Images128.h"
#include "core/MiscPortable.h"

namespace chromlet {

int32_t BooleanArrayCountTrue(const TBooleanArray& flags);
void BooleanArrayFill(TBooleanArray& flags, bool value);

// Stable ascending orders by a key of the destination colour; source and destination entries
// move together (all four floats), and so do the pairs' flags when a list of at least as many
// is given. Lists of unequal length: the sort's message and false. Keys that are NaN go last,
// in their original order.
bool SortImage128PairsBySaturation(TImage128& sources, TImage128& destinations,
                                   TBooleanArray* flags = nullptr);
bool SortImage128PairsByLuminance(TImage128& sources, TImage128& destinations,
                                  TBooleanArray* flags = nullptr);
bool SortImage128PairsByMinimum(TImage128& sources, TImage128& destinations, TBooleanArray* flags = nullptr);
// Key: factor x saturation + largest channel.
bool SortImage128PairsByMaximum(TImage128& sources, TImage128& destinations, float factor,
                                TBooleanArray* flags = nullptr);
// Key: factor x saturation + brightness.
bool SortImage128PairsByLuminanceAndSaturation(TImage128& sources, TImage128& destinations,
                                               float factor, TBooleanArray* flags = nullptr);

// Neutrals by source R+G+B ascending, each followed by the non-neutral pairs darker than it
// (in index order); pairs of destination weight 0.5 or less are left out, so the lists and the
// flags shrink. A flag list shorter than the pairs counts the missing flags as false.
// Lists of unequal length: "Error in SortImage128PairsForTetrahedralization" and false.
bool SortImage128PairsForTetrahedralization(TImage128& sources, TImage128& destinations,
                                            TBooleanArray& neutralFlags);

}  // namespace chromlet
