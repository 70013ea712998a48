// Global corrections fitted on chart colour pairs: a per-channel exposure (gains on m0, m4, m8,
// optionally input offsets) on the neutral patches, and a 3 × 3 colour matrix on all patches.
// Pairs are two one-row TImage128 lists (measured sources, reference destinations; R, G, B in
// 0..1, the fourth float a weight, a pair taking part when its destination weight is not 0).
// The matrix maps out = M × (in + o). Engine only: no toolkit.
#pragma once

#include <cstdint>
#include <functional>
#include <random>

#include "colour/ChannelMixerCircular.h"
#include "core/Images128.h"

namespace chromlet {

using TFitProgress = std::function<void(int32_t percent)>;

inline constexpr int32_t kExposureSearchSteps = 2000000;

// The fit's error of M on the pairs; −1 when no pair takes part.
float ChartFitError(const TImage128& sources, const TImage128& destinations, const TColorMatrix& matrix);

// Fits on the neutral destinations (a working copy; the caller's lists stay). RandomSearch runs
// the 2,000,000-step search from the identity (the offsets as given), drawing from random;
// otherwise the per-channel least-squares gains. Progress may be empty.
bool FitChartExposure(const TImage128& sources, const TImage128& destinations, TColorMatrix& matrix,
                      const TFitProgress& progress, bool randomSearch, std::mt19937& random);

// Black destinations get weight 0 in destinations. M is the quality-weighted mean of the
// unit-row-sum fits of every two pairs; left unchanged, with a report, when too few fit.
void FitChartMatrix(const TImage128& sources, TImage128& destinations, TColorMatrix& matrix);

}  // namespace chromlet
