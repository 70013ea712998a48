/*
 * Exercises TUndoRedoList: walking back and forth, the entry and byte limits, the cutting of
 * captions and the copying into a list box. The tests fill a list mostly through Add, whose states
 * are made from the caption, so that a returned state shows which entry it came from. Captions
 * reads the history back for comparison. TFakeListBox stands behind TListSink and counts
 * selections, which lets the last test notice a call that changes nothing.
 */
#include "grading/UndoRedo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace chromlet {
namespace {

using Bytes = std::vector<uint8_t>;

// Fills the state with the caption's last byte: "Exposure" with size 3 gives "eee". An empty
// caption gets zeros, since back() on an empty string is undefined.
void Add(TUndoRedoList& list, const std::string& caption, size_t size = 4) {
  const Bytes data(size, static_cast<uint8_t>(caption.empty() ? 0 : caption.back()));
  list.AddState(data.data(), data.size(), caption);
}

std::vector<std::string> Captions(const TUndoRedoList& list) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < list.Count(); ++i) out.push_back(list.Caption(i));
  return out;
}

// A list box as the history window keeps it.
struct TFakeListBox : TListSink {
  std::vector<std::string> items;
  int selected = -1;
  // Counts SetItemIndex calls, including those that repeat the current index.
  int selections = 0;
  int Count() const override { return static_cast<int>(items.size()); }
  // Leaves selected alone, so after deletions it can point past the last item.
  void Delete(int index) override { items.erase(items.begin() + index); }
  void SetItem(int index, const std::string& text) override { items[static_cast<size_t>(index)] = text; }
  void Add(const std::string& text) override { items.push_back(text); }
  int ItemIndex() const override { return selected; }
  void SetItemIndex(int index) override {
    selected = index;
    ++selections;
  }
};

TEST(UndoRedoList, UndoRedoWalk) {
  TUndoRedoList list;
  Bytes state;
  std::string caption;
  EXPECT_FALSE(list.Undo(state, caption));
  EXPECT_FALSE(list.Redo(state, caption));
  EXPECT_FALSE(list.GetCurrentState(state));

  Add(list, "Start");
  EXPECT_FALSE(list.CanUndo());
  EXPECT_FALSE(list.CanRedo());
  EXPECT_EQ(list.UndoCaption(), "");
  EXPECT_EQ(list.RedoCaption(), "");

  Add(list, "Exposure", 3);
  Add(list, "Tint", 5);
  EXPECT_EQ(list.Current, 2);
  EXPECT_EQ(list.UndoCaption(), "Tint");
  EXPECT_EQ(list.TotalBytes(), 4 + 3 + 5);

  // Undo names the step taken back and gives the state before it.
  ASSERT_TRUE(list.Undo(state, caption));
  EXPECT_EQ(caption, "Tint");
  EXPECT_EQ(state, Bytes(3, 'e'));
  EXPECT_EQ(list.RedoCaption(), "Tint");
  EXPECT_EQ(list.UndoCaption(), "Exposure");
  ASSERT_TRUE(list.Redo(state, caption));
  EXPECT_EQ(caption, "Tint");
  EXPECT_EQ(state, Bytes(5, 't'));
  EXPECT_FALSE(list.Redo(state, caption));

  // A new state after an undo drops the redo state.
  list.Undo(state, caption);
  Add(list, "Blacks");
  EXPECT_EQ(Captions(list), (std::vector<std::string>{"Start", "Exposure", "Blacks"}));
  EXPECT_FALSE(list.CanRedo());

  // Indexes outside the list are clamped: 500 goes to the last entry, 2, and -3 to the first, 0.
  ASSERT_TRUE(list.GoTo(500, state));
  EXPECT_EQ(list.Current, 2);
  ASSERT_TRUE(list.GoTo(-3, state));
  EXPECT_EQ(list.Current, 0);
  EXPECT_EQ(state, Bytes(4, 't'));
  ASSERT_TRUE(list.GetCurrentState(state));
  EXPECT_EQ(state, Bytes(4, 't'));
}

TEST(UndoRedoList, KeepsTheFirstAndTheNewestEntries) {
  TUndoRedoList list;
  // State 101 exceeds the limit of 100 entries. s1 goes instead of s0, so the starting state stays
  // reachable, and Current ends at 99.
  for (int i = 0; i < 101; ++i) Add(list, "s" + std::to_string(i));
  ASSERT_EQ(list.Count(), 100);
  EXPECT_EQ(list.Caption(0), "s0");
  EXPECT_EQ(list.Caption(1), "s2");
  EXPECT_EQ(list.Caption(99), "s100");
  EXPECT_EQ(list.Current, 99);
}

TEST(UndoRedoList, ByteLimitDropsOldEntriesDownToNine) {
  TUndoRedoList list;
  list.MaxBytes = 100;
  for (int i = 0; i < 8; ++i) Add(list, "a" + std::to_string(i), 20);
  // Fewer than KeepEntries: nothing is dropped, whatever the size.
  EXPECT_EQ(list.Count(), 8);
  EXPECT_EQ(list.TotalBytes(), 160);
  Add(list, "a8", 20);
  EXPECT_EQ(list.Count(), 9);
  // 10 entries: one pass, entry 1 dropped, the first kept.
  Add(list, "a9", 20);
  EXPECT_EQ(list.Count(), 9);
  EXPECT_EQ(list.Caption(0), "a0");
  EXPECT_EQ(list.Caption(1), "a2");
  // Each addition makes ten entries and drops entry 1 again, which leaves a0 and a22 to a29: 9 *
  // 20 = 180 bytes, still above MaxBytes.
  for (int i = 10; i < 30; ++i) Add(list, "a" + std::to_string(i), 20);
  ASSERT_EQ(list.Count(), 9);
  EXPECT_EQ(list.Caption(0), "a0");
  EXPECT_EQ(list.Caption(8), "a29");
  EXPECT_EQ(list.TotalBytes(), 180);

  // Within the limit again: the history grows.
  list.MaxBytes = 1000;
  Add(list, "b", 20);
  Add(list, "c", 20);
  EXPECT_EQ(list.Count(), 11);
  EXPECT_EQ(list.TotalBytes(), 220);
}

TEST(UndoRedoList, CaptionsAreCutTo255Bytes) {
  TUndoRedoList list;
  Add(list, std::string(300, 'x'));
  EXPECT_EQ(list.Caption(0), std::string(255, 'x'));
  // 254 letters and a two-byte character make 256 bytes. A cut at 255 would split that character,
  // so it is dropped whole.
  Add(list, std::string(254, 'y') + "\xc3\xa9");
  EXPECT_EQ(list.Caption(1), std::string(254, 'y'));
  list.AddState(nullptr, 0, "empty");
  EXPECT_EQ(list.Count(), 3);
}

TEST(UndoRedoList, ShowInListBox) {
  TUndoRedoList list;
  for (const char* c : {"Start", "Exposure", "Tint", "Blacks", "Curve"}) Add(list, c);
  TFakeListBox box;
  // Eight old rows against five captions: the surplus rows must go, and the selection must move
  // from 7 to the current entry, 4.
  box.items.assign(8, "old");
  box.selected = 7;
  list.ShowInListBox(box);
  EXPECT_EQ(box.items, (std::vector<std::string>{"Start", "Exposure", "Tint", "Blacks", "Curve"}));
  EXPECT_EQ(box.selected, 4);

  // Growing, with the selection already right: not selected again.
  Add(list, "Gamma");
  Bytes state;
  list.GoTo(5, state);
  box.selected = 5;
  box.selections = 0;
  list.ShowInListBox(box);
  EXPECT_EQ(box.items.back(), "Gamma");
  EXPECT_EQ(box.selections, 0);

  // An empty history clears the box without selecting a row.
  TUndoRedoList empty;
  empty.ShowInListBox(box);
  EXPECT_TRUE(box.items.empty());
  EXPECT_EQ(box.selections, 0);
}

}  // namespace
}  // namespace chromlet
