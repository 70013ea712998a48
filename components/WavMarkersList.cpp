/*
 * Keeps markers in a vector and addresses them by index, with lookup by kind and a colour per
 * kind. Add appends at the end, so entries stay in insertion order until Sort runs. Sort, Delete
 * and Clear can shift or drop entries, so an index got earlier from Add or FindKind must be looked
 * up again after them.
 */
#include "components/WavMarkersList.h"

#include <algorithm>

#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"

namespace chromlet {

TColor WavMarkerColor(int32_t kind) {
  switch (kind) {
    case 1:
    case 2:
      return 0x0090FF90;
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
      return 0x00FFB040;
    case 8:
      return 0x00705050;
    case 9:
      return 0x00502828;
    case 10:
      return 0x00300B0B;
    case 11:
      return 0x00200808;
    case 12:
      return 0x007050B0;
    case 13:
      return 0x000000FF;
    default:
      return 0x0000FFFF;
  }
}

int32_t TWavMarkersList::Add(int32_t position, int32_t position2, const std::string& name, int32_t value1,
                             int32_t value2, int32_t kind) {
  markers_.push_back({position, position2, kind, value1, value2, CutUTF8(name, kWavMarkerNameLength)});
  return Count() - 1;
}

void TWavMarkersList::Clear() {
  try {
    markers_.clear();
  } catch (...) {
    ShowMessage("Error in clearing markers");
  }
}

void TWavMarkersList::Delete(int32_t i) {
  if (i < 0 || i >= Count()) return;
  markers_.erase(markers_.begin() + i);
}

int32_t TWavMarkersList::Position(int32_t i) const { return i < 0 || i >= Count() ? -1 : markers_[size_t(i)].Position; }

int32_t TWavMarkersList::FindKind(int32_t n, int32_t kind) const {
  // The && skips n-- for markers of another kind, so n counts down on matches alone: n = 1 passes
  // the first match and returns the second. A negative n finds nothing.
  for (int32_t i = 0; i < Count(); ++i)
    if (markers_[size_t(i)].Kind == kind && n-- == 0) return i;
  return -1;
}

void TWavMarkersList::Sort() {
  std::stable_sort(markers_.begin(), markers_.end(), [](const TWavMarker& a, const TWavMarker& b) {
    if (a.Position != b.Position) return a.Position < b.Position;
    // Two markers that are both of kind 0 or 1 compare as equal, which keeps the ordering strict,
    // as the sort requires.
    const bool aFirst = a.Kind == 0 || a.Kind == 1;
    const bool bFirst = b.Kind == 0 || b.Kind == 1;
    return aFirst && !bFirst;
  });
}

}  // namespace chromlet
