// Fuzz target: the small reply readers of the online LUT storage: deletion, favourite, upload
// result and the cloud image's error text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "connections/ChromletOnlineLUTStorage_internal.h"
#include "connections/HTTPThread.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace chromlet;
  fuzz::SilenceMessages();
  const std::string_view reply(reinterpret_cast<const char*>(data), size);
  const std::string text = HttpReplyToText(reply);
  (void)storage_internal::DeleteReplyOk(text);
  (void)storage_internal::FavoriteReplyOk(text);
  (void)storage_internal::SubmitReplyResult(reply);
  std::string error;
  if (storage_internal::CloudImageReply(reply, error) != (reply.size() >= 1000)) __builtin_trap();
  return 0;
}
