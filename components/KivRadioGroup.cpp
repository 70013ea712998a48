/*
 * Turns item texts into button or menu data and divides a group's area among its buttons. The two
 * parsers read backquotes differently: for a button the first one starts the hint, for a menu
 * entry it ends the part before the caption. The layout holds one cell per item in item order, so
 * an item's index also finds its button.
 */
#include "components/KivRadioGroup.h"

#include <algorithm>

#include "core/MiscPortable.h"
#include "core/UnicodeText.h"
#include "core/WideStringList.h"

namespace chromlet {

TRadioItem ParseRadioItem(std::u16string_view text) {
  TRadioItem item;
  if (!text.empty() && text.front() == u'|') {
    item.SubtoolGroup = true;
    // The fields are stored as they are; markers inside them are not interpreted here.
    item.SubItems = SplitPipeFieldsW(text.substr(1))->Strings();
    return item;
  }
  std::u16string s(text);
  if (!s.empty() && s.front() == u'^') {
    s.erase(0, 1);
    item.WithoutButton = true;
  }
  // The hint is cut off before the switch is looked for, so a "]" inside the hint cannot be taken
  // for the switch's end. "^[x12]Pen`Draw" ends with the hint "Draw" and the caption "Pen" after
  // three blanks.
  if (const size_t quote = s.find(u'`'); quote != std::u16string::npos) {
    item.HasHint = true;
    item.Hint = s.substr(quote + 1);
    s.erase(quote);
  }
  if (s.starts_with(u"[x")) {
    s.erase(0, 2);
    // The text converted here still includes the "]" and the caption after the number.
    item.SwitchControllerNumber = StrToIntLenient(WideToUTF8(s));
    // Without a "]" nothing more goes: the rest stays in the caption.
    if (const size_t close = s.find(u']'); close != std::u16string::npos) s.erase(0, close + 1);
    item.HasSwitch = true;
    s.insert(0, u"   ");
  }
  item.Caption = std::move(s);
  return item;
}

TRadioMenuEntry ParseRadioMenuEntry(std::u16string_view text) {
  TRadioMenuEntry entry;
  if (text.empty()) {
    entry.Blank = true;
    return entry;
  }
  if (text.front() == u'>') text.remove_prefix(1);
  const size_t first = text.find(u'`');
  // The text may have been just ">" and is then empty by now, hence the second emptiness test.
  // From ">#12`Pen`Draw" come the picture "#12", the caption "Pen" and the hint "Draw".
  if (!text.empty() && text.front() == u'#' && (text.size() < 2 || text[1] != u'#'))
    entry.Picture = WideToUTF8(text.substr(0, first));
  if (first == std::u16string_view::npos) {
    entry.Caption = std::u16string(text);
    entry.Hint = entry.Caption;
    return entry;
  }
  const size_t second = text.find(u'`', first + 1);
  if (second == std::u16string_view::npos) {
    entry.Caption = std::u16string(text.substr(first + 1));
    entry.Hint = entry.Caption;
  } else {
    entry.Caption = std::u16string(text.substr(first + 1, second - first - 1));
    entry.Hint = std::u16string(text.substr(second + 1));
  }
  return entry;
}

int32_t RadioGroupShownIndex(int32_t itemIndex, int32_t count) {
  // -itemIndex-1 as the complement, so the lowest integer has a partner too.
  const int32_t shown = itemIndex >= 0 ? itemIndex : ~itemIndex;
  // The value is never negative here, so the upper bound is enough: −3 means button 2, or −1 if
  // there are only two.
  return shown < count ? shown : -1;
}

TRadioLayout ArrangeRadioButtons(int32_t width, int32_t height, int32_t columns, bool stacked, bool hasCaption,
                                 const std::vector<bool>& nonEmpty, int32_t itemIndex) {
  TRadioLayout layout;
  const auto count = static_cast<int32_t>(nonEmpty.size());
  // Items with empty text keep their default cell, zero in size and invisible.
  layout.Buttons.resize(nonEmpty.size());
  if (stacked) {
    const int32_t shown = RadioGroupShownIndex(itemIndex, count);
    for (int32_t i = 0; i < count; ++i)
      layout.Buttons[size_t(i)] = {0, 0, width, std::max(15, hasCaption ? height - 14 : height), i == shown};
  } else {
    columns = ClampRadioColumns(columns);
    const auto n = static_cast<int32_t>(std::count(nonEmpty.begin(), nonEmpty.end(), true));
    if (n > 0) {
      const int32_t rows = (n + columns - 1) / columns;
      // Fewer buttons than columns share the full width among themselves.
      const int32_t used = std::max(1, std::min(columns, n));
      const int32_t cellWidth = width / used;
      const int32_t cellHeight = height / rows;
      int32_t k = 0;
      for (int32_t i = 0; i < count; ++i) {
        if (!nonEmpty[size_t(i)]) continue;
        TRadioCell& cell = layout.Buttons[size_t(i)];
        cell.Left = cellWidth * (k / rows);
        cell.Top = cellHeight * (k % rows);
        cell.Height = std::max(15, cellHeight);
        // The last button also absorbs the division's remainder and columns left unfilled. Four
        // buttons in three columns at width 100 make two rows and cells 33 wide; the last starts
        // at 33 and gets 67.
        cell.Width = k == n - 1 ? std::max(width - cell.Left, 3) : cellWidth;
        cell.Visible = true;
        ++k;
      }
    }
  }
  // Without items there is no first button to read, so the caption takes the whole height.
  layout.Caption = {0, 0, width, layout.Buttons.empty() ? height : layout.Buttons.front().Top, true};
  return layout;
}

int32_t ClampRadioColumns(int32_t columns) { return std::clamp(columns, 1, kRadioGroupMaxColumns); }

float RadioGroupFraction(int32_t itemIndex, int32_t count) {
  // Also avoids dividing by zero for a single item. Index 1 of 5 gives 0.25; the index itself is
  // not limited, so a negative one gives a negative fraction.
  if (count < 2) return 0.0f;
  return static_cast<float>(double(itemIndex) / double(count - 1));
}

}  // namespace chromlet
