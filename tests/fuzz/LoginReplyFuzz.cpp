// Fuzz target: a login reply of the online LUT storage (result code, session, folders) and the
// masked debug-log line made of it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "connections/ChromletOnlineLUTStorage_internal.h"
#include "platform/Http.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace chromlet;
  fuzz::SilenceMessages();
  const std::string_view reply(reinterpret_cast<const char*>(data), size);
  const storage_internal::TLoginReply login = storage_internal::ReadLoginReply(reply);
  if (login.Code < 0 && (!login.Session.empty() || login.AccountLevel != 0 || !login.Folders.empty()))
    __builtin_trap();
  if (login.AccountLevel <= 0 && !login.Folders.empty()) __builtin_trap();
  for (const std::string& folder : login.Folders)
    if (folder.empty()) __builtin_trap();
  (void)storage_internal::LoginFailureMessage(login.Code);
  (void)MaskHttpSecrets(reply);
  return 0;
}
