// The image pass's nearest-dot search, exposed so the tests compare the fast row sweep with the
// plain search over every candidate.
#pragma once

#include <cstdint>
#include <vector>

namespace chromlet::internal {

// For every x in 0..width-1 of row y, the candidate k with the least |x − X_k| + |y − Y_k|,
// the largest k on ties; -1 without candidates.
void NearestDotsInRowReference(int32_t y, int32_t width, const std::vector<int64_t>& dotX,
                               const std::vector<int64_t>& dotY, std::vector<int32_t>& best);
// The same answer by two sweeps along the row (a 1D distance transform).
void NearestDotsInRow(int32_t y, int32_t width, const std::vector<int64_t>& dotX, const std::vector<int64_t>& dotY,
                      std::vector<int32_t>& best);

}  // namespace chromlet::internal
