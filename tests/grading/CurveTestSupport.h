// Helpers of the curve tests: curves from point lists, a temporary folder, running the outside
// programs that read our files.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>

#include "core/MiscPortable.h"
#include "core/UnicodeText.h"
#include "grading/EnvGraphDots.h"

namespace chromlet::testing {

// Count grows with each point and nothing checks it against the room in Dots, so the list must fit
// the curve.
inline void SetPoints(TEnvelopeDots& curve, std::initializer_list<std::pair<int32_t, int32_t>> points) {
  curve.Count = 0;
  for (const auto& [x, y] : points) curve.Dots[curve.Count++] = TEnvelopeDot{x, y, 0};
  // Results computed from the earlier points are stale now and must be computed again.
  curve.Calculated = false;
}

inline std::string PointsText(const TEnvelopeDots& curve) {
  std::string text;
  for (int i = 0; i < curve.Count; ++i)
    text += "(" + std::to_string(curve.Dots[i].X) + "," + std::to_string(curve.Dots[i].Y) + ")";
  return text;
}

// Collects standard output only; callers redirect or drop standard error in the command. If popen
// fails, status is left untouched, so initialise it to a failure value.
inline std::string RunCommand(const std::string& command, int* status = nullptr) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // This is the wait status, not the exit code: 0 means success, but other values need the
    // WEXITSTATUS family.
    const int rc = pclose(p);
    if (status != nullptr) *status = rc;
  }
  return out;
}

inline bool HaveTool(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

class CurveFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "curvesXXXXXX").string();
    // mkdtemp replaces the six X in place, so it needs a writable buffer, and the folder's name is
    // known only afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (std::filesystem::path(dir_) / name).string(); }
  std::u16string WPath(const std::string& name) const { return UTF8ToWide(Path(name)); }
  void Write(const std::string& name, const std::string& text) const {
    // The temporary stream closes at the end of the statement, so the file is complete when Write
    // returns.
    std::ofstream(Path(name), std::ios::binary) << text;
  }
  std::string Read(const std::string& name) const {
    std::string text;
    LoadFileToString(Path(name), text);
    return text;
  }
  std::string dir_;
};

}  // namespace chromlet::testing
