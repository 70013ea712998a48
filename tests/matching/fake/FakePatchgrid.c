/* A stand-in for libpatchgrid.so that tells the caller what it was given: slot 0 holds the
   size it saw, slot 1 is (1, 1) so the caller's scale shows, slot 2 holds the chart type and
   the first pixel's blue byte. A width of 333 finds nothing; a width of 444 writes every slot
   but leaves x of slot 0 at 0. */
#include <stdint.h>

__attribute__((visibility("default"))) int32_t getChartPoints(const uint8_t* pixels, int32_t width,
                                                              int32_t height, int32_t chartType,
                                                              int32_t* points) {
  if (width == 333) return 0;
  for (int i = 0; i < 48; ++i) points[i] = 1;
  points[0] = width == 444 ? 0 : width;
  points[1] = height;
  points[4] = chartType;
  points[5] = pixels[0];
  return 1;
}
