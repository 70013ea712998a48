// HMAC-SHA-512 as Python's hmac module computes it, for checking the "session" values our
// requests carry against an implementation that is not ours.
#pragma once

#include <fstream>
#include <string>

#include "tests/core/TempFolder.h"
#include "tests/support/ExternalTools.h"

namespace chromlet::testing {

// 128 lower-case hexadecimal digits; empty when python3 cannot be run.
inline std::string PythonHmacSha512(const std::string& key, const std::string& message) {
  TempFolder folder;
  std::ofstream(folder.File("key.bin"), std::ios::binary) << key;
  std::ofstream(folder.File("message.bin"), std::ios::binary) << message;
  const std::string command = "python3 -c \"import hmac,hashlib,sys; print(hmac.new(open(sys.argv[1],'rb').read(),"
                              "open(sys.argv[2],'rb').read(),hashlib.sha512).hexdigest())\" '" +
                              folder.File("key.bin") + "' '" + folder.File("message.bin") + "'";
  std::string out = RunTool(command);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

}  // namespace chromlet::testing
