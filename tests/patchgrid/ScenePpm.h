// Binary PPM (P6) files and the JPEG round trip through ImageMagick for the synthetic scenes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace chromlet::testing {

// Alpha is dropped and each pixel goes out as R, G, B. An open or write that fails leaves the
// stream in a failed state, so the one check at the end covers the earlier steps. The buffer must
// hold width * height * 4 bytes, as its size is not checked.
inline bool WritePpm(const std::string& path, int width, int height, const std::vector<uint8_t>& bgra) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << width << " " << height << "\n255\n";
  for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
    const char rgb[3] = {static_cast<char>(bgra[i * 4 + 2]), static_cast<char>(bgra[i * 4 + 1]),
                         static_cast<char>(bgra[i * 4])};
    out.write(rgb, 3);
  }
  return static_cast<bool>(out);
}

// Reads back a P6 file of the given size into BGRA (alpha 255).
inline bool ReadPpm(const std::string& path, int width, int height, std::vector<uint8_t>& bgra) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, maxValue = 0;
  in >> magic >> w >> h >> maxValue;
  // Just one whitespace byte parts the header from the pixels. Skipping whitespace with >> could
  // swallow pixel bytes such as 10 or 32.
  in.get();
  if (magic != "P6" || w != width || h != height || maxValue != 255) return false;
  std::vector<char> rgb(static_cast<size_t>(w) * h * 3);
  in.read(rgb.data(), static_cast<std::streamsize>(rgb.size()));
  // A short file fails here, before bgra is resized, so the caller's buffer is unchanged on
  // failure.
  if (!in) return false;
  bgra.resize(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
    bgra[i * 4] = static_cast<uint8_t>(rgb[i * 3 + 2]);
    bgra[i * 4 + 1] = static_cast<uint8_t>(rgb[i * 3 + 1]);
    bgra[i * 4 + 2] = static_cast<uint8_t>(rgb[i * 3]);
    bgra[i * 4 + 3] = 255;
  }
  return true;
}

inline bool HaveConvert() { return std::system("command -v convert >/dev/null 2>&1") == 0; }

}  // namespace chromlet::testing
