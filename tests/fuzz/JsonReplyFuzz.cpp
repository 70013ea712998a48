// Fuzz target: a reply body as the JSON worker reads it: lines joined with CR LF, a top-level
// array wrapped as the member "array", parsed without exceptions, then masked for a report.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "connections/HTTPThread.h"
#include "connections/HTTPThread_internal.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace chromlet;
  fuzz::SilenceMessages();
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const std::string text = HttpReplyToText(body);
  const std::string wrapped = http_internal::WrapJsonArrayReply(text);
  if (!text.empty() && text.front() == '[' && wrapped != "{\"array\":" + text + "}") __builtin_trap();

  nlohmann::json object;
  switch (http_internal::ParseJsonReply(text, object)) {
    case http_internal::TJsonReplyKind::Object: {
      if (!object.is_object()) __builtin_trap();
      // What a receiver does with it: look members up, write it out, read that back.
      (void)object.contains("array");
      (void)object.contains("result");
      const std::string dumped = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
      if (nlohmann::json::parse(dumped, nullptr, false) != object) __builtin_trap();
      break;
    }
    case http_internal::TJsonReplyKind::Other:
    case http_internal::TJsonReplyKind::Invalid:
      if (!object.is_null()) __builtin_trap();  // nothing kept
      break;
  }
  const std::string masked = MaskHttpSecrets(text);
  (void)http_internal::Utf8Prefix(masked, 500);
  return 0;
}
