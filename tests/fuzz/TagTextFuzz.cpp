// Fuzz target: tag-text parsing of replies and files: the first line is the key or tag name,
// the rest the text searched.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/TextParsing.h"
#include "core/UnicodeText.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace chromlet;
  fuzz::SilenceMessages();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Without a newline find gives npos, and the minimum makes the whole input the key.
  const size_t cut = std::min(input.find('\n'), input.size());
  const std::string_view key = input.substr(0, cut);
  // substr throws when its start lies past the end, so the start is clamped. For "ab" cut is 2,
  // cut + 1 would be 3, and the clamp to 2 leaves an empty text.
  const std::string_view text = input.substr(std::min(cut + 1, input.size()));

  // The results are dropped: these calls only have to return for whatever bytes arrive.
  GetWordAfter(text, key);
  GetTextAfter(text, key);
  GetLineAfter(text, key);
  GetAttributeNumber(text, key);
  GetEscapedTextAfter(text, key);
  GetJSONTextAfter(text, key);
  GetFloatAfter(text, key);
  GetJSONString(text, key);
  GetJSONValue(text, key);
  // The key's length picks the word number, from -4 upwards, so negative, zero and far too large
  // numbers occur.
  GetNthWord(text, int(key.size()) - 4);
  GetTextAfterSeparator(text, key);
  GetTextBeforeSeparator(text, key);
  DeleteThroughSeparator(text, key);
  DeleteFromSeparator(text, key);
  XMLGetHeader(text, key.size() % 2 == 0);
  StripOuterTags(text);
  GetElement(text, key, true);
  GetElement(text, key, false);
  // Index -1 to 3.
  GetIndexedElement(text, key, int(key.size() % 5) - 1);
  UnescapeJSONString(text);
  UnescapeAndNormalize(text);
  const std::u16string wide = UTF8ToWide(std::string(text));
  GetLineAfterW(wide, UTF8ToWide(std::string(key)));
  const std::u16string nfc = NormalizeNFC(wide);
  if (NormalizeNFC(nfc) != nfc) __builtin_trap();  // NFC is idempotent
  return 0;
}
