// UTF-7 (RFC 2152), the form in which form resources store each string of a wide string
// list, and WidePos. Plain functions, no state.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace chromlet {

// Direct characters (sets D and O and white space) as they are, "+" as "+-", every other
// character in a "+" run of base64 without padding; a run is closed with "-" only when a
// base64 character or "-" follows.
std::string WideStringToUTF7(std::u16string_view text);

// Empty optional for malformed input, with "Invalid UTF7" in *error when given.
std::optional<std::u16string> UTF7ToWideString(std::string_view text, std::string* error = nullptr);

// 1-based position of the first exact occurrence; 0 when absent or the pattern is empty.
int WidePos(std::u16string_view pattern, std::u16string_view text);

}  // namespace chromlet
