/*
 * Keeps an ordered list of names with values; Add goes through Insert, and Insert and Get report a
 * bad index through ReportIndex instead of reaching outside the vector.
 */
#include "components/FileDrop.h"

#include <algorithm>

#include "core/ShowMessageUniversal.h"

namespace chromlet {

namespace {
void ReportIndex(int32_t index) { ShowMessageProc("List index out of bounds (" + std::to_string(index) + ")"); }
}  // namespace

void TFileNameList::Grow() {
  // Capacity 8 becomes 12, 12 becomes 28 and 100 becomes 125.
  const int32_t delta = capacity_ > 64 ? capacity_ / 4 : capacity_ > 8 ? 16 : 4;
  capacity_ += delta;
  items_.reserve(size_t(capacity_));
}

int32_t TFileNameList::Add(const std::u16string& name) {
  Insert(Count(), name, 0);
  return Count() - 1;
}

void TFileNameList::Insert(int32_t index, const std::u16string& name, int32_t value) {
  if (index < 0 || index > Count()) {
    ReportIndex(index);
    return;
  }
  if (Count() == capacity_) Grow();
  items_.insert(items_.begin() + index, TItem{name, value});
}

std::u16string TFileNameList::Get(int32_t index) const {
  if (index < 0 || index >= Count()) {
    ReportIndex(index);
    return {};
  }
  return items_[size_t(index)].Name;
}

void TFileNameList::SetCapacity(int32_t capacity) {
  capacity_ = std::max(capacity, Count());
  items_.reserve(size_t(capacity_));
}

void TFileNameList::Clear() {
  items_.clear();
  items_.shrink_to_fit();
  // capacity_ is counted apart from the vector's own capacity, so it is reset here for growth to
  // start at 4 again.
  capacity_ = 0;
}

}  // namespace chromlet
