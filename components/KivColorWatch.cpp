/*
 * Computes where the parts of a colour readout go and builds its two text columns. Layout and
 * texts are independent calls: the layout knows only whether titles exist, not what they say.
 * Rectangles are filled in even for hidden parts, so the visibility flags have to be read along
 * with them.
 */
#include "components/KivColorWatch.h"

#include <algorithm>

#include "colour/ImagesStrings.h"

namespace chromlet {

TColorWatchLayout ColorWatchLayout(int32_t width, int32_t height, const TColorWatchOptions& o) {
  TColorWatchLayout l;
  const int32_t m = o.PlateMargin, r = o.ColorRectWidth, h = height;
  const bool joined = o.ColorPlatesTogether;
  l.TextVisible = width >= kColorWatchMinTextWidth;
  l.Plate2Visible = o.ShowSecondColorPlate && width >= kColorWatchMinTextWidth;
  l.PlateOutline = o.PlateBorder && !joined;
  const int32_t lines = 1 + ((o.ShowSecondNumbers || o.HasTitle) ? 1 : 0);
  // Centres the lines vertically, at most one pixel above the top edge: two lines at height 36
  // start at 5, at height 20 at −1 instead of −3.
  const int32_t t = std::max(-1, (h - kColorWatchLineHeight * lines) / 2);
  l.TextTop = t;
  if (!joined)
    l.Plate1 = {m, m, r, h - 2 * m + 1};
  else if (o.HorizontalCompare)
    l.Plate1 = {m, m, r + 1, (h - 2 * m) / 2 + 1};
  else
    l.Plate1 = {m, m, r / 2 + 1, h - 2 * m};
  const int32_t letterTop = m + (h - 2 * m - 14) / 2;
  l.Letter1 = {m + 4, letterTop, 34, h - 10};
  l.DeleteBox = {m + r + 193, 2, 5, 12};
  l.StatusBox = {m + r + 191, 18, 8, 12};
  // With plate titles the values move right by 22, the width of the title column.
  l.Values = {o.HasPlateTitle ? m + r + 27 : m + r + 5, t, 140, h - 2 * t};
  l.Titles = {m + r + 3, t, 22, h - 2 * t};
  if (joined && o.HorizontalCompare) {
    const int32_t p = m + (h - 2 * m) / 2;
    // The plates share one row, so no gap shows between them: with height 40 and margin 5, the
    // first covers rows 5 to 20 and the second 20 to 35.
    l.Plate2 = {m, p, r + 1, h - m - p + 1};
  } else if (joined) {
    l.Plate2 = {m + r / 2 - 1, m, r / 2 + 1, h - 2 * m};
  } else {
    // Without plate titles, the 140 wide value column ends exactly where this plate begins.
    l.Plate2 = {m + r + 145, m, r, h - 2 * m};
  }
  l.Letter2 = joined ? TWatchRect{r / 2 + 8, letterTop, r - 6, h - 10} : TWatchRect{m + r + 165, letterTop, r - 6, h - 10};
  return l;
}

void ColorWatchTexts(const TColorWatchTextInput& in, std::string& titles, std::string& values, std::string& scratch) {
  static const std::string kNone;
  const std::string& title = in.Title ? *in.Title : kNone;
  const std::string& title1 = in.Color1Title ? *in.Color1Title : kNone;
  const std::string& title2 = in.Color2Title ? *in.Color2Title : kNone;
  const int32_t mode = std::max(in.Mode, 0);
  const bool known = mode < kColorWatchModes;
  // A negative mode has already become 0. From 15 up, kind is only a placeholder, since the
  // formatting calls are skipped and the value lines stay empty.
  const auto kind = static_cast<TColorTextKind>(known ? mode : 0);
  titles.assign(title1);
  values.clear();
  if (!title.empty()) {
    values.append(title);
    values.push_back('\n');
  }
  scratch.clear();
  if (known) FormatColorTextTColor(in.Color1, kind, in.Transform, in.Gamma, scratch);
  values.append(scratch);
  if (!in.ShowSecondNumbers) return;
  titles.push_back('\n');
  titles.append(title2);
  values.push_back('\n');
  scratch.clear();
  if (known && in.ShowDeltas)
    FormatColorDeltaTextTColor(in.Color2, in.Color1, kind, in.Transform, in.Gamma, scratch);
  else if (known)
    FormatColorTextTColor(in.Color2, kind, in.Transform, in.Gamma, scratch);
  values.append(scratch);
}

}  // namespace chromlet
