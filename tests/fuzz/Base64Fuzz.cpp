// Fuzz target: base64 and uuencode lines, the base64 line stream decoder, UTF-7 text and
// PosOfNthOtherChar. Input: one byte for the character and four (little-endian) for n of
// PosOfNthOtherChar, then the text that every decoder reads.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/UBase64.h"
#include "core/WideStringUtilsMy.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace chromlet;
  if (size < 5) return 0;
  const char c = static_cast<char>(data[0]);
  int32_t n = 0;
  std::memcpy(&n, data + 1, sizeof n);
  const std::string_view text(reinterpret_cast<const char*>(data + 5), size - 5);

  const int pos = PosOfNthOtherChar(c, text, n);
  if (pos < 0 || static_cast<size_t>(pos) > text.size()) __builtin_trap();

  for (int mode = 0; mode <= 1; ++mode) {
    const std::string bytes = Base64Decode(mode, text);
    // Whatever a line decodes to, our own line of it decodes back to the same bytes.
    if (bytes.size() <= kBase64MaxLineBytes &&
        Base64Decode(mode, Base64Encode(mode, bytes.data(), bytes.size())) != bytes)
      __builtin_trap();
  }

  const std::vector<std::string> lines = fuzz::SplitLines(text);
  DecodeBase64Lines(&lines);

  if (auto wide = UTF7ToWideString(text)) {
    if (UTF7ToWideString(WideStringToUTF7(*wide)) != wide) __builtin_trap();
  }
  return 0;
}
