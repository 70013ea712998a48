/*
 * Keeps a linear history of byte snapshots in entries_, with Current marking the one in use.
 * AddState cuts off what follows Current, appends and prunes; Undo, Redo and GoTo only move
 * Current and copy a snapshot out, so redo states survive until the next AddState. totalBytes_ is
 * a running sum, so code that adds or removes entries has to adjust it too.
 */
#include "grading/UndoRedo.h"

#include <algorithm>
#include <new>

#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"

namespace chromlet {

void TUndoRedoList::DeleteEntry(size_t index) {
  totalBytes_ -= static_cast<int64_t>(entries_[index].Data.size());
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
}

void TUndoRedoList::AddState(const void* data, size_t size, std::string_view caption) {
  try {
    while (Count() > std::max(Current + 1, 0)) DeleteEntry(entries_.size() - 1);
    TEntry entry;
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (size > 0) entry.Data.assign(bytes, bytes + size);
    entry.Caption = CutUTF8(caption, kCaptionBytes);
    totalBytes_ += static_cast<int64_t>(size);
    entries_.push_back(std::move(entry));
  } catch (const std::bad_alloc&) {
    ShowMessageProc("Exception in TUndoRedoList.AddState");
  }
  // The passes are counted from the count after appending: count - KeepEntries + 1 of them, so
  // the byte limit alone never takes the history below KeepEntries - 1 entries.
  const int32_t k = Count() - KeepEntries;
  // With the default limits a 101st entry gives k = 91: the first pass deletes entry 1, and the
  // later ones do nothing if the bytes fit. Entry 0 is never deleted here, so the oldest state
  // stays reachable.
  for (int32_t pass = 0; k >= 0 && pass <= k; ++pass) {
    const bool tooMany = MaxEntries > 2 && Count() > MaxEntries;
    if ((tooMany || TotalBytes() > MaxBytes) && Count() > 1) DeleteEntry(1);
  }
  Current = Count() - 1;
}

std::string TUndoRedoList::UndoCaption() const {
  if (Count() > 0 && Current > 0 && Current <= Count() - 1) return Caption(Current);
  return {};
}

std::string TUndoRedoList::RedoCaption() const {
  if (Count() > 0 && Current >= 0 && Current < Count() - 1) return Caption(Current + 1);
  return {};
}

bool TUndoRedoList::CopyOut(int32_t index, std::vector<uint8_t>& state) const {
  try {
    state = entries_[static_cast<size_t>(index)].Data;
    return true;
  } catch (const std::bad_alloc&) {
    ShowMessageProc("Exception in TUndoRedoList, entry " + std::to_string(index));
    return false;
  }
}

bool TUndoRedoList::Undo(std::vector<uint8_t>& state, std::string& caption) {
  if (Current <= 0 || Current > Count() - 1) return false;
  // The caption belongs to the step being taken back, so it is read before Current moves: undoing
  // from entry 2 returns caption 2 with the bytes of entry 1.
  caption = Caption(Current);
  --Current;
  return CopyOut(Current, state);
}

bool TUndoRedoList::Redo(std::vector<uint8_t>& state, std::string& caption) {
  if (Current < 0 || Current >= Count() - 1) return false;
  ++Current;
  caption = Caption(Current);
  return CopyOut(Current, state);
}

bool TUndoRedoList::GoTo(int32_t index, std::vector<uint8_t>& state) {
  if (entries_.empty()) return false;
  const int32_t at = std::clamp(index, 0, Count() - 1);
  // Current changes only after the copy has succeeded, so a failed allocation leaves the position
  // as it was.
  if (!CopyOut(at, state)) return false;
  Current = at;
  return true;
}

void TUndoRedoList::ShowInListBox(TListSink& listBox) const {
  while (listBox.Count() > Count()) listBox.Delete(listBox.Count() - 1);
  for (int32_t i = 0; i < Count(); ++i) {
    if (i < listBox.Count())
      listBox.SetItem(i, Caption(i));
    else
      listBox.Add(Caption(i));
  }
  if (listBox.Count() > 0 && listBox.ItemIndex() != Current) listBox.SetItemIndex(Current);
}

}  // namespace chromlet
