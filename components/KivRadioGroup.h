// The radio group's toolkit-free part: the grammar of an item text, the sub-tool menu entry made
// from one, the layout of the buttons and the controller fraction. The control is
// components/gui/KivRadioGroup.h. Item texts are UTF-16; the "[x" number is read from their
// UTF-8 form. Depends on core only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace chromlet {

inline constexpr int32_t kRadioGroupMaxColumns = 16;
// ItemIndexWithSubtools: the selected sub-tool's index counts in steps of this.
inline constexpr int32_t kRadioGroupSubtoolStep = 32;

// One item text read as a button:
//   "|a|b|c"   a sub-tool group of the non-empty fields a, b, c;
//   "^..."     a button without its button face (the plain kind);
//   "...`hint" the hint after the first backquote;
//   "[xN]..."  an inner switch on controller N, room made for it with three blanks;
//   the rest   the caption, which the skin draws (">" a sub-tool corner, "#…" a picture).
struct TRadioItem {
  bool SubtoolGroup = false;
  std::vector<std::u16string> SubItems;
  bool WithoutButton = false;
  bool HasHint = false;
  std::u16string Hint;
  bool HasSwitch = false;
  int32_t SwitchControllerNumber = 0;
  std::u16string Caption;
};

TRadioItem ParseRadioItem(std::u16string_view text);

// The sub-tool menu entry of an item: a leading ">" dropped; a picture when the text begins
// with exactly one "#" (the code before the first backquote); the caption between the first
// and the second backquote (all of the text without one); the hint after the second backquote,
// after the first when there is only one, all of the text when there is none.
struct TRadioMenuEntry {
  bool Blank = false;
  std::string Picture;  // the picture code, UTF-8; empty for none
  std::u16string Caption;
  std::u16string Hint;
};

TRadioMenuEntry ParseRadioMenuEntry(std::u16string_view text);

struct TRadioCell {
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  bool Visible = false;
};

struct TRadioLayout {
  std::vector<TRadioCell> Buttons;
  TRadioCell Caption;  // the caption label box
};

// The button index a stacked group shows: itemIndex, or -itemIndex-1 when negative; -1 when
// that is outside 0..count-1.
int32_t RadioGroupShownIndex(int32_t itemIndex, int32_t count);

// The buttons of a width × height group, one per item text (empty texts are hidden and take no
// cell). Stacked: every button at (0, 0) filling the group (14 pixels less with a caption, at
// least 15 high) and only the shown one visible. Otherwise cells of width div columns used and
// height div rows, filled top to bottom, the last visible button taking the rest of its row (at
// least 3 wide); with every text empty nothing shows.
TRadioLayout ArrangeRadioButtons(int32_t width, int32_t height, int32_t columns, bool stacked, bool hasCaption,
                                 const std::vector<bool>& nonEmpty, int32_t itemIndex);

// Columns kept within 1..16.
int32_t ClampRadioColumns(int32_t columns);

// ItemIndex / (count − 1) with at least two items, else 0.
float RadioGroupFraction(int32_t itemIndex, int32_t count);

}  // namespace chromlet
