// The MIDI assignment's rules: cells, doubles, commit keys, devices, storing.
#include "windows/ChromletControls.h"

#include <gtest/gtest.h>

#include "grading/ControlledParameter.h"
#include "grading/Controller.h"

namespace chromlet {
namespace {

// Checks the rules for assigning MIDI numbers to controllers, from a typed cell text to the stored
// tables. A text counts when it trims to a number from 1 to 127; anything else becomes empty,
// which stands for no assignment. A commit clears an older cell with the same number, and storing
// writes both lookup directions.
TEST(MidiAssignment, CellTexts) {
  struct Case {
    const char* text;
    const char* valid;
  };
  const Case cases[] = {{"7", "7"}, {"x", ""}, {"-3", ""}, {"0", ""}, {"127", "127"}, {"128", ""},
                        {"200", ""}, {" 12 ", "12"}, {"012", "12"}, {"", ""}, {"7a", ""}, {"99999999999", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ValidMidiCellText(c.text), c.valid);
  }
}

TEST(MidiAssignment, ACommittedNumberEmptiesItsDouble) {
  std::vector<std::string> cells = {"7", "", "3", "7"};
  // The cell just committed wins: row 3 keeps its 7 and row 0 loses it.
  CommitMidiCell(cells, 3);
  EXPECT_EQ(cells, (std::vector<std::string>{"", "", "3", "7"}));
  cells = {"7", "200", "x"};
  CommitMidiCell(cells, 1);
  CommitMidiCell(cells, 2);
  EXPECT_EQ(cells, (std::vector<std::string>{"7", "", ""}));
  CommitMidiCell(cells, 9);  // no such row: nothing
  EXPECT_EQ(cells[0], "7");
}

TEST(MidiAssignment, CommitKeys) {
  constexpr int kEnter = 0x01000004, kTab = 0x01000001, kUp = 0x01000013, kDown = 0x01000015, kA = 0x41;
  EXPECT_TRUE(MidiGridKeyCommits(kEnter, 0, 0, 5));
  EXPECT_TRUE(MidiGridKeyCommits(kTab, 3, 0, 5));
  // Up on the first row and Down on the last do not commit, as there is no row to move to.
  EXPECT_FALSE(MidiGridKeyCommits(kUp, 0, 0, 5));
  EXPECT_TRUE(MidiGridKeyCommits(kUp, 1, 0, 5));
  EXPECT_FALSE(MidiGridKeyCommits(kDown, 5, 0, 5));
  EXPECT_TRUE(MidiGridKeyCommits(kDown, 4, 0, 5));
  EXPECT_FALSE(MidiGridKeyCommits(kA, 2, 0, 5));
}

TEST(MidiAssignment, Devices) {
  EXPECT_EQ(MidiDeviceItems({}), (std::vector<std::string>{"No MIDI input devices found"}));
  EXPECT_EQ(MidiDeviceItems({"Keys", "Pads"}), (std::vector<std::string>{"None", "Keys", "Pads"}));
  EXPECT_EQ(MidiDeviceSelection(3, 2), 2);
  // A choice past the end falls back to the last item, so 9 of 3 gives 2.
  EXPECT_EQ(MidiDeviceSelection(3, 9), 2);
  EXPECT_EQ(MidiDeviceSelection(1, 1), 0);
}

TEST(MidiAssignment, StoresTheGridAndRebuildsTheReverseTable) {
  TControllersArray controllers;
  std::vector<TMidiGridRow> rows = {{5, "Exposure", "7"}, {9, "Contrast", " 12 "}, {11, "Gamma", "200"},
                                    {0, "Zero", "3"}};
  // An old assignment on a row whose text is invalid: storing must reset it to 0 and leave no
  // reverse entry at 40.
  controllers.NumberToMidi[11] = 40;
  StoreMidiAssignments(controllers, rows);
  EXPECT_EQ(controllers.NumberToMidi[5], 7);
  EXPECT_EQ(controllers.NumberToMidi[9], 12);
  EXPECT_EQ(controllers.NumberToMidi[11], 0);
  EXPECT_EQ(controllers.NumberToMidi[0], 0);
  EXPECT_EQ(controllers.MidiToNumber[7], 5);
  EXPECT_EQ(controllers.MidiToNumber[12], 9);
  EXPECT_EQ(controllers.MidiToNumber[40], 0);
}

}  // namespace
}  // namespace chromlet
