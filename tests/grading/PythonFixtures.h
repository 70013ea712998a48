// Binary fixtures printed by a Python script beside the tests (one per line: name, a blank, the
// bytes in hex), built there with struct from the format's table, not by our writers.
#pragma once

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

namespace chromlet::testing {

// Runs tests/grading/<script>; empty when python3 is missing.
inline std::map<std::string, std::string> LoadPythonFixtures(const std::string& script) {
  std::map<std::string, std::string> result;
  const std::string path = (std::filesystem::path(CHROMLET_TEST_DATA).parent_path() / "grading" / script).string();
  std::FILE* pipe = popen(("/usr/bin/python3 '" + path + "' 2>/dev/null").c_str(), "r");
  if (!pipe) return result;
  std::string all;
  char chunk[4096];
  while (const size_t got = std::fread(chunk, 1, sizeof chunk, pipe)) all.append(chunk, got);
  pclose(pipe);
  std::istringstream lines(all);
  std::string name, hex;
  while (lines >> name >> hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    result[name] = bytes;
  }
  return result;
}

}  // namespace chromlet::testing
