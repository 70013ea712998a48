// Fuzz target: getChartPoints on any image. Input: width - 1 and height - 1 as little-endian
// 16-bit numbers (each taken modulo 1024, so one call stays short), the chart type byte, then
// pixel bytes repeated over the whole B, G, R, A image.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "patchgrid/Patchgrid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  const int32_t width = 1 + ((data[0] | data[1] << 8) % 1024);
  const int32_t height = 1 + ((data[2] | data[3] << 8) % 1024);
  const int32_t chartType = data[4];
  const uint8_t* pattern = data + 5;
  const size_t patternSize = size - 5;
  std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = pattern[i % patternSize];
  int32_t points[48] = {};
  getChartPoints(pixels.data(), width, height, chartType, points);
  if (points[0] != 0)
    for (int i = 0; i < 24; ++i)
      if (points[2 * i] < 0 || points[2 * i] >= width || points[2 * i + 1] < 0 || points[2 * i + 1] >= height)
        __builtin_trap();  // a found chart has every centre inside the image
  return 0;
}
