// Conversions between the two text kinds of the program: wide text (UTF-16, std::u16string)
// for file names and captions, and 8-bit text (UTF-8, std::string) for identifiers, tags and
// every file-system call. Malformed input never throws: bad sequences become U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace chromlet {

std::string WideToUTF8(std::u16string_view text);
std::u16string UTF8ToWide(std::string_view text);

// The longest prefix of at most maxBytes bytes that does not split a character: the short
// texts of fixed capacity (captions, names) are cut with it.
std::string CutUTF8(std::string_view text, size_t maxBytes);

}  // namespace chromlet
