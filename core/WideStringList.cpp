/*
 * Keeps the strings in one vector and reports changes through OnChange. Edits end in Changed,
 * which stays silent while updating_ is set; BeginUpdate and EndUpdate count nested brackets, and
 * the outermost end sends one notification. Bulk operations are built from Clear, Add and Put
 * inside such brackets. Text and files are split into lines by two different functions with
 * different line-end rules, while form data passes through UTF-7, one value per entry.
 */
#include "core/WideStringList.h"

#include <algorithm>
#include <cstring>

#include "core/ShowMessageUniversal.h"
#include "core/UnicodeFiles.h"
#include "core/UnicodeText.h"
#include "core/WideStringUtilsMy.h"

namespace chromlet {

bool TWideStringList::CheckIndex(int index, int limit) const {
  // limit is exclusive: Insert passes the count plus one so that an index just past the last entry
  // appends.
  if (index >= 0 && index < limit) return true;
  ShowMessageProc("List index out of bounds (" + std::to_string(index) + ")");
  return false;
}

void TWideStringList::Changed() {
  if (!updating_ && OnChange) OnChange(this);
}

std::u16string TWideStringList::Get(int index) const {
  if (!CheckIndex(index, GetCount())) return {};
  return items_[static_cast<size_t>(index)];
}

void TWideStringList::Put(int index, const std::u16string& text) {
  if (!CheckIndex(index, GetCount())) return;
  auto& item = items_[static_cast<size_t>(index)];
  // Sort writes back through Put as well, so entries already in place are not copied again.
  if (item == text) return;
  item = text;
  Changed();
}

int TWideStringList::Add(const std::u16string& text) {
  const int index = GetCount();
  Insert(index, text);
  // Insert has already notified once; this is the second call outside an update bracket.
  Changed();
  return index;
}

void TWideStringList::Insert(int index, const std::u16string& text) {
  if (!CheckIndex(index, GetCount() + 1)) return;
  items_.insert(items_.begin() + index, text);
  Changed();
}

void TWideStringList::Delete(int index) {
  if (!CheckIndex(index, GetCount())) return;
  items_.erase(items_.begin() + index);
  Changed();
}

void TWideStringList::Clear() {
  if (items_.empty()) return;
  // Swapping with an empty vector also releases the memory, which clear() would keep.
  std::vector<std::u16string>().swap(items_);
  Changed();
}

int TWideStringList::IndexOf(std::u16string_view text) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i] == text) return static_cast<int>(i);
  return -1;
}

void TWideStringList::Sort() {
  BeginUpdate();
  // The locale's collation of the UTF-8 forms (code-point order in the C locale); stable, as
  // the neighbour-exchange sort it replaces.
  std::vector<std::pair<std::string, std::u16string>> keyed;
  keyed.reserve(items_.size());
  // The pairs hold copies because Put overwrites items_ during the write-back. The UTF-8 key is
  // made once per entry, not once per comparison.
  for (const auto& item : items_) keyed.emplace_back(WideToUTF8(item), item);
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    // strcoll reads up to the first NUL, so entries that differ only after an embedded NUL count
    // as equal and keep their order.
    return std::strcoll(a.first.c_str(), b.first.c_str()) < 0;
  });
  for (size_t i = 0; i < keyed.size(); ++i) Put(static_cast<int>(i), keyed[i].second);
  EndUpdate();
}

std::u16string TWideStringList::GetText() const {
  std::u16string text;
  for (const auto& item : items_) {
    text += item;
    text += u'\n';
  }
  return text;
}

namespace {
// The lines of SetText: a line ends at NUL, CR, LF or U+2028; then one CR, one LF and one
// U+2028 are skipped, in that order. Stops at NUL (or the end of the view).
std::vector<std::u16string> SplitTextLines(std::u16string_view text) {
  std::vector<std::u16string> lines;
  size_t i = 0;
  while (i < text.size() && text[i] != u'\0') {
    const size_t start = i;
    while (i < text.size() && text[i] != u'\0' && text[i] != u'\r' && text[i] != u'\n' && text[i] != u'\u2028') ++i;
    // An empty line is kept: "a", CR, LF, LF, "b" gives "a", "" and "b". A line end at the very
    // end of the text adds no further entry.
    lines.emplace_back(text.substr(start, i - start));
    if (i < text.size() && text[i] == u'\r') ++i;
    if (i < text.size() && text[i] == u'\n') ++i;
    if (i < text.size() && text[i] == u'\u2028') ++i;
  }
  return lines;
}
}  // namespace

void TWideStringList::SetText(const char16_t* text) {
  BeginUpdate();
  Clear();
  // A view cannot be built from a null pointer; null therefore just empties the list.
  if (text != nullptr)
    for (auto& line : SplitTextLines(std::u16string_view(text))) Add(line);
  EndUpdate();
}

void TWideStringList::SetTextStr(std::u16string_view text) {
  // Sets the flag without touching the count, which works because neither Clear nor Add changes
  // the flag.
  updating_ = true;
  Clear();
  for (auto& line : SplitTextLines(text)) Add(line);
  // Inside an outer bracket the flag stays set, so the Changed below is silent and the outer
  // EndUpdate notifies instead.
  updating_ = updateCount_ > 0;
  Changed();
}

void TWideStringList::BeginUpdate() {
  if (updateCount_++ == 0) updating_ = true;
}

void TWideStringList::EndUpdate() {
  // An EndUpdate without a matching BeginUpdate is ignored, so the count cannot go below zero.
  if (updateCount_ <= 0) return;
  if (--updateCount_ == 0) {
    // Must be reset before Changed, which would otherwise suppress the notification.
    updating_ = false;
    Changed();
  }
}

void TWideStringList::AddStrings(const std::vector<std::string>& strings) {
  BeginUpdate();
  for (const auto& s : strings) Add(UTF8ToWide(s));
  EndUpdate();
}

void TWideStringList::AddWideStrings(const TWideStringList& other) {
  const std::vector<std::u16string> copy = other.items_;  // other may be this list
  BeginUpdate();
  for (const auto& s : copy) Add(s);
  EndUpdate();
}

void TWideStringList::AssignStringList(const std::vector<std::string>& strings) {
  // Silences Clear alone; AddStrings then opens its own bracket, so outside other brackets the
  // replacement notifies once.
  const bool wasUpdating = updating_;
  updating_ = true;
  Clear();
  updating_ = wasUpdating;
  AddStrings(strings);
}

void TWideStringList::Assign(const TWideStringList& other) {
  // Clear would empty the source too if both were the same list.
  if (&other == this) return;
  BeginUpdate();
  Clear();
  // The bracket inside this call ends at count 1, so it does not notify; the EndUpdate below does.
  AddWideStrings(other);
  EndUpdate();
}

void TWideStringList::Assign(const std::vector<std::string>& strings) {
  BeginUpdate();
  Clear();
  AddStrings(strings);
  EndUpdate();
}

bool TWideStringList::Equals(const TWideStringList& other) const { return items_ == other.items_; }

std::vector<std::string> TWideStringList::ToStringList() const {
  std::vector<std::string> out;
  out.reserve(items_.size());
  for (const auto& item : items_) out.push_back(WideToUTF8(item));
  return out;
}

void TWideStringList::CopyToStrings(std::vector<std::string>& target) const {
  // Surplus entries go first; after that, existing slots are rewritten only where they differ and
  // the rest is appended. A target of "a", "x" and a list of "a", "b", "c" means one assignment
  // and one append.
  if (target.size() > items_.size()) target.resize(items_.size());
  for (size_t i = 0; i < items_.size(); ++i) {
    std::string text = WideToUTF8(items_[i]);
    if (i < target.size()) {
      if (target[i] != text) target[i] = std::move(text);
    } else {
      target.push_back(std::move(text));
    }
  }
}

void WideBufferToList(std::u16string_view buffer, TWideStringList& list) {
  // The buffer must not point into the list's own strings, since they are freed here before the
  // buffer is read. No bracket is opened, so OnChange fires for each Add unless the caller opened
  // one.
  list.Clear();
  auto isBreak = [](char16_t c) {
    return c == u'\0' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == u'\u2028' || c == u'\u2029';
  };
  size_t i = 0;
  while (i < buffer.size()) {
    const size_t start = i;
    while (i < buffer.size() && !isBreak(buffer[i])) ++i;
    const bool empty = i == start;
    if (i >= buffer.size()) {
      // A last line without a line end is still added; after a final line end nothing more is.
      if (!empty) list.Add(std::u16string(buffer.substr(start)));
      break;
    }
    const char16_t end = buffer[i];
    // For "a" NUL "b" NUL NUL "c" the result is "a" and "b". An empty line ended by any other
    // break is kept.
    if (empty && end == u'\0') break;  // the double NUL of a NUL-separated name list
    list.Add(std::u16string(buffer.substr(start, i - start)));
    ++i;
    // Takes CR LF as one end; without it, such files would get an empty entry after every line.
    if (end == u'\r' && i < buffer.size() && buffer[i] == u'\n') ++i;
  }
}

bool TWideStringList::LoadFromFile(const std::u16string& fileName) {
  // Mode 2 has bit 0 clear, so the file is opened read only.
  auto stream = TFileStreamUTF8::Create(fileName, 2);
  if (!stream) return false;
  const int64_t size = stream->Size();
  if (size < 0) return false;
  std::string bytes;
  try {
    // A huge reported size makes resize throw; that is turned into a message, and the list keeps
    // its content because nothing has been cleared yet.
    bytes.resize(static_cast<size_t>(size));
  } catch (const std::exception&) {
    ShowMessageProc("Out of memory loading " + WideToUTF8(fileName));
    return false;
  }
  // Cuts the buffer to what was really read, so a file that shrank or failed midway does not add
  // zero bytes.
  bytes.resize(stream->Read(bytes.data(), bytes.size()));
  // UTF-16LE units; an odd last byte is ignored and a byte-order mark stays a character.
  std::u16string units(bytes.size() / 2, u'\0');
  // The low byte comes first: 41 00 becomes U+0041. Composing units by hand keeps the result
  // independent of the machine's byte order.
  for (size_t k = 0; k < units.size(); ++k)
    units[k] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * k]) |
                                     (static_cast<unsigned char>(bytes[2 * k + 1]) << 8));
  WideBufferToList(units, *this);
  return true;
}

bool TWideStringList::SaveToFile(const std::u16string& fileName) const {
  const std::u16string text = GetText();
  std::string bytes(text.size() * 2, '\0');
  for (size_t k = 0; k < text.size(); ++k) {
    bytes[2 * k] = static_cast<char>(text[k] & 0xFF);
    bytes[2 * k + 1] = static_cast<char>(text[k] >> 8);
  }
  // Opened after the bytes are ready, because opening truncates an existing file.
  auto stream = TFileStreamUTF8::Create(fileName, TFileStreamUTF8::kModeCreate);
  if (!stream) return false;
  // A short write, as on a full disk, gives false; the part already written stays in the file.
  return stream->Write(bytes.data(), bytes.size()) == bytes.size();
}

bool TWideStringList::ShouldStoreStrings(const TWideStringList* ancestor, bool hasAncestor) const {
  // Without an ancestor, an empty list equals the default and needs no storing.
  if (!hasAncestor) return !items_.empty();
  if (ancestor != nullptr) return !Equals(*ancestor);
  return true;  // an ancestor of another class
}

std::vector<std::string> TWideStringList::WriteData() const {
  std::vector<std::string> values;
  values.reserve(items_.size());
  for (const auto& item : items_) values.push_back(WideStringToUTF7(item));
  return values;
}

bool TWideStringList::ReadData(const std::vector<std::string>& values) {
  BeginUpdate();
  Clear();
  bool ok = true;
  for (const auto& value : values) {
    std::string error;
    const auto text = UTF7ToWideString(value, &error);
    if (!text) {
      ShowMessageProc(error);
      // Stops at the first bad value; the entries read before it stay in the list. Leaving by
      // break still reaches EndUpdate, which keeps the bracket balanced.
      ok = false;
      break;
    }
    Add(*text);
  }
  EndUpdate();
  return ok;
}

}  // namespace chromlet
