// The list of UTF-16 file names a drop delivers, each with a 32-bit value (0 here). Its
// capacity grows as the classic list grew: by a quarter above 64, by 16 from 9 to 64, by 4 up
// to 8. The drop itself is components/gui/FileDrop.h. Depends on core only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace chromlet {

class TFileNameList {
 public:
  struct TItem {
    std::u16string Name;
    int32_t Value = 0;
  };

  // Appends with value 0; the new index.
  int32_t Add(const std::u16string& name);
  // index 0 .. Count; outside it reports "List index out of bounds (%d)" and inserts nothing.
  void Insert(int32_t index, const std::u16string& name, int32_t value);
  // Outside the list it reports "List index out of bounds (%d)" (the index for %d) through
  // ShowMessageProc and gives an empty name.
  std::u16string Get(int32_t index) const;
  int32_t Count() const { return int32_t(items_.size()); }
  int32_t Capacity() const { return capacity_; }
  // At least Count.
  void SetCapacity(int32_t capacity);
  // Frees every item and the storage.
  void Clear();

 private:
  void Grow();
  std::vector<TItem> items_;
  int32_t capacity_ = 0;
};

}  // namespace chromlet
