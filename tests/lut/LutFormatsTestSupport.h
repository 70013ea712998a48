// Fixtures of the LUT format tests: a temporary folder per test, outside tools, graded LUTs.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

#include "core/Images.h"
#include "core/MiscPortable.h"
#include "lut/Lib3DLUT.h"
#include "tests/support/FolderTest.h"

namespace chromlet::testing {

class LutFolder : public FolderTest {};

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

// A random 64 x 32 image through ProcessImage and through ffmpeg, which is given `filter`: the
// options between our raw input and its raw output (a filter, and any further input before it).
// Returns the largest byte difference, or -1 when ffmpeg failed or wrote another size.
inline int WorstFfmpegDifference(T3DLut& lut, const std::string& dir, uint32_t seed, const std::string& filter) {
  const int w = 64, h = 32;
  const std::string in = dir + "/in.raw", out = dir + "/out.raw";
  TImage32 img, ours;
  img.Init();
  ours.Init();
  int worst = -1;
  if (img.Alloc(w, h) && ours.Alloc(w, h)) {
    std::mt19937 rng(seed);
    for (int i = 0; i < img.Size; ++i) {
      const uint32_t v = rng();
      img.Data[i] = TBGRAPixel32{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), 255};
    }
    lut.ProcessImage(img, ours, false);
    const std::string cmd = "ffmpeg -hide_banner -loglevel error -y -f rawvideo -pix_fmt bgra -s " +
                            std::to_string(w) + "x" + std::to_string(h) + " -i '" + in + "' " + filter +
                            " -f rawvideo -pix_fmt bgra '" + out + "' 2>&1";
    std::string theirs;
    if (SaveBufferToFile(in, img.Data, size_t(img.Size) * 4) && std::system(cmd.c_str()) == 0 &&
        LoadFileToString(out, theirs) && theirs.size() == size_t(img.Size) * 4) {
      worst = 0;
      const auto* ourBytes = reinterpret_cast<const uint8_t*>(ours.Data);
      for (size_t k = 0; k < theirs.size(); ++k)
        worst = std::max(worst, std::abs(int(uint8_t(theirs[k])) - int(ourBytes[k])));
    }
  }
  img.Dispose();
  ours.Dispose();
  return worst;
}

}  // namespace chromlet::testing
