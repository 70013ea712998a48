// Outside programs the tests have read or write our files: whether one is installed, and its
// standard output.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace chromlet::testing {

inline bool HaveTool(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Status, when asked for, is pclose's.
inline std::string RunTool(const std::string& command, int* status = nullptr) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int rc = pclose(p);
    if (status != nullptr) *status = rc;
  }
  return out;
}

}  // namespace chromlet::testing
