/*
 * Computes layout, filtering, folder and reply-parsing results for a thumbnail browser from the
 * arguments alone, keeping no state between calls. ArrangeGrid comes first on the layout side: its
 * grid feeds the placement and scroll functions, which have to be given the same thumbnail size
 * and be called again with a new grid when the box or size changes. LutDescription writes labelled
 * text, and LutItemVisible hands such text to PassesLutFilters, which finds the tags by their
 * label. FolderUpRequest builds a path ending in "/../", the form that ResolveFolderRequest takes
 * apart.
 */
#include "windows/ChromletLutManager.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "connections/HTTPThread_internal.h"
#include "core/MiscPortable.h"
#include "core/UnicodeText.h"

namespace chromlet {

namespace {

// The scroll box's border and scroll bar take 24 pixels; thumbnails are 5 apart, captions 25.
constexpr int32_t kBoxMargin = 24;
constexpr int32_t kThumbGap = 5;
// Seven more than kThumbnailCaptionHeight, which leaves a 7 pixel gap between a caption and the
// row below it.
constexpr int32_t kCellCaption = 25;
constexpr int32_t kMinScrollRange = 40;
constexpr int32_t kNoImageMinSide = 10;

bool IsSep(char16_t c) { return c == u'/' || c == u'\\'; }

std::string UpperAscii(std::string_view s) { return UpperCase(std::string(s)); }

}  // namespace

TThumbnailGrid ArrangeGrid(int32_t boxWidth, int32_t boxHeight, int32_t thumbWidth, int32_t thumbHeight) {
  TThumbnailGrid g;
  // At least one column, since later code divides by Columns. A box 1000 wide with thumbnails of
  // 300 gives 976 / 305 = 3.
  g.Columns = std::max(1, (boxWidth - kBoxMargin) / (thumbWidth + kThumbGap));
  g.Rows = std::max(1, (boxHeight - kBoxMargin) / (thumbHeight + kThumbGap));
  // Spreads the leftover width over the columns: (1000 - 900 - 24) / 3 = 25, so cells are 325
  // wide. In a box narrower than one thumbnail the leftover is negative and the cell is narrower
  // than the thumbnail.
  g.CellWidth = thumbWidth + (boxWidth - thumbWidth * g.Columns - kBoxMargin) / g.Columns;
  g.CellHeight = thumbHeight + kCellCaption;
  return g;
}

TThumbRect ThumbnailRect(const TThumbnailGrid& grid, int32_t position, int32_t thumbWidth, int32_t thumbHeight,
                         int32_t scrollPosition) {
  TThumbRect r;
  // Position counts visible thumbnails only, row by row. With 3 columns and 325 pixel cells,
  // position 4 is column 1 of row 1, so Left is 325 + 12 = 337.
  r.Left = (position % grid.Columns) * grid.CellWidth + (grid.CellWidth - thumbWidth) / 2;
  r.Top = (position / grid.Columns) * grid.CellHeight - scrollPosition;
  r.Width = thumbWidth;
  r.Height = thumbHeight + kThumbnailCaptionHeight;
  return r;
}

int32_t ScrollRange(const TThumbnailGrid& grid, int32_t visibleCount) {
  // Rounds up to whole rows: 7 thumbnails in 3 columns give 6 / 3 + 1 = 3 rows.
  return std::max(kMinScrollRange, ((visibleCount - 1) / grid.Columns + 1) * grid.CellHeight);
}

void ScrollRepositionRange(const TThumbnailGrid& grid, int32_t scrollPosition, int32_t boxHeight, int32_t& first,
                           int32_t& last) {
  // A default grid has a cell height of 0, which would divide by zero below.
  const int32_t ch = std::max(1, grid.CellHeight);
  // Starts one row above the top visible one. With 3 columns, 325 pixel cells, scroll 650 and box
  // height 700, the range is 3 to 14. At scroll 0 first is -3, so the caller has to clamp both
  // ends.
  first = grid.Columns * ((scrollPosition - ch) / ch);
  last = grid.Columns + ((scrollPosition + boxHeight) / ch) * grid.Columns - 1;
}

int32_t TimerStartIndex(const TThumbnailGrid& grid, int32_t scrollPosition) {
  const int32_t ch = std::max(1, grid.CellHeight);
  return std::max(0, grid.Columns * ((scrollPosition - ch) / ch));
}

void ThumbnailSizeFor(int32_t w, int32_t h, int32_t maxWidth, int32_t maxHeight, int32_t& thumbWidth,
                      int32_t& thumbHeight) {
  if (w <= 0 || h <= 0) {
    thumbWidth = maxWidth;
    thumbHeight = maxHeight;
  } else if (h < w) {
    thumbWidth = maxWidth;
    // The 64-bit product avoids overflow on large images. 6000 × 4000 within 300 × 300 gives 300 ×
    // 200. A longer side under 10 counts as 10, so 4 × 2 gives 300 × 60.
    thumbHeight = static_cast<int32_t>(int64_t(h) * maxHeight / std::max(kNoImageMinSide, w));
  } else {
    thumbHeight = maxHeight;
    thumbWidth = static_cast<int32_t>(int64_t(w) * maxWidth / std::max(kNoImageMinSide, h));
  }
}

int32_t ZoomThumbnailSize(int32_t size, bool zoomIn) {
  return std::clamp(size + (zoomIn ? kThumbnailZoomStep : -kThumbnailZoomStep), kMinThumbnailSize, kMaxThumbnailSize);
}

int32_t MoveSelectionTarget(const std::vector<bool>& visible, int32_t selected, int32_t steps) {
  if (steps == 0) return selected;
  const int32_t dir = steps > 0 ? 1 : -1;
  // Widened before taking the absolute value, because the lowest int32_t has no positive
  // counterpart.
  const int64_t wanted = std::llabs(int64_t(steps));
  const int32_t count = static_cast<int32_t>(visible.size());
  int32_t index = selected, target = selected;
  // Hidden items are stepped over without counting. Running off either end stops at the last
  // visible item reached, or at selected if there was none.
  for (int64_t passed = 0; passed < wanted;) {
    index += dir;
    if (index < 0 || index >= count) break;
    if (visible[static_cast<size_t>(index)]) {
      target = index;
      ++passed;
    }
  }
  return target;
}

int32_t LutFilterClass(TLutFilterList list, std::string_view tagsPart) {
  switch (list) {
    case flSaturation: return SaturationTagFromText(tagsPart);
    case flCast: return CastTagFromText(tagsPart);
    case flContrast: return ContrastTagFromText(tagsPart);
    case flSkinTone: return SkinSaturationTagFromText(tagsPart);
    case flSkinLightness: return SkinLuminanceTagFromText(tagsPart);
    case flHueChanges: return HueChangeTagFromText(tagsPart);
    default: return 0;
  }
}

bool PassesLutFilters(std::string_view description, const TLutFilters& filters) {
  if (filters.InputCurve > 0) {
    const std::string curve = UpperAscii(InputCurveFromText(description));
    if (filters.InputCurve == 1) {
      // "Off": plain gamma, so none of the log curves (the names after "Any" and "Off").
      for (size_t i = 2; i < filters.InputCurveNames.size(); ++i)
        if (curve == UpperAscii(filters.InputCurveNames[i])) return false;
    } else if (static_cast<size_t>(filters.InputCurve) < filters.InputCurveNames.size()) {
      // An index beyond the names tests nothing, and the LUT goes on to the tag filters.
      if (curve != UpperAscii(filters.InputCurveNames[static_cast<size_t>(filters.InputCurve)])) return false;
    }
  }
  // The tags part runs to the end of the description, so in LutDescription's text it also takes in
  // the user tags, comment and author.
  const size_t tagsAt = description.find("Tags: ");
  const std::string_view tags = tagsAt == std::string_view::npos ? std::string_view() : description.substr(tagsAt);
  for (int32_t list = 0; list < kLutFilterListCount; ++list) {
    const std::vector<bool>& selected = filters.Selected[static_cast<size_t>(list)];
    // A list with nothing ticked does not restrict. Ticks within one list are alternatives, while
    // separate lists must all match.
    if (std::find(selected.begin(), selected.end(), true) == selected.end()) continue;
    const int32_t cls = LutFilterClass(static_cast<TLutFilterList>(list), tags);
    if (cls < 0 || static_cast<size_t>(cls) >= selected.size() || !selected[static_cast<size_t>(cls)]) return false;
  }
  // Each hue works like a list of its own, with its four levels 6 items apart: hue 2 at level 3 is
  // item 20.
  for (int hue = 0; hue < 6; ++hue) {
    bool any = false;
    for (int level = 0; level < 4; ++level) {
      const size_t item = static_cast<size_t>(hue + 6 * level);
      any = any || (item < filters.Colors.size() && filters.Colors[item]);
    }
    if (!any) continue;
    const size_t item = static_cast<size_t>(hue + 6 * HueLevelTagFromText(tags, hue));
    // A negative level makes the sum negative, which wraps to a huge size_t and fails the bounds
    // test.
    if (item >= filters.Colors.size() || !filters.Colors[item]) return false;
  }
  return true;
}

bool LutItemVisible(bool isFolder, std::string_view upperName, std::string_view upperSearch, bool hasDescription,
                    std::string_view description, const TLutFilters& filters) {
  if (isFolder) return true;
  if (!upperSearch.empty() && upperName.find(upperSearch) == std::string_view::npos) return false;
  // An item without a description yet stays visible, so it may disappear once the description
  // exists.
  if (filters.Enabled && hasDescription) return PassesLutFilters(description, filters);
  return true;
}

std::string LutDescription(const T3DLUTWithStatistics& lut) {
  std::string text = GetLutInfoText(lut);
  // The "Tags: " inside this label is what PassesLutFilters searches for; renaming it would break
  // the tag filters.
  text += "Auto Tags: " + lut.TagsAsString() + "\n";
  text += "User Tags: " + lut.UserTags + "\n";
  text += "Comment: " + lut.Comment + "\n";
  text += "Author: " + WideToUTF8(lut.Author);
  if (lut.UseCount > 0) text += "\nUse count: " + std::to_string(lut.UseCount);
  return text;
}

bool IsOnlineFolder(std::u16string_view folder) {
  if (folder.size() < 7) return false;
  return UpperAscii(WideToUTF8(folder.substr(0, 7))) == "ONLINE:";
}

bool IsFolderItem(std::u16string_view item) { return !item.empty() && IsSep(item.back()); }

std::u16string ItemCaption(std::u16string_view item) {
  if (IsFolderItem(item)) item.remove_suffix(1);
  return ExtractFileNameW(item);
}

namespace {
// Up to and including the last "/", "\" or ":" ("online:" is the storage's root).
std::u16string ParentOf(std::u16string_view path) {
  // Counts down from size to 1 and reads i - 1, so the unsigned index never wraps. A path without
  // a separator or colon gives an empty parent.
  for (size_t i = path.size(); i > 0; --i)
    if (IsSep(path[i - 1]) || path[i - 1] == u':') return std::u16string(path.substr(0, i));
  return {};
}
}  // namespace

void ResolveFolderRequest(std::u16string_view text, std::u16string& folder, std::u16string& cameFrom) {
  // Cleared before text is read, so text must not be a view of cameFrom.
  cameFrom.clear();
  folder.assign(text);
  std::u16string cut;
  bool found = false;
  for (size_t i = 0; i < folder.size();) {
    // Needs a separator on both sides; a final "/.." is left for CutParentReference.
    if (i + 3 < folder.size() && IsSep(folder[i]) && folder[i + 1] == u'.' && folder[i + 2] == u'.' &&
        IsSep(folder[i + 3])) {
      found = true;
      i += 4;
    } else {
      cut += folder[i++];
    }
  }
  if (!found) return;
  // "C:/Looks/Film/../" leaves "C:/Looks/Film", so cameFrom becomes "C:/Looks/Film/" and folder
  // "C:/Looks/".
  cameFrom = cut + u"/";
  folder = ParentOf(cut);
  if (folder.size() < 3 && !folder.empty() && !IsSep(folder.back()) && folder.back() != u':') folder += u'/';
  if (folder.empty()) folder = u"/";
}

bool CutParentReference(std::u16string& folder, std::u16string& cameFrom) {
  size_t at = std::u16string::npos;
  for (size_t i = 0; i + 2 < folder.size() + 0 && at == std::u16string::npos; ++i)
    if (IsSep(folder[i]) && folder[i + 1] == u'.' && folder[i + 2] == u'.') at = i;
  if (at == std::u16string::npos) return false;
  // Everything from the first match onward is dropped. Without a match both strings stay
  // untouched.
  std::u16string before = folder.substr(0, at);
  cameFrom = before + u"/";
  std::u16string parent = ParentOf(before);
  // Unlike ResolveFolderRequest, this drops the trailing separator: "C:/Looks/Film/.." gives
  // "C:/Looks". A lone "/" and a final ":" stay.
  if (parent.size() > 1 && IsSep(parent.back())) parent.pop_back();
  folder = parent.empty() ? u"/" : parent;
  return true;
}

std::u16string FolderUpRequest(std::u16string_view current) {
  if (current.empty() || current.back() == u':') return {};
  std::u16string text(current);
  if (!IsSep(text.back())) text += u'/';
  return text + u"../";
}

std::string StorageFolderOf(std::u16string_view current) {
  // The prefix is cut by length without a check, so callers should test IsOnlineFolder first.
  std::string folder = WideToUTF8(current.size() > 7 ? current.substr(7) : std::u16string_view());
  if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  return folder;
}

std::string_view ReplyAfterSeparator(std::string_view text) {
  const size_t at = text.find('\xF8');
  // The result views the caller's buffer, which must outlive it.
  return at == std::string_view::npos ? text : text.substr(at + 1);
}

int32_t IdFromAddress(std::string_view address) {
  const size_t at = address.find("id=");
  if (at == std::string_view::npos) return -1;
  std::string_view rest = address.substr(at + 3);
  rest = rest.substr(0, rest.find_first_of(" \n&<"));
  int32_t id = -1;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), id);
  // The whole field must be a number in range: "id=12a", "id=" and an overflow all give -1.
  // Negative ids are accepted, so "id=-1" looks the same as a failure.
  return ec == std::errc() && end == rest.data() + rest.size() ? id : -1;
}

std::string FolderFromAddress(std::string_view address) {
  const size_t at = address.find("folder=");
  if (at == std::string_view::npos) return {};
  std::string_view rest = address.substr(at + 7);
  // Cut before decoding, so an encoded "&" in a folder name survives. A blank does not end the
  // text here, unlike in IdFromAddress.
  rest = rest.substr(0, rest.find_first_of("\n&<"));
  // Our requests percent-encode the folder.
  return http_internal::PercentDecode(rest);
}

bool IsWebAddress(std::string_view url) {
  const std::string upper = UpperAscii(url.substr(0, 8));
  return upper.rfind("HTTP://", 0) == 0 || upper.rfind("HTTPS://", 0) == 0;
}

TThumbRect FolderIconRect(int32_t picWidth, int32_t picHeight, int32_t thumbWidth, int32_t thumbHeight) {
  TThumbRect r;
  if (picWidth <= 0 || picHeight <= 0) return r;
  if (picWidth > thumbWidth) {
    r.Width = thumbWidth;
    r.Height = static_cast<int32_t>(int64_t(picHeight) * thumbWidth / picWidth);
    // Still too tall after fitting the width, so the height decides: 400 × 800 in 300 × 300
    // becomes 150 × 300 with Left 75.
    if (r.Height > thumbHeight) {
      r.Height = thumbHeight;
      r.Width = static_cast<int32_t>(int64_t(picWidth) * thumbHeight / picHeight);
      r.Left = (thumbWidth - r.Width) / 2;
    }
  } else {
    r.Width = picWidth;
    r.Height = picHeight;
    r.Left = (thumbWidth - picWidth) / 2;
    // Icons no wider than the thumbnail keep their size, with a fifth of the spare height above:
    // 100 high in 300 gives Top 40.
    r.Top = (thumbHeight - picHeight) / 5;
  }
  return r;
}

}  // namespace chromlet
