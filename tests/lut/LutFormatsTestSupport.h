// Fixtures of the LUT format tests: a temporary folder per test, outside tools, graded LUTs.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/MiscPortable.h"
#include "core/UnicodeText.h"
#include "lut/Lib3DLUT.h"

namespace chromlet::testing {

class LutFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "lutformatsXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (std::filesystem::path(dir_) / name).string(); }
  std::u16string WPath(const std::string& name) const { return UTF8ToWide(Path(name)); }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::string bytes;
    LoadFileToString(Path(name), bytes);
    return bytes;
  }
  static bool HaveTool(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
  }
  static std::string Run(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
      char buf[4096];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
      pclose(p);
    }
    return out;
  }
  std::string dir_;
};

// A smooth, non-separable grade with every channel depending on all three inputs.
inline void GradedLut(T3DLut& lut, int n, float scale = 1.0f) {
  lut.FreeArrays();
  ASSERT_TRUE(lut.SetSize(n));
  int64_t i = 0;
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r, ++i) {
        const float R = float(r) / (n - 1), G = float(g) / (n - 1), B = float(b) / (n - 1);
        lut.PlaneR[i] = scale * (std::pow(R, 0.8f) * 0.9f + 0.06f * B + 0.03f * G);
        lut.PlaneG[i] = scale * (0.85f * G + 0.1f * R * B + 0.02f);
        lut.PlaneB[i] = scale * (std::pow(B, 1.25f) * 0.95f + 0.04f * R);
      }
}

}  // namespace chromlet::testing
