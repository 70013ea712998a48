/*
 * Holds the rules behind a grid that ties controller parameters to MIDI control-change numbers.
 * MidiGridRows fills the grid from the controllers array, CommitMidiCell cleans an edited cell and
 * removes duplicates, and StoreMidiAssignments writes the rows back. All cell text goes through
 * ValidMidiCellText, whose plain decimal form lets cells be compared as strings.
 */
#include "windows/ChromletControls.h"

#include <algorithm>
#include <charconv>

#include "grading/Controller.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {
constexpr int kQtKeyTab = 0x01000001;
constexpr int kQtKeyReturn = 0x01000004;
constexpr int kQtKeyEnter = 0x01000005;
constexpr int kQtKeyUp = 0x01000013;
constexpr int kQtKeyDown = 0x01000015;
constexpr int kQtKeyPageUp = 0x01000016;
constexpr int kQtKeyPageDown = 0x01000017;
constexpr size_t kMaxNameChars = 200;

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}
}  // namespace

std::vector<std::string> MidiDeviceItems(const std::vector<std::string>& portNames) {
  if (portNames.empty()) return {_("No MIDI input devices found")};
  std::vector<std::string> items{_("None")};
  items.insert(items.end(), portNames.begin(), portNames.end());
  return items;
}

int32_t MidiDeviceSelection(size_t itemCount, uint32_t deviceNumber) {
  if (itemCount == 0) return -1;
  // Compared as 64-bit values, so a huge device number cannot turn negative: with 3 items, device
  // 7 selects item 2.
  return static_cast<int32_t>(std::min<uint64_t>(itemCount - 1, deviceNumber));
}

std::string ValidMidiCellText(std::string_view text) {
  const std::string_view t = TrimBlanks(text);
  int value = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  // The whole text has to be used up, so "12a" is refused rather than read as 12.
  if (ec != std::errc() || end != t.data() + t.size()) return {};
  if (value <= 0 || value >= TControllersArray::kMidiCount) return {};
  // Rewriting the number drops leading zeros: "007" becomes "7", which CommitMidiCell needs to
  // recognise duplicates.
  return std::to_string(value);
}

void CommitMidiCell(std::vector<std::string>& cells, size_t row) {
  if (row >= cells.size()) return;
  cells[row] = ValidMidiCellText(cells[row]);
  if (cells[row].empty()) return;
  // The newest edit wins. Other cells are compared as they stand, so they must already be in plain
  // form to be found.
  for (size_t i = 0; i < cells.size(); ++i)
    if (i != row && cells[i] == cells[row]) cells[i].clear();
}

bool MidiGridKeyCommits(int key, int32_t row, int32_t firstRow, int32_t lastRow) {
  switch (key) {
    case kQtKeyReturn:
    case kQtKeyEnter:
    case kQtKeyTab: return true;
    case kQtKeyUp:
    // On the first row an upward key has nowhere to go and leaves the edit open.
    case kQtKeyPageUp: return row > firstRow;
    case kQtKeyDown:
    case kQtKeyPageDown: return row < lastRow;
    default: return false;
  }
}

std::vector<TMidiGridRow> MidiGridRows(const TControllersArray& controllers) {
  std::vector<TMidiGridRow> rows;
  for (const std::string& line : controllers.ListBoundParameters()) {
    TMidiGridRow row;
    const size_t colon = line.find(':');
    // Without a colon this is the whole line, which may still give a number, while the name stays
    // empty.
    const std::string_view number = std::string_view(line).substr(0, colon);
    int n = -1;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), n);
    row.Number = (ec == std::errc() && end == number.data() + number.size()) ? n : -1;
    row.Name = colon == std::string::npos ? std::string() : line.substr(colon + 1, kMaxNameChars);
    // The range test must come first, as the number indexes NumberToMidi. 0 means unassigned and
    // leaves the cell empty.
    if (row.Number >= 0 && row.Number <= TControllersArray::kSlots && controllers.NumberToMidi[row.Number] > 0)
      row.Cell = std::to_string(controllers.NumberToMidi[row.Number]);
    rows.push_back(std::move(row));
  }
  return rows;
}

void StoreMidiAssignments(TControllersArray& controllers, const std::vector<TMidiGridRow>& rows) {
  for (const TMidiGridRow& row : rows) {
    if (row.Number <= 0 || row.Number > TControllersArray::kSlots) continue;
    const std::string valid = ValidMidiCellText(row.Cell);
    // stoi cannot throw here, since the text came from to_string. Equal numbers in two rows would
    // both be stored; CommitMidiCell is what prevents them.
    controllers.NumberToMidi[row.Number] = valid.empty() ? 0 : std::stoi(valid);
  }
  controllers.RebuildMidiTables();
}

}  // namespace chromlet
