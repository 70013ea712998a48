// The parameter base, the float and integer kinds, the parameter list and the name hash.
// Binary forms: the 4-byte type tag, then the value as IEEE single or int32, little-endian.
#include "grading/ControlledParameter.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <istream>
#include <ostream>

#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "core/TextParsing.h"
#include "core/UnicodeText.h"
#include "grading/ControlledParameter_internal.h"
#include "lut/Lib3DLUT_internal.h"

namespace chromlet {

using lutdetail::ReadLE32;
using lutdetail::WriteLE32;

namespace paramdetail {

// Accepts leading spaces and a plus sign, then needs the rest to be one whole number: " +12" gives
// 12, while "12 " and "2147483648" fail. On failure value keeps what it had.
bool StrToIntStrict(std::string_view text, int32_t& value) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  // std::from_chars does not accept a leading plus, so it is removed first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  int32_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  value = v;
  return true;
}

// Collects up to maxCount elements as views into text, which must outlive them. The opening is
// matched without its ">", so the tag may carry the start of an attribute, while the closing uses
// only the part before the blank. For tag "Dot i", the text "<Dot i1>a</Dot><Dot i2>b</Dot>" gives
// two elements.
std::vector<std::string_view> IndexedElements(std::string_view text, std::string_view tag, size_t maxCount) {
  std::vector<std::string_view> elements;
  const std::string opening = "<" + std::string(tag);
  const size_t blank = tag.find(' ');
  const std::string closing = "</" + std::string(blank == std::string_view::npos ? tag : tag.substr(0, blank));
  const std::string closed = closing + ">";
  size_t from = 0;
  while (elements.size() < maxCount) {
    const size_t at = text.find(opening, from);
    if (at == std::string_view::npos) break;
    const size_t close = text.find(closing, at);
    if (close == std::string_view::npos) {
      // Without a closing tag the rest of the text becomes the last element; the search below then
      // ends the loop.
      elements.push_back(text.substr(at));
    } else {
      const size_t gt = text.find('>', close);
      elements.push_back(text.substr(at, gt == std::string_view::npos ? std::string_view::npos : gt + 1 - at));
    }
    // The search goes on only behind a complete closing tag, so an element found without one is
    // kept but is the last.
    const size_t afterClose = text.find(closed, at);
    if (afterClose == std::string_view::npos) break;
    from = afterClose + closed.size();
  }
  return elements;
}

}  // namespace paramdetail

// The array type admits only four-character literals; the fifth character is the terminator and is
// not written.
void WriteParameterTag(std::ostream& stream, const char (&tag)[5]) { stream.write(tag, 4); }

// Missing means fewer than four bytes were left. Other means four bytes were read but differ; they
// stay consumed, so the value behind them can still be read.
TTagMatch ReadParameterTag(std::istream& stream, const char (&tag)[5]) {
  char b[4];
  if (!stream.read(b, 4)) {
    // A short read puts the stream in a failed state; clearing it lets the caller carry on with
    // the stream.
    stream.clear();
    return TTagMatch::Missing;
  }
  return std::memcmp(b, tag, 4) == 0 ? TTagMatch::Expected : TTagMatch::Other;
}

// Starts from the length, then rotates right by 5 and mixes in one byte at a time. For "A": 1
// rotated is 0x08000000, and with 0x41 it becomes 0x08000041. The cast to unsigned char keeps
// bytes above 127 from being sign-extended into the upper bits.
int32_t NameHash(std::string_view text) {
  uint32_t h = static_cast<uint32_t>(text.size());
  for (const char c : text) h = std::rotr(h, 5) ^ static_cast<unsigned char>(c);
  return static_cast<int32_t>(h);
}

// --- TControlledParameter ---

TControlledParameter::TControlledParameter(TControlledParameter* owner, TParameterList* list,
                                           std::string_view name, std::string_view shortName)
    : Name(name),
      NameHash(chromlet::NameHash(name)),
      ShortName(CutUTF8(shortName.empty() ? name : shortName, kShortNameBytes)),
      Owner(owner) {
  if (list) list->RegisterParameter(this);
  TControlledParameter::SetIsolate(false);
}

// Leaves the list and then the control, as both hold a plain pointer to the parameter. List is
// null if the list was destroyed first.
TControlledParameter::~TControlledParameter() {
  if (List) List->UnregisterParameter(this);
  ReleaseController();
}

void TControlledParameter::ReleaseController() {
  if (TBoundControl* control = Controller) {
    // Cleared before the call, so a control that comes back here while disconnecting finds nothing
    // left to release.
    Controller = nullptr;
    control->DisconnectParameter(this);
  }
}

void TControlledParameter::NotifyChange(TControlledParameter* section) {
  // While the handlers run, LockCount is raised and SetValue stores without notifying, so a
  // handler that sets this parameter does not start a recursion. The destructor lowers the count
  // even if a handler throws.
  struct TLock {
    int32_t& count;
    explicit TLock(int32_t& c) : count(c) { ++count; }
    ~TLock() { --count; }
  } lock(LockCount);
  // Copies: a handler may rebind the control and so replace the event it runs from.
  if (TParameterEvent change = OnChange) change(this);
  // The section's handler runs after the parameter's own and receives the section, not the
  // parameter that changed.
  if (section)
    if (TParameterEvent sectionChange = section->OnParameterChange) sectionChange(section);
}

void TControlledParameter::SetIsolate(bool flag) { Isolate = flag; }

std::string TControlledParameter::GetXMLTag() const { return Name; }

std::string TControlledParameter::GetXMLFor(const TControlledParameter*) const { return {}; }

bool TControlledParameter::LoadXMLFromFile(const std::u16string& fileName) {
  std::string text;
  if (!LoadFileToString(fileName, text)) return false;
  return SetFromXML(text);
}

// Reached only for a kind that does not override it; reports the parameter and fails without
// reading from the stream.
bool TControlledParameter::LoadFromStream(std::istream&) {
  ShowMessageProc("Abstract TControlledParameter.LoadFromStream " + Name);
  return false;
}

int32_t TControlledParameter::SaveToStream(std::ostream&) {
  ShowMessageProc("Abstract TControlledParameter.SaveToStream call, ClassName=" + ClassName());
  return 0;
}

std::string TControlledParameter::ClassName() const { return "TControlledParameter"; }

// --- TControlledParameterSingle ---

TControlledParameterSingle::TControlledParameterSingle(TControlledParameter* owner, TParameterList* list,
                                                       std::string_view name, float initialValue)
    : TControlledParameter(owner, list, name, {}), InitialValue(initialValue) {
  // The base constructor has already registered the parameter, so an initial value that differs
  // from the stored one may notify the list's owner during construction.
  SetValue(initialValue);
}

void TControlledParameterSingle::SetValue(float x) {
  const float v = Value();
  // Only an ordered difference counts: a NaN on either side leaves the value alone.
  if (!(x < v || x > v)) return;
  // Relaxed order suffices for the value alone: a reader on another thread gets the old or the new
  // one, but may not conclude anything about other data from it.
  value_.store(x, std::memory_order_relaxed);
  if (LockCount != 0) return;
  NotifyChange(List ? List->Owner : nullptr);
}

std::string TControlledParameterSingle::GetXML() const {
  return "<" + Name + ">" + FloatToStrDec6(Value()) + "</" + Name + ">\n";
}

bool TControlledParameterSingle::SetFromXML(std::string_view element) {
  try {
    SetValue(static_cast<float>(StrToFloatLenient(GetEscapedTextAfter(element, ">"))));
    // Called even if the value did not change or LockCount silenced SetValue, so the handler runs
    // for each load. After a real change without a lock it therefore runs twice.
    if (TParameterEvent change = OnChange) change(this);
    return true;
  } catch (...) {
    ShowMessageProc("Exception in TControlledParameterSingle.SetFromXML " + std::string(element));
    return false;
  }
}

bool TControlledParameterSingle::LoadFromStream(std::istream& stream) {
  const TTagMatch tag = ReadParameterTag(stream, ParameterTag::Float);
  if (tag != TTagMatch::Expected) ShowMessageProc("Failed to read CPFloat from Stream " + Name);
  int32_t bits = 0;
  // A wrong tag has only been reported by now, and the value is still read, which keeps the stream
  // in step. Only a missing tag or value fails, leaving the old value.
  if (tag == TTagMatch::Missing || !ReadLE32(stream, bits)) return false;
  SetValue(std::bit_cast<float>(bits));
  return true;
}

int32_t TControlledParameterSingle::SaveToStream(std::ostream& stream) {
  WriteParameterTag(stream, ParameterTag::Float);
  WriteLE32(stream, std::bit_cast<int32_t>(Value()));
  // Four bytes of tag and four of value. For 1.0 the value bytes are 00 00 80 3F.
  return 8;
}

std::string TControlledParameterSingle::ClassName() const { return "TControlledParameterSingle"; }

// --- TControlledParameterInteger ---

TControlledParameterInteger::TControlledParameterInteger(TControlledParameter* owner, TParameterList* list,
                                                         std::string_view name, int32_t initialValue)
    : TControlledParameter(owner, list, name, {}) {
  SetValue(initialValue);
}

// Notifies only on a real change, and while LockCount is raised the value is stored silently.
void TControlledParameterInteger::SetValue(int32_t x) {
  if (x == Value()) return;
  value_.store(x, std::memory_order_relaxed);
  if (LockCount != 0) return;
  // The owner, not the list's section: preset-level parameters are owned by the effect chain
  // while the preset's list holds them.
  NotifyChange(Owner);
}

std::string TControlledParameterInteger::GetXML() const {
  return "<" + Name + ">" + std::to_string(Value()) + "</" + Name + ">\n";
}

bool TControlledParameterInteger::SetFromXML(std::string_view element) {
  SetValue(StrToIntLenient(GetEscapedTextAfter(element, ">")));
  // As with the float kind, the handler runs after each load, whether or not the value changed.
  if (TParameterEvent change = OnChange) change(this);
  return true;
}

bool TControlledParameterInteger::LoadFromStream(std::istream& stream) {
  const TTagMatch tag = ReadParameterTag(stream, ParameterTag::Integer);
  if (tag != TTagMatch::Expected) ShowMessageProc("Failed to read CPInteger from Stream " + Name);
  int32_t value = 0;
  if (tag == TTagMatch::Missing || !ReadLE32(stream, value)) return false;
  SetValue(value);
  return true;
}

int32_t TControlledParameterInteger::SaveToStream(std::ostream& stream) {
  WriteParameterTag(stream, ParameterTag::Integer);
  WriteLE32(stream, Value());
  return 8;
}

std::string TControlledParameterInteger::ClassName() const { return "TControlledParameterInteger"; }

// --- TParameterList ---

TParameterList::~TParameterList() {
  // Parameters may outlive the list; with List cleared, their destructors do not try to unregister
  // from it.
  for (TControlledParameter* p : items_) p->List = nullptr;
}

// Appends without checking for duplicates and without removing the parameter from a list it was in
// before; the caller has to see to both.
void TParameterList::RegisterParameter(TControlledParameter* p) {
  items_.push_back(p);
  p->List = this;
}

void TParameterList::InsertParameter(int index, TControlledParameter* p) {
  // An index out of range is moved to the nearest end: in a list of 3, -1 inserts at the front and
  // 99 appends.
  const int at = std::clamp(index, 0, Count());
  items_.insert(items_.begin() + at, p);
  p->List = this;
}

void TParameterList::UnregisterParameter(TControlledParameter* p) {
  // Cleared before the search, so the parameter is detached even when the list turns out not to
  // hold it.
  p->List = nullptr;
  const auto it = std::find(items_.begin(), items_.end(), p);
  if (it == items_.end()) {
    ShowMessageProc("TParameterList.UnregisterParameter failed to find " + p->Name);
    return;
  }
  items_.erase(it);
}

int TParameterList::IndexOf(const TControlledParameter* p) const {
  const auto it = std::find(items_.begin(), items_.end(), p);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

// Sets the event on the section's parameters, not on the section itself. It fires when one of them
// acts as the section in NotifyChange, that is, when something beneath it changes.
void SetOnParameterChangeOfAll(TSectionPreset* section, const TParameterEvent& event) {
  for (int i = 0; i < section->ParameterCount(); ++i) section->GetParameter(i)->OnParameterChange = event;
}

}  // namespace chromlet
