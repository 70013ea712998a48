// The MIDI assignment's rules without the toolkit: the device list, the validation of a
// control-change cell, the keys that commit an edit and the storing of the grid into the
// controllers array. The dialog is windows/gui/ChromletControls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace chromlet {

class TControllersArray;

// The drop-down's items: "None" (device 0, no input) and one item per port (device n is port
// n - 1), or the translated "No MIDI input devices found" alone when there is no port.
std::vector<std::string> MidiDeviceItems(const std::vector<std::string>& portNames);
// The item the device number selects: min(items - 1, device).
int32_t MidiDeviceSelection(size_t itemCount, uint32_t deviceNumber);

// A cell's text read as a control-change number: 1..127 in its plain decimal form, "" for
// anything else (not a number, 0 or less, above 127: the reverse table has 128 entries).
// Blanks around the number are allowed.
std::string ValidMidiCellText(std::string_view text);

// Validates cells[row] and empties every other cell holding the same number, so that one
// control-change number drives at most one parameter.
void CommitMidiCell(std::vector<std::string>& cells, size_t row);

// Keys of the grid that commit an open edit (Qt key codes): Enter, Return, Tab; Page Up or Up
// while row is below firstRow; Page Down or Down while row is above lastRow.
bool MidiGridKeyCommits(int key, int32_t row, int32_t firstRow, int32_t lastRow);

// The row texts of ListBoundParameters' lines: the name after the first colon (at most 200
// characters) and the controller number before it (-1 when it is not a number).
struct TMidiGridRow {
  int32_t Number = -1;
  std::string Name;
  std::string Cell;
};
std::vector<TMidiGridRow> MidiGridRows(const TControllersArray& controllers);

// The grid into the array: each listed number above 0 gets its cell's number (0 when empty),
// then the reverse table is rebuilt.
void StoreMidiAssignments(TControllersArray& controllers, const std::vector<TMidiGridRow>& rows);

}  // namespace chromlet
