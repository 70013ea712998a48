// Shared by the image-buffer tests: an owner for the plain image records, and PPM files for
// ImageMagick cross-checks, run in a temporary folder (RGB only; 8 or 16 bits per sample).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace chromlet::testing {

// Owns an image record for one test: Init, Alloc when a size is given, Dispose at the end.
template <class TImage>
struct TImageOwner {
  TImage img;
  TImageOwner() { img.Init(); }
  TImageOwner(int32_t w, int32_t h) : TImageOwner() { img.Alloc(w, h); }
  TImageOwner(const TImageOwner&) = delete;
  TImageOwner& operator=(const TImageOwner&) = delete;
  ~TImageOwner() { img.Dispose(); }
};

struct TPpm {
  int Width = 0, Height = 0, MaxVal = 255;
  std::vector<uint16_t> Samples;  // R, G, B per pixel
};

inline std::string ConvertTool() {
  static const std::string tool = [] {
    if (std::FILE* f = std::fopen("/usr/bin/convert", "r")) {
      std::fclose(f);
      return std::string("/usr/bin/convert");
    }
    return std::string();
  }();
  return tool;
}

inline std::string TempPath(const std::string& name) { return ::testing::TempDir() + "/" + name; }

inline bool WritePpm(const std::string& path, const TPpm& img) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << img.Width << " " << img.Height << "\n" << img.MaxVal << "\n";
  for (uint16_t s : img.Samples) {
    if (img.MaxVal > 255) out.put(char(s >> 8));
    out.put(char(s & 0xFF));
  }
  return bool(out);
}

inline bool ReadPpm(const std::string& path, TPpm& img) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  in >> magic >> img.Width >> img.Height >> img.MaxVal;
  if (magic != "P6" || !in) return false;
  in.get();
  const size_t n = size_t(img.Width) * img.Height * 3;
  img.Samples.resize(n);
  for (size_t i = 0; i < n; ++i) {
    int hi = in.get();
    if (img.MaxVal > 255) {
      int lo = in.get();
      img.Samples[i] = uint16_t((hi << 8) | lo);
    } else {
      img.Samples[i] = uint16_t(hi);
    }
  }
  return bool(in);
}

// Runs convert on a PPM and reads its PPM answer; false (and the test skips) without the tool.
inline bool RunConvert(const TPpm& in, const std::string& ops, TPpm& out, const std::string& tag) {
  if (ConvertTool().empty()) return false;
  const std::string src = TempPath(tag + "_in.ppm"), dst = TempPath(tag + "_out.ppm");
  if (!WritePpm(src, in)) return false;
  const std::string cmd = ConvertTool() + " " + src + " " + ops + " " + dst + " 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) return false;
  return ReadPpm(dst, out);
}

}  // namespace chromlet::testing
