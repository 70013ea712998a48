/*
 * Maps list positions to a grid filled column by column and moves a highlight through it. Each
 * function raises perColumn to at least 1, so the divisions are always defined.
 */
#include "components/KivComboBox.h"

#include <algorithm>

namespace chromlet {

TComboPopupCell ComboPopupCell(int32_t index, int32_t perColumn) {
  perColumn = std::max(perColumn, 1);
  index = std::max(index, 0);
  return {index / perColumn, index % perColumn};
}

int32_t ComboPopupColumns(int32_t count, int32_t perColumn) {
  perColumn = std::max(perColumn, 1);
  // With 12 per column, 12 entries need one column and 13 need two.
  return count <= 0 ? 0 : (count - 1) / perColumn + 1;
}

int32_t ComboPopupRows(int32_t count, int32_t perColumn) {
  perColumn = std::max(perColumn, 1);
  return std::clamp(count, 0, perColumn);
}

int32_t ComboPopupStep(int32_t index, int32_t count, int32_t perColumn, TComboPopupKey key) {
  if (count <= 0) return -1;
  perColumn = std::max(perColumn, 1);
  if (index < 0 || index >= count) {
    // With nothing highlighted, Up and End enter at the last entry, other keys at the first.
    return key == TComboPopupKey::Up || key == TComboPopupKey::End ? count - 1 : 0;
  }
  const TComboPopupCell cell = ComboPopupCell(index, perColumn);
  const int32_t columns = ComboPopupColumns(count, perColumn);
  switch (key) {
    // Adding count − 1 avoids a negative remainder: from 0 of 14 this gives 13.
    case TComboPopupKey::Up: return (index + count - 1) % count;
    case TComboPopupKey::Down: return (index + 1) % count;
    case TComboPopupKey::Home: return 0;
    case TComboPopupKey::End: return count - 1;
    case TComboPopupKey::Left:
      return cell.Column == 0 ? index : (cell.Column - 1) * perColumn + cell.Row;
    case TComboPopupKey::Right:
      if (cell.Column + 1 >= columns) return index;
      // From index 10 of 14 with 12 per column, the target 22 is cut to 13.
      return std::min((cell.Column + 1) * perColumn + cell.Row, count - 1);
  }
  return index;
}

}  // namespace chromlet
