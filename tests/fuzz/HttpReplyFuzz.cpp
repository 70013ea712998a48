// Fuzz target: the reply readers of the HTTP workers: StreamToString, the CR LF joining, the
// percent-decoding of file addresses, header lines, report cuts and the masking of secrets.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "connections/HTTPThread.h"
#include "connections/HTTPThread_internal.h"
#include "platform/Http.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace chromlet;
  fuzz::SilenceMessages();
  const std::string_view body(reinterpret_cast<const char*>(data), size);

  auto stream = std::make_unique<std::stringstream>(std::string(body));
  stream->seekg(0, std::ios::end);
  std::string whole;
  StreamToString(std::move(stream), whole);
  if (whole != body) __builtin_trap();

  // Every line break of the text is one CR LF, the text ends with one, and joining is stable.
  const std::string text = HttpReplyToText(body);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')) __builtin_trap();
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) __builtin_trap();
  }
  if (!body.empty() && !text.ends_with("\r\n")) __builtin_trap();
  if (HttpReplyToText(text) != text) __builtin_trap();

  if (http_internal::PercentDecode(body).size() > body.size()) __builtin_trap();
  for (const std::string& line : http_internal::SplitHeaderText(body))
    if (line.empty() || line.find('\n') != std::string::npos) __builtin_trap();
  const std::string cut = http_internal::Utf8Prefix(body, size % 97);
  if (!body.starts_with(cut)) __builtin_trap();

  const std::string masked = MaskHttpSecrets(body);
  if (MaskHttpSecrets(masked) != masked) __builtin_trap();
  return 0;
}
