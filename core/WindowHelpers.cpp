/*
 * Supplies the logic behind windows and file dialogs without touching a window system. Key and
 * modal-form state come through replaceable procedures that answer false by default. Path
 * shortening repeats one small step until a caller-supplied width measure is satisfied. The dialog
 * functions share one filter parser, which turns "description|pattern" text into pairs, and use it
 * to choose a filter or complete a file name.
 */
#include "core/WindowHelpers.h"

#include <algorithm>

#include "core/MiscPortable.h"

namespace chromlet {

namespace {

bool NoKey(TStateKey) { return false; }
bool NoModalForm() { return false; }

bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

// Filter descriptions and extensions are compared in ASCII upper case, as the patterns are.
std::u16string AsciiUpper(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out)
    if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
  return out;
}

// The extension with its "." (after the last separator), or empty.
std::u16string ExtensionOf(std::u16string_view name) {
  // Searches backwards and stops at a separator, so a dot in a folder name is not taken for an
  // extension. A name such as ".config" counts as an extension entirely.
  for (size_t i = name.size(); i > 0; --i) {
    if (IsSeparator(name[i - 1])) break;
    if (name[i - 1] == u'.') return std::u16string(name.substr(i - 1));
  }
  return {};
}

bool StartsWithEllipsis(std::u16string_view s) { return s.size() >= 4 && s.substr(0, 3) == u"..." && IsSeparator(s[3]); }

}  // namespace

TProcedureVariable<TKeyStateProc> KeyStateProc{&NoKey};
TProcedureVariable<TModalFormShowingProc> ModalFormShowingProc{&NoModalForm};

namespace {
bool KeyDown(TStateKey key) {
  // Read once into a local, so the null test and the call use the same procedure; null means the
  // key is up.
  const TKeyStateProc proc = KeyStateProc;
  return proc != nullptr && proc(key);
}
}  // namespace

bool IsShiftDown() { return KeyDown(TStateKey::Shift); }
bool IsCtrlDown() { return KeyDown(TStateKey::Ctrl); }
bool IsAltDown() { return KeyDown(TStateKey::Alt); }
bool IsSpaceDown() { return KeyDown(TStateKey::Space); }

bool IsModalFormShowing() {
  const TModalFormShowingProc proc = ModalFormShowingProc;
  return proc != nullptr && proc();
}

// Drops the leftmost folder and marks the gap: "/home/user/docs/" becomes "/.../user/docs/", then
// "/.../docs/", then "/.../". A leading separator is set aside and put back at the end.
std::u16string ShortenPathStep(std::u16string_view folderPart) {
  if (folderPart.size() == 1 && IsSeparator(folderPart[0])) return {};
  std::u16string s(folderPart);
  std::u16string lead;
  if (!s.empty() && IsSeparator(s[0])) {
    lead = s.substr(0, 1);
    s.erase(0, 1);
  }
  // Only an ellipsis of an earlier step goes: a folder such as ".config" stays whole.
  if (StartsWithEllipsis(s)) s.erase(0, 4);
  const auto first = std::find_if(s.begin(), s.end(), IsSeparator);
  if (first == s.end()) {
    // No separator remains, so there is no folder left to replace; only the leading separator, if
    // there was one, is returned.
    s.clear();
  } else {
    const char16_t separator = *first;
    s.replace(s.begin(), first + 1, std::u16string(u"...") + separator);
  }
  return lead + s;
}

std::u16string ShortenPathToWidth(std::u16string_view path, const TTextWidthFunc& textWidth, int width) {
  std::u16string result(path);
  if (!textWidth) return result;
  const auto last = std::find_if(result.rbegin(), result.rend(), IsSeparator);
  // The distance from the reverse end is the index after the last separator: 3 for "/a/b.txt",
  // which splits into "/a/" and "b.txt". Without a separator the whole path is the name.
  const size_t split = last == result.rend() ? 0 : size_t(result.rend() - last);
  std::u16string folder = result.substr(0, split);
  const std::u16string name = result.substr(split);
  // Only the folder part shrinks, so the result can still be wider than width once the folder is
  // gone.
  while (!folder.empty() && textWidth(result) > width) {
    // "/.../" first loses its leading separator and is measured again as ".../"; the next step
    // would remove the ellipsis and leave "/".
    if (folder.size() == 5 && IsSeparator(folder[0]) && StartsWithEllipsis(std::u16string_view(folder).substr(1)))
      folder.erase(0, 1);
    else
      folder = ShortenPathStep(folder);
    result = folder + name;
  }
  return result;
}

std::vector<TFileFilterPair> ParseFileFilter(std::u16string_view filter) {
  std::vector<TFileFilterPair> pairs;
  if (filter.empty()) return pairs;
  std::vector<std::u16string> fields;
  size_t start = 0;
  for (;;) {
    const size_t bar = filter.find(u'|', start);
    fields.emplace_back(filter.substr(start, bar == std::u16string_view::npos ? std::u16string_view::npos : bar - start));
    if (bar == std::u16string_view::npos) break;
    start = bar + 1;
  }
  // "A|*.a|B|*.b" gives four fields and two pairs; a last field without a partner is dropped.
  for (size_t i = 0; i + 1 < fields.size(); i += 2) pairs.push_back({fields[i], fields[i + 1]});
  return pairs;
}

// An odd number of bars means an even number of fields, so each description has its pattern. An
// empty filter is not well formed.
bool IsFileFilterWellFormed(std::u16string_view filter) { return std::count(filter.begin(), filter.end(), u'|') % 2 == 1; }

int SaveFilterIndexForName(std::u16string_view filter, std::u16string_view defaultName) {
  const std::u16string ext = AsciiUpper(ExtensionOf(defaultName));
  if (ext.empty()) return 0;
  const std::vector<TFileFilterPair> pairs = ParseFileFilter(filter);
  int index = 0;
  for (size_t i = 0; i < pairs.size(); ++i)
    if (AsciiUpper(pairs[i].Description).find(ext) != std::u16string::npos) index = int(i) + 1;
  return index;
}

std::u16string SaveDialogStartName(std::u16string_view initialFolder, std::u16string_view defaultName) {
  std::u16string folder;
  if (!initialFolder.empty()) {
    folder = IncludeTrailingBackslashW(initialFolder);
    RemoveDoubledSlashesW(folder);
  }
  std::u16string start = folder + ExtractFileNameW(defaultName);
  // A lone separator would be only the root folder and no name, so the start name is left empty.
  if (start.size() == 1 && IsSeparator(start[0])) start.clear();
  return start;
}

TSavedFileName AppendFilterExtension(std::u16string_view filter, std::u16string_view fileName, int chosenIndex) {
  TSavedFileName saved{std::u16string(fileName), {}};
  if (fileName.empty()) return saved;
  const std::u16string ext = AsciiUpper(ExtensionOf(fileName));
  // An extension found anywhere in the filter, not just in the chosen pair, leaves the name alone.
  if (!ext.empty() && AsciiUpper(filter).find(ext) != std::u16string::npos) return saved;
  const std::vector<TFileFilterPair> pairs = ParseFileFilter(filter);
  // Counts pairs from 0, unlike the result of SaveFilterIndexForName; a negative index selects the
  // first pair.
  const size_t index = size_t(std::max(chosenIndex, 0));
  if (index >= pairs.size()) return saved;
  std::u16string pattern = pairs[index].Pattern;
  // For the pair "Text", "*.txt;*.log" the name "notes" becomes "notes.txt": the stars go, then
  // everything from the first semicolon. FilterText keeps the full pattern, "Text-*.txt;*.log".
  std::erase(pattern, u'*');
  if (const size_t semicolon = pattern.find(u';'); semicolon != std::u16string::npos) pattern.erase(semicolon);
  // "*.*" is reduced to "." and "*" to nothing; neither is an extension to add.
  if (pattern.size() <= 1) return saved;
  saved.FileName += pattern;
  saved.FilterText = pairs[index].Description + u"-" + pairs[index].Pattern;
  return saved;
}

std::vector<std::u16string> JoinSelectedFileNames(std::u16string_view folder, const std::vector<std::u16string>& entries) {
  const std::u16string base = folder.empty() ? std::u16string() : IncludeTrailingBackslashW(folder);
  std::vector<std::u16string> names;
  names.reserve(entries.size());
  for (const std::u16string& entry : entries) {
    // Empty entries are skipped, so the result can be shorter than entries and indexes need not
    // match.
    if (entry.empty()) continue;
    // An entry that starts with a separator already carries its full path and is kept as it is.
    names.push_back(IsSeparator(entry.front()) ? entry : base + entry);
  }
  return names;
}

}  // namespace chromlet
