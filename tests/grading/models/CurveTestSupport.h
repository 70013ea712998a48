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
#include "grading/models/EnvGraphDots.h"
#include "tests/support/FolderTest.h"

namespace chromlet::testing {

inline void SetPoints(TEnvelopeDots& curve, std::initializer_list<std::pair<int32_t, int32_t>> points) {
  curve.Count = 0;
  for (const auto& [x, y] : points) curve.Dots[curve.Count++] = TEnvelopeDot{x, y, 0};
  curve.Calculated = false;
}

inline std::string PointsText(const TEnvelopeDots& curve) {
  std::string text;
  for (int i = 0; i < curve.Count; ++i)
    text += "(" + std::to_string(curve.Dots[i].X) + "," + std::to_string(curve.Dots[i].Y) + ")";
  return text;
}

inline std::string RunCommand(const std::string& command, int* status = nullptr) {
  return RunTool(command, status);
}

class CurveFilesTest : public testing::FolderTest {};

}  // namespace chromlet::testing
