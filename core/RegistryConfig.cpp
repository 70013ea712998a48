/*
 * Translates between settings in the store and what the windows and controls need. A placement is
 * read as six optional values, and ClampWindowPlacement combines them with the current rectangle,
 * first against the desktop and then against the nearest monitor. Writing uses the same prefixed
 * value names as reading, so a name must change in both. The text helpers ignore case for ASCII
 * letters only.
 */
#include "core/RegistryConfig.h"

#include <algorithm>
#include <array>

#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"

namespace chromlet {

namespace {

// What the store does on its own accord (an unreadable file set aside) reaches the user the
// way every other report does.
void ReportThroughMessageProc(const std::string& text) { ShowMessageProc(text); }
// The constant exists for its initializer: the comma expression installs the report procedure
// during static initialization and then yields true.
const bool kStoreReportInstalled = (SetSettingsStoreReportProc(&ReportThroughMessageProc), true);

// Independent of the locale; bytes outside A to Z, including those of multi-byte UTF-8 characters,
// pass unchanged.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

size_t FindNoCase(std::string_view text, std::string_view pattern, size_t from) {
  // An empty pattern must count as not found: RemoveAllNoCase would otherwise match at the same
  // place for ever. The size test covers a pattern longer than the text.
  if (pattern.empty() || text.size() < pattern.size()) return std::string_view::npos;
  for (size_t i = from; i + pattern.size() <= text.size(); ++i) {
    size_t k = 0;
    while (k < pattern.size() && LowerAscii(text[i + k]) == LowerAscii(pattern[k])) ++k;
    if (k == pattern.size()) return i;
  }
  return std::string_view::npos;
}

// One left-to-right pass, as a replace-all does: text formed by a removal is not searched again.
std::string RemoveAllNoCase(std::string_view text, std::string_view pattern) {
  std::string out;
  size_t from = 0;
  // Each search resumes behind the last match in the original text, so "EdEditit" becomes "Edit"
  // and that result stays.
  for (size_t at = FindNoCase(text, pattern, 0); at != std::string_view::npos;
       at = FindNoCase(text, pattern, from)) {
    out.append(text.substr(from, at - from));
    from = at + pattern.size();
  }
  out.append(text.substr(from));
  return out;
}

std::string ValueName(std::string_view prefix, std::string_view name) {
  std::string out(prefix);
  out.append(name);
  return out;
}

// Keeps value within [low, high]; low wins when the range is empty, as max(low, min(v, high)).
int64_t KeepBetween(int64_t value, int64_t low, int64_t high) {
  return std::max(low, std::min(value, high));
}

// Zero inside the rectangle, whose right and bottom pixels are inclusive: with Left 0 and Width
// 1920 the last column is 1919, so x = 2000 is 81 away. Doubles are used because the square of a
// difference between extreme coordinates can exceed 64 bits.
double DistanceSquared(int64_t x, int64_t y, const TScreenRect& r) {
  const int64_t right = int64_t{r.Left} + r.Width - 1, bottom = int64_t{r.Top} + r.Height - 1;
  const double dx = x < r.Left ? double(r.Left - x) : (x > right ? double(x - right) : 0.0);
  const double dy = y < r.Top ? double(r.Top - y) : (y > bottom ? double(y - bottom) : 0.0);
  return dx * dx + dy * dy;
}

}  // namespace

std::string ControlValueName(std::string_view controlName) {
  static constexpr std::array<std::string_view, 7> kTypeWords = {
      "Edit",     "ComboBox",     "TrackBar",         "RadioGroup",
      "CheckBox", "FileSelector", "DirectorySelector"};
  std::string name(controlName);
  // The order of the words matters, since each pass works on the result of the one before:
  // "ComboEditBox" first loses "Edit" and then the "ComboBox" this forms, leaving nothing, while
  // "EdComboBoxit" ends as "Edit".
  for (const auto word : kTypeWords) name = RemoveAllNoCase(name, word);
  return name;
}

TWindowPlacementValues ReadWindowPlacementValues(const TSettingsStore& key,
                                                 std::string_view prefix) {
  TWindowPlacementValues values;
  values.Maximized = key.ReadBool(ValueName(prefix, "WindowMaximized"));
  values.Visible = key.ReadBool(ValueName(prefix, "WindowVisible"));
  values.Left = key.ReadInteger(ValueName(prefix, "WindowLeft"));
  values.Top = key.ReadInteger(ValueName(prefix, "WindowTop"));
  values.Width = key.ReadInteger(ValueName(prefix, "WindowWidth"));
  values.Height = key.ReadInteger(ValueName(prefix, "WindowHeight"));
  return values;
}

bool WriteWindowPlacementValues(TSettingsStore& key, std::string_view prefix, bool maximized,
                                bool visible, const TScreenRect& normal) {
  // The chain stops at the first write that fails; values written before it stay in the store.
  return key.WriteBool(ValueName(prefix, "WindowMaximized"), maximized) &&
         key.WriteBool(ValueName(prefix, "WindowVisible"), visible) &&
         key.WriteInteger(ValueName(prefix, "WindowLeft"), normal.Left) &&
         key.WriteInteger(ValueName(prefix, "WindowTop"), normal.Top) &&
         key.WriteInteger(ValueName(prefix, "WindowWidth"), normal.Width) &&
         key.WriteInteger(ValueName(prefix, "WindowHeight"), normal.Height);
}

// 64-bit arithmetic throughout: stored values are outside input and may be any 32-bit number.
TScreenRect ClampWindowPlacement(const TWindowPlacementValues& stored, const TScreenRect& current,
                                 const TScreenRect& desktop,
                                 const std::vector<TScreenRect>& monitors) {
  const int64_t width = std::max(stored.Width.value_or(current.Width), kMinWindowSize);
  const int64_t height = std::max(stored.Height.value_or(current.Height), kMinWindowSize);
  int64_t left = current.Left, top = current.Top;
  const bool hasDesktop = desktop.Width > 0 && desktop.Height > 0;
  // On a desktop from 0 to 1920, a stored left of 1500 with width 800 becomes 1120. A window wider
  // than the desktop gets the desktop's left edge, because KeepBetween lets the low bound win.
  if (stored.Left)
    left = hasDesktop ? KeepBetween(*stored.Left, desktop.Left,
                                    int64_t{desktop.Left} + desktop.Width - width)
                      : *stored.Left;
  if (stored.Top)
    top = hasDesktop ? KeepBetween(*stored.Top, desktop.Top,
                                   int64_t{desktop.Top} + desktop.Height - height)
                     : *stored.Top;

  if (!monitors.empty()) {
    const int64_t centreX = left + width / 2, centreY = top + height / 2;
    const TScreenRect* nearest = &monitors.front();
    double best = DistanceSquared(centreX, centreY, *nearest);
    for (const auto& monitor : monitors) {
      const double d = DistanceSquared(centreX, centreY, monitor);
      // The strict comparison keeps the earlier monitor when two are equally near.
      if (d < best) {
        best = d;
        nearest = &monitor;
      }
    }
    // This step also moves a window that had no stored position and kept its current one. A window
    // larger than the monitor is aligned to its top left corner, so the title bar side stays
    // reachable.
    top = KeepBetween(top, nearest->Top, int64_t{nearest->Top} + nearest->Height - height);
    left = KeepBetween(left, nearest->Left, int64_t{nearest->Left} + nearest->Width - width);
  }
  // The casts of left and top lose nothing: KeepBetween returns at least low and at most the
  // larger of low and value, and both are 32-bit numbers here.
  return {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(width),
          static_cast<int32_t>(height)};
}

std::u16string ReadRegistryStringByPath(std::string_view path) {
  constexpr std::string_view kRoot = "HKEY_CURRENT_USER\\";
  std::string text(path);
  if (const size_t root = FindNoCase(text, kRoot, 0); root != std::string::npos)
    text.erase(root, kRoot.size());
  const size_t lastBackslash = text.rfind('\\');
  // The key keeps its trailing backslash. "Software\A\B" gives the key "Software\A\" and the name
  // "B"; a path without a backslash gives an empty key.
  const std::string key =
      lastBackslash == std::string::npos ? std::string() : text.substr(0, lastBackslash + 1);
  const size_t nameStart = text.find_last_of("\\:");
  const std::string name = nameStart == std::string::npos ? text : text.substr(nameStart + 1);
  TSettingsStore store;
  if (!store.OpenKey(key, false)) return {};
  const auto value = store.ReadString(name);
  return value ? UTF8ToWide(*value) : std::u16string();
}

}  // namespace chromlet
