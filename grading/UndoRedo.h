// The editing history of a preset: captioned snapshots of the preset's stream bytes in time
// order with a current position. Recording drops the redo states; old states (never the first)
// are dropped when the history grows too long or too large. Engine only: the history list of the
// interface is filled through TListSink (grading/gui/UndoRedo_Qt.h gives the QListWidget one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace chromlet {

// A list of texts with one selected item, as a list box shows them.
class TListSink {
 public:
  virtual ~TListSink() = default;
  virtual int Count() const = 0;
  virtual void Delete(int index) = 0;
  virtual void SetItem(int index, const std::string& text) = 0;
  virtual void Add(const std::string& text) = 0;
  virtual int ItemIndex() const = 0;  // -1 when nothing is selected
  virtual void SetItemIndex(int index) = 0;
};

class TUndoRedoList {
 public:
  static constexpr size_t kCaptionBytes = 255;

  int32_t Current = 0;
  int32_t MaxEntries = 100;
  int32_t KeepEntries = 10;
  int32_t MaxBytes = 0x20000000;  // 512 MiB

  // Drops the entries after Current, appends a copy of the bytes with the caption (cut to 255
  // bytes), prunes from entry 1 on and makes the new entry current.
  void AddState(const void* data, size_t size, std::string_view caption);

  bool CanUndo() const { return Current > 0; }
  bool CanRedo() const { return Current < Count() - 1; }
  // The caption of the step undo would take back (the current entry's); empty at entry 0.
  std::string UndoCaption() const;
  // The caption of the step redo would repeat (the next entry's).
  std::string RedoCaption() const;

  // One step back: caption of the entry left, bytes of the entry now current. False at entry 0.
  bool Undo(std::vector<uint8_t>& state, std::string& caption);
  // One step forward: bytes and caption of the entry now current. False at the last entry.
  bool Redo(std::vector<uint8_t>& state, std::string& caption);
  // The entry at the index clamped to the list becomes current; false for an empty list.
  bool GoTo(int32_t index, std::vector<uint8_t>& state);
  bool GetCurrentState(std::vector<uint8_t>& state) { return GoTo(Current, state); }

  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
  const std::string& Caption(int32_t index) const { return entries_[static_cast<size_t>(index)].Caption; }
  int64_t TotalBytes() const { return totalBytes_; }

  // Removes items beyond the entry count, overwrites the others with the captions, appends the
  // rest, and selects the current entry when the list is not empty and another item is selected.
  void ShowInListBox(TListSink& listBox) const;

 private:
  struct TEntry {
    std::vector<uint8_t> Data;
    std::string Caption;
  };
  void DeleteEntry(size_t index);
  bool CopyOut(int32_t index, std::vector<uint8_t>& state) const;

  std::vector<TEntry> entries_;
  int64_t totalBytes_ = 0;
};

}  // namespace chromlet
