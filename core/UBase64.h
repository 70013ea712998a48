// Base64 lines (RFC 4648 alphabet, "=" padding) and the classic uuencode line, used to carry
// binary blocks inside text files. One line holds at most 189 bytes; the line writers use 45.
#pragma once

#include <cstddef>
#include <istream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace chromlet {

// Mode 1 or 2: base64; mode 0: uuencode (length character, then the bytes padded to 3).
std::string Base64Encode(int mode, const void* buffer, size_t count);
// Decodes one line of the mode; the bytes as a string.
std::string Base64Decode(int mode, std::string_view line);

constexpr size_t kBase64LineBytes = 45;    // 60 characters per line
constexpr size_t kBase64MaxLineBytes = 189;  // the line counters were 8-bit

// Rewinds the stream and encodes it whole, 45 bytes per line.
std::vector<std::string> EncodeStreamBase64Lines(std::istream& stream);
// Every line decoded as base64 into a new stream positioned at its end; no list, no stream.
std::unique_ptr<std::stringstream> DecodeBase64Lines(const std::vector<std::string>* lines);

// 1-based position of the n-th character differing from c, from the start for n > 0, from
// the end for n < 0 (0 counts as 1); 0 when there is none.
int PosOfNthOtherChar(char c, std::string_view text, int n);

}  // namespace chromlet
