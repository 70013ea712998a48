// Internals of HTTPThread for its tests and fuzz targets. Not part of the public interface.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace chromlet::http_internal {

// A reply text beginning with "[" becomes {"array":<text>}, so a top-level array arrives as
// the member "array" of an object; any other text stays as it is.
std::string WrapJsonArrayReply(std::string_view text);

enum class TJsonReplyKind {
  Object,   // object holds it
  Other,    // valid JSON that is not an object, or no text at all
  Invalid,  // not JSON
};
// Wraps and parses a reply text (nlohmann::json::parse without exceptions).
TJsonReplyKind ParseJsonReply(std::string_view replyText, nlohmann::json& object);

// Every "%" followed by two hexadecimal digits becomes the byte they give.
std::string PercentDecode(std::string_view text);

// At most maxChars UTF-8 characters from the start, never a character cut in two (bytes that
// are not UTF-8 count one each).
std::string Utf8Prefix(std::string_view text, size_t maxChars);

// The header text split at line feeds, each line without a final CR, empty lines dropped.
std::vector<std::string> SplitHeaderText(std::string_view text);

// Tests: back to running after ShutdownHttpThreads.
void ResetHttpShutdownForTest();

}  // namespace chromlet::http_internal
