// Internals of ChromletOnlineLUTStorage for its tests and fuzz targets: the reply readers
// without the network, the value encoding and the UTF-8 cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/UnicodeText.h"

namespace chromlet::storage_internal {

// What a login reply says. Code: -999 empty reply, -998 no "result", -997 a result that is
// not an integer, else the result.
struct TLoginReply {
  int32_t Code = -999;
  std::string ResultText;
  std::string Session;
  int32_t AccountLevel = 0;  // the first digit of the result minus 1; 0 on failure
  std::vector<std::string> Folders;
};
TLoginReply ReadLoginReply(std::string_view reply);

// The translated message of a failing login code; empty for codes without one.
std::string LoginFailureMessage(int32_t code);

// Percent-encoding of a query or form value: every byte but A-Z a-z 0-9 - . _ ~.
std::string EncodeValue(std::string_view value);

// At most maxBytes bytes from the start, never a UTF-8 character cut in two.
inline std::string CutUtf8(std::string_view text, size_t maxBytes) { return CutUTF8(text, maxBytes); }

// The other reply readers.
bool DeleteReplyOk(std::string_view replyText);    // "1", or "1" + CR LF
bool FavoriteReplyOk(std::string_view replyText);  // "ok" once trimmed
int32_t SubmitReplyResult(std::string_view reply);  // the leading integer, 0 without one
// Cloud image: true when the reply is the image (1000 bytes or more); else the error text to
// show ("-1" as "Login incorrect").
bool CloudImageReply(std::string_view reply, std::string& errorText);

}  // namespace chromlet::storage_internal
