// Internals of Histograms the tests read: the counts before the end steps (caps, filters,
// normalisation) and the vectorscope's accumulation, so outside programs can check them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/Images.h"

namespace chromlet::histdetail {

// Pixels with alpha ≠ 0, by the bins of CalcRGBHistograms' mode.
struct TRGBCounts {
  std::array<int64_t, 256> Luma{}, Red{}, Green{}, Blue{};
  int64_t N = 0;
};
void CountRGB(const TImage32& image, int32_t mode, TRGBCounts& counts);

// Hue bins of pixels with alpha ≠ 0 and max ≠ min, with the sums of the first 255 pixels of
// each bin (in scan order) and how many those are.
struct THueCounts {
  std::array<int64_t, 256> Bins{};
  std::array<std::array<uint32_t, 3>, 256> Sums{};  // R, G, B
  std::array<uint32_t, 256> StripCount{};
  int64_t N = 0;
};
void CountHue(const TImage32& image, THueCounts& counts);
int32_t HueIndex(int32_t r, int32_t g, int32_t b);  // −1 for a grey

// The vectorscope's positions x + y × width: the hits (at most 255) and the R, G, B sums of the
// first hits in scan order.
struct TVectorscopeCells {
  int32_t Width = 0, Height = 0;
  std::vector<uint8_t> Count;
  std::vector<uint32_t> Sums;  // three per position
};
void AccumulateVectorscope(const TImage32& source, int32_t width, int32_t height, bool lumaMode,
                           bool equalWeights, float angle, float zoom, TVectorscopeCells& cells);

}  // namespace chromlet::histdetail
