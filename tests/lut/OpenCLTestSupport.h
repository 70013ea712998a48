// Shared by the OpenCL tests: the kernel cache in the build tree, random 16-bit images and a
// graded LUT.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "core/Images64.h"
#include "lut/Lib3DLUT.h"
#include "tests/support/ExternalTools.h"

namespace chromlet::testing {

// PoCL builds a kernel in about a second and caches it; the cache lives in the build tree.
// Must run before the first OpenCL call of the process.
inline void UsePoclCacheInBuildTree() {
  const std::string dir = std::string(CHROMLET_BINARY_DIR) + "/pocl-cache";
  std::filesystem::create_directories(dir);
  setenv("POCL_CACHE_DIR", dir.c_str(), 0);
}

struct TImage64Owner {
  TImage64 Img;
  TImage64Owner() { Img.Init(); }
  TImage64Owner(int32_t w, int32_t h) : TImage64Owner() { Img.Alloc(w, h); }
  TImage64Owner(const TImage64Owner&) = delete;
  TImage64Owner& operator=(const TImage64Owner&) = delete;
  ~TImage64Owner() { Img.Dispose(); }
};

struct TImage32Owner {
  TImage32 Img;
  TImage32Owner() { Img.Init(); }
  TImage32Owner(int32_t w, int32_t h) : TImage32Owner() { Img.Alloc(w, h); }
  TImage32Owner(const TImage32Owner&) = delete;
  TImage32Owner& operator=(const TImage32Owner&) = delete;
  ~TImage32Owner() { Img.Dispose(); }
};

// Random colour words with the given alpha.
inline void FillRandom64(TImage64& img, uint32_t seed, uint16_t alpha) {
  std::mt19937 rng(seed);
  for (int32_t i = 0; i < img.Size; ++i) {
    const uint32_t v = rng();
    img.Data[i] = {uint16_t(v), uint16_t(v >> 16), uint16_t(rng()), alpha};
  }
  // The ends of the range, where the cell search meets the last node.
  img.Data[0] = {0, 0, 0, alpha};
  img.Data[1] = {65535, 65535, 65535, alpha};
  img.Data[2] = {65535, 0, 32768, alpha};
}

// Curves, crosstalk and values outside 0..1: no two channels alike.
inline void MakeGradedLut(T3DLut& lut, int n) {
  lut.FreeArrays();
  ASSERT_TRUE(lut.SetSize(n));
  int64_t i = 0;
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r, ++i) {
        const float R = float(r) / (n - 1), G = float(g) / (n - 1), B = float(b) / (n - 1);
        lut.PlaneR[i] = std::pow(R, 0.8f) * 1.1f - 0.03f + 0.05f * B;
        lut.PlaneG[i] = 0.9f * G + 0.07f * R * B;
        lut.PlaneB[i] = std::pow(B, 1.3f) - 0.1f * G + 0.02f;
      }
}

}  // namespace chromlet::testing
