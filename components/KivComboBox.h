// The combo box's toolkit-free part: the columns its list of choices breaks into (12 entries a
// column, a new column at every multiple of 12) and the keyboard's way through them. The control
// is components/gui/KivComboBox.h.
#pragma once

#include <cstdint>

namespace chromlet {

inline constexpr int32_t kComboEntriesPerColumn = 12;

struct TComboPopupCell {
  int32_t Column = 0, Row = 0;
};

// Entry index in columns of perColumn (at least 1), filled top to bottom.
TComboPopupCell ComboPopupCell(int32_t index, int32_t perColumn);
int32_t ComboPopupColumns(int32_t count, int32_t perColumn);
// Rows of the tallest column.
int32_t ComboPopupRows(int32_t count, int32_t perColumn);

enum class TComboPopupKey { Up, Down, Left, Right, Home, End };

// The entry a key leads to from index (-1: none highlighted yet) among count entries: Up and
// Down go through the list in order and wrap, Left and Right go to the same row of the
// neighbouring column (its last entry when it is shorter) and stop at the sides.
int32_t ComboPopupStep(int32_t index, int32_t count, int32_t perColumn, TComboPopupKey key);

}  // namespace chromlet
