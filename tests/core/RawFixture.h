// Raw-loader fixtures: small DNG files written by tests/core/make_dng.py into a temporary
// folder, and the LibRaw command-line tools run on them.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/core/TempFolder.h"

namespace chromlet::testing {

inline bool ToolExists(const char* path) {
  std::FILE* f = std::fopen(path, "r");
  if (f) std::fclose(f);
  return f != nullptr;
}

// Points $TEMP at a folder of the test's own for the life of the object.
class TempEnvironment {
 public:
  explicit TempEnvironment(const std::string& folder) {
    if (const char* old = std::getenv("TEMP")) saved_ = old, had_ = true;
    setenv("TEMP", folder.c_str(), 1);
  }
  ~TempEnvironment() {
    if (had_)
      setenv("TEMP", saved_.c_str(), 1);
    else
      unsetenv("TEMP");
  }

 private:
  std::string saved_;
  bool had_ = false;
};

inline bool HavePython() { return ToolExists("/usr/bin/python3"); }

// Writes a DNG (extra: "--mono", "--width 9 --height 7", ...) with the generator beside this
// header; true when it was written.
inline bool MakeDng(const std::string& path, const std::string& extra = "") {
  // From the source tree's absolute path: __FILE__ is relative when ccache rewrites paths.
  const std::string script =
      (std::filesystem::path(CHROMLET_TEST_DATA).parent_path() / "core" / "make_dng.py").string();
  const std::string cmd = "/usr/bin/python3 '" + script + "' '" + path + "' " + extra;
  return std::system(cmd.c_str()) == 0;
}

inline std::string RunAndRead(const std::string& cmd, const std::string& outFile) {
  if (std::system((cmd + " > '" + outFile + "' 2>/dev/null").c_str()) != 0) return {};
  std::ifstream in(outFile);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The text after "key" up to the end of its line, or empty.
inline std::string LineValue(const std::string& text, const std::string& key) {
  const auto at = text.find("\n" + key);
  if (at == std::string::npos) return {};
  const auto start = at + 1 + key.size();
  return text.substr(start, text.find('\n', start) - start);
}

}  // namespace chromlet::testing
