// HTTPThread: replies as text and JSON, percent-decoding, header lines and multipart bodies.
#include "connections/HTTPThread.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <random>

#include <nlohmann/json.hpp>

#include "connections/HTTPThread_internal.h"

namespace chromlet {

namespace http_internal {

// Only a "[" in the very first position counts, so a reply with white space before its array stays
// a bare array, which ParseJsonReply then reports as Other.
std::string WrapJsonArrayReply(std::string_view text) {
  if (text.empty() || text.front() != '[') return std::string(text);
  std::string wrapped = "{\"array\":";
  wrapped.reserve(text.size() + 10);
  wrapped.append(text);
  wrapped += '}';
  return wrapped;
}

namespace {
// Deeper nesting than any reply of ours is refused before parsing, so no receiver that walks
// the object recursively can run out of stack.
constexpr int kMaxJsonDepth = 256;

// Counts open brackets without parsing, skipping those inside strings: {"a":"[[["} has depth 1.
// Level 256 passes and the 257th open bracket refuses the text, before WrapJsonArrayReply adds its
// one level.
bool NestedTooDeep(std::string_view text) {
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      // The character after a backslash is stepped over, so an escaped quote does not end the
      // string and let its brackets be counted.
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}
}  // namespace

// object is assigned only when the result is Object; with Other or Invalid it keeps what it held.
// Blank text is sorted out first because the parser would call it invalid.
TJsonReplyKind ParseJsonReply(std::string_view replyText, nlohmann::json& object) {
  if (replyText.find_first_not_of(" \t\r\n") == std::string_view::npos) return TJsonReplyKind::Other;
  if (NestedTooDeep(replyText)) return TJsonReplyKind::Invalid;
  nlohmann::json value = nlohmann::json::parse(WrapJsonArrayReply(replyText), nullptr, false);
  if (value.is_discarded()) return TJsonReplyKind::Invalid;
  if (!value.is_object()) return TJsonReplyKind::Other;
  object = std::move(value);
  return TJsonReplyKind::Object;
}

namespace {
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
}  // namespace

std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text: "%41" gives "A", while "%4" and "%zz" are copied
    // unchanged. Decoded bytes are not looked at again, so "%2541" ends as "%41".
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = HexValue(text[i + 1]);
      const int low = HexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += char(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::string Utf8Prefix(std::string_view text, size_t maxChars) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool continuation = (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
    // Only bytes that start a character are counted, and the cut falls on the start of the first
    // one too many: with maxChars 1, a two-byte letter followed by "a" is cut at index 2.
    if (!continuation && chars++ == maxChars) return std::string(text.substr(0, i));
  }
  return std::string(text);
}

std::vector<std::string> SplitHeaderText(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

}  // namespace http_internal

std::string HttpReplyToText(std::string_view body) {
  std::string text;
  text.reserve(body.size() + 2);
  size_t start = 0;
  while (start < body.size()) {
    size_t end = body.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = body.size();
    text.append(body.substr(start, end - start));
    text += "\r\n";
    // CR LF counts as one break; without this step its LF would add an empty line. "a\r\n\nb"
    // therefore gives three lines, the middle one empty.
    if (end + 1 < body.size() && body[end] == '\r' && body[end + 1] == '\n') ++end;
    start = end + 1;
  }
  return text;
}

void StreamToString(std::unique_ptr<std::istream> stream, std::string& text) {
  text.clear();
  if (!stream) return;
  try {
    // An earlier read may have left the stream in a failed state, in which seekg would do nothing.
    stream->clear();
    stream->seekg(0, std::ios::beg);
    stream->clear();
    text.assign(std::istreambuf_iterator<char>(*stream), std::istreambuf_iterator<char>());
  } catch (...) {
    text.clear();
  }
}

namespace {
// A name in double quotes, a double quote inside it doubled.
std::string Quoted(std::string_view name) {
  std::string out = "\"";
  for (const char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  out += '"';
  return out;
}
}  // namespace

std::string MakeMultipartBoundary() {
  // A boundary that turns up inside a file would cut the body: the digits come from the
  // system's random source, not from a clock-seeded generator.
  uint32_t number = 0;
  try {
    std::random_device source;
    // The range ends at 7FFFFFFE, so the eight digits start with 0 to 7; 255 gives "000000FF".
    number = std::uniform_int_distribution<uint32_t>(0, 2147483646)(source);
  } catch (...) {
    std::mt19937 fallback(static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    number = std::uniform_int_distribution<uint32_t>(0, 2147483646)(fallback);
  }
  char digits[16];
  std::snprintf(digits, sizeof digits, "%08X", unsigned(number));
  return std::string(digits) + "_Synapse_boundary";
}

void WriteMultipartField(THttpRequest& client, std::string_view boundary, std::string_view name,
                         std::string_view value) {
  std::string& body = client.Body;
  body += "--";
  body += boundary;
  body += "\r\nContent-Disposition: form-data; name=";
  body += Quoted(name);
  body += "\r\nContent-Type: text/plain\r\n\r\n";
  body += value;
  body += "\r\n";
}

// The bytes go in unencoded and nothing follows them. Another part after this one needs a CR LF
// from the caller to put its boundary on a new line; WriteMultipartEnd brings its own.
void WriteMultipartFile(THttpRequest& client, std::string_view boundary, std::string_view name,
                        std::string_view fileName, std::string_view bytes) {
  std::string& body = client.Body;
  body.reserve(body.size() + bytes.size() + 256);
  body += "--";
  body += boundary;
  body += "\r\nContent-Disposition: form-data; name=";
  body += Quoted(name);
  body += ";\r\n\tfilename=";
  body += Quoted(fileName);
  body += "\r\nContent-Type: application/octet-string\r\n\r\n";
  body += bytes;
}

// Call it last and with the boundary the parts used: the closing "--" ends the body, and the
// receiver finds the parts by the boundary named in ContentType.
void WriteMultipartEnd(THttpRequest& client, std::string_view boundary) {
  client.Body += "\r\n--";
  client.Body += boundary;
  client.Body += "--\r\n";
  client.ContentType = "multipart/form-data; boundary=" + std::string(boundary);
}

}  // namespace chromlet
