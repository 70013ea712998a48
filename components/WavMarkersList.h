// The waveform viewer's markers: positions in samples with a kind (0..13), a second position
// for ranges, two spare values and a short name. Kinds 3/4 and 1/2 are start/end pairs.
// Depends on core only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Images.h"

namespace chromlet {

struct TWavMarker {
  int32_t Position = 0;
  int32_t Position2 = -1;  // the end of a range marker, -1 for none
  int32_t Kind = 0;
  int32_t Value1 = 0;
  int32_t Value2 = 0;
  std::string Name;  // UTF-8, at most 79 bytes
};

inline constexpr size_t kWavMarkerNameLength = 79;

// The kind's colour (TColor): 0 $0000FFFF; 1–2 $0090FF90; 3–7 $00FFB040; 8 $00705050;
// 9 $00502828; 10 $00300B0B; 11 $00200808; 12 $007050B0; 13 $000000FF; others as 0.
TColor WavMarkerColor(int32_t kind);

class TWavMarkersList {
 public:
  // The name is cut to 79 bytes on a character boundary. Returns the new index.
  int32_t Add(int32_t position, int32_t position2, const std::string& name, int32_t value1, int32_t value2, int32_t kind);
  void Clear();
  void Delete(int32_t i);  // ignored outside the list
  int32_t Count() const { return int32_t(markers_.size()); }
  int32_t Position(int32_t i) const;  // -1 outside the list
  TWavMarker& operator[](int32_t i) { return markers_[size_t(i)]; }
  const TWavMarker& operator[](int32_t i) const { return markers_[size_t(i)]; }
  // The index of the n-th marker (from 0) of the kind, or -1.
  int32_t FindKind(int32_t n, int32_t kind) const;
  // Ascending by position; at equal positions kinds 0 and 1 come before the others (stable).
  void Sort();

 private:
  std::vector<TWavMarker> markers_;
};

}  // namespace chromlet
