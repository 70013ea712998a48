// Text helpers shared by the parameter kinds and the controllers array.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace chromlet::paramdetail {

// The whole text as a decimal int32: leading blanks and a sign allowed, nothing after the
// digits. False for anything else (out of range too).
bool StrToIntStrict(std::string_view text, int32_t& value);
inline int32_t StrToIntOrZero(std::string_view text) {
  int32_t value = 0;
  return StrToIntStrict(text, value) ? value : 0;
}

// The elements that GetIndexedElement(text, tag, k) gives for k = 0, 1, ... up to the first
// absent one (at most maxCount), found in one pass over the text.
std::vector<std::string_view> IndexedElements(std::string_view text, std::string_view tag, size_t maxCount);

}  // namespace chromlet::paramdetail
