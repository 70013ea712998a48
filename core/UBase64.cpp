/*
 * Turns binary blocks into single text lines and back, in base64 or, for mode 0, uuencode. The
 * stream functions build on the line functions: one cuts a stream into blocks and encodes each in
 * mode 1, the other decodes a list of such lines and writes the bytes into a new stream. Nothing
 * is kept between calls, so lines can be coded in any order. The last function is a separate text
 * search.
 */
#include "core/UBase64.h"

#include <cstdint>

#include "core/UBase64_internal.h"

namespace chromlet {

namespace {
using base64_internal::Base64Value;
constexpr const char* kAlphabet = base64_internal::kBase64Alphabet;

// Uuencode: 0 is the grave accent, 1..63 are codes 33..95; a blank also reads as 0.
char UuChar(unsigned value) { return value == 0 ? '`' : static_cast<char>(32 + value); }
// The mask folds code 96 onto 0: (96 - 32) & 63 = 0, so the grave accent and the blank decode
// alike.
unsigned UuValue(char c) { return static_cast<unsigned>(c - 32) & 63; }
}  // namespace

std::string Base64Encode(int mode, const void* buffer, size_t count) {
  if (buffer == nullptr || count == 0) return mode == 0 ? std::string(1, UuChar(0)) : std::string();
  // Longer input is cut, not refused; a caller with more data must split it first.
  if (count > kBase64MaxLineBytes) count = kBase64MaxLineBytes;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  std::string out;
  if (mode == 0) {
    // "Cat" gives "#0V%T": the length character is 32 + 3 = 35, and bytes 67, 97, 116 split into
    // the values 16, 54, 5, 52. Missing bytes of the last group are coded as 0, and the length
    // tells the decoder to drop them.
    out += static_cast<char>(32 + count);
    for (size_t i = 0; i < count; i += 3) {
      const unsigned b0 = bytes[i];
      const unsigned b1 = i + 1 < count ? bytes[i + 1] : 0;
      const unsigned b2 = i + 2 < count ? bytes[i + 2] : 0;
      out += UuChar(b0 >> 2);
      out += UuChar(((b0 & 3) << 4) | (b1 >> 4));
      out += UuChar(((b1 & 15) << 2) | (b2 >> 6));
      out += UuChar(b2 & 63);
    }
    return out;
  }
  for (size_t i = 0; i < count; i += 3) {
    const unsigned b0 = bytes[i];
    const unsigned b1 = i + 1 < count ? bytes[i + 1] : 0;
    const unsigned b2 = i + 2 < count ? bytes[i + 2] : 0;
    out += kAlphabet[b0 >> 2];
    out += kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
    out += i + 1 < count ? kAlphabet[((b1 & 15) << 2) | (b2 >> 6)] : '=';
    out += i + 2 < count ? kAlphabet[b2 & 63] : '=';
  }
  return out;
}

std::string Base64Decode(int mode, std::string_view line) {
  std::string out;
  if (mode == 0) {
    if (line.empty()) return out;
    const auto first = static_cast<unsigned char>(line[0]);
    // These characters stand for lengths 0 to 45; with another first character the line decodes to
    // nothing.
    if (!((first >= 32 && first <= 77) || first == '`')) return out;
    const size_t count = UuValue(line[0]);
    unsigned bits = 0;
    int held = 0;
    // Stopping at the announced length drops the filler of the last group; a line that is too
    // short gives fewer bytes without an error.
    for (size_t i = 1; i < line.size() && out.size() < count; ++i) {
      bits = (bits << 6) | UuValue(line[i]);
      held += 6;
      if (held >= 8) {
        held -= 8;
        out += static_cast<char>((bits >> held) & 0xFF);
      }
    }
    return out;
  }
  size_t length = line.size();
  while (length > 0 && line[length - 1] == '=') --length;
  // With the padding gone, "QQ==" has length 2 and yields at most 2 * 3 / 4 = 1 byte. Ignored
  // characters are counted too, so this is an upper bound.
  const size_t count = length * 3 / 4;
  // Bits go into the byte being filled; a byte that got some bits counts when decoding ends.
  unsigned bits = 0;
  int held = 0;
  bool partial = false;
  for (size_t i = 0; i < line.size() && out.size() < count; ++i) {
    const char c = line[i];
    if (c == '=') break;
    const int value = Base64Value(c);
    // Characters outside the alphabet, such as blanks or line ends, are skipped and add no bits.
    if (value < 0) continue;
    bits = (bits << 6) | static_cast<unsigned>(value);
    held += 6;
    partial = true;
    if (held >= 8) {
      held -= 8;
      out += static_cast<char>((bits >> held) & 0xFF);
      bits &= (1u << held) - 1;
      partial = held > 0;
    }
  }
  // Reached when ignored characters raised the bound: "Q" followed by CR LF has length 3 and bound
  // 2, so the six bits of Q (16) become the byte 16 << 2 = 64.
  if (partial && held > 0 && out.size() < count) out += static_cast<char>((bits << (8 - held)) & 0xFF);
  return out;
}

std::vector<std::string> EncodeStreamBase64Lines(std::istream& stream) {
  std::vector<std::string> lines;
  // Must come before seekg, which does nothing on a stream still marked as failed.
  stream.clear();
  stream.seekg(0);
  char block[kBase64LineBytes];
  while (stream) {
    stream.read(block, sizeof block);
    // The last read usually comes up short and sets the fail state, yet gcount still tells how
    // many bytes arrived. 45 is a multiple of 3, so "=" can appear in the last line alone.
    const auto got = static_cast<size_t>(stream.gcount());
    if (got == 0) break;
    lines.push_back(Base64Encode(1, block, got));
  }
  // Reading to the end left the end and fail flags set; without this the caller could not go on
  // using the stream.
  stream.clear();
  return lines;
}

std::unique_ptr<std::stringstream> DecodeBase64Lines(const std::vector<std::string>* lines) {
  if (lines == nullptr) return nullptr;
  auto stream = std::make_unique<std::stringstream>(std::ios::in | std::ios::out | std::ios::binary);
  for (const std::string& line : *lines) {
    const std::string bytes = Base64Decode(1, line);
    stream->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  return stream;
}

int PosOfNthOtherChar(char c, std::string_view text, int n) {
  if (n == 0) n = 1;
  // Counted in 64 bits: -n of INT_MIN does not fit an int.
  const int64_t wanted = n > 0 ? int64_t(n) : -int64_t(n);
  int64_t seen = 0;
  // For c = blank and the text "  ab", n = 1 gives 3 and n = -1 gives 4; both directions count
  // positions from the start.
  if (n > 0) {
    for (size_t i = 0; i < text.size(); ++i)
      if (text[i] != c && ++seen == wanted) return static_cast<int>(i) + 1;
  } else {
    for (size_t i = text.size(); i > 0; --i)
      if (text[i - 1] != c && ++seen == wanted) return static_cast<int>(i);
  }
  return 0;
}

}  // namespace chromlet
