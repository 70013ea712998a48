// TSectionPreset: the "^Sec" block, the tag-text section and the lookup by name hash.
//
// "^Sec" (int32 little-endian): magic, reserved 0, item count n; per item the parameter's
// NameHash, the length L of its body and the L body bytes. Each item's body is read through a
// view that ends at the item, and reading goes on at the item's start + L whatever the body's
// reader did, so a length that is wrong for its parameter cannot shift the items after it.
// Items with the same hash (two steps of one type in the effect chain) go to the parameters
// with that hash in list order: the k-th such item to the k-th such parameter.
#include "grading/ControlledParameter.h"

#include <algorithm>
#include <istream>
#include <ostream>
#include <streambuf>
#include <unordered_map>

#include "core/DebugLog.h"
#include "core/ShowMessageUniversal.h"
#include "core/TextParsing.h"
#include "lut/Lib3DLUT_internal.h"

namespace chromlet {

using lutdetail::ReadLE32;
using lutdetail::StreamRemaining;
using lutdetail::WriteLE32;

namespace {

constexpr char kSectionMagic[5] = "^Sec";
constexpr int64_t kItemHeaderBytes = 8;  // hash and length

// The bytes begin..end of a parent stream, with the parent's positions, so nested readers
// report the same positions as at the top and cannot read past their item.
class TItemView : public std::streambuf {
 public:
  TItemView(std::streambuf* parent, std::streamoff begin, std::streamoff end)
      : parent_(parent), begin_(begin), end_(end), next_(begin) {}

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (next_ >= end_) return traits_type::eof();
    if (parent_->pubseekpos(next_, std::ios::in) != pos_type(next_)) return traits_type::eof();
    const std::streamsize want = std::min<std::streamoff>(sizeof buffer_, end_ - next_);
    const std::streamsize got = parent_->sgetn(buffer_, want);
    if (got <= 0) return traits_type::eof();
    setg(buffer_, buffer_, buffer_ + got);
    next_ += got;
    return traits_type::to_int_type(buffer_[0]);
  }

  pos_type seekoff(off_type off, std::ios::seekdir dir, std::ios::openmode which) override {
    const off_type here = next_ - (egptr() - gptr());
    const off_type base = dir == std::ios::beg ? 0 : dir == std::ios::cur ? here : end_;
    return seekpos(pos_type(base + off), which);
  }

  pos_type seekpos(pos_type pos, std::ios::openmode which) override {
    const off_type p = pos;
    if (!(which & std::ios::in) || p < begin_ || p > end_) return pos_type(off_type(-1));
    setg(buffer_, buffer_, buffer_);
    next_ = p;
    return pos;
  }

 private:
  std::streambuf* parent_;
  const std::streamoff begin_, end_;
  std::streamoff next_;
  char buffer_[4096];
};

std::string PositionText(std::streamoff position) { return std::to_string(static_cast<int64_t>(position)); }

// The first "<" + head that is followed by the end of the head ('>', a blank or "/"), so that
// "Blend" does not take the element of "BlendingMode".
size_t FindElementHead(std::string_view text, const std::string& head) {
  const std::string opening = "<" + head;
  for (size_t at = text.find(opening); at != std::string_view::npos; at = text.find(opening, at + 1)) {
    const size_t next = at + opening.size();
    if (next == text.size()) return at;
    const char c = text[next];
    if (c == '>' || c == ' ' || c == '/' || c == '\t' || c == '\r') return at;
  }
  return std::string_view::npos;
}

}  // namespace

TSectionPreset::TSectionPreset(TControlledParameter* owner, TParameterList* list, std::string_view name,
                               std::string_view caption)
    : TControlledParameter(owner, list, name, caption),
      ParameterList(std::make_unique<TParameterList>(this)),
      SectionName(name) {}

TSectionPreset::~TSectionPreset() {
  if (DebugMode) DebugLogAdd("TSectionPreset.Destroy " + Name);
  while (ParameterList->Count() > 0) {
    TControlledParameter* p = ParameterList->Item(ParameterList->Count() - 1);
    if (DebugMode) DebugLogAdd("TSectionPreset.Destroy " + Name + "." + p->Name);
    // Taken out first, so the list never holds a freed parameter whatever its destructor does.
    ParameterList->UnregisterParameter(p);
    delete p;
    if (DebugMode) DebugLogAdd("TSectionPreset.Destroy " + Name + ".*** Done!");
  }
}

int TSectionPreset::FindParameterByNameHash(int32_t h) const {
  int found = -1;
  for (int i = 0; i < ParameterCount(); ++i) {
    if (GetParameter(i)->NameHash != h) continue;
    if (found >= 0)
      ShowMessageProc("TSectionPreset.FindParameterByNameHash error - duplicate hashes found - " +
                      GetParameter(i)->Name);
    found = i;
  }
  return found;
}

int TSectionPreset::FindParameterByNameHash(int32_t h, int occurrence) const {
  for (int i = 0; i < ParameterCount(); ++i)
    if (GetParameter(i)->NameHash == h && occurrence-- == 0) return i;
  return -1;
}

std::string TSectionPreset::GetXMLTag() const { return "tab section=\"" + SectionName + "\""; }

std::string TSectionPreset::GetParametersXML() const {
  std::string body;
  for (int i = 0; i < ParameterCount(); ++i) body += GetParameter(i)->GetXML();
  return body;
}

std::string TSectionPreset::GetXML() const { return "<" + GetXMLTag() + ">\n" + GetParametersXML() + "</tab>\n"; }

std::string TSectionPreset::GetXMLFor(const TControlledParameter* p) const {
  std::string text = "<" + GetXMLTag() + ">\n";
  for (int i = 0; i < ParameterCount(); ++i) {
    const TControlledParameter* q = GetParameter(i);
    if (q == p)
      text += q->GetXML();
    else if (p && q == p->Owner)
      text += q->GetXMLFor(p);
  }
  return text + "</tab>\n";
}

bool TSectionPreset::SetParametersFromXML(std::string& remaining) {
  bool result = true;
  for (int i = 0; i < ParameterCount(); ++i) {
    TControlledParameter* p = GetParameter(i);
    const std::string head = p->GetXMLTag();
    const size_t at = FindElementHead(remaining, head);
    if (at == std::string::npos) continue;
    const std::string element = GetElement(std::string_view(remaining).substr(at), head, false);
    remaining.erase(at, element.size());
    if (!(result && p->SetFromXML(element))) {
      ShowMessageProc("Failed to parse:" + element);
      result = false;
    }
  }
  if (!remaining.empty()) ShowMessageProc(remaining);
  return result;
}

bool TSectionPreset::SetFromXML(std::string_view text) {
  // A section without parameters (the chain's input step) has an empty element, which
  // StripOuterTags would leave as "<" and report as left-over text.
  if (text.empty() || ParameterCount() == 0) return true;
  std::string remaining = StripOuterTags(RemoveChar(text, '\n'));
  try {
    return SetParametersFromXML(remaining);
  } catch (...) {
    ShowMessageProc("Exception in TSectionPreset.SetFromXML: " + remaining);
    return false;
  }
}

int32_t TSectionPreset::SaveToStream(std::ostream& stream) {
  const std::streamoff start = stream.tellp();
  if (start < 0) return 0;
  stream.write(kSectionMagic, 4);
  WriteLE32(stream, 0);
  WriteLE32(stream, ParameterCount());
  for (int i = 0; i < ParameterCount(); ++i) {
    TControlledParameter* p = GetParameter(i);
    WriteLE32(stream, p->NameHash);
    const std::streamoff placeholder = stream.tellp();
    WriteLE32(stream, 0);
    p->SaveToStream(stream);
    const std::streamoff end = stream.tellp();
    if (placeholder < 0 || end < 0) return 0;
    // The length is what the body took on the stream.
    stream.seekp(placeholder);
    WriteLE32(stream, static_cast<int32_t>(end - placeholder - 4));
    stream.seekp(end);
  }
  const std::streamoff end = stream.tellp();
  return end < 0 ? 0 : static_cast<int32_t>(end - start);
}

bool TSectionPreset::LoadFromStream(std::istream& stream) {
  const std::streamoff start = stream.tellg();
  auto corrupt = [&](std::streamoff position) {
    ShowMessageProc("Error in TSectionPreset.LoadFromStream, data corrupt at position " + PositionText(position) +
                    " while reading " + Name);
    return false;
  };
  char magic[4];
  if (!stream.read(magic, 4) || std::string_view(magic, 4) != kSectionMagic) {
    const std::streamoff after = start + stream.gcount();
    stream.clear();
    return corrupt(after);
  }
  int32_t reserved = 0, count = 0;
  if (!ReadLE32(stream, reserved) || !ReadLE32(stream, count) || count < 0 ||
      count > StreamRemaining(stream) / kItemHeaderBytes)
    return corrupt(stream.tellg());

  bool result = true;
  std::string lastName;
  std::unordered_map<int32_t, int> seen;
  for (int32_t i = 0; i < count; ++i) {
    int32_t hash = 0, length = 0;
    if (!ReadLE32(stream, hash) || !ReadLE32(stream, length)) return corrupt(stream.tellg());
    const std::streamoff itemStart = stream.tellg();
    if (itemStart < 0 || length < 0 || length > StreamRemaining(stream)) return corrupt(itemStart);
    const std::streamoff itemEnd = itemStart + length;
    try {
      const int index = FindParameterByNameHash(hash, seen[hash]++);
      if (index < 0) {
        ShowMessageProc("Section missing! " + std::to_string(i) + " " + Name + " after " + lastName);
      } else {
        TControlledParameter* p = GetParameter(index);
        TItemView view(stream.rdbuf(), itemStart, itemEnd);
        std::istream item(&view);
        if (!p->LoadFromStream(item)) {
          ShowMessageProc("Error in TSectionPreset loading, Failed to read " + p->Name);
          result = false;
        } else {
          lastName = p->Name;
        }
      }
    } catch (...) {
      ShowMessageProc("Exception in loading Section Item " + std::to_string(i) + " in " + Name);
    }
    stream.clear();
    stream.seekg(itemEnd);
    if (!result) break;
  }
  return result;
}

std::string TSectionPreset::ClassName() const { return "TSectionPreset"; }

}  // namespace chromlet
