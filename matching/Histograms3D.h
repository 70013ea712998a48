// A 3D colour histogram of n × n × n bins and the palette clustering that turns the occupied
// bins into k swatch colours: an iterated, weighted nearest-centre grouping in the HSP3 grid
// colour model that favours frequent, distant and saturated colours. Engine code: no toolkit.
//
// Bin index r + n · (g + n · b); a bin's colour is channel = coordinate × 255 / n (integer), its
// alpha the count capped at 50, which is also its weight. Palettes are TImage32 rows of k
// pixels (B, G, R, alpha 0).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/Images.h"
#include "core/Images64.h"

namespace chromlet {

struct TClusterSum {
  uint64_t B = 0, G = 0, R = 0, Weight = 0;  // weighted channel sums and the total weight
};

class THistogram3D {
 public:
  // n bins per axis, 2..256 (others are limited into that range); every bin empty.
  explicit THistogram3D(int32_t binsPerAxis);
  ~THistogram3D();
  THistogram3D(const THistogram3D&) = delete;
  THistogram3D& operator=(const THistogram3D&) = delete;

  void Clear();
  // Counts every pixel whose alpha is above 16384 into bin (channel × (n − 1)) >> 16 per channel.
  // A count saturates at 32767; weights stop at 50, so saturation changes no result.
  void AddImage(const TImage64& image);
  // Starts a clustering of k colours: the seven palettes sized k × 1 and zeroed, the palette a
  // grey ramp i × 255 / (k − 1). False (reported) for k outside 2..n.
  bool PrepareClusters(int32_t k);
  // One clustering step. True when the palette it started from differs from each of the six
  // before it; false when it repeats one of them, and false without a step when
  // PrepareClusters has not run since the last FreeLabels.
  bool IterateClusters();
  void FreeLabels();

  // The palette colour nearest to a packed colour (ties keep the lower index), with the
  // distance and the colour's chroma measure; −1 without palette.
  int32_t NearestCluster(uint32_t color, int64_t& distance, int64_t& chroma) const;
  // The occupied bin with a free label nearest to a colour (ties keep the lower index); −1
  // when there is none.
  int32_t NearestFreeBin(uint32_t color) const;
  uint32_t BinColor(int32_t bin) const;
  // round(((Pb − Pa)² + (Xb − Xa)² + (Yb − Ya)²) × 1000) of the two colours in HSP3 (channels
  // / 255); chroma := round((Xa² + Ya²) / 100). Halves to even.
  static int64_t ColorDistance(uint32_t a, uint32_t b, int64_t& chroma);

  const int32_t BinsPerAxis;
  std::vector<int16_t> Bins;     // n³ counts
  std::vector<uint16_t> Labels;  // n³ cluster indices, 65535 none; empty outside a clustering
  std::array<TImage32, 7> Images;  // [0] the palette, [1..6] the palettes before, newest first
  std::vector<TClusterSum> ClusterSums;

  static constexpr uint16_t kNoLabel = 65535;
  static constexpr int32_t kMaxBinWeight = 50;

 private:
  struct TCoords {
    double P, X, Y;  // the singles of the conversion, held widened once
    int64_t Chroma;
  };
  bool IsFree(int32_t bin) const { return Labels[size_t(bin)] > BinsPerAxis; }
  void PrepareBinCoords();
  std::vector<TCoords> coords_;     // HSP3 of each bin colour and its chroma, converted once
  std::vector<uint8_t> converted_;
  std::vector<int32_t> occupied_;   // occupied bins in index order, for the current step
};

}  // namespace chromlet
