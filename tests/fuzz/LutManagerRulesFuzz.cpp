// Fuzz target: what the Look Manager reads of the online storage and of folder texts. The first
// byte picks the reader, the rest is the text: a reply (the part after the 248 separator), an
// item's address (its id and folder), an address handed to the opener, a folder request (parent
// parts resolved and cut), or a LUT description under filters the next bytes choose.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/UnicodeText.h"
#include "tests/fuzz/FuzzSupport.h"
#include "windows/ChromletLutManager.h"

namespace {

using namespace chromlet;

// A separator, "..", a separator; either separator counts.
bool HasParentPart(const std::u16string& folder) {
  const auto sep = [](char16_t c) { return c == u'/' || c == u'\\'; };
  for (size_t i = 0; i + 3 < folder.size(); ++i)
    if (sep(folder[i]) && folder[i + 1] == u'.' && folder[i + 2] == u'.' && sep(folder[i + 3])) return true;
  return false;
}

void Reply(std::string_view text) {
  const std::string_view reply = ReplyAfterSeparator(text);
  if (reply.size() > text.size() || text.substr(text.size() - reply.size()) != reply) __builtin_trap();
  const size_t at = text.find('\xF8');
  if (at != std::string_view::npos && reply.size() != text.size() - at - 1) __builtin_trap();
}

void Address(std::string_view text) {
  const int32_t id = IdFromAddress(text);
  if (id != -1 && text.find("id=") == std::string_view::npos) __builtin_trap();
  const std::string folder = FolderFromAddress(text);
  if (!folder.empty() && text.find("folder=") == std::string_view::npos) __builtin_trap();
  // Only http and https addresses reach the opener.
  if (IsWebAddress(text)) {
    std::string head(text.substr(0, 8));
    for (char& c : head) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (head.rfind("http://", 0) != 0 && head.rfind("https://", 0) != 0) __builtin_trap();
  }
}

void Folder(std::string_view text) {
  const std::u16string wide = UTF8ToWide(std::string(text));
  std::u16string folder, cameFrom;
  ResolveFolderRequest(wide, folder, cameFrom);
  // A request with parent parts leaves for the folder above the one it came from. (The parts
  // are removed, not resolved: "a/../b/.." keeps a ".." the separator then completes, as the
  // rule has it; the came-from entry then matches no item, which is harmless.)
  if (!HasParentPart(wide) && !cameFrom.empty()) __builtin_trap();
  if (!cameFrom.empty() && (cameFrom.back() != u'/' || folder.size() > cameFrom.size())) __builtin_trap();
  std::u16string cut = wide;
  // Each cut shortens the folder: the walk up ends.
  for (size_t before = cut.size(); CutParentReference(cut, cameFrom); before = cut.size())
    if (cut.size() >= before && cut != u"/") __builtin_trap();
  (void)FolderUpRequest(wide);
  (void)StorageFolderOf(wide);
  (void)ItemCaption(wide);
  (void)IsOnlineFolder(wide);
  (void)IsFolderItem(wide);
}

void Description(std::string_view text) {
  if (text.size() < 4) return;
  TLutFilters filters;
  filters.Enabled = true;
  filters.InputCurveNames = {"Any", "Off", "LogC", "S-Log3"};
  filters.InputCurve = uint8_t(text[0]) % 4;
  const uint8_t a = uint8_t(text[1]), b = uint8_t(text[2]), c = uint8_t(text[3]);
  for (int32_t list = 0; list < kLutFilterListCount; ++list) {
    filters.Selected[size_t(list)].resize(size_t(kLutFilterItems[list]));
    for (int32_t i = 0; i < kLutFilterItems[list]; ++i)
      filters.Selected[size_t(list)][size_t(i)] = ((a >> ((list + i) % 8)) & 1) != 0;
  }
  filters.Colors.resize(kLutColorFilterItems);
  for (int32_t i = 0; i < kLutColorFilterItems; ++i) filters.Colors[size_t(i)] = (((b ^ c) >> (i % 8)) & 1) != 0;
  const std::string_view body = text.substr(4);
  for (int32_t list = 0; list < kLutFilterListCount; ++list) (void)LutFilterClass(TLutFilterList(list), body);
  const bool passes = PassesLutFilters(body, filters);
  // A folder always shows; a LUT with no description yet shows while the search finds it.
  if (!LutItemVisible(true, "NAME", "X", true, body, filters)) __builtin_trap();
  if (LutItemVisible(false, "NAME", "", true, body, filters) != passes) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  chromlet::fuzz::SilenceMessages();
  if (size < 1) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0: Reply(text); break;
    case 1: Address(text); break;
    case 2: Folder(text); break;
    default: Description(text); break;
  }
  return 0;
}
